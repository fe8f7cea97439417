// Alarm list mode 0: the records of one history group newest first, their
// date and time texts, acknowledging and deleting a record, and the pause
// that freezes the view while the history goes on recording.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "parts/alarm_hist.h"
#include "parts/alarmdata.h"
#include "store/machine_config.h"

// Maps list positions to slots of the history block by walking it backwards from a start slot and
// counting the records that pass the point and event filter. create_time_alarmdata must set that
// start slot first; until then position lookups find nothing. Row data, selection, acknowledging
// and deleting all rest on search_time_alarmdata. During a pause the start slot stays put while
// new records arrive, and up_alarmdata_pause_index moves it towards them, limited by
// alarm_pause_add_cnt. A row is returned in one shared struct with two text buffers, which later
// calls overwrite.
BOOL alarm_pause_flag = FALSE;
int32_t alarm_pause_index = -1;
int32_t alarm_pause_add_cnt = 0;
int32_t alarm_pause_over_cnt = 0;

namespace {

constexpr int ERR_CLASS_ALARM_HIST = 9;
constexpr uint16_t SCREEN_PLCFILE_SELECT = 0xE210;
constexpr uint8_t RECORD_INFO_STOP_WHEN_FULL = 0x80;
constexpr int KIND_INDEX = 1;
constexpr int KIND_TAIL = 2;
constexpr int KIND_SELECTED = 3;
constexpr int KIND_TRUE_INDEX = 4;
constexpr int TEXT_BYTES = 16;

// Slot where the walk for position 0 begins; -1 means the list has not been built.
int32_t alarm_time_histidx = -1;
int32_t alarm_time_tailidx = -1;
// First row affected by the last delete; -1 means every row counts as changed.
int32_t alarm_operated_idx = -1;
// The selection is the address of a slot in the history block, so it is tied to the slot and not
// to a copy of the record.
const ALARM_HIST_RECORD* alarm_curr_addr = nullptr;
int32_t alarm_pause_up_cnt = 0;
int32_t alarm_pause_dn_cnt = 0;

ALARM_DATA_TIME alarm_time_data{};
char alarm_date_text[TEXT_BYTES];
char alarm_time_text[TEXT_BYTES];

// In the system-menu modes and on the PLC-file screen the list shows files,
// not alarms.
bool is_not_alarm_list() {
    const int mode = machine_info.run_mode;
    return (mode >= RUNMODE_SYSMENU && mode <= RUNMODE_SET_SHUKKA) || curr_screen.screen_no == SCREEN_PLCFILE_SELECT;
}

// A non-null result guarantees a valid history group, a record block and at least one record, so
// callers may use total_rec - 1 as an index without further checks.
ALARM_HIST_HEADER* header_of_list() {
    const int group = alarm_data_info.group;
    if (group < 0 || !is_alarm_hist_group(group)) return nullptr;
    ALARM_HIST_HEADER* h = get_alarm_hist_header(group);
    return h != nullptr && get_alarm_hist_record(group) != nullptr && h->total_rec > 0 ? h : nullptr;
}

// The result indexes the event settings and message variants and is also the bit number in
// alarm_data_info.events. Status values outside the list give -1 and are filtered out.
int event_index_of_status(uint8_t status) {
    switch (status) {
    case ALARM_STAT_TRIGGERED:
    case ALARM_STAT_TRIGGERED_ACK:
        return 0;
    case ALARM_STAT_RECOVERED:
        return 1;
    case ALARM_STAT_ACKNOWLEDGED:
        return 2;
    default:
        return -1;
    }
}

bool matches(const ALARM_HIST_RECORD& r) {
    // The low 12 bits are the point number. A record with any of the top four bits set is left
    // out, so 0x1005 does not show as point 5.
    if ((r.dev_bit & 0xF000) != 0 || (r.dev_bit & 0x0FFF) >= alarm_data_info.watch_cnt) return false;
    const int e = event_index_of_status(r.status);
    return e >= 0 && (alarm_data_info.events & (1u << e)) != 0;
}

bool wraps(int group) {
    return (machine_config.alarm_history.group[group].record_info & RECORD_INFO_STOP_WHEN_FULL) == 0;
}

// 0 and 12 both give 12, and 13 gives 1.
int hour12(int hour) { return hour == 0 || hour == 12 ? 12 : hour % 12; }
// Noon counts to the morning and midnight to the evening.
const char* am_pm(int hour) { return hour >= 1 && hour <= 12 ? "AM" : "PM"; }

int next_ring_index(int index, int total) { return index + 1 >= total ? 0 : index + 1; }

// Moves the view one slot towards newer records. With three records added since the pause, three
// steps succeed and the fourth returns -1 and clears the history error class. The limit is also
// capped at the ring size, since more steps would go round it.
int increment_alarmdata_pause_index() {
    const ALARM_HIST_HEADER* h = header_of_list();
    if (h == nullptr) return -1;
    const int next = next_ring_index(alarm_pause_index, h->total_rec);
    if (alarm_pause_up_cnt + 1 > std::min<int32_t>(alarm_pause_add_cnt, h->total_rec)) {
        clear_various_error(ERR_CLASS_ALARM_HIST);
        return -1;
    }
    alarm_pause_index = next;
    // The start slot moves together with the pause index, so position 0 shows the newer record.
    alarm_time_histidx = next_ring_index(alarm_time_histidx, h->total_rec);
    ++alarm_pause_up_cnt;
    return 0;
}

void zero_pause_counters() {
    alarm_pause_add_cnt = 0;
    alarm_pause_over_cnt = 0;
    alarm_pause_up_cnt = 0;
    alarm_pause_dn_cnt = 0;
}

}  // namespace

