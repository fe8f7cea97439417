#include "line_fixture.h"

#include "graphics/bitmap_core.h"
#include "graphics/mark.h"
#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "parts/line_hist.h"
#include "plccom/device_value.h"
#include "plot_fixture.h"

#include <algorithm>

using namespace hist;

void LineGraphTest::SetUp() {
    HistTest::SetUp();
}

void LineGraphTest::start() {
    boot();
    started();
    init_canvas_areas_from_mmap();
    for (int id : {MMAP_WORK_CANVAS, MMAP_BASE_CANVAS, MMAP_OVERLAY_CANVAS})
        std::fill_n(get_canvas_address(id), get_canvas_area_size(id), uchar(0));
    curr_screen.screen_no = 1;
    linegraph_scr_num = 1;
    is_set_scr_num = FALSE;
    init_linegraph_use();
}

void LineGraphTest::TearDown() {
    init_linegraph_use();
    init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr);
    HistTest::TearDown();
}

void LineGraphTest::hist_part(int part, int group, int plot_num, uint8_t type, int lines, uint8_t scroll,
                              int margin) {
    const PLC_DEVICE none{};
    COLORTBL no_ctbl{};
    ASSERT_EQ(init_linegraph(part, nullptr, FALSE, 0, FALSE, &no_ctbl, POINT{20, 120}, SIZE{100, 100},
                             uint16_t(plot_num), 0, type, scroll, DIRECTION_UP, uint16_t(margin), uint8_t(group),
                             uint8_t(lines), 0, &none, 0, 0, 0, FALSE, FALSE, 0),
              0);
    for (int i = 0; i < lines; ++i) line(part, i);
}

void LineGraphTest::lump_part(int part, int plot_num, int lines, int bar_cnt, bool draw_bit_use, int margin,
                              int bar_width) {
    const PLC_DEVICE reload = internal(REG, lg::RELOAD);
    COLORTBL no_ctbl{};
    ASSERT_EQ(init_linegraph(part, nullptr, FALSE, 0, FALSE, &no_ctbl, POINT{20, 120}, SIZE{100, 100},
                             uint16_t(plot_num), 1, 0, 0, DIRECTION_UP, uint16_t(margin), 0, uint8_t(lines),
                             uint8_t(bar_cnt), &reload, 0, uint16_t(bar_width), 0, FALSE, draw_bit_use ? TRUE : FALSE,
                             0),
              0);
}

void LineGraphTest::line(int part, int ln, bool bar, uint32_t max, uint32_t min, uint8_t type) {
    const PLC_DEVICE none{};
    const PLC_DEVICE blk = internal(REG, lg::BLOCK + 100 * uint32_t(ln));
    ASSERT_EQ(init_linegraph_line(part, ln, type, 0, &c_red, 0, 0, max, &none, min, &blk, 0, 0, 0, bar ? TRUE : FALSE,
                                  &c_blue, &c_green, &c_white, 0, PATTERN_PLAIN),
              0);
}

void LineGraphTest::sample(int group, std::vector<uint16_t> values) {
    ASSERT_EQ(add_line_hist(group, reinterpret_cast<const uint8_t*>(values.data()), 0), 0);
}

void LineGraphTest::block(int first, std::vector<uint16_t> values) {
    for (size_t i = 0; i < values.size(); ++i) set_word(lg::BLOCK + uint32_t(first) + uint32_t(i), values[i]);
}

void LineGraphTest::step() { check_linegraph(); }

FBMEM LineGraphTest::line_px() const { return rgb_to_fbmem(&c_red); }
FBMEM LineGraphTest::bar_px() const { return rgb_to_fbmem(&c_blue); }
