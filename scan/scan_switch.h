// Switches: the entries the switch compiler builds and the handlers of the
// scan table that run them. A touch-on entry takes a press inside its area
// (after the overlay, show, security and multi-panel checks) and switches
// on the action entries it links; a touch-off entry does the same at the
// release; the action entries write devices, change the screen or run a
// security, language or PLC-monitor function from the task table. The
// drawing entry draws the switch's picture for its touch, selector,
// reversal and show state.
//
// Entries are packed little-endian records; a device reference is 7 bytes
// in the QV350 build, so every field behind one lies a byte earlier there.
// Every handler takes its entry's address and returns 0 (the walk ignores
// the result); main-loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics_types.h"
#include "kernel/touch.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_common.h"
#include "scan/scan_table.h"

// ---- entries ----------------------------------------------------------------------------

// Switch_Type bits of touch and drawing entries.
inline constexpr uint8_t SWITCH_TYPE_SCREEN = 0x01;   // a switch of a screen
inline constexpr uint8_t SWITCH_TYPE_KEY = 0x02;      // a key of a keyboard
inline constexpr uint8_t SWITCH_TYPE_CONTROL = 0x04;  // the press occupies the multi-panel link

// Most actions of one switch.
inline constexpr int SWITCH_ACTION_MAX = 32;

// Security levels a touch entry checks.
typedef struct _INF_SECURITY_CONFIG {
    uint8_t level_security_operate;
    uint8_t denied_action;
    uint8_t login_num;
} PACKED INF_SECURITY_CONFIG;
static_assert(sizeof(INF_SECURITY_CONFIG) == 3);

// A link to another entry and the byte offset a writer stores at (0: none).
typedef struct _SWITCH_LINK {
    int32_t Address_Table;
    uint8_t Address_Write;
} PACKED SWITCH_LINK;
static_assert(sizeof(SWITCH_LINK) == 5);

// Touch entry (0x02 touch on, 0x03 touch off): 23 + 5 x links bytes.
typedef struct _SWITCH_ON_OFF {
    SCAN_HEADER Scan_Header;  // 0x02 or 0x04, + 0x80 for a screen switch
    TOUCH_AREA Coordinates_Real;  // inclusive, canvas coordinates
    uint8_t mode_movement;    // code of the action slot the entry stands for
    uint8_t Switch_Type;
    uint8_t is_rumble_beep;   // refusals may sound
    INF_SECURITY_CONFIG Security_config;
    uint8_t Flag_next_com;    // 1: the entry starts actions
    uint8_t num_multi_function;  // links
    uint8_t show_status;      // 0 while the show condition hides the switch
    SWITCH_LINK inf_address_data[SWITCH_ACTION_MAX];
} PACKED SWITCH_ON_OFF;
inline constexpr size_t SWITCH_ON_OFF_HEAD_BYTES = offsetof(SWITCH_ON_OFF, inf_address_data);
static_assert(SWITCH_ON_OFF_HEAD_BYTES == 23);
static_assert(offsetof(SWITCH_ON_OFF, show_status) == 22);
static_assert(sizeof(SWITCH_ON_OFF) == 183);
constexpr size_t switch_on_off_bytes(int links) { return SWITCH_ON_OFF_HEAD_BYTES + sizeof(SWITCH_LINK) * size_t(links); }

// Origin read (0x3E): one-shot read of the device an action starts from.
typedef struct _SWITCH_ADDORIGINDEVICE {
    SCAN_HEADER Scan_Header;                // 0x01
    REFERENCE_DEVICE Reference_Device;
    REFERENCE_DEVICE Reference_Add_Device;  // Byte_Device 0: none
    int32_t Address_Table;                  // the action entry
    uint8_t Address_Write;                  // its Value_OriginDevice
} PACKED SWITCH_ADDORIGINDEVICE;
static_assert(sizeof(SWITCH_ADDORIGINDEVICE) == 11 + 2 * sizeof(REFERENCE_DEVICE));