// Positions count matching records from the start slot backwards. With 5 slots, an overwriting
// ring and both start and curr_idx at 2, the slots are visited in the order 2, 1, 0, 4, 3. The
// result is a slot for the two index kinds and a list position for KIND_TAIL and KIND_SELECTED; -1
// means none.
int search_time_alarmdata(int kind, int pos) {
    if (is_not_alarm_list()) return -1;
    const ALARM_HIST_HEADER* h = header_of_list();
    if (h == nullptr) return -1;
    const ALARM_HIST_RECORD* rec = get_alarm_hist_record(alarm_data_info.group);
    // No counter reaches INT_MAX, so the tail search runs through the whole walk and ends with the
    // last position.
    const int want = kind == KIND_TAIL ? INT_MAX : pos;
    // KIND_TRUE_INDEX starts at the newest record of the history and so ignores a frozen view.
    const int start = kind == KIND_TRUE_INDEX ? h->curr_idx : alarm_time_histidx;
    int counter = -1;
    // True when the walk stops at slot i.
    auto stops_at = [&](int i) {
        if (!matches(rec[i])) return false;
        // Advances once for each matching slot, so the test must run exactly once per slot.
        ++counter;
        if (kind == KIND_SELECTED) return &rec[i] == alarm_curr_addr;
        return counter == want;
    };
    int stop = -1;
    if (start >= 0) {
        // The start is clamped because the stored slot may lie beyond the present record count.
        for (int i = std::min<int>(start, h->total_rec - 1); i >= 0 && stop < 0; --i)
            if (stops_at(i)) stop = i;
        // A ring that overwrites continues with its older records at the
        // top of the block; one that stops when full never wrapped.
        if (stop < 0 && wraps(alarm_data_info.group))
            for (int i = h->total_rec - 1; i > h->curr_idx && stop < 0; --i)
                if (stops_at(i)) stop = i;
    }
    switch (kind) {
    case KIND_TAIL:
        return counter;
    case KIND_SELECTED:
        return stop >= 0 ? counter : -1;
    default:
        return stop;
    }
}

