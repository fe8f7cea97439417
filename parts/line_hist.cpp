// Line-graph history: blocks, sampling and the ring.
//
// A new sample's slot is written through before the header that makes it
// the newest, and a cleared header before the slots it gives up, so that a
// power cut between two writes leaves a ring whose newest slot holds a
// sample that was really added.
#include "parts/line_hist.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/diag.h"
#include "kernel/panel_main.h"
#include "kernel/timer_mng.h"
#include "parts/line_ctrl.h"
#include "parts/linegraph.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/station_error.h"
#include "store/machine_config.h"
#include "store/mram.h"

namespace {

constexpr char LINE_HIST_ID[HIST_HEADER_ID_LEN] = {'l', 'i', 'n', 'e', 'g', 'r', 'a', 'p'};
constexpr uint8_t SETTING_CTRL_DEVICE = 0x80;
constexpr uint8_t TRIGGER_TIMER = 0;     // sample by the group's timer
constexpr uint8_t TRIGGER_ON_OFF = 0x11; // sample when the trigger bit turns off

typedef struct _LINE_HIST_DEVICE {
    int size;  // bytes of one value
    int len;   // bytes of one sample: channels x size
} LINE_HIST_DEVICE;

typedef struct _LINE_HIST_INFO {
    BOOL start;                // the trigger is armed
    TIMER_ID timer;            // sampling timer, -1 none
    std::atomic<int> add_cnt;  // samples added since the line graph took the count
} LINE_HIST_INFO;

std::array<LINE_HIST_HEADER*, LINE_GROUP_MAX> line_hist_header{};
std::array<uint8_t*, LINE_GROUP_MAX> line_hist_record{};
std::array<int32_t, LINE_GROUP_MAX> offset_line_hist_header{};
std::array<int32_t, LINE_GROUP_MAX> offset_line_hist_record{};
std::array<LINE_HIST_DEVICE, LINE_GROUP_MAX> line_hist_device{};
std::array<LINE_HIST_INFO, LINE_GROUP_MAX> line_hist_info{};
// Slots of each enabled group's block as the configuration gave them at
// start: the one bound of every ring index. The header in the history
// area is a writable device (the "?" protocol writes it as words): the
// main loop checks it against these before each use, the line-graph
// thread bounds what it reads by them.
std::array<int16_t, LINE_GROUP_MAX> line_hist_slots{};

bool is_group(int group) { return group >= 0 && group < LINE_GROUP_MAX; }
bool has_block(int group) { return is_group(group) && line_hist_record[group] != nullptr; }
const LINE_GROUP& config_of(int group) { return machine_config.line_history.group[group]; }
bool has_ctrl_device() { return (machine_config.line_history.setting & SETTING_CTRL_DEVICE) != 0; }

void write_header(int group) {
    write_history_area(line_hist_header[group], offset_line_hist_header[group], sizeof(LINE_HIST_HEADER));
}

void write_slot(int group, int slot) {
    const int len = line_hist_device[group].len;
    write_history_area(line_hist_record[group] + slot * len, offset_line_hist_record[group] + slot * len, len);
}

bool is_intact(const LINE_HIST_HEADER& h, int group) {
    const int16_t total = line_hist_slots[group];
    if (std::memcmp(h.id, LINE_HIST_ID, sizeof h.id) != 0 || h.group_num != group || h.total_rec != total) return false;
    if (h.curr_rec < 0 || h.curr_rec > total || h.curr_idx < -1 || h.curr_idx >= total) return false;
    return h.curr_rec == 0 || h.curr_idx >= 0;
}

// The enabled group's header, checked before the main loop uses it: one
// that is not intact is dealt with as the start-up does (the group's
// block is cleared). Null without a block.
LINE_HIST_HEADER* checked_header(int group) {
    if (!has_block(group)) return nullptr;
    if (!is_intact(*line_hist_header[group], group)) {
        clear_line_hist(group);
        set_linedata_changed_hist(group, 1);
    }
    return line_hist_header[group];
}

// The sample as the device cache holds it in the PLC's order, turned into
// the panel's order: by the active driver's flags, or both orders when no
// driver is loaded; 2-byte values never change their word order.
void to_panel_order(int group, uint8_t* slot) {
    const LINE_HIST_DEVICE& dev = line_hist_device[group];
    const PLC_DRIVER* drv = get_active_plc_driver();
    const uint8_t byte_order = drv != nullptr ? drv->byte_order : 1;
    const uint8_t word_order = dev.size == 4 ? (drv != nullptr ? drv->word_order : 1) : 0;
    if (byte_order != 1 && word_order != 1) return;
    // swap_value_area works on whole words and 32-bit units: the sample is
    // whole values of 2 or 4 bytes.
    std::array<uint8_t, 256 * 4> raw{};
    if (dev.len <= 0 || static_cast<size_t>(dev.len) > raw.size()) return;
    std::memcpy(raw.data(), slot, static_cast<size_t>(dev.len));
    swap_value_area(slot, raw.data(), byte_order, word_order, dev.len);
}

bool is_com_error_of(const PLC_DEVICE* dev) {
#ifndef PLC_IFACE_OLD
    return is_occured_com_error(get_dev_model_index(dev), get_dev_plc_index(dev));
#else
    return is_occured_com_error(get_dev_unit_no(dev));
#endif
}

}  // namespace

