// Screen change: requests, the history of shown screens, the queue of
// requests made while a change runs, and the three events of one change.
#include "kernel/change_screen.h"

#include "graphics/canvas.h"
#include "graphics/redraw.h"
#include "graphics/screen_message.h"
#include "kernel/buzzer.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "kernel/queue.h"
#include "kernel/screen_links.h"
#include "kernel/task_table.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "kernel/utils.h"
#include "plccom/device_work.h"
#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "drivers/plc_driver.h"
#include "plccom/plc_drv.h"
#include "plcutil/plcutil.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scanning.h"
#include "store/countdown.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/plc_monitor.h"

#include <cstring>

// Carries a screen change through three events. set_change_screen_forced stores the wanted number
// in curr_screen and posts the first; send_screen_number waits for the link token, reports the
// number and raises the second; change_screen tears down the old screen's state and loads the new
// tables; scan_screen_changed scans the result, updates the history and takes up one queued
// request. Requests made while changing_phase2 or machine_info.screen_changing is set are queued,
// except for transfer screens. init_change_screen must run first, since it sets up the history
// stack and the queue.
BOOL is_chgscr_for_redraw = FALSE;
BOOL is_first_device_reading = FALSE;
BOOL is_chgscr_redrawing = FALSE;
BOOL is_reserve_chgscr_redraw = FALSE;
BOOL is_chgscr_redraw_cancel_momentary = FALSE;
BOOL is_touch_reserve_redrawing = FALSE;
BOOL is_sysmenu_touch = FALSE;

// TRUE from the moment event 2 is raised until change_screen starts. machine_info.screen_changing
// takes over when change_screen succeeds, so is_change_running has to test both.
BOOL changing_phase2 = FALSE;

