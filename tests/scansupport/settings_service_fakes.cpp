/*
 * Defines the globals and functions that the settings code links against, so that a test can steer
 * it and see what it did. Answers are read from settings_services, which the test fills
 * beforehand; requests are collected there as lists and counters. Backlight switching is logged in
 * scan_fakes.calls instead, which keeps its order among the other calls logged there. State
 * carries over until reset_settings_service_fakes() runs, and that leaves scan_fakes untouched.
 */
#include "scansupport/settings_service_fakes.h"

#include <cstring>
#include <string>

#include "board/board_fb.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "parts/flowdisplay.h"
#include "scansupport/scan_fakes.h"
#include "store/basic_com.h"
#include "store/data_address.h"

SettingsServiceFakes settings_services;

void reset_settings_service_fakes() {
    // A fresh object empties the lists and restores the defaults. The globals live outside it, so
    // each needs its own line here.
    settings_services = SettingsServiceFakes{};
    std::memset(basic_bit_value, 0, sizeof basic_bit_value);
    std::memset(machine_info_backlight_led_brightness, 0, sizeof machine_info_backlight_led_brightness);
    machine_info_backlightcolor = 0;
    machine_info_backlightblink = 0;
    machine_info_brightness = 0;
    user_area_brightness = 0;
    // Restarts at 1, like its initialiser below, while the other globals return to 0.
    power_on = 1;
    need_lcd_on = 0;
}

// ---- basic communication, language, screen change ---------------------------------------------

WORD basic_bit_value[3];
BOOL is_enabled_change_screen_basic() { return settings_services.change_screen_basic_enabled ? TRUE : FALSE; }
BOOL is_enabled_change_screen() { return settings_services.change_screen_enabled ? TRUE : FALSE; }
uint16_t get_plc_screen_number() { return settings_services.plc_screen; }
int8_t get_plc_lang_number() { return settings_services.plc_lang; }
STATUS get_basic_com_bit_device() {
    // A change to bit_area shows in basic_bit_value only after this call. The size is that of the
    // destination, three WORDs.
    std::memcpy(basic_bit_value, settings_services.bit_area, sizeof basic_bit_value);
    return OK;
}
// The edge is not worked out from basic_bit_value; it is reported on every call until the test
// clears the field.
BOOL is_change_screen_basic_com() { return settings_services.forced_bit_rises ? TRUE : FALSE; }
int set_change_screen_forced(uint16_t scr) {
    // Only recorded: plc_screen keeps its value, and repeated requests for one screen appear as
    // separate entries.
    settings_services.forced_screens.push_back(scr);
    return 0;
}
BOOL is_backlight_auto_off() { return settings_services.backlight_auto_off ? TRUE : FALSE; }
int set_sound_number(WORD number) {
    settings_services.sounds.push_back(number);
    return 0;
}

// ---- buzzer -----------------------------------------------------------------------------------

void beep_on() {
    // Counts calls even if the buzzer already sounds, while conti_beep holds the state: on, on,
    // off leaves 2, 1 and false.
    ++settings_services.beep_ons;
    settings_services.conti_beep = true;
}
void beep_off() {
    ++settings_services.beep_offs;
    settings_services.conti_beep = false;
}
BOOL is_conti_beep_on() { return settings_services.conti_beep ? TRUE : FALSE; }

// ---- backlight and frame buffer ------------------------------------------------------------------

volatile uint8_t power_on = 1;
volatile uint8_t need_lcd_on = 0;
BACKLIGHT_LED_BRIGHTNESS machine_info_backlight_led_brightness[BACKLIGHT_COLORS];
uchar machine_info_backlightcolor = 0;
BOOL machine_info_backlightblink = 0;
uchar machine_info_brightness = 0;
uchar user_area_brightness = 0;
STATUS set_backlight_on() {
    scan_fakes.calls.emplace_back("set_backlight_on");
    return OK;
}
STATUS set_backlight(uchar flag) {
    // Any nonzero flag is logged as 1.
    scan_fakes.calls.emplace_back(flag ? "set_backlight 1" : "set_backlight 0");
    return OK;
}
int set_brightness(int level) {
    settings_services.brightness.push_back(level);
    return 0;
}
#if !PANEL_RGB565
STATUS set_backlight_only(uchar flag) {
    scan_fakes.calls.emplace_back(flag ? "set_backlight_only 1" : "set_backlight_only 0");
    return OK;
}
void set_backlight_bright_white(int level) { settings_services.white_levels.push_back(level); }
void set_backlight_bright_red(int level) { settings_services.red_levels.push_back(level); }
#endif
int board_fb_ioctl(int, unsigned long request, void* arg) {
    settings_services.fb_requests.push_back(request);
    // The argument is stored as a number and not dereferenced, which suits requests that pass a
    // plain value. Both lists grow together, so equal indexes belong to one call.
    settings_services.fb_values.push_back(reinterpret_cast<uintptr_t>(arg));
    // errno is left alone on success, as with a real ioctl.
    if (settings_services.fb_result != 0) errno = EIO;
    return settings_services.fb_result;
}

// ---- flowing-message widget -------------------------------------------------------------------

STATUS init_flowdisplay(int cnt) {
    settings_services.flow_count = cnt;
    return OK;
}
STATUS init_flowdisplay_mes(int num, SIZE size, const uchar* bmp, BOOL comp, BOOL, uchar head_bank) {
    // The bitmap is recorded by address, so its buffer must outlive any check of the pixels. The
    // unnamed BOOL is not recorded.
    settings_services.flow_messages.push_back({num, size, bmp, comp, head_bank});
    return OK;
}
STATUS init_flowdisplay_mes_detail(int num, uchar char_type, RGB bgcolor) {
    settings_services.flow_details.push_back({num, char_type, bgcolor});
    return OK;
}
STATUS draw_flowdisplay_main(int num, int scroll) {
    settings_services.flow_draws.emplace_back(num, scroll);
    return OK;
}
STATUS dispose_flowdisplay_back() {
    // Recorded messages, details and draws stay available after disposal.
    ++settings_services.flow_disposals;
    return OK;
}
