/*
 * Runs a PLC-file job section by section, in either direction. The watcher
 * check_plcfile_ctrl_device starts a job or carries an attached one on, and check_plcfile_start
 * starts one prepared on a screen. A write section loads CSV values, queues device writes and goes
 * on through set_write_plcfile_continue; a read section is stored by
 * set_read_plcfile_section_done. The place in the job is csv.table_idx and csv.block_idx, advanced
 * once a section is done with. recipe_mng.mode is 1 for writing and 2 for reading, and scanmode 2
 * means that a finished job or block awaits the PLC's answer.
 */
#include "recipe/plc_file_job.h"

#include <cstdio>
#include <cstring>

#include "compiler/analysis_recipe.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "recipe/plc_file_csv.h"
#include "recipe/plc_file_screen.h"
#include "recipe/recipe_ctrl.h"
#include "recipe/recipe_job.h"
#include "scan/scan_table.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "store/data_address.h"
#include "store/machine_config.h"

// Shared with the CSV code. csv.table_idx counts items without header entries and stays at the
// current section's first item until that section is done.
PLCFILE_INFO plcfile_info = {};
PLCFILE_HEADER_CONFIG plcfile_header[PLCFILE_HEADER_MAX] = {};

namespace {

// Continuation and batch state of the attached job.
BOOL plcfile_gyou_wait_write_start = FALSE;
// Set between two blocks of a continuous read, until the PLC starts the next one.
BOOL plcfile_gyou_wait_read_start = FALSE;
// A queued section sets 1, and the scheduler's hooks move it to 2 and back to 0. The job does not
// go on before it is 0.
int plcfile_write_denbun_mode = 0;   // 0 none, 1 queued, 2 counted by the scheduler
int plcfile_write_denbun_count = 0;  // telegrams the scheduler still counts
// A queued section waits for its writes to be sent and confirmed.
bool batch_pending = false;

bool is_plcfile_screen(uint16_t scr) { return scr >= 0xE210 && scr <= 0xE212; }

// Run before each write section is built, so that counts of an earlier section cannot hold up or
// release the new one.
void clear_batch() {
    plcfile_gyou_wait_write_start = plcfile_gyou_wait_read_start = FALSE;
    plcfile_write_denbun_mode = plcfile_write_denbun_count = 0;
    batch_pending = false;
}

// Just this section has header entries in its table, and just here is the CSV file checked or
// newly created.
bool is_first_section() { return plcfile_info.csv.table_idx == 0 && plcfile_info.csv.block_idx == 0; }
int section_headers() { return is_first_section() ? plcfile_info.config.device_cnt : 0; }

// The item index after the current section.
int next_table_idx() { return plcfile_info.csv.table_idx + recipe_mng.create_cnt - section_headers(); }

// PLCFILE_OK means that the called function has already set the error; passing it leaves that code
// in place. The job stays attached until end_failed_job.
void fail_write(int code) {
    if (code != PLCFILE_OK) set_recipe_ctrl_error(code);
    complete_write_recipe();
}
void fail_read(int code) {
    if (code != PLCFILE_OK) set_recipe_ctrl_error(code);
    complete_read_recipe();
}

// Second half of a failure, after fail_write or fail_read: the control words are written out, then
// the job is let go.
void end_failed_job() {
    update_plcfile_ctrl_device();
    detach_recipe_data();
}

// A name of the card that a path may hold as one component.
bool is_plain_name(const char* s) {
    // As a path component these two would mean the same folder or the one above, although they
    // contain no separator.
    if (std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) return false;
    return std::strpbrk(s, "/\\") == nullptr;
}

int enter_folder(int file_num, bool create) {
    if (!is_exist_sd_card() || sd_lock_test() != 0) return -1;
    clear_various_error(ERR_CLASS_SD);
    // Room for the longest prefix, four hexadecimal digits and the ending zero.
    char folder[PLCFILE_AUTOFILE_MAX + 8];
    if (get_plcfile_folder_name(file_num, folder, sizeof folder) != 0) return -1;
    if (create) {
        // When saving, missing folders are made on the way: first PLCFILE_DIR, then the setting's
        // own.
        if (chdir_mkdir(PLCFILE_DIR) == MKDIR_CHDIR_NG || chdir_mkdir(folder) == MKDIR_CHDIR_NG) return -1;
        return 0;
    }
    // When loading, a missing folder is a failure and nothing is made on the card.
    if (chdir_sd(PLCFILE_DIR) != 0 || chdir_sd(folder) != 0) return -1;
    return 0;
}

void set_filename(const char* name) {
    PLCFILE_CSV_INFO& csv = plcfile_info.csv;
    std::memset(csv.filename, 0, sizeof csv.filename);
    // A longer name is cut to PLCFILE_NAME_MAX characters, and filename_size gives the length
    // after the cut.
    std::snprintf(csv.filename, sizeof csv.filename, "%.*s", PLCFILE_NAME_MAX, name);
    csv.filename_size = uint8_t(std::strlen(csv.filename));
}

BOOL is_current_screen(uint16_t scr) { return curr_screen.screen_no == scr ? TRUE : FALSE; }

// A continuous write, or a read, at the end of a block or the file.
// 0: more to do (table_idx advanced), 1: the job completed (done bit set).
int advance_section() {
    PLCFILE_CSV_INFO& csv = plcfile_info.csv;
    // Must come before the section builders run, which take table_idx as the start of the new
    // section. create_cnt still has to hold the size of the old one here.
    csv.table_idx = uint16_t(next_table_idx());
    if (csv.table_idx < plcfile_info.config.table_cnt) return 0;
    // The table is done, so the next block starts again at item 0. With block_max 3 a write goes
    // on into blocks 1 and 2 and ends when block_idx reaches 3. A read goes on regardless; the PLC
    // ends it by starting it without the continuation flag.
    if (csv.fileinfo == PLCFILE_LAYOUT_CONTINUE) {
        csv.table_idx = 0;
        ++csv.block_idx;
        if (recipe_mng.mode == 2 || csv.block_idx < csv.block_max) return 0;
    }
    recipe_mng.scanmode = 2;
    set_recipe_ctrl_error(PLCFILE_OK);
    if (recipe_mng.mode == 1)
        complete_write_recipe();
    else
        complete_read_recipe();
    return 1;
}

// The next section of a job that runs on (continuation step 5).
void create_plcfile_denbun_continue() {
    if (advance_section() != 0) {
        update_plcfile_ctrl_device();
        return;
    }
    // On failure both functions have set the error already, so what remains is to write the
    // control words and detach.
    const int r = recipe_mng.mode == 1 ? set_write_plcfile_data() : set_read_plcfile_data();
    if (r != 0) end_failed_job();
}

void start_write_job() {
    const int file = get_recipe_file_number();
    if (file < 0 || file >= PLCFILE_SETTING_NUM) {
        fail_write(PLCFILE_ERR_SETTING);
        end_failed_job();
        return;
    }
    // Attached before the setting is decoded and the card is touched, so each failure below has to
    // end in end_failed_job.
    attach_recipe_data(file, 0, RECIPE_TASK_PLCFILE);
    recipe_mng.mode = 1;
    is_start_plcfile_watch = FALSE;
    if (load_plcfile_config_header(file) != 0) {
        fail_write(PLCFILE_OK);
        end_failed_job();
        return;
    }
    if (set_plcfile_sd_read_directry(file) != 0) {
        fail_write(PLCFILE_ERR_SD_READ);
        end_failed_job();
        return;
    }
    // Without automatic names the job waits here, attached, for a file to be chosen on the screen.
    // check_plcfile_start then takes it up.
    if (!is_plcfile_auto_setting()) {
        wakeup_select_plc_file_screen();
        return;
    }
    if (set_plcfile_read_csv_name_auto() != 0) {
        fail_write(PLCFILE_OK);
        end_failed_job();
        return;
    }
    const uint16_t trans = plcfile_screen_number(machine_config.plcfile_config.trans_screen_no);
    // The transfer screen is called up if it is configured and not already shown. If that works,
    // the start is left to check_plcfile_start; if not, the first section is built at once.
    if (machine_config.plcfile_config.trans_scr_setting != 0 && !is_current_screen(trans) &&
        wakeup_trans_plc_file_screen() == 0)
        return;
    if (set_write_plcfile_data() != 0) end_failed_job();
}

void start_read_job() {
    const int file = get_recipe_file_number();
    // Here the setting's presence is tested before attaching, along with the range of its number.
    if (file < 0 || file >= PLCFILE_SETTING_NUM || get_plc_file_address(WORD(file)) == nullptr) {
        fail_read(PLCFILE_ERR_SETTING);
        end_failed_job();
        return;
    }
    attach_recipe_data(file, 0, RECIPE_TASK_PLCFILE);
    recipe_mng.mode = 2;
    is_start_plcfile_watch = FALSE;
    if (load_plcfile_config_header(file) != 0) {
        fail_read(PLCFILE_OK);
        end_failed_job();
        return;
    }
    // Refused before the folder is entered, so a job that may not run creates nothing on the card.
    if (is_plcfile_auto_setting() && is_continue_trans_plcfile()) {
        fail_read(PLCFILE_ERR_CONTINUE);
        end_failed_job();
        return;
    }
    // The folder is made now, before any value is fetched, so a missing or locked card shows up at
    // once.
    if (set_plcfile_sd_write_directry(file) != 0) {
        fail_read(PLCFILE_ERR_SD_WRITE);
        end_failed_job();
        return;
    }
    if (!is_plcfile_auto_setting()) {
        wakeup_input_plc_file_screen();
        return;
    }
    // Choosing the name can delete files in the folder just entered, so the two steps cannot
    // change places.
    if (set_plcfile_write_csv_name_auto() != 0) {
        fail_read(PLCFILE_OK);
        end_failed_job();
        return;
    }
    const uint16_t save = plcfile_screen_number(machine_config.plcfile_config.save_screen_no);
    if (machine_config.plcfile_config.save_scr_setting != 0 && !is_current_screen(save) &&
        wakeup_save_plc_file_screen() == 0)
        return;
    if (set_read_plcfile_data() != 0) end_failed_job();
}

// Continuation of an attached job (check_plcfile_ctrl_device_attach).
void continue_attached(bool changed) {
    if (recipe_mng.scanmode == 2) {
        // Nothing happens until the control device changes, which saves reading it again on every
        // pass.
        if (!changed) return;
        get_plcfile_ctrl_device();
        bool detach = false;
        if (is_finished_write_plcfile() && recipe_mng.mode == 1) {
            const PLCFILE_CSV_INFO& csv = plcfile_info.csv;
            // With block_max 3, the ends of blocks 0 and 1 wait for another start, and the end of
            // block 2 detaches the job.
            if (csv.fileinfo == PLCFILE_LAYOUT_CONTINUE && csv.block_idx + 1 < csv.block_max) {
                plcfile_gyou_wait_write_start = TRUE;
                recipe_mng.scanmode = 1;
            } else {
                detach = true;
            }
            finish_write_recipe();
        } else if (is_finished_read_plcfile() && recipe_mng.mode == 2) {
            // The number of blocks is not known in advance, so a continuous read always waits for
            // another start. Whether it really goes on is decided when that start comes.
            if (plcfile_info.csv.fileinfo == PLCFILE_LAYOUT_CONTINUE) {
                plcfile_gyou_wait_read_start = TRUE;
                recipe_mng.scanmode = 1;
            } else {
                detach = true;
            }
            finish_read_recipe();
        } else {
            return;
        }
        // The control words are written before the job is let go, in the same order as in
        // end_failed_job.
        update_plcfile_ctrl_device();
        if (detach) detach_recipe_data();
        return;
    }
    if (plcfile_gyou_wait_write_start) {
        if (!changed) return;
        get_plcfile_ctrl_device();
        if (!is_started_write_recipe()) return;
        plcfile_gyou_wait_write_start = FALSE;
        // table_idx still stands at the last section of the finished block, so the advance in here
        // is what moves on to the next block.
        create_plcfile_denbun_continue();
        return;
    }
    if (plcfile_gyou_wait_read_start) {
        if (!changed) return;
        get_plcfile_ctrl_device();
        if (!is_started_read_recipe()) return;
        plcfile_gyou_wait_read_start = FALSE;
        // A start without the continuation flag ends the series: no new section is built and the
        // job is detached.
        if (is_continue_trans_plcfile())
            create_plcfile_denbun_continue();
        else
            detach_recipe_data();
        return;
    }
    // A read runs on through its answers alone; a write whose batch went
    // idle without going on is taken up here.
    if (recipe_mng.mode == 1 && plcfile_info.csv.fileinfo == PLCFILE_LAYOUT_CONTINUE &&
        plcfile_write_denbun_mode == 0 && plcfile_write_denbun_count == 0 && !batch_pending &&
        recipe_mng.table_cnt == 0 && recipe_mng.create_cnt != 0)
        create_plcfile_denbun_continue();
}

}  // namespace

