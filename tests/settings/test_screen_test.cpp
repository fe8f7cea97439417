// The LCD, sound, card and touch-debug tests of the test screen.
#include "settings/settings_fixture.h"

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/board_card.h"
#include "graphics/rect_geometry.h"
#include "kernel/diag.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "store/data_address.h"
#include "support/wait.h"

namespace {

// Reads one pixel straight from the mapped LCD memory. The index counts pixels, not bytes, so an
// RGB565 panel has to step two bytes for each pixel while the other panels step one.
uint32_t lcd_pixel(size_t index) {
    const auto* lcd = static_cast<const uchar*>(get_mmap_address(MMAP_ID_LCD));
    if constexpr (PANEL_RGB565) {
        uint16_t v;
        // Copied byte by byte, because the memory is mapped as uchar and must not be read through
        // a uint16_t pointer.
        std::memcpy(&v, lcd + 2 * index, 2);
        return v;
    } else {
        return lcd[index];
    }
}

// The debug lines as the message line would draw them.
std::vector<std::string> messages;
// Takes the place of the message drawer during the touch-debug test. The text is copied into a
// string, so the caller may reuse its buffer after the call.
void note_message(const char* text) { messages.push_back(text); }
// Gives lower-case digits without prefix or leading zeros, for example 0x1A becomes "1a"; the
// expected firmware line is compared exactly, so this format matters.
std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", v);
    return b;
}

// check_lcd shows its pictures and waits for the touches inside the one call, so the operator has
// to be played by a second thread.
TEST_F(SettingsTest, LcdTestShowsRedGreenBlueAndWhiteEachUntilATouch) {
    // Red, green, blue, then every byte 0xFF: RGB565 on QV350, the colour
    // codes RRGGBB on the 64-colour models.
    const std::vector<uint32_t> want = PANEL_RGB565 ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F, 0xFFFF}
                                                    : std::vector<uint32_t>{0x30, 0x0C, 0x03, 0xFF};
    // Index of the last pixel. Checked together with pixel 0, it shows up a fill that starts late
    // or stops early.
    const size_t last = size_t(model::lcd_width) * model::lcd_height - 1;
    machine_info.run_mode = RUNMODE_SYSMENU;
    machine_info.backlight_on = 1;
    // The operator: looks at each picture (the first and last pixel), then
    // touches the screen and lifts the finger, as the test waits for.
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    std::thread finger([&] {
        for (uint32_t colour : want) {
            // The result of the wait is not used: the pixels are recorded as they stand, so a
            // wrong picture turns up in the comparison after the join.
            eventually([&] { return lcd_pixel(0) == colour && lcd_pixel(last) == colour; }, 10000);
            seen.emplace_back(lcd_pixel(0), lcd_pixel(last));
            touch_status = 1;
            touch_changed = 1;
            // The flag going back to 0 is the sign that the press was taken. Lifting the finger
            // earlier could overwrite the press before it was seen.
            eventually([] { return touch_changed == 0; }, 10000);
            touch_status = 0;
            touch_changed = 1;
            eventually([] { return touch_changed == 0; }, 10000);
        }
    });
    auto e = entry(0x1103, 0x8E, 1, 1);
    ASSERT_EQ(check_lcd(e.data()), OK);
    // The thread fills the list of seen pixels without a lock, so the list is read only after the
    // join.
    finger.join();
    ASSERT_EQ(seen.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seen[i].first, want[i]) << "picture " << i;
        EXPECT_EQ(seen[i].second, want[i]) << "picture " << i;
    }
    EXPECT_TRUE(bit(1)) << "the test-done lamp";
}

TEST_F(SettingsTest, SoundTestRequestsTheTestSoundAndEndsWhenNothingPlays) {
    // The 30 is the word in which the sound test keeps its state; the test sets and reads it
    // through the same number.
    auto e = entry(0x1105, 0xAF, 30);
    put_word(30, 0);
    sound_playnum = 0;
    ASSERT_EQ(check_sound(e.data()), OK);
    EXPECT_EQ(word(30), 1);
    EXPECT_TRUE(active(e));
    // The active mark is cleared between scans, so that the next look at it tells what the coming
    // call did and not what an earlier one left behind.
    clear_scan_active(e.data());
    ASSERT_EQ(check_sound(e.data()), OK);  // one more scan before the request
    EXPECT_EQ(sound_playnum, 0);
    EXPECT_TRUE(active(e));
    clear_scan_active(e.data());
    ASSERT_EQ(check_sound(e.data()), OK);
    EXPECT_EQ(sound_playnum, SOUND_TEST_NUMBER);
    EXPECT_TRUE(active(e));
    clear_scan_active(e.data());
    ASSERT_EQ(check_sound(e.data()), OK);  // nothing plays any more: the end
    EXPECT_EQ(word(30), 0);
    EXPECT_FALSE(active(e));

    put_word(30, 7);  // any other value: it runs again and changes nothing
    // No clearing is needed before this call, since the mark was just seen to be off.
    ASSERT_EQ(check_sound(e.data()), OK);
    EXPECT_EQ(word(30), 7);
    EXPECT_TRUE(active(e));
}

