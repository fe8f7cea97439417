// Line-graph history: groups 0-4 sample a block of PLC values, every n
// seconds or on an edge of a trigger bit, into a ring in the group's block
// of the history area, written through to MRAM at once. A sample is the
// channel values in channel order, each in the panel's byte order (all zero
// when the PLC did not answer); a full ring overwrites its oldest sample.
// Line graphs plot the rings.
//
// Samples are added by the main loop. The line-graph thread reads the
// rings and takes the count of added samples (get_line_add_count, then
// reset_line_add_count) once a second without a lock.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "parts/hist_mng.h"

// Start-up of the blocks: an enabled group keeps its samples only when its
// header belongs to this group with this slot count and its indexes are
// sane, else its block is cleared. 0.
STATUS init_line_hist();
// Trigger states and timers: every timer group gets a cyclic timer of its
// interval. 0.
STATUS init_line_info();
// Timer sampling, once per main-loop pass. 0.
int watch_line_sampling();
// Takes one sample of the group now. 0.
int get_line_sampling_value(int group);
// Adds one sample from `src` (len bytes as the device cache holds them), or
// an all-zero sample when `no_data` is set or `src` is null. 0, -1 for a
// disabled group.
int add_line_hist(int group, const uint8_t* src, int no_data);
// Reads the trigger bit and steps the arm state: 1 on the group's edge.
int is_occured_line_trig(int group);
// Marks the trigger bit changed so that its watcher runs again. 0.
int set_line_trig_changed(int group);
// Empties the ring (header first, then the zeroed slots). 0.
int clear_line_hist(int group);
// A full ring turns the full bit on (with the control device). 0 when the
// ring is full, else -1.
int check_line_memory_over(int group);
// Samples held (PC-tool record count): 0, -1 for a disabled group.
int get_line_hist_curr_rec(int group, int16_t* count);
// The group's header (where its block would start for a disabled group),
// its newest slot (-1 when empty or outside the block), the slots of its
// block as configured (0 for a disabled group), and slot 0 (null for a
// disabled group). Readers bound ring indexes by the configured slots: the
// header's words can be written from outside.
LINE_HIST_HEADER* get_line_hist_header(int group);
int get_line_hist_curridx(int group);
int get_line_hist_total(int group);
uint8_t* get_line_hist_record(int group);
// Bytes of one value and of one sample.
int get_line_datasize(int group);
int get_line_record_length(int group);
// Samples added since the count was last taken; zeroing answers the count
// taken (one atomic exchange, so that an addition in between is not lost).
int get_line_add_count(int group);
int reset_line_add_count(int group);
