// Inversion and area copies into canvases and the LCD frame memory.
#include "graphics/bitmap_core.h"
#include "graphics/pixel_access.h"
#include "graphics_fakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

class Blit : public CanvasTest {};

TEST_F(Blit, ColourConversion) {
    RGB c{0x1F, 0x2A, 0x15};
    FBMEM v;
    RGB_to_FBMEM(&c, &v);
#if PANEL_RGB565
    EXPECT_EQ(v, 0xFD55);  // 11111 101010 10101
    EXPECT_EQ(rgb_to_fbmem(&white), 0xFFFF);
#else
    EXPECT_EQ(v, 0x15);
    EXPECT_EQ(rgb_to_fbmem(&white), 63);
#endif
    EXPECT_EQ(rgb_to_fbmem(&black), 0);
}

TEST_F(Blit, InvertingACanvasTwiceRestoresIt) {
    fill_numbered(work, 1);
    std::vector<FBMEM> before = work;
    RECT r = make_rect(-4, 12, 6, 3);  // clipped at the left edge
    turnover_bmp_core(&vdisplay_rect, &r, area(work));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool in = x <= 6 && y >= 3 && y <= 12;
            ASSERT_EQ(at(work, x, y), in ? FBMEM(~numbered(x, y, 1)) : numbered(x, y, 1));
        }
    turnover_bmp_core(&vdisplay_rect, &r, area(work));
    EXPECT_EQ(work, before);
}

TEST_F(Blit, CopyBetweenCanvasesClipsBothSides) {
    fill_numbered(base, 2);
    // Source reaches left of the base canvas, destination below the work
    // canvas: only the part inside both is copied, pixel for pixel.
    RECT src = make_rect(-2, 10, 5, 4);
    RECT dst = make_rect(30, model::canvas_height + 2, 37, model::canvas_height - 4);
    forward_bitmap_mask_core(&src, &dst, MMAP_BASE_CANVAS, MMAP_WORK_CANVAS, &vdisplay_rect,
                             &vdisplay_rect, nullptr);
    for (int y = 0; y < model::canvas_height; ++y)
        for (int x = 0; x < 60; ++x) {
            bool in = x >= 32 && x <= 37 && y >= model::canvas_height - 4;
            FBMEM want = in ? numbered(x - 32, y - (model::canvas_height - 4) + 4, 2) : FBMEM(0);
            ASSERT_EQ(at(work, x, y), want) << x << "," << y;
        }
}

TEST_F(Blit, CopyWithinOneCanvasHandlesOverlappingRows) {
    fill_numbered(work, 3);
    RECT src = make_rect(10, 30, 20, 10), dst = make_rect(12, 35, 22, 15);
    forward_bitmap_mask_core(&src, &dst, MMAP_WORK_CANVAS, MMAP_WORK_CANVAS, &vdisplay_rect,
                             &vdisplay_rect, nullptr);
    for (int y = 15; y <= 35; ++y)
        for (int x = 12; x <= 22; ++x) ASSERT_EQ(at(work, x, y), numbered(x - 2, y - 5, 3));
    fill_numbered(work, 3);
    forward_bitmap_mask_core(&dst, &src, MMAP_WORK_CANVAS, MMAP_WORK_CANVAS, &vdisplay_rect,
                             &vdisplay_rect, nullptr);
    for (int y = 10; y <= 30; ++y)
        for (int x = 10; x <= 20; ++x) ASSERT_EQ(at(work, x, y), numbered(x + 2, y + 5, 3));
}

TEST_F(Blit, CopyToTheLcdLandsAtTheRectangleMinusTheMargin) {
    fill_numbered(work, 4);
    RECT src = make_rect(11, 20, 14, 18);  // LCD x 3..6, y 10..12
    RECT dst = make_rect(3, 12, 6, 10);
    forward_bitmap_mask_core(&src, &dst, MMAP_WORK_CANVAS, MMAP_LCD_MEMORY, &vdisplay_rect,
                             &real_rect, nullptr);
    expect_lcd([&](int x, int y) -> Source {
        if (x >= 3 && x <= 6 && y >= 10 && y <= 12) return {&work, x + 8, y + 8};
        return {nullptr, 0, 0};
    });
}

