// Receive handling of the PLC line: the answer time-out, validation of the
// frame through the active driver, retries and the communication error,
// and the hand-over of each answer to its owner.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/device_table.h"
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
extern "C" void clear_plc_recv();
// Starts (or restarts) the answer time-out; -1 when the current station's
// port is neither serial nor Ethernet.
int start_recv_timer();
int is_timeup_plc_recv();
int is_timeup_plc_recv_check();
// Waits while a telegram of the normal PLC communication is in flight:
// until its answer has arrived or its receive time is over. Main loop only
// (the port thread completes the answer), before the PLC line is used for
// something else.
void wait_plc_telegram_answer();
// The driver's display code of the current receive failure.
errcd_t get_plc_recv_errcode();
// Copies the received frame (1-128 bytes) into buff (room for 128) and
// returns its length; -1 when it is refused.
int get_plc_recv_msg(uint8_t* buff);
// 0 when an answer is there, -1 otherwise (every time-out path included).
int check_plc_received();
// 0 when an exchange ended and its answer (possibly empty) is in response.
int get_plc_response(RES_DENBUN* response, uint16_t* is_index_error);
// Gives a finished exchange to its owner; nonzero when device values changed.
int check_ev_change_device_core(DENBUN_MSG* res_msg, uint16_t is_index_error, BOOL is_dummy_receive);
