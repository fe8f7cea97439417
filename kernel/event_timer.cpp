// Trigger, blink and flowing-message timers.
#include "kernel/event_timer.h"

#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "plccom/device_work.h"

// Runs timed device pulses and the blink and flow ticks on top of the timer manager.
// set_trigger_device writes 1 and starts a one-shot timer, is_trigger_timeup marks pulses that
// have run out, and trigger_off writes 0 and frees their slots. Nothing here ends a pulse by
// itself, so both of the latter must be called regularly. The blink and flow timers are cyclic and
// are kept for reuse once started.
TRIGGER trigger[TRIGGER_NUM];
BOOL is_trigfunc_running = FALSE;
TIMER_ID blink_tmid = -1;
TIMER_ID flow_tmid = -1;

namespace {
#if PANEL_MODEL == MODEL_QV350
// 100 ms gives 10 flow steps a second, the 125 ms of the other models 8.
constexpr TIMER_COUNT FLOW_MSEC = 100;
#else
constexpr TIMER_COUNT FLOW_MSEC = 125;
#endif
constexpr uint16_t TRIGGER_VALUE_ON = 1;
constexpr uint16_t TRIGGER_VALUE_OFF = 0;

// A slot is in use while its pulse runs or has expired and waits to be ended.
bool is_trigger_used(const TRIGGER& t) { return t.tmid != -1 || t.is_expired; }

void write_trigger_value(PLC_DEVICE* dev, uint16_t value) {
    set_write_device_(dev, 0, 0, &value, TRUE, FALSE);
}
}  // namespace

STATUS init_trigger_timer() {
    for (auto& t : trigger) {
        t.tmid = -1;
        t.is_expired = FALSE;
    }
    is_trigfunc_running = FALSE;
    return OK;
}

STATUS start_trigger_timer(int id, TIMER_COUNT msec) {
    // An id outside the table is refused before any slot is touched.
    if (id < 0 || id >= TRIGGER_NUM) return NG;
    trigger[id].tmid = start_expire_timer(TIMER_ONESHOT, msec);
    trigger[id].is_expired = FALSE;
    return trigger[id].tmid == -1 ? NG : OK;
}

STATUS kill_trigger_timer(int id) {
    if (id < 0 || id >= TRIGGER_NUM) return NG;
    TRIGGER& t = trigger[id];
    // The handle is held only while this slot's timer runs: an expired
    // timer's slot was released when the expiry was seen and may belong to
    // someone else by now.
    if (t.tmid != -1) kill_timer(t.tmid);
    t.tmid = -1;
    t.is_expired = FALSE;
    return OK;
}

int set_trigger_device(PLC_DEVICE* dev, TIMER_COUNT msec, uint16_t scr_num, uint16_t part_num) {
    int slot = -1;
    // trigger_off clears the flag once no pulse is running, so slot 0 can be taken without a
    // search.
    if (!is_trigfunc_running) {
        slot = 0;
    } else {
        for (int i = 0; i < TRIGGER_NUM; ++i) {
            // The in-use test matters: a freed slot keeps its old screen and part numbers and
            // could match by mistake.
            if (is_trigger_used(trigger[i]) && trigger[i].scr_num == scr_num && trigger[i].part_num == part_num) {
                slot = i;
                kill_trigger_timer(i);  // a new press restarts the pulse
                break;
            }
        }
        for (int i = 0; slot < 0 && i < TRIGGER_NUM; ++i) {
            if (!is_trigger_used(trigger[i])) slot = i;
        }
        if (slot < 0) {
            put_message("trig_cnt is full!!");
            set_backlight(1);
            pause_plc(nullptr);
            return 0;
        }
    }
    is_trigfunc_running = TRUE;
    TRIGGER& t = trigger[slot];
    t.scr_num = scr_num;
    t.part_num = part_num;
    // The slot keeps its own copy of the device, so the later write of 0 goes to the same place
    // whatever the caller does with dev.
    t.dev = *dev;
    write_trigger_value(&t.dev, TRIGGER_VALUE_ON);
    start_trigger_timer(slot, msec);
    return 0;
}

BOOL is_trigger_timeup() {
    if (!is_trigfunc_running) return FALSE;
    BOOL any = FALSE;
    // Goes through the whole table without stopping at a hit, so pulses that end together are all
    // marked. The answer stays TRUE until trigger_off has dealt with them.
    for (auto& t : trigger) {
        if (t.tmid != -1 && is_expired_timer(t.tmid)) {
            // The one-shot slot is free again from here on: forget its handle.
            t.tmid = -1;
            t.is_expired = TRUE;
        }
        if (t.is_expired) any = TRUE;
    }
    return any;
}

int trigger_off() {
    bool used = false;
    for (int i = 0; i < TRIGGER_NUM; ++i) {
        TRIGGER& t = trigger[i];
        if (t.is_expired) {
            // The handle is already -1 here, so this only clears is_expired and frees the slot.
            kill_trigger_timer(i);
            write_trigger_value(&t.dev, TRIGGER_VALUE_OFF);
        } else if (t.tmid != -1) {
            used = true;
        }
    }
    // With slot 0 expired and slot 1 still running, slot 0 is written off, used becomes true and
    // the flag stays set.
    if (!used) is_trigfunc_running = FALSE;
    return 0;
}

STATUS init_blink_timer() {
    // Handles of 0 and -1 both count as no timer.
    if (blink_tmid > 0) kill_timer(blink_tmid);
    blink_tmid = start_expire_timer(TIMER_CYCLIC, BLINK_ON_MSEC);
    curr_screen.blink_on = 1;
    return blink_tmid == -1 ? NG : OK;
}

STATUS start_blink_timer() {
    if (blink_tmid > 0) {
        // An existing timer is reused with the on time, since it may have been left with the off
        // interval.
        change_timer_interval(blink_tmid, BLINK_ON_MSEC);
    } else {
        blink_tmid = start_expire_timer(TIMER_CYCLIC, BLINK_ON_MSEC);
    }
    curr_screen.blink_on = 1;
    return blink_tmid == -1 ? NG : OK;
}

BOOL is_blink_timeup() {
    if (blink_tmid <= 0 || !is_expired_timer(blink_tmid)) return FALSE;
    // Each expiry flips the phase and sets the length of the phase now starting, so on and off
    // times may differ. Asking therefore changes state: one expiry gives TRUE once.
    if (curr_screen.blink_on) {
        curr_screen.blink_on = 0;
        change_timer_interval(blink_tmid, BLINK_OFF_MSEC);
    } else {
        curr_screen.blink_on = 1;
        change_timer_interval(blink_tmid, BLINK_ON_MSEC);
    }
    return TRUE;
}

STATUS start_flow_timer() {
    // A running flow timer is kept, so repeated starts do not use up timers.
    if (flow_tmid > 0) {
        change_timer_interval(flow_tmid, FLOW_MSEC);
        return OK;
    }
    flow_tmid = start_expire_timer(TIMER_CYCLIC, FLOW_MSEC);
    if (flow_tmid == -1) {
        put_message("blink timer not started.");
        return NG;
    }
    return OK;
}

BOOL is_flow_timeup() { return flow_tmid > 0 && is_expired_timer(flow_tmid); }
