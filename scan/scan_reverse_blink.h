// Reverse and blink: the fetchers and compare entries of show, reverse and
// blink conditions, which write a draw code (or a show flag, or a row
// condition's result) into the entry they govern, and the timer entry that
// turns a part's draw code and the blink phase into the state its drawing
// entry draws in.
//
// Entries are packed little-endian records (fetcher and compare layouts in
// scan/scan_effect_condition.h). Every handler takes its entry's address
// and returns 0; main-loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "scan/scan_table.h"

// Timer entry of a reversed or blinking part (0x7C; 0x7E is the input
// cursor of a keyboard data input, which shares the layout).
typedef struct _REVERSE_CONTROL {
    SCAN_HEADER Scan_Header;   // 13, 0xA0 (0x20 for the cursor)
    uint8_t code_discernment;  // draw code in force (scan/reverse_blink.h)
    uint8_t pre_status;        // 0, not read
    int32_t Address_Table;     // the part's drawing entry; 0 when not linked
    uint8_t Address_Write;     // offset of the drawing entry's reverse attribute
} PACKED REVERSE_CONTROL;
static_assert(sizeof(REVERSE_CONTROL) == 13);
static_assert(offsetof(REVERSE_CONTROL, code_discernment) == 6);

// Draw code of one line of a line graph (0x7F).
typedef struct _REVERSE_SET {
    SCAN_HEADER Scan_Header;   // 9, 0xA0
    uint8_t No_Parts;          // the line graph's part number
    uint8_t No_Line;           // the line
    uint8_t code_discernment;  // the line's draw code
} PACKED REVERSE_SET;
static_assert(sizeof(REVERSE_SET) == 9);
static_assert(offsetof(REVERSE_SET, code_discernment) == 8);

inline constexpr uint16_t FUNC_REVERSE_GETVALUE = 0x23;
inline constexpr uint16_t FUNC_REVERSE_COMPARE = 0x60;      // + compare kind
inline constexpr uint16_t FUNC_REVERSE_COMPARE_NOT = 0x6D;  // + compare kind
inline constexpr uint16_t FUNC_REVERSE_CONTROL = 0x7C;
inline constexpr uint16_t FUNC_INPUT_CURSOR = 0x7E;
inline constexpr uint16_t FUNC_REVERSE_SET = 0x7F;

// The fetcher of a reversal chain: check_effect_value unchanged.
STATUS check_reverse_value(uchar* entry);  // 0x23
// Compare entries of kind 0-C: end themselves, write Materialized_Inf
// (condition holds) or Un_Materialized_Inf at Address_Table +
// Address_Write and, unless is_next_onoff, switch that entry on. The
// not-family inverts the result. Kind 2 only reports "Illegal compare code".
STATUS reverse_compare_00(uchar* entry);  // 0x60
STATUS reverse_compare_01(uchar* entry);  // 0x61
STATUS reverse_compare_02(uchar* entry);  // 0x62
STATUS reverse_compare_03(uchar* entry);  // 0x63
STATUS reverse_compare_04(uchar* entry);  // 0x64
STATUS reverse_compare_05(uchar* entry);  // 0x65
STATUS reverse_compare_06(uchar* entry);  // 0x66
STATUS reverse_compare_07(uchar* entry);  // 0x67
STATUS reverse_compare_08(uchar* entry);  // 0x68
STATUS reverse_compare_09(uchar* entry);  // 0x69
STATUS reverse_compare_0A(uchar* entry);  // 0x6A
STATUS reverse_compare_0B(uchar* entry);  // 0x6B
STATUS reverse_compare_0C(uchar* entry);  // 0x6C
STATUS reverse_compare_not00(uchar* entry);  // 0x6D
STATUS reverse_compare_not01(uchar* entry);  // 0x6E
STATUS reverse_compare_not02(uchar* entry);  // 0x6F
STATUS reverse_compare_not03(uchar* entry);  // 0x70
STATUS reverse_compare_not04(uchar* entry);  // 0x71
STATUS reverse_compare_not05(uchar* entry);  // 0x72
STATUS reverse_compare_not06(uchar* entry);  // 0x73
STATUS reverse_compare_not07(uchar* entry);  // 0x74
STATUS reverse_compare_not08(uchar* entry);  // 0x75
STATUS reverse_compare_not09(uchar* entry);  // 0x76
STATUS reverse_compare_not0A(uchar* entry);  // 0x77
STATUS reverse_compare_not0B(uchar* entry);  // 0x78
STATUS reverse_compare_not0C(uchar* entry);  // 0x79
// Every timer walk: switches the linked drawing entry on and writes the
// draw state of code_discernment in the current blink phase into it.
STATUS operate_reverse_blink(uchar* entry);  // 0x7C
