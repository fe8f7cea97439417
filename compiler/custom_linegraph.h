// Line graph parts (part code 36): the record decoder, which hands the
// graph and its lines to the line-graph widget, and the builders of the
// graph's scan entries. Main-loop thread, while a screen is compiled.
//
// A graph plots one of three sources: a line-history group (dataforgraph
// 0), blocks of PLC values (PLC array) or a data-logging area's columns
// (logging graph, graph_setting bit 1). A screen holds at most 4 graphs of
// at most 8 lines; further graphs and lines are read over and left out.
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"
#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

inline constexpr int LINE_PART_MAX = 4;
inline constexpr int LINE_LINE_MAX = 8;

// graph_setting bits.
inline constexpr uint8_t LINE_SETTING_BAR = 0x01;
inline constexpr uint8_t LINE_SETTING_LOGGING = 0x02;
inline constexpr uint8_t LINE_SETTING_DRAW_BIT = 0x04;
inline constexpr uint8_t LINE_SETTING_EXTRA = 0x08;
// kind_line of a bar line.
inline constexpr uint8_t LINE_KIND_BAR = 16;

// A scale limit: a constant or the device that holds it.
typedef struct _FIX_DEVICE {
    PLC_DEVICE device_plc;
    uint16_t value_word;
    uint32_t value_dword;
} FIX_DEVICE;

// One line (or bar) of a graph.
typedef struct _ATTRIBUTE_GRAPHFACTOR {
    uint8_t kind_line;
    uint8_t ptrn_code;
    RGB ptrn_color;
    RGB grph_color;
    uint8_t grph_frame;
    RGB frame_color;
    uint8_t frame_line;
    RGB color_line;
    uint8_t mark;
    PLC_DEVICE device_plc;   // first value (PLC array) or start date (logging graph)
    uint8_t area_index;
    uint16_t group_num;      // logging graph: the line's column
    uint8_t continue_num;
    uint8_t data_show_type;
    uint8_t dataformat;
    uint8_t type_maxdata;
    FIX_DEVICE maxvalue_fix_device;
    uint8_t type_mindata;
    FIX_DEVICE minvalue_fix_device;
    COMMON_REVERSAL_NORMAL reversal_normal;
    COMMON_REVERSAL_CONDITION reversal_condition;
} ATTRIBUTE_GRAPHFACTOR;

typedef struct _MODE_DISPLAY {
    uint8_t historyreference;
    uint8_t numberofgraph;
    uint8_t typegraph;
    uint8_t numberofscroll;
    uint8_t displaydirection;
    uint8_t stopreading;
    PLC_DEVICE device_plc;   // reload request word or display-stop bit
} MODE_DISPLAY;

// The decoded record.
typedef struct _CUSTOM_LINEGRAPH {
    uint32_t byte_part;
    uint8_t byte_partname;
    uint8_t dataforgraph;
    MODE_DISPLAY mode_display;
    uint16_t numberofdisplay;
    uint16_t intervaldata;
    uint8_t frame;
    SECURITY_INFO security_info;
    uint8_t graph_setting;
    COORDINATES_SIZE coordinates;
    uint8_t bar_cnt;
    uint16_t bar_width;
    uint16_t marge;
    uint16_t bar_margin;
    uint8_t term_type;
    uint8_t lines;           // lines kept (at most LINE_LINE_MAX)
    ATTRIBUTE_GRAPHFACTOR attribute_graphfactor[LINE_LINE_MAX];
} CUSTOM_LINEGRAPH;

// ---- scan entries (little-endian, packed) ---------------------------------------------

inline constexpr uint16_t FUNC_LINE_PACKREAD = 0x18;
inline constexpr uint16_t FUNC_LINE_DISPRENEWSTOP = 0x19;
inline constexpr uint16_t FUNC_LINE_PACKREAD_RENEW = 0x1A;
inline constexpr uint16_t FUNC_LINE_GETVALUE_MAX = 0x21;
inline constexpr uint16_t FUNC_LINE_GETVALUE_MIN = 0x22;
inline constexpr uint16_t FUNC_LINE_DRAW_FORCED = 0xA2;

// Reload request word of a PLC-array or logging graph (0x1A).
typedef struct _LINE_PACKREAD_RENEW_REFDEV {
    SCAN_HEADER Scan_Header;               // 17 (QV350 16), 0x88, 0, 0x1A
    REFERENCE_DEVICE Disprenewal_Stop_Device;  // Byte_Device 2
    uint8_t Part_No;
    uint8_t Number_Of_Graph;
} PACKED LINE_PACKREAD_RENEW_REFDEV;
static_assert(sizeof(LINE_PACKREAD_RENEW_REFDEV) == 9 + sizeof(PLC_DEVICE));

