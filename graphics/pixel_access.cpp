// Box and pixel writers for canvases and the packed LCD frame memory.
#include "graphics/pixel_access.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pixel_access {

size_t stride_of(const uchar* bmp, const RECT* base) {
    if (is_packed_lcd(bmp)) return canvas_geometry::lcd_stride;
    return canvas_stride(base);
}

void limit_rows_to_area(const uchar* bmp, const RECT* base, RECT* r) {
    int id = get_canvas_id(bmp);
    if (id == 0) return;
    size_t stride = stride_of(bmp, base);
    if (stride == 0) return;
    long rows = long(get_canvas_area_size(id) / stride);
    long last = long(base->righttop.y) + rows - 1;
    if (r->leftbottom.y > last) r->leftbottom.y = short(last);
}

#if !PANEL_RGB565
namespace {

// Two canvas pixels a 16-bit word, for 32-bit lanes of two words each: the
// masks drop the two upper bits of every canvas byte, the shift moves the
// odd pixel's code from bits 8-13 to bits 6-11.
#define PACKED_LANES(v) (((v) & 0x003F003Fu) | (((v) >> 2) & 0x0FC00FC0u))

// Eight 32-bit lanes as one value: the compiler keeps it in one vector
// register where the CPU has 32-byte vectors and splits it where not.
typedef uint32_t LANES8 __attribute__((vector_size(32)));

inline uint16_t lcd_code(FBMEM p) { return uint16_t(p & 0x3F); }
inline uint16_t lcd_pair(const FBMEM* p) { return uint16_t(lcd_code(p[0]) | (lcd_code(p[1]) << 6)); }

// One step packs Bytes / 2 words, loaded and stored through memcpy (no
// byte-wise aliasing): 16 bytes as four lanes, which the compiler makes one
// vector operation of where the CPU has 16-byte vectors and four word-wide
// operations where it has none; 32 bytes as one eight-lane value; 4 bytes
// as one lane, where a word is the widest register; 2 bytes as one LCD word
// (the only step that does not depend on the CPU's byte order). The steps
// and the loops around them are inlined into the copy made for each CPU
// kind below, so that they are compiled for it.
template <size_t Bytes>
[[gnu::always_inline]] inline void pack_step(uchar* __restrict dst, const FBMEM* __restrict src) {
    if constexpr (Bytes == 32) {
        LANES8 v;
        std::memcpy(&v, src, sizeof v);
        v = PACKED_LANES(v);
        std::memcpy(dst, &v, sizeof v);
    } else if constexpr (Bytes == 4) {
        uint32_t v;
        std::memcpy(&v, src, sizeof v);
        v = PACKED_LANES(v);
        std::memcpy(dst, &v, sizeof v);
    } else if constexpr (Bytes == 2) {
        put_lcd_word(dst, lcd_pair(src));
    } else {
        uint32_t lanes[4];
        std::memcpy(lanes, src, sizeof lanes);
        for (uint32_t& v : lanes) v = PACKED_LANES(v);
        std::memcpy(dst, lanes, sizeof lanes);
    }
}

// The pack of a run of at least one step (any length for 2-byte steps):
// whole steps, then the rest as one more step ending at the last word. That
// step packs some words again, to the same values, and stays inside both
// ranges. Reads and writes exactly 2 x words bytes.
template <size_t Bytes>
[[gnu::always_inline]] inline void pack_steps(uchar* __restrict dst, const FBMEM* __restrict src, size_t words) {
    constexpr size_t step_words = Bytes / 2;
    size_t i = 0;
    for (; i + step_words <= words; i += step_words) pack_step<Bytes>(dst + 2 * i, src + 2 * i);
    if constexpr (step_words > 1)
        if (i < words) pack_step<Bytes>(dst + 2 * (words - step_words), src + 2 * (words - step_words));
}

// The widest step of at most Bytes that a run of `words` holds; 2 (one LCD
// word a step) where the CPU is not little-endian, as the wider steps read
// two pixels as the low bytes of a lane.
template <size_t Bytes>
constexpr size_t step_for(size_t words) {
    if constexpr (std::endian::native != std::endian::little) return 2;
    if (Bytes >= 32 && words >= 16) return 32;
    if (Bytes >= 16 && words >= 8) return 16;
    if (words >= 2) return 4;
    return 2;
}

// Runs fn.template operator()<Step>() with the step chosen for the run. The
// lambdas handed to it are always inlined, so that their steps are compiled
// for the CPU kind of the copy they are part of.
template <size_t Bytes, class FN>
[[gnu::always_inline]] inline void with_step(size_t words, FN&& fn) {
    const size_t step = step_for<Bytes>(words);
    if constexpr (Bytes >= 32)
        if (step == 32) return fn.template operator()<32>();
    if constexpr (Bytes >= 16)
        if (step == 16) return fn.template operator()<16>();
    if (step == 4) return fn.template operator()<4>();
    return fn.template operator()<2>();
}

// The pack of a whole run in the steps of at most Bytes.
template <size_t Bytes>
[[gnu::always_inline]] inline void pack_words(uchar* __restrict dst, const FBMEM* __restrict src, size_t words) {
    with_step<Bytes>(words, [&]<size_t Step>() __attribute__((always_inline)) { pack_steps<Step>(dst, src, words); });
}

// What every line of one copy shares, worked out once per copy: byte
// offsets from the line's first byte and pixel offsets from the run's first
// pixel. A run's first and last word keep their bits 12-15; where such a word
// holds two pixels of the run it is packed with the words between (one
// vector step reaches it) and its upper bits are put back after.
struct LINE_PLAN {
    size_t head_at;      // first word of the run
    size_t tail_at;      // last word of the run
    size_t whole_at;     // first word packed whole
    size_t whole_src;    // its first pixel
    size_t whole_words;  // words packed whole, edge words with two pixels included
    size_t tail_src;     // first pixel of the last word
};

// The rows of a run of more than one word, packed in steps of Step bytes
// (chosen for the run). OddStart: the run starts on a word's second pixel;
// EvenEnd: it ends on a word's first pixel. The LCD frame memory and a
// canvas are different areas, so line and src never overlap.
template <size_t Step, bool OddStart, bool EvenEnd>
[[gnu::always_inline]] inline void forward_rows(uchar* __restrict line, int rows, const FBMEM* __restrict src,
                                                size_t src_stride, const LINE_PLAN& plan) {
    const LINE_PLAN p = plan;
    for (int r = 0; r < rows; ++r, line += canvas_geometry::lcd_stride, src += src_stride) {
        const uint16_t old_head = lcd_word(line + p.head_at);
        const uint16_t old_tail = lcd_word(line + p.tail_at);
        if constexpr (OddStart)
            put_lcd_word(line + p.head_at, uint16_t((old_head & ~0x0FC0) | (lcd_code(src[0]) << 6)));
        pack_steps<Step>(line + p.whole_at, src + p.whole_src, p.whole_words);
        if constexpr (EvenEnd)
            put_lcd_word(line + p.tail_at, uint16_t((old_tail & ~0x003F) | lcd_code(src[p.tail_src])));
        // The pack leaves bits 12-15 of a whole edge word clear; they are
        // nearly always clear already, so the word is only written again when
        // they were not.
        if constexpr (!OddStart || !EvenEnd) {
            const uint16_t upper = uint16_t(((OddStart ? 0 : old_head) | (EvenEnd ? 0 : old_tail)) & 0xF000);
            if (upper != 0) [[unlikely]] {
                if (!OddStart && (old_head & 0xF000))
                    put_lcd_word(line + p.head_at, uint16_t((old_head & 0xF000) | lcd_pair(src)));
                if (!EvenEnd && (old_tail & 0xF000))
                    put_lcd_word(line + p.tail_at, uint16_t((old_tail & 0xF000) | lcd_pair(src + p.tail_src)));
            }
        }
    }
}

// The line copy: the plan and the step once, then the row loop of the
// run's edge kind.
template <size_t Bytes>
[[gnu::always_inline]] inline void forward_lines(uchar* lcd_line, int x0, int width, int rows, const FBMEM* src, size_t src_stride) {
    if (width <= 0 || rows <= 0) return;
    const int x1 = x0 + width - 1;
    const int first = x0 & ~1, last = x1 & ~1;
    const bool odd_start = (x0 & 1) != 0, even_end = (x1 & 1) == 0;
    if (first == last) {
        // One word: both masks at once.
        const uint16_t m = uint16_t((odd_start ? 0x0FC0 : 0x0FFF) & (even_end ? 0x003F : 0x0FFF));
        for (int r = 0; r < rows; ++r, lcd_line += canvas_geometry::lcd_stride, src += src_stride) {
            uint16_t v = 0;
            if (!odd_start) v = lcd_code(src[0]);
            if (!even_end) v = uint16_t(v | (lcd_code(src[x1 - x0]) << 6));
            uchar* w = lcd_line + first;
            put_lcd_word(w, uint16_t((lcd_word(w) & ~m) | (v & m)));
        }
        return;
    }
    const int whole_first = odd_start ? first + 2 : first;
    const int whole_last = even_end ? last - 2 : last;
    LINE_PLAN plan;
    plan.head_at = size_t(first);
    plan.tail_at = size_t(last);
    plan.whole_at = size_t(whole_first);
    plan.whole_src = size_t(whole_first - x0);
    plan.whole_words = whole_last >= whole_first ? size_t(whole_last - whole_first) / 2 + 1 : 0;
    plan.tail_src = size_t(last - x0);
    with_step<Bytes>(plan.whole_words, [&]<size_t Step>() __attribute__((always_inline)) {
        if (odd_start) {
            if (even_end)
                forward_rows<Step, true, true>(lcd_line, rows, src, src_stride, plan);
            else
                forward_rows<Step, true, false>(lcd_line, rows, src, src_stride, plan);
        } else {
            if (even_end)
                forward_rows<Step, false, true>(lcd_line, rows, src, src_stride, plan);
            else
                forward_rows<Step, false, false>(lcd_line, rows, src, src_stride, plan);
        }
    });
}

using PACK = void (*)(uchar*, const FBMEM*, size_t);
using FORWARD = void (*)(uchar*, int, int, int, const FBMEM*, size_t);

#if !defined(__arm__) || defined(__ARM_NEON)
void pack_16(uchar* dst, const FBMEM* src, size_t words) { pack_words<16>(dst, src, words); }
void forward_16(uchar* lcd_line, int x0, int width, int rows, const FBMEM* src, size_t src_stride) {
    forward_lines<16>(lcd_line, x0, width, rows, src, src_stride);
}
#endif

#if defined(__x86_64__)
// On the host, CPUs with AVX2 take 32 bytes a step; the choice is made once.
__attribute__((target("avx2"))) void pack_32(uchar* dst, const FBMEM* src, size_t words) {
    pack_words<32>(dst, src, words);
}
__attribute__((target("avx2"))) void forward_32(uchar* lcd_line, int x0, int width, int rows, const FBMEM* src,
                                                size_t src_stride) {
    forward_lines<32>(lcd_line, x0, width, rows, src, src_stride);
}
bool has_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
PACK pack_chosen() {
    static const PACK chosen = has_avx2() ? pack_32 : pack_16;
    return chosen;
}
FORWARD forward_chosen() {
    static const FORWARD chosen = has_avx2() ? forward_32 : forward_16;
    return chosen;
}
#elif defined(__arm__) && !defined(__ARM_NEON)
// An ARM core without NEON has no 16-byte registers: four lanes a step would
// go through memory on the stack. One 32-bit word (two LCD words) a step
// keeps every lane in a register.
void pack_4(uchar* dst, const FBMEM* src, size_t words) { pack_words<4>(dst, src, words); }
void forward_4(uchar* lcd_line, int x0, int width, int rows, const FBMEM* src, size_t src_stride) {
    forward_lines<4>(lcd_line, x0, width, rows, src, src_stride);
}
PACK pack_chosen() { return pack_4; }
FORWARD forward_chosen() { return forward_4; }
#else
PACK pack_chosen() { return pack_16; }
FORWARD forward_chosen() { return forward_16; }
#endif

#undef PACKED_LANES

}  // namespace

