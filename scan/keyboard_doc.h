// Keyboard state of a data entry: the keyboards a screen may use, the
// keyboard and key group now shown, the screen's permanent keyboard, the
// key drawing entries that must be drawn again over the busy icon and the
// error box, and the handlers of the keyboard entries the screen compiler
// builds for every key. Main-loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "scan/scan_table.h"

// Keyboard parts a screen can hold (part numbers 0-7).
inline constexpr int KEYBOARD_PART_MAX = 8;
// No keyboard (Now_Keyboard_No, always_keyboard_num).
inline constexpr uint8_t NO_KEYBOARD = 255;
// Key actions (act_mode, KEYBOARD_EXEC.Mode_Movement).
inline constexpr uint8_t KEY_ACT_CHARACTER = 0x20;
inline constexpr uint8_t KEY_ACT_CHANGE_GROUP = 0x21;
// Group links of one key: keyboard area, touch-on, the two touch entries
// of a reversing key, the touch entry of the key sound.
inline constexpr int KEY_GROUP_LINK_MAX = 5;

inline constexpr uint16_t FUNC_KEYBOARD_CHANGEGROUP = 0x3D;
inline constexpr uint16_t FUNC_KEYBOARD_EXEC = 0x90;
inline constexpr uint16_t FUNC_KEYBOARD_SET_RECT = 0xA7;

// Shows a key when its keyboard and group are the current ones (run on
// EVENT_CHANGE_GROUP).
typedef struct _KEYBOARD_CHANGEGROUP {
    SCAN_HEADER Scan_Header;  // 34, SCAN_ACTIVE | SCAN_EXTEND, EXT_CHANGE_GROUP, 0x3D
    uint8_t No_Parts;         // keyboard part number
    uint8_t No_Group;         // the key's group
    int32_t Address_Table;    // the key's drawing entry
    uint8_t Address_Write;    // its Status_Touch
    uint8_t Number_Address_Table;  // group links used
    int32_t Address_Table_group[KEY_GROUP_LINK_MAX];
} PACKED KEYBOARD_CHANGEGROUP;
static_assert(sizeof(KEYBOARD_CHANGEGROUP) == 34);

// Registers the keyboard's area with the compositor.
typedef struct _KEYBOARD_SET_RECT {
    SCAN_HEADER Scan_Header;  // 14, SCAN_DRAWTASK, 0xA7
    RECT Rect;                // canvas coordinates
} PACKED KEYBOARD_SET_RECT;
static_assert(sizeof(KEYBOARD_SET_RECT) == 14);

// A key's action, queued by its touch-on entry.
typedef struct _KEYBOARD_EXEC {
    SCAN_HEADER Scan_Header;        // 9, SCAN_DRAWTASK, 0x90
    uint8_t Number_Of_Group;        // the keyboard's group count
    uint8_t Mode_Movement;          // KEY_ACT_CHARACTER or KEY_ACT_CHANGE_GROUP
    uint8_t Code_Depend_Movemode;   // the character, or the target group
} PACKED KEYBOARD_EXEC;
static_assert(sizeof(KEYBOARD_EXEC) == 9);

// The keyboard parts this screen may show (set while the screen compiles,
// by part number).
extern uint16_t is_enable_keyboard[KEYBOARD_PART_MAX];
// Keyboard of the entry in progress, NO_KEYBOARD none.
extern uint8_t Now_Keyboard_No;
// A permanently shown keyboard part (NO_KEYBOARD none); with inputting
// (input_data_doc.h) it tells whether a keyboard window is up.
extern uint8_t always_keyboard_num;
// Key drawing entries lying over the wait icon (those over the error box
// are over_err_key_table of kernel/qv_error.h).
extern uchar* over_icon_key_table;

// Start-up and screen-change clear: the over-key tables always; unless an
// entry goes on across the screen change, also the entry's keyboard, the
// permanent keyboard, the keyboard-screen binding and the enable flags. 0.
STATUS init_keyboard_doc();
// Forgets the switches remembered under the error box (and, for
// clear_over_keyboard, the wait icon). 0.
STATUS clear_over_err_key();
STATUS clear_over_keyboard();
// Remembers a key drawing entry lying over the error box; a fourth is
// ignored. 0.
STATUS set_over_err_key(uchar* table);
// Keyboard entries: the change of a keyboard's key group, a key's action
// and the keyboard window's rectangle. 0.
STATUS change_group_board(uchar* entry);  // 0x3D
STATUS reflect_group_etc(uchar* entry);  // 0x90
STATUS set_keyboard_rect(uchar* entry);  // 0xA7