// Display-stop bit of a line-history graph (0x19).
typedef struct _LINE_DISPRENEWSTOP_REFDEV {
    SCAN_HEADER Scan_Header;               // 17 (16), 0x88, 0, 0x19
    REFERENCE_DEVICE Disprenewal_Stop_Device;  // Byte_Device 0
    uint8_t Part_No;
    uint8_t History_Reference;
} PACKED LINE_DISPRENEWSTOP_REFDEV;
static_assert(sizeof(LINE_DISPRENEWSTOP_REFDEV) == 9 + sizeof(PLC_DEVICE));

// A PLC-array line's value block (0x18).
typedef struct _LINE_PACKREAD_REFDEV {
    SCAN_HEADER Scan_Header;               // 19 (18), 0x88, 0, 0x18
    REFERENCE_DEVICE View_Device;          // Byte_Device: value size 2 or 4
    uint8_t Data_Format;
    uint8_t Part_No;
    uint16_t Number_Of_Plot;
} PACKED LINE_PACKREAD_REFDEV;
static_assert(sizeof(LINE_PACKREAD_REFDEV) == 11 + sizeof(PLC_DEVICE));

// A scale limit read from a device (0x21 upper, 0x22 lower).
typedef struct _LINE_GETVALUE {
    SCAN_HEADER Scan_Header;               // 18 (17), 0x88, 0, 0x21 or 0x22
    REFERENCE_DEVICE Reference_Device;
    uint8_t Data_Format;                   // the limit kind
    uint8_t Part_No;
    uint8_t Line_No;
} PACKED LINE_GETVALUE;
static_assert(sizeof(LINE_GETVALUE) == 10 + sizeof(PLC_DEVICE));

// Forced redraw of a history or PLC-array graph (0xA2).
typedef struct _LINE_DRAW_FORCED {
    SCAN_HEADER Scan_Header;               // 9, 0x81, 0, 0xA2
    uint8_t graph_data;                    // dataforgraph
    uint8_t group;                         // historyreference
    uint8_t part_num;
} PACKED LINE_DRAW_FORCED;
static_assert(sizeof(LINE_DRAW_FORCED) == 9);

// Kinds of scale limit: how many bytes follow, how many bytes the device
// is registered for, and the byte count of its value entry (-1: none).
int get_line_limit_const_bytes(uint8_t kind);
BOOL is_line_limit_device(uint8_t kind, BOOL lower);
int get_line_limit_register_bytes(uint8_t kind);
int get_line_limit_entry_bytes(uint8_t kind, BOOL lower);

// See the screen compiler: format at the part code; *flag_maketable 0 when
// the part is hidden by security or dropped by the communication-error
// filter, 1 otherwise, unwritten when a disabled history group's part is
// skipped. Returns 0.
// (Declared with the other self-building decoders in self_built_parts.h.)

// Entry builders: each appends at NexttableAddress and advances it; 0, or
// -1 when the table is full.
int Make_Scantable_Line_Packread_Renew_Refdev(const CUSTOM_LINEGRAPH* stdata, uint8_t part);
int Make_Scantable_Line_Disprenewstop_Refdev(const CUSTOM_LINEGRAPH* stdata, uint8_t part);
int Make_Scantable_Line_Packread_Refdev(const CUSTOM_LINEGRAPH* stdata, uint8_t part, int line);
int Make_Scantable_Line_Getvalue(const CUSTOM_LINEGRAPH* stdata, uint8_t part, int line, int lower);
// The redraw-control entry over the graph's rectangle, then the forced
// redraw entry it links to.
int Make_Scantable_Line_Draw_Forced(const CUSTOM_LINEGRAPH* stdata, uint8_t part);

// Communication-error filter of a line graph: 0 keep, -1 leave out.
int check_com_error_linegraph(const CUSTOM_LINEGRAPH* stdata);

// Number of start-date words a logging graph reads for its term type.
int get_dev_num_term_type(uint8_t term_type);
// First value index of logging record num of an area: 0, or -1 (and 0
// stored) when the area or record does not exist.
int get_analysis_logging_graph_continue(uint8_t area_index, uint8_t num, uint16_t* group_index);
