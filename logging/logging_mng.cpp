/*
 * Decides when each logging area is due for a sample, obtains the values and passes the record on
 * to the area. On each pass check_data_logging looks for a missing difference base, scans the
 * areas for due times and then applies the clock rule. A due area is recorded at once from the
 * device cache or goes through start_data_logging_plc_interval, which runs one area's read at a
 * time and queues the others. A finished read is recorded from the shared running values. Passes
 * do nothing until start_data_logging_timers has run with a valid clock.
 */
#include "logging/logging_mng.h"

#include <cstring>

#include "compiler/analysis_datalogging.h"
#include "graphics/screen_message.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "kernel/queue.h"
#include "kernel/screen_links.h"
#include "logging/datetime_calc.h"
#include "logging/logging_add.h"
#include "logging/logging_area.h"
#include "logging/logging_ctrl.h"
#include "logging/logging_csv.h"
#include "logging/logging_read.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"
#include "logging/ring_buffer.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/machine_config.h"

LOGGING_CONFIG logging_config = {};
DATA_CTRL_CONFIG data_ctrl_config = {};
HIGH_MODE_STATUS data_logging_high_mode_status = HIGH_MODE_NONE;
uint8_t high_mode_area_index = 0;
BOOL make_data_log_pow_file = FALSE;
// Set while the area's next record is to be its difference base; cleared once that record has been
// added or its read dropped.
BOOL is_data_log_first_diff[DATA_LOG_AREA_MAX];
// TRUE from the moment an area asks for its own read until the record is added or dropped, so that
// an area is not queued or read twice.
BOOL data_log_waitting_area[DATA_LOG_AREA_MAX];
BOOL data_log_time_end[DATA_LOG_AREA_MAX];
BOOL data_log_smp_comp_flag[DATA_LOG_AREA_MAX];
BOOL is_called_start_data_logging_timers = FALSE;
BOOL data_log_err_flag = FALSE;

namespace {

// Entries are area numbers of two bytes each, which is why the buffer, init_queue and the uint16_t
// entries must agree.
constexpr int WAIT_QUEUE_MAX = 16;
SIMPLE_QUEUE data_log_wait_queue{};
uint8_t data_log_wait_buff[queue_memory_size(2, WAIT_QUEUE_MAX)];
// Both scans resume from their cursor, so an area that ends a scan early does not send the next
// pass back to area 0.
int diff_cursor = 0;
int time_cursor = 0;
uint8_t is_before_logging_year = 0;
uint8_t is_after_logging_year = 0;
uint32_t dropped_samples = 0;
// Each area's own sample time and loss while its read waits in the queue:
// the read in flight keeps the running values.
DATETIME pending_date[DATA_LOG_AREA_MAX];
int pending_loss[DATA_LOG_AREA_MAX];

constexpr uint32_t ANALYZE_BYTES = PANEL_MODEL == MODEL_QV350 ? 112 : 116;
constexpr uint32_t LOAD_STOCK_BYTES = 190;
constexpr uint32_t READ_STOCK_BYTES = 110;

bool is_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }
const PLC_DATA_LOGGING_CONFIG& cfg(int area) { return logging_config[area]; }
bool configured(int area) { return cfg(area).is_valid != 0; }
bool later(const DATETIME& a, const DATETIME& b) { return compare_time(&a, &b) == COMPARE_LEFT_LARGE; }
bool earlier(const DATETIME& a, const DATETIME& b) { return compare_time(&a, &b) == COMPARE_LEFT_SMALL; }
bool own_clock() { return machine_config.clock_config.refer.setting == 1; }
// There is one set of telegrams and running values for all areas, so a second read must not be
// built while this is true.
bool read_in_flight() { return data_log_rdden_max != 0; }

void request_sd_write(int area, COMMIT_TYPE type) {
    SD_WRITE_REQUEST r{};
    r.area_index = area;
    r.commit_type = type;
    set_sd_write_request(&r, SD_TYPE_WRITE_REQUEST);
}

