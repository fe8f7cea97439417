#include "board/board_emmc.h"

#include "board/board_devices.h"
#include "board/board_path.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {
constexpr std::string_view emmc_dev = "/dev/mmcblk0";

// The factory MAC record of the Ethernet models: the text line, zero bytes
// up to byte 31, and the RFC 1071 checksum of those 32 bytes (words taken
// little-endian, stored little-endian). QV350 never reads that area.
std::array<uint8_t, BOARD_EMMC_MAC_RECORD_BYTES> factory_mac_record() {
    std::array<uint8_t, BOARD_EMMC_MAC_RECORD_BYTES> rec{};
    std::string_view line = BOARD_FACTORY_MAC_LINE;
    std::copy(line.begin(), line.end(), rec.begin());
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < 32; i += 2) sum += uint32_t(rec[i]) | uint32_t(rec[i + 1]) << 8;
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    uint16_t check = static_cast<uint16_t>(~sum);
    rec[32] = static_cast<uint8_t>(check);
    rec[33] = static_cast<uint8_t>(check >> 8);
    return rec;
}

// The bytes a panel leaves the factory with.
bool write_factory_state() {
    const uint8_t flags[2] = {0x80, 0x00};
    const uint8_t splash_state = 1;
    const auto mac = factory_mac_record();
    return board_emmc_write(BOARD_EMMC_BOOT_FLAG_ACTIVE, flags, sizeof flags) &&
           board_emmc_write(BOARD_EMMC_SPLASH_STATE, &splash_state, 1) &&
           board_emmc_write(BOARD_EMMC_MAC_RECORD, mac.data(), mac.size());
}
}  // namespace

bool board_emmc_create(bool replace) {
    struct stat st {};
    // An eMMC kept as it was keeps its bytes; one made anew (new, reset, or
    // a file of the wrong size) leaves the factory with its flags.
    bool kept = ::stat(board_path(emmc_dev).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<uint64_t>(st.st_size) == BOARD_EMMC_SIZE;
    if (!board_create_sparse_file(emmc_dev, BOARD_EMMC_SIZE, replace)) return false;
    return (kept && !replace) || write_factory_state();
}

bool board_emmc_read(uint64_t offset, void* data, size_t len) {
    if (offset > BOARD_EMMC_SIZE || len > BOARD_EMMC_SIZE - offset) return false;
    return board_read_state(emmc_dev, static_cast<size_t>(offset), data, len);
}

bool board_emmc_write(uint64_t offset, const void* data, size_t len) {
    if (offset > BOARD_EMMC_SIZE || len > BOARD_EMMC_SIZE - offset) return false;
    return board_write_state(emmc_dev, static_cast<size_t>(offset), data, len);
}
