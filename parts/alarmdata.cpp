// Alarm list data model: the list part's selection, its event and point
// tables filled by the screen compiler, and the dispatch of every row
// question to the mode's module.
#include "parts/alarmdata.h"

#include <algorithm>
#include <cstring>

#include "parts/alarmlist.h"
#include "store/machine_config.h"

// Holds the selection, event table and point table behind an alarm list and answers questions
// about its rows. The setters fill the tables; row queries pass the range tests and then switch on
// the mode to the time, frequency or occurrence functions, which do the row work. Mode and event
// bits must be set before the captions, messages, colours and formats, because those setters check
// or index by them. Rebuild calls act only on the group being shown, then redraw through the list
// widget.
ALARM_DATA_INFO alarm_data_info{};
ALARM_EVENT_INFO alarm_event_info[ALARM_EVENT_KINDS]{};
ALARM_POINT_INFO alarm_point_info[ALARM_POINT_MAX]{};
int16_t alarm_max_mes_width = 0;

namespace {

constexpr uchar MODE_TIME = 0;
constexpr uchar MODE_FREQ = 1;
constexpr uchar MODE_OCCUR = 2;

// The one record that get_alarmdata_guide fills and returns; the next successful call overwrites
// it.
ALARM_DATA_GUIDE alarm_guide_data{};

bool is_point(int point) { return point >= 0 && point < ALARM_POINT_MAX; }

// Event argument to event index; -1 refused.
int event_index_of(uint8_t event) {
    // Outside mode 0 the accepted event values share index 0, so one caption and one message slot
    // per point serve the whole list.
    if (alarm_data_info.mode != MODE_TIME) return event == 0 || event == 1 || event == 2 || event == 4 ? 0 : -1;
    // In mode 0 the event must be among the shown bits, so events has to be stored first. With
    // events 5, event 4 gives index 2 and event 2 is refused; event 3 passes this test but falls
    // to the default, since it is not a single bit.
    if ((event & alarm_data_info.events) == 0) return -1;
    switch (event) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        return -1;
    }
}

// A null table becomes an empty COLORTBL, so setting null also wipes a table stored earlier in
// that slot.
COLORTBL copy_ctbl(const COLORTBL* ctbl) { return ctbl == nullptr ? COLORTBL{} : *ctbl; }

// Modes 0 and 1 show a group; every mode needs watched points.
bool has_rows() {
    // Before anything is set, the zeroed selection names group 0; the zero count is what keeps the
    // list empty then.
    if (alarm_data_info.watch_cnt <= 0) return false;
    return alarm_data_info.mode == MODE_OCCUR || alarm_data_info.group >= 0;
}

// A tail index of -1 refuses every position, so an empty list needs no separate test.
bool is_row(int pos) { return has_rows() && pos >= 0 && pos <= get_alarmdata_tailidx(); }

int point_of_row(int pos) {
    switch (alarm_data_info.mode) {
    case MODE_TIME:
        // The low 12 bits are taken as the point number. A result of -1 would turn into 4095 here,
        // still above the 512 points, so the is_point test in get_alarmdata_guide refuses it.
        return get_time_point_number(pos) & 0x0FFF;
    case MODE_FREQ:
        return get_freq_point_number(pos);
    case MODE_OCCUR:
        return get_occur_point_number(pos);
    default:
        return -1;
    }
}

// Does nothing while alarmlist_partnum is non-zero. clear_memory_alarmdata relies on this test, as
// it makes none of its own.
void redraw_rows() {
    if (alarmlist_partnum != 0) return;
    alarmlist_draw(refresh_alarmlist(), 1);
}

}  // namespace

STATUS clear_alarmdata() {
    alarm_data_info = ALARM_DATA_INFO{};
    // The zeroed structure would select group 0, a valid group, so none has to be written
    // explicitly.
    alarm_data_info.group = -1;
    alarm_data_info.watch_cnt = 0;
    std::fill(std::begin(alarm_event_info), std::end(alarm_event_info), ALARM_EVENT_INFO{});
    std::fill(std::begin(alarm_point_info), std::end(alarm_point_info), ALARM_POINT_INFO{});
    alarm_max_mes_width = 0;
    clear_time_alarmdata();
    clear_freq_alarmdata();
    clear_occur_alarmdata();
    return OK;
}

// ---- setters ------------------------------------------------------------------------

int set_alarmdata_mode(uint8_t mode) {
    if (mode > MODE_OCCUR) return -1;
    alarm_data_info.mode = mode;
    return 0;
}

