// A line graph test: the panel booted on the history fixture (memory map,
// device cache, line histories on internal words), the drawing areas of
// the memory map, user screen 1 shown with the line-graph thread working
// for it. The check of the line-graph thread is called step by step in the
// test's own thread.
#pragma once

#include <vector>

#include "graphics/canvas_area.h"
#include "history/hist_fixture.h"
#include "parts/linegraph_table.h"

namespace lg {
constexpr uint32_t BLOCK = 1000;   // first word of the value block of a lump part
constexpr uint32_t RELOAD = 900;   // reload word of a lump part
// Plotting area of the parts: configured size 100 x 100 at LCD (20, 120)
// as left-bottom corner; canvas x 28-128, y 28-128.
constexpr int LEFT = 28, BOTTOM = 128, RIGHT = 128, TOP = 28;
}  // namespace lg

class LineGraphTest : public HistTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Boots the panel with the groups configured so far and shows screen 1
    // with the line-graph thread working for it; the screen's graphs reset.
    void start();

    // A history part of group `group` with `lines` lines of type 1, 0-100.
    void hist_part(int part, int group, int plot_num, uint8_t type, int lines = 1, uint8_t scroll = 10,
                   int margin = 0);
    // A lump part over the block at BLOCK with its reload word at RELOAD.
    void lump_part(int part, int plot_num, int lines, int bar_cnt, bool draw_bit_use = true, int margin = 9,
                   int bar_width = 4);
    void line(int part, int ln, bool bar = false, uint32_t max = 100, uint32_t min = 0, uint8_t type = 1);
    // One sample of group g with the given channel values.
    void sample(int group, std::vector<uint16_t> values);
    // Block words of the lump part.
    void block(int first, std::vector<uint16_t> values);

    // One pass of the line-graph thread.
    void step();

    const FBMEM* canvas(int id) const { return reinterpret_cast<const FBMEM*>(get_canvas_address(id)); }
    FBMEM px(int id, int x, int y) const { return canvas(id)[size_t(y) * model::canvas_width + size_t(x)]; }
    // Stored value-axis coordinate of plot point i of a line.
    int16_t entry(int part, int ln, int i) const {
        return linegraph[part].dispdata[size_t(ln) * size_t(linegraph[part].plot_num) + size_t(i)];
    }
    FBMEM line_px() const;
    FBMEM bar_px() const;
};
