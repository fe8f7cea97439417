// The list of names on the card that the system menu's list screens show in
// the list widget (screen-data folders, PLC programs, register files, the
// PLC-file CSV files): the one list currently loaded, the widget's
// questions about it (row count, the row to draw), the row the operator
// chose (the target) and the remaining step count of the SD operation run
// on that target.
//
// Main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "parts/alarmdata.h"

inline constexpr int SD_LIST_MAX = 64;         // rows of a list
inline constexpr int SD_LIST_NAME_BYTES = 17;  // a row name and its terminator
inline constexpr uint16_t SD_LIST_NOT_LOADED = 0xFFFF;

typedef struct _SD_LIST {
    uint16_t list_num;  // rows; SD_LIST_NOT_LOADED: no list is loaded
    uchar list[SD_LIST_MAX][SD_LIST_NAME_BYTES];
    uchar file_type[SD_LIST_MAX];  // per row, the loader's type code
} SD_LIST;

// The SD category of the system menu's list screen (system-menu word 59).
inline constexpr WORD SD_CATEGORY_PLC_DOWNLOAD = 4;
inline constexpr WORD SD_CATEGORY_REGISTER_DOWNLOAD = 6;
inline constexpr WORD SD_CATEGORY_PLC_FILE = 10;

// The list currently shown.
extern SD_LIST* sd_list;

// The SD operation category of the list screen (system-menu word 59).
WORD get_sd_category();

// Not loaded, no target, touches off; the list lies in the shared buffer.
STATUS init_sd_filedata();
// Loads the CSV files of the running PLC-file job's setting folder into the
// shared work area (area 6); the list stays there until init_sd_filedata.
STATUS load_plc_file_list();
// The SD menu's own lists: the copyable screen-data folders, the PLC
// programs and project folders, the PLC register files; NG on failure.
STATUS load_sd_src_list();
STATUS load_sd_plc_list();
STATUS load_sd_register_list();
// Touches on (the list screen has been drawn).
STATUS set_touch_sd_list();
// The row record the widget draws for row `index` (the name in its date
// column); null when no list is loaded or the row is not in it.
const ALARM_DATA_TIME* get_sd_list(int index);
// The last row the widget may operate; -1 when no list is loaded, touches
// are off or the list is empty.
int get_sd_list_tailidx();
// The widget reports the operated row.
STATUS set_sd_targetpos(int pos);
int get_sd_targetpos();
void set_sd_target_filetype(uchar type);
uchar get_sd_target_filetype();
char* get_sd_target_filename();
// The target's display name (17 bytes): right-aligned in 16 characters for
// the PLC and register download categories, else as stored; null when no
// row is chosen.
uchar* get_sd_targetname();
// The remaining step count of the running SD operation; the search form
// counts the screen-data files (".qsd") of the SD layer's current directory.
STATUS search_sd_file_datanum();
void set_sd_file_datanum(uint16_t n);
uint16_t get_sd_file_datanum();
uint16_t dec_sd_file_datanum();
// Takes the target entry for the SD operation of the list's category
// (sdcard/sd_operate.cpp): TOUCH_COPY_OK 0 taken, TOUCH_COPY_NG 1 no target
// or the check failed, TOUCH_COPY_CHANGE 2 the PLC-file screen took it.
int copy_select_file();
