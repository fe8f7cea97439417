/*
 * Stores one sample of an area as a ring record: four bytes of packed date, then the device values
 * in group order. add_data_logging_record_ drives the work: it may first store one filler for
 * missed periods, then takes the next slot, fills it through add_data_logging_group and hands it
 * to after_care_regist_record. That step counts the record and decides whether to queue an SD
 * write request or report a completed run or window. A slot must be filled before it is counted.
 * The functions share the area header, data_log_status, data_log_date and the resume bits.
 */
#include "logging/logging_add.h"

#include <algorithm>
#include <cstring>

#include "compiler/analysis_datalogging.h"
#include "logging/data_logging.h"
#include "logging/datetime_calc.h"
#include "logging/logging_area.h"
#include "logging/logging_ctrl.h"
#include "logging/logging_mng.h"
#include "logging/logging_read.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"
#include "logging/ring_buffer.h"
#include "parts/hist_mng.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/station_error.h"
#include "store/mram.h"

namespace {

// One bit per area and device (128 devices an area), set once the device
// has delivered a value since start-up.
uint8_t logging_resume_bit[DATA_LOG_AREA_MAX * 128 / 8];

// Indexed by digit count: entry n is the largest number of n decimal digits, so entry 3 is 999.
constexpr uint32_t max_diff_dec_2w[10] = {0,      9,       99,       999,       9999,
                                          99999, 999999, 9999999, 99999999, 999999999};
constexpr uint32_t UNREQUESTED_HOLD = 64;

const PLC_DATA_LOGGING_CONFIG& cfg(int area) { return logging_config[area]; }
bool earlier(const DATETIME& a, const DATETIME& b) { return compare_time(&a, &b) == COMPARE_LEFT_SMALL; }

void write_through(const uint8_t* p, int size) {
    if (size > 0) write_history_area(p, get_hist_offset(p), size);
}

// These types are read in units of four bytes, all others in units of two; the unit also decides
// how a column's length is rounded up.
bool is_four_byte(uint8_t type) { return type == 6 || type == 16 || type == 18 || type == 129 || type == 145; }

// date + cnt intervals. High-speed and recorder areas have no interval of
// hours, minutes and seconds: their records keep the time they are given.
DATETIME plus_intervals(int area, const DATETIME& date, int cnt) {
    // Zero or negative counts leave the date as it is, so a caller may pass loss - 1 without a
    // check.
    if (cnt <= 0) return date;
    if (cfg(area).trig_type == TRIG_TYPE_INTERVAL) {
        const DATA_LOG_READ_PLC& s = cfg(area).trig.interval.sampling_int;
        return *mul_datetime(&date, s.unit_type, s.int_time, cnt);
    }
    if (cfg(area).trig_type == TRIG_TYPE_TIME) return *mul_time_detail(&date, &cfg(area).trig.time.int_time, cnt);
    return date;
}

// Once the ring is full, the next slot still holds a record that is about to be overwritten. It is
// saved as the difference record, so the oldest remaining record keeps a predecessor to be
// subtracted from.
int diff_before_regist_record(int area) {
    if (!cfg(area).is_exist_diff) return 0;
    const RING_BUFFER_INFO r = get_ring_buffer_info(area);
    if (r.total_record_num == 0 || r.registered_record < r.total_record_num) return 0;
    uint8_t* next = get_ring_buffer_next_record_addr(area);
    uint8_t* d = get_data_diff_record(area);
    if (next == nullptr || d == nullptr) return 0;
    std::memcpy(d, next, cfg(area).record_data_size);
    write_through(d, int(cfg(area).record_data_size));
    DATA_LOG_SRAM_INFO h = read_data_log_sram_info(area);
    // The flag belongs to the slot and will soon describe the new record, so the old one moves
    // into the header together with the values.
    h.is_valid = get_valid_flag(area, get_valid_flag_pos_(area, next)) ? 1 : 0;
    write_data_log_sram_info(area, h);
    return 0;
}

// The old content must be rescued first, because the date and the valid flag of the new record
// replace it. Returns the place of the first value, just past the four date bytes.
uint8_t* before_regist_record(int area, const DATETIME* date, uint8_t* rec, BOOL is_valid) {
    diff_before_regist_record(area);
    set_record_date(date, rec);
    if ((cfg(area).area.format & 0x02) != 0) set_valid_flag(area, get_valid_flag_pos_(area, rec), is_valid);
    return rec + 4;
}

// Copies a DIFFERENCE column's first value into the difference record and
// every held record.
int update_to_current_logging(const uint8_t* val, int size, int area, int offset, bool skip_diff) {
    // The offset counts from the start of the record, date included, so the first column is at 4.
    // The slot being filled is not yet in the held count; its own value is stored by the caller.
    uint8_t* d = get_data_diff_record(area);
    if (d != nullptr && !skip_diff) {
        std::memcpy(d + offset, val, size_t(size));
        write_through(d + offset, size);
    }
    uint8_t* r = get_ring_buffer_record_first(area);
    for (uint32_t i = 0; r != nullptr && i < get_ring_buffer_now_record_num(area); ++i) {
        std::memcpy(r + offset, val, size_t(size));
        write_through(r + offset, size);
        r = get_ring_buffer_record_next(area, r);
    }
    return 0;
}

// The day and month counters restart here because the file they counted for is complete. That
// happens even when is_write is false and no request is queued.
ADD_STATUS after_care_write_record(int area, BOOL is_write) {
    if (is_write) {
        SD_WRITE_REQUEST req{};
        req.area_index = area;
        req.commit_type = COMMIT_NORMAL;
        set_sd_write_request(&req, SD_TYPE_WRITE_REQUEST);
    }
    DATA_LOG_SRAM_INFO h = read_data_log_sram_info(area);
    h.complete_day = 0;
    h.complete_month = 0;
    write_data_log_sram_info(area, h);
    return ADD_CNT_COMPLETE;
}

// Closing a time-of-day window; true when the file is to be closed.
bool close_time_window(int area, const DATETIME& date, ADD_STATUS* r) {
    const DATA_LOG_COMMIT& c = cfg(area).trig.time.commit;
    // The start time is renewed before data_log_date is read, since the midnight test below works
    // on the dates this call leaves there.
    set_data_logging_start_time(area, &date);
    const DATA_LOG_DATE& dd = data_log_date[area];
    const bool crossing = dd.start.tm_mday != dd.end.tm_mday || dd.start.tm_mon != dd.end.tm_mon;
    data_log_time_end[area] = FALSE;
    DATA_LOG_SRAM_INFO h = read_data_log_sram_info(area);
    uint16_t counter = 0;
    if (c.unit_type == COMMIT_UNIT_MONTHLY) {
        // A window within one day completes the month on its last day. One that crosses midnight
        // does so when it ends on the 1st: 22:00 to 06:00 ending on 1 March began on the last day
        // of February.
        const bool done = (!crossing && is_month_end_date(&date)) || (crossing && date.tm_mday == 1);
        if (!done) {
            *r = ADD_CNT_COMPLETE;
            return false;
        }
        counter = ++h.complete_month;
    } else {
        counter = ++h.complete_day;
    }
    write_data_log_sram_info(area, h);
    // With cnt 3, the first two windows report ADD_CNT_COMPLETE but leave the file open; the third
    // returns true and the caller closes it.
    if (counter < c.cnt) {
        *r = ADD_CNT_COMPLETE;
        return false;
    }
    if (c.cnt == 1) calc_after_sampling_logging_datetime(area);
    return true;
}

}  // namespace

