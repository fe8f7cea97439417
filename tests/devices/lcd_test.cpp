// LCD, frame buffer and backlight on the host board's stand-ins: the LED
// strings' sysfs files, the blank file, the frame-buffer driver's requests,
// the LCD settings word in the raw eMMC area and the GPIO half-turn lines.
#include "board/board_adc.h"
#include "board/board_backlight.h"
#include "board/board_emmc.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "fakes.h"
#include "kernel/endian.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "store/machine_config.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string file_bytes(std::string_view path) {
    // EXPECT is used because ASSERT needs a function that returns void. A failed read marks the
    // test failed and the caller goes on.
    std::string b;
    EXPECT_TRUE(board_sysfs_read_bytes(path, &b)) << path;
    return b;
}

uint32_t lcd_word() {
    uint8_t b[4];
    EXPECT_TRUE(board_emmc_read(LCD_SETTING_WORD_OFFSET, b, 4));
    return get_le32(b);
}

void set_lcd_word(uint32_t w) {
    uint8_t b[4];
    put_le32(b, w);
    ASSERT_TRUE(board_emmc_write(LCD_SETTING_WORD_OFFSET, b, 4));
}

// Counts the writes made to a host file while it lives (an independent
// observer: the kernel reports every write to the file).
class WriteWatch {
public:
    explicit WriteWatch(const std::string& path) {
        // Non-blocking, so that the read loop in writes ends when no event is waiting instead of
        // hanging the test.
        fd_ = inotify_init1(IN_NONBLOCK);
        EXPECT_GE(fd_, 0);
        EXPECT_GE(inotify_add_watch(fd_, path.c_str(), IN_MODIFY), 0);
    }
    ~WriteWatch() { ::close(fd_); }
    // Reading removes the events from the queue, so each call reports only what came in since the
    // one before.
    int writes() {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        ssize_t r;
        while ((r = ::read(fd_, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + r;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                if (ev->mask & IN_MODIFY) ++n;
                // Events vary in length: the fixed part is followed by len bytes of name, and a
                // step by the fixed size alone could land inside a record.
                p += sizeof(inotify_event) + ev->len;
            }
        }
        return n;
    }

private:
    int fd_ = -1;
};

class Lcd : public DeviceTest {};

}  // namespace

#if !PANEL_RGB565

TEST_F(Lcd, TheBrightnessTableFollowsTheSettingsValues) {
    make_brightnesstable(230, 230);
    // Row 0 is for white alone, row 1 for red alone and row 2 for both strings together.
    const BACKLIGHT_LED_BRIGHTNESS* t = machine_info_backlight_led_brightness;
#if PANEL_MODEL == MODEL_QV320
    const uchar white[] = {62, 70, 77};
    const uchar red[] = {126, 129, 133};
    const uchar both_w[15] = {57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71};
    const uchar both_r[15] = {117, 120, 122, 125, 128, 131, 134, 137, 140, 143, 146, 149, 152, 155, 157};
    // On this model both single colours end at 171 instead of the full 255.
    const uchar white_top = 171, red_top = 171;
#else
    // 60 and 40 per mille a level: 255 - 193 + 14 per level (rounded), ...
    const uchar white[] = {62, 76, 89};
    // Red at setting 230 starts from 560 per mille: 128.8 rounds to 129, and 255 - 129 = 126. One
    // level up it is 520 per mille, 119.6 rounds to 120 and leaves 135; then 480 gives 110 and
    // 145. At level 14 nothing is left to subtract, hence 255.
    const uchar red[] = {126, 135, 145};
    const uchar both_w[15] = {46, 48, 51, 54, 57, 59, 62, 65, 68, 71, 73, 76, 79, 82, 84};
    const uchar both_r[15] = {90, 96, 102, 109, 115, 121, 127, 134, 140, 146, 152, 159, 165, 171, 177};
    const uchar white_top = 255, red_top = 255;
#endif
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t[0].led_white[i], white[i]) << i;
        EXPECT_EQ(t[1].led_red[i], red[i]) << i;
    }
    EXPECT_EQ(t[0].led_white[14], white_top);
    EXPECT_EQ(t[1].led_red[14], red_top);
    // A row for one colour must keep the other string at 0 on all 15 levels.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(t[0].led_red[i], 0) << i;
        EXPECT_EQ(t[1].led_white[i], 0) << i;
        EXPECT_EQ(t[2].led_white[i], both_w[i]) << i;
        EXPECT_EQ(t[2].led_red[i], both_r[i]) << i;
    }
    // Other settings values move the two coloured rows only.
    make_brightnesstable(0, 255);
    // A white setting of 0 takes nothing off, so even the lowest level is 255.
    EXPECT_EQ(t[0].led_white[0], 255);
    // The 500 rounds to the nearest whole number: 143300 / 1000 is 143, which leaves 112.
    EXPECT_EQ(t[1].led_red[0], 255 - (255 * 560 + 500) / 1000);
    EXPECT_EQ(t[2].led_white[0], both_w[0]);
}

