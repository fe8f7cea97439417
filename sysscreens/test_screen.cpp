// Handlers of the test screen and the shipment chain: backlight and buzzer,
// LCD, sound and (QV350) card tests, the touch debug screen, version,
// touch, LCD and backlight test steps and the shipment start; the
// backlight test runs in a thread of its own.
#include <array>
#include <atomic>
#include <cstring>

#include "board/board_stop.h"

#include "firmware/data_area.h"
#include "firmware/emmc_image.h"
#include "graphics/canvas.h"
#include "graphics/make_line.h"
#include "graphics/mark.h"
#include "graphics/rect_geometry.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/clock.h"
#include "kernel/diag.h"
#include "kernel/device_links.h"
#include "kernel/lcd.h"
#include "kernel/main_turn.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"
#include "kernel/utils.h"
#include "scan/scan_table.h"
#include "sdcard/sd_drv.h"
#include "store/config_load.h"
#include "store/data_address.h"
#include "store/own_config.h"
#include "toolcom/memcom.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysmenu_entry.h"
#include "sysscreens/sysscreen_func.h"

// Written by the main loop (start, stop) and by the test thread (end of a
// cycle), read by both and by the idle backlight control.
std::atomic<BOOL> backlight_testing{FALSE};

namespace {

constexpr int WORDS_E = 0xAE;
constexpr int WORDS_F = 0xAF;
constexpr int BITS = 0x8E;
constexpr DWORD WORD_SHIPMENT_STATE = 25;
constexpr DWORD WORD_BACKLIGHT_STEP = 100;
constexpr DWORD WORD_LCD_TEST_STEP = 180;
constexpr DWORD WORD_TOUCH_TEST = 10;  // of the 0xAE area
constexpr DWORD BIT_VERIFY_CALIBRATION = 93;
constexpr uint16_t SCREEN_BACKLIGHT_DONE = 0xE020;
constexpr uint16_t SCREEN_SHIPMENT_NEXT = 0xE023;
constexpr uint16_t SCREEN_LCD_TEST = 0xE024;
constexpr int BACKLIGHT_TICK_MS = 500;
constexpr TIMER_COUNT LCD_TEST_GUARD_MS = 100;
constexpr long LIGHT_BUZZER_STEP_MS = 1000;
constexpr uint32_t TEST_FRAME_BYTES = PANEL_MODEL == MODEL_QV310 ? 92160 : LCD_FRAME_BYTES;
constexpr int BACKLIGHT_TEST_STEPS = 4;

// Touch-setting files: 0 the user's, 1 the shipment one.
constexpr int TOUCH_FILE_USER = 0;
constexpr int TOUCH_FILE_SHIPMENT = 1;

// The debug grid of the touch debug screen, canvas coordinates: three
// vertical and three horizontal thin lines over the visible screen.
struct DebugGrid {
    short x[3];
    short y[3];
};
constexpr DebugGrid DEBUG_GRID = PANEL_MODEL == MODEL_QV310   ? DebugGrid{{128, 248, 368}, {56, 104, 152}}
                                 : PANEL_MODEL == MODEL_QV320 ? DebugGrid{{168, 328, 488}, {68, 128, 188}}
                                                              : DebugGrid{{208, 408, 608}, {128, 248, 368}};
constexpr short GRID_LOW = short(model::canvas_margin);
constexpr short GRID_RIGHT = short(model::lcd_width + model::canvas_margin - 1);
constexpr short GRID_BOTTOM = short(model::lcd_height + model::canvas_margin - 1);

struct TestScreenState {
    TIMER_ID shipping_lcd_timer = -1;
    bool backlight_thread_started = false;
    bool shukka_menu_filled = false;
    int sound_pass = 0;
    int sd_pass = 0;
    // The touch debug screen's first wake-up only queues a second one.
    bool debug_touch_first = true;
};
TestScreenState state{};
// Step of the backlight test; the test thread's own.
int backlight_step = 0;

void set_word(int type, DWORD addr, WORD v) { set_dev_sysmenu(type, addr, 2, 1, &v); }

// The backlight colour row (1-3) and level the test shows; the LED levels
// follow from the brightness table of the colour.
void set_test_backlight(uchar colour, int level) {
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        (void)colour;
        set_brightness(level);
    } else {
        machine_info_backlightcolor = colour;
        set_brightness(level);
    }
}

