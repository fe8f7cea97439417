// Firmware update.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

// Start-up check of an interrupted update.
STATUS init_firmware_update();
// Receivers of the firmware file and of a PLC driver file from the PC tool:
// 0, or their error code (32 not written, 48 other hardware, 64 bad data).
int toolcom_recv_firmware(const BYTE* bytes, uint32_t count, BYTE flags);
int toolcom_recv_plcdriver(const BYTE* bytes, uint32_t count, BYTE flags);

// The firmware was updated in this run (a restart must reboot).
int get_updated_flag();
#if PANEL_HAS_ETHERNET
// An eMMC network or FTP record was changed in this run.
int get_emmc_updated_flag();
#endif