TEST_F(Lcd, ColourAndLevelReachTheTwoLedStrings) {
    // Colour 1 uses the white string, 2 the red one, 3 both and 0 neither. A power file holds "0"
    // for a string in use and "1" for one switched off. Levels are written as three bytes, so "62"
    // is followed by a zero byte, which the explicit string length keeps in the comparison.
    struct CASE {
        uchar colour;
        int level;
        const char* white_power;
        std::string white_level;  // "0": the file was not written
        const char* red_power;
        std::string red_level;
    } cases[] = {
#if PANEL_MODEL == MODEL_QV320
        {1, 0, "0", std::string("62\0", 3), "1", "0"},
        {2, 0, "1", "0", "0", std::string("126", 3)},
        {3, 14, "0", std::string("71\0", 3), "0", std::string("157", 3)},
#else
        {1, 0, "0", std::string("62\0", 3), "1", "0"},
        {2, 0, "1", "0", "0", std::string("126", 3)},
        {3, 14, "0", std::string("84\0", 3), "0", std::string("177", 3)},
#endif
        {0, 7, "1", "0", "1", "0"},
    };
    for (const CASE& c : cases) {
        // New files for each row put the levels back to "0"; otherwise a level from the row before
        // would look like a write.
        ASSERT_TRUE(board_backlight_create(true));
        make_brightnesstable(230, 230);
        machine_info_backlightcolor = c.colour;
        EXPECT_EQ(set_brightness(c.level), 0);
        EXPECT_EQ(machine_info_brightness, c.level);
        EXPECT_EQ(file_bytes(BOARD_BL_WHITE_POWER), c.white_power) << int(c.colour);
        EXPECT_EQ(file_bytes(BOARD_BL_WHITE_BRIGHTNESS), c.white_level) << int(c.colour);
        EXPECT_EQ(file_bytes(BOARD_BL_RED_POWER), c.red_power) << int(c.colour);
        EXPECT_EQ(file_bytes(BOARD_BL_RED_BRIGHTNESS), c.red_level) << int(c.colour);
    }
    // True after the last row, whose colour 0 switches both strings off.
    EXPECT_EQ(machine_info_white_brightness, 0);
    EXPECT_EQ(machine_info_red_brightness, 0);
}

TEST_F(Lcd, ALevelOutsideTheTableIsClamped) {
    make_brightnesstable(230, 230);
    machine_info_backlightcolor = 1;
    const struct {
        int level;
        int used;
    } cases[] = {{20, 14}, {255, 14}, {-3, 0}};
    // Level 20 ends at 14 and -3 at 0, the two ends of the 15-entry row.
    for (auto c : cases) {
        set_brightness(c.level);
        EXPECT_EQ(machine_info_brightness, c.used) << c.level;
        EXPECT_EQ(machine_info_white_brightness, machine_info_backlight_led_brightness[0].led_white[c.used]);
    }
    // The stored level is applied unchecked by the LCD controller step.
    machine_config.lcd_config.bright = 200;
    // bright_val keeps the raw 200 while the level actually in use is clamped to 14, so the two
    // may differ.
    apply_lcdc();
    EXPECT_EQ(bright_val, 200);
    EXPECT_EQ(machine_info_brightness, 14);
    // A colour past the table takes its last row.
    machine_info_backlightcolor = 9;
    set_brightness(14);
    // Colour 9 is looked up in row 2, the one for both strings.
    EXPECT_EQ(machine_info_white_brightness, machine_info_backlight_led_brightness[2].led_white[14]);
}

