// Alarm list widget: a fixed number of equal rows inside a rectangle, with
// an optional frame and separators, one selected row shown in reverse
// video and an optional guidance window. It shows the alarm list part
// (rows from the alarm list data model, parts/alarmdata.h) and, with the
// same code and row record, the system lists: the SD-card lists of the SD
// menu, the PLC-file list of screen 0xE210 and the target-PLC list of
// screen 0xE033 (not on QV350).
//
// All rectangles are canvas coordinates (graphics/rect_geometry.h); rows
// are 33 pixels across (text height 32 + 1) at a 36-pixel pitch, the
// bottom row 35 pixels below the one above it. In portrait the row axis
// is canvas x (row 1 on the right). Main loop only.
#pragma once

#include "graphics/bitmap_core.h"
#include "graphics/graphics_types.h"
#include "kernel/touch.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

typedef struct _ALARMLIST_FRAME {
    uchar setting;  // 0 no frame, 1 frame, 2 frame and separators
    RGB color;
} ALARMLIST_FRAME;

// Settings of the list part of the current screen.
typedef struct _ALARMLIST_SETTING {
    uchar rows;  // rows shown, 1 or more
    ALARMLIST_FRAME frame;
    RGB back_color;
    RECT rect;   // the list rectangle
    uchar mode;  // 0 time columns (also every system list), 1 frequency, 2 occurring
    RECT draw_rect;
    MARGINMASK mask;
} ALARMLIST_SETTING;
extern ALARMLIST_SETTING alarmlist_common;

// Element positions of the bottom row, by mode.
typedef struct _ALARMLIST_TIME_INIT {
    POINT pos_mes;
    POINT pos_event;
    uchar date_mode;  // 0: no date column
    uchar time_mode;  // 0: no time column
    uchar disp_event;
    RECT rect_date;
    RECT rect_time;
} ALARMLIST_TIME_INIT;
typedef struct _ALARMLIST_FREQ_INIT {
    POINT pos_mes;
    uchar disp_mode;  // 0 message then count, else count then message
    RECT rect_cnt;
} ALARMLIST_FREQ_INIT;
typedef struct _ALARMLIST_ING_INIT {
    POINT pos_mes;
} ALARMLIST_ING_INIT;
typedef union _ALARMLIST_DETAIL_SETTING {
    ALARMLIST_TIME_INIT time;
    ALARMLIST_FREQ_INIT freq;
    ALARMLIST_ING_INIT ing;
} ALARMLIST_DETAIL_SETTING;
extern ALARMLIST_DETAIL_SETTING alarmlist_detail;

// Guidance: 0 none, 1 window, 2 screen (offset + point number).
inline constexpr uchar ALARMLIST_GUIDE_NONE = 0;
inline constexpr uchar ALARMLIST_GUIDE_WINDOW = 1;
inline constexpr uchar ALARMLIST_GUIDE_SCREEN = 2;
typedef struct _ALARMLIST_GUIDE {
    TOUCH_AREA touch;  // presses inside close the window, not switches below
    uchar disp_mode;
    uint16_t offset;
    ALARMLIST_FRAME frame;
    RECT rect;          // the window without its frame
    uint32_t bmp_size;  // bytes of a bitmap filling the window
    MARGINMASK mask;
} ALARMLIST_GUIDE;
extern ALARMLIST_GUIDE alarmlist_guide;

// ---- widget state ---------------------------------------------------------------------
inline constexpr uchar ALARMLIST_NO_CURSOR = 255;
// Cancel time of a selection left alone.
inline constexpr TIMER_COUNT ALARMLIST_CANCEL_MS = 300000;
// List position shown in row 1 (the page start).
extern int32_t alarmlist_index;
// Selected row 1..rows, ALARMLIST_NO_CURSOR none; the row before the last
// operation.
extern uchar alarmlist_cursor;
extern uchar alarmlist_old_cur;
// 0 when the current screen has a list part, -1 when not: whether the data
// model can redraw rows.
extern int32_t alarmlist_partnum;
extern TIMER_ID alarmlist_timerid;
// The alarm guide window is shown.
extern BOOL alarmlist_guide_state;
// The window's rectangle with its frame, as last drawn.
extern RECT alarm_guide_rect;

