// A data entry end to end on the host board: panelapp with the MC-protocol
// plug-in, its PLC line a pseudo-terminal served by the MC-protocol
// simulator (D100 = 7). Screen 1 (blue) holds a 5-digit US16 data part on
// D100 (white 8x16 text with its bottom-left pixel at LCD (400, 59), on
// black) with input started by a touch on keyboard 0 and an input range
// 0..100, and keyboard part 0 with the keys "4", "2" and enter (green).
// The keyboard's stored point is its left-bottom corner, (20, 180), and its
// keys lie at offsets from that point, above it: the window covers LCD x
// 20..320, y 80..180 and the keys x 32..91, 104..163, 176..235, y
// 90..139. Touching the part shows the keyboard (golden picture of its
// window), typing "4", "2" shows "   42" in the part before enter, enter
// makes the simulator receive D100 <- 42. A part that blinks keeps showing
// the entered "   42" after enter until the written value is read back; a
// value out of the range is refused and the next value typed is written.
// A part on D200 whose entry starts by "D100 bit 3 ON" opens the keyboard
// when the PLC sets that bit; enter writes the value and escape writes
// nothing, and either way the panel resets the start bit: D100 bit 3 goes
// off with D100's other bits as the PLC left them (D100 has no bit write
// in the MC protocol, so the word goes out whole).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "melqsim.h"
#include "scansupport/screen_file.h"
#include "support/fb_golden.h"
#include "support/melq_panelapp.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/wait.h"
#include "support/touch_tap.h"

