/*
 * Gives each plot test zeroed canvases of its own, sized for the model, and hands their addresses
 * to the drawing code, then turns a region of a canvas into palette characters to compare with the
 * model's golden picture.
 */
#include "plot_fixture.h"

#include <fstream>
#include <sstream>

#include "store/machine_config.h"

void PlotTest::SetUp() {
    const size_t px = size_t(model::canvas_width) * model::canvas_height;
    work.assign(px, 0);
    base.assign(px, 0);
    overlay.assign(px, 0);
    flow.assign(canvas_geometry::flow_bytes / sizeof(FBMEM), 0);
    lcd_words.assign(canvas_geometry::lcd_bytes / 2, 0);
    is_vertical_type = FALSE;
    init_canvas_areas(reinterpret_cast<uchar*>(lcd_words.data()), area(work), area(base), area(flow), area(overlay));
}

void PlotTest::TearDown() {
    // Withdraws the pointers into the vectors, which are destroyed with the test object.
    init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr);
    is_vertical_type = FALSE;
}

Golden read_golden(const std::string& name) {
    return read_text_golden<FBMEM>(std::string(PANEL_SOURCE_DIR) + "/tests/plotparts/golden/" + name + "_" +
                                   PANEL_MODEL_NAME + ".txt");
}

std::vector<std::string> picture_of(const std::vector<FBMEM>& canvas, const Golden& g, int left, int top,
                                    int width, int height, int stride) {
    std::vector<std::string> out;
    for (int y = top; y < top + height; ++y) {
        std::string row;
        for (int x = left; x < left + width; ++x) {
            // The region must lie inside the canvas, as nothing is clipped here.
            const FBMEM v = canvas[size_t(y) * size_t(stride) + size_t(x)];
            char c = '?';
            // The loop runs on after a match, so if two characters share a value, the later one in
            // the palette's order is used.
            for (const auto& [ch, val] : g.palette)
                if (val == v) c = ch;
            row += c;
        }
        out.push_back(row);
    }
    return out;
}
