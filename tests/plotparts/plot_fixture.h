// The drawing areas of the model owned by the test, and the helpers that
// read a canvas region as text and compare it with a golden picture.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "graphics/canvas_area.h"
#include "graphics/graphics_types.h"
#include "kernel/model.h"
#include "support/text_golden.h"

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::vector<FBMEM> work, base, flow, overlay;
    std::vector<uint16_t> lcd_words;

    static uchar* area(std::vector<FBMEM>& v) { return reinterpret_cast<uchar*>(v.data()); }
    static FBMEM& at(std::vector<FBMEM>& v, int x, int y) { return v[size_t(y) * model::canvas_width + size_t(x)]; }
};

// A golden picture: palette character -> pixel value, rows of characters.
using Golden = TextGolden<FBMEM>;
// tests/plotparts/golden/<name>_<MODEL>.txt
Golden read_golden(const std::string& name);
// The region of a canvas (strip rows for the flowing-message strip) as
// golden characters; '?' for a value outside the palette.
std::vector<std::string> picture_of(const std::vector<FBMEM>& canvas, const Golden& g, int left, int top,
                                    int width, int height, int stride = model::canvas_width);

// Colours of the tests and their pixel values.
#if PANEL_RGB565
inline constexpr RGB c_red = {31, 0, 0}, c_blue = {0, 0, 31}, c_white = {31, 63, 31}, c_green = {0, 63, 0};
#else
inline constexpr RGB c_red = {0, 0, 0x30}, c_blue = {0, 0, 0x03}, c_white = {0, 0, 0x3F}, c_green = {0, 0, 0x0C};
#endif
