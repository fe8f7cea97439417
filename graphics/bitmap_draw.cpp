// Stored-bitmap drawers: the 64-colour bitmap (raw 16-bit rows on QV350),
// the same compressed, the colour-table bitmap and the 64-colour pixel
// stream of portrait alarm lists; one-colour fills and the base canvas's
// background.
#include "compiler/analysis_screendata.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "graphics/mark.h"
#include "graphics/pixel_access.h"
#include "graphics/rect_geometry.h"
#include "graphics/unpack_bmp.h"
#include "kernel/message.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

using namespace pixel_access;

namespace {

// ---------------------------------------------------------------- stored data

struct DataArea {
    const uchar* start;
    size_t length;
};
std::mutex data_area_lock;
std::array<DataArea, BMP_DATA_AREA_MAX> data_areas{};

// Registered bitmaps by their start address (as a number: the bitmaps lie
// in different objects), kept in rising order.
struct StoredBitmap {
    uintptr_t start;
    uint32_t length;
};
std::array<StoredBitmap, BMP_STORED_MAX> stored_bitmaps{};
size_t stored_bitmap_count = 0;

StoredBitmap* find_stored_slot(uintptr_t start) {
    return std::lower_bound(stored_bitmaps.begin(), stored_bitmaps.begin() + stored_bitmap_count, start,
                            [](const StoredBitmap& b, uintptr_t s) { return b.start < s; });
}

// The decompression window is one per process; the main loop and the
// line-graph thread (through the SD-reading pop-up) both draw compressed
// bitmaps, so one bitmap's decompression runs at a time.
std::mutex window_lock;

// ---------------------------------------------------------------- geometry

// Floor of x / 4, also for negative x.
constexpr int floor4(int x) { return x >> 2; }

// The target of one bitmap: its memory, its rectangle, the bitmap's own
// rectangle (L, R, T, B) and the visible part V.
struct Blit {
    uchar* bmp;
    const RECT* base;
    size_t stride;
    int L, R, T, B;
    RECT v;