// Held records that no write request covers yet: 10 held and 7 requested give 3. The signed 64-bit
// subtraction keeps a request count above the held count from wrapping; it yields 0.
uint32_t get_not_registerd_record(int area) {
    const int64_t held = get_ring_buffer_now_record_num(area);
    return static_cast<uint32_t>(std::max<int64_t>(0, held - get_regist_request_record(area)));
}

int data_logging_area_full(int area) {
    const uint8_t kind = cfg(area).trig_type;
    // These two kinds get no area-full request; their files close by the record count in the
    // after-care.
    if (kind == TRIG_TYPE_HIGH || kind == TRIG_TYPE_RECORDER) return 0;
    SD_WRITE_REQUEST req{};
    req.area_index = area;
    req.commit_type = COMMIT_AREA_FULL;
    set_sd_write_request(&req, SD_TYPE_WRITE_REQUEST);
    return 0;
}

int set_resume_receive(int area, int index) {
    if (area < 0 || area >= DATA_LOG_AREA_MAX || index < 0 || index >= 128) return 0;
    // Bits run from the high end of each byte. Area 1, index 10 is bit 138: byte 17, mask 0x20.
    logging_resume_bit[(area * 128 + index) / 8] |= static_cast<uint8_t>(0x80u >> (index % 8));
    return 0;
}

