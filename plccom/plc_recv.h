// Receive handling of the PLC line and the read cycle.
#pragma once

#include "kernel/types.h"

// Kind of the complete PLC-port frame waiting for the main loop.
#include "plcutil/plcutil.h"  // plc_received

STATUS init_plc_recv();
STATUS init_plc_com_error();
// Nonzero when device values changed.
int check_ev_change_device();
// A complete cycle over the read telegrams has been received.
BOOL is_rounded_read_denbun();
// The screen's own read section has just been read completely.
BOOL is_finished_localtbl();
// The high-speed logging loop of sending, receiving and storing.
void log_high_denbun_send_res();