// Also drops the queued reads and turns sampling off until start_data_logging_timers is called
// again.
int init_data_logging_mng_main() {
    init_logging_schedule();
    for (int a = 0; a < DATA_LOG_AREA_MAX; ++a) {
        is_data_log_first_diff[a] = FALSE;
        data_log_waitting_area[a] = FALSE;
        data_log_time_end[a] = FALSE;
        data_log_smp_comp_flag[a] = FALSE;
        pending_date[a] = {};
        pending_loss[a] = 0;
    }
    init_queue(&data_log_wait_queue, data_log_wait_buff, 2, WAIT_QUEUE_MAX, FALSE);
    diff_cursor = time_cursor = 0;
    is_before_logging_year = is_after_logging_year = 0;
    is_called_start_data_logging_timers = FALSE;
    make_data_log_pow_file = FALSE;
    data_log_err_flag = FALSE;
    data_logging_high_mode_status = HIGH_MODE_NONE;
    high_mode_area_index = 0;
    dropped_samples = 0;
    return 0;
}

// First-difference scan: the first area that needs its difference base.
void check_data_logging_diff() {
    for (int i = 0; i < DATA_LOG_AREA_MAX; ++i, ++diff_cursor) {
        if (diff_cursor >= DATA_LOG_AREA_MAX) diff_cursor = 0;
        const int a = diff_cursor;
        if (!configured(a) || !cfg(a).is_exist_diff || is_exist_data_diff_area(a)) continue;
        is_data_log_first_diff[a] = TRUE;
        // Leaving by break skips the increment, so the next pass looks at this area again and
        // moves on once its base exists.
        break;
    }
    if (diff_cursor > 14) diff_cursor = 0;
}

// Takes the sample: from the device cache at once, or through the area's
// own read (which ends the scan).
bool take_sample(int area, int loss, const DATETIME& when) {
    if (cfg(area).plc_read != 0) {
        add_data_logging_record_data(area, loss, &when);
        return false;
    }
    pending_date[area] = when;
    pending_loss[area] = loss;
    start_data_logging_plc_interval(area);
    return true;
}

void check_data_logging_time(const DATETIME& now) {
    for (int i = 0; i < DATA_LOG_AREA_MAX; ++i) {
        if (time_cursor >= DATA_LOG_AREA_MAX) time_cursor = 0;
        const int a = time_cursor;
        if (!configured(a)) {
            ++time_cursor;
            continue;
        }
        const uint8_t kind = cfg(a).trig_type;
        // The base is sampled at once with no loss, whatever the trigger type and schedule. The
        // waiting flag keeps an area whose base read is still under way from being asked again on
        // each pass.
        if (is_data_log_first_diff[a] && !data_log_waitting_area[a]) {
            if (take_sample(a, 0, now)) return;
            ++time_cursor;
            continue;
        }
        if (!is_data_logging_starting(a)) {
            if (kind == TRIG_TYPE_TIME) check_data_logging_rtc_yesterday(a, &now);
            if (kind == TRIG_TYPE_DEVICE) check_data_logging_rtc_device(a, &now);
            ++time_cursor;
            continue;
        }
        if (is_data_logging_stop[a]) {
            ++time_cursor;
            continue;
        }
        // Copied before check_data_logging_rtc moves next on, so the record carries the time at
        // which it was due and not the time of this pass.
        DATETIME when = data_log_date[a].next;
        int n = 0;
        if (kind == TRIG_TYPE_DEVICE) return;
        if (kind == TRIG_TYPE_HIGH || kind == TRIG_TYPE_RECORDER) {
            // The timer is not asked while a read is in flight; the cursor stays, so this area
            // comes first on the next pass.
            if (read_in_flight()) return;
            n = check_data_logging_timer(a);
            when = now;
        } else if (!read_in_flight() || cfg(a).plc_read != 0) {
            // An area needing its own read is left alone while another read is in flight. Its next
            // time does not move, so the sample stays due and the delay is counted in a later
            // pass.
            n = check_data_logging_rtc(a, &now);
        }
        if (n == 0) {
            ++time_cursor;
            continue;
        }
        // n counts the due sample plus the missed ones: 1 is a sample on time with loss 0, 3 is a
        // sample with loss 2.
        if (take_sample(a, n - 1, when)) return;
        ++time_cursor;
    }
    time_cursor = 0;
}