// Write action (0x88 press, 0x89 release of a momentary action); also the
// write-device rows.
typedef struct _SWITCH_COMMUNICATETASK {
    SCAN_HEADER Scan_Header;  // 0x01
    uint8_t mode_movement;
    REFERENCE_DEVICE Operation_Device;
    uint8_t SwitchStatus;
    uint32_t Value_OriginDevice;  // o, filled by the origin read
    uint32_t Value_Add;           // a
    uint8_t Flag_Onmode;          // release entry: armed by its press
    uint8_t For_Switch_TrueFalse; // 1 a switch, 0 a write-device row
    uint16_t part_num;
    int32_t Address_Table;        // press of a momentary action: its release entry
    uint8_t Address_Write;        // ... and the release's Flag_Onmode
} PACKED SWITCH_COMMUNICATETASK;
static_assert(sizeof(SWITCH_COMMUNICATETASK) == 25 + sizeof(REFERENCE_DEVICE));
static_assert(offsetof(SWITCH_COMMUNICATETASK, Operation_Device) == 7);

// Digit action (0x9A).
typedef struct _DIGISWITCH_COMMUNICATETASK {
    SCAN_HEADER Scan_Header;  // 0x01
    uint8_t mode_movement;    // 0x30 up, 0x31 down
    REFERENCE_DEVICE Operation_Device;
    uint8_t SwitchStatus;
    uint32_t Value_OriginDevice;
    int32_t Value_Add;        // +1 or -1
    uint8_t Digit_Position;
    uint8_t Value_Max;
    uint8_t Value_Min;
    uint8_t Stopper;          // 1: stop at the limits, 0: wrap
    uint8_t For_Switch_TrueFalse;
} PACKED DIGISWITCH_COMMUNICATETASK;
static_assert(sizeof(DIGISWITCH_COMMUNICATETASK) == 21 + sizeof(REFERENCE_DEVICE));

// Screen change (0x9C) for codes 0x07 and 0x32.
typedef struct _SWITCH_CHANGE_SCREEN {
    SCAN_HEADER Scan_Header;
    uint8_t mode_movement;
    uint8_t no_screen[3];  // high byte, low byte, one more byte
} PACKED SWITCH_CHANGE_SCREEN;
static_assert(sizeof(SWITCH_CHANGE_SCREEN) == 10);

// Previous screen (0xA0) and the code-only entries (0xAB-0xAE, 0xB1).
typedef struct _SWITCH_PRE_SCREEN {
    SCAN_HEADER Scan_Header;
    uint8_t mode_movement;
} PACKED SWITCH_PRE_SCREEN;
static_assert(sizeof(SWITCH_PRE_SCREEN) == 7);

// Log out (0xA9).
typedef struct _SWITCH_LOGOUT {
    SCAN_HEADER Scan_Header;
    uint8_t mode_movement;
    uint8_t logout_screenchange;  // 1 the configured screen, 2 no_screen, else the current one
    uint8_t no_screen[3];
} PACKED SWITCH_LOGOUT;
static_assert(sizeof(SWITCH_LOGOUT) == 11);

// Login (0xA8) and change-password screens (0xAA).
typedef struct _SWITCH_PASSWORDCHANGE_SCREEN {
    SCAN_HEADER Scan_Header;
    uint8_t mode_movement;
    uint8_t no_screen;
} PACKED SWITCH_PASSWORDCHANGE_SCREEN;
static_assert(sizeof(SWITCH_PASSWORDCHANGE_SCREEN) == 8);

// Set the language (0xA6).
typedef struct _SWITCH_SET_LANGNUM {
    SCAN_HEADER Scan_Header;
    uint8_t mode_movement;
    int32_t Value_Add;  // the language
} PACKED SWITCH_SET_LANGNUM;
static_assert(sizeof(SWITCH_SET_LANGNUM) == 11);

// Next or previous language (0xA5).
typedef struct _SWITCH_ADDSUB {
    SCAN_HEADER Scan_Header;
    uint8_t mode_movement;
    uint8_t Value_Max;
    uint8_t Value_Min;
    uint8_t Stopper;
    int32_t Value_Add;
} PACKED SWITCH_ADDSUB;
static_assert(sizeof(SWITCH_ADDSUB) == 14);

// Alarm-list key (0x91).
typedef struct _ALARM_EXEC {
    SCAN_HEADER Scan_Header;
    uint8_t Code_Depend_Movemode;
} PACKED ALARM_EXEC;
static_assert(sizeof(ALARM_EXEC) == 7);