// Refuses a group other than the one on display and leaves the list untouched.
int create_time_alarmdata(int group) {
    if (group != alarm_data_info.group) return -1;
    const ALARM_HIST_HEADER* h = header_of_list();
    if (h == nullptr) return -1;
    // Must be set before the tail search, which starts from this slot.
    alarm_time_histidx = h->curr_idx;
    alarm_time_tailidx = search_time_alarmdata(KIND_TAIL, 0);
    alarm_operated_idx = -1;
    // A rebuild during a pause moves the frozen view to the newest matching record and starts the
    // counts again; the pause itself stays on.
    if (alarm_pause_flag) {
        alarm_pause_index = search_time_alarmdata(KIND_INDEX, 0);
        zero_pause_counters();
    }
    clear_various_error(ERR_CLASS_ALARM_HIST);
    return 0;
}

// Returns a pointer into the history block itself, not a copy. The search has already checked the
// group and block, so the index can be used directly.
ALARM_HIST_RECORD* get_time_alarmdata_record(int pos) {
    if (pos < 0) return nullptr;
    const int index = search_time_alarmdata(KIND_INDEX, pos);
    if (index < 0) return nullptr;
    return &get_alarm_hist_record(alarm_data_info.group)[index];
}

const char* make_alarmdata_date(const DATETIME* t, int code) {
    // Years count from 2000, so tm_year 24 gives 24 and 2024. Months are printed as stored, so
    // January must be 1 and not 0 as in the C library's struct tm.
    const int yy = t->tm_year % 100, yyyy = t->tm_year + 2000, mm = t->tm_mon, dd = t->tm_mday;
    switch (code) {
    case 1:
        std::snprintf(alarm_date_text, sizeof alarm_date_text, "%02d/%02d/%02d", yy, mm, dd);
        break;
    case 2:
        // %02d sets a minimum width only, so the four-digit year prints in full.
        std::snprintf(alarm_date_text, sizeof alarm_date_text, "%02d/%02d/%02d", yyyy, mm, dd);
        break;
    case 3:
        std::snprintf(alarm_date_text, sizeof alarm_date_text, "%02d/%02d/%02d", mm, dd, yy);
        break;
    case 4:
        std::snprintf(alarm_date_text, sizeof alarm_date_text, "%02d/%02d/%02d", mm, dd, yyyy);
        break;
    case 5:
        std::snprintf(alarm_date_text, sizeof alarm_date_text, "%02d/%02d/%02d", dd, mm, yy);
        break;
    case 6:
        std::snprintf(alarm_date_text, sizeof alarm_date_text, "%02d/%02d/%02d", dd, mm, yyyy);
        break;
    case 7:
        std::snprintf(alarm_date_text, sizeof alarm_date_text, "%02d/%02d", mm, dd);
        break;
    case 8:
        std::snprintf(alarm_date_text, sizeof alarm_date_text, "%02d/%02d", dd, mm);
        break;
    default:
        // Other codes give an empty text and therefore a column width of 0.
        alarm_date_text[0] = '\0';
        break;
    }
    return alarm_date_text;
}

// Has its own buffer, apart from the date's, so that one row can hold both texts at once.
const char* make_alarmdata_time(const DATETIME* t, int code) {
    const int h = t->tm_hour, m = t->tm_min, s = t->tm_sec;
    switch (code) {
    case 1:
        std::snprintf(alarm_time_text, sizeof alarm_time_text, "%02d:%02d:%02d", h, m, s);
        break;
    case 2:
        std::snprintf(alarm_time_text, sizeof alarm_time_text, "%02d:%02d:%02d", hour12(h), m, s);
        break;
    case 3:
        std::snprintf(alarm_time_text, sizeof alarm_time_text, "%s %02d:%02d:%02d", am_pm(h), hour12(h), m, s);
        break;
    case 4:
        std::snprintf(alarm_time_text, sizeof alarm_time_text, "%02d:%02d", h, m);
        break;
    case 5:
        std::snprintf(alarm_time_text, sizeof alarm_time_text, "%02d:%02d", hour12(h), m);
        break;
    case 6:
        std::snprintf(alarm_time_text, sizeof alarm_time_text, "%s %02d:%02d", am_pm(h), hour12(h), m);
        break;
    default:
        alarm_time_text[0] = '\0';
        break;
    }
    return alarm_time_text;
}