TEST_F(Lcd, AStringLevelOutside8BitsChangesNothing) {
    set_backlight_bright_white(256);
    set_backlight_bright_red(-1);
    EXPECT_TRUE(fake.has_message("Invalid brightnessW(256)"));
    EXPECT_TRUE(fake.has_message("Invalid brightnessR(-1)"));
    // The power file is checked as well: a refused level must leave the string's switch alone, not
    // just its brightness.
    EXPECT_EQ(file_bytes(BOARD_BL_WHITE_POWER), "0");
    EXPECT_EQ(file_bytes(BOARD_BL_WHITE_BRIGHTNESS), "0");
    set_backlight_bright_white(255);
    // 255 is the highest level accepted, and its three digits fill the three bytes with no zero
    // byte after them.
    EXPECT_EQ(file_bytes(BOARD_BL_WHITE_BRIGHTNESS), "255");
}

TEST_F(Lcd, TheLampAloneIsSwitchedByTheDriver) {
    EXPECT_EQ(set_backlight_only(0), 0);
    BOARD_FB_STATE st{};
    // The state is a copy taken at the time of the call, so it has to be fetched again after the
    // next request.
    ASSERT_TRUE(board_fb_get_state(&st));
    EXPECT_EQ(st.lamp, 0u);
    EXPECT_EQ(st.count[BOARD_FB_REQ_BACKLIGHT_ONLY], 1u);
    // The flag follows the lamp even though the LCD is not blanked.
    EXPECT_EQ(machine_info.backlight_on, 0);
    set_backlight_only(1);
    ASSERT_TRUE(board_fb_get_state(&st));
    EXPECT_EQ(st.lamp, 1u);
    EXPECT_EQ(machine_info.backlight_on, 1);
    EXPECT_EQ(file_bytes(BOARD_FB_BLANK), "0");  // the LCD itself was not touched
}

#else  // QV350: one channel, levels 0-63

TEST_F(Lcd, TheSingleChannelTakesLevelsUpTo63) {
    EXPECT_EQ(set_brightness(5), 0);
    // Levels are written as two bytes here: one digit is followed by a zero byte, while "63" fills
    // both.
    EXPECT_EQ(file_bytes(BOARD_BL_RED_BRIGHTNESS), std::string("5\0", 2));
    EXPECT_EQ(file_bytes(BOARD_BL_WHITE_BRIGHTNESS), std::string("5\0", 2));
    EXPECT_EQ(machine_info_brightness, 5);
    set_brightness(63);
    EXPECT_EQ(file_bytes(BOARD_BL_RED_BRIGHTNESS), "63");
    // 64 and -1 are refused, not clamped, so the level stays at 63.
    set_brightness(64);
    set_brightness(-1);
    EXPECT_TRUE(fake.has_message("Invalid brightness(64)"));
    EXPECT_TRUE(fake.has_message("Invalid brightness(-1)"));
    EXPECT_EQ(machine_info_brightness, 63);
    EXPECT_EQ(file_bytes(BOARD_BL_RED_POWER), "0");  // no power switch on this model
    // The second device is optional.
    ASSERT_EQ(::unlink(root.path(BOARD_BL_WHITE_BRIGHTNESS).c_str()), 0);
    // The two refusals above left messages. With the list emptied, the check at the end shows that
    // the missing second device is not reported.
    fake.messages.clear();
    set_brightness(7);
    EXPECT_EQ(file_bytes(BOARD_BL_RED_BRIGHTNESS), std::string("7\0", 2));
    EXPECT_TRUE(fake.messages.empty());
}

#endif

