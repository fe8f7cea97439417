// Send scheduler of the PLC line: one request outstanding at a time, chosen
// by priority (link token, link area, a write resent under an error, recipe
// reads, one-shot reads, queued writes, logging reads, the cyclic read),
// handed to the station it addresses and put on the wire.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// A write telegram is outstanding.
extern int wrden_max;
// The scheduler is held back by the RS-485 turn-around wait.
extern BOOL plc_send_waitting;

STATUS init_plc_send();
// -1 when nothing could be done now, 0 when a request was handled (sent,
// skipped or found empty).
int check_plc_send();
// len when the telegram was handed on, 0 for nothing to send, -1 while a
// request is outstanding.
int set_send_message(const uint8_t* buff, int len);
// 0 after the driver's send ran; -1 when the current station's port is
// neither serial nor Ethernet (or the telegram does not fit the buffer).
int set_plc_send_msg(const uint8_t* buff, int len);
void clear_plc_send();
// Ends an exchange: clears the send state and frees the port.
int enable_plc_send();
// Starts the RS-485 turn-around wait after an answer.
int start_send_timer();
int is_running_plc_wait_timer();
int is_ready_plc_send();
// Sending is off in the system-menu run modes (SD function, menu setting).
int is_disable_send_plc_setting();
// The outstanding request is the cyclic read of the basic-communication area.
int is_sending_basic_denbun();
BOOL is_sending_read_denbun();
// Hands the port to a station that has bytes waiting while idle.
int check_plc_com();

// A request that timed out may still be answered, late. Most PLC answers
// carry no request number, and a late answer of the right length would
// pass for the answer of whatever request of that station is out when it
// comes: so after a time-out only the same request goes to that station
// again until its late answers can no longer come (as long again as the
// panel goes on asking: the answer time-out times the retries, at least
// one time-out). Other stations are served meanwhile. Called by the
// receive side: at a time-out, and when an answer is taken (whose request
// may be owed a later answer still).
void note_request_timed_out(uint32_t answer_ms, unsigned retries);
void note_request_answered();

// The current station's configured PLC model (255 none) and the port kind
// of its model slot (1 serial, 2 Ethernet, 0 none).
uint8_t get_cur_plc_model();
uint8_t get_cur_port_kind();
// Screens of the PLC monitor.
inline bool is_plc_monitor_screen(uint16_t scr) { return scr >= 0xE500 && scr <= 0xE513; }