namespace {

constexpr int SCREEN_HIST_NUM = 16;
constexpr int SCREEN_TEMP_NUM = 4;
constexpr uint16_t SCREEN_NONE = 0xFFFF;
constexpr int RUN_MODE_NONE = -1;

// History of shown screens (oldest gives way when full).
uint16_t screen_hist[SCREEN_HIST_NUM];
SIMPLE_STACK screen_stack;
// Requests made while a change ran.
BYTE screen_buff[queue_memory_size(sizeof(uint16_t), SCREEN_TEMP_NUM)];
SIMPLE_QUEUE screen_temp;

// Run mode asked for by set_change_menu and applied by init_this_screen once the screen is really
// being set up. While it is set, further set_change_menu calls are refused.
int new_run_mode = RUN_MODE_NONE;
// Screen to return to from a keyboard window, kept by save_screen_hist and handed out once by
// get_prev_keyboard_screen.
uint16_t prev_screen_kb = SCREEN_NONE;
// A requested change has not reached change_screen yet. chgscr_for_redraw then does nothing,
// because the coming change draws the screen anyway.
BOOL is_post_chgscr = FALSE;

bool is_momentary_off() { return machine_config.attribute_momentary_off_config.attribute_momentary_off == 1; }
bool is_link_configured() { return (machine_config.network_config.link_type & 0x01) != 0; }
// The multi-panel link waits for its token: a change must wait too.
bool is_waiting_token() { return is_link_configured() && !is_link_error() && token_mode > 0; }
bool is_driver_current() { return get_plc_drv_model_idx(get_active_plc_slot()) != 255; }
bool is_defined_screen(uint16_t scr) { return get_screen_address(scr) != nullptr; }
// Keyboard windows, including those of the window ranges.
bool is_keyboard_window(uint16_t scr) { return is_keyboard_screen(scr) || scr == 0xE2FF || scr == 0xE3FF; }
bool is_change_running() { return machine_info.screen_changing || changing_phase2; }

// Puts a request aside until the running change has ended; refuses it when
// the queue is full.
int escape_screen_number(uint16_t scr) {
    if (screen_temp.qcnt >= screen_temp.qnum) return -1;
    return in_queue(&screen_temp, &scr, sizeof scr) == OK ? 0 : -1;
}

// Pops the newest history entry that differs from the current screen;
// SCREEN_NONE when there is none.
uint16_t pop_last_screen() {
    uint16_t scr;
    // Entries equal to the current screen are dropped for good on the way. With 10, 20, 20 in the
    // history and 20 showing, both 20s go and 10 is returned, leaving the stack empty.
    while (pop_stack(&screen_stack, &scr) != 0) {
        if (scr != curr_screen.screen_no) return scr;
    }
    return SCREEN_NONE;
}

// A failure at event 2 requests the failure screen, or, while the link
// waits for its token, retries the change on a later pass.
int fail_change_screen(uint16_t failure_scr, uint16_t scr) {
    if (is_waiting_token()) {
        renew_event(EVENT_CHANGE_SCREEN2);
        // change_screen cleared this on entry. It is set again so that requests made during the
        // wait are queued and do not replace curr_screen.screen_no under the pending event.
        changing_phase2 = TRUE;
    } else if (failure_scr != scr) {
        // A failure screen that fails itself is not requested again: that
        // would request it on every pass.
        set_change_screen_forced(failure_scr);
    }
    return -1;
}

void clear_denbun() {
    clear_refer_devtable();
    clear_read_denbun();
    if (is_index_refdev_err_remained(0)) clear_error_code();
    clear_index_refdev_err();
}

// chgscr_for_redraw sets both flags when it reloads the current screen. The clear functions below
// then keep the monitor, security, alarm and line data that a change to another screen resets.
bool is_redraw_or_input_change() { return is_chgscr_redrawing || input_data_change_screen; }

void clear_monitor_functions(uint16_t scr) {
    if (!is_redraw_or_input_change()) {
        const bool redraw_asked = scr == 0xE501 || scr == 0xE503 || scr == 0xE508 || scr == 0xE50A || scr == 0xE50B;
        moni_draw_stat = redraw_asked ? STAT_MONI_DENBUN_RESET : STAT_MONI_DRAW_NORMAL;
        if (is_monitor_screen(scr)) clear_control_touch_event();
    }
    switch_error_denbun = nullptr;
}

void clear_security_functions() {
    if (!is_redraw_or_input_change()) {
        init_security_timer_use();
        init_security_set_screen_use();
        init_plc_file_screen_use();
    }
    init_screen_message_use();
}

void clear_screen_parts() {
    init_keyboard_doc();
    is_cancel_moment = FALSE;
    init_input_data_doc();
    // Stays TRUE until term_screen_parts clears it in event 3, so it spans the whole loading of
    // the screen.
    is_first_device_reading = TRUE;
    init_redraw_control();
    if (!is_redraw_or_input_change()) {
        clear_alarmdata();
        clear_linedata();
        init_alarmlist_chgscr();
        switch_touch = FALSE;
    }
    init_alarmlist_use();
    init_linegraph_use();
}

void init_this_screen(uint16_t scr) {
    is_sysmenu_touch = FALSE;
    if (scr == SCRNO_SD_MENU_TOP || scr == SCRNO_SD_MENU_TOP2 || scr == SCRNO_SYSMENU_TOP ||
        scr == SCRNO_TRANSFER || scr == SCRNO_TRANSFER2) {
        clear_error_code_forced();
        terminate_sound();
    } else {
        if (scr == SCRNO_BATTERY) {
            set_recover_battery();
            is_sysmenu_touch = TRUE;
        }
        if (!is_chgscr_redrawing) clear_error_change_screen();
    }

    // The order of these tests is a priority. Transfer mode is never left here, and a transfer or
    // stopping screen wins over a mode requested by set_change_menu. In those cases new_run_mode
    // stays pending and is applied by a later screen that reaches the last branch.
    if (machine_info.run_mode == RUNMODE_TRANSFER) return;
    if (is_transfer_screen(scr)) {
        set_run_mode(RUNMODE_TRANSFER);
    } else if (scr == SCRNO_TABLE_FULL || scr == SCRNO_MEMORY_CLEARED || scr == SCRNO_LOAD_ERROR ||
               scr == SCRNO_NO_DRIVER) {
        set_run_mode(RUNMODE_STOPPED);
    } else if (new_run_mode != RUN_MODE_NONE) {
        if (scr == SCRNO_SYSMENU_TOP && machine_info.run_mode == RUNMODE_WRITE_INIT_DEVICE) {
            // The initial writes are dropped when the menu is entered before
            // they went out.
            std::memset(plc_send_buff, 0, sizeof plc_send_buff);
        }
        set_run_mode(RUN_MODE(new_run_mode));
        new_run_mode = RUN_MODE_NONE;
    }
}

void init_screen_parts() {
    if (is_exist_linegraph_part()) {
        draw_linegraph_first();
        task_wakeup(TASK_ID_LINEGRAPH);
    } else {
        task_suspend(TASK_ID_LINEGRAPH);
    }
    // While an attribute replacement is pending the canvas is left alone; reload_changed_screen
    // sets it up after loading the tables again.
    if (!is_change_replace()) init_canvas_area();
}

// Another panel of the link is running and this one does not hold it.
bool is_other_panel_active() {
    const uint32_t running = link_ctrl_value[1];
    // One bit per panel. With running 0b0110 and own number 1, own is 0b0010 and the remaining
    // 0b0100 shows another panel. Numbers from 32 up have no bit, and shifting a 32-bit value that
    // far would be undefined, so they mask nothing.
    const uint32_t own = plc_str_sending < 32 ? (1u << plc_str_sending) : 0;
    return (running & ~own) != 0;
}

void show_link_waiting() {
    const NETWORK_CONFIG& net = machine_config.network_config;
    if (!is_link_configured() || !net.is_show_waiting) return;
    if (machine_info.run_mode != RUNMODE_REGULAR) return;
    if (!is_other_panel_active() || link_occupied == 1) return;
    only_paint_screen_message(SCRNO_LINK_WAITING);
    delete_screen_message();
}

void term_screen_parts() { is_first_device_reading = FALSE; }

void check_screen_changed() {
    set_next_auto_paging();
    if (restore_data_addr != nullptr) start_input_send_event();
    if (always_keyboard_num != 255 && inputting == 0) {
        stop_draw_linegraph();
        board_part_num = always_keyboard_num;
        group_num = 0;
        act_mode = 33;
        post_event(EVENT_CHANGE_GROUP);
    }
    uint16_t next;
    // One request is taken per finished change; the others wait for the end of the next one. This
    // works only because scan_screen_changed has already cleared screen_changing: otherwise the
    // request would go straight back into the queue.
    if (de_queue(&screen_temp, &next) != 0) set_change_screen_forced(next);
    check_hmx_dev_read_mng();
}

void check_lang_changed() {
    if (!machine_info.lang_changing) return;
    // Cleared before the tests below, so a language change counts as handled even when the
    // configuration or a missing driver keeps it from being sent.
    machine_info.lang_changing = FALSE;
    if ((machine_config.various_config.flags & 0x08) == 0 || !is_driver_current()) return;
    if (get_hmx_lang_number() != int8_t(machine_info.lang_no)) set_hmx_lang_number(int8_t(machine_info.lang_no));
}

// Reloads the screen after attribute replacement or an error in the change;
// 0 when a failure screen was requested instead, -1 when the change goes on.
int reload_changed_screen(uint16_t scr) {
    const BOOL had_error = is_error_change_screen();
    clear_device_work();
    uint16_t failure_scr = 0;
    if (load_scantable(scr) != 0) {
        failure_scr = SCRNO_LOAD_ERROR;
    } else {
        clear_denbun_table();
        if (is_full_scantable() || create_read_denbun() != OK) failure_scr = SCRNO_TABLE_FULL;
    }
    if (failure_scr == 0) {
        init_canvas_area();
        clear_Flag_Attrchange();
        if (had_error) {
            stop_retry_plc_com_no_timer();
            clear_error_in_change_screen();
        }
        return -1;
    }
    // Must come before the request below: with screen_changing still set, the failure screen would
    // be queued and not posted.
    machine_info.screen_changing = FALSE;
    is_chgscr_redrawing = FALSE;
    post_linegraph_set_scrnum();
    set_change_screen_forced(failure_scr);
    return 0;
}

}  // namespace

