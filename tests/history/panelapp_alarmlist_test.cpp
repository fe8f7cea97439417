// End to end: alarm lists on a user screen of panelapp (ZB driver, its
// serial port a pseudo-terminal served by the ZB PLC simulator, RTC held).
// The screen holds one list part of mode 0, 1 or 2 built from the part
// record format; alarm bits change in the simulator, touches come from
// panelsim, and the LCD frame memory shows the rows, separators and the
// cursor where the list geometry puts them, and each list as its golden
// picture (tests/history/golden) says. The list's key switches move the
// cursor and the page, acknowledge and delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "config/config_file.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "support/fb_golden.h"
#include "support/list_key.h"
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
// The panel model code of this build's portrait variant.
constexpr unsigned PORTRAIT_HMX = PANEL_MODEL == MODEL_QV350 ? 177 : PANEL_MODEL == MODEL_QV310 ? 186 : 201;
// Top-left corner of the portrait golden in the frame memory (the LCD's
// own, landscape, pixels).
constexpr int PORTRAIT_REGION[2] = {PANEL_MODEL == MODEL_QV350 ? 612 : 448, PANEL_MODEL == MODEL_QV350 ? 12 : 0};

std::vector<uint8_t> list_config(unsigned type_hmx = model::zef_code) {
    ConfigFile f;
    zb_config_head(f, type_hmx);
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

// The guidance window: framed, 200 x 60 with LCD (40, 71) top left (the
// record gives the bottom row, 130), over the list's first two rows.
constexpr RGB GUIDE_BACK{0, 0, 0x2A};
constexpr RGB GUIDE_FRAME{0, 0, 0x15};

// A list part of three rows at LCD (20, 180), 300 x 103, frame with
// separators, 20 alarms without message bitmaps; with `guide`, a guidance
// window and a one-letter guidance text per alarm.
std::vector<uint8_t> list_part(uint8_t mode, bool guide = false) {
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
    p.u8(0).u16(20).u16(180).u16(300).u16(103).u8(guide ? 1 : 0);
    if (guide) {
        p.u8(10).u8(3).u8(1).rgb({0, 0, 0}).rgb(sf(GUIDE_BACK)).u8(1).rgb(sf(GUIDE_FRAME)).u8(1);
        p.u16(40).u16(130).u16(200).u16(60);
    }
    const uint16_t points = mode == 2 ? 16 : n;
    for (uint16_t i = 0; i < points; ++i) {
        p.u32(0).u16(0).u16(0).u8(1).u16(0x0001);
        p.u8(0).u8(1).text("m");
        p.u16(0);
        if (guide) p.u8(1).u16(0x0001).u8(0).u16(1).text("g");
    }
    return p.end();
}

// The list's key switches beside it, x 340..379: line up, line down, page
// up, page down, acknowledge, delete, 30 lines high from y 10, 38 apart.
constexpr uint8_t KEY_CODES[] = {10, 42, 26, 58, 74, 106};
constexpr int KEY_LEFT = 340, KEY_WIDTH = 40, KEY_HEIGHT = 30;
int key_top(int i) { return 10 + 38 * i; }
// The guidance key (90) in a second column, x 390..429, level with the first.
constexpr int GUIDE_KEY_LEFT = 390;

std::vector<uint8_t> list_screen(uint8_t mode, bool keys = false, bool guide = false) {
    const auto form = kOldForm ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    screenfile::ScreenFile s(0, form);
    s.add_part(list_part(mode, guide));
    if (guide) s.add_part(list_key_part(form, 90, GUIDE_KEY_LEFT, key_top(0), KEY_WIDTH, KEY_HEIGHT));
    if (keys)
        for (int i = 0; i < 6; ++i) s.add_part(list_key_part(form, KEY_CODES[i], KEY_LEFT, key_top(i), KEY_WIDTH, KEY_HEIGHT));
    return s.bytes();
}

// LCD geometry of that list: rows of 33 lines at 77, 113 and 148 (36 and
// 35 apart), separators at 111 and 147, the frame 18..322 x 75..182.
constexpr int ROW_TOP[4] = {0, 77, 113, 148};
constexpr int SEPARATOR[2] = {111, 147};
constexpr int FRAME_LEFT = 18, FRAME_RIGHT = 322, FRAME_TOP = 75, FRAME_BOTTOM = 182;

class PanelAlarmList : public ZbPanelapp {
protected:
    void start_with(uint8_t mode, bool keys = false, unsigned type_hmx = model::zef_code, bool guide = false) {
        root.write_file("/qv/data/user/02-04-00000000", list_config(type_hmx));
        root.write_file("/qv/data/user/02-00-00000000", list_screen(mode, keys, guide));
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
    static int text_pixels(const std::vector<uint8_t>& fb, int row, RGB c) {
        int n = 0;
        for (int y = ROW_TOP[row]; y < ROW_TOP[row] + 32; ++y)
            for (int x = 20; x < 148; ++x) n += pixel(fb, x, y) == code(c) ? 1 : 0;
        return n;
    }
    int text_pixels(int row, RGB c) { return text_pixels(root.read_file("/dev/fb0"), row, c); }
    // Conditions on one copy of the LCD, all waited for together
    // by lcd_holds: the pixel (x, y) shows `value`; row r's date column
    // holds text of colour c, or none; row r's band shows `value`.
    static FbCheck at(int x, int y, FBMEM value) {
        return {"pixel (" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(value),
                [=](const std::vector<uint8_t>& fb) { return pixel(fb, x, y) == value; }};
    }
    static FbCheck text_in(int row, RGB c) {
        return {"text in row " + std::to_string(row),
                [=](const std::vector<uint8_t>& fb) { return text_pixels(fb, row, c) > 0; }};
    }
    static FbCheck no_text_in(int row, RGB c) {
        return {"no text in row " + std::to_string(row),
                [=](const std::vector<uint8_t>& fb) { return text_pixels(fb, row, c) == 0; }};
    }
    // The blank top-left pixel of row r's band.
    static FbCheck band(int row, FBMEM value) { return at(20, ROW_TOP[row], value); }
    ::testing::AssertionResult lcd_holds(const std::vector<FbCheck>& checks) {
        return fb_holds(root.path("/dev/fb0"), checks, WAIT_MS);
    }
    bool shows(int row, FBMEM value) { return lcd_holds({band(row, value)}); }
    void set_bit(uint32_t word, int bit, bool on) {
        uint16_t w = sim.get_word(zbsim::DATA_D, word);
        w = uint16_t(on ? w | (1u << bit) : w & ~(1u << bit));
        sim.set_word(zbsim::DATA_D, word, w);
    }
    // The list's frame and rows (LCD x 16..325, y 73..184) as the golden
    // picture `name` says.
    // fbdump's PNG of the LCD beside it in the build tree, to look at.
    ::testing::AssertionResult golden(const std::string& name) {
        auto r = fb_shows(root.path("/dev/fb0"), read_fb_golden("history", name, 16, 73), name, WAIT_MS);
        dump_png(name);
        return r;
    }
    void dump_png(const std::string& name) {
        const std::string png = std::string(PANEL_BUILD_DIR) + "/tests/history/" + name + "-" + model::name + ".png";
        wait_program(run(FBDUMP_PATH, {"--root", root.dir(), "--model", model::name, png}));
    }
    // Key i of KEY_CODES pressed and released.
    void press_key(int i) {
        touch(KEY_LEFT + 10, key_top(i) + 10);
        ASSERT_TRUE(reads_of(ALARM_BITS, 3));
        release();
    }
    // The guided list with its keys and `records` records (bits 3, 4 ...)
    // shown.
    void start_guided(int records) {
        start_with(0, true, model::zef_code, true);
        if (!ready()) return;
        frame_drawn();
        for (int b = 0; b < records; ++b) set_bit(ALARM_BITS, 3 + b, true);
        ASSERT_TRUE(eventually([&] { return text_pixels(records, OCCUR_TEXT) > 0; }, WAIT_MS));
    }
    void press_guide_key() {
        touch(GUIDE_KEY_LEFT + 10, key_top(0) + 10);
        ASSERT_TRUE(reads_of(ALARM_BITS, 3));
        release();
    }
    // The window x 40..239, y 71..130, a border one pixel around it in the
    // window's colour, the frame one pixel around that; row 1's start left
    // of it still selected, row 2 beside it.
    ::testing::AssertionResult guide_open() {
        std::vector<FbCheck> checks;
        for (auto [x, y] : {std::pair{100, 120}, {239, 120}, {39, 120}, {240, 120}, {100, 70}, {100, 131}, {100, 100}})
            checks.push_back(at(x, y, code(GUIDE_BACK)));
        for (auto [x, y] : {std::pair{38, 120}, {241, 120}, {100, 69}, {100, 132}})
            checks.push_back(at(x, y, code(GUIDE_FRAME)));
        checks.push_back(at(250, 120, code(BACK)));
        checks.push_back(band(1, inverted(BACK)));
        return lcd_holds(checks);
    }
    // Pixels of the window's colours where it lies with its borders (x
    // 38..241, y 69..132).
    static int guide_pixels(const std::vector<uint8_t>& fb) {
        int n = 0;
        for (int y = 69; y <= 132; ++y)
            for (int x = 38; x <= 241; ++x) {
                const FBMEM c = pixel(fb, x, y);
                n += c == code(GUIDE_BACK) || c == code(GUIDE_FRAME) ? 1 : 0;
            }
        return n;
    }
    static FbCheck guide_gone() {
        return {"no window", [](const std::vector<uint8_t>& fb) { return guide_pixels(fb) == 0; }};
    }
    // The list (x 16..325, y 73..184) in the frame memory.
    std::vector<FBMEM> list_region() { return list_region(root.read_file("/dev/fb0")); }
    static std::vector<FBMEM> list_region(const std::vector<uint8_t>& fb) {
        std::vector<FBMEM> r;
        for (int y = 73; y <= 184; ++y)
            for (int x = 16; x <= 325; ++x) r.push_back(pixel(fb, x, y));
        return r;
    }
    // The cursor is on `row` (0: none) and on no other row.
    static std::vector<FbCheck> cursor_checks(int row) {
        std::vector<FbCheck> checks;
        for (int r = 1; r <= 3; ++r) {
            const FbCheck b = band(r, inverted(BACK));
            checks.push_back({(r == row ? "cursor on row " : "no cursor on row ") + std::to_string(r),
                              [b, on = r == row](const std::vector<uint8_t>& fb) { return b.holds(fb) == on; }});
        }
        return checks;
    }
    ::testing::AssertionResult cursor_on(int row) { return lcd_holds(cursor_checks(row)); }
    void frame_drawn() {
        std::vector<FbCheck> checks = {at(FRAME_LEFT, 120, code(FRAME)), at(FRAME_RIGHT, 120, code(FRAME)),
                                       at(200, FRAME_TOP, code(FRAME)), at(200, FRAME_BOTTOM, code(FRAME))};
        for (int y : SEPARATOR) checks.push_back(at(200, y, code(FRAME)));
        // Inside the frame, above row 1 and between the bands: background.
        checks.push_back(at(200, FRAME_TOP + 1, code(BACK)));
        checks.push_back(at(200, ROW_TOP[3] - 2, code(BACK)));
        ASSERT_TRUE(lcd_holds(checks));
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
    ASSERT_TRUE(lcd_holds({text_in(3, OCCUR_TEXT), text_in(1, OCCUR_TEXT), text_in(2, RETURN_TEXT),
                           no_text_in(2, OCCUR_TEXT)}));
    EXPECT_TRUE(golden("list_time"));

    // A touch on row 2 inverts it; a second touch takes the cursor away.
    touch(100, 130);
    EXPECT_TRUE(lcd_holds({band(2, inverted(BACK)), band(1, code(BACK)), band(3, code(BACK))}));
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
    ASSERT_TRUE(lcd_holds({text_in(1, OCCUR_TEXT), no_text_in(2, OCCUR_TEXT), band(2, code(BACK))}));
    EXPECT_TRUE(golden("list_frequency"));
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
    EXPECT_TRUE(golden("list_occurring"));
    // Touch row 2, then point 4 goes off: the selected row vanishes and is
    // cleared, no cursor remains.
    touch(100, 130);
    ASSERT_TRUE(shows(2, inverted(BACK)));
    release();
    set_bit(OCCUR_BITS, 4, false);
    EXPECT_TRUE(lcd_holds({band(2, code(BACK)), band(1, code(BACK))}));
}

// The key switches on five records (bits 4 down to 0 occurred, newest
// first; three rows a page): line and page moves at the first and the last
// page, acknowledging on the last visible row, deleting at the first
// position.
TEST_F(PanelAlarmList, KeysMoveTheCursorAndThePageAcknowledgeAndDelete) {
    if constexpr (PANEL_MODEL == MODEL_QV310) GTEST_SKIP() << "the key switches and the pages are laid out for QV320's and QV350's LCDs";
    start_with(0, true);
    if (!ready()) return;
    frame_drawn();
    for (int b = 0; b < 5; ++b) {
        set_bit(ALARM_BITS, b, true);
        ASSERT_TRUE(reads_of(ALARM_BITS, 3));
    }
    ASSERT_TRUE(eventually([&] { return text_pixels(3, OCCUR_TEXT) > 0; }, WAIT_MS));
    const auto second_page = [&] {
        // Records 3 and 4 in rows 1 and 2, row 3 empty.
        return lcd_holds({band(3, code(BACK)), no_text_in(3, OCCUR_TEXT)});
    };
    press_key(1);  // line down without a cursor: row 1
    EXPECT_TRUE(cursor_on(1));
    press_key(3);  // page down: the second page, the cursor stays on row 1
    EXPECT_TRUE(second_page());
    EXPECT_TRUE(cursor_on(1));
    press_key(3);  // page down on the last page: the last entry
    EXPECT_TRUE(cursor_on(2));
    EXPECT_TRUE(golden("keys_last_page"));
    press_key(1);  // line down on the last entry: nothing changes
    EXPECT_TRUE(cursor_on(2));
    press_key(2);  // page up: the first page, the cursor row kept
    ASSERT_TRUE(eventually([&] { return text_pixels(3, OCCUR_TEXT) > 0; }, WAIT_MS));
    EXPECT_TRUE(cursor_on(2));
    press_key(0);
    press_key(0);  // line up on row 1 of the first page stays there
    EXPECT_TRUE(cursor_on(1));
    press_key(1);
    press_key(1);  // the last visible row
    EXPECT_TRUE(cursor_on(3));
    // Acknowledging there: the new acknowledgement record on top, the first
    // page without a cursor.
    press_key(4);
    std::vector<FbCheck> acknowledged = cursor_checks(0);
    acknowledged.push_back(text_in(1, CHECK_TEXT));
    EXPECT_TRUE(lcd_holds(acknowledged));
    EXPECT_TRUE(golden("keys_acknowledged"));
    // Deleting the first record drops the cursor; the acknowledgement goes.
    press_key(1);
    EXPECT_TRUE(cursor_on(1));
    press_key(5);
    std::vector<FbCheck> deleted = cursor_checks(0);
    deleted.push_back(no_text_in(1, CHECK_TEXT));
    deleted.push_back(text_in(1, OCCUR_TEXT));
    EXPECT_TRUE(lcd_holds(deleted));
}

// The portrait variant: the same list turned, its rows side by side along
// the LCD's long side (row 1 on the right), as the golden picture of the
// frame memory says; a touch on row 2 selects it.
TEST_F(PanelAlarmList, PortraitListRunsItsRowsAcrossTheLcd) {
    if constexpr (PANEL_MODEL == MODEL_QV310) GTEST_SKIP() << "the portrait golden pictures are drawn for QV320 and QV350";
    start_with(0, false, PORTRAIT_HMX);
    if (!ready()) return;
    set_bit(ALARM_BITS, 3, true);
    ASSERT_TRUE(reads_of(ALARM_BITS, 3));
    set_bit(ALARM_BITS, 3, false);
    ASSERT_TRUE(reads_of(ALARM_BITS, 3));
    set_bit(ALARM_BITS + 1, 1, true);
    ASSERT_TRUE(reads_of(ALARM_BITS, 6));
    dump_png("portrait");
    EXPECT_TRUE(fb_shows(root.path("/dev/fb0"), read_fb_golden("history", "portrait", PORTRAIT_REGION[0], PORTRAIT_REGION[1]), "portrait", WAIT_MS));
    // Row 2's band in the frame memory, 35 left of row 1's: x 494..526 on
    // QV320, 654..686 on QV350; inverted once touched.
    const int row2_x = PORTRAIT_REGION[0] + (PANEL_MODEL == MODEL_QV350 ? 44 : 48);
    const int spot_y = PORTRAIT_REGION[1] + (PANEL_MODEL == MODEL_QV350 ? 10 : 22);
    EXPECT_EQ(lcd(row2_x, spot_y), code(BACK));
    // The touch panel lies on the LCD: the point is given in its pixels.
    touch(row2_x + 16, spot_y + 40);
    EXPECT_TRUE(eventually([&] { return lcd(row2_x, spot_y) == inverted(BACK); }, WAIT_MS));
    release();
}

// The guidance window of a selected record: key 90 opens it over the list's
// first rows in the overlay (its colour inside, a border of that colour,
// the frame around it); a touch on it closes it, and the list shows again
// exactly as before, the cursor on its row. Without a selected row the key
// opens nothing.
TEST_F(PanelAlarmList, GuidanceWindowOpensOverTheListAndClosesWithTheCursorBack) {
    start_guided(1);
    if (!ready()) return;
    press_guide_key();
    ASSERT_TRUE(reads_of(ALARM_BITS, 6));
    EXPECT_EQ(lcd(100, 120), code(BACK));  // no row selected: no window
    press_key(1);
    ASSERT_TRUE(cursor_on(1));
    const std::vector<FBMEM> before = list_region();

    touch(GUIDE_KEY_LEFT + 10, key_top(0) + 10);
    ASSERT_TRUE(guide_open());
    release();
    dump_png("guide_open");

    // A touch on the window closes it: the list as it was, the cursor back.
    touch(100, 120);
    std::vector<FbCheck> closed = cursor_checks(1);
    closed.push_back({"the list as before", [&](const std::vector<uint8_t>& fb) { return list_region(fb) == before; }});
    closed.push_back(at(100, 120, code(BACK)));
    closed.push_back(guide_gone());
    EXPECT_TRUE(lcd_holds(closed));
    release();
    EXPECT_TRUE(lcd_holds(closed));
}

// A cursor move while the window is open closes it too; the cursor goes to
// the next row.
TEST_F(PanelAlarmList, GuidanceWindowClosesWhenTheCursorMoves) {
    start_guided(2);
    if (!ready()) return;
    press_key(1);
    ASSERT_TRUE(cursor_on(1));
    press_guide_key();
    ASSERT_TRUE(guide_open());
    press_key(1);
    std::vector<FbCheck> moved = cursor_checks(2);
    moved.push_back(guide_gone());
    moved.push_back(text_in(1, OCCUR_TEXT));  // row 1 unselected, drawn again
    EXPECT_TRUE(lcd_holds(moved));
}

}  // namespace
