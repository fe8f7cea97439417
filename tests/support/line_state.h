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

// No frame published, none being framed and no receive error.
inline void clear_received_frame() {
    plc_received = 0;
    plc_recv_len = 0;
    plc_receive_start = 0;
    plc_recv_error = 0;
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
