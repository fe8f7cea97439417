// Alarm history: blocks, edge detection and the ring operations.
//
// Every change is written through to MRAM in an order that a power cut
// between two writes cannot turn into a wrong ring: a new record's slot
// before the header that makes it the newest, a cleared header before the
// slots it gives up, and a deletion's moved records before the header that
// drops the last slot.
#include "parts/alarm_hist.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "logging/data_logging.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_sd.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/hold_device.h"
#include "store/machine_config.h"
#include "store/mram.h"

namespace {

constexpr char ALARM_HIST_ID[HIST_HEADER_ID_LEN] = {'a', 'l', 'a', 'r', 'm', 'd', 'a', 't'};
constexpr int ERR_CLASS_ALARM_HIST = 9;
constexpr errcd_t ERR_ALARM_LIST_OVERWRITTEN = 0x0101;
constexpr uint8_t RECORD_INFO_STOP_WHEN_FULL = 0x80;
constexpr uint8_t SETTING_CTRL_DEVICE = 0x80;

typedef struct _ALARM_HIST_DEVICE {
    uint16_t last_val[64];   // bit states of the last check
    uint16_t curr_val[64];   // bit states read now
    uint16_t bkup_val[64];   // bit states kept at a stop or a clear
    int16_t bits;            // watch_cnt
    uint8_t len;             // bytes read: bits / 8 rounded up
} ALARM_HIST_DEVICE;

typedef struct _ALARM_HIST_INFO {
    uint8_t started[ALARM_WATCH_MAX];  // the bit is watched
    uint8_t status[ALARM_WATCH_MAX];   // last event recorded: 1, 2 or 255
} ALARM_HIST_INFO;

std::array<ALARM_HIST_HEADER*, ALARM_GROUP_MAX> alarm_hist_header{};
std::array<ALARM_HIST_RECORD*, ALARM_GROUP_MAX> alarm_hist_record{};
std::array<int32_t, ALARM_GROUP_MAX> offset_alarm_hist_header{};
std::array<int32_t, ALARM_GROUP_MAX> offset_alarm_hist_record{};
std::array<ALARM_HIST_DEVICE, ALARM_GROUP_MAX> alarm_hist_device{};
std::array<ALARM_HIST_INFO, ALARM_GROUP_MAX> alarm_hist_info{};
std::array<int16_t, ALARM_GROUP_MAX> alarm_device_changed{};
// Slots of each group's block as the configuration gave them at start: the
// one bound of every ring index. The header in the history area is a
// writable device (the "?" protocol writes it as words) and is checked
// against these before each use.
std::array<int16_t, ALARM_GROUP_MAX> alarm_hist_slots{};

DATETIME datetime_of_alarm{};
ALARMTIME alarmtime_of_datetime{};

bool has_block(int group) {
    return group >= 0 && group < ALARM_GROUP_MAX && alarm_hist_header[group] != nullptr;
}

const ALARM_GROUP& config_of(int group) { return machine_config.alarm_history.group[group]; }
bool has_ctrl_device() { return (machine_config.alarm_history.setting & SETTING_CTRL_DEVICE) != 0; }
bool stops_when_full(int group) { return (config_of(group).record_info & RECORD_INFO_STOP_WHEN_FULL) != 0; }

void write_header(int group) {
    write_history_area(alarm_hist_header[group], offset_alarm_hist_header[group], sizeof(ALARM_HIST_HEADER));
}

// Slots first to last (inclusive) of the group, as one write.
void write_slots(int group, int first, int last) {
    if (last < first) return;
    const int32_t size = static_cast<int32_t>(sizeof(ALARM_HIST_RECORD));
    write_history_area(&alarm_hist_record[group][first], offset_alarm_hist_record[group] + first * size,
                       (last - first + 1) * size);
}

int bit_of(const uint16_t* words, int b) {
    auto bytes = reinterpret_cast<const uint8_t*>(words);
    return (bytes[b / 8] >> (b % 8)) & 1;
}

// The slot is one of the ring's records.
bool holds_record(const ALARM_HIST_HEADER& h, int slot) {
    if (slot < 0 || slot >= h.total_rec || h.curr_rec <= 0 || h.curr_idx < 0) return false;
    const int oldest = ((h.curr_idx - h.curr_rec + 1) % h.total_rec + h.total_rec) % h.total_rec;
    return ((slot - oldest) % h.total_rec + h.total_rec) % h.total_rec < h.curr_rec;
}

// A header that belongs to the group as configured and whose indexes name
// slots of its block; anything else is old bytes of another layout, or
// words written into the block from outside.
bool is_intact(const ALARM_HIST_HEADER& h, int group) {
    const int16_t total = alarm_hist_slots[group];
    if (std::memcmp(h.id, ALARM_HIST_ID, sizeof h.id) != 0 || h.group_num != group || h.total_rec != total)
        return false;
    if (h.curr_rec < 0 || h.curr_rec > total || h.curr_idx < -1 || h.curr_idx >= total) return false;
    return h.curr_rec == 0 || h.curr_idx >= 0;
}

// The group's header, checked before it is used: a header that is not
// intact is dealt with as the start-up does (the group's block is
// cleared, and an export of it ends with the rows it has written). Null
// without a block.
ALARM_HIST_HEADER* checked_header(int group) {
    if (!has_block(group)) return nullptr;
    if (!is_intact(*alarm_hist_header[group], group)) {
        clear_alarm_hist(group);
        set_clear_idx_alarm_sd(group);
    }
    return alarm_hist_header[group];
}

// The event of bit b that changed to v, after the bit's watch state has
// been stepped; 0 none.
int event_of(int group, int b, int v) {
    ALARM_HIST_INFO& info = alarm_hist_info[group];
    const uint8_t level = config_of(group).device_level;
    if (!info.started[b]) {
        if (level == 2 && v == 1) info.started[b] = 1;
        if (level == 3 && v == 0) {
            info.started[b] = 1;
            return ALARM_STAT_RECOVERED;
        }
        return 0;
    }
    // Levels 0 and 2 are in alarm while the bit is off, 1 and 3 while on.
    const int alarm_value = (level == 1 || level == 3) ? 1 : 0;
    int result = v == alarm_value ? ALARM_STAT_TRIGGERED : ALARM_STAT_RECOVERED;
    if (result == ALARM_STAT_RECOVERED && (info.status[b] == ALARM_STAT_NONE || is_clear_alarm_memory(group)))
        result = ALARM_STAT_NONE;
    info.status[b] = static_cast<uint8_t>(result);
    return result == ALARM_STAT_NONE ? 0 : result;
}

bool keeps(int group, int status) {
    const uint8_t info = config_of(group).record_info;
    switch (status) {
    case ALARM_STAT_TRIGGERED:
        return (info & 0x01) != 0;
    case ALARM_STAT_RECOVERED:
        return (info & 0x02) != 0;
    case ALARM_STAT_ACKNOWLEDGED:
        return (info & 0x04) != 0;
    default:
        return false;
    }
}

bool is_list_paused_on(int group) { return alarm_pause_flag && get_alarmdata_group() == group; }

}  // namespace

