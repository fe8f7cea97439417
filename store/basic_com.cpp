// The basic-communication word and bit areas: the screen the PLC asks for
// and the screen the panel shows, the PLC's control word (buzzer, forced
// screen, backlight, touch beep, reverse, brightness) and the panel's
// status bits.
#include "store/basic_com.h"

#include "graphics/canvas.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "scan/scanning.h"
#include "sdcard/sd_drv.h"
#include "store/machine_config.h"

// Keeps a copy of the PLC's bit area that get_basic_com_bit_device refreshes; the functions
// testing the control word decode that copy, so their answers are as old as the last refresh. The
// screen numbers are instead looked up in the read cache on each call. In the other direction, the
// status setters all go through write_status_bit to the third word of the area. init_basic_com_bit
// resets the local state, and set_basic_com_bitdev then gives the PLC its starting values.
WORD basic_bit_value[3];
BOOL is_low_bat_flag_on = 0;
BOOL sd_existed_check = 0;

namespace {

constexpr int STATUS_WORD = 2;  // word of the bit area holding the status bits

// Returns the live configuration entry, so a caller that needs another address must change a copy.
PLC_DEVICE& word_area() { return machine_config.basic_config.basic_com.word_area; }
PLC_DEVICE& bit_area() { return machine_config.basic_config.basic_com.bit_area; }

// Word `index` of the word area read from the cache (0 when not cached).
uint16_t get_word_area_value(int index) {
    uint16_t words[3] = {0, 0, 0};
    if (get_device_value(&word_area(), words, 2, 3, 0) != OK) return 0;
    return words[index];
}

BOOL is_menu_run_mode() {
    // Tests a range of modes, so it depends on the order in which the RUNMODE_ values are defined.
    return machine_info.run_mode >= RUNMODE_SYSMENU && machine_info.run_mode <= RUNMODE_SET_SHUKKA;
}

int write_status_bit(int bit, int flag) {
    set_write_bit_device_(&bit_area(), STATUS_WORD, bit, flag ? 1 : 0, FALSE);
    return 0;
}

WORD control_word() { return basic_bit_value[0]; }

}  // namespace

// ---- word area ------------------------------------------------------------

STATUS init_basic_com_word() { return OK; }

uint16_t get_plc_screen_number() { return get_word_area_value(0); }

uint16_t get_hmx_screen_number() { return get_word_area_value(2); }

int set_hmx_screen_number(uint16_t screen_no) {
    // The shown screen number does not change during an in-place redraw, so there is nothing new
    // to report.
    if (is_chgscr_redrawing) return 0;
    PLC_DEVICE dev = word_area();
    set_dev_addr(&dev, get_dev_addr(&dev) + 2);
    uint16_t value = screen_no;
    set_write_device_(&dev, 2, 0, &value, FALSE, FALSE);
    return 0;
}

// ---- bit area -------------------------------------------------------------

STATUS init_basic_com_bit() {
    basic_bit_value[0] = basic_bit_value[1] = basic_bit_value[2] = 0;
    is_low_bat_flag_on = 0;
    sd_existed_check = 0;
#if !PANEL_RGB565
    reverse_bit = 0;
#endif
    return OK;
}

int set_basic_com_bitdev() {
    set_inputting_flag(0);
    if (machine_info.is_batflag_on) {
        set_battery_flag(1);
        // Bit 1 of the configured flags decides whether a set battery flag also raises the
        // low-battery state.
        if (machine_config.various_config.flags & 0x02) set_low_battery_(1);
    } else {
        set_battery_flag(0);
    }
    // Passing 1 makes both checks write their bit now, giving the PLC a defined value at start-up.
    check_bat_low_flag(1);
    check_insert_sd_card_flag(1);
    return 0;
}

STATUS get_basic_com_bit_device() {
    return get_device_value(&bit_area(), basic_bit_value, 2, 3, 0);
}

BOOL is_buzzer_on_basic_com() { return (control_word() & BASIC_BIT_BUZZER) ? 1 : 0; }
BOOL is_enabled_backlight_basic_com() { return (control_word() & BASIC_BIT_BACKLIGHT_CTRL) ? 1 : 0; }
BOOL is_invalid_beep_touch_basic_com() { return (control_word() & BASIC_BIT_BEEP_OFF) ? 1 : 0; }
#if !PANEL_RGB565
BOOL is_invalid_display_reverse_basic_com() { return (control_word() & BASIC_BIT_REVERSE) ? 1 : 0; }
#else
// The single-colour panel has no display-reverse bit.
BOOL is_invalid_display_reverse_basic_com() { return 0; }
#endif
int get_backlight_mode() { return (control_word() & BASIC_BIT_BACKLIGHT_BLINK) ? 1 : 0; }
#if !PANEL_RGB565
// The two colour bits sit at positions 10 and 11, so a control word of 0x0800 gives 2.
int get_base_backlightcolor() { return (control_word() & BASIC_BIT_BACKLIGHT_COLOR) >> 10; }
#else
// One backlight colour.
int get_base_backlightcolor() { return 0; }
#endif
// The level sits in bits 4 to 7, so 0x0070 gives 7.
int get_base_brightness() { return (control_word() & BASIC_BIT_BRIGHTNESS) >> 4; }

BOOL is_change_screen_basic_com() {
    BOOL on = (control_word() & BASIC_BIT_FORCED_SCREEN) ? 1 : 0;
    // Reports the change only: for bit values 0, 1, 1 in successive calls the results are 0, 1, 0.
    // Each call uses up the edge, so a second caller would miss it.
    BOOL rising = on && !machine_info.showing_forced;
    machine_info.showing_forced = on;
    return rising;
}

int set_inputting_flag(int flag) {
    // In the menu run modes the bit is left as it is and the call still returns 0.
    if (is_menu_run_mode()) return 0;
    return write_status_bit(BASIC_STS_INPUTTING, flag);
}
int set_battery_flag(int flag) { return write_status_bit(BASIC_STS_BATTERY, flag); }
int set_batlow_flag(int flag) {
    is_low_bat_flag_on = flag ? 1 : 0;
    return write_status_bit(BASIC_STS_BATLOW, flag);
}
int set_login_flag(int flag) { return write_status_bit(BASIC_STS_LOGIN, flag); }
int set_change_pass_flag(int flag) { return write_status_bit(BASIC_STS_CHANGE_PASS, flag); }
int set_insert_sd_card_flag(int flag) { return write_status_bit(BASIC_STS_SD_CARD, flag); }

int check_bat_low_flag(int is_init) {
    // Only the start-up call does anything: it clears the battery-low bit and its local copy.
    if (is_init) set_batlow_flag(0);
    return 0;
}

int check_insert_sd_card_flag(int is_init) {
    BOOL present = is_exist_sd_card() ? 1 : 0;
    // Stores the opposite of the real state, so the comparison below must differ and the first
    // report is sent: with a card present, 0 is stored, then 1 is written.
    if (is_init) sd_existed_check = present ? 0 : 1;
    if (present != sd_existed_check) {
        sd_existed_check = present;
        set_insert_sd_card_flag(present);
    }
    return 0;
}
