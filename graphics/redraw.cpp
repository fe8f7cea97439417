// Redraw regions.
#include "graphics/redraw.h"

#include "graphics/rect_geometry.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"

RECT redraw_rect;
int32_t redraw_area_num = 0;

STATUS init_redraw_control() {
    redraw_area_num = 0;
    return OK;
}

// The event is posted before the region changes, so a refusal leaves the region empty and the next
// report tries the post again.
STATUS add_redraw_rect(const RECT* rect) {
    if (is_over_vdisplay(rect)) return NG;
    if (redraw_area_num <= 0) {
        // One redraw event per region, however many parts report.
        if (post_redraw_event() != OK) return NG;
        // The first report replaces the box, since resetting the count leaves the old coordinates
        // in place.
        redraw_rect = *rect;
        redraw_area_num = 0;
    } else {
        grow_rect(&redraw_rect, rect);
    }
    ++redraw_area_num;
    return OK;
}

BOOL is_redraw_rect(const RECT* rect) {
    if (redraw_area_num <= 0) return FALSE;
    RECT overlap;
    return intersect_rect(&redraw_rect, rect, &overlap) ? TRUE : FALSE;
}

STATUS post_redraw_event() {
    if (is_post_change_screen() || is_chgscr_for_redraw) return NG;
    return post_event(EVENT_REDRAW_PARTS) == 0 ? OK : NG;
}
