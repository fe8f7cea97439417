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

// PLACEHOLDERS of the logged-data source of line graphs: no logged data
// yet, so no plot point is read.
int get_plot_info_from_sd(int) { return 0; }

// PLACEHOLDERS of the alarm export: no texts are searched, no snapshot is
// taken, no running export is told.
int search_alarm_list_sd(int) { return 0; }
int write_setting_alarm_list_sd() { return 0; }
int set_add_idx_alarm_sd(int, int) { return 0; }
int set_del_idx_alarm_sd(int, int) { return 0; }