BOOL is_resume_receive(int area, int index) {
    // An index without a bit counts as already received, so such a device never triggers the
    // rebase in add_data_logging_group.
    if (area < 0 || area >= DATA_LOG_AREA_MAX || index < 0 || index >= 128) return TRUE;
    return (logging_resume_bit[(area * 128 + index) / 8] & (0x80u >> (index % 8))) != 0 ? TRUE : FALSE;
}

int init_data_logging_area_add() {
    std::memset(logging_resume_bit, 0, sizeof logging_resume_bit);
    return 0;
}

int get_datalogging_difference(int display_beams, uint32_t prev, uint32_t curr, uint32_t* diff) {
    // The clamp keeps the table index within 0 to 9. With 3 digits, going from 998 to 2 gives 999
    // + 2 - 998 + 1 = 4; the unsigned arithmetic may wrap on the way without harm.
    const int digits = std::clamp(display_beams, 0, 9);
    *diff = curr >= prev ? curr - prev : max_diff_dec_2w[digits] + curr - prev + 1;
    return 0;
}

// Reads one column value into val. The index selects the resume bit, while the offset locates the
// same column in older records for the rebase.
int add_data_logging_group(const PLC_DEVICE* dev, int len, uint8_t data_type, uint8_t accumeration, int area,
                           const uint8_t* prev_val, int device_index, int device_offset, uint8_t* val) {
    const bool four = is_four_byte(data_type);
    // Rounded up to whole units, so an odd length of 3 reads 4 bytes; just the requested length is
    // copied to val afterwards.
    const int size = four ? (len + 3) & ~3 : (len + 1) & ~1;
    uint8_t buf[512 + 4] = {};
    const int room = std::min(size, 512);
    const bool inn = (dev->dev_type & DEVTYPE_INTERNAL) != 0;
    bool com_error = false;
    if (!inn) {
#ifndef PLC_IFACE_OLD
        com_error = is_occured_com_error(get_dev_model_index(dev), get_dev_plc_index(dev)) != 0;
#else
        com_error = is_occured_com_error(get_dev_unit_no(dev)) != 0;
#endif
    }
    const int n = std::min(len, 512);
    // On a communication error a DIFFERENCE column repeats its previous value, which makes the
    // difference zero, and other columns get zeros. Returning here leaves the resume bit clear, so
    // the rebase waits for the first good reading.
    if (com_error) {
        if (accumeration == 1 && prev_val != nullptr) std::memcpy(buf, prev_val, size_t(n));
        std::memcpy(val, buf, size_t(n));
        return 0;
    }
    const int unit = four ? 4 : 2;
    const int count = room / unit;
    if (cfg(area).plc_read != 0) {
        get_device_value(dev, buf, unit, count, data_type);
    } else {
        get_data_logging_device_value(dev, buf, unit, count, data_type);
    }
    std::memcpy(val, buf, size_t(n));
    if (is_resume_receive(area, device_index)) return 0;
    // The first good value after start-up also replaces the column in older records, so a counter
    // that changed while the panel was off adds no jump. The bit set below makes this happen once.
    if (accumeration == 1) update_to_current_logging(val, n, area, device_offset, is_data_log_first_diff[area] != 0);
    set_resume_receive(area, device_index);
    return 0;
}

