// PLACEHOLDERS: stand-ins for services of the graphs, alarm lists and
// flowing messages that are not built yet. They do nothing visible; each is
// removed when the real service lands.
#include "kernel/screen_links.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "parts/linegraph.h"

void set_flow_draw_rect(void) {}
// PLACEHOLDERS of history, alarm-list, line-graph and flowing-message
// services; they do nothing and go away when the real code lands.
#include "parts/hist_mng.h"

STATUS init_hist_mng() { return OK; }
STATUS init_alarm_hist() { return OK; }
STATUS init_alarm_info() { return OK; }
STATUS init_alarm_ctrl() { return OK; }
STATUS init_line_hist() { return OK; }
STATUS init_line_info() { return OK; }
STATUS init_line_ctrl() { return OK; }
STATUS init_alarmlist_first() { return OK; }
STATUS init_linegraph_first() { return OK; }
STATUS init_flowdisplay_use() { return OK; }
int watch_line_sampling() { return 0; }
int alarmlist_check_canceltimer() { return 0; }
int check_linegraph() { return 0; }

BOOL alarmlist_guide_state = 0;
STATUS draw_alarmlist_guide() { return OK; }
STATUS stop_draw_linegraph() { return OK; }
STATUS restart_draw_line_request() { return OK; }
STATUS draw_flowdisplay_main(int /*num*/, int /*scroll*/) { return OK; }

// PLACEHOLDERS (history sizes and places): nothing is recorded, no group has
// a place.
int set_alarm_hist_count(int, uint16_t) { return 0; }
int set_line_hist_count(int, int, int, uint16_t) { return 0; }
PLC_DEVICE* get_alarm_hist_device(int) { return nullptr; }
PLC_DEVICE* get_line_hist_device(int) { return nullptr; }
// PLACEHOLDERS of the list and graph resets of a screen change and the
// initial history control writes: nothing to reset or write.
STATUS set_init_alarmlist() { return OK; }
STATUS clear_alarmdata() { return OK; }
STATUS clear_linedata() { return OK; }
STATUS init_alarmlist_chgscr() { return OK; }
STATUS init_alarmlist_use() { return OK; }
STATUS init_linegraph_use() { return OK; }
BOOL is_exist_linegraph_part() { return FALSE; }
STATUS draw_linegraph_first() { return OK; }
STATUS set_init_alarm_ctrl_device() { return OK; }
STATUS set_init_line_ctrl_device() { return OK; }
// PLACEHOLDER (line graphs): no line graph to switch.
void set_linegraph_do_draw(int, int) {}
void restart_draw_line_request_num(int) {}
