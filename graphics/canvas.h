// Canvas compositor. Parts draw into the work canvas and report the
// rectangle they changed; once per main-loop pass the flush copies the one
// dirty region into the LCD frame memory around the overlays that lie on
// top of the screen (keyboard window, pop-up message, alarm guide), forwards
// the flowing-message strip and repaints the error box and the battery mark.
#pragma once

#include "graphics/bitmap_core.h"
#include "graphics/graphics_types.h"

// Overlay rectangle kinds.
typedef enum _TOP_AREA_ID : int32_t {
    AREA_ID_KEYBOARD = 0,
    AREA_ID_MESSAGE = 1,
    AREA_ID_GUIDE = 2,
} TOP_AREA_ID;

typedef struct _TOP_RECT {
    RECT rect;  // canvas coordinates
    TOP_AREA_ID id;
} TOP_RECT;

inline constexpr int TOP_RECT_MAX = 8;
// Index meaning "no such overlay rectangle".
inline constexpr int TOP_RECT_NONE = 9;
inline constexpr int KEY_TABLE_MAX = 5;
// Current screen numbers the battery mark and the flush look at.
inline constexpr uint16_t SCREEN_BATTERY_SETTING = 0xE005;
inline constexpr uint16_t SCREEN_PLC_MONITOR_FIRST = 0xE500;
inline constexpr uint16_t SCREEN_PLC_MONITOR_LAST = 0xE513;

// Dirty region: the bounding box of everything added since the last flush.
extern RECT canvas_partarea;
extern int32_t canvas_partcnt;

// Overlay rectangles, in insertion order.
extern TOP_RECT top_rects[TOP_RECT_MAX];
extern int32_t top_rects_cnt;

// Keyboard window.
extern uint16_t is_there_key;      // a keyboard window is on the LCD
extern uint16_t keyboard_flush;    // drawn into the overlay canvas, waiting to be forwarded
extern uint16_t keyboard_flushed;  // forwarded or cancelled: flushes may proceed
extern uint16_t is_flow_over_key;  // the keyboard reaches into the flowing-message strip

// Alarm guide and pop-up.
extern uint16_t is_draw_guide;
extern uint16_t is_flow_over_guide;
extern uint16_t is_draw_screen_msg;

// Flowing-message strip.
extern uint16_t is_there_flow;
extern uint16_t is_flow_drawing;
extern RECT flow_canvas_area;  // changed part, strip coordinates
extern RECT flow_frame_area;   // the band's place on the screen, canvas coordinates
extern RECT flow_draw_rect;    // the strip canvas's extent
extern MARGINMASK flow_mask;

// Line-graph changes held apart while a flowing message is shown.
extern uint16_t is_set_line_rect;
extern RECT line_area;

// Reverse display of a touched switch.
extern RECT reverse_rect;
extern uint16_t is_reverse_rect;
extern uint16_t is_reverse_first;
extern uint8_t reverse_status;
extern uint16_t reverse_part_num;

// Switch drawing tasks drawn again at the next flush.
extern uchar* key_table[KEY_TABLE_MAX];
extern RECT* key_switch_rect;

// Battery mark.
extern uint16_t is_battery_show;

extern uint16_t is_cnvs_redraw_scrchg;
extern uint16_t lcdwork_draw_1st;

// Dirty region and flushing.
STATUS add_canvas_(const RECT* rect, BOOL draw_reverse);
STATUS flush_canvas();
STATUS delete_canvas_area();
STATUS add_canvas_linegraph(const RECT* rect);
STATUS set_canvas_core(RECT* rect);
STATUS set_canvas_put(RECT* rect);
STATUS change_frame_rect(RECT* work_rect, RECT* frame_rect);
STATUS change_frame_rect_flow(RECT* work_rect, RECT* frame_rect);

// Overlay rectangles.
int set_top_rect(const RECT* rect, TOP_AREA_ID id);
int get_top_rect_index(TOP_AREA_ID id);
STATUS delete_top_rect(int index);

// Keyboard window.
STATUS set_keyboard_area(const RECT* rect);
STATUS cancel_start_keyboard();
STATUS delete_keyboard();
STATUS redraw_keyboard(const RECT* update_rect);
STATUS init_canvas_keyboard();

// Alarm guide.
STATUS forward_alarm_guide(const RECT* rect);

// Flowing-message strip.
STATUS add_canvas_flow(const RECT* rect);
STATUS remove_canvas_flow();

// Key table and reverse area.
STATUS set_key_table(uchar* tbl);
STATUS set_reverse_area(const RECT* target, unsigned short part_num);

// Screen change and background.
STATUS init_qv_canvas();
STATUS init_canvas_use();
STATUS init_canvas_area();
STATUS set_canvas_redraw();
STATUS draw_base_bmp(const RECT* rect, uchar* bmp, uchar compress, unsigned long bmp_byte,
                     BOOL is_across, uchar head_bank, COLORTBL* ctbl);
STATUS draw_background_pattern(const RGB* pat_color, const RGB* back_color, uchar pat_kind);

// Battery mark.
extern "C" STATUS set_low_battery_(BOOL is_start_setting);
STATUS set_recover_battery();
STATUS check_battery_mark();
STATUS check_draw_battery_mark();
