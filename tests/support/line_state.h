// Setting the PLC line's main-loop side back to its start between tests:
// the frame last received and the send scheduler's state.
#pragma once

#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "plccom/read_cycle.h"
#include "plccom/read_denbun.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "sysscreens/plc_monitor.h"

// The port objects a port thread writes while a test runs are read and
// written as the thread does: atomically.
template <class T>
inline T shared_load(const T& v) {
    return __atomic_load_n(&v, __ATOMIC_ACQUIRE);
}
template <class T, class U>
inline void shared_store(T& v, U x) {
    __atomic_store_n(&v, static_cast<T>(x), __ATOMIC_RELEASE);
}
// The main loop took the published frame.
inline void frame_taken() { shared_store(plc_received, 0); }

// No frame published, none being framed and no receive error.
inline void clear_received_frame() {
    shared_store(plc_received, 0);
    shared_store(plc_recv_len, 0);
    shared_store(plc_receive_start, 0);
    shared_store(plc_recv_error, 0);
}

// Nothing being sent or awaited, no link-control token, read or value, no
// write queued or being sent, no hold device changed, the monitor drawn
// normally and no error-screen request pending.
inline void reset_scheduler_state() {
    plc_sndcnt = 0;
    plc_str_sending = 0;
    plc_rcv_processing = 0;
    token_mode = TOKEN_INVALID;
    link_occupied = OCCUPIED_NONE;
    link_reading = FALSE;
    link_ctrl_value[0] = 0;
    link_ctrl_denbun = READ_DENBUN{};
    wrden_max = 0;
    wrden_ing = 0;
    hmx_updated = 0;
    moni_draw_stat = STAT_MONI_DRAW_NORMAL;
    curr_bak_high = nullptr;
    switch_error_denbun = nullptr;
}