    int vleft() const { return v.leftbottom.x; }
    int vright() const { return v.righttop.x; }
    int vtop() const { return v.righttop.y; }
    int vbottom() const { return v.leftbottom.y; }
    // Address of pixel (x, y), which lies inside V.
    uchar* at(int x, int y) const {
        return bmp + size_t(y - base->righttop.y) * stride +
               size_t(x - base->leftbottom.x) * sizeof(FBMEM);
    }
    void put(int x, int y, FBMEM c) const { std::memcpy(at(x, y), &c, sizeof c); }
};

// Works out V; false when nothing of the bitmap can be drawn. Stored
// bitmaps go into canvases only, never into the packed LCD frame memory.
bool prepare(const RECT* base_rect, const RECT* draw_rect, uchar* target, Blit* b) {
    if (base_rect == nullptr || draw_rect == nullptr || target == nullptr) return false;
    if (is_packed_lcd(target) || is_empty_rect(draw_rect)) return false;
    RECT v;
    if (!revise_rect_over(base_rect, draw_rect, &v)) return false;
    limit_rows_to_area(target, base_rect, &v);
    if (is_empty_rect(&v)) return false;
    *b = Blit{target,
              base_rect,
              stride_of(target, base_rect),
              draw_rect->leftbottom.x,
              draw_rect->righttop.x,
              draw_rect->righttop.y,
              draw_rect->leftbottom.y,
              v};
    return true;
}

#if !PANEL_RGB565
// Draws `count` groups of four 6-bit codes (three bytes each, a 24-bit
// little-endian number, pixel i in bits 6i to 6i + 5) in row y, the leftmost
// pixel of the first group at x0; only pixels in [xmin, xmax] are written.
void draw_groups(const Blit& b, int y, int x0, const uchar* src, int count, int xmin, int xmax) {
    for (int k = 0; k < count; ++k, src += 3, x0 += 4) {
        const uint32_t v = uint32_t(src[0]) | (uint32_t(src[1]) << 8) | (uint32_t(src[2]) << 16);
        const uchar px[4] = {uchar(v & 0x3F), uchar((v >> 6) & 0x3F), uchar((v >> 12) & 0x3F),
                             uchar((v >> 18) & 0x3F)};
        if (x0 >= xmin && x0 + 3 <= xmax) {
            std::memcpy(b.at(x0, y), px, 4);  // a whole group, one 32-bit store
            continue;
        }
        for (int i = 0; i < 4; ++i)
            if (x0 + i >= xmin && x0 + i <= xmax) *b.at(x0 + i, y) = px[i];
    }
}
#endif

// ---------------------------------------------------------------- streams

// Decompresses a bitmap's stream of `expected` bytes and hands each chunk
// to take(chunk, length). Returns the data position after the stream (the
// data pointer itself in LZ4 mode), or null when the stream is refused,
// corrupt or truncated; what was drawn before that stays.
template <class Take>
uchar* run_stream(uchar* data, uint64_t expected, const uchar* target, Take&& take) {
    if (expected == 0) return data;
    if (expected > 0xFFFFFFFFu) return nullptr;
    const size_t room = get_bmp_stream_room(data);
    if (room == 0) return nullptr;
    const uchar* end = data + room;
    // The flowing-message strip draws bitmaps stored back to back and goes
    // on from the position each returns: only the own scheme advances it.
    const int mode = target == get_canvas_address(MMAP_FLOW_CANVAS) ? UNPACK_MODE_OWN
                     : compress_mode == 1                           ? UNPACK_MODE_LZ4
                                                                    : UNPACK_MODE_OWN;
    std::lock_guard<std::mutex> lock(window_lock);
    init_unpacktbl();
    std::unique_ptr<uchar, decltype(&std::free)> lz4_buffer(nullptr, &std::free);
    uchar* pos = data;
    DWORD rest = DWORD(expected);
    while (rest > 0) {
        uchar* chunk = nullptr;
        const int32_t n = unpack_bmp(&pos, &chunk, rest, mode, end);
        if (mode == UNPACK_MODE_LZ4) lz4_buffer.reset(chunk);
        if (n <= 0 || DWORD(n) > rest) return nullptr;
        take(static_cast<const uchar*>(chunk), size_t(n));
        rest -= DWORD(n);
    }
    return mode == UNPACK_MODE_LZ4 ? data : pos;
}

// Walks a decompressed stream whose rows are row_units units of `unit`
// bytes, handing every visible run of whole units to
// draw(row, first unit, bytes, count). A unit split between two chunks is
// completed from the next one. Rows count from the bitmap's top.
template <class Draw>
class UnitWalker {
public:
    UnitWalker(int unit, uint32_t row_units, int first_row, int last_row, uint32_t vis_first,
               uint32_t vis_last, Draw draw)
        : unit_(unit), row_units_(row_units), first_row_(first_row), last_row_(last_row),
          vis_first_(vis_first), vis_last_(vis_last), draw_(draw) {}

    void operator()(const uchar* p, size_t n) {
        while (n > 0 && row_ <= last_row_) {
            if (npend_ > 0) {
                const size_t k = std::min(size_t(unit_ - npend_), n);
                std::memcpy(pend_ + npend_, p, k);
                npend_ += int(k);
                p += k;
                n -= k;
                if (npend_ < unit_) return;
                if (row_ >= first_row_ && ux_ >= vis_first_ && ux_ <= vis_last_)
                    draw_(row_, ux_, static_cast<const uchar*>(pend_), 1u);
                npend_ = 0;
                advance(1);
                continue;
            }
            const size_t whole = n / size_t(unit_);
            if (whole == 0) {
                std::memcpy(pend_, p, n);
                npend_ = int(n);
                return;
            }
            const uint32_t k = uint32_t(std::min<size_t>(whole, row_units_ - ux_));
            if (row_ >= first_row_) {
                const uint32_t lo = std::max(ux_, vis_first_);
                const uint32_t hi = std::min(ux_ + k - 1, vis_last_);
                if (lo <= hi) draw_(row_, lo, p + size_t(lo - ux_) * unit_, hi - lo + 1);
            }
            p += size_t(k) * unit_;
            n -= size_t(k) * unit_;
            advance(k);
        }
    }

private:
    void advance(uint32_t k) {
        ux_ += k;
        if (ux_ == row_units_) {
            ux_ = 0;
            ++row_;
        }
    }