TEST_F(Lcd, TheSettingsWordIsWrittenOnlyWhenItChanges) {
    // Watches the device file that SetUp created, so it must exist before this point.
    WriteWatch watch(root.path("/dev/mmcblk0"));
    // The word holds a valid mark in bit 31, the half turn in bits 8 and 9 (0x300) and the level
    // in the low byte. Saving changes its own part and sets the mark: level 9 over 0x00001234
    // replaces 0x34 by 0x09, keeps 0x1200 and gives 0x80001209.
    struct STEP {
        const char* what;
        uint32_t before;  // 0: as the previous step left it
        int brightness;   // -1: half turn instead
        BOOL turned;
        uint32_t after;
        int writes;
    } steps[] = {
        {"level 9 over a valid word with 5", 0x80000005, 9, 0, 0x80000009, 1},
        {"level 9 again", 0, 9, 0, 0x80000009, 0},
        {"level 9 over an invalid word", 0x00001234, 9, 0, 0x80001209, 1},
        {"half turn over a valid word", 0x80000009, -1, 1, 0x80000309, 1},
        {"half turn again", 0, -1, 1, 0x80000309, 0},
        {"half turn off", 0, -1, 0, 0x80000009, 1},
        {"level 0x1FF keeps its low byte", 0, 0x1FF, 0, 0x800000FF, 1},
    };
    for (const STEP& s : steps) {
        // Rows with 0 build on the word left by the row before, so their order matters.
        if (s.before != 0) set_lcd_word(s.before);
        watch.writes();  // the test's own write
        // A negative level selects the half-turn call.
        STATUS r = s.brightness >= 0 ? save_brightness(s.brightness) : save_halfturn(s.turned);
        // Saving an unchanged value succeeds as well, although nothing is written.
        EXPECT_EQ(r, 0) << s.what;
        EXPECT_EQ(lcd_word(), s.after) << s.what;
        EXPECT_EQ(watch.writes(), s.writes) << s.what;
    }
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0").c_str()), 0);
    // Without the device the result is -1 and the failed open is reported.
    EXPECT_EQ(save_brightness(3), -1);
    EXPECT_TRUE(fake.has_message("open(/dev/mmcblk0): No such file or directory"));
}

