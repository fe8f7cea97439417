#include "board/board_emmc.h"

#include "board/board_devices.h"

namespace {
constexpr std::string_view emmc_dev = "/dev/mmcblk0";
}

bool board_emmc_create(bool replace) { return board_create_sparse_file(emmc_dev, BOARD_EMMC_SIZE, replace); }

bool board_emmc_read(uint64_t offset, void* data, size_t len) {
    if (offset > BOARD_EMMC_SIZE || len > BOARD_EMMC_SIZE - offset) return false;
    return board_read_state(emmc_dev, static_cast<size_t>(offset), data, len);
}

bool board_emmc_write(uint64_t offset, const void* data, size_t len) {
    if (offset > BOARD_EMMC_SIZE || len > BOARD_EMMC_SIZE - offset) return false;
    return board_write_state(emmc_dev, static_cast<size_t>(offset), data, len);
}