namespace {

namespace ef = screenfile;
constexpr ef::DevForm kEaForm = PANEL_MODEL == MODEL_QV350 ? ef::DevForm::seven : ef::DevForm::eight;
constexpr ef::PixelForm kEaPixels = PANEL_RGB565 ? ef::PixelForm::rgb565 : ef::PixelForm::code64;
constexpr int kEaWaitMs = 60000;
constexpr uint8_t kEaD = 0x37;
constexpr uint32_t kEaValueWord = 100;
// The part started by a bit: its value word and the start bit's word.
constexpr uint32_t kEaStartedValueWord = 200;
constexpr uint32_t kEaStartWord = 100;
constexpr uint8_t kEaStartBit = 3;

constexpr uint8_t kPartData = 0x21;
constexpr uint8_t kPartKeyboard = 48;
constexpr uint8_t kInputOnByTouch = 0x41;  // input on, started by a touch
constexpr uint8_t kInputOnByCondition = 0x81;  // input on, started by a condition
constexpr uint8_t kRangeCheck = 0x04;
constexpr uint8_t kKeyCharacter = 0x20;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEscape = 27;
constexpr uint8_t kBlinkNormalReversed = 4;
constexpr uint16_t kGreen = PANEL_RGB565 ? 0x07E0 : 0x0C;

// The data part's text: 5 characters of 8 x 16 at LCD x 400-439, y 44-59.
constexpr int kDataX = 400, kDataBottom = 59;
// Keyboard 0: its left-bottom corner at LCD (20, 180), 300 by 100, so its
// window is x 20..320, y 80..180. Its keys are 60 x 50 at LCD x 32, 104
// and 176, y 90..139, stored relative to the corner.
constexpr int kKbX = 20, kKbY = 180, kKbW = 300, kKbH = 100;
constexpr int kKeyTop = 90, kKeyW = 60, kKeyH = 50;
int key_left(int i) { return 32 + 72 * i; }

ef::Dev ea_dev(uint8_t type, uint32_t addr) {
    ef::Dev d;
    d.type = type;
    d.addr = addr;
    return d;
}

// The data part; `blink` its normal reverse code. With `by_start_bit` it
// shows D200 and its entry starts by "D100 bit 3 ON" instead of a touch,
// without a range.
std::vector<uint8_t> ea_data_record(uint8_t blink, bool by_start_bit = false) {
    ef::Part p(kPartData, kEaForm);
    if (by_start_bit) {
        p.u16(3).u8(0).u8(0).u8(5).u8(kInputOnByCondition);  // 5 digits
        ef::Condition start;
        start.code = 0;  // ON
        start.dev = ea_dev(kEaD, kEaStartWord);
        start.bit = kEaStartBit;
        p.condition(start);
        p.u8(0x00).u8(0);  // keyboard 0
    } else {
        p.u16(3).u8(0).u8(0).u8(5).u8(kInputOnByTouch | kRangeCheck).u8(0x00).u8(0);  // 5 digits, keyboard 0
        p.u8(2).u16(100).u16(0);                                                      // input range 0..100
    }
    p.font(0x01, 0).u8(0).u8(0x80).u8(0x01).u8(0);  // no decimals, zero suppression, US16
    p.dev(ea_dev(kEaD, by_start_bit ? kEaStartedValueWord : kEaValueWord));
    p.u8(0).rgb({0, 0, 0x3F}).u8(1).rgb({0, 0, 0x00});              // white on black
    p.reverse_normal(blink).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(kDataX).u16(kDataBottom);
    return p.end();
}

// A key: a switch record whose one action is a character key; its touch
// area and picture relative to the keyboard's left-bottom corner (the y
// offsets negative, as 16-bit numbers).
std::vector<uint8_t> ea_key(int i, uint8_t code, uint32_t picture_bytes) {
    const int x = key_left(i) - kKbX;
    const int top = kKeyTop - kKbY;
    const int bottom = top + kKeyH - 1;
    ef::Part p(34, kEaForm);
    p.u16(0).u8(0).u8(0);                                           // no name, no picture selector
    p.u8(kKeyCharacter).u8(code);
    p.u8(0);                                                        // no interlock
    p.u8(1).u16(uint16_t(x)).u16(uint16_t(top)).u16(uint16_t(x + kKeyW - 1)).u16(uint16_t(bottom));
    p.u8(0).u8(0).u8(0);                                            // always shown, no reverse, beep
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_not(0, ef::Box{int16_t(x), int16_t(bottom), int16_t(kKeyW - 1), int16_t(kKeyH - 1)}, picture_bytes);
    return p.end();
}

// The keyboard's three keys: "4", "2" and enter; or "4", escape and enter.
std::vector<uint8_t> ea_keyboard_record(uint32_t picture_bytes, bool with_escape) {
    ef::Part p(kPartKeyboard, kEaForm);
    p.u16(0).u8(2).text("KB").u8(0).u8(0).u8(4).u8(3).u8(1);        // keyboard 0, shown for an entry only
    p.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u16(0).u8(0).u8(0);
    p.u16(kKbX).u16(kKbY).u16(kKbW).u16(kKbH).u8(1);                 // one group
    ef::Writer keys(kEaForm);
    keys.raw(ea_key(0, '4', picture_bytes))
        .raw(ea_key(1, with_escape ? kKeyEscape : '2', picture_bytes))
        .raw(ea_key(2, kKeyEnter, picture_bytes));
    p.u32(uint32_t(keys.bytes().size() + 5)).u8(3).raw(keys.bytes());
    return p.end();
}

std::vector<uint8_t> ea_screen(uint8_t blink, bool by_start_bit = false) {
    ef::ScreenFile f(1, kEaForm);
    f.attribute.version = 1040;
    f.attribute.back_color = PANEL_RGB565 ? ef::Rgb{0, 0, 31} : ef::Rgb{0, 0, 3};
    f.attribute.pattern = 10;
    ef::DirectoryRow key;
    key.code = 34;
    key.variants = {ef::Variant{0, ef::solid_bitmap(kEaPixels, key_left(0) + model::canvas_margin, kKeyW, kKeyH, kGreen),
                                {}}};
    f.add_row(key);
    const uint32_t bytes = uint32_t(key.variants[0].bitmap.size());
    f.add_part(ea_data_record(blink, by_start_bit));
    f.add_part(ea_keyboard_record(bytes, by_start_bit));
    return f.bytes();
}

class PanelappEntry : public MelqPanelapp {
protected:
    void SetUp() override {
        MelqPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", mc_configuration());
        sim.set_word("D*", 0, 1);
        sim.set_word("D*", kEaValueWord, 7);
    }
    void start(uint8_t blink = 0, bool by_start_bit = false) {
        root.write_file("/qv/data/user/02-00-00000001", ea_screen(blink, by_start_bit));
        pid = start_program(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}), root.path("/panelapp.log"));
        ASSERT_GT(pid, 0);
    }
    void tap(int x, int y) { ASSERT_TRUE(tap_lcd(pid, x, y, 300)) << "the panel did not take the tap at " << x << ", " << y; }
    void tap_part() { tap(kDataX + 20, kDataBottom - 8); }
    void tap_key(int i) { tap(key_left(i) + 20, kKeyTop + 20); }
    // The data part's box shows `name` of the data-display goldens
    // (tests/dataapp/golden): "   42" or "    7" in 8x16 cells, white on
    // black (us16_42, us16_7), or the same reversed (us16_42_reversed).
    FbGolden part_golden(const std::string& name) const {
        FbGolden g;
        static_cast<TextGolden<uint32_t>&>(g) = read_text_golden<uint32_t>(
            std::string(PANEL_SOURCE_DIR) + "/tests/dataapp/golden/" + name + ".txt");
        g.left = kDataX;
        g.top = kDataBottom - 15;
        return g;
    }
    ::testing::AssertionResult part_shows(const std::string& name) {
        return fb_shows(root.path("/dev/fb0"), part_golden(name), name, kEaWaitMs);
    }
    // The part's box as it is now, for a failure message.
    std::string part_now() {
        std::set<uint32_t> unknown;
        const auto rows = fb_region_text(read_fb_file(root.path("/dev/fb0")), part_golden("us16_42"), &unknown);
        return fb_region_report(rows, unknown);
    }
    // Which of the goldens the part's box shows now ("" none). A look that
    // catches the frame memory while a flush rewrites the box looks again;
    // a slow machine may take a while over one flush.
    std::string part_is(const std::vector<std::string>& names) {
        for (int look = 0; look < 10; ++look) {
            if (look > 0) usleep(20000);
            const auto fb = read_fb_file(root.path("/dev/fb0"));
            for (const std::string& n : names)
                if (fb_region_text(fb, part_golden(n)) == part_golden(n).picture) return n;
        }
        return "";
    }
    // The keyboard window and its keys (golden/keyboard: LCD x 16..244, y
    // 76..184; the same on QV310 and QV320).
    ::testing::AssertionResult keyboard_shows() {
        FbGolden g;
        static_cast<TextGolden<uint32_t>&>(g) = read_text_golden<uint32_t>(
            std::string(PANEL_SOURCE_DIR) + "/tests/entryapp/golden/keyboard.txt");
        g.left = kKbX - 4;
        g.top = kKbY - kKbH - 4;
        return fb_shows(root.path("/dev/fb0"), g, "keyboard", kEaWaitMs);
    }
};

