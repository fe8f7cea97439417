// Part records of screen files built from their formats: switches and
// their actions, data displays and entries, keyboards and their keys,
// lamps and messages, list parts. The end-to-end suites build their test
// screens with them, and mkmenu builds the system-menu screens the panel
// ships with from the same functions.
//
// Plain C++ like screen_file.h: the device form (7 or 8 bytes) is an
// argument, so one build serves every model. Coordinates are those of the
// screen data (LCD pixels of the screen's orientation, 0, 0 the top-left);
// a rectangle is given by its top-left corner, width and height.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scansupport/screen_file.h"

namespace screenfile {

// Part codes.
constexpr uint8_t PART_LAMP = 32;
constexpr uint8_t PART_DATA = 33;
constexpr uint8_t PART_SWITCH = 34;
constexpr uint8_t PART_KEYBOARD = 48;
constexpr uint8_t PART_LIST = 50;

// Switch action codes (the first byte of an action record).
constexpr uint8_t ACTION_SET = 0x00;
constexpr uint8_t ACTION_ALTERNATE = 0x03;
constexpr uint8_t ACTION_WORD_SET = 0x04;
constexpr uint8_t ACTION_SCREEN = 0x07;
constexpr uint8_t ACTION_PREVIOUS = 0x08;
constexpr uint8_t ACTION_LOGIN = 0x0B;
constexpr uint8_t ACTION_CHANGE_PASSWORD = 0x3B;
constexpr uint8_t ACTION_KEY = 0x20;
constexpr uint8_t ACTION_SYSTEM = 0x32;
constexpr uint8_t ACTION_PLC_MONITOR = 0x73;

// Key codes of keyboard keys besides the characters.
constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_CLEAR = 24;
constexpr uint8_t KEY_ESCAPE = 27;

// Data format codes of data parts.
constexpr uint8_t FORMAT_US16 = 0x01;
constexpr uint8_t FORMAT_US32 = 0x81;
constexpr uint8_t FORMAT_HEX16 = 0x02;
constexpr uint8_t FORMAT_TEXT = 0x05;
// Input attribute bits of data parts: input on, started by a touch.
constexpr uint8_t INPUT_ON = 0x01;
constexpr uint8_t INPUT_BY_TOUCH = 0x41;
// The data part's keyboard and input-option byte: the keyboard number in
// the high nibble; this bit shows the value as asterisks.
constexpr uint8_t CONDITION_MASKED = 0x04;

// The display area block of a part as the records give it: left x,
// bottom y, width - 1, height - 1.
Box display_area(int x, int top, int w, int h);

// A binding text as a name field holds it: its first byte is not part of
// the text ("MENU1101 AF,30": four characters, the handler's function code,
// an optional device).
Bytes binding(const std::string& text);

// Action records.
Bytes to_screen(uint16_t screen);           // change to the screen
Bytes system_function();                    // the system-menu action (bound on system screens)
Bytes previous_screen();
Bytes plc_monitor_key();
Bytes login_key(uint8_t login_number);      // show login screen 0xE400 + n
Bytes change_password_key(uint8_t screen);  // 255: 0xE200, else 0xE300 + n
Bytes alternate(DevForm form, const Dev& d);
Bytes word_set(DevForm form, const Dev& d, uint16_t value);
Bytes key_code(uint8_t code);

// A switch: part number, raw name bytes, one action, touch area and
// display area the rectangle (x, y) w x h, `picture_bytes` the length of its
// picture (its directory row; 0 none), `beep` its touch sound.
struct SwitchPart {
    uint16_t number = 0;
    Bytes name;
    Bytes action;
    int x = 0, y = 0, w = 0, h = 0;
    uint32_t picture_bytes = 0;
    bool beep = false;
    // The security byte (display level low, operate level high nibble) and
    // the denial byte (denied action high, login screen number low nibble).
    uint8_t security = 0;
    uint8_t denial = 0;
};
Bytes switch_part(DevForm form, const SwitchPart& s);

// A data part: `digits` characters of the value of `dev` in the font (code,
// size), text colour on a background colour, its text's bottom-left pixel
// at (x, bottom); `input` the input attribute bits, `keyboard` the keyboard
// number (0-7 a keyboard part of the screen) in the option byte's high
// nibble; `format` one of the format codes ('0'-'5' the security fields of
// the password screens).
struct DataPart {
    uint16_t number = 0;
    Bytes name;
    uint8_t digits = 5;
    uint8_t input = 0;
    uint8_t keyboard = 0;
    bool masked = false;  // shown as asterisks (a password)
    uint8_t font = 0x01;
    uint8_t font_size = 0;
    uint8_t decimals = 0;
    bool zero_suppress = true;
    uint8_t format = FORMAT_US16;
    Dev dev;
    Rgb text;
    bool has_back = true;
    Rgb back;
    int x = 0, bottom = 0;
};
Bytes data_part(DevForm form, const DataPart& d);

// A key of a keyboard: the character or key code, its rectangle relative to
// the keyboard's corner, its picture's length, its part number (which finds
// its picture's directory row).
Bytes key_part(DevForm form, uint8_t code, int x, int y, int w, int h, uint32_t picture_bytes = 0,
               uint16_t number = 0);
// A keyboard part of one key group: number, `always_shown` (else only while
// a value is entered), corner (x, y), size, the key records. The record's
// corner is the keyboard's left-bottom one and its size the distances
// between the edges: the panel opens the keyboard's window over that.
Bytes keyboard_part(DevForm form, uint16_t number, bool always_shown, int x, int y, int w, int h,
                    const std::vector<Bytes>& keys);

// A lamp on a bit device: two pictures (off, on), at (x, y) w x h.
Bytes lamp_part(DevForm form, uint16_t number, const Dev& bit, int x, int y, int w, int h, uint32_t on_bytes,
                uint32_t off_bytes);
// A message whose picture is chosen by the value of a word device: one
// picture length per value 0, 1, ...
Bytes message_part(DevForm form, uint16_t number, const Dev& word, int x, int y, int w, int h,
                   const std::vector<uint32_t>& picture_bytes);

// A bar graph of word `value` up to word `maximum` (from 0), its area as
// the record gives it: left x, bottom y, width, height.
Bytes bar_graph_part(DevForm form, uint16_t number, const Dev& value, const Dev& maximum, const Box& area);

// A list part in list mode 0 showing only its date column (the rows of the
// system lists: file names, PLC stations): `rows` rows, left-bottom at
// (x, bottom), w x h, frame and separators in `frame`, rows on `back`.
Bytes list_part(DevForm form, uint16_t number, uint8_t rows, int x, int bottom, int w, int h, const Rgb& frame,
                const Rgb& back);
// A switch that sends a list code (10 line up, 26 page up, 42 line down,
// 58 page down, 74 take, 90 guidance, 106 delete) to list part 0, pressed
// at (x, y) w x h.
Bytes list_key_part(DevForm form, uint8_t code, int x, int y, int w, int h, uint32_t picture_bytes = 0);

}  // namespace screenfile
