// Error box: texts, class priorities, display options, clearing and the
// classes bound to a screen.
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "graphics/rect_geometry.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "plccom/station_error.h"
#include "parts/alarmlist.h"
#include "plccom/plc_info_table.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

int test_updated_flag = 0;
int get_updated_flag() { return test_updated_flag; }

namespace {

class ErrBox : public ::testing::Test {
protected:
    void SetUp() override {
        lcd.assign(canvas_geometry::lcd_bytes / 2, 0x0555);
        init_canvas_areas(reinterpret_cast<uchar*>(lcd.data()), nullptr, nullptr, nullptr, nullptr);
        is_vertical_type = FALSE;
        set_error_rect();
        std::memset(err_code_table, 0, sizeof err_code_table);
        std::memset(over_err_key_table, 0, sizeof over_err_key_table);
        init_qv_error();
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_info.event_id = EVENT_ID(0);
        curr_screen.screen_no = 1;
        plc_moni_next_scr = 0xFFFF;
        canvas_partcnt = 0;
        std::memset(key_table, 0, sizeof key_table);
        set_disp(2);
#if PANEL_MODEL != MODEL_QV350
        plc_info_table.cur_plc_index = 0;
        plc_info_table.plc_info[0].plc_num = 0;
        machine_config.plc_model_config[0].port = 1;
#endif
    }
    void TearDown() override { init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr); }

    // Display option of the current station's port (serial).
    void set_disp(uchar v) { machine_config.com_config.com_port.on_error.disp_errcode = v; }
    // A class's owner reports an error.
    void raise(int c, errcd_t code) {
        err_code_table[c] = code;
        alarming_error |= WORD(0x8000 >> c);
    }
    std::string shown() const { return err_showing ? std::string(err_msg) : std::string(); }

    std::vector<uint16_t> lcd;
};

TEST_F(ErrBox, BoxRectanglesByOrientation) {
    const int w = model::lcd_width, h = model::lcd_height;
    EXPECT_EQ(err_rect.leftbottom.x, w - 96);
    EXPECT_EQ(err_rect.leftbottom.y, 31);
    EXPECT_EQ(err_rect.righttop.x, w - 1);
    EXPECT_EQ(err_rect.righttop.y, 0);
    EXPECT_EQ(verr_rect.leftbottom.x, w - 96 + 8);
    EXPECT_EQ(verr_rect.righttop.y, 8);
#if PANEL_MODEL == MODEL_QV320
    EXPECT_EQ(err_rect.leftbottom.x, 544);
#endif
    is_vertical_type = TRUE;
    set_error_rect();
    EXPECT_EQ(err_rect.leftbottom.x, w - 32);
    EXPECT_EQ(err_rect.leftbottom.y, h - 1);
    EXPECT_EQ(err_rect.righttop.x, w - 1);
    EXPECT_EQ(err_rect.righttop.y, h - 96);
#if PANEL_MODEL == MODEL_QV310
    EXPECT_EQ(err_rect.righttop.y, 96);
    EXPECT_EQ(err_rect.leftbottom.x, 448);
#endif
}

struct TextCase {
    int err_class;
    errcd_t code;
    uchar category;
    const char* text;
};

TEST_F(ErrBox, Texts) {
    const TextCase cases[] = {
        {0, 0x1234, 0, "ER1234"},  // reported by the PLC
        {0, 0x00A5, 1, "**00A5"},  // the panel's own communication error
        {8, 0x1000, 0, "**1000"},  // SD card
        {8, 0x00FF, 0, "ER00FF"},  // SD-PLC transfer, the PLC's code
        {8, 0x0005, 0, "ER0005"},
        {8, 0x0100, 0, "**0100"},
        {5, 0x0500, 0, "**0500"},
        {2, 0xF100, 0, "**F100"},
        {10, 0x0100, 0, "**0100"},
    };
    for (const TextCase& c : cases) {
        init_qv_error();
        if (c.err_class == 0) {
            EXPECT_EQ(put_plc_error(c.code, c.category), 0);
        } else {
            raise(c.err_class, c.code);
            EXPECT_EQ(put_various_error(), 0);
        }
        EXPECT_EQ(shown(), c.text) << c.err_class;
    }
    init_qv_error();
    raise(1, 0xE000);
    put_table_error();
    EXPECT_EQ(shown(), "**E000");
}

