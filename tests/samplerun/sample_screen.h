// What the sample project's screen 1 looks like in the LCD frame memory:
// the colours its parts use, one colour over a rectangle, and a text in the
// 8x16 font, white on black, as the data display draws it.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_fb.h"
#include "board/board_models.h"
#include "graphics/font.h"
#include "kernel/model.h"
#include "support/programs.h"
#include "support/test_root.h"

namespace sample_screen {

// A file's bytes as text; empty when it cannot be read.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// panelsim on the root with the words; its exit status.
inline int panelsim(const TestRoot& root, const std::vector<std::string>& words) {
    std::vector<std::string> args = {"--root", root.dir()};
    args.insert(args.end(), words.begin(), words.end());
    return run_program(PANELSIM_PATH, args).exit_code();
}

// The sample project for `plc` (none: mksample's default) made in
// `sample_dir`, and a root made by mkroot at `root` with its three files;
// a failure of either as a failed assertion.
inline void make_sample_root(const TestRoot& root, const std::string& sample_dir, const std::string& plc = "") {
    std::vector<std::string> args = {"--model", PANEL_MODEL_NAME};
    if (!plc.empty()) args.insert(args.end(), {"--plc", plc});
    args.push_back(sample_dir);
    ProgramRun gen = run_program(MKSAMPLE_PATH, args);
    ASSERT_EQ(gen.exit_code(), 0) << gen.out << gen.err;
    ProgramRun mk = run_program(MKROOT_PATH, {"--model", PANEL_MODEL_NAME, "--root", root.dir(), "--sample", sample_dir});
    ASSERT_EQ(mk.exit_code(), 0) << mk.out << mk.err;
    // The configuration, screen 1 and the plug-in as driver file 0.
    ASSERT_NE(mk.out.find("3 sample files copied"), std::string::npos) << mk.out;
}

// The test's programs stopped (SIGTERM, then waited for) and the sample
// folder removed.
inline void end_sample_run(std::initializer_list<pid_t*> programs, const std::string& sample_dir) {
    for (pid_t* p : programs) {
        if (*p <= 0) continue;
        kill(*p, SIGTERM);
        waitpid(*p, nullptr, 0);
        *p = -1;
    }
    std::error_code ec;
    if (!sample_dir.empty()) std::filesystem::remove_all(sample_dir, ec);
}

// The LCD's frame memory as the root's stand-in holds it now.
inline std::vector<uint8_t> frame(const TestRoot& root) {
    const std::string s = read_text(root.path("/dev/fb0"));
    return std::vector<uint8_t>(s.begin(), s.end());
}

enum class Colour { other, black, grey, green, blue, white };

inline Colour colour_of(const BOARD_RGB& c) {
    auto is = [&](int r, int g, int b) { return c.red == r && c.green == g && c.blue == b; };
    if (is(0, 0, 0)) return Colour::black;
    if (is(170, 170, 170)) return Colour::grey;  // code 0x2A: two of three levels on each channel
    if (is(0, 255, 0)) return Colour::green;
    if (is(0, 0, 255)) return Colour::blue;
    if (is(255, 255, 255)) return Colour::white;
    return Colour::other;
}

// The colour every pixel of the LCD rectangle has, else other.
inline Colour area(const std::vector<uint8_t>& fb, int x0, int y0, int x1, int y1) {
    const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
    if (fb.size() < board_fb_bytes(m)) return Colour::other;
    const Colour first = colour_of(board_fb_pixel(m, fb.data(), x0, y0));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (colour_of(board_fb_pixel(m, fb.data(), x, y)) != first) return Colour::other;
    return first;
}

// The glyph c in 8x16, white on black, with its bottom-left pixel at
// (x, bottom).
inline bool shows_glyph(const std::vector<uint8_t>& fb, char c, int x, int bottom) {
    const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
    if (fb.size() < board_fb_bytes(m)) return false;
    const uchar* glyph = FONT_ADDRESS(font_8x16, uchar(c), 16);
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 8; ++col) {
            const Colour want = (glyph[row] & (0x80 >> col)) ? Colour::white : Colour::black;
            if (colour_of(board_fb_pixel(m, fb.data(), x + col, bottom - 15 + row)) != want) return false;
        }
    return true;
}

// `text` in 8x16 glyphs, white on black, with its bottom-left pixel at
// (x, bottom).
inline bool shows_text(const std::vector<uint8_t>& fb, const std::string& text, int x, int bottom) {
    for (size_t i = 0; i < text.size(); ++i)
        if (!shows_glyph(fb, text[i], x + int(i) * 8, bottom)) return false;
    return true;
}

// The number a data display of `digits` places at (x, bottom) shows (blanks
// and digits, white on black), or "" when the place shows no such text
// (another screen, a message over it, nothing drawn yet).
inline std::string shown_number(const std::vector<uint8_t>& fb, int digits, int x, int bottom) {
    std::string out;
    for (int i = 0; i < digits; ++i) {
        char found = 0;
        for (char c : std::string(" 0123456789-"))
            if (shows_glyph(fb, c, x + i * 8, bottom)) {
                found = c;
                break;
            }
        if (found == 0) return "";
        out += found;
    }
    return out;
}

}  // namespace sample_screen