int set_alarmdata_group(uint8_t group) {
    // The range test comes first because the shift and the table index below depend on it. Group 3
    // needs bit 8 of the setting; a refused group leaves the previous group and device in place.
    if (group >= ALARM_GROUP_MAX || (machine_config.alarm_history.setting & (1u << group)) == 0) return -1;
    alarm_data_info.group = static_cast<signed char>(group);
    // This replaces any device stored by set_alarmdata_watch_device, so whichever of the two
    // setters runs last decides the watched device.
    alarm_data_info.watch_device = machine_config.alarm_history.group[group].watch_device;
    return 0;
}

int set_alarmdata_watch_device(const PLC_DEVICE* dev) {
    if (dev == nullptr) return -1;
    alarm_data_info.watch_device = *dev;
    return 0;
}

int set_alarmdata_watch_count(uint16_t count) {
    // The tables hold ALARM_POINT_MAX points whatever the screen data says.
    alarm_data_info.watch_cnt = static_cast<int16_t>(std::min<int>(count, ALARM_POINT_MAX));
    return 0;
}

int set_alarmdata_formattype(const uint8_t* type) {
    if (type == nullptr) return -1;
    // The two format bytes are kept only in mode 0. Mode 1 accepts the call without storing, and
    // mode 2 refuses it.
    if (alarm_data_info.mode == MODE_TIME) {
        alarm_data_info.format.time[0] = type[0];
        alarm_data_info.format.time[1] = type[1];
        return 0;
    }
    return alarm_data_info.mode == MODE_FREQ ? 0 : -1;
}

int set_alarmdata_events(uint8_t bits) {
    alarm_data_info.events = bits;
    return 0;
}

int set_alarmdata_level(uint8_t level) {
    alarm_data_info.device_level = level;
    return 0;
}

int set_alarmdata_event_color(const RGB* occur, const RGB* ret, const RGB* check, const RGB* back) {
    const RGB* text[ALARM_EVENT_KINDS] = {occur, ret, check};
    for (int i = 0; i < ALARM_EVENT_KINDS; ++i) {
        // Entries of events that are not shown stay untouched: with events 5 only indexes 0 and 2
        // get colours. A null colour likewise leaves the stored one as it is.
        if ((alarm_data_info.events & (1u << i)) == 0) continue;
        if (text[i] != nullptr) alarm_event_info[i].text_color = *text[i];
        if (back != nullptr) alarm_event_info[i].back_color = *back;
    }
    return 0;
}

int set_alarmdata_text_color(const RGB* text, const RGB* back) {
    if (text == nullptr || back == nullptr) return -1;
    alarm_event_info[0].text_color = *text;
    alarm_event_info[0].back_color = *back;
    return 0;
}

int set_alarmdata_guide_color(int point, const RGB* back) {
    if (!is_point(point) || back == nullptr) return -1;
    alarm_point_info[point].back_color = *back;
    return 0;
}

int set_alarmdata_event_bitmap(uint8_t event, const uchar* bmp, uchar bank, BOOL is_across) {
    const int e = event_index_of(event);
    if (e < 0) return -1;
    alarm_event_info[e].event_bmp = bmp;
    alarm_event_info[e].event_info = {is_across, bank};
    return 0;
}

int set_alarmdata_event_bmp_packed(uint8_t event, BOOL packed) {
    const int e = event_index_of(event);
    if (e < 0) return -1;
    alarm_event_info[e].event_pack = packed != 0 ? 1 : 0;
    return 0;
}

int set_alarmdata_event_bmp_ctbl(uint8_t event, const COLORTBL* ctbl) {
    const int e = event_index_of(event);
    if (e < 0) return -1;
    alarm_event_info[e].event_ctbl = copy_ctbl(ctbl);
    return 0;
}

int set_alarmdata_event_bmpsize(uint8_t event, SIZE size) {
    const int e = event_index_of(event);
    if (e < 0) return -1;
    alarm_event_info[e].event_size = size;
    return 0;
}

int set_alarmdata_message_bitmap(int point, uint8_t event, const uchar* bmp, uchar bank, BOOL is_across) {
    const int e = event_index_of(event);
    // Both indexes are checked before the first store, so a refused call changes nothing.
    if (!is_point(point) || e < 0) return -1;
    alarm_point_info[point].mesg_bmp[e] = bmp;
    alarm_point_info[point].mesg_info[e] = {is_across, bank};
    return 0;
}

