// AES-128 of the SD-PLC transfer and the PLC monitor: the three fixed keys
// (password challenge, password setting, project files) and the in-place
// cipher on whole 16-byte blocks (board/board_aes.h does the work).
//
// Each key byte is a stored constant less one. The stored constants are a
// setting of the root file system, "/usr/local/sdplc_aes_key.dat": three
// lines of 32 hexadecimal digits (keys 0, 1 and 2); a missing file or a
// line that is not 32 digits keeps that key's built-in default. Keys are
// never written to a message, a log or the screen.
//
// Main loop only (init_aes_fix_key runs when the system menu is set up).
#pragma once

#include <cstdint>

#include "kernel/types.h"

inline constexpr int SD_PLC_AES_KEY_BYTES = 16;
inline constexpr const char* SD_PLC_AES_KEY_FILE = "/usr/local/sdplc_aes_key.dat";

// Key numbers of get_aes_fix_key.
inline constexpr int AES_KEY_PASS_CHALLENGE = 0;
inline constexpr int AES_KEY_PASS_SETTING = 1;
inline constexpr int AES_KEY_PROJECT = 2;

// Builds the three keys from their stored constants. OK.
STATUS init_aes_fix_key();
// Key 0 for n = 0, key 1 for n = 1, the project key for any other n (16
// bytes, valid until the next init_aes_fix_key).
const uint8_t* get_aes_fix_key(int n);
// Forgets the keys (zeros); the next get_aes_fix_key builds them again.
void clear_aes_fix_key();

// In place on bytes (a multiple of 16) with a 16-byte key: 0, or the
// service's negative result ("Encrypt erro : %d" / "Decrypt erro : %d").
// A count that is not a whole number of blocks is refused with -1 (and the
// same message) before the service is called.
int AesEncrypt(const uint8_t* key, uint8_t* data, uint32_t bytes);
int AesDecrypt(const uint8_t* key, uint8_t* data, uint32_t bytes);