STATUS init_change_screen() {
    init_stack(&screen_stack, screen_hist, sizeof(uint16_t), SCREEN_HIST_NUM);
    init_queue(&screen_temp, screen_buff, sizeof(uint16_t), SCREEN_TEMP_NUM, FALSE);
    new_run_mode = RUN_MODE_NONE;
    prev_screen_kb = SCREEN_NONE;
    is_post_chgscr = FALSE;
    changing_phase2 = FALSE;
    is_chgscr_for_redraw = FALSE;
    is_chgscr_redrawing = FALSE;
    is_reserve_chgscr_redraw = FALSE;
    is_sysmenu_touch = FALSE;
    is_chgscr_redraw_cancel_momentary = FALSE;
    is_touch_reserve_redrawing = FALSE;
    return OK;
}

int set_change_screen(uint16_t scr) {
    // Only the forced variant gets past a screen that is being shown by force. The 0 below means
    // that nothing blocked the request here, not that the change was taken up, since the inner
    // result is dropped.
    if (machine_info.showing_forced) return -1;
    set_change_screen_forced(scr);
    return 0;
}

int set_change_screen_forced(uint16_t scr) {
    if (is_draw_transferring()) return -1;
    // A PC-tool transfer screen is never put aside: once it is requested
    // every later request is refused, the queued one included, so it would
    // never show. It takes over the change in hand (event 2, when pending,
    // loads it).
    if (is_change_running() && !is_transfer_screen(scr)) return escape_screen_number(scr);

    if (machine_info.run_mode == RUNMODE_REGULAR) {
        // A user screen counts as left only when it differs from the one scanned last, so
        // requesting the same screen again does not cancel momentary switches.
        const bool leaves_screen = (is_user_screen(scr) && scr != get_scan_last_screen()) || is_status_screen(scr) ||
                                   is_window_screen(scr) || is_monitor_screen(scr) || scr == SCRNO_SD_MENU_TOP ||
                                   scr == SCRNO_SD_MENU_TOP2 || scr == SCRNO_SYSMENU_TOP;
        if (leaves_screen) {
            // A switch still held is released by an event posted ahead of the screen change.
            // Leaving the screen also posts EVENT_CANCEL_MOMENT, whereas opening a keyboard window
            // only releases the held switch.
            if (switch_touch) {
                is_cancel_moment = TRUE;
                post_event(EVENT_TOUCH_OFF);
            }
            post_event(EVENT_CANCEL_MOMENT);
        } else if (is_keyboard_window(scr) && switch_touch) {
            is_cancel_moment = TRUE;
            post_event(EVENT_TOUCH_OFF);
        }
    }
    is_post_chgscr = TRUE;
    // The number changes at the request, long before the screen does; real_screen_no follows in
    // change_screen. Until event 1 has been handled no change counts as running, so a second
    // request simply overwrites this one and the last wins.
    curr_screen.screen_no = scr;
    post_event(EVENT_CHANGE_SCREEN);
    return 0;
}

