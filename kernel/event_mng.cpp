// Event manager.
#include "kernel/event_mng.h"

#include "kernel/change_screen.h"
#include "kernel/event_timer.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/main_wake.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/queue.h"
#include "kernel/task_table.h"
#include "kernel/touch.h"
#include "logging/data_logging.h"
#include "plccom/write_device.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "store/machine_config.h"
#include "store/machine_status.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/toolcom.h"

#include <cstring>

// Feeds the main loop one event per check_event call. A call peeks at the queue, polls further
// sources where next_event points, services the PLC line and the tool port, settles the outcome of
// a screen change, and passes the result through the touch filter. A posted event is removed only
// at the very end, so one that loses to a polled event stays queued for a later call. init_event
// must run before anything is posted, because it gives the queue its storage.
int next_event = EVENT_CHANGE_DEVICE;
BOOL reserve_touch = FALSE;
int touched_cnt = 0;
BOOL touch_off = FALSE;

namespace {
typedef struct _EVENT_BIT {
    int32_t event;
    int32_t bits;
} EVENT_BIT;

// Bit 0x10 is shared by seven events; event_ext_tbl gives each of those seven a bit of its own.
// The EVENT_INVALID row ends the search and is never matched.
constexpr EVENT_BIT event_attr_tbl[] = {
    {EVENT_TOUCH_ON, 0x02},      {EVENT_TOUCH_OFF, 0x04},      {EVENT_CHANGE_DEVICE, 0x08},
    {EVENT_INPUT_KEYBOARD, 0x40}, {EVENT_ENABLE_INPUT, 0x10},  {EVENT_CHANGE_GROUP, 0x10},
    {EVENT_CANCEL_MOMENT, 0x10},  {EVENT_CHANGE_SYSTIME, 0x10}, {EVENT_TIMER, 0x20},
    {EVENT_FLOW_TIMER, 0x10},     {EVENT_REDRAW_PARTS, 0x10},   {EVENT_FIX_REFDEVICE, 0x10},
    {EVENT_INVALID, 0},
};

constexpr EVENT_BIT event_ext_tbl[] = {
    {EVENT_ENABLE_INPUT, 0x40},  {EVENT_CHANGE_GROUP, 0x20}, {EVENT_CANCEL_MOMENT, 0x10},
    {EVENT_CHANGE_SYSTIME, 0x80}, {EVENT_REDRAW_PARTS, 0x08}, {EVENT_FIX_REFDEVICE, 0x04},
    {EVENT_FLOW_TIMER, 0x02},     {EVENT_INVALID, 0},
};

constexpr int EVENT_RECORD_LEN = 4;
SIMPLE_QUEUE event_queue;
BYTE event_queue_area[queue_memory_size(EVENT_RECORD_LEN, EVENT_QUEUE_NUM)];

// In these modes the touch filter does not act on PLC errors, and a screen change ends early
// unless a monitor screen is up.
bool is_menu_run_mode() {
    RUN_MODE rm = machine_info.run_mode;
    return rm == RUNMODE_SYSMENU || rm == RUNMODE_SD_MENU || rm == RUNMODE_SET_ENV || rm == RUNMODE_SET_SHUKKA;
}

bool is_monitor_screen() { return curr_screen.screen_no >= 0xE500 && curr_screen.screen_no <= 0xE513; }

bool is_plc_error() { return machine_info.plc_error != 0 || machine_info.err_retry_cnt != 0; }

bool is_failure_screen() {
    uint16_t scr = curr_screen.screen_no;
    return scr == 0xE104 || scr == 0xE105 || scr == 0xE106 || scr == 0xE108;
}

// During a screen change the change ends at once on menu screens, and on a
// monitor screen while the PLC line is in error.
bool is_change_ended_early() { return (is_menu_run_mode() && !is_monitor_screen()) || (is_monitor_screen() && is_plc_error()); }

// Drains the queue into `out` (at most EVENT_QUEUE_NUM events).
int drain_events(int32_t* out) {
    // The count is checked first, since get_event returns EVENT_NOTHING on an empty queue and that
    // would be stored as an event.
    int n = 0;
    while (event_queue.qcnt != 0 && n < EVENT_QUEUE_NUM) out[n++] = get_event();
    return n;
}

int find_bits(const EVENT_BIT* tbl, int event, bool* found) {
    for (; tbl->event != EVENT_INVALID; ++tbl) {
        if (tbl->event == event) {
            *found = true;
            return tbl->bits;
        }
    }
    *found = false;
    return 0;
}
}  // namespace