TEST_F(PanelappEntry, TouchShowsTheKeysTypingShowsTheTextAndEnterWritesD100) {
    start();
    ASSERT_TRUE(part_shows("us16_7")) << log();

    tap_part();
    ASSERT_TRUE(keyboard_shows()) << log();
    tap_key(0);
    tap_key(1);
    // The text being entered shows before anything is written.
    ASSERT_TRUE(part_shows("us16_42")) << log();
    EXPECT_EQ(word_writes("D*000100"), 0u);
    tap_key(2);

    ASSERT_TRUE(eventually([&] { return sim.get_word("D*", kEaValueWord) == 42; }, kEaWaitMs)) << log();
    EXPECT_EQ(word_writes("D*000100"), 1u);
    EXPECT_TRUE(part_shows("us16_42")) << log();
}

TEST_F(PanelappEntry, ABlinkingPartKeepsTheEnteredTextUntilTheReadBack) {
    start(kBlinkNormalReversed);
    ASSERT_TRUE(part_shows("us16_7")) << log();
    tap_part();
    ASSERT_TRUE(keyboard_shows()) << log();
    tap_key(0);
    tap_key(1);
    ASSERT_TRUE(part_shows("us16_42")) << log();
    // The PLC answers slowly from now on: the write and the read after it
    // take seconds, while the part blinks and is drawn again and again.
    for (int i = 0; i < 12; ++i) {
        melqsim::Fault slow;
        slow.delay_ms = 1000;
        sim.push_fault(slow);
    }
    tap_key(2);
    // Three blink phases: the part shows the entered text, normal or
    // reversed, and never the value read before the write.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int normal = 0, reversed = 0;
    while (std::chrono::steady_clock::now() < until) {
        const std::string shown = part_is({"us16_42", "us16_42_reversed", "us16_7"});
        ASSERT_FALSE(shown.empty()) << part_now() << log();
        ASSERT_NE(shown, "us16_7") << "the value read before the write came back" << log();
        normal += shown == "us16_42" ? 1 : 0;
        reversed += shown == "us16_42_reversed" ? 1 : 0;
        usleep(50000);
    }
    EXPECT_GT(normal, 0);
    EXPECT_GT(reversed, 0);
    ASSERT_TRUE(eventually([&] { return sim.get_word("D*", kEaValueWord) == 42; }, kEaWaitMs)) << log();
    EXPECT_TRUE(part_shows("us16_42")) << log();
}

