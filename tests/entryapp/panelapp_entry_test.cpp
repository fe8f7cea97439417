// A data entry end to end on the host board: panelapp with the MC-protocol
// plug-in, its PLC line a pseudo-terminal served by the MC-protocol
// simulator (D100 = 7). Screen 1 holds a 5-digit US16 data part on D100
// (white 8x16 text with its bottom-left pixel at LCD (200, 59), on black)
// with input started by a touch on keyboard 0, and keyboard part 0 with the
// keys "4", "2" and enter. Touching the part, then "4", "2" and enter makes
// the simulator receive D100 <- 42 and the part show "   42".
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "graphics/font.h"
#include "kernel/model.h"
#include "melqsim.h"
#include "scansupport/screen_file.h"
#include "support/programs.h"
#include "support/melq_panelapp.h"
#include "support/test_root.h"
#include "support/wait.h"

namespace {

namespace ef = screenfile;
constexpr ef::DevForm kEaForm = PANEL_MODEL == MODEL_QV350 ? ef::DevForm::seven : ef::DevForm::eight;
constexpr ef::PixelForm kEaPixels = PANEL_RGB565 ? ef::PixelForm::rgb565 : ef::PixelForm::code64;
constexpr int kEaWaitMs = 60000;
constexpr uint8_t kEaD = 0x37;
constexpr uint32_t kEaValueWord = 100;

constexpr uint8_t kPartData = 0x21;
constexpr uint8_t kPartSwitch = 0x22;
constexpr uint8_t kPartKeyboard = 48;
constexpr uint8_t kInputOnByTouch = 0x41;  // input on, started by a touch
constexpr uint8_t kKeyCharacter = 0x20;
constexpr uint8_t kKeyEnter = 13;

// The data part's text: 5 characters of 8 x 16 at LCD x 400-439, y 44-59.
constexpr int kDataX = 400, kDataBottom = 59;
// Keyboard 0 has its corner at LCD (20, 120) and is 300 by 100; its keys
// lie at offsets from that corner: 60 x 50 at LCD x 32, 104 and 176, y
// 130-179.
constexpr int kKbX = 20, kKbY = 120, kKbW = 300, kKbH = 100;
constexpr int kKeyTop = 130, kKeyW = 60, kKeyH = 50;
int key_left(int i) { return 32 + 72 * i; }

ef::Dev ea_dev(uint8_t type, uint32_t addr) {
    ef::Dev d;
    d.type = type;
    d.addr = addr;
    return d;
}

// Display area as the records give it: left x, bottom y, width - 1, height - 1.
ef::Box ea_area(int x, int top, int w, int h) {
    return ef::Box{int16_t(x), int16_t(top + h - 1), int16_t(w - 1), int16_t(h - 1)};
}

std::vector<uint8_t> ea_data_record() {
    ef::Part p(kPartData, kEaForm);
    p.u16(3).u8(0).u8(0).u8(5).u8(kInputOnByTouch).u8(0x00).u8(0);  // 5 digits, keyboard 0
    p.font(0x01, 0).u8(0).u8(0x80).u8(0x01).u8(0);                  // no decimals, zero suppression, US16
    p.dev(ea_dev(kEaD, kEaValueWord));
    p.u8(0).rgb({0, 0, 0x3F}).u8(1).rgb({0, 0, 0x00});              // white on black
    p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
    p.u16(kDataX).u16(kDataBottom);
    return p.end();
}

// A key: a switch record whose one action is a character key.
std::vector<uint8_t> ea_key(int i, uint8_t code, uint32_t picture_bytes) {
    const int x = key_left(i) - kKbX;
    const int top = kKeyTop - kKbY;
    ef::Part p(34, kEaForm);
    p.u16(0).u8(0).u8(0);                                           // no name, no picture selector
    p.u8(kKeyCharacter).u8(code);
    p.u8(0);                                                        // no interlock
    p.u8(1).u16(uint16_t(x)).u16(uint16_t(top)).u16(uint16_t(x + kKeyW - 1)).u16(uint16_t(top + kKeyH - 1));
    p.u8(0).u8(0).u8(0);                                            // always shown, no reverse, beep
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_not(0, ea_area(x, top, kKeyW, kKeyH), picture_bytes);
    return p.end();
}

std::vector<uint8_t> ea_keyboard_record(uint32_t picture_bytes) {
    ef::Part p(kPartKeyboard, kEaForm);
    p.u16(0).u8(2).text("KB").u8(0).u8(0).u8(4).u8(3).u8(1);        // keyboard 0, shown for an entry only
    p.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u16(0).u8(0).u8(0);
    p.u16(kKbX).u16(kKbY).u16(kKbW).u16(kKbH).u8(1);           // one group
    ef::Writer keys(kEaForm);
    keys.raw(ea_key(0, '4', picture_bytes)).raw(ea_key(1, '2', picture_bytes)).raw(ea_key(2, kKeyEnter, picture_bytes));
    p.u32(uint32_t(keys.bytes().size() + 5)).u8(3).raw(keys.bytes());
    return p.end();
}

std::vector<uint8_t> ea_screen() {
    ef::ScreenFile f(1, kEaForm);
    f.attribute.version = 1040;
    f.attribute.back_color = {0, 0, 0};
    ef::DirectoryRow key;
    key.code = 34;
    key.variants = {ef::Variant{0, ef::solid_bitmap(kEaPixels, key_left(0) + model::canvas_margin, kKeyW, kKeyH,
                                                    PANEL_RGB565 ? 0x001F : 0x03),
                                {}}};
    f.add_row(key);
    const uint32_t bytes = uint32_t(key.variants[0].bitmap.size());
    f.add_part(ea_data_record());
    f.add_part(ea_keyboard_record(bytes));
    return f.bytes();
}

class PanelappEntry : public MelqPanelapp {
protected:
    void SetUp() override {
        MelqPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", mc_configuration());
        root.write_file("/qv/data/user/02-00-00000001", ea_screen());
        sim.set_word("D*", 0, 1);
        sim.set_word("D*", kEaValueWord, 7);
    }
    // Presses the LCD point for a while, then lets go.
    void tap(int x, int y) {
        ASSERT_EQ(panelsim({"touch", std::to_string(x), std::to_string(y)}), 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        eventually([&] { return std::chrono::steady_clock::now() >= until; }, 5000);
        ASSERT_EQ(panelsim({"release"}), 0);
        const auto after = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        eventually([&] { return std::chrono::steady_clock::now() >= after; }, 5000);
    }
    static bool white(const BOARD_RGB& c) { return c.red == 255 && c.green == 255 && c.blue == 255; }
    static bool black(const BOARD_RGB& c) { return c.red == 0 && c.green == 0 && c.blue == 0; }
    // `text` in 8x16 glyphs, white on black, its bottom-left pixel at (x, bottom).
    bool shows(const std::string& text, int x, int bottom) {
        auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
        return eventually(
            [&] {
                if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
                last = std::chrono::steady_clock::now();
                const auto fb = melq_panelapp_read(root.path("/dev/fb0"));
                if (fb.size() < board_fb_bytes(m)) return false;
                for (size_t i = 0; i < text.size(); ++i) {
                    const uchar* glyph = FONT_ADDRESS(font_8x16, uchar(text[i]), 16);
                    for (int row = 0; row < 16; ++row)
                        for (int col = 0; col < 8; ++col) {
                            const BOARD_RGB c = board_fb_pixel(m, fb.data(), x + int(i) * 8 + col, bottom - 15 + row);
                            if ((glyph[row] & (0x80 >> col)) ? !white(c) : !black(c)) return false;
                        }
                }
                return true;
            },
            kEaWaitMs);
    }
};

TEST_F(PanelappEntry, TouchTypeFortyTwoEnterWritesD100AndShowsIt) {
    pid = start_program(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}), root.path("/panelapp.log"));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(shows("    7", kDataX, kDataBottom)) << log();

    tap(kDataX + 20, kDataBottom - 8);
    tap(key_left(0) + 20, kKeyTop + 20);
    tap(key_left(1) + 20, kKeyTop + 20);
    // The text being entered shows before anything is written.
    ASSERT_TRUE(shows("   42", kDataX, kDataBottom)) << log();
    EXPECT_EQ(word_writes("D*000100"), 0u);
    tap(key_left(2) + 20, kKeyTop + 20);

    ASSERT_TRUE(eventually([&] { return sim.get_word("D*", kEaValueWord) == 42; }, kEaWaitMs)) << log();
    EXPECT_EQ(word_writes("D*000100"), 1u);
    EXPECT_TRUE(shows("   42", kDataX, kDataBottom)) << log();
}

}  // namespace
