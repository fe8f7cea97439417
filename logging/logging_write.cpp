// Writing an area's records to its CSV work file.
#include "logging/logging_write.h"

#include <algorithm>
#include <cstring>

#include "kernel/hardware.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/task_table.h"
#include "logging/data_logging.h"
#include "logging/logging_area.h"
#include "logging/logging_csv.h"
#include "logging/logging_mng.h"
#include "logging/logging_schedule.h"
#include "logging/ring_buffer.h"
#include "parts/hist_mng.h"
#include "sdcard/sd_buffer.h"
#include "sdcard/sd_drv.h"
#include "store/machine_config.h"
#include "store/mram.h"

namespace {

// Turns one write request into CSV rows and closes the work file when the commit type asks for it.
// write_data_logging_area_ first settles a pending rename; write_data_logging_area_record then
// takes records from the ring iterator and hands them to the SD buffer, and written deletes them
// from the ring only after a successful flush. Buffered rows, rows on the card and records still
// to write are counted separately, so that an interrupted write can continue at the right record.
// loop, aw and buffering_num hold this state between turns, so only one request can be in progress
// at a time.
bool kernel_turn_over() { return task_dispatch_sd_logging(TASK_ID_SD) == 0; }
bool (*turn_check)() = kernel_turn_over;

const PLC_DATA_LOGGING_CONFIG& cfg(int area) { return logging_config[area]; }
// Month 0 stands for no date; DATETIME{} produces it.
bool is_set(const DATETIME& d) { return d.tm_mon != 0; }

// Returns a copy. A change counts only after write_data_log_sram_info, and a copy held while
// another helper updates the header would write old fields back.
DATA_LOG_SRAM_INFO header(int area) { return read_data_log_sram_info(area); }
void set_write_status(int area, uint8_t status) {
    DATA_LOG_SRAM_INFO h = header(area);
    h.write_status = status;
    write_data_log_sram_info(area, h);
}
void add_rec_num(int area, int32_t n) {
    DATA_LOG_SRAM_INFO h = header(area);
    h.rec_num += static_cast<uint32_t>(std::max<int32_t>(n, 0));
    write_data_log_sram_info(area, h);
}

// Interval areas with another commit unit and the remaining trigger types give false. With a count
// of 100, 99 rows give false and 100 give true.
bool reached_commit_count(int area, uint32_t rec_num) {
    const PLC_DATA_LOGGING_CONFIG& c = cfg(area);
    if (c.trig_type == TRIG_TYPE_DEVICE) return rec_num >= c.trig.device.commit.cnt;
    return c.trig_type == TRIG_TYPE_INTERVAL && c.trig.interval.commit.unit_type == COMMIT_UNIT_COUNT &&
           rec_num >= c.trig.interval.commit.cnt;
}

// ---- state of the record loop, kept across a turn change ----
struct RecordLoop {
    int area = -1;
    BOOL is_first = FALSE;
    BOOL is_add_valid_flag = FALSE;
    int32_t record_index = 0;
    // Points at the start of a record, whose values begin 4 bytes in, whereas prev_data already
    // points at the values. The two must not get the same offset.
    uint8_t* curr_data = nullptr;
    uint8_t* prev_data = nullptr;
    BOOL is_valid = TRUE;
    BOOL is_valid_prev = FALSE;
    DATETIME date{};
    SAVE_STATUS ret = SAVE_OK;
    int prepare_resume = 0;
};
RecordLoop loop;
// Rows written into the SD buffer whose flush has not succeeded yet.
int32_t buffering_num = 0;

// ---- state of one request, kept across a turn change ----
struct AreaWrite {
    int area = -1;
    uint8_t trig_type = 0;
    bool is_only_change_name = false;
    int32_t sd_rec_num = 0;
    DATETIME file_date{};
};
AreaWrite aw;

// Rows the flush has put on the card: their records leave the ring.
void written(int32_t n, SD_WRITE_REQUEST* request, int32_t* sd_rec_num) {
    // Moves n rows from the request's remaining count to sd_rec_num. Their sum, the bound of the
    // record loop, stays the same while n is within the remaining count: 64 + 0 becomes 54 + 10
    // after ten rows.
    if (n <= 0) return;
    delete_written_record(n, request);
    *sd_rec_num += n;
}

BOOL valid_of(int area, const uint8_t* record) {
    if (!loop.is_add_valid_flag) return TRUE;
    return get_valid_flag(area, get_valid_flag_pos_(area, record));
}

SAVE_STATUS loop_failure(SD_WRITE_REQUEST* request, int32_t* sd_rec_num) {
    // Rows still buffered: a last flush; when that fails too they never
    // reached the card and the work file is set aside as ERR before the
    // next write (their records stay in the ring and are written again).
    if (buffering_num > 0) {
        // When this flush succeeds, the records leave the ring before the request is put back, so
        // they are not written twice.
        if (data_log_sd_write_end() == 0) {
            written(buffering_num, request, sd_rec_num);
        } else {
            request->is_error_ren = TRUE;
        }
    }
    buffering_num = 0;
    request->is_error = true;
    return SAVE_NG;
}

// Common exit of a failed write: the request goes back with its remaining records, the iterator is
// reset and the SD error reported. Resume point 0 together with -1 tells the task that this is no
// interruption.
int area_failure(SD_WRITE_REQUEST* request, int* resume_point) {
    request->is_error = true;
    reentry_sd_write_request(request);
    reset_iterator(aw.area);
    raise_various_error(ERR_CLASS_SD);
    if (machine_config.sd_config.error.is_use) send_sd_error_device(1);
    *resume_point = 0;
    return -1;
}

}  // namespace

