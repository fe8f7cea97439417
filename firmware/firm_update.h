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

// State of a firmware update received from the PC tool: 0 idle, 1 being
// received or written, 255 failed. The tool port's receive threads read it.
inline constexpr int UPDATING_IDLE = 0;
inline constexpr int UPDATING_RUNNING = 1;
inline constexpr int UPDATING_FAILED = 255;
void set_updating_flag(int flag);
int get_updating_flag();
// 0 when every received image matches its MD5 text; else 64 (mismatch) or
// 113 (no MD5 text), and the updating flag becomes 255.
int toolcom_check_md5sum();
// One step of the update: 0 done, call again; 2 finished or nothing to do;
// 1 failed. It never restarts by itself.
int firmware_update();
#if PANEL_HAS_ETHERNET
// An eMMC network or FTP record was changed in this run.
int get_emmc_updated_flag();
#endif