// ---- setting and state ---------------------------------------------------------------

void init_plcfile_info() {
    plcfile_info = PLCFILE_INFO{};
    std::memset(plcfile_header, 0, sizeof plcfile_header);
    clear_batch();
}

// Sets the error code itself on failure, which is why the start functions pass PLCFILE_OK to
// fail_write and fail_read afterwards.
int load_plcfile_config_header(int file_num) {
    const uchar* f = file_num >= 0 && file_num < PLCFILE_SETTING_NUM ? get_plc_file_address(WORD(file_num)) : nullptr;
    uchar* scratch = static_cast<uchar*>(get_mmap_address(MMAP_ID_GENERAL_WORK));
    // The scratch area begins right behind the reader's window and the stream buffer, so decoding
    // a setting leaves both untouched.
    if (scratch != nullptr) scratch += PLCFILE_SETTING_OFFSET;
    if (f == nullptr || Analysis_plcfile_header(f, scratch) < 0) {
        set_recipe_ctrl_error(PLCFILE_ERR_SETTING);
        return -1;
    }
    return 0;
}

int get_plcfile_table(int file_num, RECIPE_TABLE* table) {
    const uchar* f = get_plc_file_address(WORD(file_num));
    // An absent setting gives 0 entries; both section builders take 0 or less as
    // PLCFILE_ERR_SETTING.
    if (f == nullptr) return 0;
    uchar* scratch = static_cast<uchar*>(get_mmap_address(MMAP_ID_GENERAL_WORK));
    if (scratch != nullptr) scratch += PLCFILE_SETTING_OFFSET;
    return Analysis_plcfile(f, scratch, table);
}

