// Data displays end to end: panelapp on the host board with the ZB plug-in,
// its PLC line a pseudo-terminal served by the ZB PLC simulator, starts on
// screen 0 (black) holding data displays of several data types in 8x16
// cells, white on black: each is drawn in its box from the simulator's
// device and redrawn when the device changes; a reversed one, a blinking
// one, an indexed one that follows its index device and one shown only
// while a relay is on. The LCD frame
// memory is compared with the golden pictures of golden/ (the texts laid
// out glyph by glyph from the 8x16 font table).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_file.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "support/fb_golden.h"
#include "support/text_golden.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"

namespace {

namespace sf = screenfile;
constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr int WAIT_MS = 60000;
constexpr uint8_t D_WORD = 0x26;
constexpr uint8_t PART_DATA = 33;
// White as the records give it: a 6-bit colour code, or RGB565 fields.
constexpr sf::Rgb kWhite = PANEL_RGB565 ? sf::Rgb{31, 63, 31} : sf::Rgb{0, 0, 0x3F};

constexpr uint8_t US16 = 0x01, S16 = 0x11, HEX4 = 0x02, BCD4 = 0x20, ASC = 0x05;
constexpr uint8_t ZERO_SUPPRESS = 0x80, LEADING_ZEROS = 0x00;
constexpr uint8_t REVERSED = 1, BLINK_HIDDEN = 2;

// The devices: one D word per display (two for the text), the index
// register of index row 2 (index number 3).
constexpr uint32_t D_US16 = 200, D_S16 = 201, D_HEX4 = 202, D_BCD4 = 203, D_ASC = 204, D_REVERSED = 208,
                   D_BLINK = 209, D_INDEXED = 210, D_INDEX = 220, D_SHOWN = 230;
// The show condition of the display of D230: R10 on.
constexpr uint8_t R_BIT = 0x02;
constexpr uint32_t SHOW_RELAY = 10;
constexpr uint8_t INDEX_NUMBER = 3;

// A display: its device, format, digits, style and normal reversal code,
// the left-bottom point of its text.
struct Display {
    uint32_t addr;
    uint8_t format;
    uint8_t digits;
    uint8_t style;
    uint8_t reversal;
    int x, bottom;
    uint8_t index;  // index number, 0 none
};
// Displays in rows 40 pixels apart, all within QV310's 192 lines.
const Display kDisplays[] = {
    {D_US16, US16, 5, ZERO_SUPPRESS, 0, 40, 59, 0},
    {D_S16, S16, 6, ZERO_SUPPRESS, 0, 40, 99, 0},
    {D_HEX4, HEX4, 4, LEADING_ZEROS, 0, 40, 139, 0},
    {D_BCD4, BCD4, 4, ZERO_SUPPRESS, 0, 40, 179, 0},
    {D_ASC, ASC, 4, ZERO_SUPPRESS, 0, 170, 59, 0},
    {D_REVERSED, US16, 4, ZERO_SUPPRESS, REVERSED, 300, 59, 0},
    {D_BLINK, US16, 4, ZERO_SUPPRESS, BLINK_HIDDEN, 300, 99, 0},
    {D_INDEXED, US16, 4, ZERO_SUPPRESS, 0, 300, 139, INDEX_NUMBER},
    {D_SHOWN, US16, 4, ZERO_SUPPRESS, 0, 300, 179, 0},
};
const Display& display_of(uint32_t addr) {
    for (const auto& d : kDisplays)
        if (d.addr == addr) return d;
    return kDisplays[0];
}

sf::Dev zb_dev(uint32_t addr, uint8_t index = 0) {
    sf::Dev d;
    d.index = index;
    d.station = 1;
    d.type = D_WORD;
    d.addr = addr;
    return d;
}

// The configuration: ZB unit 1, index row 2 the word D220.
std::vector<uint8_t> configuration() {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    f.section(14, cat({{0, 0, 1, uint8_t(INDEX_NUMBER - 1)}, dev_bytes(zb_unit1(D_WORD, D_INDEX)), {0}}));
    f.end();
    return f.finish();
}

sf::Bytes data_record(uint16_t number, const Display& d) {
    sf::Part p(PART_DATA, kForm);
    p.u16(number).u8(0).u8(0).u8(d.digits).u8(0).u8(0).u8(0);  // no name, display only
    p.font(0x01, 0x00).u8(0).u8(d.style).u8(d.format);        // 8x16, no point
    if (d.format == US16 || d.format == S16 || d.format == HEX4) p.u8(0);  // no scaling
    if (d.format == S16) p.u8(1);                                          // minus sign
    p.dev(zb_dev(d.addr, d.index));
    p.u8(0).rgb(kWhite).u8(1).rgb({0, 0, 0});  // memory order, white on black
    p.reverse_normal(d.reversal).reverse_condition(0);
    p.u8(0).u8(0);  // security
    if (d.addr == D_SHOWN) {
        sf::Condition c;  // compare kind 0: the bit is on
        c.dev = zb_dev(SHOW_RELAY);
        c.dev.type = R_BIT;
        p.u8(0x80).condition(c);
    } else {
        p.u8(0);
    }
    p.u8(0);  // no frame
    p.u16(uint16_t(d.x)).u16(uint16_t(d.bottom));
    return p.end();
}

std::vector<uint8_t> screen_zero() {
    sf::ScreenFile f(0, kForm);
    f.attribute.back_color = {0, 0, 0};
    uint16_t n = 0;
    for (const auto& d : kDisplays) f.add_part(data_record(n++, d));
    return f.bytes();
}

class PanelappDataDisplay : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", configuration());
        root.write_file("/qv/data/user/02-00-00000000", screen_zero());
        set(D_US16, 1234);
        set(D_S16, uint16_t(-1234));
        set(D_HEX4, 0x00AB);
        set(D_BCD4, 0x0250);
        set(D_ASC, 0x4241);  // "AB" in memory order
        set(D_ASC + 1, 0x4443);
        set(D_REVERSED, 7);
        set(D_BLINK, 9);
        set(D_INDEXED, 5);
        set(D_INDEXED + 1, 6);
        set(D_INDEX, 0);
        set(D_SHOWN, 12);
    }
    void set(uint32_t addr, uint16_t v) { sim.set_word(zbsim::DATA_D, addr, v); }

    // The golden picture `name` at the display's box (the pictures are the
    // same on every model).
    static FbGolden golden(const std::string& name, const Display& d) {
        FbGolden g;
        static_cast<TextGolden<uint32_t>&>(g) = read_text_golden<uint32_t>(
            std::string(PANEL_SOURCE_DIR) + "/tests/dataapp/golden/" + name + ".txt");
        g.left = d.x;
        g.top = d.bottom - 15;
        return g;
    }
    // The display's box shows the golden picture `name` (within WAIT_MS).
    ::testing::AssertionResult shows(const std::string& name, const Display& d) {
        return fb_shows(root.path("/dev/fb0"), golden(name, d), name, WAIT_MS);
    }
};