// Restarts the timers when the clock becomes valid after being unset, and starts the
// time-triggered areas whose start has been reached. A start of 08:00:00 is taken at 08:00:00
// itself, since only a later start is passed over.
void check_data_logging_start(const DATETIME& now) {
    if (is_clock_valid(&now)) {
        is_after_logging_year = 1;
        if (is_before_logging_year != 0) {
            start_data_logging_timers();
            is_before_logging_year = 0;
        }
        for (int a = 0; a < DATA_LOG_AREA_MAX; ++a) {
            if (!configured(a) || cfg(a).trig_type != TRIG_TYPE_TIME || is_data_logging_starting(a) ||
                is_data_logging_stop[a] || later(data_log_date[a].start, now))
                continue;
            start_data_logging(a, &now);
        }
    } else {
        // After a valid pass, the first invalid one only clears is_after_logging_year; the second
        // sets is_before_logging_year. A single invalid reading therefore does not restart the
        // timers, while two in a row do once the clock is valid again.
        if (is_after_logging_year == 0) is_before_logging_year = 1;
        is_after_logging_year = 0;
    }
}

void drop_sample(int area) {
    ++dropped_samples;
    put_message("data logging area %d: a device could not be read, the sample is dropped\n", area);
}

}  // namespace

// A year field of 5 or less counts as an unset clock, 6 is the first valid one.
BOOL is_clock_valid(const DATETIME* now) { return now->tm_year >= 6 ? TRUE : FALSE; }

// Of the data-log errors only the no-room code stops sampling; the overwrite codes leave it
// running.
BOOL is_can_data_logging() {
    if ((alarming_error & word_mask_pattern[ERR_CLASS_DATA_LOG]) != 0 &&
        err_code_table[ERR_CLASS_DATA_LOG] == DATA_LOG_ERR_NO_ROOM)
        return FALSE;
    // Nothing is sampled while the project data are released for a copy or
    // a firmware update.
    return make_data_log_pow_file || free_user_data ? FALSE : TRUE;
}

// With no valid logging data it returns OK and keeps the configuration as it was; otherwise the
// old one is wiped before the analysis, so a failed analysis does not bring it back.
int load_data_logging_config() {
    if (!data_log_addr.valid) return OK;
    std::memset(&logging_config, 0, sizeof logging_config);
    data_ctrl_config = {};
    MEM_MNG mng{};
    // start_data_logging_plc_interval carves its buffers from this same work area, so these two
    // serve only for the duration of this call.
    assign_memory(&mng, get_mmap_address(MMAP_ID_GENERAL_WORK));
    set_memory_max_length(&mng, uint32_t(get_mmap_length(MMAP_ID_GENERAL_WORK)));
    void* analyzed = hold_memory(&mng, ANALYZE_BYTES);
    auto* stock = static_cast<uchar*>(hold_memory(&mng, LOAD_STOCK_BYTES));
    return AnalysisDataLogging(get_data_log_data_address(), stock, analyzed) == 0 ? OK : NG;
}

STATUS init_data_logging_mng() {
    init_data_logging_mng_main();
    init_data_logging_ctrl();
    init_data_logging_management();
    init_data_logging_time_lib();
    init_data_logging_read_denbun();
    init_data_logging_device_work();
    init_data_logging_area_add();
    init_data_logging_sd();
    return OK;
}

STATUS data_logging_sram_clear() {
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) clear_data_logging_area(area);
    return OK;
}

// With an unset clock the areas are cleared instead of recovered. A failed area does not stop the
// loop: the others are still recovered, and the SD error is raised once at the end.
STATUS data_logging_reset() {
    const DATETIME now = machine_info.systime;
    if (!is_clock_valid(&now)) return data_logging_sram_clear();
    STATUS result = OK;
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area)
        if (recorver_data_logging_area(area) == -1) result = NG;
    if (result != OK) {
        raise_various_error(ERR_CLASS_SD);
    }
    return result;
}

int data_logging_sd_recovery() {
    // While the stop device holds writing, the error stays until its release.
    if (!is_stopping_write_sd) data_log_err_flag = FALSE;
    return 0;
}

// Time-triggered areas only get their start time here; check_data_logging_start starts them later.
// An unset clock or an unknown trigger type returns before the flag is set, so check_data_logging
// stays idle.
STATUS start_data_logging_timers() {
    const DATETIME now = machine_info.systime;
    if (!is_clock_valid(&now)) return OK;
    for (int a = 0; a < DATA_LOG_AREA_MAX; ++a) {
        if (!configured(a)) continue;
        switch (cfg(a).trig_type) {
        case TRIG_TYPE_INTERVAL:
        case TRIG_TYPE_RECORDER: start_data_logging(a, &now); break;
        case TRIG_TYPE_TIME: set_data_logging_start_time(a, &now); break;
        case TRIG_TYPE_DEVICE:
        case TRIG_TYPE_HIGH: break;
        default: return NG;
        }
    }
    is_called_start_data_logging_timers = TRUE;
    return OK;
}