BOOL is_plcfile_mode_write() { return is_attached_plcfile_data() && recipe_mng.mode == 1 ? TRUE : FALSE; }
BOOL is_plcfile_mode_read() { return is_attached_plcfile_data() && recipe_mng.mode == 2 ? TRUE : FALSE; }
BOOL is_plcfile_scanmode_endwatch() {
    return recipe_mng.scanmode == 2 && recipe_mng.task == RECIPE_TASK_PLCFILE ? TRUE : FALSE;
}
const PLCFILE_INFO* get_plcfile_fileinfo() { return &plcfile_info; }
BOOL is_plcfile_auto_setting() { return plcfile_info.config.style == 1 ? TRUE : FALSE; }
// make_csvfile_plcdata decides by this whether to start a new file, so table_idx may not move
// before the section is stored.
BOOL plcfile_check_1st_time() { return is_first_section() ? TRUE : FALSE; }
BOOL is_plcfile_finish_making_table() { return next_table_idx() >= plcfile_info.config.table_cnt ? TRUE : FALSE; }

// ---- folders and names -------------------------------------------------------------------

int get_plcfile_folder_name(int file_num, char* out, size_t size) {
    const PLCFILE_CONFIG_INFO& cfg = plcfile_info.config;
    char prefix[PLCFILE_AUTOFILE_MAX + 1] = {};
    // Copies at most PLCFILE_AUTOFILE_MAX bytes into a zeroed array one byte longer, so the prefix
    // ends in a zero even at full length.
    std::memcpy(prefix, cfg.autofile, std::min<size_t>(cfg.autofile_size, PLCFILE_AUTOFILE_MAX));
    // The prefix is outside input: it names one folder, nothing above it.
    if (!is_plain_name(prefix)) return -1;
    // Setting 10 with the prefix LOT gives LOT000a. The digits are lower case here, unlike those
    // of automatic file names.
    std::snprintf(out, size, "%s%04x", prefix, unsigned(file_num) & 0xFFFFu);
    return is_plain_name(out) ? 0 : -1;
}

