// Diagnostics, beeps and restart: the message line's place on the screen,
// the stop-and-wait after internal faults, key and error beeps, a busy
// millisecond wait, graph data sizes, the orderly end of the process and a
// debug file on the SD card. put_message and pause_plc are in message.h.
#pragma once

#include "graphics/graphics_types.h"
#include "kernel/message.h"
#include "kernel/types.h"

// Where the message line is drawn (canvas coordinates).
extern RECT put_rect;
extern const RECT put_rect_horizontal;
extern const RECT put_rect_vertical;
// Look of the message line.
extern const RGB put_color;
extern const RGB put_bgcolor;

// Default message rectangle for the current orientation; also lets
// put_message draw on the screen.
void set_put_rect();
// Moves the message line to text row `row` (1 up to get_max_y_put(); any
// other value means the last row).
void put_locate_y(int row);
int get_max_y_put();
// Draws a message text (already cut) on the message line: work canvas,
// then the LCD at once.
void put_message_draw_text(const char* text);

// When cond is nonzero: prints "<file> (<line>) : Abort !", beeps
// continuously, lights the backlight and waits for a touch.
void _assert(int cond, const char* file, int line);

// The key click and the double error beep, unless the configuration's key
// beep is off or the PLC switched the touch beep off.
int beep_touch();
int beep_on_error();

// Busy-waits msec milliseconds on a one-shot timer.
void milli_sleep(TIMER_COUNT msec);

// Bytes per value of a graph data type (its low byte); 0 for an unknown one.
int get_graph_datasize(int type);

// Run before an ordinary restart.
void prepare_restart();
// Ends the process: on the panel whatever started it starts it again, or
// the system reboots after a firmware or eMMC record update. Never returns
// (not marked so: tests put a returning fake in its place).
extern "C" void restart(int is_sys_copy);

// Exit status of a process that ended for a board reboot on the host board
// (the host cannot reboot; its supervisor starts panelapp again).
inline constexpr int RESTART_REBOOT_STATUS = 3;

#if PANEL_MODEL != MODEL_QV350
// Appends a text to "/mnt/card/debug_message.txt" when a card is present.
void writeSdDebugMessage(const char* str);
#endif
void* debug_nop(void* p);
void* debug_scenario_dummy(void* p);
// Calls above 300 of writeSdDebugMessage are dropped; nothing changes it.
extern int test_cnt;