int set_alarmdata_message_bmp_packed(int point, uint8_t event, BOOL packed) {
    const int e = event_index_of(event);
    if (!is_point(point) || e < 0) return -1;
    alarm_point_info[point].mesg_pack[e] = packed != 0 ? 1 : 0;
    return 0;
}

int set_alarmdata_message_bmp_ctbl(int point, uint8_t event, const COLORTBL* ctbl) {
    const int e = event_index_of(event);
    if (!is_point(point) || e < 0) return -1;
    alarm_point_info[point].mesg_ctbl[e] = copy_ctbl(ctbl);
    return 0;
}

int set_alarmdata_message_bmpsize(int point, uint8_t event, SIZE size) {
    if (!is_point(point) || event_index_of(event) < 0) return -1;
    // The event only has to be valid; the size is shared by all messages of the point, and the
    // last call wins.
    alarm_point_info[point].mesg_size = size;
    // The message column runs along the row: width in landscape, height in
    // portrait.
    const short along = is_vertical() ? size.height : size.width;
    // The maximum only grows until clear_alarmdata: sizes 120, 80 and 200 along the row leave 120,
    // 120 and 200. Giving a point a smaller size later does not lower it.
    alarm_max_mes_width = std::max<int16_t>(alarm_max_mes_width, along);
    return 0;
}

int set_alarmdata_guide_bitmap(int point, const uchar* bmp, uchar bank, BOOL is_across) {
    if (!is_point(point)) return -1;
    alarm_point_info[point].guide_bmp = bmp;
    alarm_point_info[point].guide_info = {is_across, bank};
    return 0;
}

int set_alarmdata_guide_bmp_packed(int point, BOOL packed) {
    if (!is_point(point)) return -1;
    alarm_point_info[point].guide_pack = packed != 0 ? 1 : 0;
    return 0;
}

int set_alarmdata_guide_bmp_ctbl(int point, const COLORTBL* ctbl) {
    if (!is_point(point)) return -1;
    alarm_point_info[point].guide_ctbl = copy_ctbl(ctbl);
    return 0;
}

int set_alarmdata_event_bmpbyte() {
    // Negative sides count as 0 before the cast, since -1 as unsigned would be 4294967295. A 64 by
    // 16 caption gives 1024; entries without a size give 0.
    for (auto& e : alarm_event_info)
        e.event_bmp_size = static_cast<uint32_t>(std::max<int>(e.event_size.width, 0)) *
                           static_cast<uint32_t>(std::max<int>(e.event_size.height, 0));
    return 0;
}

int set_alarmdata_message_bmpbyte() {
    // Only the watched points are computed, so count and message sizes must be set before. The cap
    // in set_alarmdata_watch_count keeps this index inside the table.
    for (int p = 0; p < alarm_data_info.watch_cnt; ++p) {
        ALARM_POINT_INFO& info = alarm_point_info[p];
        info.mesg_bmp_size = static_cast<uint32_t>(std::max<int>(info.mesg_size.width, 0)) *
                             static_cast<uint32_t>(std::max<int>(info.mesg_size.height, 0));
    }
    return 0;
}

// ---- queries ----------------------------------------------------------------------

int get_alarmdata_mode() { return alarm_data_info.mode; }
int get_alarmdata_group() { return alarm_data_info.group; }

const void* get_alarmdata(int pos) {
    // The range test uses the tail of the current mode, so the mode functions below are asked only
    // for positions from 0 to that tail.
    if (!is_row(pos)) return nullptr;
    switch (alarm_data_info.mode) {
    case MODE_TIME:
        return get_time_alarmdata(pos);
    case MODE_FREQ:
        return get_freq_alarmdata(pos);
    case MODE_OCCUR:
        return get_occur_alarmdata(pos);
    default:
        return nullptr;
    }
}

int get_alarmdata_tailidx() {
    switch (alarm_data_info.mode) {
    case MODE_TIME:
        return get_time_alarmdata_tailidx();
    case MODE_FREQ:
        return get_freq_alarmdata_tailidx();
    case MODE_OCCUR:
        return get_occur_alarmdata_tailidx();
    default:
        return -1;
    }
}