int set_plcfile_sd_read_directry(int file_num) { return enter_folder(file_num, false); }
int set_plcfile_sd_write_directry(int file_num) { return enter_folder(file_num, true); }

int set_plcfile_read_csv_name_auto() {
    // Taken as a signed number, so control values from 0x8000 up are negative and are refused.
    // Block number 26 selects 001A.
    const int16_t number = get_recipe_block_number();
    if (number > PLCFILE_AUTO_NAME_MAX || number < 0) {
        set_recipe_ctrl_error(PLCFILE_ERR_AUTO_NAME);
        return -1;
    }
    char name[8];
    std::snprintf(name, sizeof name, "%04X", unsigned(number));
    set_filename(name);
    return 0;
}

int set_plcfile_write_csv_name_auto() {
    // As an unsigned word, -1 becomes 0xFFFF, the request for a free name.
    const WORD number = WORD(get_recipe_block_number());
    char name[16];
    const auto csv_of = [&](unsigned n) { std::snprintf(name, sizeof name, "%04X%s", n, ".csv"); };
    const auto remove_existing = [&]() {
        // A name not in use counts as success, so callers need to react to a failed deletion
        // alone.
        if (!is_exist_sd_file(name)) return true;
        if (delete_file(name) == 0) return true;
        set_sd_error_code(SD_ERR_WRITE);
        set_recipe_ctrl_error(PLCFILE_ERR_SD_WRITE);
        return false;
    };
    unsigned chosen = 0;
    // A fixed number reuses its name: an existing file is deleted first, so the job begins with an
    // empty one.
    if (number <= PLCFILE_AUTO_NAME_MAX) {
        chosen = number;
        csv_of(chosen);
        if (!remove_existing()) return -1;
    } else if (number == 0xFFFF) {
        // The first free name; then one free name is kept ahead of it. The
        // name ahead wraps after 003F, the last name a write job can load.
        unsigned n = 0;
        // If 0000 and 0001 exist, the search stops at n = 2. The job takes 0002, and 0003 is
        // deleted if it is there.
        for (; n < PLCFILE_AUTO_SEARCH_NUM; ++n) {
            csv_of(n);
            if (!is_exist_sd_file(name)) break;
        }
        // With all names taken the job starts over at 0000 and then clears 0001, which is the
        // first gap the next search will find.
        if (n == PLCFILE_AUTO_SEARCH_NUM) {
            n = 0;
            csv_of(n);
            if (!remove_existing()) return -1;
        }
        chosen = n;
        // Keeping this gap makes the names work as a ring. After 0005 has been used, 0006 is free
        // even if older files follow from 0007 on.
        csv_of(n + 1 > PLCFILE_AUTO_NAME_MAX ? 0 : n + 1);
        if (!remove_existing()) return -1;
    } else {
        set_recipe_ctrl_error(PLCFILE_ERR_AUTO_NAME);
        return -1;
    }
    char base[8];
    std::snprintf(base, sizeof base, "%04X", chosen);
    set_filename(base);
    return 0;
}

