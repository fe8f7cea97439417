// Read-out of the firmware and PLC-driver areas of the data image as
// Motorola S-records (commands 85 and 87, one S3 record per request and an
// S7 record at the end), and the system-ROM modes (96, 98, 99).
//
// Record addresses are offsets in the data image (never host pointers):
// the firmware areas as they lie in the image, the PLC-driver area moved
// down so that it begins at 0x7FA000. An interrupted read-out resumes at
// the next request of its command until the application restarts.
//
// Main loop only.
#pragma once

#include <cstdint>

#include "store/data_file.h"

// The firmware main area starts where the PLC-driver area does; the boot
// sector lies 0x4A000 above; driver records begin at this address.
inline constexpr uint32_t FIRM_READ_TOP = FROM_PLC_RECV_AREA_TOP;
inline constexpr uint32_t FIRM_BOOT_SECTOR = FROM_PLC_RECV_AREA_TOP + 0x4A000;
inline constexpr uint32_t PLCDRV_RECORD_TOP = 0x7FA000;
// Bytes a data record carries.
inline constexpr int SREC_READ_BYTES = 16;
// The history-area bytes that command 99 erases (the writer's work area).
inline constexpr uint32_t SYSROM_WORK_SIZE = 0x10000;

// Command 85: the main firmware area, then the boot area, then the end
// record; command 87: the PLC-driver area, then the end record.
int firmware_process();
int plcdriver_process();
// Commands 96 (0) and 99 (1: the work area is the history area's start and
// the panel restarts after writing), and 98.
int changesysromwritemode_process(int restart_after_write);
int changenormalmode_process();

// Forgets a read-out under way (the state a restart leaves).
void init_tool_readout();