ADD_STATUS after_care_regist_record(int area, uint8_t*, const DATETIME* date, BOOL is_write) {
    ADD_STATUS r = ADD_OK;
    uint32_t T = 2, C = 1;
    DATA_LOG_STATUS& st = data_log_status[area];
    // While cancel_sampling_stop is set, the record is neither added to the ring's count nor to
    // the write request bookkeeping.
    if (!st.cancel_sampling_stop) {
        add_ring_buffer_record_num(area);
        refresh_write_request(area, 1);
        check_data_logging_over_error(area);
        if (cfg(area).trig_type == TRIG_TYPE_INTERVAL && data_log_date[area].start.tm_mon == 0)
            data_log_date[area].start = *date;
    }
    const uint8_t kind = cfg(area).trig_type;
    // A record exactly at the end time already ends the window, because the test is "not earlier".
    if (kind == TRIG_TYPE_TIME && !earlier(*date, data_log_date[area].end)) data_log_time_end[area] = TRUE;
    // Read after the record was added above, so these counts include it.
    const uint32_t held = get_ring_buffer_now_record_num(area);
    const uint32_t unrequested = get_not_registerd_record(area);
    const uint32_t requested = held - unrequested;
    const uint32_t written = get_sd_written_num(area);
    bool close = false, counted = true;
    switch (kind) {
    case TRIG_TYPE_INTERVAL:
    case TRIG_TYPE_DEVICE: {
        const DATA_LOG_COMMIT& c = kind == TRIG_TYPE_INTERVAL ? cfg(area).trig.interval.commit
                                                              : cfg(area).trig.device.commit;
        if (kind == TRIG_TYPE_INTERVAL && c.unit_type != COMMIT_UNIT_COUNT) {
            counted = false;
            break;
        }
        T = c.cnt;
        // With T 100, 60 written and none requested, 40 unrequested records give C = 100 and the
        // file is complete. With 60 written and 40 requested the file is already used up, so 5
        // further records give C = 5 towards the next one.
        C = written + requested < T ? written + unrequested : unrequested;
        break;
    }
    case TRIG_TYPE_TIME:
        counted = false;
        if (data_log_time_end[area]) close = close_time_window(area, *date, &r);
        break;
    case TRIG_TYPE_HIGH:
        T = cfg(area).trig.high.cnt;
        C = held;
        break;
    default:
        T = cfg(area).trig.recorder.after_trig;
        C = held;
        break;
    }
    // The close is held back while at least 64 records are unrequested and the file lacks more
    // than 64 written ones. For T 100, 0 written and 100 unrequested stays open; 40 written and 60
    // unrequested closes.
    if (counted && C >= T) close = !(unrequested >= UNREQUESTED_HOLD && T > written + UNREQUESTED_HOLD);
    if (close) return after_care_write_record(area, is_write);
    if (unrequested >= cfg(area).area.total_cnt) {
        bool changed = false;
        // A daily or monthly file may be due for its regular commit at the next period. That is
        // tried first, and the area-full request follows if it does not return OK.
        if (kind == TRIG_TYPE_INTERVAL && cfg(area).trig.interval.commit.unit_type != COMMIT_UNIT_COUNT) {
            DATETIME next{};
            calc_next_period_set(area, date, &next);
            changed = check_data_logging_commit(area, &next) == OK;
        }
        if (!changed) data_logging_area_full(area);
    }
    return r;
}

