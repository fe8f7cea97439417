// Handlers of the test screen and the shipment chain: backlight and buzzer
// test, version, touch, LCD and backlight test steps and the shipment
// start; the backlight test runs in a thread of its own.
#include <atomic>
#include <cstring>

#include "firmware/data_area.h"
#include "firmware/emmc_image.h"
#include "graphics/canvas.h"
#include "graphics/rect_geometry.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/clock.h"
#include "kernel/device_links.h"
#include "kernel/lcd.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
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

struct TestScreenState {
    TIMER_ID shipping_lcd_timer = -1;
    bool backlight_thread_started = false;
    bool shukka_menu_filled = false;
};
TestScreenState state{};
// Step of the backlight test; the test thread's own.
int backlight_step = 0;

void set_word(int type, DWORD addr, WORD v) { set_dev_sysmenu(type, addr, 2, 1, &v); }
WORD get_word(DWORD addr) {
    WORD v = 0;
    get_dev_sysmenu(WORDS_F, addr, 2, 1, &v);
    return v;
}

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

void* backlight_test(void*) {
    for (;;) {
        sleep_ms(BACKLIGHT_TICK_MS);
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

STATUS wakeup_shipment_sd_test(uchar*) { return OK; }

STATUS wakeup_shipment_sd_test_ng(uchar*) {
    // The SD test left its code in the class's table entry.
    alarming_error |= word_mask_pattern[ERR_CLASS_SYSMENU];
    put_various_error();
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
    WORD s = get_word(WORD_LCD_TEST_STEP);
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
    if (get_word(WORD_SHIPMENT_STATE) != 0) {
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
