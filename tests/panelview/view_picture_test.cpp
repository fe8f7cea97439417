// What panelview shows and where its mouse presses, from the root's
// stand-in files: the frame memory decoded as the LCD shows it, turned,
// scaled, dark or dimmed, and window points back to LCD points.
#include <gtest/gtest.h>

#include <vector>

#include "board/board_adc.h"
#include "board/board_backlight.h"
#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/tools/panel_view.h"
#include "kernel/model.h"
#include "support/test_root.h"

namespace {

const BOARD_MODEL& view_model = *board_model_of(PANEL_MODEL);

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A frame memory of this model, black but for pixel (x, y): red when
// `red`, else blue. The 64-colour code keeps red in bits 4-5, blue in bits
// 0-1 (0x30, 0x03); RGB565 red in bits 11-15, blue in 0-4.
void put_pixel(std::vector<uint8_t>& fb, int x, int y, bool red) {
    const BOARD_MODEL& m = view_model;
    const size_t line = static_cast<size_t>(y) * static_cast<size_t>(m.fb_line_bytes);
    if (m.rgb565) {
        const uint16_t v = red ? 0xF800 : 0x001F;
        fb[line + 2 * static_cast<size_t>(x)] = static_cast<uint8_t>(v);
        fb[line + 2 * static_cast<size_t>(x) + 1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    const uint16_t code = red ? 0x30 : 0x03;
    const size_t at = line + static_cast<size_t>(x & ~1);
    uint16_t word = static_cast<uint16_t>(fb[at] | fb[at + 1] << 8);
    word = static_cast<uint16_t>(word | ((x & 1) ? code << 6 : code));
    fb[at] = static_cast<uint8_t>(word);
    fb[at + 1] = static_cast<uint8_t>(word >> 8);
}

// Red top left, blue bottom right.
std::vector<uint8_t> corners_fb() {
    std::vector<uint8_t> fb(board_fb_bytes(view_model), 0);
    put_pixel(fb, 0, 0, true);
    put_pixel(fb, view_model.lcd_width - 1, view_model.lcd_height - 1, false);
    return fb;
}

constexpr VIEW_STATE full_light{false, false, 255, false};
constexpr Rgb black{0, 0, 0}, red{255, 0, 0}, blue{0, 0, 255};

struct Shown {
    std::vector<uint8_t> rgb;
    int width;
    Rgb at(int x, int y) const {
        const size_t i = 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    bool dark() const {
        for (uint8_t c : rgb)
            if (c != 0) return false;
        return true;
    }
};

Shown show(const VIEW_STATE& state, int scale = 1) {
    const std::vector<uint8_t> fb = corners_fb();
    Shown s{{}, view_model.lcd_width * scale};
    make_view_picture(view_model, fb.data(), state, scale, &s.rgb);
    return s;
}

TEST(ViewPicture, FullLightUnturnedIsTheFrameMemoryPixelForPixel) {
    const int w = view_model.lcd_width, h = view_model.lcd_height;
    Shown s = show(full_light);
    ASSERT_EQ(s.rgb.size(), 3u * static_cast<size_t>(w) * static_cast<size_t>(h));
    EXPECT_EQ(s.at(0, 0), red);
    EXPECT_EQ(s.at(1, 0), black);
    EXPECT_EQ(s.at(w - 1, h - 1), blue);
    EXPECT_EQ(s.at(w - 2, h - 1), black);
}

TEST(ViewPicture, ScaleRepeatsEachPixelAcrossAndDown) {
    const int w = view_model.lcd_width, h = view_model.lcd_height;
    Shown s = show(full_light, 2);
    ASSERT_EQ(s.rgb.size(), 3u * 4 * static_cast<size_t>(w) * static_cast<size_t>(h));
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) EXPECT_EQ(s.at(x, y), red) << x << "," << y;
    EXPECT_EQ(s.at(2, 0), black);
    EXPECT_EQ(s.at(0, 2), black);
    EXPECT_EQ(s.at(2 * w - 1, 2 * h - 1), blue);
    EXPECT_EQ(s.at(2 * w - 2, 2 * h - 2), blue);
}

TEST(ViewPicture, TurnedLcdShowsTheLastPixelTopLeft) {
    const int w = view_model.lcd_width, h = view_model.lcd_height;
    Shown s = show(VIEW_STATE{false, false, 255, true});
    EXPECT_EQ(s.at(0, 0), blue);
    EXPECT_EQ(s.at(w - 1, h - 1), red);
}

TEST(ViewPicture, BlankedLampOffOrUnlitLcdShowsDark) {
    for (const VIEW_STATE& state : {VIEW_STATE{true, false, 255, false}, VIEW_STATE{false, true, 255, false},
                                    VIEW_STATE{false, false, 0, false}})
        EXPECT_TRUE(show(state).dark()) << state.blanked << state.lamp_off << state.light;
}

TEST(ViewPicture, BacklightLevelDimsThePicture) {
    // A third of the light: 255 * 85 / 255.
    EXPECT_EQ(show(VIEW_STATE{false, false, 85, false}).at(0, 0), (Rgb{85, 0, 0}));
}

TEST(ViewMouse, WindowPointsMapToLcdPointsClampedAndTurned) {
    const int w = view_model.lcd_width, h = view_model.lcd_height;
    struct Case {
        int scale;
        bool turned;
        int wx, wy, x, y;
    };
    const Case cases[] = {
        {2, false, 5, 7, 2, 3},              // each LCD pixel is a 2 x 2 block
        {1, false, 10, 20, 10, 20},
        {2, false, -3, -1, 0, 0},            // dragged off the left and top
        {1, false, 5000, 5000, w - 1, h - 1},  // off the right and bottom
        {1, true, 0, 0, w - 1, h - 1},       // a turned picture
        {2, true, 5, 7, w - 3, h - 4},
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        window_to_lcd(view_model, VIEW_STATE{false, false, 255, c.turned}, c.scale, c.wx, c.wy, &x, &y);
        EXPECT_EQ(x, c.x) << c.wx << "," << c.wy << " scale " << c.scale << " turned " << c.turned;
        EXPECT_EQ(y, c.y) << c.wx << "," << c.wy << " scale " << c.scale << " turned " << c.turned;
    }
}

class ViewState : public RootTest {
protected:
    void SetUp() override { ASSERT_TRUE(board_create_devices(view_model, false)); }
    VIEW_STATE read() {
        VIEW_STATE s{};
        EXPECT_TRUE(read_view_state(view_model, &s));
        return s;
    }
};

TEST_F(ViewState, LightIsTheBrightestPoweredStringOnTheModelsScale) {
    // New files hold "0": powered strings at level 0 give no light.
    EXPECT_EQ(read().light, 0);
    if (view_model.rgb565) {
        // QV350's level runs 0-63 in both brightness files.
        root.write_text("/sys/class/backlight/mxc_lcdc_bl.0/brightness", "63");
        root.write_text("/sys/class/backlight/mxc_lcdc_bl.1/brightness", "63");
        EXPECT_EQ(read().light, 255);
        root.write_text("/sys/class/backlight/mxc_lcdc_bl.0/brightness", "21");
        root.write_text("/sys/class/backlight/mxc_lcdc_bl.1/brightness", "21");
        EXPECT_EQ(read().light, 85);
    } else {
        // A duty from 128 up is full light, one below it in proportion:
        // the white string at 171 (the QV320's top level) and the red one
        // at 64, each a fixed-length text as the panel writes it.
        root.write_text("/sys/class/backlight/mxc_lcdc_bl.1/brightness", std::string("171\0", 4));
        root.write_text("/sys/class/backlight/mxc_lcdc_bl.0/brightness", std::string("64\0\0", 4));
        EXPECT_EQ(read().light, 255);
        root.write_text("/sys/class/backlight/mxc_lcdc_bl.1/bl_power", "1");
        EXPECT_EQ(read().light, 127);  // 64 * 255 / 128
        root.write_text("/sys/class/backlight/mxc_lcdc_bl.0/bl_power", "1");
        EXPECT_EQ(read().light, 0);
    }
}

TEST_F(ViewState, BlankFileAndHalfTurnAreSeen) {
    VIEW_STATE s = read();
    EXPECT_FALSE(s.blanked);
    EXPECT_FALSE(s.lamp_off);
    EXPECT_FALSE(s.halfturn);
    root.write_text("/sys/class/graphics/fb0/blank", "1");
    board_touch_note_halfturn(true);
    s = read();
    EXPECT_TRUE(s.blanked);
    EXPECT_TRUE(s.halfturn);
}

TEST(ViewStateMissing, RootWithoutFrameBufferStateIsRefused) {
    TestRoot empty;
    VIEW_STATE s{};
    EXPECT_FALSE(read_view_state(view_model, &s));
}

}  // namespace