TEST_F(ErrBox, BoxIsDrawnInTheFrameMemoryWhiteOnBlack) {
    raise(5, 0x0500);
    put_various_error();
    // Font 2 at size code 0x10: 16 x 16 glyphs doubled in height, six of
    // them filling the 96 x 32 box.
    const char* text = "**0500";
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) {
            const uchar* g = font_16x16 + (text[x / 16] - 0x20) * 32;
            int col = x % 16, row = y / 2;
            bool on = g[row * 2 + col / 8] & (0x80 >> (col % 8));
            int lx = err_rect.leftbottom.x + x;
#if PANEL_RGB565
            uint16_t v = lcd[size_t(y) * model::lcd_width + size_t(lx)];
            ASSERT_EQ(v, on ? 0xFFFF : 0x0000) << x << "," << y;
#else
            uint16_t w = lcd[size_t(y) * 320 + size_t(lx / 2)];
            ASSERT_EQ((w >> ((lx & 1) ? 6 : 0)) & 0x3F, on ? 0x3F : 0) << x << "," << y;
#endif
        }
    // Left of the box and below it the LCD is untouched.
    int lx = err_rect.leftbottom.x - 1;
#if PANEL_RGB565
    EXPECT_EQ(lcd[size_t(lx)], 0x0555);
    EXPECT_EQ(lcd[size_t(32) * model::lcd_width + size_t(lx + 1)], 0x0555);
#else
    EXPECT_EQ(lcd[size_t(lx / 2)], 0x0555);
    EXPECT_EQ(lcd[size_t(32) * 320 + size_t((lx + 1) / 2)], 0x0555);
#endif
}

TEST_F(ErrBox, PriorityTableOverPlcOverTheOthers) {
    raise(12, 0x1080);
    raise(5, 0x0500);
    put_various_error();
    EXPECT_EQ(shown(), "**0500");  // the lowest class first
    EXPECT_EQ(put_plc_error(0x0042, 0), 0);
    EXPECT_EQ(shown(), "ER0042");
    // The PLC error holds the box against the other classes.
    raise(2, 0xF100);
    EXPECT_EQ(put_various_error(), 0);
    EXPECT_EQ(shown(), "ER0042");
    // The table error goes over it; a new PLC code is refused meanwhile.
    raise(1, 0xE000);
    put_table_error();
    EXPECT_EQ(shown(), "**E000");
    EXPECT_EQ(put_plc_error(0x0043, 0), -1);
    EXPECT_EQ(put_various_error(), 0);
    EXPECT_EQ(shown(), "**E000");
    // Clearing the table error shows the PLC error again.
    clear_table_error();
    EXPECT_EQ(shown(), "ER0043");
    // Communication is back (option 2): the next pending class shows.
    clear_error_code();
    EXPECT_EQ(shown(), "**F100");
    EXPECT_EQ(machine_info.plc_error, 0);
    clear_various_error(2);
    EXPECT_EQ(shown(), "**0500");
    clear_various_error(5);
    EXPECT_EQ(shown(), "**1080");
    canvas_partcnt = 0;
    clear_various_error(12);
    EXPECT_FALSE(err_showing);
    EXPECT_EQ(alarming_error, 0);
    // The erased box's canvas rectangle waits for the next flush.
    ASSERT_NE(canvas_partcnt, 0);
    EXPECT_EQ(std::memcmp(&canvas_partarea, &verr_rect, sizeof(RECT)), 0);
}

