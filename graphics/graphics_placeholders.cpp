// PLACEHOLDERS of display-graphics services that other work builds; each
// goes away when the real code lands. None of this is the feature.
#include "graphics/geometry.h"
#include "kernel/device_links.h"

// PLACEHOLDER (pop-up messages): none is up.
BOOL is_show_screen_message = 0;
uint16_t screen_message_num = 0;

// PLACEHOLDER (geometry): the rectangle is handed back unmoved.
STATUS undo_rect_outside(RECT* rect, RECT* moved) {
    *moved = *rect;
    return 0;
}

// PLACEHOLDERS (canvas and blitters): nothing is drawn.
void set_canvas_core(RECT* /*rect*/) {}
STATUS turnover_bmp_core(RECT* /*base_rect*/, RECT* /*rect*/, int /*id*/) { return 0; }
