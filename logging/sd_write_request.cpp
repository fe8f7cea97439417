// The SD write request table: queues, merges, counts and ranks the areas'
// requests to write their records to the card, and the small state the SD
// writer shares with the kernel (writing bits, alarm-export request,
// write locks of the line graphs).
#include <algorithm>
#include <initializer_list>
#include <cstdint>
#include <limits>

#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/timer_mng.h"
#include "logging/data_logging.h"
#include "logging/logging_area.h"
#include "logging/logging_ctrl.h"
#include "logging/logging_mng.h"
#include "logging/logging_sd.h"
#include "logging/logging_write.h"
#include "logging/ring_buffer.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_sd.h"
#include "plccom/hold_device.h"
#include "plccom/write_device.h"
#include "scan/scan_switch.h"
#include "store/machine_config.h"

// Decides which area's records the SD writer takes next. set_sd_write_request merges a new request
// with what the area already has waiting or being written, so an area normally has a first request
// (pri 1) and at most one second (pri 2). get_shorter_write_request hands out the request of the
// area with the shortest sampling period and frees its slot; after_write_request then readies the
// area's remaining one, and reentry_sd_write_request puts one back in front. The choice is cached,
// so a change to the table must set is_new_request. init_data_logging_write_mng has to run first,
// as it fills the ranks.
SD_WRITE_BIT_STATUS sd_write_flag_status = WRITE_BIT_ON_IDLE;
SD_WRITE_BIT_STATUS sd_write_area_bit_stat = WRITE_BIT_ON_IDLE;
SD_WRITE_BIT_STATUS sd_write_area_bit_status[DATA_LOG_AREA_MAX] = {
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE,
    WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE, WRITE_BIT_ON_IDLE};
BOOL is_internal_scanning = FALSE;
// Read together with now_writing_request: is_writing needs this flag on and the area to match, so
// the request alone does not mean that a write is running.
BOOL is_now_sd_writing = FALSE;
BOOL is_terminate_sd_forced = FALSE;
SD_WRITE_REQUEST now_writing_request = {-1, COMMIT_AREA_FULL, false, false, FALSE, 0, 0};
std::atomic<uint16_t> is_lock_write_logging{0};

namespace {

// A negative area_index is what marks a slot free; the other fields are not looked at then.
constexpr SD_WRITE_REQUEST FREE_SLOT = {-1, COMMIT_AREA_FULL, false, false, FALSE, 0, 0};

SD_WRITE_REQUEST sd_write_request[SD_WRITE_REQUEST_MAX];
// 1 is the shortest sampling period. No two areas share a rank, so comparing ranks never ties
// between different areas.
int short_rank[DATA_LOG_AREA_MAX];
BOOL is_new_request = FALSE;
// Slots found by the last search, -1 for none. They hold only while is_new_request is FALSE.
int hold_shorter_index = -1;
int hold_pri2_index = -1;
BOOL request_write_alarm_sd = FALSE;
BOOL now_writing_alarm_sd = FALSE;
TIMER_ID sd_write_bit_timer_id = -1;

bool is_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }
const PLC_DATA_LOGGING_CONFIG& cfg(int area) { return logging_config[area]; }

// Seconds between two samples of the area; unranked kinds last.
uint32_t sampling_period(int area) {
    const PLC_DATA_LOGGING_CONFIG& c = cfg(area);
    if (!c.is_valid) return std::numeric_limits<uint32_t>::max();
    switch (c.trig_type) {
    case TRIG_TYPE_INTERVAL: {
        static constexpr uint32_t unit_sec[] = {1, 60, 3600};
        const uint8_t unit = c.trig.interval.sampling_int.unit_type;
        // An int_time of 5 with unit type 1 gives 5 * 60 = 300 seconds. A unit type of 3 or more
        // gives 0, which ranks the area before those with a real period.
        return unit < 3 ? uint32_t(c.trig.interval.sampling_int.int_time) * unit_sec[unit] : 0;
    }
    case TRIG_TYPE_TIME: {
        const DATA_LOG_INT_TIME& t = c.trig.time.int_time;
        // 1 h 30 min 10 s gives (60 + 30) * 60 + 10 = 5410 seconds.
        return (uint32_t(t.hour) * 60 + t.min) * 60 + t.sec;
    }
    // A device trigger has no period. One below the maximum places it after the timed areas but
    // still before the areas that are not valid.
    case TRIG_TYPE_DEVICE: return std::numeric_limits<uint32_t>::max() - 1;
    default: return std::numeric_limits<uint32_t>::max();
    }
}