void pack_lcd_words(uchar* __restrict dst, const FBMEM* __restrict src, size_t words) {
    pack_chosen()(dst, src, words);
}

void forward_lines_lcdmemory(uchar* lcd_line, int x0, int width, int rows, const FBMEM* src,
                             size_t src_stride) {
    forward_chosen()(lcd_line, x0, width, rows, src, src_stride);
}
#endif

void fill_box(const RECT* rect, uchar* bmp, const RECT* box, FBMEM clr) {
    if (bmp == nullptr || is_empty_rect(box)) return;
    const int x0 = box->leftbottom.x, x1 = box->righttop.x;
    if (is_packed_lcd(bmp)) {
        const uint16_t v = uint16_t((clr & 0x3F) | ((clr & 0x3F) << 6));
        const int first = x0 & ~1, last = x1 & ~1;
        const uint16_t left_mask = (x0 & 1) ? 0x0FC0 : 0x0FFF;
        const uint16_t right_mask = (x1 & 1) ? 0x0FFF : 0x003F;
        for (int y = box->righttop.y; y <= box->leftbottom.y; ++y) {
            uchar* w = lcd_word_address(bmp, first, y);
            for (int X = first; X <= last; X += 2, w += 2) {
                if (X == first || X == last) {
                    uint16_t m = 0x0FFF;
                    if (X == first) m &= left_mask;
                    if (X == last) m &= right_mask;
                    put_lcd_word(w, uint16_t((lcd_word(w) & ~m) | (v & m)));
                } else {
                    put_lcd_word(w, v);
                }
            }
        }
        return;
    }
    const size_t stride = size_t(rect->righttop.x - rect->leftbottom.x + 1);
    FBMEM* row = reinterpret_cast<FBMEM*>(bmp) +
                 size_t(box->righttop.y - rect->righttop.y) * stride +
                 (x0 - rect->leftbottom.x);
    const int width = x1 - x0 + 1;
    for (int y = box->righttop.y; y <= box->leftbottom.y; ++y, row += stride)
        std::fill_n(row, width, clr);
}