int start_data_logging(int area, const DATETIME* now) {
    if (!is_area(area) || !configured(area)) return 0;
    switch (cfg(area).trig_type) {
    case TRIG_TYPE_INTERVAL:
    case TRIG_TYPE_TIME: calc_start_logging_time_rtc(area, now); break;
    case TRIG_TYPE_DEVICE: return 0;
    // The timer-driven types start from an empty area, with both dates at the present time.
    default:
        data_log_date[area].prev = *now;
        data_log_date[area].next = *now;
        clear_data_logging_area(area);
        start_data_logging_timer(area);
        break;
    }
    set_data_logging_start(area);
    return 0;
}

int check_data_logging() {
    if (!is_can_data_logging() || !is_called_start_data_logging_timers) return 0;
    const DATETIME now = machine_info.systime;
    // Sample times of an unset clock would be meaningless: only the clock
    // rule runs until the clock is valid again.
    if (is_clock_valid(&now)) {
        // The difference check comes first, so a base found missing can be sampled by the time
        // scan of the same pass.
        check_data_logging_diff();
        check_data_logging_time(now);
    }
    check_data_logging_start(now);
    return 0;
}

// Returns 0 when nothing is due, otherwise one more than the whole intervals missed. If
// divide_time gives 2, the result is 3 and the caller records a loss of 2.
int check_data_logging_rtc(int area, const DATETIME* now) {
    DATA_LOG_DATE& dd = data_log_date[area];
    if (!earlier(*now, dd.next)) {
        // With own_clock() true, a delay of any length is counted as loss. Otherwise a time at or
        // past grace gives no sample: the file is closed by create_tim_file and the schedule is
        // set anew.
        if (earlier(*now, dd.grace) || own_clock()) {
            check_data_logging_commit(area, now);
            int n = 0;
            if (cfg(area).trig_type == TRIG_TYPE_INTERVAL) {
                const DATA_LOG_READ_PLC& s = cfg(area).trig.interval.sampling_int;
                n = divide_time(&dd.next, now, s.unit_type, s.int_time);
            } else {
                n = divide_time_detail(&dd.next, now, &cfg(area).trig.time.int_time);
            }
            // Must follow the division above, which measures from the old next; prev is then
            // derived from the new one.
            calc_next_period(area, now);
            calc_prev_period_date(area, &dd.next, &dd.prev);
            return n + 1;
        }
        create_tim_file(area, now);
        return 0;
    }
    // The time now lies before the previous period, so the clock has gone back: the file is closed
    // and the schedule recalculated.
    if (earlier(*now, dd.prev) && !own_clock()) create_tim_file(area, now);
    return 0;
}

// Requests the SD write, then rebuilds the schedule from the given time. A time-triggered area
// also leaves its started state, and check_data_logging_start starts it again when the new start
// arrives.
int create_tim_file(int area, const DATETIME* now) {
    if (!is_area(area)) return 0;
    request_sd_write(area, COMMIT_TIME);
    if (cfg(area).trig_type == TRIG_TYPE_TIME) {
        set_data_logging_start_time(area, now);
        set_data_logging_end(area);
        area_first_flag[area] = TRUE;
    } else {
        calc_next_period(area, now);
    }
    calc_prev_period_date(area, &data_log_date[area].next, &data_log_date[area].prev);
    return 0;
}

STATUS check_create_tim_file() {
    if (!data_log_addr.valid) return OK;
    const DATETIME now = machine_info.systime;
    for (int a = 0; a < DATA_LOG_AREA_MAX; ++a) {
        if (!configured(a) || is_data_logging_stop[a]) continue;
        // Device-triggered areas take part only while started, the other types even when they are
        // not.
        if (is_data_logging_starting(a) || cfg(a).trig_type != TRIG_TYPE_DEVICE) create_tim_file(a, &now);
    }
    return OK;
}

