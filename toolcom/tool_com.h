// The PC-tool protocol: the '~' frame both ways, the block check, the three
// locks that guard the commands (transfer ban, transfer password, busy FTP
// server), the command table, transfer mode and the restart that ends a
// transfer. Everything here runs in the main loop.
//
// A request: '~', unit, length L (big-endian, command byte to last data
// byte), command, block number (big-endian), data, block check (calc_bcc of
// everything before it, or '*' which passes unchecked). An answer: '~', 1,
// length, command, response code, block number, data, block check.
//
// In transfer mode (a transfer command requested screen 0xE100 or 0xE101
// and that screen set run mode 200) check_tool_com does not return: only a
// restart ends it.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Response codes (com_response_code).
inline constexpr uint8_t TOOL_RES_OK = 0;
inline constexpr uint8_t TOOL_RES_BCC = 1;
inline constexpr uint8_t TOOL_RES_BUSY = 17;
inline constexpr uint8_t TOOL_RES_FAILED = 32;
inline constexpr uint8_t TOOL_RES_UNKNOWN = 64;
inline constexpr uint8_t TOOL_RES_PASSWORD = 96;
inline constexpr uint8_t TOOL_RES_BANNED = 97;
inline constexpr uint8_t TOOL_RES_NO_SD = 112;
inline constexpr uint8_t TOOL_RES_SD_ERROR = 113;

// Offsets in a request and an answer frame.
inline constexpr int TOOL_REQ_CMD = 4;
inline constexpr int TOOL_REQ_BLOCK = 5;
inline constexpr int TOOL_REQ_DATA = 7;
inline constexpr int TOOL_RES_CODE_AT = 5;
inline constexpr int TOOL_RES_BLOCK = 6;
inline constexpr int TOOL_RES_DATA = 8;

// Result of process_tool_packet1.
inline constexpr int TOOL_RESULT_ANSWER = 0;
inline constexpr int TOOL_RESULT_RESTART = 1;
inline constexpr int TOOL_RESULT_TRANSFER = 2;
inline constexpr int TOOL_RESULT_ANSWER_RELEASE = 3;

// Locks a command is subject to (TOOL_COMMAND.locks).
inline constexpr uint8_t TOOL_LOCK_BAN = 0x01;
inline constexpr uint8_t TOOL_LOCK_PASSWORD = 0x02;
inline constexpr uint8_t TOOL_LOCK_FTP = 0x04;

// Transfer screens: into the panel and out of it.
inline constexpr uint16_t TOOL_SCREEN_WRITE = 0xE100;
inline constexpr uint16_t TOOL_SCREEN_READ = 0xE101;

// An operation serves the waiting request in tool_recv_buff and builds its
// answer in tool_send_buff (tool_send_len); 0, or non-zero to restart
// without an answer.
typedef int (*TOOL_OPERATION)();
typedef struct _TOOL_COMMAND {
    uint8_t code;
    uint8_t locks;             // TOOL_LOCK_* bits
    uint16_t transfer_screen;  // 0: served in any mode; else the transfer screen it needs
    TOOL_OPERATION run;        // null: not served on this panel yet (code 64)
} TOOL_COMMAND;
// The row of a command code, or null for an unknown command.
const TOOL_COMMAND* find_tool_command(uint8_t code);

// Module state.
extern uint8_t com_response_code;
extern uint16_t toolcom_reset_flag;      // restart after this answer was sent
extern uint16_t is_toolcom_sram_clear;   // mark backup memory for initialisation first
// Transfers are refused (taken from the configuration).
extern BOOL trans_ban_flag;

STATUS init_tool_com();
// Serves what the tool port received; -1 while the tool link is disabled
// (an SD-menu operation runs), else 0.
int check_tool_com();
// Serves '~' and '?' frames; holds the main loop in transfer mode.
void read_tool_com();
// Checks and executes the waiting '~' frame; TOOL_RESULT_*.
int process_tool_packet1();
// The 9-byte basic answer with com_response_code: with 255 the request's
// command and block number, else `code` as the command and block 1.
int make_basic_res_(int code);
// An answer with data: the operation has put `data_len` bytes into
// tool_send_buff from TOOL_RES_DATA on; this writes the head ('~', 1,
// length, `cmd`, com_response_code, `block`) and the block check behind the
// data and sets tool_send_len. Data that would not fit the send buffer is
// answered as a failure (code 32, basic answer).
int make_data_res(uint8_t cmd, uint16_t block, uint32_t data_len);
// Most data bytes an answer can carry in the send buffer.
inline constexpr uint32_t TOOL_RES_DATA_MAX = 32768 - 9;
// The waiting request holds at least `bytes` bytes before its block check
// (offsets 0 to bytes - 1).
bool tool_request_has(uint32_t bytes);
// Command 16: sets the password lock from data byte 7 (0 locked, 1
// unlocked; another value answers 64 and changes nothing).
int changepasswordmode_process();
// Restart at the end of a transfer (behaviour 1: without waiting for the
// last answer to be written).
int toolcom_reset(int behaviour);
// Transfer mode is on (the transfer screen was requested).
extern "C" BOOL is_draw_transferring();
// The end (1 USB, 2 TCP) that opened transfer mode; 0 before.
uint8_t get_transfer_port();
// The transfer password is entered (or none is stored).
BOOL is_tool_unlocked();
// A ZANTOCOL frame for the PLC arrived while no driver is loaded: the main
// loop makes the built-in driver of `slot` active before through mode
// serves it.
void request_through_builtin_driver(int slot);