// Picks the shortest unranked area once per rank. Each round leaves one area fewer, so best is
// always found.
void set_short_sampling_rank() {
    bool ranked[DATA_LOG_AREA_MAX] = {};
    for (int rank = 1; rank <= DATA_LOG_AREA_MAX; ++rank) {
        int best = -1;
        for (int a = 0; a < DATA_LOG_AREA_MAX; ++a) {
            if (ranked[a]) continue;
            // The strict comparison gives equal periods to the lower area index first.
            if (best < 0 || sampling_period(a) < sampling_period(best)) best = a;
        }
        ranked[best] = true;
        short_rank[best] = rank;
    }
}

// A count area closes its files after a number of records.
bool is_count_area(int area) {
    const PLC_DATA_LOGGING_CONFIG& c = cfg(area);
    return (c.trig_type == TRIG_TYPE_INTERVAL && c.trig.interval.commit.unit_type == COMMIT_UNIT_COUNT) ||
           c.trig_type == TRIG_TYPE_DEVICE;
}
// A TRIG_TYPE_TIME area counts as a calendar area whatever its commit settings are.
bool is_calendar_area(int area) {
    const PLC_DATA_LOGGING_CONFIG& c = cfg(area);
    return (c.trig_type == TRIG_TYPE_INTERVAL && (c.trig.interval.commit.unit_type == COMMIT_UNIT_DAILY ||
                                                  c.trig.interval.commit.unit_type == COMMIT_UNIT_MONTHLY)) ||
           c.trig_type == TRIG_TYPE_TIME;
}
// Call it for count areas only: any trigger other than the device one is read through the interval
// settings.
uint16_t commit_cnt(int area) {
    return cfg(area).trig_type == TRIG_TYPE_DEVICE ? cfg(area).trig.device.commit.cnt
                                                   : cfg(area).trig.interval.commit.cnt;
}

bool is_writing(int area) { return is_now_sd_writing && now_writing_request.area_index == area; }

int free_slot() {
    for (int i = 0; i < SD_WRITE_REQUEST_MAX; ++i)
        if (sd_write_request[i].area_index < 0) return i;
    return -1;
}
// Slot of the area's waiting request with `pri` (0: any), or -1.
int find_slot(int area, int pri) {
    // The area must be a real index, because -1 would match a free slot.
    for (int i = 0; i < SD_WRITE_REQUEST_MAX; ++i)
        if (sd_write_request[i].area_index == area && (pri == 0 || sd_write_request[i].pri == pri)) return i;
    return -1;
}

bool one_of(COMMIT_TYPE t, std::initializer_list<COMMIT_TYPE> list) {
    return std::find(list.begin(), list.end(), t) != list.end();
}

// Records a new request of commit type `type` covers.
int32_t request_record_count(int area, COMMIT_TYPE type, SD_TYPE_WRITE_STATUS status) {
    if (!is_count_area(area)) return get_now_regist_record(area, status);
    const uint16_t w = static_cast<uint16_t>(get_sd_written_num(area));
    const uint16_t s = std::max(w, static_cast<uint16_t>(cfg(area).area.total_cnt));
    const uint16_t d = static_cast<uint16_t>(commit_cnt(area) - w);
    // The request for a full area has a fixed size, however many records the ring holds at the
    // moment.
    if (type == COMMIT_AREA_FULL) return SD_WRITE_REQUEST_RECORDS;
    if (type == COMMIT_NORMAL) {
        // An area that keeps no records has nothing to count (and no divisor).
        if (s == 0) return 0;
        // With a commit count of 1000, nothing written and total_cnt 300, d is 1000 and n is 1000
        // % 300 = 100, the part left over after three lots of 300. With a commit count of 900 the
        // remainder is 0, which stands for a whole lot of 300.
        const uint16_t n = static_cast<uint16_t>(d % s);
        return n == 0 ? s : n;
    }
    return get_now_regist_record(area, status);
}

