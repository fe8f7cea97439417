// The panel's memory as a slave: the general-purpose "?" protocol (frame
// checks, error replies, the no-reply rules and the PLC-port reply path
// with its RS-485 turnaround wait), its reads and writes of the panel's
// registers, relays, history area and special words, the general-output
// messages of the general serial PLC models and the Modbus RTU slave.
//
// The entry points of toolcom.h (process_qvmem_com, process_modbus_rtu_com,
// check_memcom_send, make_gen_write_message, set_/add_memcom_send_msg) and
// everything here run in the main loop thread only. The pure functions
// (checks, field parsers, reply builders, CRC) open no port.
//
// Word values on the wire are big-endian (most significant digit or byte
// first); in the value cache they are in the panel's own order.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// ---- general-purpose protocol (memcom.cpp) ----

// Offsets and sizes of a "?" frame.
inline constexpr int MEM_HEADER_LEN = 6;  // "?", unit (2), command (3)
inline constexpr int MEM_MIN_LEN = 9;     // header, BCC (2), CR
inline constexpr uint8_t MEM_NAK = 0x15;

// Error codes of the error reply (also the class-4 error code).
inline constexpr int MEMERR_BCC = 0;
inline constexpr int MEMERR_DATA = 1;
inline constexpr int MEMERR_COMMAND = 2;
inline constexpr int MEMERR_RANGE = 3;
inline constexpr int MEMERR_RECEIVE = 4;
inline constexpr int MEMERR_TOO_MANY = 5;
inline constexpr int MEMERR_PROTECTED = 7;
// A field checker's "valid".
inline constexpr int MEMCHK_OK = 255;

// A PLC-port reply waits in plc_send_buff for its turnaround time.
extern uint16_t memcom_set;
// The turnaround timer; 0 none.
extern uint32_t memcom_timer_id;

STATUS clear_memcom_send();
void start_memcom_timer();
BOOL is_ready_memcom_send();
// The nine-character error reply into res; raises the class-4 error
// (except a code 7 in the factory shipping settings).
int make_error_response(uint8_t* res, const uint8_t* req, int code);
// The block check of a whole frame (len includes BCC and CR); "**" passes.
BOOL is_valid_memcom_message(const uint8_t* msg, int len);
// The two characters at pos as one hexadecimal byte; -1 when one is not a
// hexadecimal digit.
int get_msg_bcc(const uint8_t* msg, int pos);
// Characters from offset 6 up to the BCC are hexadecimal digits.
BOOL is_valid_char(const uint8_t* recv_buff, int recv_len);
BOOL is_supported_comm(const uint8_t* recv_buff);
// The whole engine on one request: the reply (or error reply) into res,
// its length, 0 for none (only the BCC/char/command checks and dispatch;
// the no-reply rules belong to the caller).
int serve_memcom_request(uint8_t* res, const uint8_t* req, int len);
// Raises (code >= 0) the class-4 slave error with that code.
void raise_slave_error(int code);

// ---- panel memory access (memcom_access.cpp) ----

// The default-language write may run (the shipping test clears it).
extern BOOL qvmem_write_default_lang_no_enable;

int qvmem_read_process(uint8_t* res, const uint8_t* req, int len);
int qvmem_write_process(uint8_t* res, const uint8_t* req, int len);
int make_write_response(uint8_t* res, const uint8_t* req);
int get_rw_addrsize(const uint8_t* req, int* start_addr, int* rw_size);
int get_rw_addrbyte(const uint8_t* req, int* start_addr, int* position, int* wregdata);
int get_rw_addrdigit(const uint8_t* req, int* start_addr, int* position, int* wregdata);
int get_rw_addrbit(const uint8_t* req, int* start_addr, int* position, int* wregdata);
BOOL is_decinasc_char(const uint8_t* chk, int chk_len);
int qvmem_write_default_lang_no(const uint8_t* req);

// Shared with the Modbus slave: one word of an internal area (0xA2 relay
// words, 0xA6 registers, 0xAA history area) from the value cache (0 when
// not cached), and a word written through the cache (change flag set when
// it changed).
uint16_t get_internal_word(uint8_t dev_type, uint32_t addr);
void set_internal_word(uint8_t dev_type, uint32_t addr, uint16_t value);
// The clock table: second, minute, hour, day, month, year, weekday as BCD.
uint16_t get_clock_word(int index);

// ---- Modbus RTU slave (modbus_rtu.cpp) ----

inline constexpr int MODBUS_CRC_ERROR = 4;

// Standard Modbus CRC-16 of length bytes: hi and lo are the two table
// registers; hi (the low byte of the CRC) goes on the wire first.
void CalcCRC(const uint8_t* buffer, int length, uint8_t* hi, uint8_t* lo);
int add_crc_code(uint8_t* msg, int len);
BOOL is_valid_crc_val(const uint8_t* msg, int len);
int check_modbus_message(const uint8_t* recv_buff, int recv_len);
int make_modbus_errres(uint8_t* res, const uint8_t* req, int err_code);
int make_modbus01_res(uint8_t* res, const uint8_t* req);
int make_modbus03_res(uint8_t* res, const uint8_t* req);
int make_modbus0506_res(uint8_t* res, const uint8_t* req);
int make_modbus0F10_res(uint8_t* res, const uint8_t* req);
void write_mem_modbus(const uint8_t* recv_buff, int recv_len);
// The reply to one request (0 for none: bad CRC, another station, or a
// broadcast), built in res; the whole Modbus core without the port.
int serve_modbus_request(uint8_t* res, const uint8_t* req, int len, int own_address);
// The panel's own station address on the PLC port.
int get_modbus_own_address();
