// Sixteen one-second countdown channels run for the PLC: the PLC puts a
// start value into a channel's word and sets the channel's request bit;
// the panel writes the remaining seconds back every second and at zero
// clears the request bit and sets the channel's end bit.
#include "store/countdown.h"

#include <cstring>

#include "kernel/timer_mng.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "store/machine_config.h"
#include "store/watch_segment.h"

TIMER_ID counter_1s_tmid[COUNTDOWN_CHANNELS];
uint16_t counter_1s[COUNTDOWN_CHANNELS];
uint16_t counter_1s_down[COUNTDOWN_CHANNELS];
uint8_t counter_1s_down_system_menu_stop = 0;
uint8_t counter_1s_down_restart = 0;

namespace {

constexpr int REQUEST_WORD = 0;  // control device word +0: request bits (PLC to panel)
constexpr int END_WORD = 1;      // control device word +1: end bits (panel to PLC)
constexpr TIMER_COUNT COUNT_PERIOD_MS = 1000;

PLC_DEVICE& ctrl_dev() { return machine_config.countdown_config.ctrl_dev; }

// Word k of the start and output area.
PLC_DEVICE channel_word(int k) {
    PLC_DEVICE dev = machine_config.countdown_config.start_out_dev;
    set_dev_addr(&dev, get_dev_addr(&dev) + static_cast<uint32_t>(k));
    return dev;
}

// Every countdown write is forced: it goes out even while a PLC error is
// pending.
void write_ctrl_bit(int word, int k, int flag) { set_write_bit_device_(&ctrl_dev(), word, k, flag, TRUE); }

void write_channel_value(int k, uint16_t value) {
    PLC_DEVICE dev = channel_word(k);
    set_write_device_(&dev, 2, 0, &value, TRUE, FALSE);
}

bool is_running(int k) { return counter_1s_tmid[k] > 0; }

}  // namespace

int check_countdown_ctrl_device(uchar* entry) {
    REFERENCE_DEVICE ref;
    std::memcpy(&ref, entry + sizeof(SCAN_HEADER), sizeof ref);
    if (counter_1s_down_restart == 1) {
        counter_1s_down_restart = 0;
    } else if (!is_changed_device_value_(&ref.device, ref.Byte_Device, FALSE, FALSE)) {
        return 0;
    }
    uint16_t words[2] = {0, 0};
    int num = (ref.Byte_Device + 1) / 2;
    if (num > 2) num = 2;
    if (get_device_value(&ref.device, words, 2, num, 0) != OK) return 0;
    const uint16_t request = words[REQUEST_WORD];

    for (int k = 0; k < COUNTDOWN_CHANNELS; ++k) {
        const bool on = (request >> k) & 1;
        if (on && !is_running(k)) {
            PLC_DEVICE dev = channel_word(k);
            uint16_t start = 0;
            get_device_value(&dev, &start, 2, 1, 0);
            if (start != 0) {
                write_ctrl_bit(END_WORD, k, 0);
                counter_1s[k] = 0;
                counter_1s_down[k] = start;
                counter_1s_tmid[k] = start_expire_timer(TIMER_CYCLIC, COUNT_PERIOD_MS);
            } else {
                write_ctrl_bit(REQUEST_WORD, k, 0);
                write_ctrl_bit(END_WORD, k, 0);
            }
        } else if (!on && is_running(k)) {
            kill_timer(counter_1s_tmid[k]);
            counter_1s_tmid[k] = -1;
        }
    }
    return 0;
}

int check_1s_timer() {
    for (int k = 0; k < COUNTDOWN_CHANNELS; ++k) {
        if (!is_running(k) || !is_expired_timer_no_restart(counter_1s_tmid[k])) continue;
        counter_1s[k] += 1;
        counter_1s_down[k] -= 1;
        write_channel_value(k, counter_1s_down[k]);
        if (counter_1s_down[k] == 0) {
            kill_timer(counter_1s_tmid[k]);
            counter_1s_tmid[k] = -1;
            write_ctrl_bit(REQUEST_WORD, k, 0);
            write_ctrl_bit(END_WORD, k, 1);
        }
    }
    return 0;
}