TEST_F(PanelappEntry, AValueOutOfRangeIsRefusedAndTheNextEntryIsWritten) {
    start();
    ASSERT_TRUE(part_shows("us16_7")) << log();
    tap_part();
    ASSERT_TRUE(keyboard_shows()) << log();
    for (int k : {0, 1, 0, 1}) tap_key(k);  // 4242: above 100
    tap_key(2);
    // Touching the part again completes the entry once more: refused again.
    tap_part();
    EXPECT_EQ(word_writes("D*000100"), 0u);
    // The next text typed replaces the refused one.
    tap_key(0);
    tap_key(1);
    ASSERT_TRUE(part_shows("us16_42")) << log();
    tap_key(2);
    ASSERT_TRUE(eventually([&] { return sim.get_word("D*", kEaValueWord) == 42; }, kEaWaitMs)) << log();
    EXPECT_EQ(word_writes("D*000100"), 1u);
}

// The part started by "D100 bit 3 ON": the panel shows the screen and reads
// D100 (other bits set around bit 3), then the PLC sets the bit.
class PanelappStartBit : public PanelappEntry {
protected:
    static constexpr uint16_t kIdle = 0x8001;     // bits 15 and 0: not the start bit
    static constexpr uint16_t kStarted = 0x8009;  // and bit 3
    void start_by_bit() {
        sim.set_word("D*", kEaStartWord, kIdle);
        sim.set_word("D*", kEaStartedValueWord, 7);
        start(0, true);
        ASSERT_TRUE(eventually([&] { return reads_of("D*000100") > 0; }, kEaWaitMs)) << log();
        sim.set_word("D*", kEaStartWord, kStarted);
        ASSERT_TRUE(keyboard_shows()) << log();
    }
    // Read requests (command 0401) the simulator received for `device`.
    size_t reads_of(const std::string& device) const {
        size_t n = 0;
        for (const std::string& r : sim.requests())
            if (r.find("0401") != std::string::npos && r.find(device) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(PanelappStartBit, EnterWritesTheValueAndTurnsOnlyTheStartBitOff) {
    start_by_bit();
    tap_key(0);  // "4"
    tap_key(2);  // enter
    ASSERT_TRUE(eventually([&] { return sim.get_word("D*", kEaStartedValueWord) == 4; }, kEaWaitMs)) << log();
    EXPECT_TRUE(eventually([&] { return sim.get_word("D*", kEaStartWord) == kIdle; }, kEaWaitMs))
        << std::hex << sim.get_word("D*", kEaStartWord) << "\n" << log();
    EXPECT_EQ(word_writes("D*000100"), 1u);
}

TEST_F(PanelappStartBit, EscapeWritesNothingButTurnsOnlyTheStartBitOff) {
    start_by_bit();
    tap_key(0);  // "4"
    tap_key(1);  // escape
    EXPECT_TRUE(eventually([&] { return sim.get_word("D*", kEaStartWord) == kIdle; }, kEaWaitMs))
        << std::hex << sim.get_word("D*", kEaStartWord) << "\n" << log();
    EXPECT_EQ(word_writes("D*000100"), 1u);
    EXPECT_EQ(word_writes("D*000200"), 0u);
    EXPECT_EQ(sim.get_word("D*", kEaStartedValueWord), 7);
}

}  // namespace
