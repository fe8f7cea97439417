// The kernel's AES-128 service: enciphers or deciphers whole 16-byte blocks
// in place, each block on its own (ECB), with a 16-byte key.
//
// One interface, two backends chosen by the build: on the board the kernel
// does the work through its private system calls (PANEL_KERNEL_AES); every
// other build (the host board, the armhf test build) uses OpenSSL's
// AES-128, so that those private numbers never reach another kernel.
//
// The callers check the byte count; these only refuse what the cipher
// cannot take. Any thread; no state.
#pragma once

#include <cstdint>

inline constexpr int BOARD_AES_KEY_BYTES = 16;
inline constexpr int BOARD_AES_BLOCK_BYTES = 16;

// 0, or a negative result (the system call's, or -1 for a host failure,
// a null pointer or a count that is not a whole number of blocks).
int board_aes_encrypt(const uint8_t* key, uint8_t* data, uint32_t bytes);
int board_aes_decrypt(const uint8_t* key, uint8_t* data, uint32_t bytes);

#if !PANEL_KERNEL_AES
// Host side, for tests: every call fails with `result` (a negative value)
// before touching the data; 0 ends it.
void board_aes_fail_calls(int result);
#endif
