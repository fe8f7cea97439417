// The boot-flag routines partlift and bootmark share: the two flag bytes of
// the raw eMMC area "/dev/mmcblk0" (active at 0x41004, pending at 0x41005;
// bit 0 kernel B, bit 1 root file system B, bit 2 application B, bit 6
// version record B, bit 7 odd parity over the byte). Failures are written
// to standard error.
#pragma once

#include <cstdint>
#include <sys/types.h>

inline constexpr const char* BOOT_FLAG_DEVICE = "/dev/mmcblk0";
inline constexpr off_t BOOT_FLAG_ACTIVE = 0x41004;
inline constexpr off_t BOOT_FLAG_PENDING = 0x41005;
inline constexpr uint8_t BOOT_FLAG_APL_B = 0x04;

// The parity bit that bits 0-6 need: 1 when they hold an even number of
// ones, else 0.
int calc_odd_parity(uint8_t byte);
// Non-zero when bit 7 differs from calc_odd_parity(byte).
int is_odd_parity_error(uint8_t byte);
// Reads the byte at `offset`; 0, or -1 with the byte 0.
int get_flag(off_t offset, uint8_t* byte);
// Writes the byte at `offset` as it is; 0 or -1.
int bootmark(off_t offset, uint8_t byte);
