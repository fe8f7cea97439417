// fbdump: writes what the LCD shows, the host board's frame memory, as a
// PNG picture of the model's screen size.
//
//   fbdump --root DIR [--model M] [--splash active|default] OUT.png
//   fbdump --fb FILE --model M OUT.png
//
// --splash takes the picture from a splash area of the root's eMMC (the
// active one the boot loader shows, or the default one) in place of the
// frame memory; both hold a frame image.
//
// The 64-colour models keep two 6-bit colour codes in each 16-bit word of
// the frame memory; a code has two bits per channel (red bits 4-5, green
// 2-3, blue 0-1). QV350 keeps RGB565 pixels.
#include "board/board_emmc.h"
#include "board/board_fb.h"
#include "board/board_path.h"
#include "board/tools/tool_common.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* usage_text =
    "usage: fbdump --root DIR [--model M] [--splash active|default] OUT.png\n"
    "       fbdump --fb FILE --model M OUT.png    (FILE: a copy of a root's dev/fb0)\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
    put_be32(out, static_cast<uint32_t>(crc));
}

// An 8-bit RGB PNG of the given rows (each row 3 x width bytes).
bool make_png(int width, int height, const std::vector<uint8_t>& rgb, std::vector<uint8_t>& png) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        auto row = rgb.begin() + static_cast<long>(y) * 3 * width;
        raw.insert(raw.end(), row, row + 3 * width);
    }
    uLongf packed_len = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packed_len);
    if (compress2(packed.data(), &packed_len, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
    packed.resize(packed_len);

    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.assign(signature, signature + 8);
    std::vector<uint8_t> ihdr;
    put_be32(ihdr, static_cast<uint32_t>(width));
    put_be32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
    put_chunk(png, "IHDR", ihdr);
    put_chunk(png, "IDAT", packed);
    put_chunk(png, "IEND", {});
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (print_help(argc, argv, usage_text)) return 0;
    std::string root, model_name, fb_file, out_file, splash;
    for (int i = 1; i < argc;) {
        bool missing = false;
        if (take_option(argc, argv, &i, "--root", &root, &missing) ||
            take_option(argc, argv, &i, "--model", &model_name, &missing) ||
            take_option(argc, argv, &i, "--fb", &fb_file, &missing) ||
            take_option(argc, argv, &i, "--splash", &splash, &missing)) {
            if (missing) return usage();
            continue;
        }
        if (!out_file.empty() || argv[i][0] == '-') return usage();
        out_file = argv[i++];
    }
    if (out_file.empty() || root.empty() == fb_file.empty()) return usage();
    if (!splash.empty() && (root.empty() || (splash != "active" && splash != "default"))) return usage();
    const BOARD_MODEL* m = choose_model("fbdump", model_name, root);
    if (m == nullptr) return 2;

    std::vector<uint8_t> fb;
    if (!splash.empty()) {
        set_board_root(root);
        fb.resize(board_fb_bytes(*m));
        uint64_t offset = splash == "active" ? BOARD_EMMC_SPLASH_ACTIVE : BOARD_EMMC_SPLASH_DEFAULT;
        if (!board_emmc_read(offset, fb.data(), fb.size())) {
            std::fprintf(stderr, "fbdump: cannot read the %s splash area of %s\n", splash.c_str(),
                         board_path("/dev/mmcblk0").c_str());
            return 1;
        }
    } else {
        if (fb_file.empty()) {
            set_board_root(root);
            fb_file = board_path("/dev/fb0");
        }
        std::ifstream in(fb_file, std::ios::binary);
        fb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.eof() && !in) {
            std::fprintf(stderr, "fbdump: cannot read %s\n", fb_file.c_str());
            return 1;
        }
    }
    if (fb.size() < board_fb_bytes(*m)) {
        std::fprintf(stderr, "fbdump: %s holds %zu bytes, a %s frame memory has %zu\n", fb_file.c_str(), fb.size(),
                     m->name, board_fb_bytes(*m));
        return 1;
    }

    std::vector<uint8_t> rgb;
    rgb.reserve(3 * static_cast<size_t>(m->lcd_width) * m->lcd_height);
    for (int y = 0; y < m->lcd_height; ++y) {
        for (int x = 0; x < m->lcd_width; ++x) {
            BOARD_RGB c = board_fb_pixel(*m, fb.data(), x, y);
            rgb.insert(rgb.end(), {c.red, c.green, c.blue});
        }
    }
    std::vector<uint8_t> png;
    if (!make_png(m->lcd_width, m->lcd_height, rgb, png)) {
        std::fprintf(stderr, "fbdump: compression failed\n");
        return 1;
    }
    std::ofstream out(out_file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) {
        std::fprintf(stderr, "fbdump: cannot write %s\n", out_file.c_str());
        return 1;
    }
    return 0;
}
