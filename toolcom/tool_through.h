// Through mode: PLC programming software on the PC talks to the PLC through
// the panel. A PLC-protocol frame from the tool port (kinds 2-4) goes on
// the PLC line to the selected PLC and its answer goes back to the PC as it
// came; the PLC monitor's own telegrams take the same road. While an
// exchange runs the panel's cyclic PLC communication pauses.
//
// Time-outs (kernel timers, 10,000 ms each): the PLC's answer, the tool's
// next frame of a multi-frame exchange, and how long a frame may wait for
// the PLC line (the reservation). A frame refused or timed out is dropped
// without an answer.
//
// Main loop only; the link's token receiver sets is_recv_my_token.
// (through_plc, is_multi_through_timeup, init_tool_through,
// is_communicating_through and through_run_mode are in toolcom.h.)
#pragma once

#include <cstdint>

#include "kernel/types.h"

inline constexpr long THROUGH_TIMEOUT_MS = 10000;
inline constexpr long RESERVATION_TIMEOUT_MS = 10000;
// Pause after an ending frame (kind 4) was sent: the PLC takes it without
// an answer.
inline constexpr long THROUGH_END_PAUSE_MS = 30;

// The driver model (6 ZB, 7 ZB link, ...) allows through mode.
bool is_through_plc_model(int model);

// Result of check_through_send_plc.
inline constexpr int THROUGH_GO = 0;
inline constexpr int THROUGH_WAIT = 1;
inline constexpr int THROUGH_DROP = 2;
int check_through_send_plc();
BOOL is_reservation_through();
void kill_reservation_timer();
// Sends the monitor's telegram or the waiting tool frame; -1 when the
// station's port could not send it.
int send_through_plc(BOOL monitor);
int check_plc_through();
int send_through_tool();
void start_through_timer();
