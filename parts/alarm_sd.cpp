// Alarm history export to the SD card: the texts of the group's alarm-list
// part, the snapshot of the group's ring, the resumable row writer, the
// 60-file limit and the final rename.
//
// Records added or deleted while an export runs (set_add_idx_alarm_sd,
// set_del_idx_alarm_sd): rows are addressed by their sequence number from
// the oldest record, alarm_sd_write_index counting the rows written. A
// deletion keeps the oldest slot, so a deleted record already written
// (sequence number below the index) moves every record not yet written one
// number down: the index follows. An addition to a full overwriting ring
// drops the oldest record, which moves every record one number down: the
// index follows too (not below 0; when nothing was written yet the dropped
// record was never written and the first row still is the oldest). So each
// record still in the ring is written once, oldest first.
#include "parts/alarm_sd.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "logging/data_logging.h"
#include "logging/logging_sd.h"
#include "logging/logging_write.h"
#include "parts/alarm_hist.h"
#include "parts/alarm_sd_text.h"
#include "plccom/hold_device.h"
#include "sdcard/sd_buffer.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "store/machine_config.h"

namespace {

constexpr const char* ALARM_SD_ROOT = "/mnt/card/qv_alarm";
constexpr const char* WORK_NAME_FORMAT = "%s(-----CURRENT-----).csv";
constexpr const char* FINAL_NAME_TAG = "TRG).csv";
constexpr size_t FINAL_NAME_TAG_POS = 21;
constexpr size_t NAME_SIZE = 31;
// Year to second of a finished name: the 13 characters from position 7.
constexpr size_t NAME_TIME_POS = 7;
constexpr size_t NAME_TIME_LEN = 13;

// Snapshot and progress of the export.
int16_t alarm_sd_total_rec = 0;
int16_t alarm_sd_curr_rec = 0;
int16_t alarm_sd_curr_idx = -1;
int16_t alarm_sd_write_max = 0;
int16_t alarm_sd_write_index = 0;
int16_t alarm_sd_before_idx = -1;
char alarm_sd_work_file_name[NAME_SIZE] = {};
char alarm_sd_file_name[NAME_SIZE] = {};
BOOL is_checked_generation_alarm_sd = FALSE;
BOOL is_delete_work_file_alarm_sd = FALSE;

int export_group() { return get_alarm_sd_group_no(); }
const char* group_folder(int group) { return group == 0 ? "alarm0" : "alarm1"; }
std::string work_path() {
    return std::string(ALARM_SD_ROOT) + "/" + group_folder(export_group()) + "/" + alarm_sd_work_file_name;
}

bool is_export_of(int group) { return is_request_write_alarm_sd() && group == export_group(); }

void follow_header(const ALARM_HIST_HEADER& h) {
    alarm_sd_total_rec = h.total_rec;
    alarm_sd_curr_rec = h.curr_rec;
    alarm_sd_curr_idx = h.curr_idx;
    alarm_sd_write_max = h.curr_rec;
}

// Slot of the oldest record of a ring.
int oldest_slot(int curr_idx, int curr_rec, int total_rec) {
    int oldest = curr_idx + 1 - curr_rec;
    if (curr_idx + 1 < curr_rec) oldest += total_rec;
    return oldest;
}

// Slot of row n of the snapshot.
int get_hist_idx_alarm_sd(int n) {
    const int oldest = oldest_slot(alarm_sd_curr_idx, alarm_sd_curr_rec, alarm_sd_total_rec);
    int slot = oldest + n;
    if (slot >= alarm_sd_total_rec) slot -= alarm_sd_total_rec;
    return slot;
}

// The card is there and writable; the group folder (made when missing) is
// the SD current directory. The write steps clear a shown SD error; the
// rename after a full card keeps the error it has just shown.
bool set_curr_dir_alarm_sd(bool clear_error = true) {
    if (!is_exist_sd_card()) return false;
    if (sd_lock_test() != OK) return false;
    if (clear_error) clear_various_error(ERR_CLASS_SD);
    if (chdir_mkdir(ALARM_SD_ROOT) == MKDIR_CHDIR_NG) return false;
    return chdir_mkdir(group_folder(export_group())) != MKDIR_CHDIR_NG;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The oldest finished file of the current directory by the time in its
// name; empty when none.
std::string get_search_oldest_file() {
    std::vector<std::string> names;
    if (list_sd_folder(".", &names) != OK) return {};
    const char* folder = group_folder(export_group());
    std::string oldest;
    for (const std::string& n : names) {
        if (!contains(n, folder) || !contains(n, FINAL_NAME_TAG)) continue;
        if (n.size() < NAME_TIME_POS + NAME_TIME_LEN) continue;
        if (oldest.empty() ||
            n.compare(NAME_TIME_POS, NAME_TIME_LEN, oldest, NAME_TIME_POS, NAME_TIME_LEN) < 0)
            oldest = n;
    }
    return oldest;
}

void set_final_name(const DATETIME& t) {
    make_alarm_sd_file_name(export_group(), t, alarm_sd_file_name, sizeof alarm_sd_file_name);
}

// One row of the record at `slot` into the shared buffer; false on a
// failed write.
bool set_text_format_alarm_sd(int slot) {
    const ALARM_HIST_RECORD* records = get_alarm_hist_record(export_group());
    if (records == nullptr) return false;
    const ALARM_HIST_RECORD rec = records[slot];
    const DATETIME t = *alarmtime_to_datetime(&rec.alarmtime);
    const ALARM_SD_TEXTS texts = get_alarm_sd_texts(rec.dev_bit);
    char row[ALARM_SD_ROW_MAX];
    const size_t n = format_alarm_sd_row(t, rec.status, rec.dev_bit, texts, row, sizeof row);
    if (alarm_sd_file_name[0] == '\0') set_final_name(t);
    return sd_buffer_write(row, static_cast<uint32_t>(n)) != BUF_WRITE_ERROR;
}

ALARMSD_WRITE_STATUS flushed(ALARMSD_WRITE_STATUS ok) {
    return sd_buffer_flush() == OK ? ok : ALARMSD_WRITE_NG;
}

void show_sd_error() {
    alarming_error = static_cast<WORD>(alarming_error | word_mask_pattern[ERR_CLASS_SD]);
    put_various_error();
    if (machine_config.sd_config.error.is_use) send_sd_error_device(1);
}

}  // namespace

size_t format_alarm_sd_row(const DATETIME& t, int status, int bit, const ALARM_SD_TEXTS& texts, char* out,
                           size_t out_size) {
    std::string row;
    char field[32];
    std::snprintf(field, sizeof field, "20%02d/%02d/%02d,%02d:%02d:%02d,", t.tm_year % 100, t.tm_mon % 100,
                  t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    row += field;
    auto text = [&row](const char* s, size_t len, const char* fallback) {
        if (s != nullptr)
            row.append(s, len);
        else
            row += fallback;
    };
    switch (status) {
    case ALARM_STAT_TRIGGERED: text(texts.trg, texts.trg_len, "Triggered"); row += ",,"; break;
    case ALARM_STAT_RECOVERED: text(texts.rec, texts.rec_len, "Recovered"); row += ",,"; break;
    case ALARM_STAT_ACKNOWLEDGED: text(texts.ack, texts.ack_len, "Acknowledged"); row += ",,"; break;
    case ALARM_STAT_TRIGGERED_ACK: text(texts.trg, texts.trg_len, "Triggered"); row += ",Acknowledged,"; break;
    default: break;
    }
    std::snprintf(field, sizeof field, "%X,", unsigned(bit));
    row += field;
    if (texts.msg != nullptr) {
        row.append(texts.msg, texts.msg_len);
    } else {
        std::snprintf(field, sizeof field, "Alarm%X", unsigned(bit));
        row += field;
    }
    row += "\r\n";
    if (row.size() > out_size) return 0;
    std::memcpy(out, row.data(), row.size());
    return row.size();
}

void make_alarm_sd_file_name(int group, const DATETIME& t, char* out, size_t out_size) {
    std::snprintf(out, out_size, "%s(%02d%02d%02d_%02d%02d%02d_%s).csv", group_folder(group), t.tm_year % 100,
                  t.tm_mon % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100, "TRG");
}

int init_alarm_sd_hist_cnt() {
    alarm_sd_total_rec = 0;
    alarm_sd_curr_rec = 0;
    alarm_sd_curr_idx = -1;
    alarm_sd_write_max = 0;
    alarm_sd_write_index = 0;
    alarm_sd_before_idx = -1;
    alarm_sd_work_file_name[0] = '\0';
    alarm_sd_file_name[0] = '\0';
    is_checked_generation_alarm_sd = FALSE;
    is_delete_work_file_alarm_sd = FALSE;
    return 0;
}

int write_setting_alarm_list_sd() {
    init_alarm_sd_hist_cnt();
    const ALARM_HIST_HEADER* h = get_alarm_hist_header(export_group());
    if (h != nullptr) follow_header(*h);
    return 0;
}

int is_finish_write_alarm_sd() {
    return (alarm_sd_write_max == 0 || alarm_sd_write_index >= alarm_sd_write_max) ? 1 : 0;
}

ALARMSD_WRITE_STATUS write_alarm_list_sd(int32_t* resume) {
    enum Step { ENTER, PENDING_1, PENDING_2, ROW, AFTER_ROW };
    Step step = ENTER;
    switch (*resume) {
    case 1: step = PENDING_1; break;
    case 2: step = PENDING_2; break;
    case 3: step = AFTER_ROW; break;
    default: break;
    }
    *resume = 0;
    for (;;) {
        switch (step) {
        case ENTER:
            if (!set_curr_dir_alarm_sd()) return ALARMSD_WRITE_NG;
            if (check_sd_free_space() != OK) return ALARMSD_WRITE_NG;
            if (alarm_sd_file_name[0] != '\0') {
                // Back after a data-logging write: the rows so far are on
                // the card; go on appending.
                sd_buffer_set(work_path().c_str(), SD_BUFF_APPEND);
                step = AFTER_ROW;
                continue;
            }
            if (!is_checked_generation_alarm_sd) {
                const int group = export_group();
                std::snprintf(alarm_sd_work_file_name, sizeof alarm_sd_work_file_name, WORK_NAME_FORMAT,
                              group_folder(group));
                const WORD files = get_sd_exist_filenum(group_folder(group), group_folder(group));
                if (files == 0xFFFF) return ALARMSD_WRITE_NG;
                if (files >= ALARM_SD_FILE_MAX) {
                    const std::string oldest = get_search_oldest_file();
                    if (oldest.empty() || delete_file(oldest.c_str()) != OK) return ALARMSD_WRITE_NG;
                }
                is_checked_generation_alarm_sd = TRUE;
                if (is_sd_turn_over()) {
                    *resume = 1;
                    return ALARMSD_WRITE_INTERRUPTION;
                }
            }
            [[fallthrough]];
        case PENDING_1:
            if (is_set_sd_write_request()) return ALARMSD_WRITE_SUSPEND;
            if (!set_curr_dir_alarm_sd()) return ALARMSD_WRITE_NG;
            if (!is_delete_work_file_alarm_sd) {
                is_delete_work_file_alarm_sd = TRUE;
                // A working file left by an export that a power cut ended
                // is written again from the start.
                if (is_exist_sd_file(alarm_sd_work_file_name)) {
                    if (delete_file(alarm_sd_work_file_name) != OK) return ALARMSD_WRITE_NG;
                    if (is_sd_turn_over()) {
                        *resume = 2;
                        return ALARMSD_WRITE_INTERRUPTION;
                    }
                }
            }
            [[fallthrough]];
        case PENDING_2:
            if (step == PENDING_2) {
                if (is_set_sd_write_request()) return ALARMSD_WRITE_SUSPEND;
                if (!set_curr_dir_alarm_sd()) return ALARMSD_WRITE_NG;
            }
            sd_buffer_set(work_path().c_str(), SD_BUFF_CREATE);
            if (sd_buffer_write(ALARM_SD_HEADER, sizeof ALARM_SD_HEADER - 1) == BUF_WRITE_ERROR)
                return ALARMSD_WRITE_NG;
            if (alarm_sd_write_max == 0) {
                if (sd_buffer_flush() != OK || check_sd_free_space() != OK) return ALARMSD_WRITE_NG;
                set_final_name(machine_info.systime);
                return ALARMSD_WRITE_OK;
            }
            [[fallthrough]];
        case ROW: {
            if (is_finish_write_alarm_sd()) return flushed(ALARMSD_WRITE_OK);
            const int slot = get_hist_idx_alarm_sd(alarm_sd_write_index);
            if (!set_text_format_alarm_sd(slot) || check_sd_free_space() != OK) return ALARMSD_WRITE_NG;
            ++alarm_sd_write_index;
            alarm_sd_before_idx = static_cast<int16_t>(slot);
            if (is_sd_turn_over()) {
                *resume = 3;
                return ALARMSD_WRITE_INTERRUPTION;
            }
        }
            [[fallthrough]];
        case AFTER_ROW:
            if (is_set_sd_write_request()) return flushed(ALARMSD_WRITE_SUSPEND);
            if (!set_curr_dir_alarm_sd()) return ALARMSD_WRITE_NG;
            if (is_finish_write_alarm_sd()) return flushed(ALARMSD_WRITE_OK);
            step = ROW;
            continue;
        }
    }
}

int rename_file_alarm_sd(ALARMSD_WRITE_STATUS status, int32_t* resume) {
    if (*resume != 1) {
        if (status == ALARMSD_WRITE_NG) {
            const uint16_t code = get_sd_error_code();
            if (code == SD_ERR_NO_CARD) {
                show_sd_error();
                return 0;
            }
            if (code != SD_ERR_FULL) return -1;
            show_sd_error();
            if (alarm_sd_file_name[0] == '\0') return 0;
            if (std::strlen(alarm_sd_file_name) >= FINAL_NAME_TAG_POS + 3)
                std::memcpy(alarm_sd_file_name + FINAL_NAME_TAG_POS, "ERR", 3);
        }
        if (!set_curr_dir_alarm_sd(false)) return -1;
        if (is_exist_sd_file(alarm_sd_file_name) && delete_file(alarm_sd_file_name) != OK) return -1;
        if (is_sd_turn_over()) {
            *resume = 1;
            return -1;
        }
    }
    *resume = 0;
    if (!set_curr_dir_alarm_sd(false)) return -1;
    if (!is_exist_sd_file(alarm_sd_work_file_name)) return -1;
    return sd_mv(alarm_sd_work_file_name, alarm_sd_file_name) == OK ? 0 : -1;
}

int set_add_idx_alarm_sd(int group, int) {
    if (!is_export_of(group)) return 0;
    const ALARM_HIST_HEADER* h = get_alarm_hist_header(group);
    if (h == nullptr) return 0;
    // A full ring that took one more record dropped its oldest.
    if (h->curr_rec == alarm_sd_curr_rec && h->curr_rec == h->total_rec && alarm_sd_write_index > 0)
        --alarm_sd_write_index;
    follow_header(*h);
    return 0;
}

int set_clear_idx_alarm_sd(int group) {
    if (!is_export_of(group)) return 0;
    // The header is whole again (emptied): the snapshot follows it, and no
    // row is left to write.
    const ALARM_HIST_HEADER* h = get_alarm_hist_header(group);
    if (h != nullptr) follow_header(*h);
    alarm_sd_write_max = alarm_sd_write_index;
    return 0;
}

int set_del_idx_alarm_sd(int group, int slot) {
    if (!is_export_of(group)) return 0;
    const ALARM_HIST_HEADER* h = get_alarm_hist_header(group);
    if (h == nullptr) return 0;
    if (h->total_rec > 0) {
        const int oldest = oldest_slot(h->curr_idx, h->curr_rec, h->total_rec);
        const int seq = (slot - oldest + h->total_rec) % h->total_rec;
        if (seq < alarm_sd_write_index) --alarm_sd_write_index;
    }
    follow_header(*h);
    return 0;
}
