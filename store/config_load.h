// Loading and refreshing the machine configuration, and writing it back.
//
// The configuration file (location 2, code 4, number 0) has a fixed area of
// the data image; the record machine_config is rebuilt from it, or from the
// defaults when none is stored, at start-up and after every download,
// memory clear and IP-change notice.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"
#include "store/data_sector.h"

#include <cstdint>

extern SECTOR_MNG config_sector;

STATUS init_machine_config();
// refresh_machine_config(0); 0, or -1 when the stored file is refused.
int load_machine_config();
int load_machine_info();

// Writes the record back into the stored configuration file. The new file
// replaces the stored one only when it is completely on disk; a failure
// keeps the stored file (and the image) as they were and answers NG.
extern "C" STATUS rewrite_machine_config();
// Rebuilds the record from the stored file or the defaults.
extern "C" STATUS refresh_machine_config(BOOL is_write_userset);

// The stored configuration file and its fixed area.
extern "C" int write_machine_config(const BYTE* bytes, uint32_t n, BYTE flags);
extern "C" int erase_machine_config();
BOOL is_exist_machine_config();
// The stored file is one the panel made itself (date bytes 0xFF).
BOOL is_default_machine_config();
BOOL is_vacant_machine_config(uint32_t bytes);
void change_machine_config_bank();

void load_default_machine_config();
void load_default_net_config();
#if PANEL_HAS_ETHERNET
// The panel's own IPv4 setting is usable: OK, else NG.
STATUS check_net_config();
// The stations of the configuration into the station table; called with
// machine_config_lock held.
void load_plc_info_table();
#endif
void load_default_number_myself();

int load_touch_lcd_param();
// type 0 the user settings file, 1 the factory settings file.
int load_touch_lcd_file(int type);
int load_touch_file(int type);
int load_lcd_file(int type);
int load_lang_file(int type);
int load_default_touch_lcd();
int load_default_touch();
int load_default_lcd();
int load_default_lang();

void set_config_devices();

// ---- the writer ----------------------------------------------------------------

// Room of the rewrite's work copy: the longest stored file and what a
// rewrite may add behind it.
inline constexpr uint32_t CONFIG_WORK_SIZE = 0x10000 + 0x1000;

// Rewrites the file in `work` (the stored file, or the empty area's bytes
// when none is stored) from machine_config and gives its new length. 0; -1
// when the result would not fit `capacity` bytes or the stored copy ends
// before a field the writer steps over (the work copy is then unusable).
int MachineconfToFROM_(BYTE* work, uint32_t capacity, uint32_t* length);
int MachineconfToFROM(BYTE* work, uint32_t* length);