ADD_STATUS add_data_logging_record_(const DATETIME* date, int area, int loss, BOOL is_diff_first) {
    const PLC_DATA_LOGGING_CONFIG& c = cfg(area);
    if (get_ring_buffer_next_record_addr(area) == nullptr) return ADD_OK;
    // With full_action 1 a full area refuses new samples until requests cover some of its records;
    // with other settings sampling goes on.
    if (get_not_registerd_record(area) >= c.area.total_cnt && c.area.full_action == 1) return ADD_OK;
    DATETIME d = *date;
    if (area_first_flag[area] && !is_diff_first) {
        // The first record has no predecessor to repeat, so missed periods move its date instead
        // of making a filler: 12:00:00 with 3 lost periods of 10 seconds becomes 12:00:30.
        d = plus_intervals(area, d, loss);
        loss = 0;
        area_first_flag[area] = FALSE;
        // The work file's first record, unless the recovery has set it.
        DATA_LOG_SRAM_INFO h = read_data_log_sram_info(area);
        if (h.area_first.tm_mon == 0) {
            h.area_first = d;
            write_data_log_sram_info(area, h);
        }
    }
    if (!is_set_first_date(area)) set_add_first_date(area, &d);
    const bool resumed = data_log_status[area].cancel_sampling_stop != 0;
    const int values = int(c.record_data_size) - 4;
    if (loss > 0) {
        // One filler stands for all missed periods and takes the date of the last of them. With 3
        // lost periods of 10 seconds from 12:00:00, it is dated 12:00:20 and the sample 12:00:30.
        // It repeats the previous values and is flagged invalid.
        d = plus_intervals(area, d, loss - 1);
        uint8_t* slot = get_ring_buffer_next_record_addr(area);
        const uint8_t* prev = get_prev_data_logging(area);
        uint8_t* v = before_regist_record(area, &d, slot, FALSE);
        if (prev != nullptr) {
            std::memmove(v, prev, size_t(values));
        } else {
            std::memset(v, 0, size_t(values));
        }
        write_through(v, values);
        const ADD_STATUS r = after_care_regist_record(area, slot, &d, TRUE);
        // Any other status from the filler ends the call before the sample's own devices are read.
        if (r != ADD_OK) return r;
        get_next_date_interval(area, &d);
    }
    // Fetched again because the filler may have taken the earlier slot and become the previous
    // record.
    uint8_t* slot = get_ring_buffer_next_record_addr(area);
    const uint8_t* prev = get_prev_data_logging(area);
    // Cleared before the sample's after-care, which would otherwise leave the record uncounted.
    if (resumed) data_log_status[area].cancel_sampling_stop = FALSE;
    uint8_t* v = nullptr;
    if (is_diff_first) {
        // The difference base goes to its own record outside the ring. It has no valid flag and
        // gets no after-care, and its nonzero date marks it as present.
        slot = get_data_diff_record(area);
        if (slot == nullptr) return ADD_OK;
        v = set_record_date(&d, slot);
    } else {
        v = before_regist_record(area, &d, slot, TRUE);
    }
    uint8_t* first_value = v;
    int k = 0, offset = 4;
    start_analysis_data_logging_device(area);
    DEVICE_INFO info;
    for (int g = 0; g < c.data_group_cnt; ++g) {
        if (get_analysis_data_logging_device(&info) != 0) break;
        PLC_DEVICE dev = info.dev;
        // The bound stops at the record's end, so groups that describe more bytes than the record
        // holds cannot write into the next slot.
        for (int i = 0; i < info.continue_num && offset + info.dev_byte <= int(c.record_data_size); ++i) {
            add_data_logging_group(&dev, info.dev_byte, info.data_type, info.accumeration, area,
                                   is_diff_first ? nullptr : prev, k, offset, v);
            v += info.dev_byte;
            if (prev != nullptr && !is_diff_first) prev += info.dev_byte;
            ++k;
            offset += info.dev_byte;
            // Addresses step in 16-bit words, rounded up: 4 bytes advance by 2, 2 bytes by 1.
            set_dev_addr(&dev, get_dev_addr(&dev) + uint32_t((info.dev_byte + 1) / 2));
        }
    }
    end_analysis_data_logging_device();
    write_through(first_value, values);
    if (is_diff_first) return ADD_OK;
    const ADD_STATUS r = after_care_regist_record(area, slot, &d, TRUE);
    if (c.trig_type == TRIG_TYPE_DEVICE) {
        if (data_log_smp_comp_flag[area]) data_logging_smp_comp_notice_on(area, 1);
        // Keeps the date of the last record of a running series; a completed one clears it, so the
        // next starts without a predecessor.
        data_log_date[area].prev = r == ADD_OK ? d : DATETIME{};
    }
    return r;
}
