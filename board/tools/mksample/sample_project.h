// The sample project: the data files of one live screen against a PLC
// simulator, for every model and each PLC family whose plug-in is built for
// the model's driver interface (QV310/QV320: MC protocol, OMRON Host Link
// FINS, ZB and ZB7; QV350: ZB and ZB7).
//
// Screen 1 holds, in LCD coordinates (0, 0 the top-left pixel):
//   a lamp on the PLC's lamp bit at x 20..59, y 20..59 (off grey, on green),
//   a momentary switch on the same bit at x 100..159, y 20..49 (blue),
//   a 5-digit data display of the PLC's value word (US16, zero suppression,
//   8x16 font, white) with its bottom-left at (200, 59),
// on black, with white texts in the 8x16 glyphs: the title "Sample screen
// (<family>)" at the top left (top y 1) and below the parts (top y 64)
// their labels, "Lamp <lamp bit>" (on two lines, "Lamp" above the bit,
// when it is wider than 9 characters), "Switch" and the value word's name,
// each centred under its part. The machine configuration names the PLC on the COM port
// (115200 baud, the family's data bits and parity, 3 retries of 1 s), its
// basic-communication word area (whose first word the PLC sets to 1, the
// screen it asks for) and bit area, and starts on screen 1.
//
//   family  lamp bit             value word  word area  bit area
//   MC      M100                 D100        D0         M0-M47
//   FINS    CIO 10.00            DM100       DM0        CIO 0-2
//   ZB      R0100 (R10 bit 0)    D100        D0         R0-R2
//   ZB7     R bit 0 of WR10 (G)  DT100 (G)   DT0 (G)    WR0-WR2 (G)
//
// Plain C++ on the host: every multi-byte field is written big-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sample {

// Panel model codes of the configuration's type_hmx (landscape).
constexpr uint8_t HMX_QV310 = 58;
constexpr uint8_t HMX_QV320 = 73;
constexpr uint8_t HMX_QV350 = 49;

// A model as the sample's files differ by it.
struct Model {
    const char* name;    // "QV320"
    uint8_t hmx;         // panel model code
    bool old_interface;  // QV350: 7-byte device references, RGB565 pixels,
                         // the older driver interface, no Ethernet block
};

// A device of the PLC: its type byte as the plug-in reads it and its
// address.
struct PlcDev {
    uint8_t type;
    uint32_t addr;
};

// A PLC family the sample can talk to, with the simulator and plug-in that
// go with it.
struct Plc {
    const char* name;          // "MC", "FINS", "ZB", "ZB7" (the --plc word)
    const char* title;         // "MC protocol", for messages
    uint8_t type_plc;          // configuration model code
    uint8_t station;           // the PLC's station (unit) number
    uint8_t character;         // port data format: 0x81 8 data bits odd parity, 0x02 7 even
    bool old_interface;        // its plug-in is also built for the QV350 interface
    const char* plugin;        // plug-in file name below <build>/drivers/<new|old>/
    const char* simulator;     // simulator program below <build>/board/tools/<name>/
    const char* lamp_name;     // the lamp bit as the screen labels it ("M100")
    const char* value_name;    // the value word as the screen labels it ("D100")
    PlcDev word_area;          // basic-communication word area
    PlcDev bit_area;           // basic-communication bit area (read as words)
    PlcDev lamp_bit;           // the lamp's and the switch's bit
    PlcDev value_word;         // the data display's word
};

// The models and the families, in the order of their names above.
const std::vector<Model>& models();
const std::vector<Plc>& plcs();
// By name, in any case; null for no such model or family.
const Model* find_model(const std::string& name);
const Plc* find_plc(const std::string& name);
// Whether the family's plug-in is built for the model's interface.
bool runs_on(const Plc& plc, const Model& model);
// The family a model's sample uses when none is asked for: MC on
// QV310/QV320, ZB on QV350.
const Plc& default_plc(const Model& model);
// "MC, FINS, ZB or ZB7" for the model: the families that run on it.
std::string plc_names_for(const Model& model);

// The panel model code of a model name (any case); none for another name.
std::optional<uint8_t> hmx_code_of(const std::string& model);

// Where the parts are, in LCD coordinates.
constexpr int LAMP_X = 20, LAMP_Y = 20, LAMP_W = 40, LAMP_H = 40;
constexpr int SWITCH_X = 100, SWITCH_Y = 20, SWITCH_W = 60, SWITCH_H = 30;
constexpr int DATA_X = 200, DATA_BOTTOM = 59, DATA_W = 5 * 8;
// The top of the title; the labels' top is 4 pixels below the lamp.
constexpr int TITLE_Y = 1, LABEL_Y = LAMP_Y + LAMP_H + 4;
// 64-colour codes (two bits per channel: red 4-5, green 2-3, blue 0-1).
constexpr uint8_t COLOUR_GREY = 0x2A;
constexpr uint8_t COLOUR_GREEN = 0x0C;
constexpr uint8_t COLOUR_BLUE = 0x03;
constexpr uint8_t COLOUR_WHITE = 0x3F;
constexpr uint8_t COLOUR_BLACK = 0x00;
// The same colours in RGB565 (QV350): grey 21/42/21 of 31/63/31.
constexpr uint16_t RGB565_GREY = 0xAD55;
constexpr uint16_t RGB565_GREEN = 0x07E0;
constexpr uint16_t RGB565_BLUE = 0x001F;

// File names below the panel's data folder.
constexpr const char* CONFIG_FILE = "user/02-04-00000000";
constexpr const char* SCREEN_FILE = "user/02-00-00000001";
// The plug-in as driver file 0.
constexpr const char* DRIVER_FILE = "system/01-51-00000000";

// The machine configuration for the panel model code `type_hmx`.
std::vector<uint8_t> configuration(const Plc& plc, const Model& model, uint8_t type_hmx);
// Screen 1 (the same for QV310 and QV320).
std::vector<uint8_t> screen_1(const Plc& plc, const Model& model);

// Writes the configuration and screen 1 below `out_dir` and copies the
// plug-in file `plugin_path` as its driver file 0 (folders made as
// needed); false with a message in *error when it cannot.
bool write_sample(const std::string& out_dir, const Plc& plc, const Model& model, const std::string& plugin_path,
                  std::string* error);

}  // namespace sample
