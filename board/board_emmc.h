// Host stand-in for the board's eMMC device "/dev/mmcblk0" as a raw block
// device: a sparse file of the device's full size (0x76000000 bytes) whose
// bytes sit at the same offsets as on the eMMC. The panel reads and writes
// its raw areas (the LCD settings word at 0x41000, the boot pictures, the
// boot flags and the version and network records) with open, lseek, read
// and write exactly as on the board. A new file reads as all zero.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t BOARD_EMMC_SIZE = 0x76000000;

bool board_emmc_create(bool replace);
// Host side: bytes at an offset of the device.
bool board_emmc_read(uint64_t offset, void* data, size_t len);
bool board_emmc_write(uint64_t offset, const void* data, size_t len);
