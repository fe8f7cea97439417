// The raw areas of the eMMC device "/dev/mmcblk0" beside its partitions:
// the map of fixed byte offsets, byte-level reading and writing, the two
// boot-flag bytes with their odd parity, the firmware version records, the
// version texts of the running parts and the hardware version read from
// the board's ADC straps.
//
// Offsets and sizes are bytes on the device. Every routine opens and
// closes the device itself and holds no lock: the main loop and the
// background jobs may call any of them. The kept firmware and hardware
// versions are written once and then only read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/model.h"
#include "kernel/types.h"

inline constexpr const char* EMMC_DEVICE = "/dev/mmcblk0";
// The whole device; the data partition is formatted only on one this big.
inline constexpr uint64_t EMMC_DEVICE_SIZE = 0x76000000;

// ---- the raw map ---------------------------------------------------------------------
// A splash area holds one frame image of the LCD frame memory.
#if PANEL_RGB565
inline constexpr uint32_t EMMC_SPLASH_BYTES = 768000;
#else
inline constexpr uint32_t EMMC_SPLASH_BYTES = 153600;
#endif
inline constexpr uint32_t EMMC_BOOT_LOADER_OFFSET = 0x000000;
inline constexpr uint32_t EMMC_BOOT_LOADER_BYTES = 0x40000;
// The first bytes of the boot loader area (the partition table) that an
// update never writes.
inline constexpr uint32_t EMMC_PARTITION_TABLE_BYTES = 1024;
inline constexpr uint32_t EMMC_LCD_SETTING_OFFSET = 0x041000;  // reserved here; the LCD code owns it
inline constexpr uint32_t EMMC_LCD_SETTING_BYTES = 4;
inline constexpr uint32_t BOOT_FLAG_ACTIVE = 0x041004;
inline constexpr uint32_t BOOT_FLAG_PENDING = 0x041005;
inline constexpr uint32_t EMMC_FIRM_VERSION_A_OFFSET = 0x041006;
inline constexpr uint32_t EMMC_FIRM_VERSION_B_OFFSET = 0x04100A;
inline constexpr uint32_t EMMC_SPLASH_ACTIVE_OFFSET = 0x042000;
inline constexpr uint32_t EMMC_KERNEL_A_OFFSET = 0x100000;
inline constexpr uint32_t EMMC_KERNEL_B_OFFSET = 0x400000;
inline constexpr uint32_t EMMC_KERNEL_SLOT_BYTES = 0x300000;
inline constexpr uint32_t EMMC_SPLASH_DEFAULT_OFFSET = 0x700000;
inline constexpr uint32_t EMMC_SPLASH_STATE_OFFSET = 0x7BE000;
#if PANEL_HAS_ETHERNET
inline constexpr uint32_t EMMC_ETHER_RECORD_OFFSET = 0x7D7A00;
inline constexpr uint32_t EMMC_ETHER_RECORD_BYTES = 258;
inline constexpr uint32_t EMMC_MAC_RECORD_OFFSET = 0x7D7E00;
inline constexpr uint32_t EMMC_MAC_RECORD_BYTES = 34;
#endif

// Partitions (all ext4).
inline constexpr const char* EMMC_RFS_A = "/dev/mmcblk0p1";
inline constexpr const char* EMMC_RFS_B = "/dev/mmcblk0p2";
inline constexpr const char* EMMC_APL_A = "/dev/mmcblk0p5";
inline constexpr const char* EMMC_APL_B = "/dev/mmcblk0p6";
inline constexpr const char* EMMC_DATA_PARTITION = "/dev/mmcblk0p7";
// Where a partition is mounted while an update writes it.
inline constexpr const char* EMMC_RWFS_MOUNT = "/mnt/rwfs";

