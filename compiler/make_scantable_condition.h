// Condition and reversal entries: the builders every part builder calls for
// a condition (switch interlock, show condition, conditional reversal,
// write-device row condition, data-logging trigger condition) and for a
// reversed or blinking part.
//
// A condition chain is one to three value fetchers (EFFECT_CONDITION_GETVALUE,
// scan/scan_effect_condition.h) that copy device values into the compare
// entry (EFFECT_CONDITION_COMPARE) right behind them; the compare entry then
// switches, or writes a byte into, the entry its link names. Which devices
// are fetched depends on the compare code (k = code & 0x0F):
//   k 0, 1             the tested device (a bit); Value_Compare_01 1 (k 0) or 0
//   k 9-12, 0x40|0x20  first device, second device, tested device
//   k 9-12, 0x20 only  second device, tested device; Value_Compare_01 constant
//   else without 0x40  tested device; both compare values constants
//   else with 0x40     first device, tested device; Value_Compare_02 constant
// A fetcher feeds offset 7 (tested), 11 (first) or 15 (second) of the
// compare entry. Links are set from the addresses of the entries actually
// written. A compare code of kind 2 (or 13-15) gets function code 0, the
// dummy handler.
//
// Every builder appends at NexttableAddress and advances it; when the
// table is full (append_scantable_entry) it stops and fails. Main-loop
// thread only (screen compile, start-up compile of the data files).
#pragma once

#include <cstdint>

#include "compiler/common_analysis.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_effect_condition.h"
#include "scan/scan_reverse_blink.h"

// Call types of Make_Scantable_Common_Permission.
inline constexpr int PERMISSION_WRDEV = 0;    // write-device row: result into byte 6 of the next entry
inline constexpr int PERMISSION_SWITCH = 1;   // switch interlock: the next entry on or off
inline constexpr int PERMISSION_LOGGING = 2;  // data-logging condition: result into byte 7

// Function codes of the compare entry per compare kind (0-15); 0 for a kind
// without a handler. Effect compare (switch permission), reversal compare
// (write-device and data-logging form 0, reverse, blink and show
// conditions) and its negated form (write-device and data-logging form 1).
uint16_t get_effect_compare_func(uint8_t code_compare);
uint16_t get_reverse_compare_func(uint8_t code_compare);
uint16_t get_reverse_not_compare_func(uint8_t code_compare);

// A condition chain: the fetchers and a compare entry whose link is the
// entry the caller appends next (own address + 27). condition_form 0 or 1
// (1: the negated family, call types 0 and 2 only); call_type one of
// PERMISSION_*. 0, or -1 when the table is full.
STATUS Make_Scantable_Common_Permission(uint8_t code_compare, const COMMON_CONDITION* stdata, int condition_form,
                                        int call_type);
// The switch interlock: Make_Scantable_Common_Permission(code, stdata, 0, 1).
STATUS Make_Scantable_Switch_Permission(const COMMON_CONDITION* stdata);
// An always-on entry linked to the entry appended next: type 1 runs once
// (0x90, EXT_NEXT_SCAN), any other type on every device-change walk (0x88).
// 0, or -1 when the table is full.
STATUS Make_Scantable_Switch_Alwayson(int Type);

// No data group in Make_Scantable_Permission_Control_Reverse_.
inline constexpr uint8_t NO_DATA_GROUP = 0xFF;

// Kinds of target of a reversal compare entry (Drawtype).
inline constexpr int DRAWTYPE_REVERSE = 0;       // REVERSE_CONTROL.code_discernment (0, 1 alike)
inline constexpr int DRAWTYPE_LAMP_SHOW = 2;     // lamp drawing entry's Dispon_off past its reference-device entry
inline constexpr int DRAWTYPE_LAMP_SHOW_NEXT = 3;  // lamp drawing entry's Dispon_off right behind
inline constexpr int DRAWTYPE_LINE = 4;          // REVERSE_SET.code_discernment
inline constexpr int DRAWTYPE_DATA_SHOW = 5;     // the caller completes the link

// A reversal chain: fetchers with function code 0x23 (inactive when onoff
// names a data group and ref_dev_valid is 0), each preceded by a 14-byte
// data-group change entry (DATA_CHANGEGROUP, Process onoff) when onoff is
// not NO_DATA_GROUP; then a compare entry of the reversal family writing
// Condition_Code when the condition holds and Normal_Code when not, linked
// by Drawtype (set_control_reverse_next_addr). The constants are the
// 16-bit (dat1, dat2) or, for a 32-bit code, the 32-bit (ldat1, ldat2)
// operands; no_bit the bit of a word device tested by the ON and OFF
// kinds. Returns the compare entry's address, null when the table is full.
uchar* Make_Scantable_Permission_Control_Reverse_(uint8_t code_compare, PLC_DEVICE dev, uint8_t Normal_Code,
                                                  uint8_t Condition_Code, PLC_DEVICE dev1, PLC_DEVICE dev2,
                                                  uint16_t dat1, uint16_t dat2, uint32_t ldat1, uint32_t ldat2,
                                                  uint8_t onoff, int Drawtype, int ref_dev_valid, int is_next_onoff,
                                                  uint8_t no_bit);
// The same on a decoded condition (its devices and constants).
uchar* Make_Scantable_Permission_Control_Reverse_(const COMMON_CONDITION* cond, uint8_t Normal_Code,
                                                  uint8_t Condition_Code, uint8_t onoff, int Drawtype,
                                                  int ref_dev_valid, int is_next_onoff);
// Fills the link, Materialized_Inf (Condition_Code) and
// Un_Materialized_Inf (Normal_Code) of a compare entry that is about to be
// placed at NexttableAddress (compare_addr the work copy).
void set_control_reverse_next_addr(int Drawtype, uint8_t Normal_Code, uint8_t Condition_Code, uint8_t onoff,
                                   EFFECT_CONDITION_COMPARE* compare_addr);
// Fills the head of a reversal fetcher (length, attributes, 0x23).
void Set_Scantable_Permission_RefDev(EFFECT_CONDITION_GETVALUE* get_value, uint8_t onoff, int ref_dev_valid);

// Part codes Make_Scantable_Control_Reverse links for.
inline constexpr uint8_t REVERSE_PART_LAMP = 32;
inline constexpr uint8_t REVERSE_PART_DATA = 33;
inline constexpr uint8_t REVERSE_PART_SWITCH = 34;
inline constexpr uint8_t REVERSE_PART_BARGRAPH = 37;
inline constexpr uint8_t REVERSE_PART_CLOCK = 39;

// A REVERSE_CONTROL with draw code `code`, built in reverse_control and
// appended: draw type 0 the reverse and blink entry (0xA0, 0x7C), else the
// input cursor (0x20, 0x7E). The link is set for the part code (and the
// sub-kind `type` of bar graphs and data displays) to the drawing entry
// that part builder appends behind it; other parts leave it 0. 0, or -1
// when the table is full.
STATUS Make_Scantable_Control_Reverse(uint8_t code, uint8_t code_analysis_part, int type, int Drawtype,
                                      REVERSE_CONTROL* reverse_control);
// A REVERSE_SET of a line graph's line. 0, or -1 when the table is full.
STATUS Make_Scantable_Set_Reverse(uint8_t code, uint8_t no_parts, uint8_t no_line);
