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
// PLACEHOLDERS of the line graphs the line history tells: no graph to redraw.
int refresh_cur_plotpos(int) { return 0; }
// PLACEHOLDERS (flowing messages): none is shown; the base colour is not
// kept.
BOOL is_there_flowdisplay() { return FALSE; }
STATUS init_flowdisplay_basecolor(const RGB*) { return OK; }

// PLACEHOLDERS of the bar drawing: the percentage of the value between its
// limits (signed for formats 0x11 and 0x91), the base filled and the bar
// grown from the left edge; the directions, the rounding rules and the
// full-bar case come with the real bar graph.
#include <cstdio>

#include "graphics/canvas_area.h"
#include "graphics/mark.h"
#include "graphics/rect_geometry.h"
#include "parts/bargraph.h"

int make_bargraph(uint32_t maxval, uint32_t minval, uint32_t curval, uint8_t /*type*/, uint8_t format,
                  const PATTERN* pattern, const FRAME_ATTR* frame, const RECT* rect, int drawflag) {
    auto widen = [format](uint32_t v) -> int64_t {
        if (format == 0x11) return int16_t(v & 0xFFFF);
        if (format == 0x91) return int32_t(v);
        return v;
    };
    const int64_t hi = widen(maxval), lo = widen(minval);
    int64_t v = widen(curval);
    int percent = 0;
    if (hi > lo && v > lo) {
        if (v > hi) v = hi;
        percent = int((v - lo) * 100 / (hi - lo));
    }
    if (drawflag == 0 || is_over_vdisplay(rect)) return percent;
    uchar* work = get_canvas_address(MMAP_WORK_CANVAS);
    PATTERN base = *pattern;
    base.ptrn_code = PATTERN_PLAIN;
    base.grph_clr = pattern->base_clr;
    make_bargraph_value_core(&base, &vdisplay_rect, rect, work);
    if (percent > 0) {
        RECT bar = *rect;
        const int width = rect->righttop.x - rect->leftbottom.x + 1;
        bar.righttop.x = short(rect->leftbottom.x + (width * percent) / 100 - 1);
        if (bar.righttop.x >= bar.leftbottom.x) make_bargraph_value_core(pattern, &vdisplay_rect, &bar, work);
    }
    if (frame->enabled != 0) {
        RECT around = *rect;
        around.leftbottom.x = short(around.leftbottom.x - 1);
        around.leftbottom.y = short(around.leftbottom.y + 1);
        around.righttop.x = short(around.righttop.x + 1);
        around.righttop.y = short(around.righttop.y - 1);
        make_frame_main(&vdisplay_rect, &around, &frame->color, MMAP_WORK_CANVAS);
    }
    return percent;
}

const char* get_bargraphstring(uint8_t enabled, int parcentage) {
    static char text[8];
    std::snprintf(text, sizeof text, (enabled & 0x01) != 0 ? "%3d%%" : "%3d", parcentage);
    return text;
}

STATUS revise_bargraph_rect(RECT* rect, uint8_t frame_setting) {
    if (frame_setting == 0) return OK;
    rect->leftbottom.x = short(rect->leftbottom.x + 1);
    rect->leftbottom.y = short(rect->leftbottom.y - 1);
    rect->righttop.x = short(rect->righttop.x - 1);
    rect->righttop.y = short(rect->righttop.y + 1);
    return OK;
}
// PLACEHOLDERS (flowing messages): registrations are not kept.
STATUS init_flowdisplay(int) { return OK; }
STATUS init_flowdisplay_mes(int, SIZE, const uchar*, BOOL, BOOL, uchar) { return OK; }
STATUS init_flowdisplay_mes_detail(int, uchar, RGB) { return OK; }
STATUS dispose_flowdisplay_back() { return NG; }
