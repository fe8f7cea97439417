// Golden pictures (text form, support/text_golden.h) of a region of the LCD
// frame memory of a host root: the region as the frame memory shows it
// now, and a wait until it shows the golden picture. Colours are compared
// as 24-bit values, decoded as fbdump decodes the model's frame memory.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_fb.h"
#include "board/board_models.h"
#include "kernel/model.h"
#include "support/text_golden.h"
#include "support/wait.h"

// A golden picture and where its top-left corner lies on the LCD.
struct FbGolden : TextGolden<uint32_t> {
    int left = 0, top = 0;
};

// The golden file "<dir>/<name>_<model>.txt" below the source tree.
inline FbGolden read_fb_golden(const std::string& dir, const std::string& name, int left, int top) {
    FbGolden g;
    static_cast<TextGolden<uint32_t>&>(g) = read_text_golden<uint32_t>(std::string(PANEL_SOURCE_DIR) + "/" + dir +
                                                                       "/" + name + "_" + PANEL_MODEL_NAME + ".txt");
    g.left = left;
    g.top = top;
    return g;
}

// Rows of the golden region as the frame memory file shows it now ('?' for
// a colour outside the palette; nothing while the file is short).
inline std::vector<std::string> shown_fb_region(const std::string& fb_path, const FbGolden& g) {
    std::ifstream in(fb_path, std::ios::binary);
    const std::vector<uint8_t> fb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
            row += ch;
        }
        rows.push_back(row);
    }
    return rows;
}

// Looks at the frame memory every 50 ms until the region matches.
inline ::testing::AssertionResult fb_shows(const std::string& fb_path, const FbGolden& g, const std::string& name,
                                           int wait_ms) {
    if (g.picture.empty()) return ::testing::AssertionFailure() << "no golden " << name;
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    std::vector<std::string> now;
    const bool ok = eventually(
        [&] {
            if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
            last = std::chrono::steady_clock::now();
            now = shown_fb_region(fb_path, g);
            return now == g.picture;
        },
        wait_ms);
    if (ok) return ::testing::AssertionSuccess();
    std::string text;
    for (const auto& r : now) text += r + "\n";
    return ::testing::AssertionFailure() << name << " not shown; the frame memory has\n" << text;
}
