// Line-history control device: with bit 7 of the line-history setting, two
// words in the PLC through which it stops sampling and clears the memory of
// a group, and the panel reports a full ring. Group g (0-4):
//   word 0 bit g      PLC  stop sampling
//   word 0 bit 8 + g  panel  the ring is full
//   word 1 bit g      PLC  clear the memory
//   word 1 bit 8 + g  panel  the memory has been cleared
// The answer-changed flags are those of the alarm control device
// (alarm_ctrl.h). Main loop only.
#pragma once

#include "kernel/types.h"

// Copy of both words 0, no group stopped or clearing. 0.
STATUS init_line_ctrl();
// Start-up device values: a full ring turns its full bit on again. 0.
STATUS set_init_line_ctrl_device();
// Both words from the device cache into the copy; the read's result.
STATUS get_line_ctrl_device();
// 1 while the stop bit is on (a trigger group in the regular run mode
// answers 1 only once per stop); 0 without the control device.
int is_stop_line_watch(int group);
// Stop bit off and the group stopped: 1 and it runs again (outside the
// regular run mode an off bit answers 1 every time).
int is_start_line_watch(int group);
int is_clear_line_memory(int group);
// Empties the group, cleared answer on, full answer off. 0.
int clear_line_memory(int group);
int is_cleared_line_memory(int group);
// The cleared answer off; the clear is over. 0.
int cleared_line_memory(int group);
// Full answer on, written at once; -1 when already on.
int set_line_memory_over(int group);
// Writes the full and then the cleared answer when their changed flags
// are set, clearing the flags. 0.
int update_line_ctrl_device(int group);