int set_change_screen_halttask() {
    linegraph_scr_num = 0xFFFF;
    return set_change_screen(curr_screen.screen_no);
}

int set_change_menu(RUN_MODE run_mode, uint16_t scr) {
    if (new_run_mode != RUN_MODE_NONE) return -1;
    system_started();
    new_run_mode = run_mode;
    init_system_menu();
    // With screen_changing left set, set_change_screen_forced would queue the menu behind the
    // change in hand.
    machine_info.screen_changing = FALSE;
    machine_info.showing_forced = FALSE;
    set_change_screen_forced(scr);
    if (run_mode != RUNMODE_SET_ENV) {
        if (is_conti_beep_on()) beep_off();
        kill_data_log_message();
        kill_sd_reading_msg();
    }
    BOOL stopped = FALSE;
    // Stops the one-second countdown timers and marks each slot unused with -1. If one was
    // running, the flag set below lets set_change_prev_screen ask for a restart on the return to a
    // user screen.
    for (TIMER_ID& id : counter_1s_tmid) {
        if (id > 0) {
            kill_timer(id);
            stopped = TRUE;
        }
        id = -1;
    }
    if (stopped) counter_1s_down_system_menu_stop = 1;
    return 0;
}

int chgscr_for_redraw() {
    if (is_post_chgscr || is_chgscr_for_redraw) return 0;
    post_event(EVENT_CHANGE_SCREEN);
    // An input in progress is carried over the redraw: the group change and keyboard events bring
    // it up again, and input_data_change_screen keeps the clear functions from resetting it as for
    // a new screen.
    if (inputting != 0 && restore_data_addr == nullptr) {
        act_mode = 33;
        post_event(EVENT_CHANGE_GROUP);
        post_event(EVENT_INPUT_KEYBOARD);
        input_data_change_screen = TRUE;
    }
    set_init_alarmlist();
    set_canvas_redraw();
    // Blocks further redraw requests until change_screen starts. is_chgscr_redrawing lasts longer,
    // normally to the end of event 3, and keeps the redraw out of the history.
    is_chgscr_for_redraw = TRUE;
    is_chgscr_redrawing = TRUE;
    linegraph_scr_num = 0xFFFF;
    return 0;
}

