// Alarm and line histories, alarm lists, line graphs and flowing messages.
#pragma once

#include "kernel/types.h"

STATUS init_hist_mng();
STATUS init_alarm_hist();
STATUS init_alarm_info();
STATUS init_alarm_ctrl();
STATUS init_line_hist();
STATUS init_line_info();
STATUS init_line_ctrl();
STATUS init_alarmlist_first();
STATUS init_linegraph_first();
STATUS init_flowdisplay_use();
int watch_line_sampling();
int alarmlist_check_canceltimer();
// Once-a-second line-graph update (line-graph thread).
int check_linegraph();

#include "plccom/plc_device.h"
// History sizes of the configured groups, and each group's place in the
// history area (null when it has none).
int set_alarm_hist_count(int group, uint16_t rec_cnt);
int set_line_hist_count(int group, int data_type, int ch_cnt, uint16_t rec_cnt);
PLC_DEVICE* get_alarm_hist_device(int group);
PLC_DEVICE* get_line_hist_device(int group);
// Records an alarm- or line-history group holds now, in *count; 0, or -1
// (count 0) for a group without records.
int get_alarm_hist_curr_rec(int group, int16_t* count);
int get_line_hist_curr_rec(int group, int16_t* count);
