// PLACEHOLDERS: stand-ins for services of the graphs, alarm lists and
// flowing messages that are not built yet. They do nothing visible; each is
// removed when the real service lands.
#include "parts/parts_placeholders.h"

void set_flow_draw_rect(void) {}

BOOL alarmlist_guide_state = 0;
STATUS draw_alarmlist_guide() { return OK; }
STATUS stop_draw_linegraph() { return OK; }
STATUS restart_draw_line_request() { return OK; }
STATUS draw_flowdisplay_main(int /*num*/, int /*scroll*/) { return OK; }