bool is_sd_turn_over() { return turn_check(); }
void set_sd_turn_check(bool (*check)()) { turn_check = check != nullptr ? check : kernel_turn_over; }

int init_data_logging_write() {
    loop = RecordLoop{};
    aw = AreaWrite{};
    buffering_num = 0;
    return 0;
}

int set_data_log_writting_flag(int area) {
    set_write_status(area, WRITE_STATUS_WRITING);
    return 0;
}

// Makes the next write begin a new work file: rec_num 0 normally sets is_first, and the unset
// area_first is filled from the next record written.
int clear_after_write(int area) {
    DATA_LOG_SRAM_INFO h = header(area);
    h.rec_num = 0;
    h.area_first = DATETIME{};
    write_data_log_sram_info(area, h);
    return 0;
}

// Deletes in two steps so that the last written record can be kept as base. With n = 5, four are
// deleted, the fifth is then the oldest and is copied behind the valid flags, and the final call
// deletes it too. n is capped at the request's remaining count.
int delete_written_record(int32_t delete_num, SD_WRITE_REQUEST* request) {
    const int32_t n = std::min(delete_num, request->record_num);
    if (n <= 0) return 0;
    const int area = request->area_index;
    delete_ring_buffer_record_area(area, static_cast<uint32_t>(n - 1));
    // The last record to leave becomes the base of the next DIFFERENCE values.
    const uint8_t* oldest = get_ring_buffer_record_first(area);
    uint8_t* info = get_data_log_sram_info(area);
    if (oldest != nullptr && info != nullptr) {
        uint8_t* diff = info + sizeof(DATA_LOG_SRAM_INFO) + get_valid_flag_area_size(area);
        const uint32_t size = cfg(area).record_data_size;
        std::memmove(diff, oldest, size);
        write_history_area(diff, get_hist_offset(diff), static_cast<int>(size));
        DATA_LOG_SRAM_INFO h = header(area);
        h.is_valid = get_valid_flag(area, get_valid_flag_pos_(area, oldest)) ? 1 : 0;
        if ((cfg(area).area.format & 0x02) == 0) h.is_valid = 1;
        write_data_log_sram_info(area, h);
    }
    delete_ring_buffer_record_area(area, 1);
    request->record_num -= n;
    return 0;
}

// Looks for the base of DIFFERENCE values in the ring first, then in the copy saved by
// delete_written_record; with neither, the pointer is null and the flag FALSE. Both pointers skip
// the first 4 bytes.
int get_prev_data_info(int area, BOOL is_add_valid_flag, uint8_t** prev_data, BOOL* is_valid) {
    if (uint8_t* p = iterator_prev_data(area)) {
        *prev_data = p + 4;
        *is_valid = is_add_valid_flag ? get_valid_flag(area, get_valid_flag_pos_(area, p)) : TRUE;
        return 0;
    }
    uint8_t* info = get_data_log_sram_info(area);
    if (info != nullptr && is_exist_data_diff_area(area)) {
        *prev_data = info + sizeof(DATA_LOG_SRAM_INFO) + get_valid_flag_area_size(area) + 4;
        *is_valid = header(area).is_valid != 0 ? TRUE : FALSE;
        return 0;
    }
    *prev_data = nullptr;
    *is_valid = FALSE;
    return 0;
}

