// Firmware update: the reception of a firmware file from the PC tool into
// the four update work files, their MD5 check, the A/B update that writes
// the images into the inactive side and switches the boot flags, the
// start-up check of an interrupted update, and the reception of a PLC
// driver file.
//
// Everything runs in the main loop, except get_updating_flag, which the
// tool port's receive threads read to answer the update-status check.
#pragma once

#include <cstdint>

#include "kernel/model.h"
#include "kernel/types.h"

// Start-up check of an interrupted update.
STATUS init_firmware_update();
// Receivers of the firmware file and of a PLC driver file from the PC tool:
// 0, or their error code (32 not written, 48 other hardware, 64 bad data).
extern "C" int toolcom_recv_firmware(const BYTE* bytes, uint32_t count, BYTE flags);
extern "C" int toolcom_recv_plcdriver(const BYTE* bytes, uint32_t count, BYTE flags);
inline constexpr int FIRM_RECV_NOT_WRITTEN = 32;
inline constexpr int FIRM_RECV_OTHER_HARDWARE = 48;
inline constexpr int FIRM_RECV_BAD_DATA = 64;

// The firmware was updated in this run (a restart must reboot).
int get_updated_flag();
void set_updated_flag(int flag);
// Every image present is written at the next update, whatever its version.
void set_update_force_flag(int flag);
int get_update_force_flag();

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
inline constexpr int FIRM_MD5_FAILED = 113;
// One step of the update: 0 done, call again; 2 finished or nothing to do;
// 1 failed. It never restarts by itself.
int firmware_update();
// Version and hardware code written into the new side's version record.
void set_update_firm_version(uint16_t version, uint16_t hw_version);

// The update's parts, one call each (firmware_update runs them in order).
// Update targets: bit 0 boot loader, 1 kernel, 2 root file system, 3
// application.
inline constexpr BYTE UPDATE_TARGET_BOOTLOADER = 0x01;
inline constexpr BYTE UPDATE_TARGET_KERNEL = 0x02;
inline constexpr BYTE UPDATE_TARGET_ROOTFS = 0x04;
inline constexpr BYTE UPDATE_TARGET_APL = 0x08;
// Computes the targets from firm_header; 1 when there is any.
int check_firm_update();
void check_force_update();
BYTE get_update_target();
// The pending flag derived from `active` for the targets in `target`.
BYTE calc_pending_flag(BYTE active, BYTE target);
// Derives the pending flag, writes it into BOOT_FLAG_PENDING; 0 or -1.
int set_update_flag(BYTE* flag);
// Copies `in` from in_offset to its end onto `out` at out_offset and reads
// it back to compare; panel paths; 0 or -1.
int image_update(const char* in, uint32_t in_offset, const char* out, uint32_t out_offset);
// A fresh ext4 file system on `partition` holding the archive's tree; 0 or -1.
int tar_update(const char* archive, const char* partition);
int tar_update_rfs_v1400(const char* archive, const char* partition);
// Writes a firmware version record at `offset`; 0 or -1.
int version_update(uint32_t offset, uint16_t version, uint16_t hw_version);

#if PANEL_HAS_ETHERNET
// An eMMC network or FTP record was changed in this run.
int get_emmc_updated_flag();
#endif