void set_csv_filename_plcfile(const char* name) { set_filename(name); }

// ---- write sections ------------------------------------------------------------------------

int set_write_plcfile_data() {
    const int file = recipe_mng.file_num;
    for (;;) {
        recipe_mng.mode = 1;
        recipe_mng.table_cnt = 0;
        recipe_mng.table_idx = 0;
        clear_batch();
        if (get_plc_file_address(WORD(file)) == nullptr) {
            fail_write(PLCFILE_ERR_SETTING);
            return -1;
        }
        // The folder is entered again for every section, since file names are bare and the card's
        // current folder may have changed between two sections.
        if (set_plcfile_sd_read_directry(file) != 0) {
            fail_write(PLCFILE_ERR_SD_READ);
            return -1;
        }
        char name[SD_STREAM_NAME_SIZE + 8];
        get_plcfile_csv_name(name, sizeof name);
        if (get_sd_file_size(name) == 0) {
            fail_write(PLCFILE_ERR_NO_CSV);
            return -1;
        }
        const bool first = is_first_section();
        // Checked once, before the first value is queued. Later sections rely on the layout, data
        // position and block count stored then.
        if (first) {
            const int code = check_plcfile_csv(name);
            if (code != PLCFILE_OK) {
                fail_write(code);
                return -1;
            }
        }
        const int n = get_plcfile_table(file, recipe_table.data());
        if (n <= 0) {
            fail_write(PLCFILE_ERR_SETTING);
            return -1;
        }
        recipe_mng.create_cnt = n;
        // The table may hold fewer entries than there are header devices, and the header loops
        // must not run past it.
        const int headers = std::min(section_headers(), n);
        int own = 0;
        const auto queue = [&](RECIPE_TABLE& t) {
            // Writes to internal devices are queued too but not counted, so the job waits for PLC
            // writes alone.
            const bool plc = (t.device.dev_type & DEVTYPE_INTERNAL) == 0;
            if (plc) dev_write_tag = RECIPE_WRITE_TAG;
            // A size outside 1 to 4 bytes falls back to 2, as t.value holds no more than 4.
            const int bytes = t.ref_bytes >= 1 && t.ref_bytes <= 4 ? t.ref_bytes : 2;
            // A refused write is not counted either, or the job would wait for a confirmation that
            // cannot come.
            if (set_write_device_(&t.device, bytes, t.data_type, &t.value, TRUE, FALSE) == OK && plc) ++own;
        };
        if (open_plcfile_csv(name) != PLCFILE_OK) {
            fail_write(PLCFILE_ERR_SD_READ);
            return -1;
        }
        // All header values are read before the first is queued, so a bad one stops the section
        // with nothing sent. Items are read and queued one at a time.
        int code = headers > 0 ? set_header_comment_dev_data(recipe_table.data(), headers) : PLCFILE_OK;
        for (int j = 0; j < headers && code == PLCFILE_OK; ++j) queue(recipe_table[size_t(j)]);
        for (int j = headers; j < n && code == PLCFILE_OK; ++j) {
            code = set_data_value_csvfile(recipe_table.data(), j, headers);
            if (code == PLCFILE_OK) queue(recipe_table[size_t(j)]);
        }
        close_plcfile_csv();
        // The number of writes still to be confirmed; set_write_plcfile_continue does not go on
        // while it is above 0.
        recipe_mng.table_cnt = own;
        recipe_mng.table_idx = -1;
        if (code != PLCFILE_OK) {
            // What was queued before the bad value still goes out.
            fail_write(code);
            return -1;
        }
        recipe_ctrl_value[3] = 0;
        if (own > 0) {
            plcfile_write_denbun_mode = 1;
            batch_pending = true;
            return 0;
        }
        // No PLC write was queued, so no confirmation will arrive to end the job and the
        // continuation is called directly. Its tests pass at once, as table_cnt and the batch mode
        // are both 0.
        if (is_plcfile_finish_making_table()) {
            batch_pending = true;
            set_write_plcfile_continue();
            return 0;
        }
        // A section without PLC writes needs no waiting, so the next one is built in the same loop
        // and not by a nested call.
        plcfile_info.csv.table_idx = uint16_t(next_table_idx());
    }
}