DATETIME* alarmtime_to_datetime(const ALARMTIME* t) {
    datetime_of_alarm = DATETIME{t->sec, t->min, t->hour, t->day, t->mon, t->year, 0};
    return &datetime_of_alarm;
}

ALARMTIME* datetime_to_alarmtime(const DATETIME* t) {
    alarmtime_of_datetime = ALARMTIME{t->tm_mon, t->tm_year, t->tm_hour, t->tm_mday, t->tm_sec, t->tm_min};
    return &alarmtime_of_datetime;
}

STATUS init_alarm_hist() {
    init_request_write_alarm_sd();
    set_power_on_saving_sd_alarm_history(0);
    bool cut_export = false;
    for (int g = 0; g < ALARM_GROUP_MAX; ++g) {
        alarm_hist_header[g] = nullptr;
        alarm_hist_record[g] = nullptr;
        alarm_hist_device[g] = ALARM_HIST_DEVICE{};
        alarm_device_changed[g] = 0;
        alarm_hist_slots[g] = 0;
        uint8_t* block = get_alarm_hist_address(g);
        if (block == nullptr) continue;
        alarm_hist_header[g] = reinterpret_cast<ALARM_HIST_HEADER*>(block);
        alarm_hist_record[g] = reinterpret_cast<ALARM_HIST_RECORD*>(block + sizeof(ALARM_HIST_HEADER));
        offset_alarm_hist_header[g] = get_hist_offset(block);
        offset_alarm_hist_record[g] = offset_alarm_hist_header[g] + static_cast<int32_t>(sizeof(ALARM_HIST_HEADER));

        const ALARM_GROUP& grp = config_of(g);
        // The header counts slots in 16 bits.
        alarm_hist_slots[g] = static_cast<int16_t>(std::min<int>(grp.rec_cnt, INT16_MAX));
        // The load clamps the count; the watch tables hold no more either.
        const int bits = std::clamp<int>(grp.watch_cnt, 0, ALARM_WATCH_MAX);
        alarm_hist_device[g].bits = static_cast<int16_t>(bits);
        alarm_hist_device[g].len = static_cast<uint8_t>((bits + 7) / 8);

        if (is_first_power_on() || !is_intact(*alarm_hist_header[g], g)) {
            clear_alarm_hist(g);
            init_writing_alarm_sd();
        } else if (is_writing_alarm_sd()) {
            cut_export = true;
        }
    }
    // An export was cut by a power loss: it starts over, once every group's
    // block is laid out (its snapshot reads the export group's header).
    if (cut_export) {
        init_writing_alarm_sd();
        request_save_sd_alarm_history(get_alarm_sd_group_no());
        set_power_on_saving_sd_alarm_history(1);
    }
    return OK;
}

