/*
 * Holds the one list of card names on show and the row picked from it. A loader fills the
 * structure behind sd_list, set_touch_sd_list then lets the widget operate it, and
 * set_sd_targetpos copies the picked name and type out of the list. Those copies outlast
 * init_sd_filedata, which drops the list, the index and the touches.
 */
#include "sdcard/sd_list.h"

#include <cstdio>
#include <cstring>

#include "kernel/mmap.h"
#include "sdcard/sd_file.h"
#include "recipe/plc_file_screen.h"
#include "sysscreens/sysmenu.h"

namespace {

constexpr int SYSMENU_WORDS = 0xAF;
constexpr DWORD SYSMENU_SD_CATEGORY = 59;

// The list of the SD menu's own loaders.
SD_LIST shared_list{};
int sd_target_index = -1;
uint16_t no_touch_sd_list = 1;
char target_filename[257] = {};
uchar target_file_type = 0;
uint16_t copy_file_num = 0;

// One record and one name buffer serve every row, so the pointer that get_sd_list returns holds
// its row only until the next call.
ALARM_DATA_TIME row{};
const SIZE zero_size{};
const RGB row_text_color{0, 0, 0};
const RGB row_back_color{255, 255, 255};
char row_name[SD_LIST_NAME_BYTES] = {};
uchar target_name[SD_LIST_NAME_BYTES] = {};

bool loaded() { return sd_list != nullptr && sd_list->list_num != SD_LIST_NOT_LOADED; }

}  // namespace

WORD get_sd_category() {
    WORD v = 0;
    get_dev_sysmenu(SYSMENU_WORDS, SYSMENU_SD_CATEGORY, 2, 1, &v);
    return v;
}

SD_LIST* sd_list = &shared_list;

STATUS init_sd_filedata() {
    sd_list = &shared_list;
    sd_list->list_num = SD_LIST_NOT_LOADED;
    sd_target_index = -1;
    no_touch_sd_list = 1;
    return OK;
}

STATUS load_plc_file_list() {
    auto* area = static_cast<SD_LIST*>(get_mmap_address(MMAP_ID_SHARED_WORK));
    if (area == nullptr) return NG;
    sd_list = area;
    sd_list->list_num = SD_LIST_NOT_LOADED;
    return get_plc_file_list(sd_list) == 0 ? OK : NG;
}

STATUS set_touch_sd_list() {
    no_touch_sd_list = 0;
    return OK;
}

const ALARM_DATA_TIME* get_sd_list(int index) {
    // The unsigned cast turns -1 into a huge number that fails the first bound; the second bound
    // keeps a list_num above 64 from reaching past the array.
    if (!loaded() || unsigned(index) >= unsigned(sd_list->list_num) || index >= SD_LIST_MAX) return nullptr;
    std::snprintf(row_name, sizeof row_name, "%s", reinterpret_cast<const char*>(sd_list->list[index]));
    row = ALARM_DATA_TIME{};
    row.mesg_size = &zero_size;
    row.event_size = &zero_size;
    row.date = row_name;
    row.text_color = &row_text_color;
    row.back_color = &row_back_color;
    return &row;
}

int get_sd_list_tailidx() {
    if (!loaded() || no_touch_sd_list != 0) return -1;
    // An empty list gives 0 - 1 = -1, the same answer as no list.
    return int(sd_list->list_num) - 1;
}

STATUS set_sd_targetpos(int pos) {
    sd_target_index = pos;
    std::memset(target_filename, 0, sizeof target_filename);
    target_file_type = 0;
    if (loaded() && pos >= 0 && pos < sd_list->list_num && pos < SD_LIST_MAX) {
        std::snprintf(target_filename, sizeof target_filename, "%s", reinterpret_cast<const char*>(sd_list->list[pos]));
        target_file_type = sd_list->file_type[pos];
    }
    return OK;
}

int get_sd_targetpos() { return sd_target_index; }
void set_sd_target_filetype(uchar type) { target_file_type = type; }
uchar get_sd_target_filetype() { return target_file_type; }
char* get_sd_target_filename() { return target_filename; }

uchar* get_sd_targetname() {
    if (sd_target_index < 0) return nullptr;
    char* out = reinterpret_cast<char*>(target_name);
    const WORD category = get_sd_category();
    // Both formats cut at 16 characters; the download form also pads on the left, so ABC becomes
    // 13 blanks and ABC.
    if (category == SD_CATEGORY_PLC_DOWNLOAD || category == SD_CATEGORY_REGISTER_DOWNLOAD)
        std::snprintf(out, sizeof target_name, "%16.16s", target_filename);
    else
        std::snprintf(out, sizeof target_name, "%.16s", target_filename);
    return target_name;
}

STATUS search_sd_file_datanum() {
    copy_file_num = get_sd_exist_filenum(".", ".qsd");
    return OK;
}

void set_sd_file_datanum(uint16_t n) { copy_file_num = n; }
uint16_t get_sd_file_datanum() { return copy_file_num; }
// The count must be above 0 here, since an unsigned 0 would wrap to 65535.
uint16_t dec_sd_file_datanum() { return --copy_file_num; }