void store(int slot, const SD_WRITE_REQUEST& r) {
    sd_write_request[slot] = r;
    is_new_request = TRUE;
    // Only a first request gets an iterator, and one already in use is kept. A second request gets
    // its own when it moves up in after_write_request or delete_write_request.
    if (r.pri == 1 && !is_used_iterator(r.area_index)) create_iterator(r.area_index);
}

// Finds the slot to serve next and the same area's other slot. Without a change to the table the
// held result is returned and no scan is made.
void get_shorter_write_index(int* shorter, int* pri2) {
    if (!is_new_request) {
        *shorter = hold_shorter_index;
        *pri2 = hold_pri2_index;
        return;
    }
    int best = -1;
    int second = -1;
    for (int i = 0; i < SD_WRITE_REQUEST_MAX; ++i) {
        const SD_WRITE_REQUEST& r = sd_write_request[i];
        if (r.area_index < 0) continue;
        if (best < 0 || short_rank[r.area_index] < short_rank[sd_write_request[best].area_index]) {
            best = i;
            // The second slot belonged to the area just beaten, so it is forgotten.
            second = -1;
        } else if (r.area_index == sd_write_request[best].area_index) {
            // Slot order says nothing about priority: with pri 2 in slot 0 and pri 1 in slot 1 of
            // one area, slot 1 becomes best and slot 0 second.
            if (r.pri <= sd_write_request[best].pri) {
                second = best;
                best = i;
            } else {
                second = i;
            }
        }
    }
    hold_shorter_index = *shorter = best;
    hold_pri2_index = *pri2 = second;
    is_new_request = FALSE;
}

void delete_written_ring_records(int slot) {
    const SD_WRITE_REQUEST& r = sd_write_request[slot];
    // Records the ring has already overwritten are gone and must not be deleted again: a request
    // for 100 with 30 overwritten removes 70.
    const int32_t n = r.record_num - static_cast<int32_t>(get_over_write_record(r.area_index));
    if (n > 0) delete_ring_buffer_record_area(r.area_index, static_cast<uint32_t>(n));
    delete_iterator(r.area_index);
}

// With is_operate_iterator false neither the ring nor the iterator is touched, which suits a
// request that is handed out or moved rather than dropped.
void delete_write_request(int slot, bool is_operate_iterator) {
    const int area = sd_write_request[slot].area_index;
    // Has to come before the slot is freed, since it reads the area and record count from it.
    if (is_operate_iterator) delete_written_ring_records(slot);
    sd_write_request[slot] = FREE_SLOT;
    is_new_request = TRUE;
    const int rest = find_slot(area, 0);
    if (rest >= 0) {
        // The area's other request becomes its first, so that a later find_slot(area, 1) finds it.
        sd_write_request[rest].pri = 1;
        if (is_operate_iterator) create_iterator(area);
    }
}

}  // namespace

bool is_calendar_logging_area(int area) { return is_area(area) && is_calendar_area(area); }

int init_data_logging_write_mng() {
    std::fill(std::begin(sd_write_request), std::end(sd_write_request), FREE_SLOT);
    now_writing_request = FREE_SLOT;
    set_short_sampling_rank();
    // The table is empty and both held slots are set to -1 below, so the cached answer is already
    // right without a scan.
    is_new_request = FALSE;
    is_now_sd_writing = FALSE;
    hold_shorter_index = -1;
    hold_pri2_index = -1;
    is_terminate_sd_forced = FALSE;
    is_lock_write_logging = 0;
    is_internal_scanning = FALSE;
    if (sd_write_bit_timer_id >= 0) kill_timer(sd_write_bit_timer_id);
    sd_write_bit_timer_id = -1;
    sd_write_flag_status = WRITE_BIT_ON_IDLE;
    sd_write_area_bit_stat = WRITE_BIT_ON_IDLE;
    std::fill(std::begin(sd_write_area_bit_status), std::end(sd_write_area_bit_status), WRITE_BIT_ON_IDLE);
    // request_write_alarm_sd is left alone here; init_alarm_hist resets it and may raise it again
    // for an export cut by a power loss.
    now_writing_alarm_sd = FALSE;
    init_data_logging_write();
    init_check_data_logging_write();
    return 0;
}

int get_short_sampling_rank(int area) { return is_area(area) ? short_rank[area] : DATA_LOG_AREA_MAX; }