void fill_frame_white() {
    if (void* lcd = get_mmap_address(MMAP_ID_LCD)) std::memset(lcd, 0xFF, TEST_FRAME_BYTES);
}

// Waits until the finger is lifted (a stop of the host board ends it).
void check_touch_off() {
    while (touch_status.load() != 0 && !board_stop_requested()) sleep_ms(1);
}

// After each picture of the LCD test: lift, press again, click.
void wait_lcd_test_touch() {
    check_touch_off();
    pause_plc(nullptr);
    beep_x1();
}

// One calibration of a touch-setting file as two debug lines from `row`,
// or the missing-file line; reading it makes it the configured range.
void put_touch_file(int type, const char* name, const char* missing, int row) {
    put_locate_y(row);
    const bool stored = (type == TOUCH_FILE_USER ? is_exist_usersetlcd_data() : is_exist_shipment_data()) != 0;
    if (!stored || load_touch_file(type) != 0) {
        put_message("%s", missing);
        return;
    }
    const TOUCH_RANGE& t = machine_config.touch_range;
    put_message("%sLeftTop    (x=%3d y=%3d)", name, t.top_x, t.top_y);
    put_locate_y(row + 1);
    put_message("         RightBottom(x=%3d y=%3d)", t.bottom_x, t.bottom_y);
}

void* backlight_test(void*) {
    for (;;) {
        sleep_ms(BACKLIGHT_TICK_MS);
        // Writes words, beeps and changes the screen: between two passes
        // of the main loop.
        MainTurn turn;
        backlight_test_tick();
    }
    return nullptr;
}

}  // namespace

void init_test_screen() {
    if (state.shipping_lcd_timer >= 0) kill_timer(state.shipping_lcd_timer);
    const bool started = state.backlight_thread_started;
    state = TestScreenState{};
    state.backlight_thread_started = started;
    backlight_step = 0;
}

void backlight_test_tick() {
    constexpr int HIGH = PANEL_MODEL == MODEL_QV350 ? 63 : 14;
    constexpr int LOW = PANEL_MODEL == MODEL_QV350 ? 15 : 7;
    if (!backlight_testing.load()) {
        set_test_backlight(1, HIGH);
        backlight_step = 0;
        return;
    }
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        // One colour: the test alternates the level until it is stopped.
        set_test_backlight(1, backlight_step % 2 == 0 ? LOW : HIGH);
        ++backlight_step;
        return;
    }
    const int s = backlight_step;
    if (s < BACKLIGHT_TEST_STEPS) {
        set_word(WORDS_F, WORD_BACKLIGHT_STEP, WORD(s));
        set_test_backlight(uchar(s < 2 ? 1 : 2), s % 2 == 0 ? HIGH : LOW);
        ++backlight_step;
        return;
    }
    beep_x1();
    backlight_testing.store(FALSE);
    set_word(WORDS_F, WORD_BACKLIGHT_STEP, 0);
    set_test_backlight(1, HIGH);
    backlight_step = 0;
    set_change_screen(SCREEN_BACKLIGHT_DONE);
}

void test_light_buzzer() {
    beep_on();
    backlight_on();
    sleep_ms(LIGHT_BUZZER_STEP_MS);
    backlight_off();
    sleep_ms(LIGHT_BUZZER_STEP_MS);
    backlight_on();
    sleep_ms(LIGHT_BUZZER_STEP_MS);
    beep_off();
}

STATUS check_backlight_buzzer(uchar* entry) {
    fill_frame_white();
    test_light_buzzer();
    set_entry_value(entry, 1);
    add_canvas_(&display_rect, FALSE);
    return OK;
}