#if !PANEL_RGB565
TEST_F(Blit, LcdWordsAreMergedUnderTheEdgeMasks) {
    // x 3..4: two words, the first under 0x0FC0, the second under 0x003F;
    // the words between a run's ends are written whole (bits 12-15 clear).
    fill_numbered(work, 5);
    RECT src = make_rect(11, 8, 12, 8), dst = make_rect(3, 0, 4, 0);
    forward_bitmap_mask_core(&src, &dst, MMAP_WORK_CANVAS, MMAP_LCD_MEMORY, &vdisplay_rect,
                             &real_rect, nullptr);
    const uint16_t initial_pair = uint16_t(lcd_initial | (lcd_initial << 6));
    EXPECT_EQ(lcd_raw_word(2, 0), 0xF000 | (numbered(11, 8, 5) << 6) | lcd_initial);
    EXPECT_EQ(lcd_raw_word(4, 0), 0xF000 | (lcd_initial << 6) | numbered(12, 8, 5));
    EXPECT_EQ(lcd_raw_word(0, 0), 0xF000 | initial_pair);
    EXPECT_EQ(lcd_raw_word(6, 0), 0xF000 | initial_pair);

    RECT src2 = make_rect(11, 9, 16, 9), dst2 = make_rect(3, 1, 8, 1);  // x 3..8
    forward_bitmap_mask_core(&src2, &dst2, MMAP_WORK_CANVAS, MMAP_LCD_MEMORY, &vdisplay_rect,
                             &real_rect, nullptr);
    EXPECT_EQ(lcd_raw_word(4, 1), numbered(12, 9, 5) | (numbered(13, 9, 5) << 6));
    EXPECT_EQ(lcd_raw_word(6, 1), numbered(14, 9, 5) | (numbered(15, 9, 5) << 6));
    EXPECT_EQ(lcd_raw_word(8, 1), 0xF000 | (lcd_initial << 6) | numbered(16, 9, 5));
}

TEST_F(Blit, WhiteCanvasBytesReachTheLcdAsColourCodes) {
    // 0xFF (the white background fill) next to an odd pixel of code 0.
    at(work, 8, 8) = 0xFF;
    at(work, 9, 8) = 0;
    RECT src = make_rect(8, 8, 9, 8), dst = make_rect(0, 0, 1, 0);
    forward_bitmap_mask_core(&src, &dst, MMAP_WORK_CANVAS, MMAP_LCD_MEMORY, &vdisplay_rect,
                             &real_rect, nullptr);
    EXPECT_EQ(lcd_raw_word(0, 0) & 0x0FFF, 0x003F);
}

TEST_F(Blit, InvertingInTheLcdMemory) {
    RECT r = make_rect(3, 2, 4, 2);  // x 3..4: first word 0x0FC0, second 0x003F
    turnover_bmp_core(&real_rect, &r, lcd());
    const uint16_t initial_pair = uint16_t(0xF000 | lcd_initial | (lcd_initial << 6));
    EXPECT_EQ(lcd_raw_word(2, 2), initial_pair ^ 0x0FC0);
    EXPECT_EQ(lcd_raw_word(4, 2), initial_pair ^ 0x003F);
    EXPECT_EQ(lcd_raw_word(0, 2), initial_pair);
    EXPECT_EQ(lcd_raw_word(6, 2), initial_pair);
    RECT wide = make_rect(1, 5, 10, 4);
    turnover_bmp_core(&real_rect, &wide, lcd());
    EXPECT_EQ(lcd_raw_word(4, 4), initial_pair ^ 0x0FFF);
    EXPECT_EQ(lcd_raw_word(0, 4), initial_pair ^ 0x0FC0);
    EXPECT_EQ(lcd_raw_word(10, 5), initial_pair ^ 0x003F);
    turnover_bmp_core(&real_rect, &wide, lcd());
    turnover_bmp_core(&real_rect, &r, lcd());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; x += 2) ASSERT_EQ(lcd_raw_word(x, y), initial_pair);
}
#endif