// Measures the width by formatting a sample, which works because the fields are zero-padded: code
// 1 gives 8 and code 2 gives 10. The sample overwrites the shared date text, so a row fetched
// earlier must be used before this call.
int get_alarmdata_datecols() {
    if (alarm_data_info.mode != 0) return 0;
    const DATETIME sample{1, 1, 1, 1, 1, 1, 1};
    return static_cast<int>(std::strlen(make_alarmdata_date(&sample, alarm_data_info.format.time[0])));
}

// Works like the date width and overwrites the shared time text; code 3 gives 11, as in "AM
// 01:01:01".
int get_alarmdata_timecols() {
    if (alarm_data_info.mode != 0) return 0;
    const DATETIME sample{1, 1, 1, 1, 1, 1, 1};
    return static_cast<int>(std::strlen(make_alarmdata_time(&sample, alarm_data_info.format.time[1])));
}

const ALARM_DATA_TIME* get_time_alarmdata(int pos) {
    const ALARM_HIST_RECORD* rec = get_time_alarmdata_record(pos);
    if (rec == nullptr) return nullptr;
    const int p = rec->dev_bit & 0x0FFF;
    const int e = event_index_of_status(rec->status);
    // Guards the two table lookups below, where p and e serve as indexes.
    if (p >= ALARM_POINT_MAX || e < 0) return nullptr;
    const ALARM_POINT_INFO& point = alarm_point_info[p];
    const ALARM_EVENT_INFO& event = alarm_event_info[e];
    // The event picks the message variant as well as the colors, so one point can read differently
    // when triggered, recovered or acknowledged.
    alarm_time_data.mesg_info = &point.mesg_info[e];
    alarm_time_data.mesg_bmp = point.mesg_bmp[e];
    alarm_time_data.mesg_pack = point.mesg_pack[e];
    alarm_time_data.mesg_bmp_size = point.mesg_bmp_size;
    alarm_time_data.mesg_size = &point.mesg_size;
    alarm_time_data.mesg_ctbl = &point.mesg_ctbl[e];
    alarm_time_data.event_info = &event.event_info;
    alarm_time_data.event_bmp = event.event_bmp;
    alarm_time_data.event_pack = event.event_pack;
    alarm_time_data.event_bmp_size = event.event_bmp_size;
    alarm_time_data.event_size = &event.event_size;
    alarm_time_data.event_ctbl = &event.event_ctbl;
    const DATETIME* t = alarmtime_to_datetime(&rec->alarmtime);
    alarm_time_data.date = make_alarmdata_date(t, alarm_data_info.format.time[0]);
    alarm_time_data.time = make_alarmdata_time(t, alarm_data_info.format.time[1]);
    alarm_time_data.text_color = &event.text_color;
    alarm_time_data.back_color = &event.back_color;
    return &alarm_time_data;
}

// The tail was counted at the last build; each step of the paused view adds one row. A tail of 9
// with 3 steps and an over count of 1 gives 11.
int get_time_alarmdata_tailidx() { return alarm_time_tailidx + alarm_pause_up_cnt - alarm_pause_over_cnt; }

int set_time_alarmdata_curridx(int pos) {
    alarm_curr_addr = pos < 0 ? nullptr : get_time_alarmdata_record(pos);
    return 0;
}

int get_time_alarmdata_lastidx() {
    if (alarm_curr_addr == nullptr) return -1;
    return search_time_alarmdata(KIND_SELECTED, 0);
}

// After a delete at row 4, rows 0 to 3 stay as they are and rows from 4 on have moved up and need
// redrawing.
int check_time_alarmdata_changed(int pos) { return alarm_operated_idx == -1 || pos >= alarm_operated_idx ? 1 : 0; }

int get_time_point_number(int pos) {
    const ALARM_HIST_RECORD* rec = get_time_alarmdata_record(pos);
    // No mask is needed: the filter has passed only records whose top four bits are zero.
    return rec == nullptr ? -1 : rec->dev_bit;
}

