// Machine status step: once per main-loop pass, before the next event is
// fetched, everything that no event drives: the DIP switch, the system
// clock, the low-battery icon, the network-setting daemon's notices, the
// periodic timers, the SD card coming and going with the automatic download
// and the SD menu, the factory test screen and the system-menu gesture.
// Also the system menu's clock devices.
#pragma once

#include "kernel/types.h"

// Sets the module and the run-time state records up at start-up. Returns 0.
STATUS init_machine_status();
// The step itself, first in every pass of the main loop. Returns 0.
int watch_machine_status();
// The periodic timers of the panel. Returns 0.
int check_timers();
// The system time moved since the last call (the event manager turns this
// into the system-time event).
BOOL is_changed_systime();

// System-menu clock devices (panel-internal words of type 0xAF).
inline constexpr uint8_t CLOCK_MENU_DEV_TYPE = 0xAF;
inline constexpr DWORD CLOCK_MENU_HOLD = 30;     // 1 while the clock is being entered
inline constexpr DWORD CLOCK_MENU_MON_NAME = 31; // 3 characters
inline constexpr DWORD CLOCK_MENU_MDAY = 33;
inline constexpr DWORD CLOCK_MENU_YEAR = 34;
inline constexpr DWORD CLOCK_MENU_HOUR = 35;
inline constexpr DWORD CLOCK_MENU_MIN = 36;
inline constexpr DWORD CLOCK_MENU_SEC = 37;
inline constexpr DWORD CLOCK_MENU_MON = 38;

// The values last written to the clock devices: none (so that every field
// is written next), or the current system time.
void init_last_clock_values();
void set_last_from_machine_info();
// Writes each field of the system time that differs from its last-written
// value (the month with its name).
void set_clock_values();
// Writes every field.
void init_menu_values();
// The status step's clock update in the menu run modes: nothing while the
// clock is being entered on the keyboard window.
void check_set_clock();
// Sets the clock from the clock devices; -1 when the clock is taken from
// the PLC or the entered date is not valid.
STATUS set_systime_from_menu();
// The day exists in the month of machine_info.systime (ranges are not
// checked further).
BOOL is_valid_date();
