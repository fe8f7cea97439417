// PLACEHOLDERS: stand-ins for services of the graphs, alarm lists and flowing
// messages that are not built yet. They do nothing visible; each is removed
// when the real service lands.
#include "parts/parts_placeholders.h"

void set_flow_draw_rect(void) {}
