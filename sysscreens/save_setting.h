// Saving the system-menu settings: the settings screens edit copies of
// configuration values in the system-menu devices; when a settings screen
// or the system menu is left, save_menu_setting takes them back into the
// machine configuration and writes only the files whose values really
// changed (configuration file, user LCD-and-touch file, IP record,
// unit-number file). Also the writers of the 28-byte user (0x61) and
// factory (0x60) LCD-and-touch records. Main-loop thread only.
#pragma once

#include "kernel/types.h"
#include "store/own_config.h"

// Takes the device values back into the configuration and sets the change
// flags; then writes what changed and clears every flag.
STATUS save_menu_setting();
// The first part of save_menu_setting alone.
STATUS set_machine_config();
// The language test: a configuration value changed.
BOOL is_changed_set();
// Clears every change flag and remembers the menu language of the fill
// (called at every fill of the system-menu devices and after every save).
void init_changed_sysset();
// Marks a completed touch calibration for saving.
void set_changed_setting_touch();
// Marks that the clock was set or adjusted.
void set_changed_rtc();
BOOL is_changed_rtc();

// The user brightness screen's backlight levels (0-14): the level before
// editing and the level to write.
void set_user_brightness_before(int level);
void set_user_brightness_to_write(int level);
int get_user_brightness_to_write();

// Fills bytes 14-27 of a record from the current configuration: contrast,
// VCOM, brightness (the chosen user level in the system-menu run mode),
// the touch range little-endian and the default menu language. Byte 17 is
// 0; byte 26 is 14 outside the system-menu run mode and the level written
// inside it.
void get_shipment_param(MACHINE_SETTING* rec);