// The position goes on unchecked, unlike in get_alarmdata, so that -1 can reach the mode's
// function and drop the selection.
int set_alarmdata_curridx(int pos) {
    switch (alarm_data_info.mode) {
    case MODE_TIME:
        return set_time_alarmdata_curridx(pos);
    case MODE_FREQ:
        return set_freq_alarmdata_curridx(pos);
    case MODE_OCCUR:
        return set_occur_alarmdata_curridx(pos);
    default:
        return -1;
    }
}

int get_alarmdata_lastidx() {
    switch (alarm_data_info.mode) {
    case MODE_TIME:
        return get_time_alarmdata_lastidx();
    case MODE_FREQ:
        return get_freq_alarmdata_lastidx();
    case MODE_OCCUR:
        return get_occur_alarmdata_lastidx();
    default:
        return -1;
    }
}

int check_alarmdata_changed(int pos) {
    // A list without watched points or group reports no change and the mode is not asked.
    if (!has_rows()) return 0;
    switch (alarm_data_info.mode) {
    case MODE_TIME:
        return check_time_alarmdata_changed(pos);
    case MODE_FREQ:
        return check_freq_alarmdata_changed(pos);
    case MODE_OCCUR:
        return check_occur_alarmdata_changed(pos);
    default:
        return 0;
    }
}

int get_alarmdata_eventmaxsize(SIZE* size) {
    if (size == nullptr) return -1;
    *size = SIZE{0, 0};
    // Captions of 40 by 20 and 30 by 24 give 40 by 24, a size that no single caption needs to
    // have. With no captions set the result is 0 by 0.
    for (const auto& e : alarm_event_info) {
        size->width = std::max(size->width, e.event_size.width);
        size->height = std::max(size->height, e.event_size.height);
    }
    return 0;
}

int get_alarmdata_max_message() { return alarm_max_mes_width; }

const ALARM_DATA_GUIDE* get_alarmdata_guide(int pos) {
    if (!is_row(pos)) return nullptr;
    const int p = point_of_row(pos);
    // A point can lie inside the table yet beyond the watched count; its entry does not belong to
    // this list and gives no guidance.
    if (!is_point(p) || p >= alarm_data_info.watch_cnt) return nullptr;
    const ALARM_POINT_INFO& info = alarm_point_info[p];
    alarm_guide_data.bmp_info = info.guide_info;
    alarm_guide_data.bmp = info.guide_bmp;
    alarm_guide_data.pack = info.guide_pack;
    // The colour and colour table are pointers into the point table, not copies, so later setters
    // or clear_alarmdata change what the caller sees through them.
    alarm_guide_data.back_color = &info.back_color;
    alarm_guide_data.point_num = static_cast<int16_t>(p);
    alarm_guide_data.ctbl = &info.guide_ctbl;
    return &alarm_guide_data;
}

BOOL is_created_alarmdata() {
    if (alarm_data_info.mode == MODE_TIME) return is_created_time_alarmdata();
    return get_alarmdata_tailidx() >= 0 ? TRUE : FALSE;
}

// ---- rebuilds ---------------------------------------------------------------------

int create_alarmdata(int group) {
    // Returns 0 here and on pause without building, so 0 does not prove that rows were rebuilt.
    // Mode 2 leaves at this line, which is why two builders are enough below.
    if (alarm_data_info.mode == MODE_OCCUR || !has_rows() || group != alarm_data_info.group) return 0;
    if (alarm_pause_flag) return 0;
    return alarm_data_info.mode == MODE_TIME ? create_time_alarmdata(group) : create_freq_alarmdata(group);
}

int refresh_alarmdata(int group) {
    // The part number is tested before building, so while it is non-zero the rows are not even
    // rebuilt.
    if (alarm_data_info.mode == MODE_OCCUR || alarmlist_partnum != 0 || alarm_pause_flag ||
        group != alarm_data_info.group)
        return 0;
    // A failed build returns before the redraw, so the rows already on the screen are not drawn
    // again.
    if (create_alarmdata(group) != 0) return -1;
    redraw_rows();
    return 0;
}

int clear_memory_alarmdata(int group) {
    // The builders are called directly below because create_alarmdata would return early during a
    // pause. The part number is not tested here: the rows are rebuilt even when it is non-zero,
    // and only the drawing is left out.
    if (alarm_data_info.mode == MODE_OCCUR || !has_rows() || group != alarm_data_info.group) return 0;
    // The cleared history empties the list even while it is paused.
    const int result =
        alarm_data_info.mode == MODE_TIME ? create_time_alarmdata(group) : create_freq_alarmdata(group);
    if (result != 0) return -1;
    redraw_rows();
    return 0;
}