STATUS init_event() {
    init_queue(&event_queue, event_queue_area, EVENT_RECORD_LEN, EVENT_QUEUE_NUM, FALSE);
    next_event = EVENT_CHANGE_DEVICE;
    reserve_touch = FALSE;
    touched_cnt = 0;
    touch_off = FALSE;
    return OK;
}

int post_event(int event) {
    // A full queue refuses the new event, keeps the old ones, and pauses the PLC after showing the
    // message.
    if (event_queue.qcnt >= EVENT_QUEUE_NUM) {
        put_message("event queue full ! (ID=%d)", event);
        set_backlight(1);
        pause_plc(nullptr);
        return -1;
    }
    int32_t rec = event;
    in_queue(&event_queue, &rec, EVENT_RECORD_LEN);
    wake_main_loop();
    return 0;
}

int get_event() {
    if (event_queue.qcnt == 0) return EVENT_NOTHING;
    int32_t rec = EVENT_NOTHING;
    de_queue(&event_queue, &rec);
    return rec;
}

int peek_event() {
    if (event_queue.qcnt == 0) return EVENT_NOTHING;
    int32_t rec;
    // A slot is the 16-bit length followed by the record.
    std::memcpy(&rec, event_queue.deqp + 2, sizeof rec);
    return rec;
}

int get_event_count() { return event_queue.qcnt; }

// Puts an event at the head: the queue is emptied, the new event posted first and the held ones
// put back in their old order. With A, B waiting, renewing C gives C, A, B. It needs one free slot
// beforehand.
int renew_event(int event) {
    int32_t held[EVENT_QUEUE_NUM];
    int n = drain_events(held);
    post_event(event);
    for (int i = 0; i < n; ++i) post_event(held[i]);
    return 0;
}

// Looks for an event by taking all of them out and posting them back, so order and duplicates are
// kept, and each repost wakes the main loop again.
int search_event_queue(int event) {
    int32_t held[EVENT_QUEUE_NUM];
    int n = drain_events(held);
    int found = 0;
    for (int i = 0; i < n; ++i) {
        if (held[i] == event) found = 1;
        post_event(held[i]);
    }
    return found;
}

int get_eventbit(int event) {
    bool found;
    int bits = find_bits(event_attr_tbl, event, &found);
    // An event without a row is treated as a fatal mistake here, while get_extentbit quietly
    // answers 0, because many events, such as EVENT_TOUCH_ON, have no extension bit.
    if (!found) {
        put_message("get_eventbit() : id = %d ?", event);
        set_backlight(1);
        pause_plc(nullptr);
    }
    return bits;
}

int get_extentbit(int event) {
    bool found;
    return find_bits(event_ext_tbl, event, &found);
}

// Rewrites the chosen event in place. Made-up touches replace only EVENT_NOTHING, so they never
// displace a real event.
void control_touch_event(int* event) {
    if (!is_menu_run_mode()) {
        if (is_plc_error()) {
            if (*event == EVENT_TOUCH_ON || *event == EVENT_TOUCH_OFF) {
                *event = EVENT_NOTHING;
            } else if (*event == EVENT_NOTHING && touched_cnt != 0 && touch_status == 1) {
                // Release the pressed part once while the line is in error.
                *event = EVENT_TOUCH_OFF;
                touch_off = TRUE;
            }
        } else if (touch_off && touch_status == 1 && *event == EVENT_NOTHING) {
            // The error cleared with the finger still down: press it again.
            *event = EVENT_TOUCH_ON;
        }
    }
    // Runs on made-up events too: the invented release sets touched_cnt to 0, which keeps it from
    // being repeated, and the invented press clears touch_off.
    if (*event == EVENT_TOUCH_ON) {
        touched_cnt = 1;
        touch_off = FALSE;
    } else if (*event == EVENT_TOUCH_OFF) {
        touched_cnt = 0;
    }
}