// Called for each due interval sample; OK means that a write was requested. With a count of 3, the
// first two period changes only raise commit_cnt and the third requests the write and sets it back
// to 0.
STATUS check_data_logging_commit(int area, const DATETIME* date) {
    if (!is_area(area) || cfg(area).trig_type != TRIG_TYPE_INTERVAL) return NG;
    DATA_LOG_STATUS& st = data_log_status[area];
    const DATA_LOG_COMMIT& c = cfg(area).trig.interval.commit;
    // The period change was already found at midnight by an earlier call, so it is counted now
    // without comparing dates again.
    if (st.is_next_write) {
        st.is_next_write = FALSE;
    } else {
        const DATETIME& f = st.first_date;
        if (c.unit_type == COMMIT_UNIT_DAILY) {
            if (date->tm_mday == f.tm_mday && date->tm_mon == f.tm_mon) return NG;
        } else if (c.unit_type == COMMIT_UNIT_MONTHLY) {
            if (date->tm_mon == f.tm_mon) return NG;
        } else {
            return NG;
        }
        // With this setting, a sample at exactly 00:00:00 still belongs to the day that ends. The
        // change is put off by one call, so that the midnight record goes into the old file.
        if ((cfg(area).save.setting & SAVE_SETTING_MIDNIGHT_ENDS) != 0) {
            if (date->tm_hour == 0 && date->tm_min == 0 && date->tm_sec == 0) {
                st.is_next_write = TRUE;
                return NG;
            }
        } else if (!is_set_first_date(area)) {
            return NG;
        }
    }
    ++st.commit_cnt;
    st.first_date = {};
    if (st.commit_cnt >= c.cnt) {
        st.commit_cnt = 0;
        request_sd_write(area, COMMIT_NORMAL);
        return OK;
    }
    return NG;
}

int start_data_logging_plc_interval(int area) {
    if (!is_area(area) || !is_can_data_logging() || data_log_waitting_area[area]) return 0;
    data_log_waitting_area[area] = TRUE;
    if (read_in_flight()) {
        if (data_log_wait_queue.qcnt < WAIT_QUEUE_MAX) {
            const uint16_t entry = static_cast<uint16_t>(area);
            in_queue(&data_log_wait_queue, &entry, sizeof entry);
        }
        return 0;
    }
    // A device-triggered area brings its own start information; the others move their parked time
    // and loss into the running values, which is possible only now that no read is in flight.
    if (cfg(area).trig_type == TRIG_TYPE_DEVICE) {
        set_data_logging_start_info(area);
    } else {
        running_area_index = area;
        data_log_datetime = pending_date[area];
        data_log_loss_cnt = pending_loss[area];
    }
    clear_data_logging_read_denbun();
    MEM_MNG mng{};
    assign_memory(&mng, get_mmap_address(MMAP_ID_GENERAL_WORK));
    set_memory_max_length(&mng, uint32_t(get_mmap_length(MMAP_ID_GENERAL_WORK)));
    auto* stock = static_cast<uchar*>(hold_memory(&mng, READ_STOCK_BYTES));
    const uint32_t rest = get_remainder_hold_memory_length(&mng);
    // Takes all that the stock buffer left of the work area, so it has to be the last piece held.
    set_data_logging_device_work(hold_memory(&mng, int32_t(rest)), rest);
    Analysis_DataLogging_Device(area, stock);
    create_data_logging_read_denbun();
    // Every PLC device of the area must have its telegram.
    bool whole = !is_data_logging_read_incomplete();
    // An area is recorded without a telegram only if each entry of the device work is marked as
    // internal; one unmarked entry drops the sample.
    if (whole && is_inn_dev()) {
        const DATA_LOG_DEVICE_WORK* w = get_data_logging_device_work_address();
        for (int i = 0; w != nullptr && i < get_data_logging_device_work_count(); ++i)
            if (w[i].inn_dev == 0) whole = false;
    }
    if (!whole) {
        drop_sample(area);
        // The telegrams go first, because check_data_logging_wait starts nothing while a read
        // counts as in flight. With the base flag cleared, the difference check asks for the base
        // again if it is still missing.
        clear_data_logging_read_denbun();
        data_log_waitting_area[area] = FALSE;
        is_data_log_first_diff[area] = FALSE;
        check_data_logging_wait();
        return 0;
    }
    if (is_inn_dev()) {
        data_log_inn_dev_mng();
        // No answer will come to start the next queued area: start it now.
        check_data_logging_wait();
    }
    return 0;
}

