// Alarm history control device: with bit 7 of the alarm-history setting,
// two words in the PLC through which it stops and restarts recording of a
// group, clears a group's memory and asks for a group's export to the SD
// card; the panel answers each request with a bit of its own and reports a
// full ring. Group g (0 or 1):
//   word 0 bit g       PLC  stop recording
//   word 0 bit 4 + g   PLC  save the group to the SD card
//   word 0 bit 8 + g   panel  the ring is full
//   word 0 bit 12 + g  panel  the export asked for has finished
//   word 1 bit g       PLC  clear the group's memory
//   word 1 bit 8 + g   panel  the memory has been cleared
// Each request follows the handshake: request on, the panel acts and turns
// its answer on; request off, the panel turns the answer off. The panel
// keeps a copy of both words, refreshed from the device cache when the
// control entry runs; answers are set in the copy and written bit by bit.
// Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// An answer bit changed and must be written; the first two are shared
// with the line-history control device.
extern int16_t changed_memory_over;
extern int16_t changed_memory_cleared;

// Copy of both words 0, no group stopped, clearing or saving (except the
// group whose export a power loss cut, while it is being restarted). 0.
STATUS init_alarm_ctrl();
// Start-up device values: a full ring turns its memory-full bit on again. 0.
STATUS set_init_alarm_ctrl_device();
// Both words from the device cache into the copy; the read's result.
STATUS get_alarm_ctrl_device();

// Stop bit on and the group running: 1 and the group is stopped (outside
// the regular run mode an on bit answers 1 every time).
int is_stop_alarm_watch(int group);
// Stop bit off and the group stopped: 1 and it runs again (outside the
// regular run mode an off bit answers 1 every time).
int is_start_alarm_watch(int group);
// Clear request on and no clear waiting for its request to go off.
int is_clear_alarm_memory(int group);
// Empties the group, the cleared answer on, the memory-full answer off. 0.
int clear_alarm_memory(int group);
// A clear waits and its request is off.
int is_cleared_alarm_memory(int group);
// The cleared answer off; the clear is over. 0.
int cleared_alarm_memory(int group);
// Save request on, the group not saving and no export requested at all.
int is_save_sd_alarm_history(int group);
// Save request on and the group not saving.
int is_waiting_save_sd_alarm_history(int group);
// Starts an export of the group: persists the group, takes its texts and
// snapshot and sets the SD writer's request. 0.
int request_save_sd_alarm_history(int group);
// The export of the group has ended: 0 when the saved answer was turned
// on, else -1 (and a clear that waited for the export is done now).
int save_sd_alarm_history_control(int group);
// The group's export was served, none is requested and the save request
// is off.
int is_saved_sd_alarm_history(int group);
// The saved answer off; the save is over. 0.
int saved_sd_alarm_history(int group);
// Memory-full answer on (-1 when already on) or off (-1 when already off);
// written at once.
int set_alarm_memory_over(int group);
int cancel_alarm_memory_over(int group);
// Writes each answer bit whose changed flag is set, clearing the flag. 0.
int update_alarm_ctrl_device(int group);
// An export cut by a power loss was restarted at start-up.
int is_power_on_saving_sd_alarm_history();
int set_power_on_saving_sd_alarm_history(int value);