TEST_F(Blit, StripCopyStaysInsideTheStrip) {
    // The strip's base rectangle describes the whole canvas height, but the
    // strip holds 70 rows: rows past it are neither read nor written.
    fill_numbered(flow, 6);
    RECT src = make_rect(8, 100, 20, 60), dst = make_rect(0, 92, 12, 52);
    forward_bitmap_mask_core(&src, &dst, MMAP_FLOW_CANVAS, MMAP_LCD_MEMORY, &flow_draw_rect,
                             &real_rect, nullptr);
    expect_lcd([&](int x, int y) -> Source {
        if (x <= 12 && y >= 52 && y <= 61) return {&flow, x + 8, y + 8};
        return {nullptr, 0, 0};
    });
    RECT into = make_rect(0, 100, 10, 60);
    forward_bitmap_mask_core(&into, &into, MMAP_WORK_CANVAS, MMAP_FLOW_CANVAS, &vdisplay_rect,
                             &flow_draw_rect, nullptr);
    EXPECT_EQ(flow.size(), canvas_geometry::flow_bytes / sizeof(FBMEM));
}

#if !PANEL_RGB565
// The LCD form of a canvas copy, pixel pair by pixel pair as the LCD word
// layout defines it: the first and last word of a line merged under the
// edge masks (bits 12-15 kept), the words between written whole.
void pack_reference(uchar* lcd, int x0, int x1, int y, const FBMEM* src) {
    auto code = [&](int x) { return uint16_t(src[x - x0] & 0x3F); };
    const int first = x0 & ~1, last = x1 & ~1;
    for (int X = first; X <= last; X += 2) {
        uint16_t m = 0x0FFF;
        if (X == first && (x0 & 1)) m &= 0x0FC0;
        if (X == last && !(x1 & 1)) m &= 0x003F;
        uint16_t v = 0;
        if (X >= x0) v |= code(X);
        if (X + 1 <= x1) v = uint16_t(v | (code(X + 1) << 6));
        uchar* w = lcd + size_t(y) * canvas_geometry::lcd_stride + size_t(X);
        const uint16_t old = uint16_t(w[0] | (w[1] << 8));
        const uint16_t out = (X == first || X == last) ? uint16_t((old & ~m) | (v & m)) : v;
        w[0] = uchar(out);
        w[1] = uchar(out >> 8);
    }
}

TEST_F(Blit, PackedCopyGivesTheBytesOfThePixelByPixelPack) {
    // Random canvases (upper two bits set at random, as inversion and the
    // white fill leave them), random LCD contents (bits 12-15 too) and
    // random rectangles of every width and parity: the copy must leave the
    // LCD frame memory byte for byte as the pixel-by-pixel pack does.
    std::mt19937 rng(20240611);
    std::vector<uint16_t> expected(lcd_words.size());
    for (int round = 0; round < 300; ++round) {
        for (FBMEM& p : work) p = FBMEM(rng());
        for (size_t i = 0; i < lcd_words.size(); ++i) lcd_words[i] = expected[i] = uint16_t(rng());
        const int w = 1 + int(rng() % (round % 3 == 0 ? unsigned(model::lcd_width) : 40u));
        const int h = 1 + int(rng() % 12);
        const int x = int(rng() % unsigned(model::lcd_width - w + 1));
        const int y = int(rng() % unsigned(model::lcd_height - h + 1));
        RECT src = make_rect(x + 8, y + h - 1 + 8, x + w - 1 + 8, y + 8);
        RECT dst = make_rect(x, y + h - 1, x + w - 1, y);
        forward_bitmap_mask_core(&src, &dst, MMAP_WORK_CANVAS, MMAP_LCD_MEMORY, &vdisplay_rect,
                                 &real_rect, nullptr);
        for (int r = 0; r < h; ++r)
            pack_reference(reinterpret_cast<uchar*>(expected.data()), x, x + w - 1, y + r,
                           &at(work, x + 8, y + r + 8));
        ASSERT_EQ(lcd_words, expected) << "round " << round << ": " << w << " x " << h << " at " << x
                                       << "," << y;
    }
}