void clear_control_touch_event() { touched_cnt = 0; }

int check_event() {
    int e = EVENT_NOTHING;
    bool take = false;
    bool line = true;
    bool change2 = false;
    bool memcom = false;

    if (data_logging_high_mode_status == HIGH_MODE_WAITING_SCAN) data_logging_high_mode_status = HIGH_MODE_SAMPLING;

    // Entry.
    if (is_communicating_through()) {
        e = EVENT_NOTHING;
        // Only the clock group is polled in this state; the line's receive side is still serviced
        // below, but sending is not.
        goto clock_group;
    }
    if (machine_info.screen_changing) {
        // Posted events wait while a screen is being changed.
        e = EVENT_NOTHING;
        if (is_change_ended_early()) {
            e = EVENT_SHOW_SCREEN;
            goto finish;
        }
    } else {
        if (data_logging_high_mode_status == HIGH_MODE_SAMPLING) {
            e = EVENT_NOTHING;
            goto finish;
        }
        e = peek_event();
        // take means that the queue's head is the event being delivered. Polled events clear it so
        // that the head is not lost.
        take = e != EVENT_NOTHING;
        // A posted device change skips the line and port servicing of this call. Other posted
        // events skip only the polling, except EVENT_CHANGE_SCREEN2, which goes through the
        // rotation.
        if (e == EVENT_CHANGE_DEVICE) goto finish;
        if (e != EVENT_CHANGE_SCREEN2 && e != EVENT_NOTHING) goto service;
    }

    // Rotation guard.
    change2 = e == EVENT_CHANGE_SCREEN2;
    if (machine_info.run_mode == RUNMODE_SHOW_STARTUP || is_failure_screen()) {
        if (change2) goto finish;
        // No PLC traffic on these screens, so the device-change stage is passed over as well.
        line = false;
        if (next_event == EVENT_CHANGE_DEVICE) next_event = EVENT_TOUCH_ON;
        goto touch_stages;
    }
    if (machine_info.run_mode == RUNMODE_TRANSFER) {
        if (change2) goto finish;
        // In transfer mode the line is serviced only while writes are waiting.
        line = is_exist_write_device() || wrden_max != 0;
    } else if (machine_info.run_mode == RUNMODE_CHECK_NETWORK && change2) {
        goto finish;
    }
    if (line) {
        if (next_event == EVENT_CHANGE_DEVICE) {
            // The cursor moves on before the source is asked, so a source that keeps firing cannot
            // starve the ones after it.
            next_event = EVENT_TOUCH_ON;
            if (check_ev_change_device()) {
                e = EVENT_CHANGE_DEVICE;
                goto service;
            }
        }
        if (token_mode == 10) {
            // The link token is due: nothing else is polled in this call.
            next_event = EVENT_CHANGE_DEVICE;
            goto service;
        }
        // An error skips the redraw hold below, so touches are still polled and reach the filter.
        if (is_plc_error()) goto touch_stages;
    }
    if (is_chgscr_redrawing || reserve_touch ||
        (machine_config.attribute_momentary_off_config.attribute_momentary_off == 1 && is_touch_reserve_redrawing)) {
        // Touches are not polled while a redraw or a set-aside touch is outstanding; the next call
        // starts the rotation anew.
        next_event = EVENT_CHANGE_DEVICE;
        goto service;
    }

touch_stages:
    // The stages fall through: one with nothing to report lets the next be tried in the same call,
    // and the first hit ends the polling.
    if (next_event == EVENT_TOUCH_ON) {
        next_event = EVENT_TOUCH_OFF;
        if (is_touch_on()) {
            e = EVENT_TOUCH_ON;
            take = false;
            goto service;
        }
    }
    if (next_event == EVENT_TOUCH_OFF) {
        next_event = EVENT_TRIGGER_OFF;
        if (is_touch_off()) {
            e = EVENT_TOUCH_OFF;
            take = false;
            goto service;
        }
    }
    if (next_event == EVENT_TRIGGER_OFF) {
        next_event = EVENT_CHANGE_SYSTIME;
        if (is_trigger_timeup()) {
            e = EVENT_TRIGGER_OFF;
            take = false;
            goto service;
        }
    }

clock_group:
    // The timers are left unasked during a screen change, because asking is_blink_timeup also
    // flips the blink phase.
    if (!machine_info.screen_changing) {
        int fired = EVENT_NOTHING;
        if (is_changed_systime()) {
            fired = EVENT_CHANGE_SYSTIME;
        } else if (is_blink_timeup()) {
            fired = EVENT_TIMER;
        } else if (is_flow_timeup()) {
            fired = EVENT_FLOW_TIMER;
        }
        if (fired != EVENT_NOTHING) {
            e = fired;
            take = false;
            // The cursor stays on this group after a hit, so the next call asks the clocks again
            // before the rotation wraps to device changes.
            next_event = EVENT_CHANGE_SYSTIME;
            goto service;
        }
    }
    next_event = EVENT_CHANGE_DEVICE;

service:
    if (next_task_idx != 0 && e == EVENT_TOUCH_ON) {
        // The task table waits for a one-shot read: set the touch aside.
        if (link_occupied == -1) {
            check_sw_disable();
            screen_changed_touch = TRUE;
            start_touch_occupied();
            restart_security_timer();
        }
        // The touch is remembered in reserve_touch and hidden from the caller; the flag falls once
        // the task table is idle and no redraw is running.
        reserve_touch = TRUE;
        e = EVENT_NOTHING;
    } else if (next_task_idx == 0 && !is_chgscr_redrawing) {
        reserve_touch = FALSE;
    }
    if (line) {
#if PANEL_MODEL != MODEL_QV350
        check_plc_com();
#endif
        // Published by the port thread.
        const uint8_t received = plc_take_received();
        if (received == 6 && machine_info.run_mode > RUNMODE_START_NETWORK) {
            process_qvmem_com(0);
            memcom = true;
        } else if (received == 7) {
            process_modbus_rtu_com();
            memcom = true;
        }
    }
    check_tool_com();
    // Asked again after the tool port has been serviced, so that nothing is sent on the line in
    // this state.
    if (is_communicating_through()) line = false;
    if (line) {
        // A handled memory request is answered in place of the regular send.
        if (memcom) {
            check_memcom_send();
#if PANEL_MODEL != MODEL_QV350
            clear_plc_send();
#endif
        } else if (e == EVENT_NOTHING || take) {
            if (check_plc_send() == 0 && next_task_idx != 0) {
                // Let the paused task table try again; a posted event stays.
                e = EVENT_EXEC_TASK;
                take = false;
            }
        }
    }

    // Screen-change outcome.
    if (change2 && e != EVENT_CHANGE_SCREEN2) {
        // A waiting EVENT_CHANGE_SCREEN2 overrides a device change or touch found by the rotation.
        // Clock events, EVENT_TRIGGER_OFF and EVENT_EXEC_TASK go first and leave it queued.
        if (e == EVENT_CHANGE_DEVICE || e == EVENT_TOUCH_ON || e == EVENT_TOUCH_OFF) {
            e = EVENT_CHANGE_SCREEN2;
            take = true;
        }
    } else if (machine_info.screen_changing) {
        // While a change runs, only its own progress and clock events get out; a touch or device
        // change found above becomes EVENT_NOTHING.
        if (is_change_ended_early() || is_rounded_read_denbun()) {
            e = EVENT_SHOW_SCREEN;
        } else if (is_finished_localtbl()) {
            e = EVENT_FIX_REFDEVICE;
        } else if (e != EVENT_CHANGE_SYSTIME && e != EVENT_TIMER && e != EVENT_FLOW_TIMER) {
            e = EVENT_NOTHING;
        }
    }

finish:
    control_touch_event(&e);
    if (take) get_event();
    machine_info.event_id = static_cast<EVENT_ID>(e);
    if (data_logging_high_mode_status == HIGH_MODE_SAMPLING) log_high_denbun_send_res();
    return e;
}