// ---- hooks of the send scheduler and receive path ---------------------------------------------

BOOL is_plcfile_write_denbun_set() { return plcfile_write_denbun_mode == 1 ? TRUE : FALSE; }
// Kept for the scheduler, which sets and reads it. The job's own continuation goes by the mode,
// which set_plcfile_write_count_off returns to 0.
void set_plcfile_write_denbun_cnt(int n) { plcfile_write_denbun_count = n; }
int get_plcfile_write_denbun_cnt() { return plcfile_write_denbun_count; }
void set_plcfile_write_count_on() { plcfile_write_denbun_mode = 2; }
BOOL is_plcfile_write_count_on() { return plcfile_write_denbun_mode == 2 ? TRUE : FALSE; }
void set_plcfile_write_count_off() {
    plcfile_write_denbun_mode = 0;
    plcfile_write_denbun_count = 0;
}

void set_write_plcfile_continue() {
    // The batch is sent when the scheduler's count has run down and the
    // job's own writes are all confirmed; the later of the two goes on.
    if (!batch_pending || recipe_mng.task != RECIPE_TASK_PLCFILE || recipe_mng.mode != 1) return;
    // May be called too early from either side; the call that finds both conditions met does the
    // work.
    if (recipe_mng.table_cnt > 0 || plcfile_write_denbun_mode != 0) return;
    // Cleared before anything else, so a further call for the same batch returns at the top and
    // cannot advance the section twice.
    batch_pending = false;
    recipe_mng.table_cnt = 0;
    recipe_mng.table_idx = 0;
    // More items are left in this block, so the next section follows without the PLC having to
    // start it.
    if (!is_plcfile_finish_making_table()) {
        create_plcfile_denbun_continue();
        return;
    }
    set_plcfile_write_count_off();
    const PLCFILE_CSV_INFO& csv = plcfile_info.csv;
    if (csv.fileinfo == PLCFILE_LAYOUT_CONTINUE) {
        // With block_max 3 this is true for block_idx 2: the continuation flag goes off together
        // with the last block, and the PLC can see that no more follow.
        if (csv.block_idx + 1 >= csv.block_max) set_continue_trans_off_plcfile();
        // Reports the number read from the row's first field, not the row's position in the file.
        set_plcfile_block_number(WORD(recipe_mng.block_num));
    }
    recipe_mng.scanmode = 2;
    set_recipe_ctrl_error(PLCFILE_OK);
    complete_write_recipe();
    update_plcfile_ctrl_device();
}

