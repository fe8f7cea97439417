// The LCD frame memory of the host board compared with a golden picture in
// text form (support/text_golden.h, 24-bit colours in its palette): the
// picture's rows as the frame memory shows them, its top-left corner at a
// given LCD point.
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

// Rows of the golden's size at (left, top) of the frame memory in `fb_path`
// in the golden's palette characters ('?' for a colour outside it); empty
// while the frame memory is not complete.
inline std::vector<std::string> fb_golden_rows(const std::string& fb_path, const TextGolden<uint32_t>& g, int left,
                                               int top) {
    std::ifstream in(fb_path, std::ios::binary);
    const std::vector<uint8_t> fb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
    std::vector<std::string> rows;
    if (fb.size() < board_fb_bytes(m)) return rows;
    for (size_t r = 0; r < g.picture.size(); ++r) {
        std::string row;
        for (size_t c = 0; c < g.picture[r].size(); ++c) {
            const BOARD_RGB px = board_fb_pixel(m, fb.data(), left + int(c), top + int(r));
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

// Looks at the frame memory every 50 ms, for at most wait_ms, until the
// region at (left, top) shows the golden picture in the file golden_path.
inline ::testing::AssertionResult fb_shows_golden(const std::string& fb_path, const std::string& golden_path,
                                                  int left, int top, int wait_ms) {
    const TextGolden<uint32_t> g = read_text_golden<uint32_t>(golden_path);
    if (g.picture.empty()) return ::testing::AssertionFailure() << "no golden " << golden_path;
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    std::vector<std::string> rows;
    const bool ok = eventually(
        [&] {
            if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
            last = std::chrono::steady_clock::now();
            rows = fb_golden_rows(fb_path, g, left, top);
            return rows == g.picture;
        },
        wait_ms);
    if (ok) return ::testing::AssertionSuccess();
    std::string text;
    for (const auto& r : rows) text += r + "\n";
    return ::testing::AssertionFailure() << golden_path << " not shown; the frame memory has\n" << text;
}
