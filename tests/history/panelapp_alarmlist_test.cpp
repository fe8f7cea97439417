// End to end: alarm lists on a user screen of panelapp (ZB driver, its
// serial port a pseudo-terminal served by the ZB PLC simulator, RTC held).
// The screen holds one list part of mode 0, 1 or 2 built from the part
// record format; alarm bits change in the simulator, touches come from
// panelsim, and the LCD frame memory shows the rows, separators and the
// cursor where the list geometry puts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "support/test_root.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "zbsim.h"

namespace {

constexpr int WAIT_MS = 60000;
constexpr uint8_t D_WORD = 0x26;
constexpr uint32_t ALARM_BITS = 200;  // D200-D201, group 0's 20 bits
constexpr uint32_t OCCUR_BITS = 220;  // D220, the occurring list's bits

FileDev plc(uint8_t type, uint32_t addr) {
    return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr};
}
screenfile::Dev part_dev(uint8_t type, uint32_t addr) {
    return kOldForm ? screenfile::Dev{0, 0, 1, type, addr} : screenfile::Dev{0, 0, 1, type, addr};
}

// Alarm group 0 watches D200 (20 bits, alarm while on), keeps all three
// statuses and holds 8 records.
std::vector<uint8_t> list_config() {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0x81).dev(plc(D_WORD, 300));  // control device D300-D301
    f.name("alarms").dev(plc(D_WORD, ALARM_BITS)).u16(20).u8(1).u8(0x07).dev(plc(D_WORD, 0)).u16(8);
    f.u32(0).u8(0);  // no line history
    f.end();
    return f.finish();
}

// Colours: one channel each on the 64-colour models (the third byte is the
// colour code) and distinct in RGB565.
constexpr RGB OCCUR_TEXT{0, 0, 0x30};
constexpr RGB RETURN_TEXT{0, 0, 0x0C};
constexpr RGB CHECK_TEXT{0, 0, 0x03};
constexpr RGB BACK{0, 0, 0x3F};
constexpr RGB FRAME{0, 0, 0x00};
screenfile::Rgb sf(RGB c) { return {c.red, c.green, c.blue}; }

// A list part of three rows at LCD (20, 180), 300 x 103, frame with
// separators, 20 alarms without message bitmaps.
std::vector<uint8_t> list_part(uint8_t mode) {
    const auto form = kOldForm ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    screenfile::Part p(50, form);
    p.u16(0).u8(2).text("AL").u8(0).u8(mode);
    const uint16_t n = 20;
    if (mode == 0) {
        p.u8(0).u16(n).u8(1).u8(1).u8(7);  // group 0, date and time format 1, all events
        p.rgb(sf(OCCUR_TEXT)).rgb(sf(RETURN_TEXT)).rgb(sf(CHECK_TEXT)).rgb(sf(BACK));
        for (int b = 0; b < 3; ++b) p.u16(0).u16(0);  // no event captions
        p.u8(0);
        p.fill(18 * 3, 'e');
        p.u8(0).u8(0);
    } else if (mode == 1) {
        p.u8(0).u16(n).u8(1).rgb(sf(OCCUR_TEXT)).rgb(sf(BACK));
    } else {
        p.dev(part_dev(D_WORD, OCCUR_BITS)).u16(16).u8(1).rgb(sf(OCCUR_TEXT)).rgb(sf(BACK));
    }
    p.u8(20).u8(3).u8(1).u8(2).u8(0).u8(0).u8(0).u8(2).rgb(sf(FRAME));
    p.u8(0).u16(20).u16(180).u16(300).u16(103).u8(0);
    const uint16_t points = mode == 2 ? 16 : n;
    for (uint16_t i = 0; i < points; ++i) {
        p.u32(0).u16(0).u16(0).u8(1).u16(0x0001);
        p.u8(0).u8(1).text("m");
        p.u16(0);
    }
    return p.end();
}

std::vector<uint8_t> list_screen(uint8_t mode) {
    const auto form = kOldForm ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    screenfile::ScreenFile s(0, form);
    s.add_part(list_part(mode));
    return s.bytes();
}

// LCD geometry of that list: rows of 33 lines at 77, 113 and 148 (36 and
// 35 apart), separators at 111 and 147, the frame 18..322 x 75..182.
constexpr int ROW_TOP[4] = {0, 77, 113, 148};
constexpr int SEPARATOR[2] = {111, 147};
constexpr int FRAME_LEFT = 18, FRAME_RIGHT = 322, FRAME_TOP = 75, FRAME_BOTTOM = 182;