uint32_t get_sampling_data_prev_curr(int area, BOOL is_exist_diff, BOOL is_add_valid_flag, SD_WRITE_REQUEST* request,
                                     uint8_t** prev_data, uint8_t** curr_data, BOOL* is_valid_prev) {
    // The base is looked up before iterator_has_next steps on, while the record just handled is
    // still the previous one.
    if (is_exist_diff) get_prev_data_info(area, is_add_valid_flag, prev_data, is_valid_prev);
    // over counts records the ring has overwritten. A calendar area's request shrinks by them: 20
    // left and 3 overwritten give 17, and the result does not go below 0.
    const uint32_t over = iterator_has_next(area, curr_data);
    if (is_calendar_logging_area(area))
        request->record_num = std::max<int32_t>(0, request->record_num - static_cast<int32_t>(over));
    clear_over_write_record(area);
    return over;
}

SAVE_STATUS write_data_logging_area_record(SD_WRITE_REQUEST* request, DATETIME* file_date, int32_t* sd_rec_num,
                                           int* resume_point) {
    // 0 is a fresh start, 3 continues inside the prepare call, 1 goes on with the first record
    // after it, and 2 goes on after a row that was already handed to the buffer.
    const int resume = *resume_point;
    if (resume == 1 || resume == 2) {
        // Another SD user may have run meanwhile: the folder first.
        if (change_dir_data_logging_task(loop.area) != 0) {
            request->is_error = true;
            return SAVE_NG;
        }
    }
    int area = loop.area;
    if (resume == 0) {
        area = loop.area = request->area_index;
        loop.is_add_valid_flag = (cfg(area).area.format & 0x02) != 0 ? TRUE : FALSE;
        loop.prepare_resume = 0;
        loop.is_first = header(area).rec_num == 0 ? TRUE : FALSE;
        if (data_log_status[area].next_rename_type == RENAME_ADD_POW) loop.is_first = FALSE;
        if (!is_exist_sd_card()) {
            request->is_error = true;
            return SAVE_NO_SD_ERR;
        }
    }
    if (resume == 0 || resume == 3) {
        *resume_point = 0;
        // Nonzero with prepare_resume set means the turn ended inside the call; nonzero with
        // prepare_resume 0 is a failure.
        if (data_log_sd_write_prepare(area, request->commit_type, nullptr, loop.is_first, &loop.prepare_resume) != 0) {
            if (loop.prepare_resume != 0) {
                *resume_point = 3;
                return SAVE_INTERRUPTION;
            }
            return loop_failure(request, sd_rec_num);
        }
        if (is_sd_turn_over()) {
            *resume_point = 1;
            return SAVE_INTERRUPTION;
        }
    }
    if (resume != 2) {
        *resume_point = 0;
        loop.prev_data = nullptr;
        get_sampling_data_prev_curr(area, cfg(area).is_exist_diff, loop.is_add_valid_flag, request, &loop.prev_data,
                                    &loop.curr_data, &loop.is_valid_prev);
        if (loop.curr_data == nullptr) return loop_failure(request, sd_rec_num);
        loop.date = *get_record_date(loop.curr_data);
        DATA_LOG_SRAM_INFO h = header(area);
        // Only the first record of a work file sets the date; a later request appending to that
        // file finds area_first set and keeps it.
        if (!is_set(h.area_first)) {
            *file_date = loop.date;
            h.area_first = loop.date;
            write_data_log_sram_info(area, h);
        }
        buffering_num = 0;
        *sd_rec_num = 0;
        loop.record_index = 0;
    }
    // On resume point 2 the current row has already been handed over, so the first pass skips the
    // writing half and only fetches the next record.
    bool resumed_inside = resume == 2;
    while (resumed_inside || loop.record_index < request->record_num + *sd_rec_num) {
        if (!resumed_inside) {
            loop.is_valid = valid_of(area, loop.curr_data);
            const int r = data_log_sd_write_record(area, &loop.date, 0, loop.prev_data, loop.curr_data + 4,
                                                   loop.is_first, loop.is_valid, loop.is_valid_prev);
            // With 7 rows buffered before this one, BUF_ALL_FLUSHED means all 8 are on the card;
            // BUF_ONCE_FLUSHED means the 7 are, and the new row is the only one buffered.
            if (r == BUF_ALL_FLUSHED) {
                written(buffering_num + 1, request, sd_rec_num);
                buffering_num = 0;
            } else if (r == BUF_ONCE_FLUSHED) {
                written(buffering_num, request, sd_rec_num);
                buffering_num = 1;
            } else if (r == BUF_WRITE_OK) {
                ++buffering_num;
            } else {
                return loop_failure(request, sd_rec_num);
            }
            // Looked at after each row, so that another area ranked ahead or a stop condition ends
            // the write early. The flush comes first, so the request goes back without the rows
            // already on the card.
            const int next = get_shorter_write_area_index();
            if ((next != -1 && next != area) || !is_continue_sd_write()) {
                loop.ret = SAVE_CONTINUE;
                if (data_log_sd_write_end() != 0) return loop_failure(request, sd_rec_num);
                written(buffering_num, request, sd_rec_num);
                buffering_num = 0;
                set_write_status(area, WRITE_STATUS_IDLE);
                request->is_continue = true;
                return loop.ret;
            }
            // No last flush here: rows still buffered were not passed to written, so this write
            // has not deleted their records from the ring.
            if (!is_power_on()) {
                request->is_error = true;
                return SAVE_NG;
            }
            if (is_sd_turn_over()) {
                *resume_point = 2;
                return SAVE_INTERRUPTION;
            }
        }
        resumed_inside = false;
        *resume_point = 0;
        const uint32_t over = get_sampling_data_prev_curr(area, cfg(area).is_exist_diff, loop.is_add_valid_flag,
                                                          request, &loop.prev_data, &loop.curr_data,
                                                          &loop.is_valid_prev);
        // In a calendar area with 5 rows buffered and 3 records overwritten, record_num falls by 3
        // and sd_rec_num rises by 3, so the loop bound stays and 2 rows remain buffered. With 8
        // overwritten, k is 5 and the bound falls by the 3 records that were not read.
        if (buffering_num > 0 && over > 0) {
            // Overwritten while buffered: those records have left the ring.
            const int32_t k = std::min<int32_t>(static_cast<int32_t>(over), buffering_num);
            *sd_rec_num += k;
            buffering_num -= k;
        }
        if (loop.curr_data != nullptr) loop.date = *get_record_date(loop.curr_data);
        ++loop.record_index;
    }
    if (data_log_sd_write_end() != 0) return loop_failure(request, sd_rec_num);
    written(buffering_num, request, sd_rec_num);
    buffering_num = 0;
    // The card takes rows again: a lost-records error of an earlier card
    // episode (no card, write failure, card full) has served its purpose.
    clear_data_log_error();
    return SAVE_OK;
}