// Returns 0 in every case, also when the request is ignored or finds no free slot, so the result
// does not tell whether it was queued.
int set_sd_write_request(SD_WRITE_REQUEST* request, SD_TYPE_WRITE_STATUS status) {
    SD_WRITE_REQUEST r = *request;
    const int area = r.area_index;
    if (!is_area(area)) return 0;
    // A request put back keeps its own pri and record_num and skips the merge rules.
    if (status == SD_TYPE_WRTTE_RE_REQUEST) {
        const int slot = free_slot();
        if (slot >= 0) store(slot, r);
        return 0;
    }
    const bool writing = is_writing(area);
    // The area's first request F and second G.
    const SD_WRITE_REQUEST* first = nullptr;
    int second_slot = -1;
    int first_slot = -1;
    if (writing) {
        first = &now_writing_request;
        // Any priority will do: a request left over when the first was handed out has been raised
        // to 1, while one added during the write has 2.
        second_slot = find_slot(area, 0);
    } else {
        first_slot = find_slot(area, 1);
        if (first_slot >= 0) first = &sd_write_request[first_slot];
        second_slot = find_slot(area, 2);
    }
    const COMMIT_TYPE c = r.commit_type;
    const int32_t n = request_record_count(area, c, status);
    int slot = -1;
    if (first == nullptr) {
        r.pri = 1;
        // Power-on commits take the whole count in one request; the others are limited to
        // SD_WRITE_REQUEST_RECORDS.
        r.record_num = one_of(c, {COMMIT_POWER_ON, COMMIT_POWER_ON_CURR}) ? n : std::min(n, SD_WRITE_REQUEST_RECORDS);
        slot = free_slot();
    } else if (second_slot < 0) {
        const COMMIT_TYPE f = first->commit_type;
        const bool closes = one_of(c, {COMMIT_WRITE_TRIG, COMMIT_NORMAL, COMMIT_TIME});
        // The earlier request already stands for this one, so a repeated write trigger adds
        // nothing.
        if (c == COMMIT_WRITE_TRIG && one_of(f, {COMMIT_WRITE_TRIG, COMMIT_POWER_ON, COMMIT_POWER_ON_CURR})) {
            return 0;
        } else if (one_of(f, {COMMIT_AREA_FULL, COMMIT_POWER_ON}) && closes) {
            r.pri = 2;
            // The second request covers only what the first does not. While the first is being
            // written, get_now_regist_record has already taken its records off for
            // SD_TYPE_WRITE_REQUEST; a waiting first is subtracted here.
            r.record_num = writing ? n : n - std::min(first->record_num, SD_WRITE_REQUEST_RECORDS);
            slot = free_slot();
        } else if (f == COMMIT_POWER_ON_CURR && is_calendar_area(area) && closes) {
            r.pri = 2;
            // The first request is a power-on commit and may exceed SD_WRITE_REQUEST_RECORDS, so
            // its full count comes off: 500 in the ring less 120 leaves 380.
            r.record_num = writing ? n : n - first->record_num;
            slot = free_slot();
        } else if (one_of(f, {COMMIT_NORMAL, COMMIT_POWER_ON}) && c == COMMIT_AREA_FULL) {
            r.pri = 2;
            r.record_num = n;
            slot = free_slot();
        } else {
            // Otherwise the new request replaces the waiting first one in its slot. A first
            // request that is being written or marked is_continue must stay, so the new one is
            // dropped.
            if (writing || first->is_continue) return 0;
            r.pri = 1;
            r.record_num = n;
            slot = first_slot;
        }
    } else {
        const SD_WRITE_REQUEST& g = sd_write_request[second_slot];
        // With both places taken, only a waiting write trigger gives way, and only to a normal or
        // time commit, which takes over its slot.
        if (g.commit_type != COMMIT_WRITE_TRIG || !one_of(c, {COMMIT_NORMAL, COMMIT_TIME})) return 0;
        r.pri = writing ? 1 : 2;
        r.record_num = writing ? n : n - std::min(first->record_num, SD_WRITE_REQUEST_RECORDS);
        slot = second_slot;
    }
    if (slot >= 0) store(slot, r);
    return 0;
}

