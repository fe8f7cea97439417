// Scan runtime.
#pragma once

#include "kernel/types.h"

// A data-input screen change runs.
extern BOOL input_data_change_screen;

STATUS init_scanning();
// Walks the scan table for the attribute and extended-event bits.
int scanning(int attr_bit, int attr_ext);
// Runs one scan function on its entry.
int run_scanfunc(uint16_t func_code, void* param);
STATUS init_keyboard_doc();
STATUS init_key_screen();
STATUS init_switch_data();

// Start of the watch segment (the entries kept for the whole run).
uchar* get_watch_scantable();
// Ends the watch segment at addr (end mark, later segments start there);
// NG and the table marked full when addr lies beyond the table.
STATUS set_watch_scantable_eot(uchar* addr);
// Display polarity last set on the LCD (1 inverted).
extern uint8_t reverse_bit;

// Handlers of the history entries of the watch segment; each takes its
// entry and returns 0. 0x1C: a change of the alarm-history control device;
// 0x1D: the alarm group's watched bits; 0x1E: a change of the line-history
// control device; 0x1F: the line group's trigger bit.
int check_alarm_ctrl_device(uchar* entry);
int check_alarm_hist_device(uchar* entry);
int check_line_ctrl_device(uchar* entry);
int check_line_trig_device(uchar* entry);
