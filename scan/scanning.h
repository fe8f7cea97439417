// Scan runtime: the scan table's area with its three segments (watch,
// second global, screen), the walk of the table for each event and the
// loading of a screen's entries on a screen change.
//
// The table is memory-map area 18. The watch segment is built once at
// start-up; the second global segment holds the write-device rows of the
// last user screen; the screen segment the entries of the screen shown.
// One end mark (a 16-bit -1) lies behind the last segment. Everything here
// runs on the main-loop thread; handlers must not build or clear segments
// while a walk is in progress.
#pragma once

#include "kernel/types.h"

// A data-input screen change runs.
extern BOOL input_data_change_screen;

// Takes the area, empties it and forgets the last user screen. 0.
STATUS init_scanning();
// Walks the table once for an event's attribute and extended-event bits:
// runs the entries the event selects, runs and ends one-shot entries, and
// queues the other active drawing entries as tasks. 0, or -1 (nothing run)
// when the table is full or its end mark is missing.
int scanning(int attr_bit, int attr_ext);
// Runs one scan function on its entry: the handler's result, -1 when the
// code is not defined.
int run_scanfunc(uint16_t func_code, void* param);
STATUS init_keyboard_doc();
STATUS init_key_screen();
STATUS init_switch_data();

// Segment tops: the watch segment (the area's start) and the screen
// segment (where the next compile appends). First byte behind the area.
uchar* get_watch_scantable();
uchar* get_screen_scantable();
uchar* get_scantable_end();
// The last user screen whose entries were loaded; 0xFFFF before any.
uint16_t get_scan_last_screen();
// Place the end mark at addr behind entries just appended and make them
// part of the watch, second global or screen segment. NG, changing
// nothing, while the table is full; NG and the table marked full when the
// mark's two bytes do not fit inside the area.
extern "C" STATUS set_watch_scantable_eot(uchar* addr);
STATUS set_global2_scantable_eot(uchar* addr);
STATUS set_screen_scantable_eot(uchar* addr);
// The table overflowed since the last clear.
BOOL is_full_scantable();
// Zeroes the area and puts the end mark at its start. 0.
STATUS clear_all_scantable();
// Empty the second global and the screen segment, or the screen segment
// only, and clear the full flag. After an overflow only the flag is
// cleared: the compile that follows places the end mark. 0.
STATUS clear_global2_scantable();
STATUS clear_screen_scantable();
// Compiles screen scr's entries behind what the clear left (with the
// write-device rows of a newly shown user screen); 0, -1 when the screen
// compiler failed.
int load_scantable(uint16_t scr);

// Handler of the redraw entry (0x42): wakes the linked drawing entry when
// the pending redraw region overlaps the part. 0.
STATUS check_redraw_area(uchar* entry);

// Display polarity last set on the LCD (1 inverted).
extern uint8_t reverse_bit;
