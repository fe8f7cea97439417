#include "board/board_emmc.h"

#include "board/board_devices.h"
#include "board/board_path.h"

#include <sys/stat.h>

namespace {
constexpr std::string_view emmc_dev = "/dev/mmcblk0";

// The bytes a panel leaves the factory with.
bool write_factory_state() {
    const uint8_t flags[2] = {0x80, 0x00};
    const uint8_t splash_state = 1;
    return board_emmc_write(BOARD_EMMC_BOOT_FLAG_ACTIVE, flags, sizeof flags) &&
           board_emmc_write(BOARD_EMMC_SPLASH_STATE, &splash_state, 1);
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