// ---- life cycle -----------------------------------------------------------------------
// Start-up; a screen change that loads another screen; every screen change
// (and the screen compiler dropping a list part); before a reload only to
// redraw (keeps cursor, page and guidance through the next
// init_alarmlist_use).
STATUS init_alarmlist_first();
STATUS init_alarmlist_chgscr();
STATUS init_alarmlist_use();
STATUS set_init_alarmlist();

// ---- layout, set by the screen compiler (main loop) ----------------------------
// Rectangles are given by their left-bottom corner and size (LCD
// coordinates), turned for portrait already; pointers hold only for the
// call (the widget copies).
int init_alarmlist(uint8_t rows, uint8_t frame_setting, const RGB* frame_color, const RGB* back_color, POINT pos,
                   SIZE size);
int init_alarmlist_time(uint8_t date_mode, uint8_t time_mode, uint8_t disp_event);
int init_alarmlist_freq(uint8_t disp_mode);
int init_alarmlist_ing();
int init_alarmlist_guide(uint8_t frame_setting, const RGB* frame_color, POINT pos, SIZE size,
                         const TOUCH_AREA* touch);
int init_alarmlist_change_screen(uint16_t offset);
int init_alarmlist_analysed();
// The list's drawing rectangle and its frame rectangle.
RECT get_alarmlist_draw_rect();
int get_alarmlist_frame(RECT* rect);

// ---- geometry -------------------------------------------------------------------------
// The bottom row's band.
RECT get_lowest_list();
// Band of row 1..rows.
RECT get_list_pos(int row);
// Offset moving an element of the bottom row's layout to row (canvas x, y).
POINT get_row_shift(int row);
// Highlight and clear rectangle of a row's band.
RECT get_spread_margin(const RECT* band, int row);
RECT get_alarmlist_rect(int row);
// Gap between columns, pixels.
int get_element_margin();
BOOL is_cursor_enable();
// The list is a system list (system-menu run modes, screen 0xE210); its
// rows come from the target-PLC list (screen 0xE033 in those modes, not on
// QV350).
BOOL is_system_alarmlist();
BOOL is_plc_alarmlist();
// Row record of a list position of the current list kind; null none.
const void* get_alarmlist_row(int pos);
int get_alarmlist_tailidx();

// ---- drawing (alarmlist_draw.cpp) -----------------------------------------------------
int alarmlist_draw_frame();
int alarmlist_draw(int compulsory, int set_canvas);
int alarmlist_draw_core(int index, int row);
int alarmlist_clear_bitmap(int row, const RGB* color);
int turn_over_alarmlist(int row, int set_canvas);
int alarmlist_add_canvas(int row);
int scroll_list(int first, int last, int target);
// After a data rebuild: decides page and cursor; whether every row must be
// redrawn.
int refresh_alarmlist();
// A system list loaded anew: page 0; with select row 1 selected.
int refresh_alarmlist_sd(int select);
// Guidance of the selected row: opens (-1 when its screen change is
// refused), draws (every flush), closes (-1 when none is shown or a screen
// change is pending).
BOOL is_draw_alarm_guide();
int set_alarmlist_guide();
STATUS draw_alarmlist_guide();
int clear_alarmlist_guidemsg();

// ---- operation (alarmlist_op.cpp) -----------------------------------------------------
// Selects the row under pos; -1 below the last row.
int alarmlist_touch_list(POINT pos);
int alarmlist_select_list(int row, int beep);
// 10 row up, 26 page up, 42 row down, 58 page down; 0, or -1 without a
// list or data.
int move_alarmlist_cursor(int code);
// 74 acknowledge (take the selected file in the file lists), 106 delete
// the row under the cursor; -1 without a list, data or cursor.
int operate_alarmlist(int code);
// The one-shot cursor cancel timer; checked every main-loop pass.
int alarmlist_start_canceltimer();
int alarmlist_check_canceltimer();
int alarmlist_kill_canceltimer();

// The occurring-alarm list: compares the ceil(count/8) bytes of watched
// bits with the last state and rebuilds and redraws the list on a change.
int check_occur_alarm_device(const PLC_DEVICE* dev, uint16_t watch_cnt, uint8_t level);
