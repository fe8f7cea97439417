// Stand-ins for the subsystems the drawing code calls, and a fixture with
// the five drawing areas of the model under test.
#pragma once

#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/graphics_types.h"
#include "graphics/rect_geometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// What the fakes saw, and how they answer.
struct GraphicsFakes {
    bool vertical = false;
    BOOL post_change_screen = 0;
    std::vector<int> posted_events;
    std::vector<uchar*> drawn_switches;
    // RECT the fake draw_switch leaves in key_switch_rect (null: none).
    RECT* switch_rect_to_leave = nullptr;
    int error_box_redraws = 0;
    int guide_draws = 0;
    int screen_message_paints = 0;
    int linegraph_stops = 0;
    int linegraph_restarts = 0;
    int keyboard_clears = 0;
    std::vector<std::pair<int, int>> flow_redraws;
    // Background and base bitmaps handed to the bitmap drawers.
    std::vector<PATTERN> backgrounds;
    struct BitmapCall {
        char kind;  // 'p' plain, 'z' packed, 'c' colour table
        RECT clip, rect;
        uchar* data;
        uchar* target;
        DWORD byte_size;
    };
    std::vector<BitmapCall> bitmaps;
    // Extra work for the fake guide drawer (e.g. forwarding a guide).
    std::function<void()> on_draw_guide;
};
extern GraphicsFakes fakes;

// Resets the fakes and every piece of drawing state the tests touch.
void reset_graphics_state();

// The five drawing areas of the model, owned by the fixture.
class CanvasTest : public ::testing::Test {
public:
    struct Source {
        const std::vector<FBMEM>* canvas;  // null: untouched
        int x, y;                          // point in that canvas
    };

protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<uint16_t> lcd_words;  // LCD frame memory (uint16_t for alignment)
    std::vector<FBMEM> work, base, flow, overlay;

    uchar* lcd() { return reinterpret_cast<uchar*>(lcd_words.data()); }
    uchar* area(std::vector<FBMEM>& v) { return reinterpret_cast<uchar*>(v.data()); }

    // Pixel of a canvas (canvas coordinates) or the strip.
    static FBMEM& at(std::vector<FBMEM>& v, int x, int y) {
        return v[size_t(y) * model::canvas_width + size_t(x)];
    }
    // Pixel of the LCD frame memory (LCD coordinates) as its colour value
    // (6-bit code on the 64-colour models).
    FBMEM lcd_pixel(int x, int y) const;
    // Raw 16-bit word of the LCD frame memory holding pixel x of line y.
    uint16_t lcd_raw_word(int x, int y) const;

    // Fills a canvas with a value that differs from pixel to pixel.
    static void fill_numbered(std::vector<FBMEM>& v, int salt);
    // The value fill_numbered puts at (x, y).
    static FBMEM numbered(int x, int y, int salt);

    // Checks every LCD pixel: where `from` returns a canvas and point, the
    // pixel must equal that canvas pixel; elsewhere the initial value.
    void expect_lcd(const std::function<Source(int x, int y)>& from) const;
    // The LCD's initial pixel value.
    static constexpr FBMEM lcd_initial = FBMEM(0x2A);
};

// Colours used by the tests and their pixel values.
inline constexpr RGB ink_rgb = {1, 2, 3};
#if PANEL_RGB565
inline constexpr FBMEM ink = 0x0843;  // (1 << 11) | (2 << 5) | 3
#else
inline constexpr FBMEM ink = 3;  // the third byte is the colour code
#endif

// A small stand-alone bitmap for the rasterisers, with its own rectangle.
struct SmallCanvas {
    RECT rect;
    int width, height;
    std::vector<FBMEM> px;
    SmallCanvas(int left, int top, int w, int h, FBMEM fill = 0)
        : rect(make_rect(left, top + h - 1, left + w - 1, top)), width(w), height(h),
          px(size_t(w) * h, fill) {}
    uchar* bmp() { return reinterpret_cast<uchar*>(px.data()); }
    FBMEM get(int x, int y) const {
        return px[size_t(y - rect.righttop.y) * width + size_t(x - rect.leftbottom.x)];
    }
    // One text row per pixel row: '#' for `on`, '.' for 0, '?' otherwise.
    std::string picture(FBMEM on) const;
};

// Joins picture rows with newlines (expected pictures in the tests).
std::string rows(std::initializer_list<const char*> lines);
