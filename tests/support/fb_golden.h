// Golden pictures of a region of the LCD frame memory of a host root, in
// the text form of support/text_golden.h with 24-bit colours
// (0xRRGGBB, as board_fb_pixel gives them), and the region as the frame
// memory shows it now in the same characters ('?' for a colour outside the
// palette). The end-to-end suites compare the two; fbdump writes the whole
// LCD as a PNG to look at.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_fb.h"
#include "board/board_models.h"
#include "graphics/font.h"
#include "kernel/model.h"
#include "support/text_golden.h"
#include "support/wait.h"

// A golden picture and the LCD position of its top-left corner.
struct FbGolden : TextGolden<uint32_t> {
    int left = 0, top = 0;
};

// tests/<folder>/golden/<name>_<MODEL>.txt of the source tree.
inline FbGolden read_fb_golden(const std::string& folder, const std::string& name, int left, int top) {
    FbGolden g;
    static_cast<TextGolden<uint32_t>&>(g) = read_text_golden<uint32_t>(
        std::string(PANEL_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name + "_" + PANEL_MODEL_NAME + ".txt");
    g.left = left;
    g.top = top;
    return g;
}

// The error box: the top-right 96 x 32 pixels, six 16 x 16 glyphs drawn
// twice as high, white on black.
inline FbGolden error_box(const std::string& text) {
    FbGolden g;
    g.palette = {{'.', 0x000000}, {'W', 0xFFFFFF}};
    g.left = model::lcd_width - 96;
    g.top = 0;
    for (int y = 0; y < 32; ++y) {
        std::string row;
        for (int x = 0; x < 96; ++x) {
            const uchar* glyph = font_16x16 + (uchar(text[size_t(x / 16)]) - 0x20) * 32;
            const int col = x % 16, line = y / 2;
            row.push_back(glyph[line * 2 + col / 8] & (0x80 >> (col % 8)) ? 'W' : '.');
        }
        g.picture.push_back(row);
    }
    return g;
}

inline std::vector<uint8_t> read_fb_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The golden's region of the frame memory `fb` in the golden's characters;
// empty when the frame memory is shorter than the LCD. Colours outside the
// palette are added to `unknown` when given.
inline std::vector<std::string> fb_region_text(const std::vector<uint8_t>& fb, const FbGolden& g,
                                               std::set<uint32_t>* unknown = nullptr) {
    const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
    std::vector<std::string> rows;
    if (fb.size() < board_fb_bytes(m)) return rows;
    for (size_t r = 0; r < g.picture.size(); ++r) {
        std::string row;
        for (size_t c = 0; c < g.picture[r].size(); ++c) {
            const BOARD_RGB px = board_fb_pixel(m, fb.data(), g.left + int(c), g.top + int(r));
            const uint32_t v = uint32_t(px.red) << 16 | uint32_t(px.green) << 8 | px.blue;
            char ch = '?';
            for (const auto& [k, val] : g.palette)
                if (val == v) ch = k;
            if (ch == '?' && unknown != nullptr) unknown->insert(v);
            row += ch;
        }
        rows.push_back(row);
    }
    return rows;
}

// The region and the colours outside the palette, for a failure message.
inline std::string fb_region_report(const std::vector<std::string>& rows, const std::set<uint32_t>& unknown) {
    std::ostringstream out;
    for (const auto& r : rows) out << r << "\n";
    for (uint32_t v : unknown) out << "outside the palette: 0x" << std::hex << v << std::dec << "\n";
    return out.str();
}

// The region of `fb` written as a golden picture in text form, the
// golden's palette kept and every other colour given the next free
// character: what a reviewed golden is made from.
inline std::string fb_region_as_golden(const std::vector<uint8_t>& fb, const FbGolden& g) {
    const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
    std::ostringstream out;
    if (fb.size() < board_fb_bytes(m)) return {};
    std::map<uint32_t, char> chars;
    for (const auto& [k, v] : g.palette) chars[v] = k;
    const std::string spare = "abcdefhijklmnopqrstuvwxyz0123456789";
    size_t next = 0;
    std::vector<std::string> rows;
    for (size_t r = 0; r < g.picture.size(); ++r) {
        std::string row;
        for (size_t c = 0; c < g.picture[r].size(); ++c) {
            const BOARD_RGB px = board_fb_pixel(m, fb.data(), g.left + int(c), g.top + int(r));
            const uint32_t v = uint32_t(px.red) << 16 | uint32_t(px.green) << 8 | px.blue;
            if (chars.count(v) == 0) {
                while (next < spare.size() && g.palette.count(spare[next]) != 0) ++next;
                chars[v] = next < spare.size() ? spare[next++] : '?';
            }
            row += chars[v];
        }
        rows.push_back(row);
    }
    out << "# LCD (" << g.left << "," << g.top << ") of " << PANEL_MODEL_NAME << "\n";
    for (const auto& [v, k] : chars) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%06x", v);
        out << "palette " << k << " " << hex << "\n";
    }
    out << "picture\n";
    for (const auto& r : rows) out << r << "\n";
    return out.str();
}

