// Alarm list parts (part code 50): the record decoder, which hands every
// setting and bitmap of the list to the alarm-list widget, and the list's
// scan entries. Main-loop thread, while a screen is compiled.
//
// Display modes: 0 an alarm group's history by time, 1 the same group by
// frequency, 2 the alarms now occurring in a run of PLC bits. The widget
// holds at most ALARM_POINT_MAX alarm points: a longer list is read whole
// and registered up to that many.
#pragma once

#include <cstdint>

#include "compiler/analysis_screendata.h"
#include "compiler/common_analysis.h"
#include "graphics/graphics_types.h"
#include "kernel/touch.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_table.h"

inline constexpr uint8_t ALARM_MODE_TIME = 0;
inline constexpr uint8_t ALARM_MODE_FREQUENCY = 1;
inline constexpr uint8_t ALARM_MODE_OCCURRING = 2;
// Event bits of a mode-0 list, in the order their bitmaps stand.
inline constexpr uint8_t ALARM_EVENT_OCCUR = 1;
inline constexpr uint8_t ALARM_EVENT_RETURN = 2;
inline constexpr uint8_t ALARM_EVENT_CHECK = 4;
// attribute_display_guidance.
inline constexpr uint8_t ALARM_GUIDE_NONE = 0;
inline constexpr uint8_t ALARM_GUIDE_WINDOW = 1;
inline constexpr uint8_t ALARM_GUIDE_SCREEN = 2;
// Bytes of one event-name text per language.
inline constexpr uint32_t ALARM_EVENT_TEXT_BYTES = 18;

typedef struct _CHARACTER_ALARM {
    uint8_t number_of_regist_languages;
    uint16_t use_language;
} CHARACTER_ALARM;

typedef struct _ALARM_ORDER_TIME {
    uint8_t history_reference;
    uint16_t number_of_viewalarm;
    uint8_t displayformat_day;
    uint8_t displayformat_clock;
    uint8_t display_event;
    RGB color_occur;
    RGB color_return;
    RGB color_check;
    RGB color_back;
    SIZE size_occur;
    SIZE size_return;
    SIZE size_check;
    CHARACTER_ALARM character_alarm;
    uint8_t line_of_message;
    uint8_t stop_reading;
    PLC_DEVICE device_plc;
} ALARM_ORDER_TIME;

typedef struct _ALARM_ORDER_FREQUENCY {
    uint8_t history_reference;
    uint16_t number_of_viewalarm;
    uint8_t display_format;
    RGB color_character;
    RGB color_back;
} ALARM_ORDER_FREQUENCY;

typedef struct _ALARM_DURING_GENERATING {
    PLC_DEVICE device_plc;
    uint16_t number_of_viewalarm;
    uint8_t level_abnormal;
    RGB color_character;
    RGB color_back;
} ALARM_DURING_GENERATING;

typedef struct _DISPLAY_GUIDANCE_MESSAGE {
    RGB color_back;
    uint8_t frame;
    RGB color_frame;
    COORDINATES_SIZE coordinates;
} DISPLAY_GUIDANCE_MESSAGE;

typedef struct _FACT_ALARM {
    SIZE size_bitmap;
    uint8_t number_of_regist_languages;
} FACT_ALARM;

// The decoded record (the alarm blocks are parsed one at a time into
// fact_alarm).
typedef struct _ALARM_LIST {
    uint32_t byte_part;
    uint8_t byte_partname;
    uint8_t display_mode;
    union {
        ALARM_ORDER_TIME alarm_order_time;
        ALARM_ORDER_FREQUENCY alarm_order_frequency;
        ALARM_DURING_GENERATING alarm_during_generating;
    } displaymode_alarm;
    uint8_t number_of_display_line;
    SECURITY_INFO security_info;
    uint8_t frame_setting;
    RGB color_frame_setting;
    COORDINATES_SIZE coordinates;
    uint8_t attribute_display_guidance;
    DISPLAY_GUIDANCE_MESSAGE display_guidance_message;
    uint16_t offset_no_display;
    FACT_ALARM fact_alarm;
} ALARM_LIST;

