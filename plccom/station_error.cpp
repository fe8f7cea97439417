// One-to-many station error states. The receive side moves the addressed
// station to waiting or resumed; rounds started by the retry timer move
// every failed station to retrying, and the end of the round (the cyclic
// read came round) settles them. Main loop thread only.
#include "plccom/station_error.h"

#include "kernel/change_screen.h"
#include "kernel/timer_mng.h"
#include "store/machine_config.h"

namespace {

#ifndef PLC_IFACE_OLD
// Zero is COM_ERROR_NONE, so every station starts out as answering normally. The number is used
// directly as the index, which makes 998 the last serial station with a state.
COM_ERROR_STATUS com_error_status[COM_ERROR_SERIAL_NUM];
COM_ERROR_STATUS ether_error_status[COM_ERROR_ETHER_NUM];
PLC_UNIT send_unit_num = {0, SEND_UNIT_NONE};
#else
COM_ERROR_STATUS com_error_status[COM_ERROR_UNIT_NUM];
uint16_t send_unit_num = SEND_UNIT_NONE;
#endif
BOOL is_force_receive = FALSE;
// Slot of the running round's marker, -1 when no round runs. Other functions take a value other
// than -1 as the sign of a running round.
int around_id = -1;
TIMER_ID com_error_retry_id = -1;
// A request to arm the retry timer that waits until check_reserve_retry_timer picks it up,
// normally at the end of a round.
BOOL is_set_reserve_retry_timer = FALSE;
BOOL is_error_in_change_screen = FALSE;
// Remembers a timer expiry that came while a round was still running.
BOOL is_expire = FALSE;

// The state entry of a station; null for none (no station, or a number
// beyond the tables: such a station is never looked up past them and
// counts as answering normally).
#ifndef PLC_IFACE_OLD
COM_ERROR_STATUS* status_entry(uint8_t m, uint16_t p) {
    if (p == SEND_UNIT_NONE) return nullptr;
    // Models 1 to 3 use the Ethernet table, and every other model index uses the serial one. Index
    // 64 is therefore a valid entry for model 0 but gives null for model 2.
    if (m >= 1 && m <= 3) return p < COM_ERROR_ETHER_NUM ? &ether_error_status[p] : nullptr;
    return p < COM_ERROR_SERIAL_NUM ? &com_error_status[p] : nullptr;
}
COM_ERROR_STATUS* addressed_entry() { return status_entry(send_unit_num.model_index, send_unit_num.plc_index); }
#else
COM_ERROR_STATUS* status_entry(uint16_t unit) {
    return unit < COM_ERROR_UNIT_NUM ? &com_error_status[unit] : nullptr;
}
COM_ERROR_STATUS* addressed_entry() { return status_entry(send_unit_num); }
#endif

template <class F>
void for_each_status(F f) {
    for (auto& s : com_error_status) f(s);
#ifndef PLC_IFACE_OLD
    for (auto& s : ether_error_status) f(s);
#endif
}

bool exists_status(COM_ERROR_STATUS want) {
    bool found = false;
    for_each_status([&](COM_ERROR_STATUS& s) { found = found || s == want; });
    return found;
}

// Reports an expiry once: the id is dropped here, which also lets start_retry_timer arm a new
// timer.
BOOL is_expired_retry_timer() {
    if (com_error_retry_id == -1) return FALSE;
    if (!is_expired_timer(com_error_retry_id)) return FALSE;
    com_error_retry_id = -1;
    return TRUE;
}

void around_callback() { callback_around_denbun(); }

// Ends a round. For example, stations in RESUME, RETRY and WAIT end up in NONE, TEMP and WAIT: a
// station that failed again during the round keeps its WAIT, and one without a verdict is left for
// the next round.
STATUS rounded_retry_check(bool is_change_screen_redraw, bool is_restart_timer) {
    around_id = -1;
    // This has to come before the loop below, which turns every RESUME into NONE and so erases the
    // reason for the redraw.
    if (is_change_screen_redraw && exists_status(COM_ERROR_RESUME)) chgscr_for_redraw();
    for_each_status([](COM_ERROR_STATUS& s) {
        if (s == COM_ERROR_RESUME) s = COM_ERROR_NONE;
        else if (s == COM_ERROR_RETRY) s = COM_ERROR_TEMP;
    });
    if (is_restart_timer) check_reserve_retry_timer();
    return OK;
}

}  // namespace

STATUS init_plc_com_error() {
    for_each_status([](COM_ERROR_STATUS& s) { s = COM_ERROR_NONE; });
    // The timer is killed while its id is still known; once the id is -1 it could no longer be
    // reached.
    if (com_error_retry_id != -1) kill_timer(com_error_retry_id);
    com_error_retry_id = -1;
    around_id = -1;
    is_set_reserve_retry_timer = FALSE;
    is_force_receive = FALSE;
    is_error_in_change_screen = FALSE;
    is_expire = FALSE;
    set_init_send_unit_num();
    return OK;
}