// ---- read sections -------------------------------------------------------------------------------

int set_read_plcfile_data() {
    const int file = recipe_mng.file_num;
    if (get_plc_file_address(WORD(file)) == nullptr) {
        fail_read(PLCFILE_ERR_SETTING);
        return -1;
    }
    PLCFILE_CSV_INFO& csv = plcfile_info.csv;
    // Layout and block number are taken from the PLC at the start of a block and kept for its
    // later sections, which have to continue the same row or list.
    if (csv.table_idx == 0) {
        if (is_continue_trans_plcfile()) {
            csv.fileinfo = PLCFILE_LAYOUT_CONTINUE;
            csv.block_max = PLCFILE_BLOCK_MAX;
            recipe_mng.block_num = get_recipe_block_number();
        } else {
            csv.fileinfo = PLCFILE_LAYOUT_BLOCK;
        }
    }
    const int n = get_plcfile_table(file, recipe_table.data());
    if (n <= 0) {
        fail_read(PLCFILE_ERR_SETTING);
        return -1;
    }
    // table_cnt is cleared when the section is done, while create_cnt keeps its size for working
    // out the next table_idx.
    recipe_mng.table_cnt = recipe_mng.create_cnt = n;
    recipe_mng.table_idx = -1;
    recipe_mng.mode = 2;
    recipe_ctrl_value[3] = 0;
    return 0;
}

