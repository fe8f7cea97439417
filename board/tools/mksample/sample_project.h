// The sample project: the data files of one live screen against the
// MC-protocol PLC (simulator), for QV310 and QV320 (the MC-protocol plug-in
// is built for their interface only).
//
// Screen 1 holds, in LCD coordinates (0, 0 the top-left pixel):
//   a lamp on M100 at x 20..59, y 20..59 (off grey, on green),
//   a momentary switch on M100 at x 100..159, y 20..49 (blue),
//   a 5-digit data display of D100 (US16, zero suppression, 8x16 font,
//   white) with its bottom-left at (200, 59),
// on black. The machine configuration talks to the MC-protocol PLC at
// station 0 on the COM port (115200, 8 data bits, odd parity), its
// basic-communication word area at D0 and bit area at M0-M47, and starts
// on screen 1.
//
// Plain C++ on the host: every multi-byte field is written big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sample {

// Panel model codes of the configuration's type_hmx.
constexpr uint8_t HMX_QV310 = 58;
constexpr uint8_t HMX_QV320 = 73;
// The MC-protocol PLC, slot 0, serial.
constexpr uint8_t PLC_MC_PROTOCOL = 42;

// MC-protocol device types: M read as bits and as words, D as words.
constexpr uint8_t DEV_M_BIT = 0x02;
constexpr uint8_t DEV_M_WORD = 0x22;
constexpr uint8_t DEV_D_WORD = 0x37;
// The sample's devices.
constexpr uint32_t LAMP_SWITCH_BIT = 100;  // M100
constexpr uint32_t VALUE_WORD = 100;       // D100

// Where the parts are, in LCD coordinates.
constexpr int LAMP_X = 20, LAMP_Y = 20, LAMP_W = 40, LAMP_H = 40;
constexpr int SWITCH_X = 100, SWITCH_Y = 20, SWITCH_W = 60, SWITCH_H = 30;
constexpr int DATA_X = 200, DATA_BOTTOM = 59;
// 64-colour codes (two bits per channel: red 4-5, green 2-3, blue 0-1).
constexpr uint8_t COLOUR_GREY = 0x2A;
constexpr uint8_t COLOUR_GREEN = 0x0C;
constexpr uint8_t COLOUR_BLUE = 0x03;
constexpr uint8_t COLOUR_WHITE = 0x3F;
constexpr uint8_t COLOUR_BLACK = 0x00;

// File names below the panel's data folder.
constexpr const char* CONFIG_FILE = "user/02-04-00000000";
constexpr const char* SCREEN_FILE = "user/02-00-00000001";

// The panel model code of a model name the sample is made for; none for
// any other name (QV350 included).
std::optional<uint8_t> hmx_code_of(const std::string& model);

// The machine configuration for the panel model code `type_hmx`.
std::vector<uint8_t> configuration(uint8_t type_hmx);
// Screen 1 (the same for QV310 and QV320).
std::vector<uint8_t> screen_1();

// Writes both files below `out_dir` (folders made as needed); false with
// a message in *error when it cannot.
bool write_sample(const std::string& out_dir, uint8_t type_hmx, std::string* error);

}  // namespace sample