#ifndef PLC_IFACE_OLD
void set_send_unit_num(uint8_t model_index, uint16_t plc_index) { send_unit_num = {model_index, plc_index}; }
void set_init_send_unit_num() { send_unit_num = {0, SEND_UNIT_NONE}; }
uint8_t get_send_model_index() { return send_unit_num.model_index; }
uint16_t get_send_plc_index() { return send_unit_num.plc_index; }
COM_ERROR_STATUS get_com_error_status(uint8_t m, uint16_t p) {
    const COM_ERROR_STATUS* s = status_entry(m, p);
    return s == nullptr ? COM_ERROR_NONE : *s;
}
BOOL is_waiting_com_error(uint8_t m, uint16_t p) { return get_com_error_status(m, p) == COM_ERROR_WAIT; }
BOOL is_retrying_com_unit(uint8_t m, uint16_t p) { return get_com_error_status(m, p) == COM_ERROR_RETRY; }
BOOL is_temporary_com_unit(uint8_t m, uint16_t p) { return get_com_error_status(m, p) == COM_ERROR_TEMP; }
// TEMP does not count as an error here, although the next round tries such a station again.
BOOL is_occured_com_error(uint8_t m, uint16_t p) {
    COM_ERROR_STATUS s = get_com_error_status(m, p);
    return s == COM_ERROR_WAIT || s == COM_ERROR_RETRY;
}
#else
void set_send_unit_num(uint16_t unit_no) { send_unit_num = unit_no; }
void set_init_send_unit_num() { send_unit_num = SEND_UNIT_NONE; }
uint16_t get_send_unit_num() { return send_unit_num; }
COM_ERROR_STATUS get_com_error_status(uint16_t unit) {
    const COM_ERROR_STATUS* s = status_entry(unit);
    return s == nullptr ? COM_ERROR_NONE : *s;
}
BOOL is_waiting_com_error(uint16_t u) { return get_com_error_status(u) == COM_ERROR_WAIT; }
BOOL is_retrying_com_unit(uint16_t u) { return get_com_error_status(u) == COM_ERROR_RETRY; }
BOOL is_temporary_com_unit(uint16_t u) { return get_com_error_status(u) == COM_ERROR_TEMP; }
BOOL is_occured_com_error(uint16_t u) {
    COM_ERROR_STATUS s = get_com_error_status(u);
    return s == COM_ERROR_WAIT || s == COM_ERROR_RETRY;
}
#endif

// Acts on the station last given to set_send_unit_num, so that must still be the one whose request
// failed. With no station addressed nothing changes and the result is still OK.
STATUS set_com_error_status_wait() {
    if (COM_ERROR_STATUS* s = addressed_entry()) *s = COM_ERROR_WAIT;
    return OK;
}

STATUS set_com_error_status_resume() {
    if (COM_ERROR_STATUS* s = addressed_entry()) *s = COM_ERROR_RESUME;
    return OK;
}

BOOL is_exist_error_resume() { return exists_status(COM_ERROR_RESUME); }
BOOL is_exist_error_temporary() { return exists_status(COM_ERROR_TEMP); }

void set_forced_receive() { is_force_receive = TRUE; }
BOOL is_forced_receive() { return is_force_receive; }
void reset_forced_receive() { is_force_receive = FALSE; }

STATUS start_retry_timer() {
    uint16_t interval = machine_config.com_1n_config.interval_retry;
    // A timer already running is left alone, so repeated failures do not push the retry back. An
    // interval of 0 turns the timed retry off; an interval of 30 gives a count of 30000.
    if (com_error_retry_id == -1 && interval != 0)
        com_error_retry_id = start_expire_timer(TIMER_ONESHOT, static_cast<TIMER_COUNT>(interval) * 1000);
    return OK;
}

STATUS check_expired_retry_timer() {
    // The timer is asked first on purpose: with the operands swapped, a remembered expiry would
    // short-circuit the test and leave a newly expired timer's id in place.
    if (is_expired_retry_timer() || is_expire) {
        if (around_id != -1) {
            is_expire = TRUE;  // the next round waits for the running one
        } else {
            is_expire = FALSE;
            check_comeback_plc();
        }
    }
    return OK;
}

// Starts a round, giving up the marker of one still running. Stations in WAIT or TEMP become RETRY
// before the marker is planted, so they already count as retrying when the round begins.
STATUS check_comeback_plc() {
    if (around_id != -1) {
        clear_around_marking(around_id);
        around_id = -1;
    }
    for_each_status([](COM_ERROR_STATUS& s) {
        if (s == COM_ERROR_WAIT || s == COM_ERROR_TEMP) s = COM_ERROR_RETRY;
    });
    around_id = set_around_marking(around_callback);
    // Without a marker no callback will come, so the round is settled at once. A station that was
    // in WAIT has then gone through RETRY to TEMP, and a later round picks it up again.
    if (around_id < 0) {
        around_id = -1;
        callback_around_denbun();
    }
    return OK;
}

BOOL is_retrying_send() { return around_id != -1; }

// Only a round that has come to its end redraws the screen for resumed stations; the two stop
// functions settle the states without it.
STATUS callback_around_denbun() { return rounded_retry_check(true, true); }
STATUS stop_retry_plc_com() { return rounded_retry_check(false, true); }
// A reserved timer start stays pending here, until a later check_reserve_retry_timer.
STATUS stop_retry_plc_com_no_timer() { return rounded_retry_check(false, false); }

STATUS set_reserve_start_retry_timer() {
    is_set_reserve_retry_timer = TRUE;
    return OK;
}

// The reservation is used up even when start_retry_timer arms nothing, because a timer already
// runs or the interval is 0.
STATUS check_reserve_retry_timer() {
    if (is_set_reserve_retry_timer) {
        start_retry_timer();
        is_set_reserve_retry_timer = FALSE;
    }
    return OK;
}

// The flag stays set until clear_error_in_change_screen or init_plc_com_error resets it; the end
// of a round does not touch it.
STATUS set_error_in_change_screen() {
    is_error_in_change_screen = TRUE;
    return OK;
}
BOOL is_error_change_screen() { return is_error_in_change_screen; }
STATUS clear_error_in_change_screen() {
    is_error_in_change_screen = FALSE;
    return OK;
}
