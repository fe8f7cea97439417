// Alarm history control device: the request tests, the actions and the
// answer bits.
#include "parts/alarm_ctrl.h"

#include <array>

#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "logging/data_logging.h"
#include "parts/alarm_hist.h"
#include "parts/alarm_sd.h"
#include "parts/alarmdata.h"
#include "plccom/device_value.h"
#include "plccom/hold_device.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"

// Runs the request and answer handshake on a local copy of the two control words. The tests
// compare a group's request bit with its flag, which remembers that the request has been taken, so
// one request is served once. The actions change the answer bit in the copy and raise a changed
// flag; update_alarm_ctrl_device then writes the answer out. A pass therefore goes from
// get_alarm_ctrl_device through test and action to the update for the same group.
int16_t changed_memory_over = 0;
int16_t changed_memory_cleared = 0;

namespace {

constexpr int ERR_CLASS_ALARM_HIST = 9;

// Bits of the two words for group g.
constexpr int WORD_REQUEST = 0;   // stop, save request, memory full, saved
constexpr int WORD_CLEAR = 1;     // clear request, cleared
// First bit of each pair; the group number is added, so the full answer of group 1 is bit 9 of
// word 0, mask 0x0200.
constexpr int BIT_STOP = 0;
constexpr int BIT_SAVE = 4;
constexpr int BIT_FULL = 8;
constexpr int BIT_SAVED = 12;
constexpr int BIT_CLEAR = 0;
constexpr int BIT_CLEARED = 8;

std::array<uint16_t, 2> alarm_ctrl_value{};
std::array<int16_t, ALARM_GROUP_MAX> alarm_watch_stopping{};
std::array<int16_t, ALARM_GROUP_MAX> alarm_memory_clearing{};
std::array<int16_t, ALARM_GROUP_MAX> alarm_sd_saving{};
int16_t alarm_sd_power_on_saving = 0;
// Like the two flags above, shared by both groups, so it does not say whose answer changed.
int16_t changed_sd_saved = 0;

bool is_group(int group) { return group >= 0 && group < ALARM_GROUP_MAX; }

bool bit(int word, int n) { return (alarm_ctrl_value[word] >> n) & 1u; }

void put_bit(int word, int n, bool on) {
    const uint16_t mask = static_cast<uint16_t>(1u << n);
    alarm_ctrl_value[word] = static_cast<uint16_t>(on ? alarm_ctrl_value[word] | mask : alarm_ctrl_value[word] & ~mask);
}

// One answer bit out to the control device, with the copy's value.
void write_answer(int word, int n) {
    set_write_bit_device_(&machine_config.alarm_history.ctrl_dev, word, n, bit(word, n) ? 1 : 0, TRUE);
}

bool is_regular_run() { return machine_info.run_mode == RUNMODE_REGULAR; }

}  // namespace

// init_alarm_hist sets alarm_sd_power_on_saving, so it has to run earlier for a restarted export
// to keep its saving flag.
STATUS init_alarm_ctrl() {
    alarm_ctrl_value.fill(0);
    // -1 matches no group, so without a restarted export every saving flag is cleared.
    const int saving_group = alarm_sd_power_on_saving ? get_alarm_sd_group_no() : -1;
    for (int g = 0; g < ALARM_GROUP_MAX; ++g) {
        alarm_watch_stopping[g] = 0;
        alarm_memory_clearing[g] = 0;
        // The export restarted at power-on is still running for its group.
        alarm_sd_saving[g] = g == saving_group ? 1 : 0;
    }
    changed_memory_over = 0;
    changed_memory_cleared = 0;
    changed_sd_saved = 0;
    return OK;
}

// Relies on the copy being zeroed by init_alarm_ctrl: set_alarm_memory_over writes nothing when
// the bit is already on in the copy.
STATUS set_init_alarm_ctrl_device() {
    for (int g = 0; g < ALARM_GROUP_MAX; ++g) check_alarm_memory_over(g);
    return OK;
}

// Replaces the answer bits in the copy as well as the requests, so changed answers should be
// written out before the next read.
STATUS get_alarm_ctrl_device() {
    return get_device_value(&machine_config.alarm_history.ctrl_dev, alarm_ctrl_value.data(), 2, 2, 0);
}

// Not a pure test: it sets the stopped flag that is_start_alarm_watch later needs, so the caller
// must act on a 1 when it gets it.
int is_stop_alarm_watch(int group) {
    if (!is_group(group) || !bit(WORD_REQUEST, BIT_STOP + group)) return 0;
    if (is_regular_run() && alarm_watch_stopping[group]) return 0;
    alarm_watch_stopping[group] = 1;
    return 1;
}

int is_start_alarm_watch(int group) {
    if (!is_group(group) || bit(WORD_REQUEST, BIT_STOP + group)) return 0;
    if (is_regular_run() && !alarm_watch_stopping[group]) return 0;
    alarm_watch_stopping[group] = 0;
    return 1;
}

int is_clear_alarm_memory(int group) {
    return is_group(group) && bit(WORD_CLEAR, BIT_CLEAR + group) && !alarm_memory_clearing[group];
}

