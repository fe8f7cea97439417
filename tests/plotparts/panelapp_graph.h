// What the end-to-end line-graph tests share: panelapp with the ZB driver
// against the ZB PLC simulator (ZbPanelapp), line records of 0-100 for the
// screen builder, and golden pictures of a region of the LCD frame memory
// (tests/plotparts/golden/<name>_<model>.txt), looked for until the
// line-graph thread has drawn them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_fb.h"
#include "board/board_models.h"
#include "history/history_config.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "support/text_golden.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"

namespace graphe2e {

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int WAIT_MS = 60000;
constexpr sf::Rgb kBlue = PANEL_RGB565 ? sf::Rgb{0, 0, 31} : sf::Rgb{0, 0, 3};
constexpr sf::Rgb kRed = PANEL_RGB565 ? sf::Rgb{31, 0, 0} : sf::Rgb{0, 0, 0x30};
constexpr sf::Rgb kGreen = PANEL_RGB565 ? sf::Rgb{0, 63, 0} : sf::Rgb{0, 0, 0x0C};

// D`addr` of ZB unit 1 as a screen part names it.
inline sf::Dev sdev(uint32_t addr) {
    sf::Dev d;
    d.station = 1;
    d.type = histcfg::D_WORD;
    d.addr = addr;
    return d;
}

// A line of a graph: a thin line or a bar, 0-100.
inline void line_record(sf::Part& p, bool lump, bool bar, sf::Rgb colour, uint32_t block, uint8_t format) {
    p.u8(1).text("c");
    if (bar) {
        p.u8(16).u8(10).rgb(colour).rgb(colour).u8(0);
    } else {
        p.u8(0).rgb(colour).u8(0);
    }
    if (lump) p.dev(sdev(block));
    p.u8(format);
    if (format == 129) {
        p.u8(9).u32(100).u8(9).u32(0);
    } else {
        p.u8(8).u16(100).u8(8).u16(0);
    }
    p.reverse_normal(0).reverse_condition(0);
}

// A golden picture of the frame memory (24-bit colours) and where its
// top-left corner lies on the LCD.
struct RgbGolden : TextGolden<uint32_t> {
    int left = 0, top = 0;
};

inline RgbGolden read_rgb_golden(const std::string& name, int left, int top) {
    RgbGolden g;
    static_cast<TextGolden<uint32_t>&>(g) = read_text_golden<uint32_t>(
        std::string(PANEL_SOURCE_DIR) + "/tests/plotparts/golden/" + name + "_" + PANEL_MODEL_NAME + ".txt");
    g.left = left;
    g.top = top;
    return g;
}

class PanelGraph : public ZbPanelapp {
protected:
    // Rows of the golden region as the frame memory shows them now ('?'
    // for a colour outside the palette).
    std::vector<std::string> shown(const RgbGolden& g) {
        std::ifstream in(root.path("/dev/fb0"), std::ios::binary);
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
    ::testing::AssertionResult shows(const std::string& name, int left, int top) {
        const RgbGolden g = read_rgb_golden(name, left, top);
        if (g.picture.empty()) return ::testing::AssertionFailure() << "no golden " << name;
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        std::vector<std::string> now;
        const bool ok = eventually(
            [&] {
                if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
                last = std::chrono::steady_clock::now();
                now = shown(g);
                return now == g.picture;
            },
            WAIT_MS);
        if (ok) return ::testing::AssertionSuccess();
        std::string text;
        for (const auto& r : now) text += r + "\n";
        return ::testing::AssertionFailure() << name << " not shown; the frame memory has\n" << text;
    }
};

}  // namespace graphe2e
