// Alarm list widget: its guidance window.
#pragma once

#include "graphics/bitmap_core.h"
#include "graphics/graphics_types.h"
#include "kernel/touch.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

// Start-up of the widget; the cursor cancel timer of each main-loop pass.
STATUS init_alarmlist_first();
int alarmlist_check_canceltimer();

// The alarm guide window is shown.
extern BOOL alarmlist_guide_state;
// The guide window: presses inside its touch area do not reach switches.
typedef struct _ALARMLIST_GUIDE {
    TOUCH_AREA touch;
} ALARMLIST_GUIDE;
extern ALARMLIST_GUIDE alarmlist_guide;
// Draws the alarm guide into the overlay canvas and forwards it.
STATUS draw_alarmlist_guide();

// Settings of the list part of the current screen that others read.
typedef struct _ALARMLIST_SETTING {
    uchar rows;  // rows shown, 1 or more
} ALARMLIST_SETTING;
extern ALARMLIST_SETTING alarmlist_common;
// List position shown in row 1 (the page start).
extern int32_t alarmlist_index;
// 0 when the current screen has a list part, -1 when not: whether the data
// model can redraw rows.
extern int32_t alarmlist_partnum;
// After a data rebuild: decides page and cursor; whether every row must be
// redrawn.
int refresh_alarmlist();
// Resets the list's per-screen state (cursor, scroll, guidance, cancel
// timer); also when the screen compiler discards a list's entries.
STATUS init_alarmlist_use();

// ---- layout, set by the screen compiler (main loop) ----------------------------
// Rectangles are given by their left-bottom corner and size, turned for
// portrait already; pointers hold only for the call (the widget copies).
int init_alarmlist(uint8_t rows, uint8_t frame_setting, const RGB* frame_color, const RGB* back_color, POINT pos,
                   SIZE size);
int init_alarmlist_time(uint8_t date_mode, uint8_t time_mode, uint8_t disp_event);
int init_alarmlist_freq(uint8_t disp_mode);
int init_alarmlist_ing();
int init_alarmlist_guide(uint8_t frame_setting, const RGB* frame_color, POINT pos, SIZE size,
                         const TOUCH_AREA* touch);
int init_alarmlist_change_screen(uint16_t offset);
int init_alarmlist_analysed();
// The list's drawing rectangle and its frame, canvas coordinates.
RECT get_alarmlist_draw_rect();
int get_alarmlist_frame(RECT* rect);

// ---- run time (scan handlers, main loop) -----------------------------------------
int alarmlist_draw_frame();
int alarmlist_draw(int compulsory, int set_canvas);
// Selects the row under pos; -1 below the last row.
int alarmlist_touch_list(POINT pos);
// 10 row up, 26 page up, 42 row down, 58 page down; 0, or -1 without a
// list or data.
int move_alarmlist_cursor(int code);
// 74 acknowledge (copy the selected file in the file lists), 106 delete
// the row under the cursor; -1 without a list, data or cursor.
int operate_alarmlist(int code);
// The one-shot 300000 ms cursor cancel timer.
int alarmlist_start_canceltimer();
int alarmlist_kill_canceltimer();
// Shows the guidance of the alarm under the cursor; -1 when its screen
// change is refused. Closes the guidance window; -1 when none is shown or
// a screen change is pending.
int set_alarmlist_guide();
int clear_alarmlist_guidemsg();
// The occurring-alarm list: compares the ceil(count/8) bytes of watched
// bits with the last state and rebuilds and redraws the list on a change.
int check_occur_alarm_device(const PLC_DEVICE* dev, uint16_t watch_cnt, uint8_t level);