BOOL is_created_time_alarmdata() { return alarm_time_histidx != -1 ? TRUE : FALSE; }

int clear_time_alarmdata() {
    alarm_time_histidx = -1;
    alarm_time_tailidx = -1;
    alarm_operated_idx = -1;
    alarm_pause_index = -1;
    alarm_curr_addr = nullptr;
    alarm_pause_flag = FALSE;
    zero_pause_counters();
    return 0;
}

// Returns a slot, not a list position. During a pause it looks at the live history and so can
// differ from the frozen start slot.
int get_alarmdata_latestidx() {
    if (alarm_data_info.mode != 0) return -1;
    return search_time_alarmdata(alarm_pause_flag ? KIND_TRUE_INDEX : KIND_INDEX, 0);
}

int set_alarmdata_pause(int pause) {
    const BOOL on = pause != 0 ? TRUE : FALSE;
    // Setting the same state again must not reset the counters, or the paused view would lose
    // track of how far it has moved.
    if (on == alarm_pause_flag) return 0;
    if (on) {
        // Looked up while the flag is still off, so the search starts at the view's own start slot
        // and gives the record now in row 0.
        alarm_pause_index = get_alarmdata_latestidx();
    } else {
        clear_various_error(ERR_CLASS_ALARM_HIST);
        alarm_pause_index = -1;
    }
    alarm_pause_flag = on;
    zero_pause_counters();
    return 0;
}

int get_alarmdata_pause() { return alarm_data_info.mode == 0 && alarm_pause_flag ? 1 : 0; }

// While paused this jumps to the newest records without ending the pause.
int refresh_alarmdata_pause_index() { return create_time_alarmdata(alarm_data_info.group); }

int up_alarmdata_pause_index(int count) {
    const ALARM_HIST_HEADER* h = header_of_list();
    if (h == nullptr) return 0;
    // Records beyond a full ring advance the view without counting as
    // scrolled in.
    while (alarm_pause_add_cnt > h->total_rec) {
        increment_alarmdata_pause_index();
        --alarm_pause_up_cnt;
        --alarm_pause_add_cnt;
    }
    int steps = 0;
    while (steps < count && increment_alarmdata_pause_index() == 0) ++steps;
    // May be fewer than count when the view has caught up with the added records.
    return steps;
}

int get_alarmdata_over_count() { return alarm_pause_over_cnt; }

int ack_alarmdata(int pos) {
    if (alarm_data_info.mode != 0) return -1;
    const int group = alarm_data_info.group;
    const int index = pos < 0 ? -1 : search_time_alarmdata(KIND_INDEX, pos);
    if (index < 0) return -1;
    ALARM_HIST_RECORD& rec = get_alarm_hist_record(group)[index];
    // Only a triggered record not yet acknowledged can be acknowledged, so a second press on the
    // same row adds nothing.
    if (rec.status != ALARM_STAT_TRIGGERED) return -1;
    rec.status = ALARM_STAT_TRIGGERED_ACK;
    mod_alarm_hist(group, index, &rec);
    if (add_alarm_hist(group, rec.dev_bit & 0x0FFF, ALARM_STAT_ACKNOWLEDGED) != 0) return -1;
    // Bit 2 stands for acknowledged events. If the list does not show them or is paused, it is not
    // rebuilt and -1 is returned, although the history has already been updated.
    if ((alarm_data_info.events & 0x04) == 0 || alarm_pause_flag) return -1;
    create_time_alarmdata(group);
    return 0;
}

int delete_alarmdata(int pos) {
    if (alarm_data_info.mode != 0 || alarm_pause_flag || pos < 0) return -1;
    const int group = alarm_data_info.group;
    const int index = search_time_alarmdata(KIND_INDEX, pos);
    if (index < 0 || delete_alarm_hist(group, index) != 0) return -1;
    create_time_alarmdata(group);
    // Must follow the rebuild, which resets this index to -1 and would make every row count as
    // changed.
    alarm_operated_idx = pos;
    return 0;
}