void set_read_plcfile_section_done() {
    // Must come first: building the next section decodes into the same recipe_table and would
    // overwrite the values.
    const int code = make_csvfile_plcdata(recipe_mng.file_num, recipe_mng.create_cnt, recipe_table.data());
    // create_cnt is left alone here because the test and the advance below still need it.
    recipe_mng.table_cnt = recipe_mng.table_idx = 0;
    if (code != PLCFILE_OK) {
        fail_read(code);
        end_failed_job();
        return;
    }
    // The block is complete. In a continuous job the next one waits for the PLC's start, so
    // control returns to the watcher and no section is built here.
    if (is_plcfile_finish_making_table()) {
        recipe_mng.scanmode = 2;
        set_recipe_ctrl_error(PLCFILE_OK);
        complete_read_recipe();
        update_plcfile_ctrl_device();
        return;
    }
    create_plcfile_denbun_continue();
}

// ---- watcher and manual start ------------------------------------------------------------------------

STATUS check_plcfile_ctrl_device(uchar* entry) {
    if (entry == nullptr || recipe_mng.task == RECIPE_TASK_RECIPE) return OK;
    // While one of the PLC-file screens is shown, or a start from one is pending, the control
    // device is left alone so that it cannot start a second job.
    if (is_plcfile_screen(curr_screen.screen_no) || is_start_plcfile_watch) return OK;
    REFERENCE_DEVICE ref{};
    // Copied out byte by byte, since the entry behind the scan header need not be aligned for
    // direct access.
    std::memcpy(&ref, entry + sizeof(SCAN_HEADER), sizeof ref);
    const bool changed = is_changed_device_value_(&ref.device, 8, FALSE, FALSE) != 0;
    // Goes in even without a change, because a write whose batch went idle is taken up from there.
    if (is_attached_plcfile_data()) {
        continue_attached(changed);
        return OK;
    }
    if (!changed) return OK;
    get_plcfile_ctrl_device();
    // Failed jobs are detached at once, so their closing exchange with the PLC is done here and
    // not in continue_attached.
    if (is_finished_write_recipe()) {
        finish_write_recipe();
        update_plcfile_ctrl_device();
        return OK;
    }
    if (is_finished_read_recipe()) {
        finish_read_recipe();
        update_plcfile_ctrl_device();
        return OK;
    }
    // If both start requests are present, the write is taken first.
    if (is_started_write_recipe())
        start_write_job();
    else if (is_started_read_recipe())
        start_read_job();
    return OK;
}

void set_device_bit_write_off_plcfile() {
    // The control words are fetched before bits are cleared, so that the write-back is based on
    // their present state.
    get_plcfile_ctrl_device();
    set_write_off_plcfile();
    set_continue_trans_off_plcfile();
    update_plcfile_ctrl_device();
    detach_recipe_data();
}

void set_device_bit_read_off_plcfile() {
    get_plcfile_ctrl_device();
    set_read_off_plcfile();
    set_continue_trans_off_plcfile();
    update_plcfile_ctrl_device();
    detach_recipe_data();
}

int write_manual_recipe() { return set_write_plcfile_data(); }
int read_manual_recipe() { return set_read_plcfile_data(); }

int check_plcfile_start() {
    // Both flags are needed: a start must be pending and the screen change must have happened.
    // They are cleared before the job runs, so one request starts it once.
    if (!(is_start_plcfile_watch && is_entry_change_plcfile_screen)) return 0;
    is_start_plcfile_watch = FALSE;
    is_entry_change_plcfile_screen = FALSE;
    // The job may have been detached while the screen was open; then there is nothing to start.
    if (!is_attached_plcfile_data()) return 0;
    const int r = recipe_mng.mode == 1 ? write_manual_recipe() : read_manual_recipe();
    if (r != 0) end_failed_job();
    return r;
}