TEST_F(Lcd, TheHalfTurnDrivesTheGpioLinesAndIsStored) {
#if PANEL_RGB565
    const unsigned line_a = 82;
    const int b_on = 0, b_off = 1;  // the second line takes the inverse
#else
    const unsigned line_a = 98;
    const int b_on = 1, b_off = 0;
#endif
    // -1 is neither line level, so a line that was not read cannot pass for a 0 or a 1.
    int a = -1, b = -1;
    lcd_halfturn_setting(1, 0);
    ASSERT_TRUE(board_gpio_get_line(line_a, &a));
    ASSERT_TRUE(board_gpio_get_line(80, &b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, b_on);
    // The mask leaves out the level byte; only the valid mark and both half-turn bits are
    // compared.
    EXPECT_EQ(lcd_word() & 0x80000300u, 0x80000300u);
    BOARD_TOUCH_CAL cal{};
    ASSERT_TRUE(board_touch_get_calibration(&cal));
    // The touch side has to learn of the half turn too, not only the display lines.
    EXPECT_TRUE(cal.halfturn);

    lcd_halfturn_setting(0, 1);
    board_gpio_get_line(line_a, &a);
    board_gpio_get_line(80, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, b_off);
    // Turning back clears both half-turn bits but keeps the valid mark.
    EXPECT_EQ(lcd_word() & 0x80000300u, 0x80000000u);

    // A GPIO device that cannot be driven: nothing is stored.
    ASSERT_EQ(::truncate(root.path("/dev/gpio").c_str(), 0), 0);
    // Starts from a valid word without the half turn, so a store in spite of the failure would
    // show as 0x80000300.
    set_lcd_word(0x80000000);
    lcd_halfturn_setting(1, 0);
    EXPECT_TRUE(fake.has_message("ioctl  func = [lcd_halfturn_setting] Line = [241] errno = [Input/output error]"));
    EXPECT_EQ(lcd_word(), 0x80000000u);
    // Nor without one at all (the descriptor was given up).
    ASSERT_EQ(::unlink(root.path("/dev/gpio").c_str()), 0);
    lcd_halfturn_setting(1, 0);
    EXPECT_TRUE(fake.has_message("open  func = [lcd_halfturn_setting] Line = [228] errno = [No such file or directory]"));
    EXPECT_EQ(lcd_word(), 0x80000000u);
}

TEST_F(Lcd, SwitchingTheBacklightBlanksAndUnblanksTheLcd) {
    // Set beforehand to show which calls clear it: switching off leaves it alone, and switching on
    // clears it on the models without PANEL_RGB565.
    need_lcd_on = 1;
    EXPECT_EQ(set_backlight(0), 0);
    // The blank file takes the opposite sense of the request: "1" is written for off and "0" for
    // on.
    EXPECT_EQ(file_bytes(BOARD_FB_BLANK), "1");
    EXPECT_EQ(machine_info.backlight_on, 0);
    EXPECT_EQ(need_lcd_on, 1);
    set_backlight(1);
    EXPECT_EQ(file_bytes(BOARD_FB_BLANK), "0");
    EXPECT_EQ(machine_info.backlight_on, 1);
#if PANEL_RGB565
    EXPECT_EQ(need_lcd_on, 1);
#else
    EXPECT_EQ(need_lcd_on, 0);
#endif
    // Without the blank control the flag still follows the request.
    ASSERT_EQ(::unlink(root.path(BOARD_FB_BLANK).c_str()), 0);
    set_backlight(0);
    EXPECT_EQ(machine_info.backlight_on, 0);
    EXPECT_TRUE(fake.has_message("open(/sys/class/graphics/fb0/blank): No such file or directory"));
}

TEST_F(Lcd, TheFrameMemoryIsMappedThroughTheDriver) {
    auto* fb = static_cast<uint8_t*>(lcd_mem_alloc());
    ASSERT_NE(fb, nullptr);
    BOARD_FB_STATE st{};
    ASSERT_TRUE(board_fb_get_state(&st));
    // One allocation makes three requests: it fetches the screen data, unblanks, and puts the data
    // back with the virtual size equal to the visible one.
    EXPECT_EQ(st.count[BOARD_FB_REQ_GET_VSCREENINFO], 1u);
    EXPECT_EQ(st.count[BOARD_FB_REQ_BLANK], 1u);
    EXPECT_EQ(st.blank, 0u);
    EXPECT_EQ(st.count[BOARD_FB_REQ_PUT_VSCREENINFO], 1u);
    EXPECT_EQ(st.xres_virtual, st.xres);
    EXPECT_EQ(st.yres_virtual, st.yres);
    // Ties the driver's geometry to the constant that the drawing code uses as the frame size.
    EXPECT_EQ(st.xres * st.yres * st.bits_per_pixel / 8, LCD_FRAME_BYTES);
    fb[0] = 0x3F;
    fb[LCD_FRAME_BYTES - 1] = 0x0F;
    // The first and last bytes are written through the mapping and read back from the file, which
    // shows that the mapping is shared and covers the whole frame.
    ASSERT_EQ(msync(fb, LCD_FRAME_BYTES, MS_SYNC), 0);
    std::vector<uint8_t> file = root.read_file("/dev/fb0");
    ASSERT_EQ(file.size(), LCD_FRAME_BYTES);
    EXPECT_EQ(file[0], 0x3F);
    EXPECT_EQ(file[LCD_FRAME_BYTES - 1], 0x0F);
    // The mapping is released here by the caller of lcd_mem_alloc.
    munmap(fb, LCD_FRAME_BYTES);

    ASSERT_EQ(::unlink(root.path("/dev/fb0").c_str()), 0);
    // This failure is printed to standard error, so the fake's message list would not show it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(lcd_mem_alloc(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "open(FB_DEVICE) : No such file or directory\n");
}

TEST_F(Lcd, WholeScreenPicturesGoStraightIntoTheFrameMemory) {
    lcd_mem_full_white_int();  // no frame memory: nothing happens
    draw_booting();
    // draw_booting gives up before it reads anything from the image when there is no frame to draw
    // into.
    EXPECT_TRUE(fake.image_reads.empty());

    // 0x12 is neither of the fill values 0xFF and 0x00 used below, so leftover bytes would be
    // noticed.
    fake.lcd.assign(LCD_FRAME_BYTES, 0x12);
    lcd_clear();
    EXPECT_EQ(std::count(fake.lcd.begin(), fake.lcd.end(), 0xFF), static_cast<long>(LCD_FRAME_BYTES));

    // Splash state 4: black, without reading the picture area.
    fake.splash_state = 4;
    draw_booting();
    EXPECT_EQ(std::count(fake.lcd.begin(), fake.lcd.end(), 0x00), static_cast<long>(LCD_FRAME_BYTES));
    // The only read is the one for the state byte.
    EXPECT_EQ(fake.image_reads, std::vector<uint32_t>{SPLASH_STATE_OFFSET});

    fake.splash_state = 1;
    fake.boot_picture.assign(LCD_FRAME_BYTES, 0x5A);
    // One differing byte proves that the picture is copied and the frame is not merely filled with
    // a single value.
    fake.boot_picture[100] = 0x07;
    draw_booting();
    EXPECT_EQ(fake.lcd, fake.boot_picture);

    fake.boot_picture.clear();  // the picture cannot be read
    // A failed picture read must leave the frame as it was, so it is filled with a value that no
    // drawing step here produces.
    std::fill(fake.lcd.begin(), fake.lcd.end(), 0x33);
    draw_booting();
    EXPECT_EQ(std::count(fake.lcd.begin(), fake.lcd.end(), 0x33), static_cast<long>(LCD_FRAME_BYTES));
    EXPECT_TRUE(fake.has_message("image_read func = [draw_booting] Line = [310] errno = [Input/output error]"));
}

TEST_F(Lcd, TheFirmwareUpdateScreen) {
    fake.lcd.assign(LCD_FRAME_BYTES, 0x00);
    draw_firmup();
#if PANEL_RGB565
    // A row is 800 pixels of 2 bytes, hence 1600 bytes per line.
    auto pixel = [](int x, int y) { return get_le16(&fake.lcd[static_cast<size_t>(y) * 1600 + 2 * x]); };
    // 312 x 40 at (244, 220), centred; the rest stays as it was.
    EXPECT_EQ(pixel(243, 220), 0);
    EXPECT_EQ(pixel(244, 219), 0);
    // The box runs from 244 to 244 + 311 = 555 across and from 220 to 220 + 39 = 259 down. These
    // are its first and last pixels; the probes around them lie just outside.
    EXPECT_NE(pixel(244, 220), 0);
    EXPECT_NE(pixel(555, 259), 0);
    EXPECT_EQ(pixel(556, 259), 0);
    EXPECT_EQ(pixel(555, 260), 0);
    EXPECT_EQ(pixel(400, 240), 0xFFFF);
    size_t drawn = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 800; ++x) drawn += pixel(x, y) != 0;
    // Equality needs each of the 12480 pixels in the box to be non-zero and no pixel elsewhere to
    // be drawn.
    EXPECT_EQ(drawn, 312u * 40u);
#else
    EXPECT_EQ(std::count(fake.lcd.begin(), fake.lcd.end(), 0xFF), static_cast<long>(LCD_FRAME_BYTES));
#endif
}