TEST_F(ErrBox, SamePlcErrorTwiceIsDrawnOnce) {
    ASSERT_EQ(put_plc_error(0x0042, 0), 0);
    std::vector<uint16_t> after_first = lcd;
    // Scribble over the box: a repeated report must not draw it again.
    std::fill(lcd.begin(), lcd.end(), uint16_t(0x0777));
    EXPECT_EQ(put_plc_error(0x0042, 0), 0);
    EXPECT_TRUE(std::all_of(lcd.begin(), lcd.end(), [](uint16_t w) { return w == 0x0777; }));
    EXPECT_EQ(put_plc_error(0x0044, 1), 0);
    EXPECT_EQ(shown(), "**0044");
    EXPECT_FALSE(std::all_of(lcd.begin(), lcd.end(), [](uint16_t w) { return w == 0x0777; }));
}

TEST_F(ErrBox, DisplayOptions) {
    // 0: recorded, never drawn; the other classes are shown.
    set_disp(0);
    EXPECT_EQ(put_plc_error(0x0042, 0), -1);
    EXPECT_EQ(machine_info.plc_error, 1);
    EXPECT_FALSE(err_showing);
    raise(9, 0x0101);
    put_various_error();
    EXPECT_EQ(shown(), "**0101");
    // Recovery ends it: nothing was shown to keep, and the bit left behind
    // would refuse the PLC monitor's keyboards.
    clear_error_code();
    EXPECT_FALSE(alarming_error & 0x8000);
    EXPECT_EQ(shown(), "**0101");
    // 1: the code stays after recovery.
    init_qv_error();
    set_disp(1);
    put_plc_error(0x0042, 0);
    raise(9, 0x0101);
    clear_error_code();
    EXPECT_EQ(shown(), "ER0042");
    EXPECT_EQ(machine_info.plc_error, 0);
    EXPECT_TRUE(alarming_error & 0x8000);
    // 2: it goes, and the box is erased when nothing else is pending.
    init_qv_error();
    set_disp(2);
    put_plc_error(0x0042, 0);
    clear_error_code();
    EXPECT_FALSE(err_showing);
    EXPECT_EQ(alarming_error, 0);
}

TEST_F(ErrBox, DisplayOptionComesFromTheCurrentStationsPort) {
#if PANEL_HAS_ETHERNET
    machine_config.com_config.ether_port.on_error.disp_errcode = 0;
    machine_config.plc_model_config[0].port = 2;
    EXPECT_EQ(get_disp_errcode(), 0);
    machine_config.plc_model_config[0].port = 1;
    EXPECT_EQ(get_disp_errcode(), 2);
    machine_config.plc_model_config[0].port = 0;
    EXPECT_EQ(get_disp_errcode(), 0);
    plc_info_table.cur_plc_index = 255;  // no station yet
    EXPECT_EQ(get_disp_errcode(), 0);
    // The port thread has already given the failed station up: the failed
    // request's station tells the port.
    machine_config.plc_model_config[1].port = 1;
    set_send_unit_num(1, 0);
    EXPECT_EQ(get_disp_errcode(), 2);
    set_send_unit_num(255, 0);  // no request either
    EXPECT_EQ(get_disp_errcode(), 0);
#else
    EXPECT_EQ(get_disp_errcode(), 2);  // QV350: always the serial port
#endif
}

TEST_F(ErrBox, MenuRunModes) {
    machine_info.run_mode = RUNMODE_SYSMENU;
    curr_screen.screen_no = 0xE0FF;
    raise(3, 0x0001);
    EXPECT_EQ(put_various_error(), -1);  // a link error is never shown in the menu
    EXPECT_FALSE(err_showing);
    EXPECT_EQ(put_plc_error(0x0042, 0), -1);  // nor a PLC error outside the monitor
    curr_screen.screen_no = 0xE500;
    alarming_error = 0;
    EXPECT_EQ(put_plc_error(0x0042, 0), 0);
    EXPECT_EQ(shown(), "ER0042");
}

