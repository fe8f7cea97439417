// Receive handling of the PLC line and the read cycle.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

// Kind of the complete PLC-port frame waiting for the main loop.
#include "plcutil/plcutil.h"  // plc_received

STATUS init_plc_recv();
STATUS init_plc_com_error();
// The station is in a one-to-many error state (waiting or retrying): its
// parts show the communication-error form and its values are not taken.
#ifndef PLC_IFACE_OLD
BOOL is_occured_com_error(uint8_t model_index, uint16_t plc_index);
#else
BOOL is_occured_com_error(uint16_t unit_no);
#endif
// Nonzero when device values changed.
int check_ev_change_device();
// A complete cycle over the read telegrams has been received.
BOOL is_rounded_read_denbun();
// The screen's own read section has just been read completely.
BOOL is_finished_localtbl();
// The high-speed logging loop of sending, receiving and storing.
void log_high_denbun_send_res();

// Clears the PLC receive state and stops the receive timer.
void clear_plc_recv();