// An empty table yields FREE_SLOT, so the caller tells by a negative area_index.
// now_writing_request is not set here.
int get_shorter_write_request(SD_WRITE_REQUEST* out) {
    int shorter = -1;
    int pri2 = -1;
    get_shorter_write_index(&shorter, &pri2);
    if (shorter < 0) {
        *out = FREE_SLOT;
        return 0;
    }
    *out = sd_write_request[shorter];
    // The copy is taken first because this frees the slot. The iterator stays as it is for the
    // write about to use it.
    delete_write_request(shorter, false);
    return 0;
}

// Only looks and removes nothing. The area being written competes by rank with the best waiting
// one; -1 means neither exists.
int get_shorter_write_area_index() {
    int shorter = -1;
    int pri2 = -1;
    get_shorter_write_index(&shorter, &pri2);
    const bool writing = is_now_sd_writing && now_writing_request.area_index >= 0;
    if (shorter < 0) return writing ? now_writing_request.area_index : -1;
    const int selected = sd_write_request[shorter].area_index;
    if (!writing) return selected;
    return short_rank[now_writing_request.area_index] < short_rank[selected] ? now_writing_request.area_index
                                                                             : selected;
}

// Puts a request back ahead of the area's waiting one, which drops to pri 2.
int reentry_sd_write_request(const SD_WRITE_REQUEST* request) {
    SD_WRITE_REQUEST r = *request;
    const int waiting = find_slot(r.area_index, 0);
    if (waiting < 0) return set_sd_write_request(&r, SD_TYPE_WRTTE_RE_REQUEST);
    SD_WRITE_REQUEST q = sd_write_request[waiting];
    // Frees the slot before both are stored again, so the pair needs just one additional free
    // slot.
    delete_write_request(waiting, false);
    r.pri = 1;
    q.pri = 2;
    set_sd_write_request(&r, SD_TYPE_WRTTE_RE_REQUEST);
    set_sd_write_request(&q, SD_TYPE_WRTTE_RE_REQUEST);
    return 0;
}

// Drops a first request once the ring has overwritten all of its records. A request being written
// is left alone.
int refresh_write_request(int area_index, int32_t) {
    const int area = area_index;
    if (!is_area(area) || !is_used_iterator(area) || is_writing(area)) return 0;
    const int slot = find_slot(area, 1);
    if (slot < 0) return 0;
    SD_WRITE_REQUEST& f = sd_write_request[slot];
    if (is_count_area(area) && !one_of(f.commit_type, {COMMIT_POWER_ON_CURR, COMMIT_POWER_ON})) return 0;
    const uint32_t over = get_over_write_record(area);
    // A request for 100 records stays at 99 overwritten and goes at 100.
    if (over == 0 || static_cast<int64_t>(over) < f.record_num) return 0;
    if (f.commit_type == COMMIT_POWER_ON && data_log_status[area].next_rename_type != RENAME_ERR)
        data_log_status[area].next_rename_type = RENAME_POW;
    delete_write_request(slot, true);
    // Must follow the deletion, which subtracts this count. Cleared earlier, it would make
    // delete_written_ring_records remove 100 newer records in the example above.
    clear_over_write_record(area);
    return 0;
}

int32_t get_regist_request_record(int area) {
    int32_t n = 0;
    const int first = find_slot(area, 1);
    if (first >= 0) {
        n += sd_write_request[first].record_num;
        // Overwritten records come off the first request, the one holding the oldest: 100
        // requested, 20 overwritten and a second request of 50 make 130.
        if (is_calendar_area(area)) n -= static_cast<int32_t>(get_over_write_record(area));
    }
    const int second = find_slot(area, 2);
    if (second >= 0) n += sd_write_request[second].record_num;
    if (is_writing(area)) n += now_writing_request.record_num;
    return n;
}

int32_t get_now_regist_record(int area, SD_TYPE_WRITE_STATUS status) {
    int32_t n = static_cast<int32_t>(get_ring_buffer_now_record_num(area));
    // With 500 in the ring and 200 of them being written, a new write request sees 300.
    if (is_writing(area) && status == SD_TYPE_WRITE_REQUEST) n -= now_writing_request.record_num;
    return n;
}

uint32_t get_delete_write_record_num(int area) { return get_over_write_record(area); }

