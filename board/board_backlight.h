// Host stand-ins for the LCD's sysfs controls. On the board these are
// files of the kernel's sysfs; on the host they are plain files at the same
// paths below the root, which the panel opens, writes in place and closes
// exactly as it does on the board:
//   "/sys/class/graphics/fb0/blank"                 "0" shown, "1" blanked
//   "/sys/class/backlight/mxc_lcdc_bl.0/bl_power"   red string: "0" powered, "1" off
//   "/sys/class/backlight/mxc_lcdc_bl.0/brightness" red string level (decimal)
//   "/sys/class/backlight/mxc_lcdc_bl.1/bl_power"   white string
//   "/sys/class/backlight/mxc_lcdc_bl.1/brightness"
// (QV350 drives its single backlight channel through both "brightness"
// files.) The panel writes fixed-length texts without truncating, so a
// value is the decimal number at the start of the file, ended by the first
// byte that is not a digit. New files hold "0".
#pragma once

#include "board/board_path.h"

#include <string>
#include <string_view>

inline constexpr std::string_view BOARD_FB_BLANK = "/sys/class/graphics/fb0/blank";
inline constexpr std::string_view BOARD_BL_RED_POWER = "/sys/class/backlight/mxc_lcdc_bl.0/bl_power";
inline constexpr std::string_view BOARD_BL_RED_BRIGHTNESS = "/sys/class/backlight/mxc_lcdc_bl.0/brightness";
inline constexpr std::string_view BOARD_BL_WHITE_POWER = "/sys/class/backlight/mxc_lcdc_bl.1/bl_power";
inline constexpr std::string_view BOARD_BL_WHITE_BRIGHTNESS = "/sys/class/backlight/mxc_lcdc_bl.1/brightness";

// Host side: creates the five files (kept when they exist, unless
// `replace`), and reads the number one of them holds. A file without a
// leading digit reads as false.
bool board_backlight_create(bool replace);
bool board_sysfs_read_number(std::string_view panel_path, int* value);
// board_sysfs_read_bytes (board/board_path.h) reads one of them whole.
