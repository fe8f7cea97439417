// Alarm history export to the SD card: all records of one alarm group,
// oldest first, as a CSV file in the group's folder of "/mnt/card/qv_alarm",
// written by the SD writer in time slices of the main loop. Main loop only.
#pragma once

#include "kernel/types.h"

// When an export is requested: the group's event and message texts, then
// the snapshot of the export group's ring (all progress reset). 0 each.
int search_alarm_list_sd(int group);
int write_setting_alarm_list_sd();
// The history tells a requested export of its group about a record added
// in or deleted from `slot`. 0 each.
int set_add_idx_alarm_sd(int group, int slot);
int set_del_idx_alarm_sd(int group, int slot);