int write_data_logging_area_(SD_WRITE_REQUEST* request, int* resume_point) {
    // Only a fresh request sets up aw; a resumed call relies on the stored state and needs the
    // same request again.
    if (*resume_point == 0) {
        aw = AreaWrite{};
        aw.area = request->area_index;
        const int area = aw.area;
        if (request->commit_type != COMMIT_WRITE_TRIG && !cfg(area).save.is_auto_save) return 0;
        RENAME_TYPE& rename = data_log_status[area].next_rename_type;
        // Copied now because clear_after_write wipes area_first, while the recover call still
        // needs the old date.
        const DATETIME first = header(area).area_first;
        if (request->is_error_ren) {
            clear_after_write(area);
            recover_data_logging_sd(area, &first, COMMIT_AREA_FULL);
            rename = NO_RENAME;
            // Done once: the records are written afresh into a new work file.
            request->is_error_ren = FALSE;
        } else if (rename == RENAME_ERR || rename == RENAME_POW || rename == RENAME_SET) {
            int r = 0;
            if (rename == RENAME_ERR) r = recover_data_logging_sd(area, &first, COMMIT_AREA_FULL);
            if (rename == RENAME_POW) r = data_log_sd_finalize(area, &first, COMMIT_POWER_ON);
            if (rename == RENAME_SET) r = data_log_sd_finalize(area, &first, COMMIT_NORMAL);
            // rename keeps its value on failure, so the next attempt closes the old file before it
            // writes rows.
            if (r == -1) return area_failure(request, resume_point);
            rename = NO_RENAME;
            // The work file is closed: its count starts again.
            clear_after_write(area);
        }
        aw.file_date = header(area).area_first;
        aw.trig_type = cfg(area).trig_type;
        // A request covers at most what the ring holds: a full-area request
        // of a count area asks for 64 records whatever the area keeps, and
        // rows past the newest record would be empty slots and records
        // written before.
        request->record_num =
            std::min<int32_t>(request->record_num, static_cast<int32_t>(get_ring_buffer_now_record_num(area)));
        set_data_log_writting_flag(area);
        // With no records left but rows in the work file, only the closing steps below run; with
        // neither, there is nothing to do.
        if (request->record_num <= 0) {
            if (header(area).rec_num == 0) {
                set_write_status(area, WRITE_STATUS_IDLE);
                return 0;
            }
            aw.is_only_change_name = true;
        }
    }
    const int area = aw.area;
    RENAME_TYPE& rename = data_log_status[area].next_rename_type;
    if (!aw.is_only_change_name) {
        const SAVE_STATUS stat = write_data_logging_area_record(request, &aw.file_date, &aw.sd_rec_num, resume_point);
        switch (stat) {
        case SAVE_INTERRUPTION: return -1;
        case SAVE_NG:
            if (get_sd_error_code() == SD_ERR_FULL) data_logging_sd_full_chg_filename(area, &aw.file_date);
            return area_failure(request, resume_point);
        case SAVE_NO_SD_ERR:
            set_write_status(area, WRITE_STATUS_IDLE);
            return area_failure(request, resume_point);
        case SAVE_CONTINUE:
            // Giving way is no error: the rest of the request is queued again and the rows on the
            // card are added to the open file's count.
            reentry_sd_write_request(request);
            add_rec_num(area, aw.sd_rec_num);
            return 0;
        default:
            // RENAME_POW_SET is kept because the power-on branch below closes the file on account
            // of it.
            if (rename != RENAME_POW_SET) rename = NO_RENAME;
            break;
        }
    }
    // The file end.
    const COMMIT_TYPE type = request->commit_type;
    // These two types leave the work file open, so their rows are added to rec_num; for the others
    // the count is cleared after closing.
    const bool stays_open = type == COMMIT_AREA_FULL || type == COMMIT_POWER_ON_CURR;
    if (stays_open) add_rec_num(area, aw.sd_rec_num);
    set_write_status(area, WRITE_STATUS_IDLE);
    if (!stays_open) {
        // The header shows RENAMING while the file is closed; if closing fails, that status stays
        // in place.
        set_write_status(area, WRITE_STATUS_RENAMING);
        if (data_log_sd_finalize(area, &aw.file_date, type) != 0) return area_failure(request, resume_point);
    }
    if (type == COMMIT_POWER_ON_CURR) {
        // Checked after the new rows were added: with a limit of 100, 80 earlier rows and 20 new
        // ones complete the file, which is then closed as SET.
        const bool complete = reached_commit_count(area, header(area).rec_num);
        if (complete || rename == RENAME_POW_SET) {
            if (complete) set_write_status(area, WRITE_STATUS_RENAMING);
            if (data_log_sd_finalize(area, &aw.file_date, COMMIT_NORMAL) == -1)
                return area_failure(request, resume_point);
            clear_after_write(area);
            rename = NO_RENAME;
            set_write_status(area, WRITE_STATUS_IDLE);
        }
    }
    if (type == COMMIT_WRITE_TRIG && aw.trig_type == TRIG_TYPE_DEVICE) *get_prev_period(area) = DATETIME{};
    if (!stays_open) {
        // Comes after the closing, so a failed one keeps rec_num and area_first for the next
        // attempt.
        clear_after_write(area);
        set_write_status(area, WRITE_STATUS_IDLE);
    }
    *resume_point = 0;
    return 0;
}