// Starting an area can lead back here when its sample is dropped or needs no telegram. Each level
// takes one entry out of the queue, so the nesting ends with the queue at the latest.
int check_data_logging_wait() {
    if (data_log_wait_queue.qcnt == 0 || read_in_flight()) return 0;
    uint16_t entry = 0;
    if (de_queue(&data_log_wait_queue, &entry) == 0 || entry >= DATA_LOG_AREA_MAX) return 0;
    // Must be cleared before the start, which returns at once for an area still marked as waiting.
    data_log_waitting_area[entry] = FALSE;
    start_data_logging_plc_interval(entry);
    return 0;
}

int add_data_logging_record_data(int area, int loss_cnt, const DATETIME* date) {
    if (!is_area(area)) return 0;
    ADD_STATUS r;
    if (is_data_log_first_diff[area]) {
        r = add_data_logging_record_(date, area, loss_cnt, TRUE);
        is_data_log_first_diff[area] = FALSE;
    } else {
        r = add_data_logging_record_(date, area, loss_cnt, FALSE);
    }
    const uint8_t kind = cfg(area).trig_type;
    if (r == ADD_SD_ERROR) {
        raise_various_error(ERR_CLASS_SD);
        send_sd_error_device(1);
        // Interval and device-triggered areas stay started after an SD error; these three types
        // end.
        if (kind == TRIG_TYPE_TIME || kind == TRIG_TYPE_HIGH || kind == TRIG_TYPE_RECORDER) set_data_logging_end(area);
    } else if (r == ADD_CNT_COMPLETE && kind != TRIG_TYPE_INTERVAL) {
        set_data_logging_end(area);
    }
    return 0;
}

// Completes the read in flight: the running values still name its area, time and loss, so this
// must run before another read is started.
int add_data_logging_record_data_interval() {
    const int area = running_area_index;
    add_data_logging_record_data(area, data_log_loss_cnt, &data_log_datetime);
    if (is_area(area)) data_log_waitting_area[area] = FALSE;
    return 0;
}

int data_log_inn_dev_mng() {
    add_data_logging_record_data_interval();
    clear_data_logging_read_denbun();
    return 0;
}

// Records one sample if the area's timer has run out; NG means that nothing was due.
STATUS check_data_logging_time_high(int area) {
    if (!is_area(area)) return NG;
    const int n = check_data_logging_timer(area);
    if (n == 0) return NG;
    add_data_logging_record_data(area, n - 1, &data_log_date[area].next);
    return OK;
}

void show_data_logging_file() { show_screen_message(1200, 0xE118, close_data_log_message); }

// Raises an error only when records have been overwritten and the cause is known. A held write
// takes precedence over an SD error; with neither, the overwriting passes silently.
int check_data_logging_over_error(int area) {
    if (get_over_write_record(area) == 0) return 0;
    errcd_t code = 0;
    if (is_stopping_write_sd) {
        code = DATA_LOG_ERR_OVER_STOPPED;
    } else if ((alarming_error & word_mask_pattern[ERR_CLASS_SD]) != 0) {
        switch (err_code_table[ERR_CLASS_SD]) {
        case 0x1000: code = DATA_LOG_ERR_OVER_NO_CARD; break;
        case 0x1001: code = DATA_LOG_ERR_OVER_WRITE_FAIL; break;
        case 0x1002: code = DATA_LOG_ERR_OVER_CARD_FULL; break;
        default: break;
        }
    }
    if (code == 0) return 0;
    // The code is stored before the error is raised for its class.
    err_code_table[ERR_CLASS_DATA_LOG] = code;
    raise_various_error(ERR_CLASS_DATA_LOG);
    return 0;
}

STATUS clear_data_log_error() {
    // The no-room error is kept, and with it the stop on sampling in is_can_data_logging.
    if (err_code_table[ERR_CLASS_DATA_LOG] == DATA_LOG_ERR_NO_ROOM) return OK;
    return clear_various_error(ERR_CLASS_DATA_LOG);
}

// Month 0 marks an unset date, as check_data_logging_commit leaves it after counting a period.
BOOL is_set_first_date(int area) { return data_log_status[area].first_date.tm_mon != 0 ? TRUE : FALSE; }
int set_add_first_date(int area, const DATETIME* date) {
    data_log_status[area].first_date = *date;
    return 0;
}
int set_data_logging_last_date(int area, const DATETIME* date) {
    data_log_date[area].trig_end = *date;
    return 0;
}
int get_data_logging_last_date(int area, DATETIME* out) {
    *out = data_log_date[area].trig_end;
    return 0;
}
uint32_t get_data_logging_dropped_samples() { return dropped_samples; }