TEST_F(Blit, EdgeWordsKeepTheirUpperBitsWhateverTheRunsLength) {
    // Every LCD word starts as 0xF000 | initial pair. A run's first and last
    // word keep bits 12-15 (also where they hold two of its pixels and are
    // packed with the words between); the words between are written whole.
    // Runs of one vector step (32 pixels) and around it, from both parities.
    struct Case {
        int x0, x1;
    };
    const Case cases[] = {{0, 31}, {0, 33}, {1, 32}, {1, 31}, {2, 29}, {0, 63}, {3, 66}};
    fill_numbered(work, 7);
    const uint16_t initial_pair = uint16_t(0xF000 | lcd_initial | (lcd_initial << 6));
    int y = 20;
    for (const Case& c : cases) {
        RECT src = make_rect(c.x0 + 8, y + 8, c.x1 + 8, y + 8), dst = make_rect(c.x0, y, c.x1, y);
        forward_bitmap_mask_core(&src, &dst, MMAP_WORK_CANVAS, MMAP_LCD_MEMORY, &vdisplay_rect,
                                 &real_rect, nullptr);
        const int first = c.x0 & ~1, last = c.x1 & ~1;
        for (int X = first - 2; X <= last + 2; X += 2) {
            if (X < 0) continue;
            // Pixel x of the run comes from canvas pixel x + 8; outside the
            // run the initial code stays.
            auto code = [&](int x) -> uint16_t {
                return x >= c.x0 && x <= c.x1 ? uint16_t(numbered(x + 8, y + 8, 7)) : uint16_t(lcd_initial);
            };
            uint16_t want = uint16_t(code(X) | (code(X + 1) << 6));
            if (X < first || X > last) want = initial_pair;
            else if (X == first || X == last) want = uint16_t(want | 0xF000);
            ASSERT_EQ(lcd_raw_word(X, y), want) << c.x0 << ".." << c.x1 << " word at " << X;
        }
        ++y;
    }
}

TEST_F(Blit, LineCopyReadsOnlyTheRunOfEachRow) {
    // Source rows laid end to end in a buffer of exactly rows x width pixels
    // (the sanitizer build reports any read before or past it), random LCD
    // contents: every width up to a few vector steps, every start parity,
    // bytes as the pixel-by-pixel pack gives them.
    std::mt19937 rng(32);
    std::vector<uint16_t> expected(lcd_words.size());
    const int rows = 3, y = 5;
    for (int width = 1; width <= 70; ++width)
        for (int x0 = 100; x0 < 104; ++x0) {
            auto src = std::make_unique<FBMEM[]>(size_t(rows) * size_t(width));
            for (int i = 0; i < rows * width; ++i) src[size_t(i)] = FBMEM(rng());
            for (size_t i = 0; i < lcd_words.size(); ++i) lcd_words[i] = expected[i] = uint16_t(rng());
            pixel_access::forward_lines_lcdmemory(lcd() + size_t(y) * canvas_geometry::lcd_stride, x0, width,
                                                  rows, src.get(), size_t(width));
            for (int r = 0; r < rows; ++r)
                pack_reference(reinterpret_cast<uchar*>(expected.data()), x0, x0 + width - 1, y + r,
                               src.get() + size_t(r) * size_t(width));
            ASSERT_EQ(lcd_words, expected) << width << " pixels from " << x0;
        }
}

TEST_F(Blit, WordPackReadsAndWritesExactlyItsWords) {
    // Every length up to a few vector steps, from every alignment, into a
    // buffer whose bytes around the packed words must stay as they were.
    std::mt19937 rng(7);
    for (size_t words = 0; words <= 40; ++words)
        for (size_t shift = 0; shift < 4; ++shift) {
            std::vector<FBMEM> src(2 * words + shift);
            for (FBMEM& p : src) p = FBMEM(rng());
            std::vector<uchar> dst(2 * words + 2 * shift + 4, 0xA5);
            pixel_access::pack_lcd_words(dst.data() + shift + 2, src.data() + shift, words);
            for (size_t i = 0; i < dst.size(); ++i) {
                const size_t k = i - shift - 2;
                if (i < shift + 2 || k >= 2 * words) {
                    ASSERT_EQ(dst[i], 0xA5) << words << " words, byte " << i;
                    continue;
                }
                const size_t word = k / 2;
                const uint16_t v = uint16_t((src[shift + 2 * word] & 0x3F) |
                                            ((src[shift + 2 * word + 1] & 0x3F) << 6));
                ASSERT_EQ(dst[i], uchar(k % 2 ? v >> 8 : v)) << words << " words, byte " << i;
            }
        }
}
#endif

}  // namespace
