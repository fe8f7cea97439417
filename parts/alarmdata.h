// Alarm list data model: the rows an alarm list part shows (history by
// time, frequency, occurring alarms) and the pause of the history view.
// Main loop only.
#pragma once

#include "kernel/types.h"

// The screen changes: every row and mode module reset. 0.
STATUS clear_alarmdata();
// The group's history got new records / was cleared through its control
// device: the list rebuilds and redraws when it shows that group. 0.
int refresh_alarmdata(int group);
int clear_memory_alarmdata(int group);
// The list's group (-1 none) and, in the history view, the ring index of
// the newest record it matches (-1 in the other modes).
int get_alarmdata_group();
int get_alarmdata_latestidx();

// Pause of the history view: paused, the newest ring index shown at the
// pause, and the records added to / overwritten in the list's group since
// (counted by the alarm history).
extern BOOL alarm_pause_flag;
extern int32_t alarm_pause_index;
extern int32_t alarm_pause_add_cnt;
extern int32_t alarm_pause_over_cnt;
