// The PLC-driver file check and the flash-write work state that the PC
// tool's system-ROM write mode sets up. Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Start of the write work area, and its three sector work sizes (the first
// is the one in use).
extern BYTE* write_firm_work;
extern uint32_t work_area_size[3];
// 1: restart after writing.
extern BYTE reset_after_write;
// Bytes of the PLC-driver area that the driver read-out reads.
extern uint32_t plcdrv_prog_size;
inline constexpr uint32_t PLCDRV_PROG_SIZE = 0x20000;

// (init_write_firmware and is_exist_plc_driver_file are in toolcom.h.)
STATUS set_write_firm_work_head(BYTE* head);
STATUS set_reset_after_write();
// Fills the first work size of the work area with 0xFF; the next data is
// the first.
STATUS init_write_prog();
// The next data written into the work area is its first.
extern BOOL write_prog_first;
