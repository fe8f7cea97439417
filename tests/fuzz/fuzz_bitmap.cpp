// The bitmap path on any bytes: the decompressor in both schemes over a
// stored block of exactly the input's size, and the compressed-bitmap
// drawers into a canvas-sized area with a rectangle the input chooses.
//
// Input: byte 0 the mode and drawer, bytes 1-2 the bitmap's width and
// height, bytes 3-4 its place; the rest is the stored bitmap.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "compiler/analysis_screendata.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "graphics/unpack_bmp.h"
#include "kernel/model.h"

namespace {

constexpr int W = model::canvas_width;
constexpr int H = model::canvas_height;
std::vector<uint16_t> lcd(canvas_geometry::lcd_bytes / 2);
std::vector<FBMEM> work(canvas_geometry::canvas_bytes / sizeof(FBMEM));
std::vector<FBMEM> base(canvas_geometry::canvas_bytes / sizeof(FBMEM));
std::vector<FBMEM> overlay(canvas_geometry::canvas_bytes / sizeof(FBMEM));
std::vector<FBMEM> flow(canvas_geometry::flow_bytes / sizeof(FBMEM));
uchar* bytes_of(std::vector<FBMEM>& v) { return reinterpret_cast<uchar*>(v.data()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_root();
    init_unpacktbl();
    init_canvas_areas(reinterpret_cast<uchar*>(lcd.data()), bytes_of(work), bytes_of(base), bytes_of(flow),
                      bytes_of(overlay));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const int how = data[0];
    const int w = 1 + data[1] % 96, h = 1 + data[2] % 48;
    const int left = data[3] % (W + 32) - 16, top = data[4] % (H + 32) - 16;
    std::unique_ptr<uchar[]> stored(new uchar[size - 5]);
    std::memcpy(stored.get(), data + 5, size - 5);
    uchar* begin = stored.get();
    uchar* end = begin + (size - 5);
    set_bmp_data_area(begin, size - 5);

    if ((how & 3) < 2) {
        // The decompressor alone: the whole picture's bytes, piece by piece.
        const int mode = how & 1;
        init_unpacktbl();
        uchar* pos = begin;
        DWORD rest = static_cast<DWORD>(w) * static_cast<DWORD>(h) * sizeof(FBMEM);
        while (rest > 0) {
            uchar* chunk = nullptr;
            const int32_t n = unpack_bmp(&pos, &chunk, rest, mode, end);
            if (mode == UNPACK_MODE_LZ4) std::free(chunk);
            if (n <= 0 || static_cast<DWORD>(n) > rest) break;
            rest -= static_cast<DWORD>(n);
        }
    } else {
        RECT r = make_rect(left, top + h - 1, left + w - 1, top);
        MARGINMASK mask{0, 0};
        RECT clip = make_rect(0, H - 1, W - 1, 0);
        compress_mode = static_cast<uchar>((how >> 2) & 1);
        if (how & 8) {
            std::vector<FBMEM> entries(1 + (how >> 4), FBMEM(7));
            COLORTBL t{1, static_cast<uint32_t>(entries.size()), entries.data(), static_cast<uchar>((how >> 3) & 1),
                       FBMEM(7)};
            draw_color_table_bmp_core(&clip, begin, 0, static_cast<DWORD>(w * h), 0, &r, &mask, bytes_of(work), &t);
        } else {
            draw_packed_bmp_core(&clip, begin, 0, get_rect_byte(&r), 0, &r, &mask, bytes_of(work));
        }
        compress_mode = 0;
    }
    clear_bmp_data_area(begin);
    return 0;
}