#if PANEL_MODEL == MODEL_QV350
TEST_F(ErrBox, Qv350ShowsClassesUpTo13) {
    raise(14, 0x1150);
    EXPECT_EQ(put_various_error(), -1);
    raise(13, 0x0102);
    put_various_error();
    EXPECT_EQ(shown(), "**0102");
}
#else
TEST_F(ErrBox, FtpBusyIsClass14) {
    raise(14, 0x1150);
    put_various_error();
    EXPECT_EQ(shown(), "**1150");
}
#endif

TEST_F(ErrBox, ErasingRedrawsSwitchesAndTheGuideUnderTheBox) {
    uchar sw1[4], sw2[4];
    over_err_key_table[0] = sw1;
    over_err_key_table[2] = sw2;
    alarmlist_guide_state = TRUE;
    top_rects_cnt = 0;
    int idx = set_top_rect(&verr_rect, AREA_ID_GUIDE);
    is_draw_guide = 0;
    raise(5, 0x0500);
    put_various_error();
    clear_various_error(5);
    EXPECT_EQ(key_table[0], sw1);
    EXPECT_EQ(key_table[1], sw2);
    EXPECT_EQ(is_draw_guide, 1);
    if (idx >= 0 && idx < TOP_RECT_MAX) delete_top_rect(idx);
    alarmlist_guide_state = FALSE;
    std::memset(key_table, 0, sizeof key_table);
    // During event 2 nothing is erased: the new screen replaces it all.
    machine_info.event_id = EVENT_CHANGE_SCREEN2;
    raise(5, 0x0500);
    put_various_error();
    canvas_partcnt = 0;
    clear_various_error(5);
    EXPECT_EQ(canvas_partcnt, 0);
    EXPECT_FALSE(err_showing);
}

TEST_F(ErrBox, ForcedClearForgetsEverything) {
    put_plc_error(0x0042, 0);
    raise(8, 0x1000);
    raise(1, 0xE000);
    clear_error_code_forced();
    EXPECT_EQ(alarming_error, 0);
    EXPECT_FALSE(err_showing);
    EXPECT_EQ(machine_info.plc_error, 0);
}

struct ScreenCase {
    WORD screen;
    WORD next_monitor;
    WORD left_pending;   // classes of 5, 8, 9, 10, 11, 12, 13 left
    WORD next_after;
};

TEST_F(ErrBox, ScreenChangeClearsTheScreenBoundClasses) {
    constexpr WORD all = 0x0400 | 0x0080 | 0x0040 | 0x0020 | 0x0010 | 0x0008 | 0x0004;
    constexpr WORD kept = 0x0080 | 0x0010;  // user screens keep 8 and 11
    const ScreenCase cases[] = {
        {5, 0xFFFF, kept, 0xFFFF},
        {0xF0FF, 0xFFFF, kept | 0x0020, 0xFFFF},  // user keyboard keeps 10 too
        {0xF9FF, 0xFFFF, 0x0010 | 0x0020, 0xFFFF},  // system keyboard: 8 goes
        {0xE010, 0xFFFF, 0x0010, 0xFFFF},          // system menu
        {0xE1FF, 0xFFFF, 0x0010, 0xFFFF},          // number AND 0xF0FF = 0xE0FF
        {0xE500, 0xFFFF, 0, 0xFFFF},                // PLC monitor: 8 and 11
        {0xE501, 0xE506, 0x0080, 0xFFFF},          // on its way to 0xE506: 8 stays
        {0xE506, 0xE506, 0, 0xE506},
    };
    for (const ScreenCase& c : cases) {
        init_qv_error();
        for (int cl : {5, 8, 9, 10, 11, 12, 13}) raise(cl, 0x0100);
        ASSERT_EQ(alarming_error, all);
        curr_screen.screen_no = c.screen;
        plc_moni_next_scr = c.next_monitor;
        clear_error_change_screen();
        EXPECT_EQ(alarming_error, c.left_pending) << std::hex << c.screen;
        EXPECT_EQ(plc_moni_next_scr, c.next_after) << std::hex << c.screen;
    }
}

}  // namespace
