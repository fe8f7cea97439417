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
#include "board/tools/tool_png.h"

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
    if (!root.empty() && !is_root_folder("fbdump", root)) return 2;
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
    if (!write_png_file(out_file, m->lcd_width, m->lcd_height, rgb)) {
        std::fprintf(stderr, "fbdump: cannot write %s\n", out_file.c_str());
        return 1;
    }
    return 0;
}