// ---- boot flags -------------------------------------------------------------------------
// Both flag bytes share this layout; bits 3-5 are unused and carried over
// when a new flag is derived from the active one.
inline constexpr BYTE BOOT_FLAG_KERNEL_B = 0x01;  // kernel slot B (else A)
inline constexpr BYTE BOOT_FLAG_RFS_B = 0x02;     // root file system p2 (else p1)
inline constexpr BYTE BOOT_FLAG_APL_B = 0x04;     // application p6 (else p5)
inline constexpr BYTE BOOT_FLAG_VER_B = 0x40;     // version record B (else A)
inline constexpr BYTE BOOT_FLAG_PARITY = 0x80;    // odd parity over the byte
// Written into BOOT_FLAG_PENDING: no update pending (a parity error).
inline constexpr BYTE BOOT_FLAG_NONE = 0x00;

// One byte at offset (a boot-flag offset); 0 when the device cannot be
// opened, seeked or read (0 has a parity error).
BYTE get_boot_flag(uint32_t offset);
// Writes one byte at a boot-flag offset, synchronously; 0 or -1.
STATUS set_boot_flag(uint32_t offset, BYTE flag);
// The value bit 7 must have: 1 when bits 0-6 hold an even number of ones.
int calc_odd_parity(BYTE flag);
// 1 when bit 7 differs from calc_odd_parity(flag).
int is_odd_parity_error(BYTE flag);
// 1 when the side's bit (0, 1, 2 or 6) is clear.
int is_kernel_A_side(BYTE flag);
int is_rfs_A_side(BYTE flag);
int is_apl_A_side(BYTE flag);
int is_ver_A_side(BYTE flag);

// ---- firmware version records --------------------------------------------------------------
// Raw record, little-endian: the firmware version and the hardware code of
// the firmware file installed last on that side.
typedef struct _FIRM_VERSION_RECORD {
    uint8_t version[2];
    uint8_t hw_version[2];
} PACKED FIRM_VERSION_RECORD;
static_assert(sizeof(FIRM_VERSION_RECORD) == 4);

// Both outputs 0, then the record that bit 6 of BOOT_FLAG_ACTIVE names; a
// value that cannot be read stays 0. 0, or -1 when the record was not read.
STATUS get_firmware_version(uint16_t* version, uint16_t* hw_version);
// The current firmware version, read once and kept (a 0 is read again on
// the next call).
uint16_t get_firm_version();

// ---- version texts of the running parts -------------------------------------------------
// The first item of a text file read as "0x%hx"; 0 when the file is missing
// or starts otherwise.
uint16_t get_version_from_file(const char* path);
uint16_t get_bootloader_version();  // "/proc/boot_version"
uint16_t get_kernel_version();      // "/proc/kernel_version"
uint16_t get_rfs_version();         // "/version"
uint16_t get_apl_version();         // "/qv/version"
// Appends the first line of "/proc/kernel_extra_version" (at most 15
// characters with its line end) to `text`, a buffer of `size` bytes; what
// would not fit is left off. Nothing when the file is missing.
void add_kernel_extra_version(char* text, size_t size);

// ---- hardware version ------------------------------------------------------------------------
// Strap level 0-16 of a 12-bit ADC value, or 0xFFFF.
uint16_t convert_an(uint16_t value);
// Bits 8-14 the strap level of AN0; bit 15 clear: bits 0-7 the level of AN1
// plus 1; bit 15 set: 17 minus it. Read from the ADC once per run and kept;
// 0 while not known.
uint16_t get_hw_version();
// The PLC serial device of `-p 4`: 2 on the second board variant (bit 15
// of the hardware version), else 0.
int get_com_type();

// ---- raw access -----------------------------------------------------------------------------
// Reads `size` bytes from `offset` in pieces of at most 512 bytes; 0, or -1
// when the device cannot be read or ends first.
int image_read(uint32_t offset, void* data, size_t size);
// Writes `length` bytes at `offset` with synchronous writes in pieces of
// at most 512 bytes; 0, or -1. Refused unless the bytes lie wholly inside
// one raw area of the map.
extern "C" int image_write(uint32_t offset, const void* data, uint32_t length);

// Forgets the kept firmware and hardware versions.
void init_emmc_image();