// Drawing entry (0x86): 32 + one INF_BIT_DATA per picture.
typedef struct _SWITCH_DRAWINGTASK {
    SCAN_HEADER Scan_Header;  // 0x01, + 0x80 for a screen switch
    uint16_t part_num;
    uint8_t Flag_Reference_Device;  // 1: the picture follows the selector, 0: the touch state
    uint32_t bmp_size;
    RECT Rect;
    MARGINMASK mask;
    uint8_t Status_Reversal;        // 0 normal, 1 reversed, 2 blink-off phase
    uint8_t Attribute_Reversal;     // 1: reversed while pressed
    uint8_t Status_Touch;
    uint8_t is_touch_changed;
    uint8_t prev_Status_Reversal;   // inversion shown now for a switch without picture
    uint8_t Status_Reference_device;
    uint8_t is_dev_changed;
    uint8_t Type_Switch;
    uint8_t show_status;
    INF_BIT_DATA inf_bit_data[REPLACE_MAX];
} PACKED SWITCH_DRAWINGTASK;
inline constexpr size_t SWITCH_DRAWING_HEAD_BYTES = offsetof(SWITCH_DRAWINGTASK, inf_bit_data);
static_assert(SWITCH_DRAWING_HEAD_BYTES == 32);
static_assert(offsetof(SWITCH_DRAWINGTASK, Status_Reversal) == 23);
static_assert(offsetof(SWITCH_DRAWINGTASK, Status_Touch) == 25);
static_assert(offsetof(SWITCH_DRAWINGTASK, Status_Reference_device) == 28);
static_assert(offsetof(SWITCH_DRAWINGTASK, show_status) == 31);
constexpr size_t switch_drawing_bytes(int n) {
    return SWITCH_DRAWING_HEAD_BYTES + sizeof(INF_BIT_DATA) * size_t(n > 0 ? n : 1);
}

// Function codes of the switch entries.
inline constexpr uint16_t FUNC_SWITCH_TOUCH_ON = 0x02;
inline constexpr uint16_t FUNC_SWITCH_TOUCH_OFF = 0x03;
inline constexpr uint16_t FUNC_SWITCH_ORIGIN = 0x3E;
inline constexpr uint16_t FUNC_SWITCH_DRAWING = 0x86;
inline constexpr uint16_t FUNC_SWITCH_WRITE = 0x88;
inline constexpr uint16_t FUNC_SWITCH_WRITE_RELEASE = 0x89;
inline constexpr uint16_t FUNC_ALARM_EXEC = 0x91;
inline constexpr uint16_t FUNC_ALARM_GUIDE = 0x94;
inline constexpr uint16_t FUNC_SWITCH_DIGIT = 0x9A;
inline constexpr uint16_t FUNC_SWITCH_CHANGE_SCREEN = 0x9C;
inline constexpr uint16_t FUNC_SWITCH_PREV_SCREEN = 0xA0;
inline constexpr uint16_t FUNC_SWITCH_LANG_INCDEC = 0xA5;
inline constexpr uint16_t FUNC_SWITCH_LANG = 0xA6;
inline constexpr uint16_t FUNC_SWITCH_LOGIN = 0xA8;
inline constexpr uint16_t FUNC_SWITCH_LOGOUT = 0xA9;
inline constexpr uint16_t FUNC_SWITCH_PASSWORD_SCREEN = 0xAA;
inline constexpr uint16_t FUNC_SWITCH_UPDATE_GENERAL = 0xAB;
inline constexpr uint16_t FUNC_SWITCH_UPDATE_SUPER = 0xAC;
inline constexpr uint16_t FUNC_SWITCH_CANCEL_SECURITY = 0xAD;
inline constexpr uint16_t FUNC_SWITCH_DELETE_SECURITY = 0xAE;
inline constexpr uint16_t FUNC_SWITCH_PLC_MONITOR = 0xB1;

// Action codes the handlers tell apart.
inline constexpr uint8_t SW_MODE_SET = 0x00;
inline constexpr uint8_t SW_MODE_RESET = 0x01;
inline constexpr uint8_t SW_MODE_MOMENTARY = 0x02;
inline constexpr uint8_t SW_MODE_ALTERNATE = 0x03;
inline constexpr uint8_t SW_MODE_CHANGE_SCREEN = 0x07;
inline constexpr uint8_t SW_MODE_PREV_SCREEN = 0x08;
inline constexpr uint8_t SW_MODE_DIGIT_UP = 0x30;
inline constexpr uint8_t SW_MODE_DIGIT_DOWN = 0x31;
inline constexpr uint8_t SW_MODE_SYSMENU = 0x32;
inline constexpr uint8_t SW_MODE_PLC_MONITOR = 0x73;
inline constexpr uint8_t SW_MODE_MULTI = 0xCC;
inline constexpr uint8_t SW_MODE_NONE = 0xFF;

