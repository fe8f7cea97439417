/*
 * Moves bytes between memory and fixed places on the eMMC device, and derives the firmware, part
 * and hardware versions. Raw traffic goes through read_raw() and write_raw(), which open, seek,
 * transfer in pieces and close within one call; a write must first pass the table of areas. The
 * active boot flag selects the version record that get_firmware_version() reads. The only changing
 * state is two kept versions, where 0 means not known, so a failed read is tried again on the next
 * call.
 */
#include "firmware/emmc_image.h"

#include "board/board_adc.h"
#include "board/board_exec.h"
#include "board/board_path.h"
#include "kernel/endian.h"
#include "kernel/message.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr size_t RAW_PIECE = 512;
constexpr const char* ADC_DEVICE = "/dev/imx_adc";
constexpr const char* KERNEL_EXTRA_VERSION_FILE = "/proc/kernel_extra_version";
// Characters of the extra kernel version taken, its line end included.
constexpr int KERNEL_EXTRA_VERSION_MAX = 15;

// One raw area: a write must lie wholly inside one of them.
typedef struct _EMMC_AREA {
    const char* name;
    uint32_t offset;
    uint32_t size;
} EMMC_AREA;

// Entries must stay in ascending order of offset, since areas_are_apart() compares only
// neighbours. A place missing here can still be read but not written.
constexpr std::array areas = {
    EMMC_AREA{"boot loader", EMMC_BOOT_LOADER_OFFSET, EMMC_BOOT_LOADER_BYTES},
    EMMC_AREA{"LCD settings", EMMC_LCD_SETTING_OFFSET, EMMC_LCD_SETTING_BYTES},
    EMMC_AREA{"active boot flag", BOOT_FLAG_ACTIVE, 1},
    EMMC_AREA{"pending boot flag", BOOT_FLAG_PENDING, 1},
    EMMC_AREA{"version record A", EMMC_FIRM_VERSION_A_OFFSET, sizeof(FIRM_VERSION_RECORD)},
    EMMC_AREA{"version record B", EMMC_FIRM_VERSION_B_OFFSET, sizeof(FIRM_VERSION_RECORD)},
    EMMC_AREA{"active splash", EMMC_SPLASH_ACTIVE_OFFSET, EMMC_SPLASH_BYTES},
    EMMC_AREA{"kernel A", EMMC_KERNEL_A_OFFSET, EMMC_KERNEL_SLOT_BYTES},
    EMMC_AREA{"kernel B", EMMC_KERNEL_B_OFFSET, EMMC_KERNEL_SLOT_BYTES},
    EMMC_AREA{"default splash", EMMC_SPLASH_DEFAULT_OFFSET, EMMC_SPLASH_BYTES},
    EMMC_AREA{"splash state", EMMC_SPLASH_STATE_OFFSET, 1},
#if PANEL_HAS_ETHERNET
    EMMC_AREA{"IP record", EMMC_ETHER_RECORD_OFFSET, EMMC_ETHER_RECORD_BYTES},
    EMMC_AREA{"MAC record", EMMC_MAC_RECORD_OFFSET, EMMC_MAC_RECORD_BYTES},
#endif
};

// The areas follow each other without overlapping, all on the device.
constexpr bool areas_are_apart() {
    // Areas may touch: the LCD settings end at 0x041000 + 4 = 0x041004, exactly where the active
    // boot flag starts. The sums are made in 64 bits so that they cannot wrap.
    for (size_t i = 1; i < areas.size(); ++i) {
        if (uint64_t(areas[i - 1].offset) + areas[i - 1].size > areas[i].offset) return false;
    }
    return uint64_t(areas.back().offset) + areas.back().size <= EMMC_DEVICE_SIZE;
}
static_assert(areas_are_apart());

// Atomic because the main loop and background jobs may ask at the same time. Two threads that both
// find 0 simply both read the source.
std::atomic<uint16_t> kept_firm_version{0};
std::atomic<uint16_t> kept_hw_version{0};

