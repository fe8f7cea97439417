// The ZB PLC's program password and read protection: whether a download or
// an upload is refused, the unlock with the password the operator typed
// (four digits, eight characters, or 32 characters exchanged under AES),
// the lock after a copy, and setting and releasing the read protection
// (download only).
//
// Results are request results (sd_plc_request.h): 0, 128, 255 or the PLC's
// error code. Time-outs of the unlock, lock and read-protection requests
// store sd_plc_errorcode in error class 8 and show it. A password is never
// written to a message, and the copies made of it are wiped after use.
//
// Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "sdcard/sd_plc_denbun.h"

// Room of the password text sent to the PLC: 64 digits and a terminator.
inline constexpr size_t PLC_PASS_TEXT_BYTES = 65;
// Characters of each password form.
inline constexpr size_t PLC_PASS_4DIGIT = 4;
inline constexpr size_t PLC_PASS_8CHAR = 8;
inline constexpr size_t PLC_PASS_32CHAR = 32;

// Whether the transfer is refused (*is_protected); sets g_plc_pass. 0, or
// an error code.
int CheckProgProtect(BOOL is_download, BOOL* is_protected);
// The check on the reply to the protection-state request. 0 or the
// request result.
uint8_t check_prog_protected(BOOL is_download, BOOL* is_protected);
// A program read of the area, then an abort: 0 when the PLC let it be
// read, else the read's result.
uint8_t check_support_romread(PROG_AREA area);
// Unlocks with the entered password (size: bytes of the buffer; the form
// needs 4, 8 or 32 of them, else nothing is sent and 1 is returned). The
// buffer is changed in place (aligned, and for 32 characters enciphered).
// 0 on success; 1 when the PLC allows no unlock (0x1022 raised); 255 after a
// time-out; else the PLC's refusal.
uint8_t unlock_plc_pass(char* password, size_t size);
// Locks the password again.
uint8_t lock_plc_pass();
// Locks the password again when this panel has unlocked it (g_plc_pass
// UNLOCKED_4DIGIT_PLC_PASS, UNLOCKED_PLC_PASS or UNLOCKED_32DIGIT_PLC_PASS):
// whenever a transfer ends, fails or is left. The state goes back to
// NOTHING_PLC_PASS once the PLC took the lock. 0 (also when nothing was
// unlocked), or the lock's request result.
uint8_t relock_plc_pass();
uint8_t sr_plc_lockcommand(SD_PLC_COMMAND command, uint32_t ms, const char* text);
uint8_t sr_plc_read_protectcommand(SD_PLC_COMMAND command, uint32_t ms);
// *download_only: the PLC refuses program reads.
uint8_t get_plc_read_protect(BOOL* download_only);
uint8_t set_plc_read_protect_set();
// Waits 11 s (QV350 30 s) for the PLC's answer.
uint8_t set_plc_read_protect_release();