STATUS init_alarm_info() {
    for (int g = 0; g < ALARM_GROUP_MAX; ++g) {
        if (!is_alarm_hist_group(g)) continue;
        const uint8_t level = config_of(g).device_level;
        ALARM_HIST_INFO& info = alarm_hist_info[g];
        std::memset(info.started, level == 0 || level == 1 ? 1 : 0, sizeof info.started);
        std::memset(info.status, ALARM_STAT_NONE, sizeof info.status);
    }
    return OK;
}

int check_alarm_device(int group) {
    if (!has_block(group)) return -1;
    ALARM_HIST_DEVICE& dev = alarm_hist_device[group];
    const PLC_DEVICE watch = get_compatible_device(&config_of(group).watch_device);
    if (alarm_device_changed[group]) {
        alarm_device_changed[group] = 0;
    } else if (!is_changed_device_value_(&watch, dev.len, FALSE, FALSE)) {
        return 0;
    }
    if (dev.len == 0 || get_device_value(&watch, dev.curr_val, 1, dev.len, 0) != OK) return 0;
    if (!is_system_started()) {
        refresh_alarm_values(group);
        refresh_alarm_info(group);
    }
    bool added = false;
    for (int b = 0; b < dev.bits; ++b) {
        const int v = bit_of(dev.curr_val, b);
        if (bit_of(dev.last_val, b) == v) continue;
        const int event = event_of(group, b, v);
        if (event != 0 && add_alarm_hist(group, b, event) == 0) added = true;
    }
    std::memcpy(dev.last_val, dev.curr_val, dev.len);
    if (added) refresh_alarmdata(group);
    return 0;
}

int add_alarm_hist(int group, int bit, int status) {
    if (!has_block(group) || !keeps(group, status)) return -1;
    ALARM_HIST_HEADER& h = *checked_header(group);
    if (h.curr_rec + 1 >= h.total_rec && has_ctrl_device()) set_alarm_memory_over(group);
    if (h.curr_rec < h.total_rec) {
        ++h.curr_rec;
    } else {
        if (stops_when_full(group)) return -1;
        if (is_list_paused_on(group)) ++alarm_pause_over_cnt;
    }
    // A ring that stops when full never wraps while it has a free slot after
    // the newest; the wrap is still taken so that a slot past the block is
    // never written.
    if (h.curr_idx + 1 >= h.total_rec) h.curr_idx = -1;
    ++h.curr_idx;

    ALARM_HIST_RECORD& rec = alarm_hist_record[group][h.curr_idx];
    rec = ALARM_HIST_RECORD{};
    rec.dev_bit = static_cast<uint16_t>(bit);
    rec.status = static_cast<uint8_t>(status);
    rec.alarmtime = *datetime_to_alarmtime(&machine_info.systime);
    write_slots(group, h.curr_idx, h.curr_idx);
    write_header(group);

    if (is_list_paused_on(group)) ++alarm_pause_add_cnt;
    check_alarm_hist_overwritten(group);
    set_add_idx_alarm_sd(group, h.curr_idx);
    return 0;
}