// On QV350 the state word goes from 0 to 3 on the first scan, stays 3 on the second and ends as 2
// on the third, because no card is present.
TEST_F(SettingsTest, CardTestOfQV350RunsOnItsThirdScan) {
    auto e = entry(0x1104, 0xAF, 31);
    put_word(31, 0);
    ASSERT_EQ(check_sd(e.data()), OK);
    if constexpr (!kScreensOnQV350) {
        EXPECT_EQ(word(31), 0) << "no effect on this model";
        // Only ends the test at run time; the lines below are still compiled for each model.
        return;
    }
    EXPECT_EQ(word(31), 3) << "testing";
    clear_scan_active(e.data());
    ASSERT_EQ(check_sd(e.data()), OK);
    EXPECT_EQ(word(31), 3);
    clear_scan_active(e.data());
    // Cleared right before the third scan, so that the card error found afterwards must come from
    // that call.
    alarming_error = 0;
    ASSERT_EQ(check_sd(e.data()), OK);  // no card: the test fails
    EXPECT_EQ(word(31), 2);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_FALSE(active(e));
}

TEST_F(SettingsTest, TouchDebugDrawsTheGridOnItsSecondWakeUpAndLoadsTheFileRanges) {
    struct Grid {
        short x[3], y[3];
    };
    // Each line lies at the margin of 8 plus a multiple of the spacing: on QV310 the columns are 8
    // + 120 = 128, 248 and 368, the rows 8 + 48 = 56, 104 and 152.
    constexpr Grid grid = PANEL_MODEL == MODEL_QV310   ? Grid{{128, 248, 368}, {56, 104, 152}}
                          : PANEL_MODEL == MODEL_QV320 ? Grid{{168, 328, 488}, {68, 128, 188}}
                                                       : Grid{{208, 408, 608}, {128, 248, 368}};
    const int cw = model::canvas_width;
    auto* canvas = static_cast<uchar*>(get_mmap_address(MMAP_ID_WORK_CANVAS));
    ASSERT_NE(canvas, nullptr);
    const size_t px = PANEL_RGB565 ? 2 : 1;
    // The lines are drawn with value 0, so a canvas full of 0xFF tells drawn pixels from untouched
    // ones.
    std::memset(canvas, 0xFF, size_t(cw) * model::canvas_height * px);
    // Rows are canvas_width pixels apart, not lcd_width. A two-byte pixel is put together with its
    // low byte first.
    auto pixel = [&](int x, int y) {
        uint32_t v = canvas[(size_t(y) * cw + x) * px];
        if (px == 2) v |= uint32_t(canvas[(size_t(y) * cw + x) * px + 1]) << 8;
        return v;
    };

    // Only a user file: its range becomes the configured one.
    machine_config.touch_range = TOUCH_RANGE{1, 2, 3, 4};
    std::vector<uint8_t> user = {
        0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x14, 0x01, 0x61, 0x00, 0x00, 0x00, 0x00,  // head
        64, 100, 9, 0,                                                                    // LCD
        0x2C, 0x01, 0x90, 0x01, 0xAC, 0x0D, 0xE4, 0x0C,                                    // touch
        14, 1};
    // The expected message "Shipment file not Found" depends on this erase.
    ASSERT_EQ(erase_shipment_data(), 0);
    ASSERT_EQ(write_usersetlcd_data(user.data(), uint32_t(user.size()), BLOCK_SINGLE), 0);

    auto e = entry(0x100C, 0xAF, 32);
    ASSERT_EQ(wakeup_debug_touch(e.data()), OK);
    EXPECT_TRUE(active(e)) << "the first wake-up only queues the second";
    EXPECT_EQ(pixel(grid.x[0], 100), PANEL_RGB565 ? 0xFFFFu : 0xFFu);
    clear_scan_active(e.data());
    messages.clear();
    // Fetched before the swap, because afterwards the previous drawer could no longer be asked
    // for.
    const PUT_MESSAGE_DRAW draw = get_put_message_draw();
    set_put_message_draw(note_message);
    ASSERT_EQ(wakeup_debug_touch(e.data()), OK);
    set_put_message_draw(draw);
    EXPECT_FALSE(active(e));
    // Column 0 of the screen is column 8 of the canvas, so the last one is lcd_width - 1 + 8.
    const int bottom = model::lcd_height + 7, right = model::lcd_width + 7;
    for (short x : grid.x) {
        EXPECT_EQ(pixel(x, 8), 0u) << x;
        EXPECT_EQ(pixel(x, bottom), 0u) << x;
        // Row 30 lies above the first horizontal line on all models, so only a vertical line that
        // is too wide could darken this pixel.
        EXPECT_NE(pixel(x + 1, 30), 0u) << "thin: one pixel wide";
    }
    for (short y : grid.y) {
        EXPECT_EQ(pixel(8, y), 0u) << y;
        EXPECT_EQ(pixel(right, y), 0u) << y;
        EXPECT_NE(pixel(30, y + 1), 0u) << "thin: one pixel high";
    }
    EXPECT_NE(pixel(7, grid.y[0]), 0u) << "nothing in the margin";
    // Comparing the whole list also checks the order of the lines and that no further line was
    // drawn.
    EXPECT_EQ(messages, (std::vector<std::string>{"Firm Version " + hex(get_firm_version()), "Shipment file not Found",
                                                  "User     LeftTop    (x=300 y=400)",
                                                  "         RightBottom(x=3500 y=3300)"}));
    EXPECT_EQ(machine_config.touch_range.top_x, 300);
    EXPECT_EQ(machine_config.touch_range.top_y, 400);
    EXPECT_EQ(machine_config.touch_range.bottom_x, 3500);
    EXPECT_EQ(machine_config.touch_range.bottom_y, 3300);

    // The next wake-up again starts with a queued second one.
    ASSERT_EQ(wakeup_debug_touch(e.data()), OK);
    // The mark was off after the second wake-up and was not touched since, so this call has set
    // it.
    EXPECT_TRUE(active(e));
}

}  // namespace