STATUS init_line_hist() {
    for (int g = 0; g < LINE_GROUP_MAX; ++g) {
        line_hist_header[g] = nullptr;
        line_hist_record[g] = nullptr;
        line_hist_device[g] = LINE_HIST_DEVICE{};
        line_hist_slots[g] = 0;
        uint8_t* block = get_line_hist_address(g);
        if (block == nullptr) continue;
        line_hist_header[g] = reinterpret_cast<LINE_HIST_HEADER*>(block);
        offset_line_hist_header[g] = get_hist_offset(block);
        offset_line_hist_record[g] = offset_line_hist_header[g] + static_cast<int32_t>(sizeof(LINE_HIST_HEADER));
        if (!is_line_hist_group(g)) continue;
        line_hist_record[g] = block + sizeof(LINE_HIST_HEADER);

        const LINE_GROUP& grp = config_of(g);
        // The header counts slots in 16 bits.
        line_hist_slots[g] = static_cast<int16_t>(std::min<int>(grp.rec_cnt, INT16_MAX));
        line_hist_device[g].size = get_graph_datasize(grp.data_type);
        line_hist_device[g].len = static_cast<uint8_t>(grp.ch_cnt) * line_hist_device[g].size;
        if (is_first_power_on() || !is_intact(*line_hist_header[g], g)) clear_line_hist(g);
    }
    return OK;
}

STATUS init_line_info() {
    for (int g = 0; g < LINE_GROUP_MAX; ++g) {
        LINE_HIST_INFO& info = line_hist_info[g];
        info.start = FALSE;
        info.timer = -1;
        info.add_cnt.store(0);
        if (!is_line_hist_group(g)) continue;
        const LINE_GROUP& grp = config_of(g);
        // An interval below one second gives no timer: the group is never
        // sampled by time.
        if (grp.trigger_joken == TRIGGER_TIMER && grp.trigger.sampling_sec > 0)
            info.timer = start_expire_timer(TIMER_CYCLIC, TIMER_COUNT(grp.trigger.sampling_sec) * 1000);
    }
    return OK;
}

int watch_line_sampling() {
    for (int g = 0; g < LINE_GROUP_MAX; ++g) {
        if (!has_block(g) || is_stop_line_watch(g)) continue;
        const TIMER_ID timer = line_hist_info[g].timer;
        if (timer >= 0 && is_expired_timer(timer)) get_line_sampling_value(g);
    }
    return 0;
}

int get_line_sampling_value(int group) {
    if (!has_block(group)) return -1;
    const PLC_DEVICE watch = get_compatible_device(&config_of(group).watch_device);
    const int len = line_hist_device[group].len;
    if (is_com_error_of(&watch) || len <= 0) return add_line_hist(group, nullptr, 1);
    // The sample exactly as the cache holds it; a range the cache does not
    // hold gives an empty sample.
    std::array<uint8_t, 256 * 4> raw{};
    if (static_cast<size_t>(len) > raw.size() || get_device_value(&watch, raw.data(), 1, len, 0) != OK)
        return add_line_hist(group, nullptr, 1);
    return add_line_hist(group, raw.data(), 0);
}

