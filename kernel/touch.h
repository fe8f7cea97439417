// Touch sampling, calibration, touch events and the system-menu gesture.
//
// A sampling thread reads the touch ADC every millisecond, accepts a press
// after five consecutive readings agree within 30 counts, publishes their
// average and then watches for the release. The main loop takes each
// published change (is_touch_on / is_touch_off), converts a press into
// canvas coordinates with the active calibration range and turns it into
// touch-on and touch-off events.
//
// Hand-over: the thread writes touch_x_val, touch_y_val and touch_status
// first and touch_changed = 1 last; the main loop reads the others only
// after it saw touch_changed = 1 and clears the flag when done; while the
// flag is 1 the thread writes none of them. It goes on reading meanwhile
// and keeps the presses and releases it finds in their order (up to eight,
// then it pauses), handing the next one over once the flag is cleared: a
// press made while the main loop is busy is not lost.
#pragma once

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "store/machine_config.h"

#include <atomic>
#include <cstdint>

// One raw reading; 0 in either axis means not touched.
typedef struct _XY_POSISION {
    uint16_t cur_x;
    uint16_t cur_y;
} XY_POSISION;

// A rectangle of the touch screen in canvas coordinates, both corners
// included.
typedef struct _TOUCH_AREA {
    POINT start;  // left, top
    POINT end;    // right, bottom
} TOUCH_AREA;

// ---- published touch state -------------------------------------------------------
extern std::atomic<int16_t> touch_x_val;   // averaged raw reading of the last press
extern std::atomic<int16_t> touch_y_val;
extern std::atomic<uint8_t> touch_status;  // 1 pressed, 0 released
extern std::atomic<uint8_t> touch_changed; // a press or release waits for the main loop
// The last press in canvas coordinates (main loop only).
extern POINT curr_touch_pos;

// ---- calibration ------------------------------------------------------------------------
extern TOUCH_RANGE base_touch_val;  // the active range
extern TOUCH_RANGE work_touch_val;  // the range being calibrated

// ---- sampling -----------------------------------------------------------------------------
// Opens the ADC, sends its initialise request and starts the sampling
// thread. 0, or -1 (with a message) when any step fails.
STATUS init_touch_screen_interrupt();
// One conversion of the touch channel into *pos; 0, or -1 with a message.
STATUS get_current_posision(XY_POSISION* pos);
void* touch_screen_thread(void* arg);
// One millisecond of the sampling thread (without its sleep).
void touch_screen_sample();
// Tests: the sampler back to waiting for a press with an empty run (the
// ADC is opened when it is not yet, without a sampling thread).
void reset_touch_sampler();

// ---- calibration ----------------------------------------------------------------------------
STATUS calc_touched_point();
void set_touch_default(TOUCH_RANGE* range);
void restore_touch_val();
void set_top_touch_work();
void set_bottom_touch_work();
STATUS set_touch_range();
void set_config_touch_val();

// ---- touch events and the system-menu gesture ------------------------------------------------
extern TOUCH_AREA point_a, point_b, point_c;
extern int menu_command_level;
extern TIMER_ID sysmenu_tmid;
extern BOOL menu_disable;
extern BOOL menu_checking;
extern BOOL touch_relighted;
extern int touch_detection;
// A screen change or task run began while a press was held.
extern BOOL screen_changed_touch;
extern TIMER_ID debug_touch_timer;

STATUS init_touch();
// A new press that is to become event 11.
BOOL is_touch_on();
// A new release that is to become event 12.
BOOL is_touch_off();
BOOL is_touch_area(TOUCH_AREA* area, POINT* pos);
// Each returns a pointer to its own static result.
TOUCH_AREA* rect_to_touch_area(RECT* rect);
RECT* touch_to_rect_area(TOUCH_AREA* touch);
void set_systemmenu_point();
// One step of the gesture; 1 when it was completed in this step.
extern "C" BOOL is_input_menu_command();
// Cancels the gesture.
void init_command_level();
