// Services of the graphs, alarm lists and flowing messages that the
// configuration code calls and that are not built yet; their stand-in
// definitions are in parts_placeholders.cpp.
#pragma once

void set_flow_draw_rect(void);              // flowing-message strip for the orientation
