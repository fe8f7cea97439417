// The SD menu's file and folder list (and the PLC-file CSV list of screen
// 0xE210) as rows of the list widget (parts/alarmlist.h): each entry is an
// ALARM_DATA_TIME whose date text is the name. Main loop only.
#pragma once

#include "kernel/types.h"
#include "parts/alarmdata.h"

// Row of the loaded list at a position; null beyond it or while none is
// loaded.
const ALARM_DATA_TIME* get_sd_list(int pos);
// Last position of the loaded list; -1 while none is loaded or touching is
// not yet allowed.
int get_sd_list_tailidx();
// Makes the entry at pos the operation's target.
int set_sd_targetpos(int pos);
// Takes the target entry; 2 when a screen change follows, 1 when no target
// is set or the check failed.
int copy_select_file();
