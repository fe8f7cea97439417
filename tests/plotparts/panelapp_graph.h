// What the end-to-end line-graph tests share: panelapp with the ZB driver
// against the ZB PLC simulator (ZbPanelapp), line records of 0-100 for the
// screen builder, and golden pictures of a region of the LCD frame memory
// (tests/plotparts/golden/<name>_<model>.txt), looked for until the
// line-graph thread has drawn them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history_config.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "support/fb_golden.h"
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

class PanelGraph : public ZbPanelapp {
protected:
    // Looks at the frame memory until the golden's region matches
    // (support/fb_golden.h).
    ::testing::AssertionResult shows(const std::string& name, int left, int top) {
        return fb_shows(root.path("/dev/fb0"), read_fb_golden("plotparts", name, left, top), name, WAIT_MS);
    }
};

}  // namespace graphe2e
