// Handlers of the clock screen and the LCD adjustment screen.
#include <algorithm>
#include <cstring>

#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "logging/data_logging.h"
#include "store/config_load.h"
#include "store/machine_config.h"
#include "store/machine_status.h"
#include "store/own_config.h"
#include "sysscreens/save_setting.h"
#include "sysscreens/set_check.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysmenu_entry.h"
#include "sysscreens/sysscreen_func.h"

namespace {

// Edits the date and time and the LCD adjustment values of the system menu, one button handler per
// step. The clock handlers step system-menu words 33 to 38, and word 30 marks an unsaved edit
// until the clock is set or the screen is left. The LCD handlers work on cont_val, bright_val and
// vcom_val: wakeup_lcd loads them, the step handlers change them together with the shown word, and
// ok_lcd stores them. Contrast is shown at half its working value.
constexpr int WORDS_F = 0xAF;
constexpr DWORD WORD_EDITED = 30;
constexpr DWORD WORD_MONTH_NAME = 31;
constexpr DWORD WORD_DAY = 33;
constexpr DWORD WORD_YEAR = 34;
constexpr DWORD WORD_HOUR = 35;
constexpr DWORD WORD_MINUTE = 36;
constexpr DWORD WORD_SECOND = 37;
constexpr DWORD WORD_MONTH = 38;
constexpr uint16_t SCREEN_LCD_TEST = 0xE024;


// Copies exactly three characters; the zeroed fourth byte ends the text, so the name needs at
// least three readable characters.
void set_month_name(int month) {
    char text[4] = {};
    std::memcpy(text, get_month_name(month), 3);
    set_dev_sysmenu(WORDS_F, WORD_MONTH_NAME, 4, 5, text);
}

// Marks the edit in word 30 before it steps the value. A month step rewrites the month name too,
// so that number and name agree. The range is fixed by the caller: a day runs from 1 to 31
// whatever the month, and a combination such as 31 February can stand in the words.
STATUS step_clock_word(DWORD addr, int lo, int hi, bool up) {
    set_sysmenu_word(WORD_EDITED, 1);
    const int v = step_wrap(sysmenu_word(addr), lo, hi, up);
    set_sysmenu_word(addr, WORD(v));
    if (addr == WORD_MONTH) set_month_name(v);
    return OK;
}

CLOCK_FIELDS get_clock_words() {
    CLOCK_FIELDS f{};
    f.year = sysmenu_word(WORD_YEAR);
    f.month = sysmenu_word(WORD_MONTH);
    f.day = sysmenu_word(WORD_DAY);
    f.hour = sysmenu_word(WORD_HOUR);
    f.minute = sysmenu_word(WORD_MINUTE);
    f.second = sysmenu_word(WORD_SECOND);
    return f;
}

// The counterpart of get_clock_words; it also renews the month name, which has words of its own
// and would otherwise show the old month.
void set_clock_words(const CLOCK_FIELDS& f) {
    set_sysmenu_word(WORD_YEAR, WORD(f.year));
    set_sysmenu_word(WORD_MONTH, WORD(f.month));
    set_sysmenu_word(WORD_DAY, WORD(f.day));
    set_sysmenu_word(WORD_HOUR, WORD(f.hour));
    set_sysmenu_word(WORD_MINUTE, WORD(f.minute));
    set_sysmenu_word(WORD_SECOND, WORD(f.second));
    set_month_name(f.month);
}

// The brightness working value lights the backlight at its nearest level.
void apply_bright_val() { set_brightness(get_backlight_level(bright_val)); }

enum LcdValue { LCD_CONTRAST, LCD_BRIGHTNESS, LCD_VCOM };

// The new value comes from the working value, but is compared with the shown word; when they are
// equal, nothing is written. Contrast converts both ways: cont_val 40 is shown as 20, and a
// plus-10 step that gives 30 stores 60. Brightness also acts on the backlight at once, while
// contrast and VCOM only change their working value here.
STATUS change_lcd_value(uchar* entry, LcdValue which, int d) {
    const WORD shown = get_entry_value(entry);
    int next = 0;
    switch (which) {
        case LCD_CONTRAST:
            next = limit_lcd_value(cont_val / 2, d, CONTRAST_SHOWN_MAX);
            if (next != shown) {
                set_entry_value(entry, WORD(next));
                cont_val = uchar(2 * next);
            }
            break;
        case LCD_BRIGHTNESS:
            next = limit_lcd_value(bright_val, d, LCD_BRIGHT_MAX);
            if (next != shown) {
                set_entry_value(entry, WORD(next));
                bright_val = uchar(next);
                apply_bright_val();
            }
            break;
        case LCD_VCOM:
            // The default VCOM (210) lies above the edit range: the first
            // step brings it to 127.
            next = limit_lcd_value(vcom_val, d, VCOM_MAX);
            if (next != shown) {
                set_entry_value(entry, WORD(next));
                vcom_val = uchar(next);
            }
            break;
    }
    return OK;
}

}  // namespace

// The load has to come first, because the three working values are copied from
// machine_config.lcd_config afterwards. Without shipment data the defaults are loaded.
void load_set_lcd_shipment() {
    if (is_exist_shipment_data())
        load_lcd_file(1);
    else
        load_default_lcd();
    cont_val = machine_config.lcd_config.contrast;
    bright_val = machine_config.lcd_config.bright;
    vcom_val = machine_config.lcd_config.vcom;
    apply_bright_val();
}

