// Line-history control device: the request tests, the actions and the
// answer bits.
#include "parts/line_ctrl.h"

#include <array>

#include "kernel/machine_info.h"
#include "parts/alarm_ctrl.h"
#include "parts/line_hist.h"
#include "parts/linegraph.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"

namespace {

constexpr uint8_t SETTING_CTRL_DEVICE = 0x80;
constexpr int WORD_REQUEST = 0;   // stop, full
constexpr int WORD_CLEAR = 1;     // clear request, cleared
// These are the bits of group 0, and the group number is added to them: group 2 has its stop
// request at bit 2 (0x0004) and its full answer at bit 10 (0x0400).
constexpr int BIT_STOP = 0;
constexpr int BIT_FULL = 8;
constexpr int BIT_CLEAR = 0;
constexpr int BIT_CLEARED = 8;

// Holds the PLC's requests and the panel's answers together; put_bit changes only this copy, and
// write_answer sends one bit of it.
std::array<uint16_t, 2> line_ctrl_value{};
std::array<int16_t, LINE_GROUP_MAX> line_watch_stopping{};
// Set from the clear until the request bit is seen off, so that one request clears the ring once.
std::array<int16_t, LINE_GROUP_MAX> line_memory_clearing{};

bool is_group(int group) { return group >= 0 && group < LINE_GROUP_MAX; }
bool has_ctrl_device() { return (machine_config.line_history.setting & SETTING_CTRL_DEVICE) != 0; }
bool is_trigger_group(int group) { return machine_config.line_history.group[group].trigger_joken != 0; }
bool is_regular_run() { return machine_info.run_mode == RUNMODE_REGULAR; }

bool bit(int word, int n) { return (line_ctrl_value[word] >> n) & 1u; }

void put_bit(int word, int n, bool on) {
    const uint16_t mask = static_cast<uint16_t>(1u << n);
    line_ctrl_value[word] = static_cast<uint16_t>(on ? line_ctrl_value[word] | mask : line_ctrl_value[word] & ~mask);
}

void write_answer(int word, int n) {
    set_write_bit_device_(&machine_config.line_history.ctrl_dev, word, n, bit(word, n) ? 1 : 0, TRUE);
}

}  // namespace

STATUS init_line_ctrl() {
    line_ctrl_value.fill(0);
    line_watch_stopping.fill(0);
    line_memory_clearing.fill(0);
    return OK;
}

STATUS set_init_line_ctrl_device() {
    // Must follow init_line_ctrl, which zeroes the copy, and init_line_hist, since a group without
    // a block is passed over.
    for (int g = 0; g < LINE_GROUP_MAX; ++g) check_line_memory_over(g);
    return OK;
}

STATUS get_line_ctrl_device() {
    // Replaces the answer bits in the copy as well as the request bits.
    return get_device_value(&machine_config.line_history.ctrl_dev, line_ctrl_value.data(), 2, 2, 0);
}

int is_stop_line_watch(int group) {
    if (!is_group(group) || !has_ctrl_device()) return 0;
    // Timer groups skip this latch test and answer 1 on every pass, which is how
    // watch_line_sampling keeps them from sampling.
    if (is_trigger_group(group) && is_regular_run() && line_watch_stopping[group]) return 0;
    if (!bit(WORD_REQUEST, BIT_STOP + group)) return 0;
    line_watch_stopping[group] = 1;
    return 1;
}

int is_start_line_watch(int group) {
    if (!is_group(group) || bit(WORD_REQUEST, BIT_STOP + group)) return 0;
    if (is_regular_run() && !line_watch_stopping[group]) return 0;
    line_watch_stopping[group] = 0;
    return 1;
}

int is_clear_line_memory(int group) {
    return is_group(group) && bit(WORD_CLEAR, BIT_CLEAR + group) && !line_memory_clearing[group];
}

int clear_line_memory(int group) {
    if (!is_group(group)) return -1;
    // The ring is emptied before the cleared answer goes on. Both answers change only in the copy
    // here; update_line_ctrl_device writes them.
    clear_line_hist(group);
    set_linedata_changed_hist(group, 1);
    put_bit(WORD_CLEAR, BIT_CLEARED + group, true);
    put_bit(WORD_REQUEST, BIT_FULL + group, false);
    changed_memory_cleared = 1;
    changed_memory_over = 1;
    line_memory_clearing[group] = 1;
    refresh_cur_plotpos(group);
    return 0;
}

int is_cleared_line_memory(int group) {
    return is_group(group) && line_memory_clearing[group] && !bit(WORD_CLEAR, BIT_CLEAR + group);
}

int cleared_line_memory(int group) {
    if (!is_group(group)) return -1;
    put_bit(WORD_CLEAR, BIT_CLEARED + group, false);
    changed_memory_cleared = 1;
    line_memory_clearing[group] = 0;
    return 0;
}

int set_line_memory_over(int group) {
    // A full ring calls this again with each new sample; the bit already on ends the call here, so
    // the PLC is written once. With 100 slots the first call comes as the 100th sample is added.
    if (!is_group(group) || bit(WORD_REQUEST, BIT_FULL + group)) return -1;
    put_bit(WORD_REQUEST, BIT_FULL + group, true);
    changed_memory_over = 1;
    update_line_ctrl_device(group);
    return 0;
}

// The changed flags carry no group number, so pass the group whose answer was just changed, before
// another group's answer changes.
int update_line_ctrl_device(int group) {
    if (!is_group(group)) return -1;
    if (changed_memory_over) {
        write_answer(WORD_REQUEST, BIT_FULL + group);
        changed_memory_over = 0;
    }
    if (changed_memory_cleared) {
        write_answer(WORD_CLEAR, BIT_CLEARED + group);
        changed_memory_cleared = 0;
    }
    return 0;
}
