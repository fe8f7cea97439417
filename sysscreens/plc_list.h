// The target-PLC list of screen 0xE033 as rows of the list widget
// (parts/alarmlist.h). Not on QV350. Main loop only.
#pragma once

#include "parts/alarmdata.h"

// Row of the list; null none.
const ALARM_DATA_TIME* get_plc_list(int row);
// Last row index, -1 without a list.
int get_plc_list_tailidx();
