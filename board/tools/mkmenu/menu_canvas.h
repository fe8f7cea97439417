// Drawing for the system-menu generator: a two-colour picture of one
// element (a title bar, a button face, a label, a field frame) in the
// screen's own orientation, texts in the panel's 8 x 16 glyphs, and the
// stored forms the screen records take: two-colour base bitmaps (one bit a
// pixel through a colour table) and plain part bitmaps of the model's
// pixels. A portrait screen's bitmaps are stored turned, in the rows of the
// panel's landscape canvas, as the panel draws them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scansupport/screen_file.h"

namespace sysmenu {

// An element's rectangle: top-left corner, width, height (LCD pixels of
// the screen's orientation).
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// A picture of colour indexes 0 (background) and 1 (foreground).
class Mono {
public:
    Mono(int w, int h) : w_(w), h_(h), px_(size_t(w) * size_t(h), 0) {}
    int width() const { return w_; }
    int height() const { return h_; }
    uint8_t at(int x, int y) const { return px_[size_t(y) * size_t(w_) + size_t(x)]; }
    void set(int x, int y, uint8_t v = 1) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * size_t(w_) + size_t(x)] = v;
    }
    // A one-pixel frame along the edges.
    void frame();
    // Text in the 8 x 16 glyphs, `scale` times enlarged, its top-left at
    // (x, y); characters past the right edge are cut.
    void text(int x, int y, const std::string& s, int scale = 1);
    // Text centred in the picture, or left-aligned at `left` (>= 0), and
    // vertically centred.
    void centred_text(const std::string& s, int scale = 1, int left = -1);

private:
    int w_, h_;
    std::vector<uint8_t> px_;
};

// Width in pixels of a text in the glyphs.
int text_width(const std::string& s, int scale = 1);

// Where a screen's bitmaps go: the model's landscape LCD width and its
// pixel form, and whether the screen is drawn in portrait.
struct Placement {
    int lcd_width = 0;  // landscape width (the portrait turn's pivot)
    bool portrait = false;
    screenfile::PixelForm pixels = screenfile::PixelForm::code64;
};

// The data rectangle of a base area (left-bottom x, y, right-top x, y).
screenfile::Box area_box(const Rect& r);
// The picture as a base bitmap of one bit a pixel (most significant bit
// first, rows back to back).
screenfile::Bytes mono_bitmap(const Placement& p, const Mono& m);
// The picture as a part bitmap of the model's pixels placed at `r`,
// index 0 in colour c0, index 1 in c1 (6-bit codes or RGB565).
screenfile::Bytes pixel_bitmap(const Placement& p, const Rect& r, const Mono& m, uint16_t c0, uint16_t c1);

}  // namespace sysmenu