int clear_alarm_memory(int group) {
    if (!is_group(group)) return -1;
    clear_alarm_hist(group);
    clear_alarm_info(group);
    // Goes off before the refresh below, which may record alarms again and fill the ring. Cleared
    // afterwards, it would wipe out a full answer just turned on.
    put_bit(WORD_REQUEST, BIT_FULL + group, false);
    changed_memory_over = 1;
    clear_various_error(ERR_CLASS_ALARM_HIST);
    // The statuses are already cleared, so alarms still on are recorded anew as triggered. A
    // stopped group records nothing until it is started again.
    if (!alarm_watch_stopping[group]) refresh_alarm_device(group);
    clear_memory_alarmdata(group);
    put_bit(WORD_CLEAR, BIT_CLEARED + group, true);
    changed_memory_cleared = 1;
    // Set last, so that is_clear_alarm_memory still holds during the refresh and event_of drops
    // recoveries.
    alarm_memory_clearing[group] = 1;
    return 0;
}

int is_cleared_alarm_memory(int group) {
    return is_group(group) && alarm_memory_clearing[group] && !bit(WORD_CLEAR, BIT_CLEAR + group);
}

int cleared_alarm_memory(int group) {
    if (!is_group(group)) return -1;
    put_bit(WORD_CLEAR, BIT_CLEARED + group, false);
    changed_memory_cleared = 1;
    alarm_memory_clearing[group] = 0;
    return 0;
}

// The export request is common to both groups, so group 1 waits while an export of group 0 is
// requested.
int is_save_sd_alarm_history(int group) {
    return is_waiting_save_sd_alarm_history(group) && !is_request_write_alarm_sd();
}

int is_waiting_save_sd_alarm_history(int group) {
    return is_group(group) && bit(WORD_REQUEST, BIT_SAVE + group) && !alarm_sd_saving[group];
}

int request_save_sd_alarm_history(int group) {
    if (!is_group(group)) return -1;
    set_alarm_sd_group_no(static_cast<BYTE>(group));
    search_alarm_list_sd(group);
    write_setting_alarm_list_sd();
    // Raised only after the group, its texts and its snapshot are in place, so that the writer
    // finds them complete.
    set_on_request_write_alarm_sd();
    alarm_sd_saving[group] = 1;
    return 0;
}

int save_sd_alarm_history_control(int group) {
    if (!is_group(group)) return -1;
    if (bit(WORD_REQUEST, BIT_SAVE + group)) {
        // When the saved answer is turned on, the function returns at once and a waiting clear is
        // left for later. If the answer is already on, it goes on to the clear.
        if (!bit(WORD_REQUEST, BIT_SAVED + group)) {
            put_bit(WORD_REQUEST, BIT_SAVED + group, true);
            changed_sd_saved = 1;
            update_alarm_ctrl_device(group);
            return 0;
        }
    } else {
        // The request went off before the export ended, so the save is closed without a saved
        // answer.
        alarm_sd_saving[group] = 0;
    }
    // A clear that waited for the export is done now.
    if (is_clear_alarm_memory(group)) {
        // Must come before the clear, whose refresh reads the device into curr_val again; this
        // keeps the earlier states in bkup_val.
        escape_alarm_values(group);
        clear_alarm_memory(group);
        update_alarm_ctrl_device(group);
    } else if (is_cleared_alarm_memory(group)) {
        cleared_alarm_memory(group);
        update_alarm_ctrl_device(group);
    }
    return -1;
}

// The group's save was served (its flag stays set from the request until
// the saved answer goes off), no export is requested and the request is off.
int is_saved_sd_alarm_history(int group) {
    return is_group(group) && alarm_sd_saving[group] && !is_request_write_alarm_sd() &&
           !bit(WORD_REQUEST, BIT_SAVE + group);
}

int saved_sd_alarm_history(int group) {
    if (!is_group(group)) return -1;
    put_bit(WORD_REQUEST, BIT_SAVED + group, false);
    changed_sd_saved = 1;
    // Lets the next save request of the group be accepted.
    alarm_sd_saving[group] = 0;
    return 0;
}

// Only a real change reaches the device, so it can be called for each new record without writing
// the bit again.
int set_alarm_memory_over(int group) {
    if (!is_group(group) || bit(WORD_REQUEST, BIT_FULL + group)) return -1;
    put_bit(WORD_REQUEST, BIT_FULL + group, true);
    changed_memory_over = 1;
    update_alarm_ctrl_device(group);
    return 0;
}

int cancel_alarm_memory_over(int group) {
    if (!is_group(group) || !bit(WORD_REQUEST, BIT_FULL + group)) return -1;
    put_bit(WORD_REQUEST, BIT_FULL + group, false);
    changed_memory_over = 1;
    update_alarm_ctrl_device(group);
    return 0;
}

// Writes the bits of this group only but clears the shared flags, so call it for one group before
// changing an answer of the other; otherwise that change is not written.
int update_alarm_ctrl_device(int group) {
    if (!is_group(group)) return -1;
    if (changed_memory_over) {
        write_answer(WORD_REQUEST, BIT_FULL + group);
        changed_memory_over = 0;
    }
    if (changed_memory_cleared) {
        write_answer(WORD_CLEAR, BIT_CLEARED + group);
        changed_memory_cleared = 0;
    }
    if (changed_sd_saved) {
        write_answer(WORD_REQUEST, BIT_SAVED + group);
        changed_sd_saved = 0;
    }
    return 0;
}

int is_power_on_saving_sd_alarm_history() { return alarm_sd_power_on_saving; }

int set_power_on_saving_sd_alarm_history(int value) {
    alarm_sd_power_on_saving = static_cast<int16_t>(value);
    return 0;
}