int clear_write_request(int area) {
    for (SD_WRITE_REQUEST& r : sd_write_request)
        if (r.area_index == area) r = FREE_SLOT;
    delete_iterator(area);
    is_new_request = TRUE;
    data_log_err_flag = FALSE;
    clear_various_error(ERR_CLASS_SD);
    if (machine_config.sd_config.error.is_use) send_sd_error_device(0);
    if (make_data_log_pow_file) {
        // Cleared before the timers start, so a further call does not start them again.
        make_data_log_pow_file = FALSE;
        start_data_logging_timers();
    }
    return 0;
}

BOOL is_set_sd_write_request() {
    for (const SD_WRITE_REQUEST& r : sd_write_request)
        if (r.area_index >= 0) return TRUE;
    return FALSE;
}

BOOL is_writing_sd_logging_index(int area) { return is_writing(area) ? TRUE : FALSE; }

BOOL is_continue_sd_write() { return (is_momentary_touch == 1 || is_terminate_sd_forced) ? FALSE : TRUE; }

int lock_write_logging_data(int area) {
    // Area 0 is the top bit and area 15 the lowest; area 3 gives 0x1000. The atomic OR keeps locks
    // set at the same time for other areas.
    if (is_area(area)) is_lock_write_logging.fetch_or(static_cast<uint16_t>(0x8000u >> area));
    return 0;
}
int unlock_all_write_logging_data() {
    is_lock_write_logging = 0;
    return 0;
}
BOOL is_lock_write_logging_area(int area) {
    return is_area(area) && (is_lock_write_logging.load() & (0x8000u >> area)) != 0 ? TRUE : FALSE;
}

int after_write_request(int area) {
    if (!is_area(area)) return 0;
    delete_iterator(area);
    sd_write_area_bit_status[area] = WRITE_BIT_ON_IDLE;
    cancel_data_logging_writing_area(area);
    const int rest = find_slot(area, 0);
    if (rest >= 0) {
        // Handing out the finished request made no iterator for the one left behind, so it is
        // created here, after the old one is gone.
        sd_write_request[rest].pri = 1;
        is_new_request = TRUE;
        create_iterator(area);
    }
    return 0;
}

// Swaps the iterator for a new one but leaves the table and priorities alone, unlike
// after_write_request.
int after_write_request_error(int area) {
    delete_iterator(area);
    create_iterator(area);
    return 0;
}

BOOL is_request_write_alarm_sd() { return request_write_alarm_sd; }
STATUS set_on_request_write_alarm_sd() {
    request_write_alarm_sd = TRUE;
    return OK;
}
STATUS init_request_write_alarm_sd() {
    request_write_alarm_sd = FALSE;
    return OK;
}
BOOL is_now_writing_alarm_sd() { return now_writing_alarm_sd; }
void set_now_writing_alarm_sd(BOOL on) { now_writing_alarm_sd = on; }

int set_finish_alarm_sd() {
    set_writing_alarm_sd(FALSE);
    request_write_alarm_sd = FALSE;
    // Turns on the saved answer or, failing that, carries out a clear that was waiting. Its -1 is
    // passed on.
    const int answered = save_sd_alarm_history_control(get_alarm_sd_group_no());
    init_alarm_sd_hist_cnt();
    init_alarm_sd_format_pos();
    return answered == -1 ? -1 : 0;
}

int sd_write_bit_internal_prepare() {
    is_internal_scanning = TRUE;
    set_hmx_updated();
    // A repeated call restarts the full interval; the old timer is killed so that only one runs.
    if (sd_write_bit_timer_id >= 0) kill_timer(sd_write_bit_timer_id);
    sd_write_bit_timer_id = start_expire_timer(TIMER_ONESHOT, SD_WRITE_BIT_INTERNAL_MS);
    return 0;
}

int check_sd_write_bit_internal() {
    if (sd_write_bit_timer_id >= 0 && is_expired_timer(sd_write_bit_timer_id)) {
        kill_timer(sd_write_bit_timer_id);
        sd_write_bit_timer_id = -1;
        is_internal_scanning = FALSE;
    }
    return 0;
}

// Leaves is_internal_scanning as it stands, and with the id at -1 check_sd_write_bit_internal no
// longer turns it off.
int stop_sd_write_bit_internal_timer() {
    if (sd_write_bit_timer_id >= 0) kill_timer(sd_write_bit_timer_id);
    sd_write_bit_timer_id = -1;
    return 0;
}