TEST_F(Lcd, ControllerValuesStartAtTheDefaultsAndGoToTheConfiguration) {
    init_lcdc();
    EXPECT_EQ(fake.count("init_lcdcdrv"), 1);
    EXPECT_EQ(fake.count("set_contrast"), 1);
    EXPECT_EQ(cont_val, 32);
    EXPECT_EQ(bright_val, BRIGHTNESS_MAX);
    // Changed by hand so that the copy is seen to take the current value and not a default.
    vcom_val = 210;
    set_config_lcdc_param();
    EXPECT_EQ(machine_config.lcd_config.bright, BRIGHTNESS_MAX);
    EXPECT_EQ(machine_config.lcd_config.contrast, 32);
    EXPECT_EQ(machine_config.lcd_config.vcom, 210);
}

TEST_F(Lcd, AtBootTheSettingsFilesOrTheDefaultsLightTheLcd) {
    struct CASE {
        const char* name;
        // With both files present the user's file wins, so the second row expects type 0 to be
        // loaded.
        bool user, factory;
        uint8_t file_bright;
        const char* load;
        int level;
    } cases[] = {
        {"no settings file", false, false, 0, nullptr, BRIGHTNESS_MAX},
        {"user file", true, true, 9, "load_lcd_file(0)", 9},
        {"factory file", false, true, 4, "load_lcd_file(1)", 4},
    };
    for (const CASE& c : cases) {
        // Comes first because it would wipe the file settings made below and restart the call
        // counts.
        reset_device_state();
        ASSERT_TRUE(board_backlight_create(true));
        // With the word at 0, the expected result proves that the start writes both the level and
        // the valid mark: level 9 gives 0x80000009.
        set_lcd_word(0);
        fake.user_lcd_file = c.user;
        fake.factory_lcd_file = c.factory;
        fake.file_bright = c.file_bright;
        fake.file_contrast = 40;
        // Not the colour expected afterwards, so the change to 1 has to come from the start
        // itself.
        machine_info_backlightcolor = 2;
        EXPECT_EQ(backlight_on_booting(), 0);
        EXPECT_EQ(fake.count("init_usersetlcd_data"), 1) << c.name;
        EXPECT_EQ(fake.count("init_shipment_data"), 1) << c.name;
        EXPECT_EQ(fake.count("init_machine_config"), 1) << c.name;
        if (c.load) {
            EXPECT_EQ(fake.count(c.load), 1) << c.name;
            EXPECT_EQ(cont_val, 40) << c.name;
        } else {
            // With no file to load, the default level is also expected as the user area's
            // brightness.
            EXPECT_EQ(user_area_brightness, BRIGHTNESS_MAX) << c.name;
        }
        EXPECT_EQ(machine_info_brightness, c.level) << c.name;
        EXPECT_EQ(lcd_word(), 0x80000000u | static_cast<uint32_t>(c.level)) << c.name;
        EXPECT_EQ(file_bytes(BOARD_FB_BLANK), "0") << c.name;
        EXPECT_EQ(machine_info.backlight_on, 1) << c.name;
#if PANEL_RGB565
        // Zero-filled, so a one-digit level compares as the digit and a zero byte, the two bytes
        // written on this model.
        char level[3] = {0, 0, 0};
        std::snprintf(level, sizeof level, "%d", c.level);
        EXPECT_EQ(file_bytes(BOARD_BL_RED_BRIGHTNESS), std::string(level, 2)) << c.name;
#else
        // Colour 1 (white) from the table built from the settings.
        EXPECT_EQ(machine_info_backlightcolor, 1) << c.name;
        EXPECT_EQ(machine_info_backlightblink, 0) << c.name;
        char level[4] = {0, 0, 0, 0};
        std::snprintf(level, sizeof level, "%d", machine_info_backlight_led_brightness[0].led_white[c.level]);
        EXPECT_EQ(file_bytes(BOARD_BL_WHITE_BRIGHTNESS), std::string(level, 3)) << c.name;
        // Red is switched off, since colour 1 uses the white string alone.
        EXPECT_EQ(file_bytes(BOARD_BL_RED_POWER), "1") << c.name;
#endif
    }
    // Without supply the backlight stays off.
    reset_device_state();
    // Begins blanked, so an unblank without supply would change the file.
    root.write_text(BOARD_FB_BLANK, "1");
    // Has to follow the reset, which sets the supply to present.
    power_on = 0;
    backlight_on_booting();
    EXPECT_EQ(machine_info.backlight_on, 0);
    EXPECT_EQ(file_bytes(BOARD_FB_BLANK), "1");
    // A global that outlives this test, so it is put back.
    power_on = 1;
}
