// Serial and Ethernet PLC ports: opening, station hand-over, automatic
// speed search, the in-use mark, sending and the receive timers.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"
#include "plccom/plc_port.h"

// ---- port control (plc_port.cpp) ----

// Takes the PLC port into use (attach_plc_com) with the configured serial
// speed. Returns 0.
int init_plc_com();
// Opens the port of the current station (the requested one when none is
// current) with plc_speed: configures the serial port, or starts the
// Ethernet port. 0, or -1 for a station without driver slot, an unknown port
// kind or invalid serial settings. The argument is not used (the station
// table says which port); QV350 always opens the serial port.
int open_plc_com(int port = 0);
// The next serial setting of the automatic speed search: the active
// driver's speed list in order, then the configured setting, then the list
// again; in link mode always the configured setting.
const SIO_PARAM* get_next_baudrate();
// plc_speed = *get_next_baudrate(), then open_plc_com(). Returns 0.
int retry_plc_connect();
// The PLC port is in use by an exchange (the send scheduler leaves it
// alone while set).
extern "C" int attach_plc_com();
extern "C" int detach_plc_com();
BOOL is_in_use_plc_com();

// Hands the line to plc_info_table.req_plc_index: 0 when that station owns
// the line (or nothing was requested), -1 when the hand-over failed. Every
// wait for a port thread's answer is bounded (plc_com_answer_wait_ms); a
// port that does not answer in time fails the hand-over and is reported.
// QV350 has one serial port and no hand-over: always 0.
int change_plc_com();
// Hands the line to the lowest station that received bytes while idle.
// Returns 0 (QV350: does nothing).
int check_plc_com();
// Ends the port threads (serial and Ethernet) and closes their ports.
// Called before the process ends, so that no port thread still reads while
// the process takes its objects down.
void stop_plc_com();
#if PANEL_HAS_ETHERNET
// Longest wait for a port thread to answer a start or stop request.
extern int plc_com_answer_wait_ms;
#endif

// ---- serial PLC port (plc_serial.cpp) ----

// Descriptor of the open PLC port; -1 none.
extern int plc_fd;
// Opens the serial port once (starting its thread) and applies plc_speed.
void sio0_init();
// Sends plc_send_buff/plc_send_len through the active driver's send slot.
void sio0_send();
// The same for a request of the send scheduler: what arrived since the
// last exchange ended is dropped first (not on a shared link line).
void sio0_send_request();
// Runs the active driver's timer slot on the serial port.
void sio0_timer();
// Discards output not yet sent.
void sio0_exit();

// ---- Ethernet PLC port ----
#if PANEL_HAS_ETHERNET
// Starts the Ethernet port thread on first use and picks its receive buffer.
void ether_plc_init();
// Sends plc_send_buff/plc_send_len to station index.
void ether_plc_send(int index);
// The same for a request of the send scheduler: what arrived on the
// station's socket since the last exchange ended is dropped first.
void ether_plc_send_request(int index);
#endif
void ether_plc_timer();
