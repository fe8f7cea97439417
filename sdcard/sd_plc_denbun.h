// Request messages of the SD-PLC transfer and the PLC monitor to a ZB PLC,
// and the check of the PLC's reply. Pure: the builders fill a buffer, the
// check reads one; nothing here touches the port. Main loop only.
//
// A request is: header ('%' for the small-frame PLCs, else '<'), the unit
// number (two or three characters), '#' and the command with its data
// (absent in continuation frames), two upper-case hexadecimal digits of
// block check, '&' when more frames of the same request follow, CR.
//
// Every builder writes into a buffer of SD_PLC_MSG_MAX characters and
// returns the length, CR included. A message that would not fit that
// buffer, data beyond the frame size of its kind, or data characters that
// would break the framing (CR, '&') are refused: the builder returns 0 and
// the buffer holds nothing to send.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kernel/types.h"
#include "sdcard/sd_plc_connect.h"

// Size of the send and receive buffers of the SD-PLC requests.
constexpr int SD_PLC_MSG_MAX = 2048;

// Position of a portion within a multi-frame transfer (bits).
typedef uint8_t CONDITION;
constexpr CONDITION PLC_DATA_FIRST = 1;
constexpr CONDITION PLC_DATA_MIDDLE = 2;
constexpr CONDITION PLC_DATA_TAIL = 4;
constexpr CONDITION PLC_DATA_SINGLE = PLC_DATA_FIRST | PLC_DATA_TAIL;

// Program area of a program transfer.
typedef uint8_t PROG_AREA;
constexpr PROG_AREA PROG_AREA_NORM = 0;
constexpr PROG_AREA PROG_AREA_1 = 1;
constexpr PROG_AREA PROG_AREA_2 = 2;

// Request numbers of make_sd_send_denbun and the PLC monitor.
typedef uint16_t SD_PLC_COMMAND;
constexpr SD_PLC_COMMAND SD_PLC_STATUS = 1;         // "#EX00RT00"
constexpr SD_PLC_COMMAND SD_PLC_PROTECT_STATE = 2;  // "#EX00RT20"
constexpr SD_PLC_COMMAND SD_PLC_MASTER_MEMORY = 3;  // "#EX00RT21"
constexpr SD_PLC_COMMAND SD_PLC_CHANGE_TYPES = 4;   // "#EX00RT01"
constexpr SD_PLC_COMMAND SD_PLC_PASS_UNLOCK = 5;
constexpr SD_PLC_COMMAND SD_PLC_PASS_LOCK = 6;
constexpr SD_PLC_COMMAND SD_PLC_PASS_DELETE = 7;
constexpr SD_PLC_COMMAND SD_PLC_PASS_SET = 8;
constexpr SD_PLC_COMMAND SD_PLC_PROG_MODE = 9;        // "#RMP"
constexpr SD_PLC_COMMAND SD_PLC_RUN_MODE = 10;        // "#RMR"
constexpr SD_PLC_COMMAND SD_PLC_FORCED_RELEASE = 11;  // "#19"
constexpr SD_PLC_COMMAND SD_PLC_FORCED_LIST = 12;
constexpr SD_PLC_COMMAND SD_PLC_FORCED_EXE = 13;
constexpr SD_PLC_COMMAND SD_PLC_ERROR_CLEAR = 14;  // "#1D5"
constexpr SD_PLC_COMMAND SD_PLC_PASS_PROBE = 15;
constexpr SD_PLC_COMMAND SD_PLC_SYSREG_HEADER = 16;         // "#1D4"
constexpr SD_PLC_COMMAND SD_PLC_ABORT = 17;                 // "#RCCR00000002"
constexpr SD_PLC_COMMAND SD_PLC_PASS_UNLOCK_KEY = 18;       // "#EX0015009", '&'
constexpr SD_PLC_COMMAND SD_PLC_PASS_SET_KEY = 19;          // "#EX0015008", '&'
constexpr SD_PLC_COMMAND SD_PLC_READ_PROTECT_SET = 21;      // "#SS000100"
constexpr SD_PLC_COMMAND SD_PLC_READ_PROTECT_RELEASE = 22;  // "#SS0001FF"

// Results of an SD-PLC request (one byte): 0, 128, 255 or the PLC's code.
constexpr uint8_t SD_PLC_OK = 0;
constexpr uint8_t SD_PLC_BCC_ERROR = 128;
constexpr uint8_t SD_PLC_NO_REPLY = 255;
// PLC error codes the callers test.
constexpr uint8_t SD_PLC_ERR_NOT_SUPPORTED = 0x42;
constexpr uint8_t SD_PLC_ERR_NOT_SUPPORTED2 = 0x60;
constexpr uint8_t SD_PLC_ERR_PROTECTED = 0x65;

