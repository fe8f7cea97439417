// Host Link plug-in (plcdrv_omron): the slot functions and the helpers its
// request, answer and framing parts share. Every frame runs from "@" to
// "*" CR with two frame-check characters (the XOR of everything before
// them) in front of the "*". Memory areas other than LR travel as FINS
// commands in "FA" frames; the LR area uses the C-mode commands "RL" and
// "WL", and a single LR bit is written by reading its word first.
#pragma once

#include "drivers/drv_port_station.h"

extern "C" {
}

namespace omron {

constexpr uint8_t CR = 0x0D;

// Answer layout: FINS answers ("FA" at 3) carry their end code at 19 and
// data from 23; C-mode answers their end code at 5 and data from 7. Every
// frame ends with two FCS characters, "*" and CR.
constexpr int FINS_ENDCODE_POS = 19;
constexpr int FINS_DATA_POS = 23;
constexpr int CMODE_ENDCODE_POS = 5;
constexpr int CMODE_DATA_POS = 7;
constexpr int TRAILER = 4;
constexpr int FINS_MIN = FINS_DATA_POS + TRAILER;    // 27
constexpr int CMODE_MIN = CMODE_DATA_POS + TRAILER;  // 11
constexpr uint16_t FINS_ENDCODE_MASK = 0x7F3F;
// Fields a FINS answer echoes from its request: the unit at 1-2 in both,
// the SID at 13-14 (12-13 in the request) and the command code at 15-18
// (14-17 in the request). A C-mode answer echoes the unit and the header
// code at 1-4.
constexpr int FINS_SID_POS = 13;
constexpr int FINS_REQ_SID_POS = 12;
constexpr int FINS_COMMAND_POS = 15;
constexpr int FINS_REQ_COMMAND_POS = 14;

// LR bit-write telegram: the C-mode write with its data and FCS still open
// (NULs at 9-12), CR at 16, the bit number at 17 and the value at 18, then
// the C-mode read of the word from 19 through 35.
constexpr int PAIR_WRITE_LEN = 17;
constexpr int PAIR_BIT_POS = 17;
constexpr int PAIR_VALUE_POS = 18;
constexpr int PAIR_READ_POS = 19;
constexpr int PAIR_LEN = 36;
// True while the telegram in buf is an LR bit write waiting for its word.
bool is_open_pair(const uint8_t* buf, uint32_t len);

using drv::hex_value;
// Byte of the two FCS characters at p.
uint8_t get_msg_bcc(const uint8_t* p);
bool is_fins(const uint8_t* msg, int len);
// Two characters read at once ("00" is 0x3030).
inline uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Characters of one item of a memory area code; 0 for a code the driver
// never sends.
int area_item_chars(const uint8_t* code);

// What the answer to the telegram being sent must be.
enum ANSWER_KIND : int { ANSWER_ANY = 0, ANSWER_FINS = 1, ANSWER_CMODE = 2, ANSWER_PAIR_PENDING = 3 };
struct EXPECT {
    ANSWER_KIND kind;
    int chars;  // data characters of a normal answer
};
EXPECT expected_answer(const uint8_t* req, uint32_t len);
// Whether an answer echoes the fields of the telegram sent last (the
// send slot keeps its head).
bool echoes_fins_request(const uint8_t* msg, int len);
bool echoes_cmode_request(const uint8_t* msg, int len);
// Set on the send side, read by the check slot.
void set_expected_answer(EXPECT e);
EXPECT get_expected_answer();

}  // namespace omron