// ---- scan entries (little-endian, packed) ---------------------------------------------

inline constexpr uint16_t FUNC_ALARM_SELECT_LIST = 0x09;
inline constexpr uint16_t FUNC_ALARM_SELECTGUIDANCE_TOUCH = 0x0A;
inline constexpr uint16_t FUNC_ALARM_DURING_GENERATING = 0x16;
inline constexpr uint16_t FUNC_ALARM_STOP_DISPLAYRENEWAL = 0x17;
inline constexpr uint16_t FUNC_ALARM_DRAW_FIRST = 0x92;
inline constexpr uint16_t FUNC_ALARM_TOUCH_SELECT = 0x93;
inline constexpr uint16_t FUNC_ALARM_GUIDE_DELETE = 0x95;
inline constexpr uint16_t FUNC_ALARM_GUIDE_FIRST = 0x9F;

// A header-only entry of the list (0x92, 0x93, 0x95, 0x9F).
typedef struct _ALARM_DRAW_EXEC {
    SCAN_HEADER Scan_Header;  // 6
} PACKED ALARM_DRAW_EXEC;
static_assert(sizeof(ALARM_DRAW_EXEC) == 6);

typedef struct _ALARM_STOP_DISPLAYRENEWAL {
    SCAN_HEADER Scan_Header;  // 15 (QV350 14), 0x88, 0, 0x17
    REFERENCE_DEVICE device;  // the display-stop bit, Byte_Device 0
} PACKED ALARM_STOP_DISPLAYRENEWAL;
static_assert(sizeof(ALARM_STOP_DISPLAYRENEWAL) == 7 + sizeof(PLC_DEVICE));

typedef struct _ALARM_REFERENCE_DEVICE_DURING_GENERATING {
    SCAN_HEADER Scan_Header;  // 17 (16), 0x88, 0, 0x16
    PLC_DEVICE view_device;   // first watched bit
    uint16_t number_of_viewalarm;
    uint8_t level_abnormal;
} PACKED ALARM_REFERENCE_DEVICE_DURING_GENERATING;
static_assert(sizeof(ALARM_REFERENCE_DEVICE_DURING_GENERATING) == 9 + sizeof(PLC_DEVICE));

// Touch entries of the list (0x09) and of its guidance window (0x0A).
typedef struct _ALARM_SELECT_TOUCH {
    SCAN_HEADER Scan_Header;    // 19, 0x82, 0
    int16_t Coordinates_Real[4];  // Startx, Starty, Endx, Endy
    int32_t Address_Table;      // the entry run on a touch
    uint8_t Address_Write;      // 0
} PACKED ALARM_SELECT_TOUCH;
static_assert(sizeof(ALARM_SELECT_TOUCH) == 19);
typedef ALARM_SELECT_TOUCH ALARM_SELECT_LIST;
typedef ALARM_SELECT_TOUCH ALARM_SELECTGUIDANCE_TOUCH;
typedef ALARM_DRAW_EXEC ALARM_SELECTGUIDANCE_DELETE;

// The part record at format: see self_built_parts.h.

// Attach alarm number_viewalarm's message bitmaps (one per set event bit
// in mode 0, one otherwise), its guidance bitmap (guidance 1 only) and the
// event-name bitmaps (mode 0), from counter_analysis_part on, and advance
// the counter past them.
void Set_Alarm_Bitmap_Message(uint8_t mode, uint8_t event, int number_viewalarm, BASESCREEN* basescreen,
                              PARTBITADDRESS* partbitaddress);
void Set_Alarm_Bitmap_Guidance(int number_viewalarm, uint8_t guidance, BASESCREEN* basescreen,
                               PARTBITADDRESS* partbitaddress);
void Set_Alarm_Bitmap_Event(uint8_t mode, uint8_t event, int number_viewalarm, BASESCREEN* basescreen,
                            PARTBITADDRESS* partbitaddress);

// Communication-error filter of an alarm list: 0 keep, -1 leave out.
int check_com_error_alarmlist(const ALARM_LIST* stdata);