// Control record of a register transfer; the builders read phase,
// phase_now_cnt, phase_end_cnt, phase_work_cnt, phase_signage and
// multiple_frame. The register reader sets multiple_frame. On a download
// phase_condition is PLC_DATA_MIDDLE while the line being sent continues
// the write that the previous line left open (its frame then carries data
// only), else PLC_DATA_FIRST.
typedef struct _PLC_REGISTER_CTRL_INFO {
    int phase;
    int phase_str_cnt;
    int phase_end_cnt;
    int phase_work_cnt;
    int phase_now_cnt;
    char phase_signage[2];
    CONDITION phase_condition;
    BOOL multiple_frame;
    int pcfd;
    uint32_t file_offset;
    FILE* stream;
} PLC_REGISTER_CTRL_INFO;

// True for the PLCs that take small frames (and the '%' header): type 'P'
// up to version 0x150, and types 'E', '@', 'A', 'B', 'r'.
bool is_small_frame_plc(const PLC_STATUS* st);

// ---- builders (each -> length with CR, 0 when refused) ----
uint16_t make_sd_send_denbun(SD_PLC_COMMAND command, uint8_t* buf);
// password: the characters of the form chosen (4, 16 or 64).
uint16_t make_sd_plc_lock_denbun(SD_PLC_COMMAND command, uint8_t* buf, const char* password);
uint16_t make_sd_plc_pass_set_denbun(SD_PLC_COMMAND command, uint8_t* buf, const char* password);
uint16_t make_sd_plc_pass_del_denbun(SD_PLC_COMMAND command, uint8_t* buf);
uint16_t make_sd_plc_read_protect_denbun(SD_PLC_COMMAND command, uint8_t* buf);
uint16_t make_forced_set_list_denbun(uint8_t* buf);
uint16_t make_forced_exe_denbun(uint8_t* buf);
uint16_t make_sd_change_type_denbun(uint8_t type, uint8_t* buf);
uint16_t make_genememread_denbun(uint8_t* buf, uint32_t start, uint32_t end, CONDITION cond);
uint16_t make_genememwrite_denbun(uint8_t* buf, uint32_t start, uint32_t end, CONDITION cond, const uint8_t* data,
                                  uint16_t count);
uint16_t make_progread_denbun(uint8_t* buf, PROG_AREA area, CONDITION cond);
uint16_t make_progreadEX2_denbun(uint8_t* buf, CONDITION cond);
uint16_t make_zor_config_read_denbun(uint8_t* buf, uint32_t start, uint32_t end, CONDITION cond);
uint16_t make_progwrite_denbun(uint8_t* buf, PROG_AREA area, CONDITION cond, const uint8_t* data, uint16_t count);
// count: bytes, even; each pair goes out as one little-endian word.
uint16_t make_progwriteEX2_denbun(uint8_t* buf, CONDITION cond, const uint8_t* data, uint16_t count);
uint16_t make_zor_config_write_denbun(uint8_t* buf, uint32_t start, uint32_t end, CONDITION cond, const uint16_t* words,
                                      uint16_t count);
uint16_t make_registerread_denbun(uint8_t* buf, const PLC_REGISTER_CTRL_INFO* info);
uint16_t make_registerwrite_denbun(uint8_t* buf, const char* data, uint16_t count, const PLC_REGISTER_CTRL_INFO* info);

// Largest data bytes one frame may carry for a kind of data (the callers'
// frame sizes), by the connected PLC's frame class.
uint16_t get_sd_plc_frame_limit_prog(CONDITION cond, PROG_AREA area);
uint16_t get_sd_plc_frame_limit_genemem(CONDITION cond);

// ---- reply check ----
// Checks a reply of len characters: an error reply ('!' at 3) gives the
// PLC's code (also into sd_plc_errorcode); a wrong block check gives 128
// (sd_plc_errorcode 0); else 0.
uint8_t CheckPLCResponse(const uint8_t* reply, uint16_t len);
BOOL is_valid_sd_plc_bcc(const uint8_t* reply, uint16_t len);
// The block check written as two hexadecimal digits at pos (either case;
// a character below '0' counts 0).
uint8_t get_sd_msg_bcc(const uint8_t* reply, uint16_t pos);

STATUS init_sd_plc_denbun_mng_monitor();