int delete_alarm_hist(int group, int slot) {
    if (checked_header(group) == nullptr || !holds_record(*alarm_hist_header[group], slot)) return -1;
    ALARM_HIST_HEADER& h = *alarm_hist_header[group];
    ALARM_HIST_RECORD* r = alarm_hist_record[group];
    const int total = h.total_rec;
    const int newest = h.curr_idx;
    const size_t size = sizeof(ALARM_HIST_RECORD);
    if (slot <= newest) {
        std::memmove(&r[slot], &r[slot + 1], size * static_cast<size_t>(newest - slot));
        write_slots(group, slot, newest - 1);
    } else {
        // The older part of a wrapped ring: close the gap up to the block's
        // end, bring slot 0 round to the last slot, then close up to the
        // newest.
        std::memmove(&r[slot], &r[slot + 1], size * static_cast<size_t>(total - 1 - slot));
        write_slots(group, slot, total - 2);
        r[total - 1] = r[0];
        write_slots(group, total - 1, total - 1);
        std::memmove(&r[0], &r[1], size * static_cast<size_t>(newest));
        write_slots(group, 0, newest - 1);
    }
    h.curr_idx = static_cast<int16_t>(newest == 0 && h.curr_rec > 1 ? total - 1 : newest - 1);
    --h.curr_rec;
    write_header(group);
    r[newest] = ALARM_HIST_RECORD{};
    r[newest].status = ALARM_STAT_NONE;
    write_slots(group, newest, newest);

    if (has_ctrl_device()) cancel_alarm_memory_over(group);
    set_del_idx_alarm_sd(group, slot);
    return 0;
}

int mod_alarm_hist(int group, int slot, const ALARM_HIST_RECORD* record) {
    if (!has_block(group) || slot < 0 || slot >= alarm_hist_slots[group] || record == nullptr) return -1;
    const int32_t size = static_cast<int32_t>(sizeof(ALARM_HIST_RECORD));
    write_history_area(record, offset_alarm_hist_record[group] + slot * size, size);
    return 0;
}

ALARM_HIST_HEADER* get_alarm_hist_header(int group) {
    const RUN_MODE mode = machine_info.run_mode;
    if (mode == RUNMODE_SYSMENU || mode == RUNMODE_SD_MENU || mode == RUNMODE_SET_ENV || mode == RUNMODE_SET_SHUKKA)
        return nullptr;
    if (!has_block(group)) {
        put_message("ALARM_HIST_HEADER: invalid group(=%d)", group);
        return nullptr;
    }
    return checked_header(group);
}

ALARM_HIST_RECORD* get_alarm_hist_record(int group) { return has_block(group) ? alarm_hist_record[group] : nullptr; }

int get_alarm_hist_curr_rec(int group, int16_t* count) {
    if (checked_header(group) == nullptr) return -1;
    *count = alarm_hist_header[group]->curr_rec;
    return 0;
}

int clear_alarm_hist(int group) {
    if (!has_block(group)) return -1;
    ALARM_HIST_HEADER& h = *alarm_hist_header[group];
    std::memcpy(h.id, ALARM_HIST_ID, sizeof h.id);
    h.group_num = static_cast<int16_t>(group);
    const int16_t total = alarm_hist_slots[group];
    h.total_rec = total;
    h.curr_rec = 0;
    h.curr_idx = -1;
    write_header(group);
    std::memset(alarm_hist_record[group], 0, sizeof(ALARM_HIST_RECORD) * static_cast<size_t>(total));
    write_slots(group, 0, total - 1);
    return 0;
}

int clear_alarm_info(int group) {
    if (group < 0 || group >= ALARM_GROUP_MAX) return -1;
    std::memset(alarm_hist_info[group].status, ALARM_STAT_NONE, sizeof alarm_hist_info[group].status);
    return 0;
}