// The system-menu screen of a code 0x32 switch, and the screen whose
// touch entries take every press (touch calibration check).
inline constexpr uint16_t SCREEN_SYSTEM_MENU = 0xE0FF;
inline constexpr uint16_t SCREEN_TOUCH_EVERYWHERE = 0xE005;
// The FTP-busy refusal of the system menu.
inline constexpr uint16_t ERR_FTP_BUSY = 0x1150;
inline constexpr int ERR_CLASS_FTP = 14;

// ---- module state ------------------------------------------------------------------------

// A momentary switch (0x02) is held; the SD writer of data logging pauses.
extern uint8_t is_momentary_touch;
// switch_touch at a press accepted during data entry.
extern uint8_t first_switch_status;
// Part numbers of momentary switches whose ON was written.
inline constexpr int COM_ON_FLAG_MAX = 8;
extern uint16_t com_on_flag_list[COM_ON_FLAG_MAX];
extern int32_t com_on_flag_list_num;

// Clears the held-switch state at start-up. 0.
STATUS init_switch_data();
// Sets switch_touch (in the menu run modes only on PLC-monitor screens). 0.
STATUS set_switch_touch(BOOL state);
// 1 when part is among the recorded momentary switches.
BOOL search_switch_com_on_flag(uint16_t part_index);
// Records part (at most COM_ON_FLAG_MAX, each once). 0.
STATUS set_switch_com_on_flag(uint16_t part_index);
// While the screen is rebuilt in place: whether part's ON was written.
uint8_t get_switch_on_flag(uint16_t part_index);

// 0 when the switch may act, -1 when refused (silently, with an error
// beep, or with the login screen, by the denial setting).
int check_security_switch(int is_for_com, uint8_t level, uint8_t action, uint8_t login, uint8_t is_rumble_beep);

// The value action `code` writes, from its origin o and constant a
// (packed-BCD, binary and signed arithmetic; division by 0 gives 0).
uint32_t compute_switched_value(uint8_t code, uint32_t o, uint32_t a);
// The digit action's value: digit `pos` (0-3) of o raised (0x30) or
// lowered (0x31) by one within [vmin, vmax], stopping at the limit when
// stopper is 1, else wrapping to the other one. A position beyond a
// word's four digits leaves o as it is.
uint32_t compute_digit_value(uint8_t code, uint32_t o, uint8_t pos, uint8_t vmax, uint8_t vmin, uint8_t stopper);

// ---- handlers ----------------------------------------------------------------------------

STATUS draw_switch(uchar* p);  // 0x86
// Inversions of a switch without a picture in its state; 1 when the
// canvas changed.
int draw_switch_trans(uchar* p);
STATUS check_switch_touch_on(uchar* entry);  // 0x02
STATUS check_switch_touch_off(uchar* entry);  // 0x03
STATUS get_switching_value(uchar* entry);  // 0x3E
STATUS write_switched_value(uchar* entry);  // 0x88, 0x89
STATUS write_switched_value_digi(uchar* entry);  // 0x9A
STATUS change_scr_switch(uchar* entry);  // 0x9C
STATUS return_previous_switch(uchar* entry);  // 0xA0
STATUS change_lang_incdec(uchar* entry);  // 0xA5
STATUS change_lang_switch(uchar* entry);  // 0xA6
STATUS login_switch(uchar* entry);  // 0xA8
STATUS logout_switch(uchar* entry);  // 0xA9
STATUS change_screen_password(uchar* entry);  // 0xAA
STATUS update_general(uchar* entry);  // 0xAB
STATUS update_super(uchar* entry);  // 0xAC
STATUS cancel_security(uchar* entry);  // 0xAD
STATUS delete_security(uchar* entry);  // 0xAE
STATUS call_plc_monitor(uchar* entry);  // 0xB1
