// A small scene drawn with every rasteriser and flushed around a keyboard
// window, compared with the model's golden picture. The frame memory is
// also written to <build>/graphics_scene_<MODEL>.fb, which
//   fbdump --fb build/release/graphics_scene_QV320.fb --model QV320 scene.png
// turns into a picture to look at.
#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/make_line.h"
#include "graphics/mark.h"
#include "graphics_fakes.h"
#include "support/text_golden.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {

class Scene : public CanvasTest {};

#if PANEL_RGB565
constexpr RGB red = {31, 0, 0}, green = {0, 63, 0}, blue = {0, 0, 31};
constexpr RGB white_rgb = {31, 63, 31};
#else
// The colour code (two bits per channel: red 4-5, green 2-3, blue 0-1)
// rides in the third byte.
constexpr RGB red = {0, 0, 0x30}, green = {0, 0, 0x0C}, blue = {0, 0, 0x03};
constexpr RGB white_rgb = {0, 0, 0x3F};
#endif
constexpr RGB black_rgb = {0, 0, 0};

using Golden = TextGolden<FBMEM>;

Golden read_golden() {
    return read_text_golden<FBMEM>(std::string(PANEL_SOURCE_DIR) + "/tests/graphics/golden/scene_" + PANEL_MODEL_NAME +
                                   ".txt");
}

TEST_F(Scene, MatchesTheGoldenPicture) {
    std::fill(lcd_words.begin(), lcd_words.end(), 0);  // a fresh frame memory is black
    const RECT region = make_rect(8, 31, 39, 8);      // LCD (0,0)-(31,23)

    // Background: fill pattern 1 over the region in the base canvas, which
    // the new screen copies into the work canvas.
    PATTERN bg{};
    bg.ptrn_code = 1;
    bg.ptrn_clr = red;
    bg.grph_clr = white_rgb;
    make_bargraph_value_core(&bg, &vdisplay_rect, &region, area(base));
    init_canvas_area();

    // Parts drawn into the work canvas (canvas coordinates).
    RECT frame = make_rect(9, 30, 38, 9);
    make_frame_main(&vdisplay_rect, &frame, &black_rgb, MMAP_WORK_CANVAS);
    const POINT h0{12, 14}, h1{20, 14}, v0{28, 12}, v1{28, 18}, d0{12, 18}, d1{18, 24}, m{32, 24};
    make_line_core(&vdisplay_rect, &h0, &h1, LINE_TYPE_TRIPLE, &black_rgb, area(work));
    make_line_core(&vdisplay_rect, &v0, &v1, LINE_TYPE_DOUBLE, &black_rgb, area(work));
    make_line_core(&vdisplay_rect, &d1, &d0, LINE_TYPE_THIN, &black_rgb, area(work));
    make_mark_core(&vdisplay_rect, &m, &blue, 4, area(work));

    // A keyboard window in the overlay canvas over the bottom right.
    RECT keyboard = make_rect(30, 31, 39, 26);
    PATTERN plain{};
    plain.ptrn_code = PATTERN_PLAIN;
    plain.grph_clr = green;
    make_bargraph_value_core(&plain, &vdisplay_rect, &keyboard, area(overlay));
    set_keyboard_area(&keyboard);

    add_canvas_(&region, 0);
    flush_canvas();

    std::ofstream(std::string(PANEL_BUILD_DIR) + "/graphics_scene_" + PANEL_MODEL_NAME + ".fb",
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(lcd_words.data()), std::streamsize(canvas_geometry::lcd_bytes));

    Golden g = read_golden();
    ASSERT_EQ(g.picture.size(), 24u);
    ASSERT_EQ(g.palette.size(), 5u);
    for (int y = 0; y < model::lcd_height; ++y)
        for (int x = 0; x < model::lcd_width; ++x) {
            FBMEM want = 0;
            if (y < 24 && x < 32) want = g.palette.at(g.picture[size_t(y)][size_t(x)]);
            ASSERT_EQ(lcd_pixel(x, y), want) << "(" << x << "," << y << ")";
        }
}

}  // namespace