void fill_clipped_box(const RECT* rect, uchar* bmp, RECT box, FBMEM clr) {
    RECT v;
    if (!revise_rect_over(rect, &box, &v)) return;
    if (is_packed_lcd(bmp)) {
        RECT in_lcd;
        if (!revise_rect_over(&lcd_memory_rect, &v, &in_lcd)) return;
        v = in_lcd;
    } else {
        limit_rows_to_area(bmp, rect, &v);
    }
    fill_box(rect, bmp, &v, clr);
}

void put_pixel(const RECT* rect, uchar* bmp, int x, int y, FBMEM clr) {
    if (is_packed_lcd(bmp)) {
        if (x < 0 || y < 0 || x > lcd_memory_rect.righttop.x || y > lcd_memory_rect.leftbottom.y)
            return;
        put_lcd_pixel(bmp, x, y, clr);
        return;
    }
    RECT at = make_rect(x, y, x, y);
    limit_rows_to_area(bmp, rect, &at);
    if (is_empty_rect(&at)) return;
    const size_t stride = size_t(rect->righttop.x - rect->leftbottom.x + 1);
    reinterpret_cast<FBMEM*>(bmp)[size_t(y - rect->righttop.y) * stride + (x - rect->leftbottom.x)] =
        clr;
}

}  // namespace pixel_access