TEST_F(PanelappDataDisplay, EveryTypeIsDrawnInItsBoxAndRedrawnOnChange) {
    if (!ready()) return;
    ASSERT_TRUE(start_panel());
    EXPECT_TRUE(shows("us16_1234", display_of(D_US16)));
    EXPECT_TRUE(shows("s16_minus1234", display_of(D_S16)));
    EXPECT_TRUE(shows("hex4_00ab", display_of(D_HEX4)));
    EXPECT_TRUE(shows("bcd4_0250", display_of(D_BCD4)));
    EXPECT_TRUE(shows("asc_abcd", display_of(D_ASC)));

    // The PLC changes the value: the part is drawn anew.
    set(D_US16, 42);
    EXPECT_TRUE(shows("us16_42", display_of(D_US16)));
    set(D_US16, 1234);
    EXPECT_TRUE(shows("us16_1234", display_of(D_US16)));
}

TEST_F(PanelappDataDisplay, ReversedAndBlinkingDisplays) {
    if (!ready()) return;
    ASSERT_TRUE(start_panel());
    EXPECT_TRUE(shows("reversed_7", display_of(D_REVERSED)));

    // The blinking display is drawn in its on phase and its box is black
    // (the background) in its off phase.
    const Display& blink = display_of(D_BLINK);
    const FbGolden on = golden("blink_9", blink);
    ASSERT_FALSE(on.picture.empty());
    const std::vector<std::string> off(on.picture.size(), std::string(on.picture[0].size(), '.'));
    bool seen_on = false, seen_off = false;
    eventually(
        [&] {
            const auto rows = fb_region_text(read_fb_file(root.path("/dev/fb0")), on);
            seen_on = seen_on || rows == on.picture;
            seen_off = seen_off || rows == off;
            return seen_on && seen_off;
        },
        WAIT_MS);
    EXPECT_TRUE(seen_on);
    EXPECT_TRUE(seen_off);
}

TEST_F(PanelappDataDisplay, IndexedDisplayFollowsItsIndexDevice) {
    if (!ready()) return;
    ASSERT_TRUE(start_panel());
    const Display& indexed = display_of(D_INDEXED);
    EXPECT_TRUE(shows("index_5", indexed));
    // Index 1: the part shows D211.
    set(D_INDEX, 1);
    EXPECT_TRUE(shows("index_6", indexed));
    // D211 changes: followed at its new place.
    set(D_INDEXED + 1, 5);
    EXPECT_TRUE(shows("index_5", indexed));
}

TEST_F(PanelappDataDisplay, ShowConditionHidesAndShowsTheDisplay) {
    if (!ready()) return;
    ASSERT_TRUE(start_panel());
    const Display& shown = display_of(D_SHOWN);
    // Once the screen's displays are drawn, with R10 off the box keeps the
    // black background.
    ASSERT_TRUE(shows("us16_1234", display_of(D_US16)));
    EXPECT_TRUE(shows("blank_4", shown));
    sim.set_bit(zbsim::RELAY_R, SHOW_RELAY, true);
    EXPECT_TRUE(shows("shown_12", shown));
    sim.set_bit(zbsim::RELAY_R, SHOW_RELAY, false);
    EXPECT_TRUE(shows("blank_4", shown));
}

}  // namespace