// Looks at the frame memory file every 50 ms until the golden's region
// matches it; the failure shows the region as it was last seen and writes
// it as a golden to <build>/golden-new/<name>_<MODEL>.txt for review.
inline ::testing::AssertionResult fb_shows(const std::string& fb_path, const FbGolden& g, const std::string& name,
                                           int wait_ms) {
    if (g.picture.empty()) return ::testing::AssertionFailure() << "no golden " << name;
    std::vector<std::string> now;
    std::set<uint32_t> unknown;
    const bool ok = eventually(
        [&] {
            unknown.clear();
            now = fb_region_text(read_fb_file(fb_path), g, &unknown);
            if (now == g.picture) return true;
            usleep(50000);
            return false;
        },
        wait_ms);
    if (ok) return ::testing::AssertionSuccess();
    const std::string dir = std::string(PANEL_BUILD_DIR) + "/golden-new";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/" + name + "_" + PANEL_MODEL_NAME + ".txt") << fb_region_as_golden(read_fb_file(fb_path), g);
    return ::testing::AssertionFailure() << name << " not shown; the frame memory has\n"
                                         << fb_region_report(now, unknown);
}

// A condition on one copy of the LCD frame memory, named for a failure
// message: a pixel's colour, a count of pixels in a region, a region.
struct FbCheck {
    std::string what;
    std::function<bool(const std::vector<uint8_t>&)> holds;
};

// The pixel (x, y) of the LCD shows the 24-bit colour `rgb` (0xRRGGBB).
inline FbCheck fb_pixel_is(int x, int y, uint32_t rgb) {
    char what[64];
    std::snprintf(what, sizeof what, "pixel (%d,%d) 0x%06x", x, y, rgb);
    return {what, [=](const std::vector<uint8_t>& fb) {
                const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
                if (fb.size() < board_fb_bytes(m)) return false;
                const BOARD_RGB px = board_fb_pixel(m, fb.data(), x, y);
                return (uint32_t(px.red) << 16 | uint32_t(px.green) << 8 | px.blue) == rgb;
            }};
}

// Reads the frame memory file until every check holds in one and the same
// copy of it, within `wait_ms`; the failure names the checks that did not
// hold in the last copy. A picture is waited for as a whole: waiting for
// one pixel and then reading the others at once would catch a picture the
// panel is still drawing or flushing, most of all on a busy machine.
inline ::testing::AssertionResult fb_holds(const std::string& fb_path, const std::vector<FbCheck>& checks,
                                           int wait_ms) {
    std::vector<std::string> failing;
    const bool ok = eventually(
        [&] {
            const std::vector<uint8_t> fb = read_fb_file(fb_path);
            failing.clear();
            for (const FbCheck& c : checks)
                if (!c.holds(fb)) failing.push_back(c.what);
            if (failing.empty()) return true;
            usleep(20000);  // a copy of the whole LCD a look: not too often
            return false;
        },
        wait_ms);
    if (ok) return ::testing::AssertionSuccess();
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << "not shown within " << wait_ms << " ms:";
    for (const std::string& w : failing) r << "\n  " << w;
    return r;
}
