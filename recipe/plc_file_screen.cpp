/*
 * Runs the operator's side of the PLC-file jobs: picking the CSV file to write to the PLC, typing
 * the name a read job saves under, confirming an overwrite, and going to and from the configured
 * user screens. An opener records the screen it came from, starts a time-out and marks its screen
 * as open. A handler then checks the name and either starts the waiting job through start_chosen
 * or ends it through cancel_plc_file_functions. Both paths stop the timer and close the open mark,
 * which the screen-change hook relies on to tell a finished choice from an abandoned one.
 */
#include "recipe/plc_file_screen.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/device_links.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/timer_mng.h"
#include "parts/alarmlist.h"
#include "recipe/plc_file.h"
#include "recipe/plc_file_job.h"
#include "recipe/recipe_ctrl.h"
#include "recipe/recipe_job.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/sysmenu.h"

// Tells which opener is active, and so which request bit a cancel must clear. It stays
// SCREEN_PLC_FILE_INPUT while the overwrite question is shown.
int screen_id_plc_file = SCREEN_PLC_FILE_INVALID;
// Screen to go back to; 0xFFFF means there is none. It outlives screen_id_plc_file, because the
// job's user screen is closed to it later.
uint16_t prev_screen_plc_file = 0xFFFF;

namespace {

constexpr int SYSMENU_WORDS = 0xAF;
constexpr int SYSMENU_BITS = 0x8E;
constexpr DWORD SYSMENU_NAME_WORD = 0;     // the 16-character name field
constexpr DWORD SYSMENU_SD_CATEGORY = 59;  // category of the SD list
constexpr DWORD SYSMENU_NAME_BIT = 512;
constexpr int SYSMENU_TEXT = 5;
constexpr int SYSMENU_NUMBER = 1;

// Negative means no timer is running.
TIMER_ID plc_file_screen_timer = -1;
// The confirmed name handed to the job. A typed name that needs the overwrite question waits in
// working_plc_file, so a refusal leaves this one unchanged.
char selected_plc_file[PLCFILE_NAME_MAX + 1] = {};
char working_plc_file[PLC_FILE_LIST_NAME_MAX + 1] = {};

const PLCFILE_CONFIG& config() { return machine_config.plcfile_config; }

void show_sd_error() {
    // ORed in, so the bits of other error classes that are already raised stay set.
    alarming_error = WORD(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
    put_various_error();
}

// Pads on the left to the full field width and cuts longer names: "AB" is written as 14 spaces and
// "AB". This is why names read back from the field go through trimmed.
void show_name(const char* name) {
    char field[PLC_FILE_INPUT_CHARS + 1];
    std::snprintf(field, sizeof field, "%16.16s", name);
    set_dev_sysmenu(SYSMENU_WORDS, SYSMENU_NAME_WORD, PLC_FILE_INPUT_CHARS, SYSMENU_TEXT, field);
    const BYTE on = 1;
    set_dev_sysmenu(SYSMENU_BITS, SYSMENU_NAME_BIT, 1, 0, &on);
}

// The text without leading spaces, at most `max` characters.
std::string trimmed(const char* text, size_t max) {
    // The limit covers the leading spaces too: with `max` 16, 14 spaces followed by "ABCD" give
    // "AB". Trailing spaces are kept, and a text of spaces gives an empty string.
    size_t i = 0;
    const size_t n = strnlen(text, max);
    while (i < n && text[i] == ' ') ++i;
    return std::string(text + i, n - i);
}

// A typed or listed name that the card can hold as one file name.
bool is_plain_file_name(const std::string& s) {
    // Callers append ".csv" and use the result relative to the entered folder, so a separator
    // would reach outside the setting's folder.
    return !s.empty() && s != "." && s != ".." && s.find_first_of("/\\") == std::string::npos;
}

// Leaves prev_screen_plc_file alone, unlike cancel_plc_file_functions, since the job still needs
// the way back.
void close_screen_state() {
    stop_plc_file_screen_timer();
    screen_id_plc_file = SCREEN_PLC_FILE_INVALID;
}

// Starts the job that waited for its choice: on the configured user screen,
// else on the screen it came from.
void start_chosen(bool save) {
    set_csv_filename_plcfile(selected_plc_file);
    // Must come before the screen change: with the mark still set, init_plc_file_screen_use would
    // take the change for the operator leaving and end the job.
    close_screen_state();
    const uint8_t use = save ? config().save_scr_setting : config().trans_scr_setting;
    // A configured screen that does not exist returns -1 and falls through to the previous screen.
    // On success the opener has already set is_start_plcfile_watch.
    if (use != 0 && (save ? wakeup_save_plc_file_screen() : wakeup_trans_plc_file_screen()) == 0) return;
    set_change_screen(prev_screen_plc_file);
    is_start_plcfile_watch = TRUE;
}

// Ends the waiting job as well as the screen: the select screen belongs to the write request, the
// input screen to the read request. Any other id just resets the state.
void cancel_plc_file_functions(int id) {
    stop_plc_file_screen_timer();
    screen_id_plc_file = SCREEN_PLC_FILE_INVALID;
    prev_screen_plc_file = 0xFFFF;
    if (id == SCREEN_PLC_FILE_SELECT)
        set_device_bit_write_off_plcfile();
    else if (id == SCREEN_PLC_FILE_INPUT)
        set_device_bit_read_off_plcfile();
}

void leave(int id) {
    clear_various_error(ERR_CLASS_SD);
    // The change comes first because the cancel resets prev_screen_plc_file to 0xFFFF.
    if (prev_screen_plc_file != 0xFFFF) set_change_screen(prev_screen_plc_file);
    cancel_plc_file_functions(id);
}

// Takes the typed name as the read job's CSV name.
int take_name(const char* text) {
    const std::string name = trimmed(text, PLC_FILE_INPUT_CHARS);
    std::snprintf(selected_plc_file, sizeof selected_plc_file, "%s", name.c_str());
    start_chosen(true);
    return 0;
}

bool is_changing_screen() { return machine_info.screen_changing || is_post_change_screen(); }

}  // namespace

// ---- start-up and state ------------------------------------------------------------------

STATUS init_plc_file_screen() {
    std::memset(selected_plc_file, 0, sizeof selected_plc_file);
    std::memset(working_plc_file, 0, sizeof working_plc_file);
    plc_file_screen_timer = -1;
    screen_id_plc_file = SCREEN_PLC_FILE_INVALID;
    prev_screen_plc_file = 0xFFFF;
    return OK;
}

// Low byte in field[1], high byte in field[2], so {0, 0x34, 0x12} gives 0x1234. field[0] takes no
// part in the number.
uint16_t plcfile_screen_number(const uint8_t field[3]) { return uint16_t(field[1] | (field[2] << 8)); }

uint16_t get_prev_plc_file_screen() {
    // The stored number may still be set for a running job, yet it is reported just while a select
    // or input screen is open.
    return screen_id_plc_file == SCREEN_PLC_FILE_INVALID ? 0xFFFF : prev_screen_plc_file;
}

int get_plc_file_file_name(char* out, size_t size) {
    std::snprintf(out, size, "%s", selected_plc_file);
    // An empty name is copied out as well; the -1 tells the caller that nothing has been chosen.
    return selected_plc_file[0] == '\0' ? -1 : 0;
}

int set_plc_file_file_name(const char* name) {
    std::snprintf(selected_plc_file, sizeof selected_plc_file, "%s", name);
    return 0;
}

// ---- openers -----------------------------------------------------------------------------

int wakeup_select_plc_file_screen() {
    // The screen's wake-up loads the list anew from its first step.
    sd_menu_status = 0;
    init_sd_filedata();
    refresh_alarmlist_sd(0);
    const WORD category = SD_CATEGORY_PLC_FILE;
    set_dev_sysmenu(SYSMENU_WORDS, SYSMENU_SD_CATEGORY, 2, SYSMENU_NUMBER, &category);
    start_plc_file_screen_timer(SCREEN_PLC_FILE_SELECT);
    // Taken before set_change_screen, so that it names the screen the operator is leaving.
    prev_screen_plc_file = curr_screen.screen_no;
    set_change_screen(SCRNO_PLC_FILE_SELECT);
    screen_id_plc_file = SCREEN_PLC_FILE_SELECT;
    return 0;
}

int wakeup_input_plc_file_screen() {
    show_name(selected_plc_file);
    start_plc_file_screen_timer(SCREEN_PLC_FILE_INPUT);
    prev_screen_plc_file = curr_screen.screen_no;
    set_change_screen(SCRNO_PLC_FILE_INPUT);
    screen_id_plc_file = SCREEN_PLC_FILE_INPUT;
    return 0;
}

namespace {
int wakeup_user_screen(const uint8_t field[3]) {
    const uint16_t scr = plcfile_screen_number(field);
    // Checked before anything is changed, so the caller can still fall back to the previous
    // screen.
    if (get_screen_address(scr) == nullptr) return -1;
    // Without the automatic setting, the select or input opener has already stored the return
    // screen; storing it again here would replace it with the PLC-file screen itself.
    if (is_plcfile_auto_setting()) prev_screen_plc_file = curr_screen.screen_no;
    set_change_screen(scr);
    is_start_plcfile_watch = TRUE;
    return 0;
}
}  // namespace

int wakeup_trans_plc_file_screen() { return wakeup_user_screen(config().trans_screen_no); }
int wakeup_save_plc_file_screen() { return wakeup_user_screen(config().save_screen_no); }

// All three must hold: a user screen is configured, the number matches, and a write job is active.
// The same screen number under a read job gives FALSE.
BOOL is_plc_file_trans_screen(uint16_t scr) {
    return config().trans_scr_setting != 0 && scr == plcfile_screen_number(config().trans_screen_no) &&
                   is_plcfile_mode_write()
               ? TRUE
               : FALSE;
}

BOOL is_plc_file_save_screen(uint16_t scr) {
    return config().save_scr_setting != 0 && scr == plcfile_screen_number(config().save_screen_no) &&
                   is_plcfile_mode_read()
               ? TRUE
               : FALSE;
}

void close_trans_plc_file_screen() {
    const uint16_t scr = curr_screen.screen_no;
    // Goes back just when the operator is still on the job's screen; one who has moved on
    // elsewhere is not pulled away.
    if ((scr == plcfile_screen_number(config().trans_screen_no) || scr == 0xE103) && prev_screen_plc_file != 0xFFFF)
        set_change_screen(prev_screen_plc_file);
}

void close_save_plc_file_screen() {
    const uint16_t scr = curr_screen.screen_no;
    if ((scr == plcfile_screen_number(config().save_screen_no) || scr == 0xE103) && prev_screen_plc_file != 0xFFFF)
        set_change_screen(prev_screen_plc_file);
}

void close_plcfile_job_screen() {
    if (recipe_mng.task != RECIPE_TASK_PLCFILE) return;
    // Mode 1 closes the transfer screen, mode 2 the save screen. When the job was started from
    // that very screen, there is nothing to return to and it stays.
    if (recipe_mng.mode == 1 && config().trans_scr_setting != 0 &&
        plcfile_screen_number(config().trans_screen_no) != prev_screen_plc_file)
        close_trans_plc_file_screen();
    else if (recipe_mng.mode == 2 && config().save_scr_setting != 0 &&
             plcfile_screen_number(config().save_screen_no) != prev_screen_plc_file)
        close_save_plc_file_screen();
}

// ---- the select list -------------------------------------------------------------------------

int get_plc_file_list(SD_LIST* list) {
    const int file = recipe_mng.file_num;
    char folder[PLCFILE_AUTOFILE_MAX + 8];
    if (get_plcfile_folder_name(file, folder, sizeof folder) != 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    const std::string dir = std::string(PLCFILE_DIR) + "/" + folder;
    if (!is_exist_sd_file(dir.c_str())) return 0;
    std::vector<std::string> names;
    // Entered in two steps, after which "." lists the setting's folder.
    if (chdir_sd(PLCFILE_DIR) != 0 || chdir_sd(folder) != 0 || list_sd_folder(".", &names) != 0) {
        set_sd_error_code(SD_ERR_READ);
        return -1;
    }
    uint16_t rows = 0;
    for (const std::string& n : names) {
        // Keeps the row index inside the list's fixed arrays; further files are not shown.
        if (rows >= SD_LIST_MAX) break;
        if (n == "." || n == "..") continue;
        if (n.size() > PLC_FILE_LIST_NAME_MAX) continue;
        if (n.find(".csv") == std::string::npos && n.find(".CSV") == std::string::npos) continue;
        // The name up to its last '.'; one longer than a row is left out.
        const std::string base = n.substr(0, n.rfind('.'));
        // One byte of the row is kept for the terminating zero that the memset below provides.
        if (base.size() > size_t(SD_LIST_NAME_BYTES - 1)) continue;
        std::memset(list->list[rows], 0, SD_LIST_NAME_BYTES);
        std::memcpy(list->list[rows], base.data(), base.size());
        list->file_type[rows] = 0;
        ++rows;
    }
    list->list_num = rows;
    return 0;
}

// ---- handlers -------------------------------------------------------------------------------------

int ok_plc_file_select_screen(const char* name) {
    // A refused name returns -1 with the earlier selection, the screen and its timer untouched.
    const std::string chosen = trimmed(name, PLCFILE_NAME_MAX);
    if (!is_plain_file_name(chosen)) return -1;
    std::snprintf(selected_plc_file, sizeof selected_plc_file, "%s", chosen.c_str());
    start_chosen(false);
    return 0;
}

int cancel_plc_file_select_screen() {
    leave(SCREEN_PLC_FILE_SELECT);
    return 0;
}

int esc_input_plc_file_screen() {
    // With no screen marked open, the input id is used, so the read request is still cleared.
    leave(screen_id_plc_file == SCREEN_PLC_FILE_INVALID ? SCREEN_PLC_FILE_INPUT : screen_id_plc_file);
    return 0;
}

// Checks run from cheap to costly: the name, then the card, then the folder. Each refusal shows
// the error and leaves the input screen open for another try. A free name starts the read job at
// once; an existing one goes to the overwrite screen first.
int ent_input_plc_file_screen(const char* text) {
    clear_various_error(ERR_CLASS_SD);
    // The field holds 16 characters; a longer text is not read past them.
    char typed[PLC_FILE_INPUT_CHARS + 1] = {};
    std::memcpy(typed, text, strnlen(text, PLC_FILE_INPUT_CHARS));
    const std::string name = trimmed(typed, PLC_FILE_INPUT_CHARS);
    if (name.empty()) {
        set_sd_error_code(SD_ERR_NAME_BLANK);
        show_sd_error();
        return -1;
    }
    // A name the card cannot hold as one file is refused like a blank one.
    if (!is_plain_file_name(name)) {
        set_sd_error_code(SD_ERR_NAME_BLANK);
        show_sd_error();
        return -1;
    }
    if (!is_exist_sd_card()) {
        show_sd_error();
        return -1;
    }
    // Must precede the existence check, which looks up the bare name in the entered folder.
    if (set_plcfile_sd_write_directry(recipe_mng.file_num) != 0) {
        show_sd_error();
        return -1;
    }
    // Kept for ok_plc_file_overwrite_screen, which gets no text of its own.
    std::snprintf(working_plc_file, sizeof working_plc_file, "%s", typed);
    if (is_exist_sd_file((name + ".csv").c_str())) {
        show_name(typed);
        set_change_screen(SCRNO_PLC_FILE_OVERWRITE);
        return 0;
    }
    return take_name(typed);
}

// Deletes the old file, then starts the job as if the name had been free. The conditions run in
// order, so nothing is deleted unless the name is plain and the folder was entered.
int ok_plc_file_overwrite_screen() {
    clear_various_error(ERR_CLASS_SD);
    const std::string name = trimmed(working_plc_file, PLC_FILE_INPUT_CHARS);
    if (!is_plain_file_name(name) || set_plcfile_sd_write_directry(recipe_mng.file_num) != 0 ||
        delete_file((name + ".csv").c_str()) != 0) {
        // Keeps a more exact code set by the failed step; SD_ERR_WRITE fills in when there is
        // none.
        if (get_sd_error_code() == 0) set_sd_error_code(SD_ERR_WRITE);
        show_sd_error();
        return -1;
    }
    return take_name(working_plc_file);
}

// Back to typing: the screen mark, the return screen and the running time-out stay as they were,
// so the input screen carries on.
int esc_plc_file_overwrite_screen() {
    const BYTE on = 1;
    set_dev_sysmenu(SYSMENU_BITS, SYSMENU_NAME_BIT, 1, 0, &on);
    set_change_screen(SCRNO_PLC_FILE_INPUT);
    return 0;
}

STATUS scan_cancel_plc_file_select(uchar*) { return cancel_plc_file_select_screen() == 0 ? OK : NG; }
STATUS scan_esc_plc_file_overwrite(uchar*) {
    esc_plc_file_overwrite_screen();
    return OK;
}
// The handler's -1 is not passed on, as the error has already been put on display by then.
STATUS scan_ok_plc_file_overwrite(uchar*) {
    beep_x1();
    ok_plc_file_overwrite_screen();
    return OK;
}
STATUS scan_esc_input_plc_file(uchar*) {
    esc_input_plc_file_screen();
    return OK;
}
STATUS scan_ok_input_plc_file(uchar*) {
    char text[PLC_FILE_INPUT_CHARS + 1] = {};
    get_dev_sysmenu(SYSMENU_WORDS, SYSMENU_NAME_WORD, PLC_FILE_INPUT_CHARS, SYSMENU_TEXT, text);
    ent_input_plc_file_screen(text);
    return OK;
}

// ---- screen changes and time-outs ---------------------------------------------------------------

STATUS init_plc_file_screen_use() {
    if (screen_id_plc_file == SCREEN_PLC_FILE_INVALID) return OK;
    if (is_plc_file_screen(curr_screen.screen_no)) return OK;
    cancel_plc_file_functions(screen_id_plc_file);
    return OK;
}

// A configured time of 0 means no time-out and still returns 0. An unknown id returns -1 before
// the running timer is touched.
STATUS start_plc_file_screen_timer(int id) {
    uint8_t units = 0;
    if (id == SCREEN_PLC_FILE_SELECT)
        units = config().select_timeout;
    else if (id == SCREEN_PLC_FILE_INPUT)
        units = config().input_timeout;
    else
        return -1;
    // The old timer is killed first, since its id would be lost when the new one is stored.
    stop_plc_file_screen_timer();
    if (units != 0) plc_file_screen_timer = start_expire_timer(TIMER_ONESHOT, TIMER_COUNT(units) * PLC_FILE_TIMEOUT_UNIT_MS);
    return 0;
}

STATUS stop_plc_file_screen_timer() {
    if (plc_file_screen_timer >= 0) kill_timer(plc_file_screen_timer);
    // Resetting the id makes a second stop harmless.
    plc_file_screen_timer = -1;
    return 0;
}

BOOL is_expired_plc_file_timer() {
    // During a screen change the expiry is held back, not lost: the timer keeps running and is
    // asked again on a later call.
    if (plc_file_screen_timer < 0 || is_changing_screen()) return FALSE;
    const RUN_MODE mode = machine_info.run_mode;
    // Entering one of these modes drops the time-out for good; the timer is not started again on
    // return.
    if (mode == RUNMODE_SYSMENU || mode == RUNMODE_SD_MENU || mode == RUNMODE_SET_SHUKKA) {
        stop_plc_file_screen_timer();
        return FALSE;
    }
    return is_expired_timer_no_restart(plc_file_screen_timer);
}

// Returns -1 when no timer runs, else 0, whether or not it has expired. Expiry does what the
// cancel key does: return to the previous screen, then clear the request and end the job.
int check_plc_file_timer() {
    if (plc_file_screen_timer < 0) return -1;
    if (!is_expired_plc_file_timer()) return 0;
    const int id = screen_id_plc_file;
    clear_various_error(ERR_CLASS_SD);
    if (prev_screen_plc_file != 0xFFFF) set_change_screen(prev_screen_plc_file);
    cancel_plc_file_functions(id);
    return 0;
}