    const int unit_;
    const uint32_t row_units_;
    const int first_row_, last_row_;
    const uint32_t vis_first_, vis_last_;
    Draw draw_;
    int row_ = 0;
    uint32_t ux_ = 0;
    uchar pend_[4] = {};
    int npend_ = 0;
};

// Walks a pixel stream of `bpp` bits per pixel (1 or 8) whose rows are
// `width` pixels long with no padding, chunk by chunk; every visible pixel
// (rows first_row..last_row, columns col_first..col_last, counted from the
// bitmap's top-left corner) goes to put(column, row, value).
template <class Put>
class PixelWalker {
public:
    PixelWalker(int bpp, uint32_t width, int first_row, int last_row, uint32_t col_first,
                uint32_t col_last, Put put)
        : bpp_(bpp), width_(width), first_row_(first_row), last_row_(last_row),
          col_first_(col_first), col_last_(col_last), put_(put) {}

    void operator()(const uchar* p, size_t n) {
        const uint64_t first = base_;
        const uint64_t count = bpp_ == 1 ? uint64_t(n) * 8 : uint64_t(n);
        base_ += count;
        if (count == 0) return;
        const uint64_t end = first + count;
        const uint64_t row_a = std::max<uint64_t>(first / width_, uint64_t(first_row_));
        const uint64_t row_b = std::min<uint64_t>((end - 1) / width_, uint64_t(last_row_));
        for (uint64_t row = row_a; row <= row_b && row_a <= row_b; ++row) {
            const uint64_t row_start = row * width_;
            uint64_t c0 = col_first_, c1 = col_last_;
            if (first > row_start) c0 = std::max(c0, first - row_start);
            c1 = std::min(c1, end - 1 - row_start);
            for (uint64_t c = c0; c <= c1 && c0 <= c1; ++c) {
                const uint64_t k = row_start + c - first;  // pixel of this chunk
                const uchar value =
                    bpp_ == 1 ? uchar((p[k >> 3] >> (7 - (k & 7))) & 1) : p[k];
                put_(int(c), int(row), value);
            }
        }
    }

private:
    const int bpp_;
    const uint64_t width_;
    const int first_row_, last_row_;
    const uint64_t col_first_, col_last_;
    Put put_;
    uint64_t base_ = 0;  // pixel index of the next chunk's first pixel
};

// The colour table turned into a look-up: 256 entries and whether each
// index may be written (inside the table's count and not transparent).
struct ColourLookup {
    std::array<FBMEM, 256> colour{};
    std::array<bool, 256> draw{};
};

// False when the table is unusable: missing, without colours, or reaching
// past the end of the stored data it lies in.
bool make_colour_lookup(const COLORTBL* ctbl, ColourLookup* lut) {
    if (ctbl == nullptr) return false;
    const FBMEM* colours = ctbl->color;
    if (colours == nullptr) return false;
    // Copied out first: the packed table's count is not aligned, and
    // std::min would bind a reference to it.
    const uint32_t color_num = ctbl->color_num;
    const uint32_t count = std::min<uint32_t>(color_num, 256);
    const size_t room = get_bmp_data_room(colours);
    if (room != 0 && room < size_t(count) * sizeof(FBMEM)) return false;
    const FBMEM transparent = ctbl->transparent_color;
    const bool use_transparent = ctbl->use_transparent_color != 0;
    for (uint32_t i = 0; i < count; ++i) {
        FBMEM c;
        std::memcpy(&c, reinterpret_cast<const uchar*>(colours) + size_t(i) * sizeof(FBMEM),
                    sizeof c);
        lut->colour[i] = c;
        // Indexes at or above the count stay refused: their pixels are not
        // written.
        lut->draw[i] = !(use_transparent && c == transparent);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- stored data

STATUS set_bmp_data_area(const void* start, size_t length) {
    if (start == nullptr || length == 0) return NG;
    std::lock_guard<std::mutex> lock(data_area_lock);
    auto* s = static_cast<const uchar*>(start);
    for (DataArea& a : data_areas)
        if (a.start == s) {
            a.length = length;
            return OK;
        }
    for (DataArea& a : data_areas)
        if (a.start == nullptr) {
            a = {s, length};
            return OK;
        }
    return NG;
}

STATUS clear_bmp_data_area(const void* start) {
    std::lock_guard<std::mutex> lock(data_area_lock);
    for (DataArea& a : data_areas)
        if (a.start != nullptr && a.start == start) a = {nullptr, 0};
    return OK;
}

STATUS set_bmp_stored_length(const void* start, uint32_t length) {
    if (start == nullptr) return NG;
    const auto s = reinterpret_cast<uintptr_t>(start);
    std::lock_guard<std::mutex> lock(data_area_lock);
    StoredBitmap* at = find_stored_slot(s);
    StoredBitmap* const end = stored_bitmaps.begin() + stored_bitmap_count;
    if (at != end && at->start == s) {
        at->length = length;
        return OK;
    }
    if (stored_bitmap_count >= stored_bitmaps.size()) return NG;
    std::move_backward(at, end, end + 1);
    *at = StoredBitmap{s, length};
    ++stored_bitmap_count;
    return OK;
}

STATUS clear_bmp_stored_lengths() {
    std::lock_guard<std::mutex> lock(data_area_lock);
    stored_bitmap_count = 0;
    return OK;
}

size_t get_bmp_stream_room(const void* p) {
    const size_t room = get_bmp_data_room(p);
    if (room == 0) return 0;
    const auto s = reinterpret_cast<uintptr_t>(p);
    std::lock_guard<std::mutex> lock(data_area_lock);
    const StoredBitmap* at = find_stored_slot(s);
    if (at != stored_bitmaps.begin() + stored_bitmap_count && at->start == s) return std::min<size_t>(room, at->length);
    return room;
}

size_t get_bmp_data_room(const void* p) {
    if (p == nullptr) return 0;
    auto* q = static_cast<const uchar*>(p);
    std::lock_guard<std::mutex> lock(data_area_lock);
    for (const DataArea& a : data_areas) {
        if (a.start == nullptr) continue;
        // Compared as addresses: q need not lie in this area's object.
        const uintptr_t s = reinterpret_cast<uintptr_t>(a.start);
        const uintptr_t x = reinterpret_cast<uintptr_t>(q);
        if (x >= s && x - s < a.length) return a.length - (x - s);
    }
    return 0;
}

// ---------------------------------------------------------------- fills

STATUS make_rect_bitmap_core(const RECT* base_rect, const RECT* draw_rect, const RGB* back_rgb,
                             uchar* bmp) {
    if (base_rect == nullptr || draw_rect == nullptr || back_rgb == nullptr || bmp == nullptr)
        return OK;
    fill_clipped_box(base_rect, bmp, *draw_rect, rgb_to_fbmem(back_rgb));
    return OK;
}

STATUS make_rect_bitmap_core_lcdmemory(const RECT* base_rect, const RECT* draw_rect,
                                       const RGB* back_rgb, uchar* bmp) {
    // The box writer takes the LCD frame memory's word form by itself.
    return make_rect_bitmap_core(base_rect, draw_rect, back_rgb, bmp);
}

STATUS paint_background_pattern(PATTERN* pat) {
    uchar* base = get_canvas_address(MMAP_BASE_CANVAS);
    if (pat == nullptr || base == nullptr) return OK;
    if (pat->ptrn_code != PATTERN_PLAIN) {
        make_bargraph_value_core(pat, &vdisplay_rect, &display_rect, base);
        return OK;
    }
    const size_t bytes = canvas_geometry::canvas_bytes;
    const RGB& c = pat->grph_clr;
    auto same = [](const RGB& a, const RGB& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    if (same(c, white)) {
        std::memset(base, 0xFF, bytes);
    } else if (same(c, black)) {
        std::memset(base, 0, bytes);
    } else {
        const FBMEM v = rgb_to_fbmem(&c);
        std::memcpy(base, &v, sizeof v);
        for (size_t done = sizeof v; done < bytes; done *= 2)
            std::memcpy(base + done, base, std::min(done, bytes - done));
    }
    return OK;
}

// ---------------------------------------------------------------- format 1

STATUS draw_bitmap_core(RECT* base_rect, uchar* bmp, uchar /*head_bank*/, DWORD /*byte_size*/,
                        BOOL /*is_across*/, RECT* draw_rect, MARGINMASK* /*mask*/, uchar* target) {
    Blit b;
    if (bmp == nullptr || !prepare(base_rect, draw_rect, target, &b)) return OK;
    const uint64_t rows = uint64_t(b.B - b.T + 1);
#if PANEL_RGB565
    const size_t row_bytes = 2 * size_t(b.R - b.L + 1);
    if (get_bmp_data_room(bmp) < row_bytes * rows) return OK;
    const size_t width_bytes = 2 * size_t(b.vright() - b.vleft() + 1);
    const uchar* src = bmp + size_t(b.vtop() - b.T) * row_bytes + 2 * size_t(b.vleft() - b.L);
    for (int y = b.vtop(); y <= b.vbottom(); ++y, src += row_bytes)
        std::memcpy(b.at(b.vleft(), y), src, width_bytes);
#else
    const size_t row_bytes = 3 * size_t(floor4(b.R) - floor4(b.L) + 1);
    if (get_bmp_data_room(bmp) < row_bytes * rows) return OK;
    const int groups = floor4(b.vright()) - floor4(b.vleft()) + 1;
    const uchar* src = bmp + size_t(b.vtop() - b.T) * row_bytes +
                       3 * size_t(floor4(b.vleft()) - floor4(b.L));
    for (int y = b.vtop(); y <= b.vbottom(); ++y, src += row_bytes)
        draw_groups(b, y, 4 * floor4(b.vleft()), src, groups, b.vleft(), b.vright());
#endif
    return OK;
}

// ---------------------------------------------------------------- format 2

uchar* draw_packed_bmp_core(RECT* base_rect, uchar* bmp, uchar /*head_bank*/, DWORD byte_size,
                            BOOL /*is_across*/, RECT* draw_rect, MARGINMASK* /*mask*/,
                            uchar* target) {
    Blit b;
    if (bmp == nullptr || !prepare(base_rect, draw_rect, target, &b)) return nullptr;
    const int first_row = b.vtop() - b.T, last_row = b.vbottom() - b.T;
#if PANEL_RGB565
    const uint32_t row_bytes = 2 * uint32_t(b.R - b.L + 1);
    const uint32_t vis_first = 2 * uint32_t(b.vleft() - b.L);
    const uint32_t vis_last = 2 * uint32_t(b.vright() - b.L) + 1;
    auto draw = [&b, vis_first](int row, uint32_t first, const uchar* src, uint32_t count) {
        std::memcpy(b.at(b.vleft(), b.T + row) + (first - vis_first), src, count);
    };
    UnitWalker walker(1, row_bytes, first_row, last_row, vis_first, vis_last, draw);
    return run_stream(bmp, byte_size, target, walker);
#else
    (void)byte_size;
    const int g0 = floor4(b.L);
    const uint32_t row_groups = uint32_t(floor4(b.R) - g0 + 1);
    const uint32_t vis_first = uint32_t(floor4(b.vleft()) - g0);
    const uint32_t vis_last = uint32_t(floor4(b.vright()) - g0);
    auto draw = [&b, g0](int row, uint32_t first, const uchar* src, uint32_t count) {
        draw_groups(b, b.T + row, 4 * (g0 + int(first)), src, int(count), b.vleft(), b.vright());
    };
    UnitWalker walker(3, row_groups, first_row, last_row, vis_first, vis_last, draw);
    const uint64_t expected = uint64_t(row_groups) * 3 * uint64_t(b.B - b.T + 1);
    return run_stream(bmp, expected, target, walker);
#endif
}

// ---------------------------------------------------------------- format 3

uchar* draw_color_table_bmp_core(RECT* base_rect, uchar* bmp, uchar /*head_bank*/,
                                 DWORD byte_size, BOOL /*is_across*/, RECT* draw_rect,
                                 MARGINMASK* /*mask*/, uchar* target, COLORTBL* ctbl) {
    ColourLookup lut;
    if (!make_colour_lookup(ctbl, &lut)) {
        put_message("%s Invalid color table", "draw_color_table_bmp_core");
        return bmp;
    }
    Blit b;
    if (bmp == nullptr || !prepare(base_rect, draw_rect, target, &b)) return bmp;
    const int bpp = ctbl->color_num == 2 ? 1 : 8;
    const uint32_t width = uint32_t(b.R - b.L + 1);
    const int first_row = b.vtop() - b.T, last_row = b.vbottom() - b.T;
    auto put = [&b, &lut](int col, int row, uchar index) {
        if (lut.draw[index]) b.put(b.L + col, b.T + row, lut.colour[index]);
    };
    PixelWalker walker(bpp, width, first_row, last_row, uint32_t(b.vleft() - b.L),
                       uint32_t(b.vright() - b.L), put);

    if (ctbl->compress != 0) {
        const uint64_t expected = bpp == 1 ? (uint64_t(byte_size) + 7) / 8 : uint64_t(byte_size);
        uchar* end = run_stream(bmp, expected, target, walker);
        return end != nullptr ? end : bmp;
    }
    // Plain: the whole bitmap must lie in the stored data; rows below V are
    // not walked.
    const uint64_t pixels = uint64_t(width) * uint64_t(b.B - b.T + 1);
    const uint64_t whole = bpp == 1 ? (pixels + 7) / 8 : pixels;
    if (get_bmp_data_room(bmp) < whole) return bmp;
    const uint64_t walked = uint64_t(width) * uint64_t(last_row + 1);
    walker(bmp, size_t(bpp == 1 ? (walked + 7) / 8 : walked));
    return bmp + (bpp == 1 ? walked / 8 : walked);
}

// ---------------------------------------------------------------- format 4

uchar* draw_vertical_alarm_bmp_core(RECT* base_rect, uchar* bmp, uchar /*head_bank*/,
                                    DWORD /*byte_size*/, BOOL /*is_across*/, RECT* draw_rect,
                                    MARGINMASK* /*mask*/, uchar* target, uchar compress) {
#if PANEL_RGB565
    // The 16-bit model has no such bitmaps.
    (void)base_rect, (void)draw_rect, (void)target, (void)compress;
    return bmp;
#else
    Blit b;
    if (bmp == nullptr || !prepare(base_rect, draw_rect, target, &b)) return bmp;
    const int first_row = b.vtop() - b.T, last_row = b.vbottom() - b.T;
    const int rows = b.B - b.T + 1;
    if (compress != 0) {
        // Rows of 32 pixels, eight groups of four.
        constexpr int row_pixels = 32;
        const int xmax = std::min(b.vright(), b.L + row_pixels - 1);
        if (b.vleft() > xmax) return bmp;
        const uint32_t vis_first = uint32_t(b.vleft() - b.L) / 4;
        const uint32_t vis_last = uint32_t(xmax - b.L) / 4;
        auto draw = [&b, xmax](int row, uint32_t first, const uchar* src, uint32_t count) {
            draw_groups(b, b.T + row, b.L + 4 * int(first), src, int(count), b.vleft(), xmax);
        };
        UnitWalker walker(3, row_pixels / 4, first_row, last_row, vis_first, vis_last, draw);
        uchar* end = run_stream(bmp, 24 * uint64_t(rows), target, walker);
        return end != nullptr ? end : bmp;
    }
    // Plain: one stream of 6-bit codes, four in three bytes, rows of the
    // rectangle's width with no padding.
    const uint64_t width = uint64_t(b.R - b.L + 1);
    const uint64_t whole = (width * uint64_t(rows) + 3) / 4 * 3;
    if (get_bmp_data_room(bmp) < whole) return bmp;
    for (int y = b.vtop(); y <= b.vbottom(); ++y)
        for (int x = b.vleft(); x <= b.vright(); ++x) {
            const uint64_t n = uint64_t(y - b.T) * width + uint64_t(x - b.L);
            const uchar* g = bmp + (n / 4) * 3;
            const uint32_t v = uint32_t(g[0]) | (uint32_t(g[1]) << 8) | (uint32_t(g[2]) << 16);
            *b.at(x, y) = uchar((v >> (6 * (n % 4))) & 0x3F);
        }
    const uint64_t walked = width * uint64_t(last_row + 1);
    return bmp + (walked / 4) * 3;
#endif
}