int add_line_hist(int group, const uint8_t* src, int no_data) {
    if (!has_block(group)) return -1;
    LINE_HIST_HEADER& h = *checked_header(group);
    if (h.curr_rec + 1 >= h.total_rec && has_ctrl_device()) set_line_memory_over(group);
    if (h.curr_rec < h.total_rec) ++h.curr_rec;
    // Taken whenever the next slot lies past the block, so that no slot
    // outside it is ever written.
    if (h.curr_idx + 1 >= h.total_rec) h.curr_idx = -1;
    ++h.curr_idx;
    line_hist_info[group].add_cnt.fetch_add(1);

    const int len = line_hist_device[group].len;
    uint8_t* slot = line_hist_record[group] + h.curr_idx * len;
    if (no_data || src == nullptr) {
        std::memset(slot, 0, static_cast<size_t>(len));
    } else {
        std::memcpy(slot, src, static_cast<size_t>(len));
        if ((config_of(group).watch_device.dev_type & DEVTYPE_INTERNAL) == 0) to_panel_order(group, slot);
    }
    write_slot(group, h.curr_idx);
    write_header(group);
    set_linedata_changed_hist(group, 1);
    return 0;
}

int is_occured_line_trig(int group) {
    if (!has_block(group)) return 0;
    const LINE_GROUP& grp = config_of(group);
    uint8_t bit = 0;
    if (get_device_value(&grp.trigger.device, &bit, 0, 1, 0) != OK) return 0;
    const uint8_t armed_level = grp.trigger_joken == TRIGGER_ON_OFF ? 1 : 0;
    LINE_HIST_INFO& info = line_hist_info[group];
    if (info.start && bit != armed_level) {
        info.start = FALSE;
        return 1;
    }
    if (!info.start && bit == armed_level) info.start = TRUE;
    return 0;
}

int set_line_trig_changed(int group) {
    if (!has_block(group)) return -1;
    set_device_changed(&config_of(group).trigger.device, 1);
    return 0;
}

int clear_line_hist(int group) {
    if (!has_block(group)) return -1;
    LINE_HIST_HEADER& h = *line_hist_header[group];
    std::memcpy(h.id, LINE_HIST_ID, sizeof h.id);
    h.group_num = static_cast<int16_t>(group);
    h.total_rec = line_hist_slots[group];
    h.curr_rec = 0;
    h.curr_idx = -1;
    write_header(group);
    const int32_t bytes = line_hist_slots[group] * line_hist_device[group].len;
    std::memset(line_hist_record[group], 0, static_cast<size_t>(bytes));
    write_history_area(line_hist_record[group], offset_line_hist_record[group], bytes);
    return 0;
}

int check_line_memory_over(int group) {
    if (checked_header(group) == nullptr) return -1;
    const LINE_HIST_HEADER& h = *line_hist_header[group];
    if (h.curr_rec < h.total_rec) return -1;
    if (has_ctrl_device()) set_line_memory_over(group);
    return 0;
}

int get_line_hist_curr_rec(int group, int16_t* count) {
    if (checked_header(group) == nullptr) return -1;
    *count = line_hist_header[group]->curr_rec;
    return 0;
}

LINE_HIST_HEADER* get_line_hist_header(int group) { return is_group(group) ? line_hist_header[group] : nullptr; }

int get_line_hist_curridx(int group) {
    if (!has_block(group)) return -1;
    // Read once: the main loop may change it meanwhile.
    const int idx = line_hist_header[group]->curr_idx;
    return idx >= 0 && idx < line_hist_slots[group] ? idx : -1;
}

int get_line_hist_total(int group) { return has_block(group) ? line_hist_slots[group] : 0; }

uint8_t* get_line_hist_record(int group) { return is_group(group) ? line_hist_record[group] : nullptr; }

int get_line_datasize(int group) { return is_group(group) ? line_hist_device[group].size : 0; }

int get_line_record_length(int group) { return is_group(group) ? line_hist_device[group].len : 0; }

int get_line_add_count(int group) { return is_group(group) ? line_hist_info[group].add_cnt.load() : 0; }

int reset_line_add_count(int group) { return is_group(group) ? line_hist_info[group].add_cnt.exchange(0) : 0; }
