// MC protocol plug-in (plcdrv_melq): the slot functions and the helpers its
// request, answer and framing parts share. Requests are 4C frames in ASCII
// format 4: ENQ ... sum check CR LF; answers begin with STX, ACK or NAK.
#pragma once

#include "drivers/drv_port_station.h"

extern "C" {
// 8-bit sum of the characters from spos through epos
uint8_t get_sum(const uint8_t* spos, const uint8_t* epos);
}

namespace melq {

constexpr uint8_t ENQ = 0x05;
constexpr uint8_t STX = 0x02;
constexpr uint8_t ETX = 0x03;
constexpr uint8_t ACK = 0x06;
constexpr uint8_t NAK = 0x15;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;

// Answer positions: the echoed header ends at 16; data or the error code
// begin at 17.
constexpr int DATA_POS = 17;
// The header an answer repeats from its request: positions 1-16 (frame
// identification, station, network and PC numbers, request destination
// module I/O and station numbers, self-station number).
constexpr int HEADER_CHARS = 16;
// Characters of an answer after its data (ETX, two sum characters, CR).
constexpr int READ_TRAILER = 4;
// Shortest answers, counted up to the LF: ACK and the header with CR; NAK,
// the header and the error code with CR; STX, the header, ETX, sum and CR.
constexpr int ACK_MIN = 18;
constexpr int NAK_MIN = 22;
constexpr int STX_MIN = 21;

using drv::hex_value;

// Data characters the answer to a request text must hold; ANSWER_ANY when
// the text is no request of ours (only the frame's own checks apply).
constexpr int ANSWER_ANY = -1;
int expected_answer_chars(const uint8_t* req, uint32_t len);
using drv::get_expected_answer;
using drv::set_expected_answer;

}  // namespace melq
