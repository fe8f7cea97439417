// PLACEHOLDERS: stand-ins for services of the graphs, alarm lists and
// flowing messages that are not built yet. They do nothing visible; each is
// removed when the real service lands.
#include "kernel/screen_links.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "parts/linegraph.h"

// PLACEHOLDERS of history, alarm-list, line-graph and flowing-message
// services; they do nothing and go away when the real code lands.
#include "parts/alarm_sd.h"

STATUS init_alarmlist_first() { return OK; }
int alarmlist_check_canceltimer() { return 0; }

BOOL alarmlist_guide_state = 0;
ALARMLIST_GUIDE alarmlist_guide = {};
STATUS draw_alarmlist_guide() { return OK; }

// PLACEHOLDERS of the list and graph resets of a screen change: nothing to
// reset.
STATUS set_init_alarmlist() { return OK; }
STATUS init_alarmlist_chgscr() { return OK; }
STATUS init_alarmlist_use() { return OK; }

// PLACEHOLDERS of the logged-data source of line graphs: no logged data
// yet, so no plot point is read.
int get_plot_info_from_sd(int) { return 0; }

// PLACEHOLDERS of the list widget's settings the alarm history reads.
ALARMLIST_SETTING alarmlist_common = {1};
int32_t alarmlist_index = 0;