void test_lcd() {
    auto* lcd = static_cast<uchar*>(get_mmap_address(MMAP_ID_LCD));
    if (lcd == nullptr) return;
    const RECT screen{{0, short(model::lcd_height - 1)}, {short(model::lcd_width - 1), 0}};
    // Red, green and blue. The 64-colour models take the colour code
    // (RRGGBB) from the third byte, so their fills name the codes there:
    // the RGB565 triples would give black, black and cyan.
    static constexpr std::array<RGB, 3> FILLS =
        PANEL_RGB565 ? std::array<RGB, 3>{{{0x1F, 0x00, 0x00}, {0x00, 0x3F, 0x00}, {0x00, 0x00, 0x1F}}}
                     : std::array<RGB, 3>{{{0x00, 0x00, 0x30}, {0x00, 0x00, 0x0C}, {0x00, 0x00, 0x03}}};
    for (const RGB& colour : FILLS) {
        PATTERN fill{};
        fill.ptrn_code = PATTERN_PLAIN;
        fill.ptrn_clr = RGB{0, 0, 0};
        fill.grph_clr = colour;
        make_bargraph_value_core(&fill, &screen, &screen, lcd);
        wait_lcd_test_touch();
    }
    fill_frame_white();
    wait_lcd_test_touch();
}

STATUS check_lcd(uchar* entry) {
    beep_x1();
    wait_beep_off();
    test_lcd();
    set_entry_value(entry, 1);
    add_canvas_(&display_rect, FALSE);
    return OK;
}

STATUS check_sound(uchar* entry) {
    const WORD v = get_entry_value(entry);
    if (v == 0) {
        set_entry_value(entry, 1);
        state.sound_pass = 0;
        set_scan_active(entry);
    } else if (v == 1 && state.sound_pass == 0) {
        state.sound_pass = 1;  // one more scan, so that the running state is drawn
        set_scan_active(entry);
    } else if (v == 1 && state.sound_pass == 1) {
        set_sound_number(SOUND_TEST_NUMBER);
        start_sound(0);
        state.sound_pass = 2;
        set_scan_active(entry);
    } else if (v == 1 && is_playing_sound()) {
        set_scan_active(entry);
    } else if (v == 1) {
        set_entry_value(entry, 0);
        state.sound_pass = 0;
    } else {
        set_scan_active(entry);
    }
    return OK;
}

STATUS check_sd(uchar* entry) {
    if constexpr (PANEL_MODEL != MODEL_QV350) {
        (void)entry;
        return OK;
    }
    constexpr WORD SD_TESTING = 3, SD_FAILED = 2, SD_PASSED = 1;
    if (state.sd_pass == 0) {
        set_entry_value(entry, SD_TESTING);
        state.sd_pass = 1;
        set_scan_active(entry);
    } else if (state.sd_pass == 1) {
        state.sd_pass = 2;
        set_scan_active(entry);
    } else {
        state.sd_pass = 0;
        if (test_sd() != OK) {
            set_entry_value(entry, SD_FAILED);
            raise_various_error(ERR_CLASS_SD);
        } else {
            set_entry_value(entry, SD_PASSED);
            clear_various_error(ERR_CLASS_SD);
        }
    }
    return OK;
}

STATUS wakeup_debug_touch(uchar* entry) {
    if (state.debug_touch_first) {
        // Once more after the screen is drawn, so the grid lies over it.
        state.debug_touch_first = false;
        set_scan_active(entry);
        return OK;
    }
    state.debug_touch_first = true;
    auto* canvas = static_cast<uchar*>(get_mmap_address(MMAP_ID_WORK_CANVAS));
    if (canvas != nullptr) {
        const RGB black{0, 0, 0};
        for (short x : DEBUG_GRID.x) {
            const POINT a{x, GRID_BOTTOM}, b{x, GRID_LOW};
            make_line_core(&vdisplay_rect, &a, &b, LINE_TYPE_THIN, &black, canvas);
        }
        for (short y : DEBUG_GRID.y) {
            const POINT a{GRID_LOW, y}, b{GRID_RIGHT, y};
            make_line_core(&vdisplay_rect, &a, &b, LINE_TYPE_THIN, &black, canvas);
        }
        add_canvas_(&display_rect, FALSE);
    }
    put_locate_y(1);
    put_message("Firm Version %x", get_firm_version());
    put_touch_file(TOUCH_FILE_SHIPMENT, "Shipment ", "Shipment file not Found", 2);
    put_touch_file(TOUCH_FILE_USER, "User     ", "User file not Found", 4);
    put_locate_y(0);
    return OK;
}