int set_change_prev_screen() {
    const uint16_t scr = get_last_screen();
    if (is_user_screen(scr)) {
        set_run_mode(RUNMODE_REGULAR);
        if (counter_1s_down_system_menu_stop) counter_1s_down_restart = 1;
    }
    return set_change_screen(scr);
}

// Takes the entry off the history, so a second call goes one screen further back. With nothing
// left to return to, the current screen is the answer.
uint16_t get_last_screen() {
    const uint16_t scr = pop_last_screen();
    return scr == SCREEN_NONE ? curr_screen.screen_no : scr;
}

BOOL is_exist_last_screen() {
    const uint16_t scr = pop_last_screen();
    if (scr == SCREEN_NONE) return FALSE;
    // The entry found goes back on the stack, so a following get_last_screen returns the same
    // screen. Duplicates of the current screen above it stay removed.
    push_stack(&screen_stack, &scr, sizeof scr);
    return TRUE;
}

uint16_t get_prev_keyboard_screen() {
    const uint16_t scr = prev_screen_kb;
    prev_screen_kb = SCREEN_NONE;
    return scr;
}

BOOL is_post_change_screen() { return is_post_chgscr; }

BOOL is_enabled_change_screen() {
    return machine_info.screen_cnt != 0 && machine_info.run_mode != RUNMODE_SHOW_STARTUP;
}

BOOL is_enabled_change_screen_basic() {
    const uint16_t scr = curr_screen.screen_no;
    // Monitor screens depend on the run mode alone; they are allowed even when screen_cnt is 0.
    if (is_monitor_screen(scr)) return machine_info.run_mode == RUNMODE_REGULAR;
    if (!is_user_screen(scr) && !is_user_keyboard_screen(scr) && !is_login_screen(scr)) return FALSE;
    return is_enabled_change_screen();
}

int send_screen_number(uint16_t scr) {
    if (is_waiting_token()) {
        // Event 1 is raised again until the token arrives. changing_phase2 is still FALSE, so a
        // newer request can replace the screen number meanwhile.
        renew_event(EVENT_CHANGE_SCREEN);
        return -1;
    }
    if (is_driver_current()) {
        const bool keeps_link = is_user_screen(scr) || is_user_keyboard_screen(scr) || is_window_screen(scr);
        // Only user screens, user keyboards and windows may go on holding the link; any other
        // screen gives it up before the token check below.
        if (!keeps_link) cancel_occupying();
        if (link_occupied == 1 && token_mode <= 0) create_own_token();
        if (is_user_screen(scr) && is_defined_screen(scr)) set_hmx_screen_number(scr);
    }
    renew_event(EVENT_CHANGE_SCREEN2);
    changing_phase2 = TRUE;
    return 0;
}

int change_screen(uint16_t scr) {
    // Cleared before the first check that can fail, because fail_change_screen requests its
    // failure screen through set_change_screen_forced, which would otherwise queue it.
    changing_phase2 = FALSE;
    is_chgscr_for_redraw = FALSE;
    is_post_chgscr = FALSE;
    if (is_momentary_off()) is_chgscr_redraw_cancel_momentary = FALSE;

    if (!is_defined_screen(scr)) return fail_change_screen(SCRNO_UNDEFINED, scr);

    // Moving to another user screen clears more than a reload or a system screen does; the latter
    // two clear only the screen's own scan table.
    if (is_user_screen(scr) && scr != get_scan_last_screen()) {
        clear_global2_scantable();
    } else {
        clear_screen_scantable();
    }
    clear_tasktable();
    init_canvas_use();

    if (is_retrying_send()) stop_retry_plc_com_no_timer();
    clear_denbun();
    clear_monitor_functions(scr);
    clear_security_functions();
    clear_screen_parts();
    init_this_screen(scr);
    curr_screen.real_screen_no = scr;

    // Each check exempts its own failure screen. If SCRNO_LOAD_ERROR itself fails to load, the
    // change still goes on, so the panel ends on that screen and does not request it over and
    // over.
    if (load_scantable(scr) != 0 && scr != SCRNO_LOAD_ERROR) return fail_change_screen(SCRNO_LOAD_ERROR, scr);
    if ((is_full_scantable() || is_device_work_full()) && scr != SCRNO_TABLE_FULL) {
        return fail_change_screen(SCRNO_TABLE_FULL, scr);
    }
    init_screen_parts();
    if (create_read_denbun() != OK && scr != SCRNO_TABLE_FULL) return fail_change_screen(SCRNO_TABLE_FULL, scr);

    // The finger is still down from the old screen, so the touch is flagged as belonging to a
    // changed screen and the security timer starts anew.
    if (touch_detection == 1) {
        screen_changed_touch = TRUE;
        start_touch_occupied();
        restart_security_timer();
    }
    show_link_waiting();
    machine_info.screen_changing = TRUE;
    return 0;
}