int escape_alarm_values(int group) {
    if (group < 0 || group >= ALARM_GROUP_MAX) return -1;
    ALARM_HIST_DEVICE& dev = alarm_hist_device[group];
    std::memcpy(dev.bkup_val, dev.curr_val, ALARM_WATCH_WORDS * sizeof(uint16_t));
    return 0;
}

int clear_alarm_values(int group, int cleared) {
    if (group < 0 || group >= ALARM_GROUP_MAX) return -1;
    ALARM_HIST_DEVICE& dev = alarm_hist_device[group];
    if (cleared == 0) {
        std::memcpy(dev.last_val, dev.bkup_val, ALARM_WATCH_WORDS * sizeof(uint16_t));
        return 0;
    }
    const uint8_t level = config_of(group).device_level;
    const uint16_t no_alarm = level == 1 || level == 3 ? 0x0000 : 0xFFFF;
    for (int i = 0; i < ALARM_WATCH_WORDS; ++i) dev.last_val[i] = no_alarm;
    return 0;
}

int refresh_alarm_values(int group) {
    if (group < 0 || group >= ALARM_GROUP_MAX) return -1;
    ALARM_HIST_DEVICE& dev = alarm_hist_device[group];
    for (int i = 0; i < ALARM_WATCH_WORDS; ++i) dev.last_val[i] = static_cast<uint16_t>(~dev.curr_val[i]);
    return 0;
}

int refresh_alarm_info(int group) {
    if (group < 0 || group >= ALARM_GROUP_MAX) return -1;
    const ALARM_HIST_DEVICE& dev = alarm_hist_device[group];
    const uint8_t level = config_of(group).device_level;
    ALARM_HIST_INFO& info = alarm_hist_info[group];
    for (int b = 0; b < dev.bits && b < ALARM_WATCH_MAX; ++b) {
        const int v = bit_of(dev.curr_val, b);
        info.started[b] = level == 2 ? v == 1 : level == 3 ? v == 0 : 1;
    }
    return 0;
}

int refresh_alarm_device(int group) {
    if (!has_block(group)) return -1;
    // The bits as they are now: a bit that changed in the same read as the
    // clear must not look unchanged against a base built from older states.
    ALARM_HIST_DEVICE& dev = alarm_hist_device[group];
    const PLC_DEVICE watch = get_compatible_device(&config_of(group).watch_device);
    if (dev.len != 0) get_device_value(&watch, dev.curr_val, 1, dev.len, 0);
    refresh_alarm_values(group);
    refresh_alarm_info(group);
    alarm_device_changed[group] = 1;
    return check_alarm_device(group);
}

int set_alarm_device_changed(int group) {
    if (!has_block(group)) return -1;
    const PLC_DEVICE watch = get_compatible_device(&config_of(group).watch_device);
    const int words = (alarm_hist_device[group].len + 1) / 2;
    for (int i = 0; i < words; ++i) {
        PLC_DEVICE word = watch;
        set_dev_addr(&word, get_dev_addr(&watch) + static_cast<uint32_t>(i));
        set_device_changed(&word, 1);
    }
    return 0;
}

int check_alarm_memory_over(int group) {
    if (checked_header(group) == nullptr) return -1;
    const ALARM_HIST_HEADER& h = *alarm_hist_header[group];
    if (h.curr_rec < h.total_rec) return -1;
    if (has_ctrl_device()) set_alarm_memory_over(group);
    return 0;
}

int check_alarm_hist_overwritten(int group) {
    if (checked_header(group) == nullptr || !is_list_paused_on(group) || stops_when_full(group)) return 0;
    const ALARM_HIST_HEADER& h = *alarm_hist_header[group];
    if (h.curr_rec < h.total_rec || h.curr_idx + 1 == h.total_rec) return 0;
    int added = get_alarmdata_latestidx() - alarm_pause_index;
    if (added < 0) added += h.total_rec;
    if (added <= 0) return 0;
    const int rows = alarmlist_common.rows;
    if (h.total_rec - rows < alarmlist_index || h.total_rec - (rows + alarmlist_index - 1) <= added) {
        err_code_table[ERR_CLASS_ALARM_HIST] = ERR_ALARM_LIST_OVERWRITTEN;
        raise_various_error(ERR_CLASS_ALARM_HIST);
    }
    return 0;
}
