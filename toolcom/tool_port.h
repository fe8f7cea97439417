// The tool port: the USB end (gadget device "/dev/g_vorn") and, on QV310
// and QV320, the TCP end (server on the address of "eth0"). Each end has a
// receive thread that frames what it reads (tool_frame.h) and publishes one
// complete frame at a time to the main loop through tool_received,
// tool_recv_len, tool_input_port and tool_recv_buff (plcutil.h). While a
// frame waits neither thread reads. The port claim (tport_rcving, under one
// mutex) keeps the two threads from framing at the same time; in transfer
// mode (run mode 200) the end that carried the transfer keeps it.
//
// Threads: usb_thread and ether_thread receive; the main loop calls every
// send function. stop_tool_port ends both threads (host board and tests).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "kernel/types.h"
#include "plccom/plc_port.h"

// Which end holds the claim: 0 none, 1 USB, 2 TCP.
extern int tport_rcving;
// 0 while an answer is being written, 1 once one was written completely.
extern uint8_t sndendflg1;

// Opens "/dev/g_vorn" (read-write, non-blocking) and starts usb_thread.
STATUS init_usbc();
#if PANEL_HAS_ETHERNET
// ether_ver 0, then the TCP server (init_ether).
STATUS init_tool_ether();
STATUS reset_ether();
STATUS init_ether();
#endif
// The Ethernet interface version the PC tool gives with command 112.
extern uint16_t ether_ver;

// Writes tool_send_len bytes of tool_send_buff to the end named by
// tool_input_port; 0.
int send_tool_data();
void usb_send();
#if PANEL_HAS_ETHERNET
void ether_send();
#endif

// Bytes to write for an answer of `len` bytes that starts at `frame`: one
// more (a 0x00 byte) when the length is a multiple of 64, so that the
// transfer ends with a short packet; not on USB when the length is the
// expected transfer size (16384 for a '~' answer to a command 0x80-0x9F,
// else 2048), nor on TCP above 16383 bytes.
size_t tool_send_length(const uint8_t* frame, size_t len, uint8_t port);

// What an idle TCP connection or an armed reconnect wait leads to after
// `idle_ms` milliseconds without data or client.
enum TOOL_IDLE_ACTION { TOOL_IDLE_WAIT, TOOL_IDLE_CLOSE, TOOL_IDLE_RESTART };
inline constexpr TIMER_COUNT TOOL_IDLE_LIMIT_MS = 31000;
TOOL_IDLE_ACTION tool_idle_action(TIMER_COUNT idle_ms, bool transfer_mode);

// Waits up to `ms` milliseconds; returns at once when the port is stopping.
void wait_tool_port(int ms);
// Ends the receive threads and closes the port's descriptors, so that a
// later init_usbc/init_tool_ether starts afresh. Called when the process
// ends on the host board and between tests.
void stop_tool_port();
// Receive threads running now.
int tool_port_threads();
// Which end holds the claim now (0 none), read under the claim's lock.
int tool_port_claim();