// The fields go from the words through adjust_clock_fields and back, so the screen shows the
// adjusted date and month name.
void adjust_time() {
    CLOCK_FIELDS f = get_clock_words();
    adjust_clock_fields(&f);
    set_clock_words(f);
}

// Clears the edit mark without setting the clock from the words. The changed mark raised by the
// setting handlers is cleared only when refer.setting is 1, after check_create_tim_file.
STATUS escape_clock_setting(uchar*) {
    init_menu_values();
    set_sysmenu_word(WORD_EDITED, 0);
    set_change_prev_screen();
    if (machine_config.clock_config.refer.setting == 1) {
        check_create_tim_file();
        clear_changed_rtc();
    }
    return OK;
}

STATUS set_clock_setting(uchar*) {
    // On failure word 30 keeps its value, so the edit still counts as unsaved; the handler itself
    // returns OK either way.
    if (set_systime_from_menu() != OK) {
        beep_x2();
        return OK;
    }
    beep_x1();
    set_sysmenu_word(WORD_EDITED, 0);
    set_changed_rtc();
    return OK;
}

STATUS adjust_clock_setting(uchar*) {
    // The adjusted fields must be in the words before set_systime_from_menu is called.
    adjust_time();
    set_systime_from_menu();
    post_event(EVENT_CHANGE_DEVICE);
    set_changed_rtc();
    return OK;
}

STATUS up_month(uchar*) { return step_clock_word(WORD_MONTH, 1, 12, true); }
STATUS down_month(uchar*) { return step_clock_word(WORD_MONTH, 1, 12, false); }
STATUS up_day(uchar*) { return step_clock_word(WORD_DAY, 1, 31, true); }
STATUS down_day(uchar*) { return step_clock_word(WORD_DAY, 1, 31, false); }
STATUS up_year(uchar*) { return step_clock_word(WORD_YEAR, 0, 99, true); }
STATUS down_year(uchar*) { return step_clock_word(WORD_YEAR, 0, 99, false); }
STATUS up_hour(uchar*) { return step_clock_word(WORD_HOUR, 0, 23, true); }
STATUS down_hour(uchar*) { return step_clock_word(WORD_HOUR, 0, 23, false); }
STATUS up_minute(uchar*) { return step_clock_word(WORD_MINUTE, 0, 59, true); }
STATUS down_minute(uchar*) { return step_clock_word(WORD_MINUTE, 0, 59, false); }
STATUS up_second(uchar*) { return step_clock_word(WORD_SECOND, 0, 59, true); }
STATUS down_second(uchar*) { return step_clock_word(WORD_SECOND, 0, 59, false); }

// Reloads the stored values at each call, so working values that were not saved with ok_lcd are
// replaced.
STATUS wakeup_lcd(uchar* entry) {
    load_set_lcd_shipment();
    const REFERENCE_DEVICE ref = get_entry_device(entry);
    const WORD values[3] = {WORD(cont_val / 2), WORD(bright_val), WORD(vcom_val)};
    PLC_DEVICE dev = ref.device;
    // Six bytes are three words, written in one go from the entry's device on: contrast,
    // brightness, VCOM. The screen's value fields must follow that order.
    set_write_device_(&dev, 6, 1, values, FALSE, FALSE);
    return OK;
}

STATUS up_contrast(uchar* entry) { return change_lcd_value(entry, LCD_CONTRAST, 1); }
STATUS down_contrast(uchar* entry) { return change_lcd_value(entry, LCD_CONTRAST, -1); }
STATUS plus10_contrast(uchar* entry) { return change_lcd_value(entry, LCD_CONTRAST, 10); }
STATUS minus10_contrast(uchar* entry) { return change_lcd_value(entry, LCD_CONTRAST, -10); }
STATUS up_brightness(uchar* entry) { return change_lcd_value(entry, LCD_BRIGHTNESS, 1); }
STATUS down_brightness(uchar* entry) { return change_lcd_value(entry, LCD_BRIGHTNESS, -1); }
STATUS plus10_brightness(uchar* entry) { return change_lcd_value(entry, LCD_BRIGHTNESS, 10); }
STATUS minus10_brightness(uchar* entry) { return change_lcd_value(entry, LCD_BRIGHTNESS, -10); }
STATUS up_vcom(uchar* entry) { return change_lcd_value(entry, LCD_VCOM, 1); }
STATUS down_vcom(uchar* entry) { return change_lcd_value(entry, LCD_VCOM, -1); }
STATUS plus10_vcom(uchar* entry) { return change_lcd_value(entry, LCD_VCOM, 10); }
STATUS minus10_vcom(uchar* entry) { return change_lcd_value(entry, LCD_VCOM, -10); }

// Waits for the beep to end before it sets the LCD parameters and writes the data. The backlight
// level is saved, not the raw brightness value.
STATUS ok_lcd(uchar*) {
    beep_x1();
    wait_beep_off();
    set_config_lcdc_param();
    write_shipment();
    write_userset();
    save_brightness(get_backlight_level(bright_val));
    // From the system menu it returns to the screen before; in other run modes it goes on to
    // screen 0xE024.
    if (machine_info.run_mode == RUNMODE_SYSMENU)
        set_change_prev_screen();
    else
        set_change_screen(SCREEN_LCD_TEST);
    return OK;
}