STATUS escape_test_sound(uchar*) {
    clear_various_error(ERR_CLASS_SYSMENU);
    return OK;
}

STATUS wakeup_shipment_sysversion(uchar*) {
    char text[20];
    std::memset(text, ' ', sizeof text);
    ver_to_str(get_firm_version(), text);
    set_dev_sysmenu(WORDS_F, 0, sizeof text, 5, text);
    return OK;
}

STATUS wakeup_shipment_touch_test(uchar*) {
    set_word(WORDS_E, WORD_TOUCH_TEST, 0);
    return OK;
}

// The wake-ups of the SD test screens have no effect by design: nothing is
// prepared when these screens open (QV350 runs its SD test from the test
// button, check_sd).
STATUS wakeup_sd_test(uchar*) { return OK; }
STATUS wakeup_shipment_sd_test(uchar*) { return OK; }

STATUS wakeup_shipment_sd_test_ng(uchar*) {
    // The SD test left its code in the class's table entry.
    raise_various_error(ERR_CLASS_SYSMENU);
    return OK;
}

STATUS wakeup_shipment_lcd_test(uchar*) {
    set_word(WORDS_F, WORD_LCD_TEST_STEP, 0);
    if (state.shipping_lcd_timer >= 0) kill_timer(state.shipping_lcd_timer);
    state.shipping_lcd_timer = start_expire_timer(TIMER_ONESHOT, LCD_TEST_GUARD_MS);
    return OK;
}

STATUS shipping_test_lcd(uchar*) {
    if (state.shipping_lcd_timer >= 0 && !is_expired_timer_check(state.shipping_lcd_timer)) {
        beep_x2();
        return OK;
    }
    if (state.shipping_lcd_timer >= 0) kill_timer(state.shipping_lcd_timer);
    state.shipping_lcd_timer = -1;
    beep_x1();
    WORD s = sysmenu_word(WORD_LCD_TEST_STEP);
    if (s == 2) {
        set_change_screen(SCREEN_LCD_TEST);
        s = 0;
    } else {
        ++s;
        state.shipping_lcd_timer = start_expire_timer(TIMER_ONESHOT, LCD_TEST_GUARD_MS);
    }
    set_word(WORDS_F, WORD_LCD_TEST_STEP, s);
    return OK;
}

STATUS wakeup_shipment_backlight_test(uchar*) {
    backlight_testing.store(TRUE);
    if (!state.backlight_thread_started) {
        state.backlight_thread_started = true;
        exec_backgraound(backlight_test, nullptr);
    }
    return OK;
}

STATUS shipping_test_backlight(uchar*) {
    beep_x1();
    backlight_testing.store(FALSE);
    set_change_screen(SCREEN_BACKLIGHT_DONE);
    return OK;
}

STATUS shipping_test_COM_backbutton(uchar*) {
    set_change_screen(SCREEN_SHIPMENT_NEXT);
    return OK;
}

STATUS shipping_test_NON_SD_nextbutton(uchar*) { return OK; }

STATUS wakeup_shukka_test(uchar*) {
    if (PANEL_MODEL == MODEL_QV350 || !state.shukka_menu_filled) {
        state.shukka_menu_filled = true;
        init_system_menu();
    }
    return OK;
}

STATUS shipping_shukka_test(uchar*) {
    if (sysmenu_word(WORD_SHIPMENT_STATE) != 0) {
        beep_x2();
        return OK;
    }
    BYTE verify = 1;
    set_dev_sysmenu(BITS, BIT_VERIFY_CALIBRATION, 1, 0, &verify);
    set_word(WORDS_F, WORD_SHIPMENT_STATE, 1);
    qvmem_write_default_lang_no_enable = FALSE;
    beep_x1();
    return OK;
}