class PanelAlarmList : public ZbPanelapp {
protected:
    void start_with(uint8_t mode) {
        root.write_file("/qv/data/user/02-04-00000000", list_config());
        root.write_file("/qv/data/user/02-00-00000000", list_screen(mode));
        ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:09", "hold"}), 0);
        ASSERT_TRUE(start_panel());
    }
    // One pixel of a copy of the LCD frame memory.
    static FBMEM pixel(const std::vector<uint8_t>& fb, int x, int y) {
        const size_t at = size_t(y) * canvas_geometry::lcd_stride + (PANEL_RGB565 ? size_t(x) * 2 : size_t(x & ~1));
        if (at + 1 >= fb.size()) return FBMEM(0xFFFF);
        const uint16_t w = uint16_t(fb[at] | fb[at + 1] << 8);
        if constexpr (PANEL_RGB565) return FBMEM(w);
        return FBMEM((x & 1) ? (w >> 6) & 0x3F : w & 0x3F);
    }
    FBMEM lcd(int x, int y) { return pixel(root.read_file("/dev/fb0"), x, y); }
    void touch(int x, int y) {
        ASSERT_EQ(panelsim({"--model", model::name, "touch", std::to_string(x), std::to_string(y)}), 0);
    }
    // The finger lifts; a few read cycles later the panel has seen it.
    void release() {
        ASSERT_EQ(panelsim({"--model", model::name, "release"}), 0);
        ASSERT_TRUE(reads_of(ALARM_BITS, 3));
    }
    static FBMEM code(RGB c) { return rgb_to_fbmem(&c); }
    static FBMEM inverted(RGB c) { return FBMEM(~code(c) & (PANEL_RGB565 ? 0xFFFF : 0x3F)); }
    // Pixels of colour c in the first 128 columns (the date column) of row r.
    int text_pixels(int row, RGB c) {
        const std::vector<uint8_t> fb = root.read_file("/dev/fb0");
        int n = 0;
        for (int y = ROW_TOP[row]; y < ROW_TOP[row] + 32; ++y)
            for (int x = 20; x < 148; ++x) n += pixel(fb, x, y) == code(c) ? 1 : 0;
        return n;
    }
    // The blank top-left pixel of row r's band.
    FBMEM row_spot(int row) { return lcd(20, ROW_TOP[row]); }
    bool shows(int row, FBMEM value) {
        return eventually([&] { return row_spot(row) == value; }, WAIT_MS);
    }
    void set_bit(uint32_t word, int bit, bool on) {
        uint16_t w = sim.get_word(zbsim::DATA_D, word);
        w = uint16_t(on ? w | (1u << bit) : w & ~(1u << bit));
        sim.set_word(zbsim::DATA_D, word, w);
    }
    void frame_drawn() {
        ASSERT_TRUE(eventually([&] { return lcd(FRAME_LEFT, 120) == code(FRAME); }, WAIT_MS));
        EXPECT_EQ(lcd(FRAME_RIGHT, 120), code(FRAME));
        EXPECT_EQ(lcd(200, FRAME_TOP), code(FRAME));
        EXPECT_EQ(lcd(200, FRAME_BOTTOM), code(FRAME));
        for (int y : SEPARATOR) EXPECT_EQ(lcd(200, y), code(FRAME)) << y;
        // Inside the frame, above row 1 and between the bands: background.
        EXPECT_EQ(lcd(200, FRAME_TOP + 1), code(BACK));
        EXPECT_EQ(lcd(200, ROW_TOP[3] - 2), code(BACK));
    }
};

TEST_F(PanelAlarmList, HistoryByTimeShowsRecordsAndTheTouchedCursor) {
    start_with(0);
    if (!ready()) return;
    frame_drawn();
    // Records newest first: bit 17 occurred, bit 3 recovered, bit 3 occurred.
    set_bit(ALARM_BITS, 3, true);
    ASSERT_TRUE(eventually([&] { return text_pixels(1, OCCUR_TEXT) > 0; }, WAIT_MS));
    set_bit(ALARM_BITS, 3, false);
    ASSERT_TRUE(eventually([&] { return text_pixels(1, RETURN_TEXT) > 0; }, WAIT_MS));
    set_bit(ALARM_BITS + 1, 1, true);
    ASSERT_TRUE(eventually([&] { return text_pixels(3, OCCUR_TEXT) > 0; }, WAIT_MS));
    EXPECT_GT(text_pixels(1, OCCUR_TEXT), 0);
    EXPECT_GT(text_pixels(2, RETURN_TEXT), 0);
    EXPECT_EQ(text_pixels(2, OCCUR_TEXT), 0);

    // A touch on row 2 inverts it; a second touch takes the cursor away.
    touch(100, 130);
    EXPECT_TRUE(shows(2, inverted(BACK)));
    EXPECT_EQ(row_spot(1), code(BACK));
    EXPECT_EQ(row_spot(3), code(BACK));
    release();
    touch(100, 130);
    EXPECT_TRUE(shows(2, code(BACK)));
    release();
}

TEST_F(PanelAlarmList, FrequencyListCountsOccurrences) {
    start_with(1);
    if (!ready()) return;
    frame_drawn();
    set_bit(ALARM_BITS, 5, true);
    ASSERT_TRUE(eventually([&] { return text_pixels(1, OCCUR_TEXT) > 0; }, WAIT_MS));
    EXPECT_EQ(text_pixels(2, OCCUR_TEXT), 0);
    EXPECT_EQ(row_spot(2), code(BACK));
}

TEST_F(PanelAlarmList, OccurringListFollowsTheWatchedBits) {
    start_with(2);
    if (!ready()) return;
    frame_drawn();
    // Points 1 and 4 on: two rows in the rows' background; no message
    // bitmaps, so only the band shows.
    set_bit(OCCUR_BITS, 1, true);
    set_bit(OCCUR_BITS, 4, true);
    ASSERT_TRUE(reads_of(OCCUR_BITS, 3));
    // Touch row 2, then point 4 goes off: the selected row vanishes and is
    // cleared, no cursor remains.
    touch(100, 130);
    ASSERT_TRUE(shows(2, inverted(BACK)));
    release();
    set_bit(OCCUR_BITS, 4, false);
    EXPECT_TRUE(shows(2, code(BACK)));
    EXPECT_EQ(row_spot(1), code(BACK));
}

}  // namespace
