/*
 * Creates the files that play the LCD's blanking and backlight controls, and parses the decimal
 * number at the start of one.
 */
#include "board/board_backlight.h"

#include "board/board_devices.h"
#include "board/board_path.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::string_view sysfs_files[] = {BOARD_FB_BLANK, BOARD_BL_RED_POWER, BOARD_BL_RED_BRIGHTNESS,
                                            BOARD_BL_WHITE_POWER, BOARD_BL_WHITE_BRIGHTNESS};

}  // namespace

bool board_backlight_create(bool replace) {
    bool ok = true;
    for (std::string_view f : sysfs_files) {
        // A sysfs file that exists with some value is kept as it is.
        if (!replace && ::access(board_path(f).c_str(), F_OK) == 0) continue;
        // The call stands before ok, so one failure does not keep the remaining files from being
        // created.
        ok = board_create_state_file(f, 1, '0', true) && ok;
    }
    return ok;
}

bool board_sysfs_read_number(std::string_view panel_path, int* value) {
    std::string bytes;
    if (!board_sysfs_read_bytes(panel_path, &bytes) || bytes.empty() || bytes[0] < '0' || bytes[0] > '9') return false;
    int v = 0;
    for (char c : bytes) {
        // The bound stops the number before int can overflow: "1234567890" reads as 123456.
        if (c < '0' || c > '9' || v > 100000) break;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}
