// Host stand-in for the board's eMMC device "/dev/mmcblk0" as a raw block
// device: a sparse file of the device's full size (0x76000000 bytes) whose
// bytes sit at the same offsets as on the eMMC. The panel reads and writes
// its raw areas (the LCD settings word at 0x41000, the boot flags, the
// boot pictures and the version and network records) with open, lseek,
// read and write exactly as on the board. A new file reads as zero except
// for what a panel leaves the factory with: the active boot flag naming
// side A (0x80), no update pending (0x00), the splash state saying that
// the active picture is the default one (1) and, for the Ethernet models,
// a MAC record with the address 02:51:56:C1:00:01. Its partitions are stand-ins
// of their own (board_partition.h).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint64_t BOARD_EMMC_SIZE = 0x76000000;

// Raw offsets the host tools and the factory state use (the panel's own map
// is firmware/emmc_image.h).
constexpr uint64_t BOARD_EMMC_BOOT_FLAG_ACTIVE = 0x41004;
constexpr uint64_t BOARD_EMMC_BOOT_FLAG_PENDING = 0x41005;
constexpr uint64_t BOARD_EMMC_SPLASH_ACTIVE = 0x42000;
constexpr uint64_t BOARD_EMMC_SPLASH_DEFAULT = 0x700000;
constexpr uint64_t BOARD_EMMC_SPLASH_STATE = 0x7BE000;
constexpr uint64_t BOARD_EMMC_MAC_RECORD = 0x7D7E00;
constexpr size_t BOARD_EMMC_MAC_RECORD_BYTES = 34;
constexpr const char* BOARD_FACTORY_MAC_LINE = "MACADDR0=\"02:51:56:C1:00:01\"\n";

bool board_emmc_create(bool replace);
// Host side: bytes at an offset of the device.
bool board_emmc_read(uint64_t offset, void* data, size_t len);
bool board_emmc_write(uint64_t offset, const void* data, size_t len);
