// The shared PLC utility library: block check, integer helpers, type-byte
// conversions, unit look-ups, and the port data objects of which the panel
// application holds the one instance. Driver plug-ins take all of these
// from the process that loads them, by their plain (C) names, so every
// declaration here has C linkage.
//
// Cross-thread objects: a port thread (or a link plug-in) publishes a frame
// by storing plc_recv_len before plc_received; publish the kind with
// plc_publish_received() and read it with plc_take_received() so that the
// length is visible when the kind is.
#pragma once

#include <cstdint>

#include "plccom/plc_device.h"
#include "plccom/plc_port.h"

extern "C" {

// One-byte block check of buf[0..n-1]: the XOR of the bytes. 0 for n <= 0.
int calc_bcc(const uint8_t* buf, int n);
// Writes calc_bcc(buf, n) as two upper-case hexadecimal digits, high digit
// first, at buf[n] and buf[n+1]; returns n + 2.
int strcat_bcc(uint8_t* buf, int n);

// Integer quotient, remainder and product. Callers pass a >= 0 and b > 0;
// a divisor of 0 gives 0 rather than a trap.
int _div(int a, int b);
int _mod(int a, int b);
int _mul(int a, int b);

// Type byte of the word form (access size word) and of the bit form (access
// size bit) of a device; kind and internal bit are kept.
uint8_t conv_word_dev_type(const PLC_DEVICE* dev);
uint8_t conv_bit_dev_type(const PLC_DEVICE* dev);

// Destination unit of the station a driver slot and station index name, and
// this panel's source unit toward it (0-99). Slot 0 is the serial station.
int get_plc_info_dst_unit_dev(uint8_t model_index, uint16_t plc_index);
int get_plc_info_src_unit_dev(uint8_t model_index, uint16_t plc_index);

// ---- port data objects ----
// Active link settings; points at plc_com_config, which start-up fills.
extern PLC_CONFIG* com_config;
extern PLC_CONFIG plc_com_config;
// Entry n (0-99) begins with the two decimal digits of n.
extern char dec_to_asc[100][4];

// Frame waiting for the main loop (PLC port).
extern uint8_t plc_received;       // 0 none, 1 answer, 3 continuation, 6 general/link, 7 Modbus
extern uint16_t plc_recv_len;
extern uint8_t plc_receive_start;  // link class bits of the last frame
extern uint8_t general_port;       // cleared with every published frame
extern uint8_t plc_str_sending;    // this panel's unit on the multi-panel link
extern uint8_t token_backup_buff[TOKEN_BACKUP_BUFF_SIZE];

// Panel-only PLC port objects.
extern uint8_t plc_send_buff[PLC_SEND_BUFF_SIZE];
extern uint16_t plc_send_len;
extern uint8_t plc_recv_buff[PLC_RECV_BUFF_SIZE];
extern uint8_t plc_recv_buff_4K[PLC_RECV_BUFF_4K_SIZE];
extern SIO_PARAM plc_speed;
extern uint8_t plc_sent;
extern uint8_t plc_send_error;
extern uint8_t plc_send_timeout;
extern uint8_t plc_recv_timeout;   // 1 expired, 255 forced
extern uint8_t plc_recv_error;     // 4 framing, 8 parity, 0x10 overrun or length
extern uint8_t plc_recv_check;     // 1 the answer failed the driver's check
extern uint8_t plc_rcv_processing; // a general-protocol answer is pending
extern uint16_t plc_sndcnt;
extern const uint8_t* plc_option;       // optional communication settings body (10 bytes)
extern uint16_t rs485_wait_msec;

// PC-tool port objects.
extern uint8_t tool_send_buff[TOOL_BUFF_SIZE];
extern uint8_t tool_recv_buff[TOOL_BUFF_SIZE];
extern uint32_t tool_send_len;
extern uint32_t tool_recv_len;
extern uint8_t tool_received;
extern uint8_t tool_input_port;    // 1 USB, 2 TCP, 0 none

}  // extern "C"

// Publication order of a frame: length first, kind last.
inline void plc_publish_received(uint16_t len, uint8_t kind) {
    __atomic_store_n(&plc_recv_len, len, __ATOMIC_RELAXED);
    __atomic_store_n(&plc_received, kind, __ATOMIC_RELEASE);
}
inline uint8_t plc_take_received() { return __atomic_load_n(&plc_received, __ATOMIC_ACQUIRE); }

// Publication of a tool-port frame by a receive thread: end and length
// first, kind last; only while no frame waits. Whoever serves the frame
// releases it, which hands the port back to the threads.
inline void tool_publish_received(uint32_t len, uint8_t port, uint8_t kind) {
    __atomic_store_n(&tool_input_port, port, __ATOMIC_RELAXED);
    __atomic_store_n(&tool_recv_len, len, __ATOMIC_RELAXED);
    __atomic_store_n(&tool_received, kind, __ATOMIC_RELEASE);
}
inline uint8_t tool_take_received() { return __atomic_load_n(&tool_received, __ATOMIC_ACQUIRE); }
inline void tool_release_frame() {
    __atomic_store_n(&tool_input_port, uint8_t{0}, __ATOMIC_RELAXED);
    __atomic_store_n(&tool_received, uint8_t{0}, __ATOMIC_RELEASE);
}
