// SD-menu screens: the operation categories of system-menu word 59 and
// the steps of the name-input keyboard (start_keyboard, kernel/screen_links.h).
// The flag is_sd_function_running (sdcard/sd_drv.h) lives here: set while
// an SD operation runs, it holds PLC sending and the tool port. Main loop
// only.
#pragma once

#include <cstdint>

// Categories 4 (program to the PLC), 6 (registers to the PLC) and 10
// (PLC-file CSV) are named in sdcard/sd_list.h.
inline constexpr uint16_t SD_CATEGORY_TO_PANEL = 0;
inline constexpr uint16_t SD_CATEGORY_TO_CARD = 1;
inline constexpr uint16_t SD_CATEGORY_DELETE = 2;
inline constexpr uint16_t SD_CATEGORY_DELETE_ZB = 3;
inline constexpr uint16_t SD_CATEGORY_PROGRAM_FROM_PLC = 5;
inline constexpr uint16_t SD_CATEGORY_REGISTER_FROM_PLC = 7;
inline constexpr uint16_t SD_CATEGORY_DELETE_PROGRAM = 8;
inline constexpr uint16_t SD_CATEGORY_DELETE_REGISTER = 9;

inline constexpr uint8_t SD_KEYBOARD_REQUESTED = 1;
inline constexpr uint8_t SD_KEYBOARD_SHOWN = 2;
inline constexpr uint8_t SD_KEYBOARD_DONE = 4;

// The copy screen back at its first step, its refresh timer stopped.
void init_sdcopy_screen();
// The copy screen's step: 0 start, 1 count, 2 wait for the bar, 3 prepare,
// 4 first step, 5 copying, 6 finish, 7 done, 8 wait for the result
// message, 9 delete the old target, 10 failed.
uint8_t get_sd_copy_status();

// The SD menu's screen: 0xE006 with its PLC items when a program-capable
// PLC is configured, else 0xE01A; the return screen after an operation is
// the PLC backup menu 0xE014 instead while the backup location is the
// panel's folder.
uint16_t get_sd_menu_screen();
uint16_t get_sd_menu_return_screen();

// The copy screen's work message (system-menu word 92): 0 copying, 5 to
// the PLC, 6 from the PLC.
inline constexpr int16_t SD_WORK_TO_PLC = 5;
extern int16_t sd_work_message;

// Step of the file list's wake-up (wakeup_select_file), 0 to 3; 0 before a
// list screen opens.
extern uint8_t sd_menu_status;
// The message the copy screen shows while it works: 0 copy, 5 to the PLC,
// 6 from the PLC.
extern int16_t sd_work_message;