// Bytes that span two touching areas are refused: 2 bytes at 0x041004 would cover both boot flags,
// but each flag is an area of 1 byte. The 64-bit sum keeps a large offset plus length from
// wrapping round into an area.
bool inside_one_area(uint32_t offset, uint32_t length) {
    for (const EMMC_AREA& a : areas) {
        if (offset >= a.offset && uint64_t(offset) + length <= uint64_t(a.offset) + a.size) return true;
    }
    return false;
}

// The caller owns the returned descriptor and must close it. The func argument makes messages
// carry the name of the routine that was asked, not of this helper.
int open_device(const char* func, int flags) {
    int fd = ::open(board_path(EMMC_DEVICE).c_str(), flags | O_CLOEXEC);
    if (fd < 0) put_message("%s: open(%s) - %s", func, EMMC_DEVICE, std::strerror(errno));
    return fd;
}

bool seek_device(const char* func, int fd, uint32_t offset) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
    put_message("%s: lseek() - %s", func, std::strerror(errno));
    return false;
}

// Reads `size` bytes at `offset`, reporting a failure under `func`.
int read_raw(const char* func, uint32_t offset, void* data, size_t size) {
    int fd = open_device(func, O_RDONLY);
    if (fd < 0) return -1;
    int result = seek_device(func, fd, offset) ? 0 : -1;
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    // A short read only advances done, and the loop asks for the rest; an interrupted read repeats
    // the same piece. After a failure the buffer may already hold the first pieces.
    while (result == 0 && done < size) {
        ssize_t r = ::read(fd, p + done, std::min(RAW_PIECE, size - done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // A device that ends before the bytes asked for gives no data.
            put_message("%s: read() - %s", func, r < 0 ? std::strerror(errno) : "end of device");
            result = -1;
            break;
        }
        done += static_cast<size_t>(r);
    }
    ::close(fd);
    return result;
}

// Writes `length` bytes at `offset` synchronously, reporting under `func`.
int write_raw(const char* func, uint32_t offset, const void* data, uint32_t length) {
    // Checked before the device is opened, so a refused write never touches it.
    if (!inside_one_area(offset, length)) {
        put_message("%s: 0x%x + %u bytes lies outside the raw areas", func, static_cast<unsigned>(offset),
                    static_cast<unsigned>(length));
        return -1;
    }
    // O_SYNC makes each write() wait until the data has been passed to the device, so success is
    // not reported for bytes still in the cache.
    int fd = open_device(func, O_RDWR | O_SYNC);
    if (fd < 0) return -1;
    int result = seek_device(func, fd, offset) ? 0 : -1;
    auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    // Label for board_before_write(), which is called ahead of every piece, repeated ones
    // included.
    const char* what = offset == BOOT_FLAG_ACTIVE    ? "active flag"
                       : offset == BOOT_FLAG_PENDING ? "pending flag"
                                                     : "emmc";
    while (result == 0 && done < length) {
        board_before_write(what);
        // 1000 bytes go out as 512 and then 488. If the second piece fails, the first stays
        // written although the result is -1.
        ssize_t w = ::write(fd, p + done, std::min(RAW_PIECE, size_t(length) - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            put_message("%s: write() - %s", func, w < 0 ? std::strerror(errno) : "nothing written");
            result = -1;
            break;
        }
        done += static_cast<size_t>(w);
    }
    ::close(fd);
    return result;
}

// One conversion of an ADC channel; false after reporting the failure.
bool read_adc_channel(int fd, t_channel channel, uint16_t* value) {
    t_adc_convert_param param{};
    param.channel = channel;
    if (board_adc_ioctl(fd, IMX_ADC_CONVERT, &param) != 0) {
        put_message("%s: ioctl() - %s", "get_hw_version", std::strerror(errno));
        return false;
    }
    *value = param.result[0];
    return true;
}

}  // namespace

// Storing 0 makes the next get_firm_version() and get_hw_version() read their sources again.
void init_emmc_image() {
    kept_firm_version = 0;
    kept_hw_version = 0;
}

int image_read(uint32_t offset, void* data, size_t size) { return read_raw("image_read", offset, data, size); }

int image_write(uint32_t offset, const void* data, uint32_t length) {
    return write_raw("image_write", offset, data, length);
}

// ---- boot flags ------------------------------------------------------------------------

BYTE get_boot_flag(uint32_t offset) {
    // A failed read gives the same 0 as BOOT_FLAG_NONE. Since 0 has a parity error, a caller that
    // tests the parity rejects both.
    BYTE flag = 0;
    if (read_raw("get_boot_flag", offset, &flag, 1) != 0) return 0;
    return flag;
}

STATUS set_boot_flag(uint32_t offset, BYTE flag) {
    // This test is needed besides the one in write_raw(), which would accept a single byte in any
    // raw area.
    if (offset != BOOT_FLAG_ACTIVE && offset != BOOT_FLAG_PENDING) {
        put_message("%s: 0x%x is no boot flag", "set_boot_flag", static_cast<unsigned>(offset));
        return NG;
    }
    return write_raw("set_boot_flag", offset, &flag, 1) == 0 ? OK : NG;
}

int calc_odd_parity(BYTE flag) {
    int ones = 0;
    // Bit 7 is left out, so the result is the same for a flag with or without its parity bit. For
    // 0x41 bits 0 and 6 are set, an even number, so the result is 1 and the complete byte is 0xC1.
    for (int bit = 0; bit < 7; ++bit) ones += (flag >> bit) & 1;
    return (ones & 1) == 0 ? 1 : 0;
}

int is_odd_parity_error(BYTE flag) { return ((flag >> 7) & 1) != calc_odd_parity(flag) ? 1 : 0; }

// The four side tests look at their own bit only and not at the parity; a flag of 0 counts as side
// A in all of them.
int is_kernel_A_side(BYTE flag) { return (flag & BOOT_FLAG_KERNEL_B) == 0 ? 1 : 0; }
int is_rfs_A_side(BYTE flag) { return (flag & BOOT_FLAG_RFS_B) == 0 ? 1 : 0; }
int is_apl_A_side(BYTE flag) { return (flag & BOOT_FLAG_APL_B) == 0 ? 1 : 0; }
int is_ver_A_side(BYTE flag) { return (flag & BOOT_FLAG_VER_B) == 0 ? 1 : 0; }

// ---- firmware version records ----------------------------------------------------------------

STATUS get_firmware_version(uint16_t* version, uint16_t* hw_version) {
    *version = 0;
    *hw_version = 0;
    BYTE flag = get_boot_flag(BOOT_FLAG_ACTIVE);
    // A flag of 0, as after a failed read, selects record A.
    uint32_t offset = is_ver_A_side(flag) ? EMMC_FIRM_VERSION_A_OFFSET : EMMC_FIRM_VERSION_B_OFFSET;
    FIRM_VERSION_RECORD record;
    if (read_raw("get_firmware_version", offset, &record, sizeof record) != 0) return NG;
    *version = get_le16(record.version);
    *hw_version = get_le16(record.hw_version);
    return OK;
}

uint16_t get_firm_version() {
    uint16_t kept = kept_firm_version;
    if (kept != 0) return kept;
    uint16_t version = 0, hw_version = 0;
    // The status can be ignored, because a failure leaves version at 0, and a stored 0 counts as
    // not known.
    get_firmware_version(&version, &hw_version);
    kept_firm_version = version;
    return version;
}

// ---- version texts ---------------------------------------------------------------------------

uint16_t get_version_from_file(const char* path) {
    FILE* f = std::fopen(board_path(path).c_str(), "re");
    if (f == nullptr) return 0;
    unsigned short value = 0;
    // The literal "0x" must open the file, without leading blanks. A text of "0x0123" gives 291.
    if (std::fscanf(f, "0x%hx", &value) != 1) value = 0;
    std::fclose(f);
    return value;
}

uint16_t get_bootloader_version() { return get_version_from_file("/proc/boot_version"); }
uint16_t get_kernel_version() { return get_version_from_file("/proc/kernel_version"); }
uint16_t get_rfs_version() { return get_version_from_file("/version"); }
uint16_t get_apl_version() { return get_version_from_file("/qv/version"); }

void add_kernel_extra_version(char* text, size_t size) {
    if (text == nullptr || size == 0) return;
    FILE* f = std::fopen(board_path(KERNEL_EXTRA_VERSION_FILE).c_str(), "re");
    if (f == nullptr) return;
    char line[KERNEL_EXTRA_VERSION_MAX + 1];
    if (std::fgets(line, sizeof line, f) != nullptr) {
        // The search stops at size, so a text without a terminator inside its buffer gives used ==
        // size and is left unchanged.
        size_t used = strnlen(text, size);
        if (used < size) {
            // One byte is held back for the terminator: with size 20 and 12 characters in use, at
            // most 7 more are added. A line end that was read is copied as well.
            size_t n = std::min(std::strlen(line), size - 1 - used);
            std::memcpy(text + used, line, n);
            text[used + n] = '\0';
        }
    }
    std::fclose(f);
}

// ---- hardware version --------------------------------------------------------------------------

uint16_t convert_an(uint16_t value) {
    // Walks up 17 bands until the value lies below the upper limit. The limits are 241, 482 and so
    // on to 1928, then 2168 and on to 4096; thus 500 gives level 2, 2167 gives 8 and 2168 gives 9.
    // From 4096 on the result is 0xFFFF.
    uint16_t level = 0;
    uint32_t threshold = 241;
    while (threshold <= 4096) {
        if (value < threshold) return level;
        ++level;
        // The ninth band is one step narrower, so that the last ends at 4096.
        threshold += level == 8 ? 240 : 241;
    }
    return 0xFFFF;
}

uint16_t get_hw_version() {
    uint16_t kept = kept_hw_version;
    if (kept != 0) return kept;
    int fd = board_adc_open(O_RDWR);
    if (fd < 0) {
        put_message("%s: open(%s) - %s", "get_hw_version", ADC_DEVICE, std::strerror(errno));
        return 0;
    }
    uint16_t an0 = 0, an1 = 0;
    // Both channels must be read before anything is derived; on a failure nothing is kept, and the
    // next call tries again.
    if (!read_adc_channel(fd, GER_PURPOSE_ADC0, &an0) || !read_adc_channel(fd, GER_PURPOSE_ADC1, &an1)) {
        board_adc_close(fd);
        return 0;
    }
    board_adc_close(fd);
    uint16_t level0 = convert_an(an0);
    if (level0 == 0xFFFF) {
        put_message("%s: Invalid AN0 - %x", "get_hw_version", an0);
        return 0;
    }
    uint16_t version = static_cast<uint16_t>(level0 << 8);
    uint16_t level1 = convert_an(an1);
    // An invalid AN1 does not discard the AN0 level: the low byte stays 0, a value that no valid
    // AN1 produces.
    if (level1 == 0xFFFF) {
        put_message("%s: Invalid AN1 - %x", "get_hw_version", an1);
    } else if (level1 + 1 <= 9) {
        // Levels 0 to 8 give 1 to 9 with bit 15 clear. With AN0 at 500 and AN1 at 300 the levels
        // are 2 and 1, so the version is 0x0202.
        version = static_cast<uint16_t>(version | (level1 + 1));
    } else {
        // Levels 9 to 16 count down from 8 to 1 with bit 15 set. With AN0 at 500 and AN1 at 2200
        // the levels are 2 and 9, so the version is 0x8208.
        version = static_cast<uint16_t>(version | 0x8000 | (17 - level1));
    }
    kept_hw_version = version;
    return version;
}

// While the hardware version is not known it is 0, so the answer is 0 as well.
int get_com_type() { return (get_hw_version() & 0x8000) != 0 ? 2 : 0; }