int scan_screen_changed() {
    const uint16_t scr = curr_screen.screen_no;
    const bool failure_screen = scr == SCRNO_TRANSFER || scr == SCRNO_TRANSFER2 || scr == SCRNO_TABLE_FULL ||
                                scr == SCRNO_MEMORY_CLEARED || scr == SCRNO_LOAD_ERROR || scr == SCRNO_NO_DRIVER;
    // These screens skip the reload and the scans and go straight to closing the change.
    if (!failure_screen) {
        if (is_change_replace() || is_error_change_screen()) return reload_changed_screen(scr);
        scanning(0x08, 0);
        scanning(0x20, 0);
        // A redraw can happen under a switch that is still pressed, which needs this extra scan.
        if (is_chgscr_redrawing && switch_touch) scanning(0x02, 0);
    }
    if (is_retrying_send()) {
        stop_retry_plc_com();
    } else {
        check_reserve_retry_timer();
    }
    is_chgscr_need_check_comeback_plc = TRUE;
    machine_info.screen_changing = FALSE;
    // Must run before lang_changing and is_chgscr_redrawing are cleared further down. It reads
    // both to leave redraws and language changes out of the history; later, the same screen would
    // be pushed a second time.
    save_screen_hist(scr);
    term_screen_parts();
    check_screen_changed();
    check_lang_changed();
    post_linegraph_set_scrnum();
    // A reserved redraw uses up the reservation and leaves is_chgscr_redrawing set, so the next
    // change is still treated as a redraw.
    if (is_reserve_chgscr_redraw) {
        is_reserve_chgscr_redraw = FALSE;
    } else {
        if (is_momentary_off() && is_chgscr_redrawing) is_touch_reserve_redrawing = TRUE;
        is_chgscr_redrawing = FALSE;
    }
    if (rdden_max == 0) enable_plc_send();
    if (is_start_plcfile_watch) is_entry_change_plcfile_screen = TRUE;
    return 0;
}

STATUS save_screen_hist(uint16_t scr) {
    if (is_chgscr_redrawing || machine_info.lang_changing) return OK;
    if (is_keyboard_window(scr)) {
        uint16_t newest;
        // Popping and pushing back reads the newest entry without changing the history. A keyboard
        // window is never pushed itself; it only remembers the screen it was opened from.
        if (pop_stack(&screen_stack, &newest) != 0) {
            push_stack(&screen_stack, &newest, sizeof newest);
            prev_screen_kb = newest;
        } else {
            prev_screen_kb = SCREEN_NONE;
        }
        return OK;
    }
    if (is_vertical()) {
        // In portrait a window other than the login screen is remembered for the keyboard's
        // return, though it does not enter the history. Any other screen forgets that memory.
        if (is_window_screen(scr) && !is_login_screen(scr)) {
            prev_screen_kb = scr;
            return OK;
        }
        prev_screen_kb = SCREEN_NONE;
    }
    // Screens of these kinds are not places to go back to, so the history keeps the last ordinary
    // screen shown before them.
    if (is_status_screen(scr) || is_window_screen(scr) || is_monitor_screen(scr) || is_plc_file_trans_screen(scr) ||
        is_plc_file_save_screen(scr) || machine_info.run_mode == RUNMODE_SET_ENV) {
        return OK;
    }
    push_stack(&screen_stack, &scr, sizeof scr);
    return OK;
}
