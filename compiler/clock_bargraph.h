// Clock (part code 39) and bar graph (part code 37) parts: the decoded
// records, their decoders and entry builders, and the builders of the
// configuration's global clock entries (the PLC clock reference and the
// clock output of the watch segment). The entries are laid out in
// scan/scan_clock.h and scan/scan_bargraph.h. Main-loop thread only
// (screen compile, watch-segment build at start-up).
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"

// Clock item kind byte: bits 0-6 the item, bit 7 zero suppression.
typedef struct _CUSTOM_CLOCK {
    uint32_t byte_part;
    uint8_t byte_partname;
    uint8_t zero_suppress;  // the item kind byte
    uint8_t direction;
    uint8_t font;
    uint8_t size;
    uint16_t width;
    uint16_t height;
    uint8_t font_name_size;
    char font_name[FONT_NAME_MAX];
    RGB color_character;
    uint8_t backcolor;
    RGB color_backcolor;
    COMMON_REVERSAL_NORMAL reversal_normal;
    COMMON_REVERSAL_CONDITION reversal_condition;
    SECURITY_INFO security_info;
    uint8_t margin;
    uint8_t attribute_of_frame;
    RGB color_frame;
    uint8_t line;
    uint16_t coordinate_x;  // the text's left-bottom point
    uint16_t coordinate_y;
} CUSTOM_CLOCK;

// Kinds of a bar graph limit: a word or double-word device, a 16- or
// 32-bit constant; bit 3 marks a constant.
inline constexpr uint8_t BARGRAPH_LIMIT_WORD_DEVICE = 0;
inline constexpr uint8_t BARGRAPH_LIMIT_DWORD_DEVICE = 1;
inline constexpr uint8_t BARGRAPH_LIMIT_WORD_CONST = 8;
inline constexpr uint8_t BARGRAPH_LIMIT_DWORD_CONST = 9;
inline constexpr uint8_t BARGRAPH_LIMIT_CONST_BIT = 0x08;

typedef struct _BARGRAPH_MAXMIN {
    uint8_t maxdata_type;
    uint8_t mindata_type;
} BARGRAPH_MAXMIN;

typedef struct _BARGRAPH_PATTERN_DISPLAY {
    uint8_t graph_meter;
    uint8_t pattern;
    RGB colorpattern;
    RGB colorback;
    RGB colorground;
} BARGRAPH_PATTERN_DISPLAY;

// The percentage text: bit 4 of value_display shows it, bit 0 adds '%'.
typedef struct _BARGRAPH_VALUE_DISPLAY {
    uint8_t value_display;
    uint8_t font;
    uint8_t size;
    uint16_t width;
    uint16_t height;
    uint8_t font_name_size;
    char font_name[FONT_NAME_MAX];
    RGB colornumerial;
    uint8_t backcolor;
    RGB color_backcolor;
    uint8_t margin;
    POINT mapping;  // the text's left-bottom point
} BARGRAPH_VALUE_DISPLAY;

typedef struct _CUSTOM_BARGRAPH {
    uint32_t byte_part;
    uint8_t byte_partname;
    uint8_t type_graph;
    PLC_DEVICE device_plc;
    uint8_t data_format;
    BARGRAPH_MAXMIN maxmin_value;
    PLC_DEVICE maxdevice_plc;
    uint16_t maxdata_value_word;
    uint32_t maxdata_value_dword;
    PLC_DEVICE mindevice_plc;
    uint16_t mindata_value_word;
    uint32_t mindata_value_dword;
    BARGRAPH_PATTERN_DISPLAY pattern_display;
    COMMON_REVERSAL_NORMAL reversal_normal;
    COMMON_REVERSAL_CONDITION reversal_condition;
    BARGRAPH_VALUE_DISPLAY attribute_value_display;
    SECURITY_INFO security_info;
    uint8_t attribute_of_frame;
    RGB color_frame;
    uint8_t line;
    RECT coordinates_mapping;  // left-bottom and right-top of the record
} CUSTOM_BARGRAPH;

// Decode the record at format; the bytes read (5 and the body) go to
// length->custom_clock or length->custom_bargraph. A record that passes the
// end of its file reads nothing further and marks the analysis bound
// overrun. 0.
int Analysis_clock(uchar* format, LEN_ANALYSIS* length, CUSTOM_CLOCK* stdata);
int Analysis_circle_bargraph(uchar* format, LEN_ANALYSIS* length, CUSTOM_BARGRAPH* stdata);
// Append the part's entries (the clock: redraw, reversal, item watcher,
// drawing; the bar graph: redraws, reversal, limit and value watchers,
// drawing). basescreen is not read. 0 (also when the table fills; the
// screen change sees it full).
int Make_Scantable_Clock(CUSTOM_CLOCK* stdata);
int Make_Scantable_Bargraph(CUSTOM_BARGRAPH* stdata, BASESCREEN* basescreen);
// The clock's drawing entry, its text rectangle into rect; and its item
// watcher. 0, or -1 when the table is full.
int Make_Scantable_Clock_Draw(const CUSTOM_CLOCK* stdata, RECT* rect);
int Make_Scantable_Clock_RenewSystime(const CUSTOM_CLOCK* stdata);
