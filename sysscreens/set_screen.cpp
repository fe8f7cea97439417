// Handlers of the system menu's main and settings screens: entering and
// leaving the menu, the IPv4 setting, serial settings and own unit number,
// the pass-through number, the touch calibration, the user brightness
// screen, the three memory clears and the PLC backup location.
#include <array>
#include <cstdint>

#include "firmware/ftp_config.h"
#include "graphics/canvas.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/device_links.h"
#include "kernel/diag.h"
#include "kernel/draw_display.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/panel_main.h"
#include "kernel/touch.h"
#include "scan/scan_basic_com.h"
#include "sdcard/sd_drv.h"
#include "store/config_load.h"
#include "store/data_area.h"
#include "store/machine_config.h"
#include "sysscreens/save_setting.h"
#include "sysscreens/set_check.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysmenu_entry.h"
#include "sysscreens/sysscreen_func.h"

namespace {

// Carries out the button and screen events of the setting screens: handlers read an entry's value
// or the menu words, work out the result, write it back and may request a screen change.
// Calibration and memory clearing are spread over repeated calls. Their current step is kept in
// the entry's value, while the state object holds the extra counters and flags that must last
// between calls, until init_set_screen resets them. Limits and wrapping come from the rules in
// set_check.
constexpr int WORDS_F = 0xAF;
constexpr uint16_t SCREEN_MENU_TOP = 0xE000;
constexpr uint16_t SCREEN_IPV4_DONE = 0xE001;
constexpr uint16_t SCREEN_PLC_BACKUP = 0xE014;
constexpr uint16_t SCREEN_CALIBRATION_ABANDONED = 0xE015;
constexpr uint16_t SCREEN_SHIPMENT_NEXT = 0xE023;
constexpr int THROUGH_NUM_MAX = 63;
constexpr int SPEED_INDEX_MAX = 4;
constexpr int CHARACTER_INDEX_MAX = 5;
constexpr int CALIBRATION_STEPS = 5;
// Failed touches forgiven before a calibration is abandoned.
constexpr int CALIBRATION_RETRIES = 2;
constexpr DWORD WORD_USER_BRIGHTNESS = 160;
constexpr DWORD WORD_BACKUP_LOCATION = 182;
constexpr DWORD WORD_TOUCH_STEP = 110;
constexpr DWORD BIT_VERIFY_CALIBRATION = 93;
constexpr DWORD BIT_CLEAR_IN_MENU = 94;
constexpr DWORD BIT_DHCP = 562;

using TARGETS = std::array<TOUCH_AREA, CALIBRATION_STEPS>;

// Calibration targets in canvas coordinates, both corners included: left
// top, right bottom, left bottom, centre, right top.
constexpr TARGETS get_calibration_targets() {
    // The order of the targets is the order of the calibration steps, so step numbers index this
    // table directly. With both corners included, a QV350 square is 26 pixels wide (59 to 84) and
    // one on the other panels 16 (24 to 39).
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        return {{{{59, 59}, {84, 84}},
                 {{730, 410}, {755, 435}},
                 {{59, 410}, {84, 435}},
                 {{395, 235}, {420, 260}},
                 {{730, 59}, {755, 84}}}};
    } else if constexpr (PANEL_MODEL == MODEL_QV310) {
        return {{{{24, 24}, {39, 39}},
                 {{455, 167}, {470, 182}},
                 {{24, 167}, {39, 182}},
                 {{240, 96}, {255, 111}},
                 {{455, 24}, {470, 39}}}};
    } else {
        return {{{{24, 24}, {39, 39}},
                 {{615, 215}, {630, 230}},
                 {{24, 215}, {39, 230}},
                 {{320, 120}, {335, 135}},
                 {{615, 24}, {630, 39}}}};
    }
}
constexpr TARGETS CALIBRATION_TARGETS = get_calibration_targets();

// CLEAR_KINDS is the number of kinds and sizes clear_pass, so it must stay last.
enum MemoryClear { CLEAR_HOLDING, CLEAR_PANEL_DATA, CLEAR_PLC_BACKUP, CLEAR_KINDS };
// The step is stored in the entry's value between calls. clear_memory moves it forward, and
// escape_clear_mem looks for CLEAR_DONE to decide whether data must be reloaded.
enum ClearStep : WORD { CLEAR_IDLE = 0, CLEAR_CONFIRM = 1, CLEAR_RUNNING = 2, CLEAR_DONE = 3 };

struct SetScreenState {
    // Counts over a whole calibration run: a good touch in between does not reset it, only
    // end_calibration or init_set_screen does.
    int calibration_failures;
    // One flag for each kind of clear, set on confirming and used up by the next call, which
    // delays the work by one scan.
    std::array<bool, CLEAR_KINDS> clear_pass;
    bool clear_menu_filled;
};
SetScreenState state{};


uint8_t get_configured_plc_model() {
#if PANEL_HAS_ETHERNET
    // Only the first configured PLC decides the range and text layout of the own unit number.
    return machine_config.plc_model_config[0].model;
#else
    return machine_config.basic_config.plc_model;
#endif
}

IPV4_INPUT get_ipv4_input() {
    IPV4_INPUT in{};
    in.dhcp = sysmenu_bit(BIT_DHCP) != 0;
    // Each octet has a word of its own: the address in words 60-63, the mask in 64-67 and the
    // gateway in 68-71.
    for (DWORD i = 0; i < 4; ++i) {
        in.address[i] = uint8_t(sysmenu_word(60 + i));
        in.mask[i] = uint8_t(sysmenu_word(64 + i));
        in.gateway[i] = uint8_t(sysmenu_word(68 + i));
    }
    DWORD port = 0;
    get_dev_sysmenu(WORDS_F, 72, 4, 0x81, &port);
    in.port = port;
    return in;
}

// Reads the entry as text, steps its value and writes the text back in the layout of the
// configured model. For model 114, " 247" stepped up becomes " 001"; for a model with range 0-31,
// "31  " becomes "00  ".
STATUS step_unit_num_entry(uchar* entry, bool up) {
    char text[4] = {};
    get_entry_text(entry, text, 4);
    const uint8_t model = get_configured_plc_model();
    format_unit_text(model, step_unit_num(model, parse_unit_text(model, text), up), text);
    set_entry_text(entry, text, 4);
    return OK;
}

// The user brightness level applied to the backlight.
void apply_user_brightness(int level) { set_brightness(get_user_brightness_led(level)); }

// The level stops at its ends instead of wrapping: 14 stepped up stays 14. The entry, the level to
// be written and the backlight all get the same limited level, so they stay in agreement.
STATUS step_user_brightness(uchar* entry, int d) {
    const int level = limit_lcd_value(get_entry_value(entry), d, USER_BRIGHT_MAX);
    set_entry_value(entry, WORD(level));
    set_user_brightness_to_write(level);
    apply_user_brightness(level);
    return OK;
}

bool is_in_target(int step, POINT p) {
    const TOUCH_AREA& t = CALIBRATION_TARGETS[size_t(step)];
    return p.x >= t.start.x && p.x <= t.end.x && p.y >= t.start.y && p.y <= t.end.y;
}

// One calibration touch at `step`; true when it is taken.
bool take_calibration_touch(int step, bool verify) {
    // Refuses a step beyond the table before it can be used as an index in is_in_target.
    if (step < 0 || step >= CALIBRATION_STEPS) return false;
    // The first two touches of a real calibration supply the corners from which the range is set,
    // so they are not compared with a target. Later touches, and every touch of a verify run, must
    // hit their square.
    if (verify || step >= 2) return is_in_target(step, curr_touch_pos);
    // The half-turned LCD has its corners exchanged.
    if ((step == 0) != (is_lcd_halfturn != FALSE))
        set_top_touch_work();
    else
        set_bottom_touch_work();
    // The range is set only at step 1, when both corners have been touched; if that fails, the
    // touch counts as refused.
    return step == 0 || set_touch_range() == OK;
}

void end_calibration() {
    check_battery_mark();
    state.calibration_failures = 0;
}

// Advances one clear by one step per call. From idle, the first call asks for confirmation, the
// second marks the clear as running, the third only lets a scan pass, and the fourth does the work
// and sets CLEAR_DONE. Further calls change nothing while the entry stays at CLEAR_DONE.
STATUS clear_memory(uchar* entry, MemoryClear kind, void (*work)()) {
    const WORD v = get_entry_value(entry);
    bool& pass = state.clear_pass[size_t(kind)];
    if (v == CLEAR_IDLE) {
        set_entry_value(entry, CLEAR_CONFIRM);
    } else if (v == CLEAR_CONFIRM) {
        set_entry_value(entry, CLEAR_RUNNING);
        // No PLC sending and no tool-port work while the stored data goes.
        if (kind != CLEAR_PLC_BACKUP) is_sd_function_running = TRUE;
        pass = true;
        set_scan_active(entry);
    } else if (v == CLEAR_RUNNING && pass) {
        // One more scan, so that the clearing state is drawn first.
        pass = false;
        set_scan_active(entry);
    } else if (v == CLEAR_RUNNING) {
        // CLEAR_DONE is written only after the work has returned, so leaving the screen reloads
        // the data only after a finished clear.
        work();
        set_entry_value(entry, CLEAR_DONE);
    }
    return OK;
}

void clear_holding_data() { set_system_initial(); }

void clear_panel_data() {
    wait_beep_off();
    erase_all_from_data(1, 0);
    ftp_init_inetd_config();
    ClearSelectPLC();
}

void clear_plc_backup_data() {
    wait_beep_off();
    erase_all_from_data(0, 1);
}

}  // namespace

// Converts a calibration step to the point number kept in the entry. On a half-turned LCD opposite
// corners change places, 0 with 1 and 2 with 4, while the centre, 3, stays.
int touch_point_to_dev(int step) {
    if (!is_lcd_halfturn) return step;
    switch (step) {
        case 0: return 1;
        case 1: return 0;
        case 2: return 4;
        case 4: return 2;
        default: return step;
    }
}

// The exchange is its own inverse.
int dev_to_touch_point(int value) { return touch_point_to_dev(value); }

// Step 0 goes through the conversion too, so a half-turned LCD starts with 1 in the word.
void init_sysmenu_dev_touch() { set_sysmenu_word(WORD_TOUCH_STEP, WORD(touch_point_to_dev(0))); }

int get_backup_location() { return sysmenu_word(WORD_BACKUP_LOCATION); }
void set_backup_location(int location) { set_sysmenu_word(WORD_BACKUP_LOCATION, WORD(location)); }

// Also lets the next opening of the clear screen initialise the menu again, since
// clear_menu_filled returns to false.
void init_set_screen() { state = SetScreenState{}; }

STATUS wakeup_system_menu(uchar*) {
    save_menu_setting();
    init_system_menu();
    return OK;
}

STATUS escape_system_menu(uchar*) {
    restart(0);
    return OK;
}

STATUS escape_setting_menu(uchar*) {
    wait_beep_off();
    save_menu_setting();
    return OK;
}

STATUS escape_ipv4(uchar*) {
    // A refused setting only puts up its error code and requests no screen change, so the user can
    // correct the entry.
    const errcd_t err = check_ipv4(get_ipv4_input());
    if (err != 0) {
        put_sysmenu_error(err);
        return OK;
    }
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        beep_x1();
        set_change_prev_screen();
    } else {
        set_change_screen(SCREEN_IPV4_DONE);
    }
    return OK;
}

STATUS change_bitrate(uchar* entry) {
    set_entry_value(entry, WORD(step_wrap(get_entry_value(entry), 0, SPEED_INDEX_MAX, true)));
    return OK;
}

STATUS change_format(uchar* entry) {
    set_entry_value(entry, WORD(step_wrap(get_entry_value(entry), 0, CHARACTER_INDEX_MAX, true)));
    return OK;
}

STATUS up_unit_num(uchar* entry) { return step_unit_num_entry(entry, true); }
STATUS down_unit_num(uchar* entry) { return step_unit_num_entry(entry, false); }

STATUS through_num_up(uchar* entry) {
    set_entry_value(entry, WORD(step_wrap(get_entry_value(entry), 0, THROUGH_NUM_MAX, true)));
    return OK;
}

STATUS through_num_down(uchar* entry) {
    set_entry_value(entry, WORD(step_wrap(get_entry_value(entry), 0, THROUGH_NUM_MAX, false)));
    return OK;
}

STATUS wakeup_touch_setting(uchar*) {
    if (machine_info.run_mode != RUNMODE_SYSMENU) load_set_lcd_shipment();
    init_sysmenu_dev_touch();
    return OK;
}

// Handles one calibration touch. A good touch moves to the next target; a bad one starts again at
// the first. After the fifth good touch the result is kept, unless this is a verify run, and the
// next screen is requested.
STATUS set_touch_value(uchar* entry) {
    const bool verify = sysmenu_bit(BIT_VERIFY_CALIBRATION) != 0;
    const bool shipment = machine_info.run_mode == RUNMODE_SET_SHUKKA;
    // The entry holds the converted point number, so it is turned back into a step here and
    // converted again before it is stored.
    int step = dev_to_touch_point(get_entry_value(entry));
    if (take_calibration_touch(step, verify)) {
        ++step;
        beep_x1();
    } else {
        step = 0;
        beep_x2();
        // In normal use the first two failures are forgiven and the third abandons the run,
        // bringing back the earlier touch values. In shipment mode the run is never abandoned,
        // however many touches fail.
        if (shipment || state.calibration_failures < CALIBRATION_RETRIES) {
            ++state.calibration_failures;
        } else {
            end_calibration();
            restore_touch_val();
            set_change_screen(SCREEN_CALIBRATION_ABANDONED);
        }
    }
    if (step == CALIBRATION_STEPS) {
        if (!verify) {
            set_config_touch_val();
            set_changed_setting_touch();
        }
        end_calibration();
        set_change_screen(shipment ? SCREEN_SHIPMENT_NEXT : SCREEN_MENU_TOP);
        // Returns to the first target, so that the entry does not keep a step beyond the last one.
        step = 0;
    }
    set_entry_value(entry, WORD(touch_point_to_dev(step)));
    return OK;
}

STATUS wakeup_contrast_brightness(uchar*) {
    // The user's backlight level (QV350: of its 64) as the screen's 0-14.
    const int level = get_user_brightness_of_led(user_area_brightness);
    // Applying the converted level can change the backlight slightly: on QV350 a stored 40 is
    // shown as level 8, which lights 39.
    apply_user_brightness(level);
    // The level before and the level to write start out equal; only the up and down keys then move
    // the one to write.
    set_user_brightness_before(level);
    set_user_brightness_to_write(level);
    set_sysmenu_word(WORD_USER_BRIGHTNESS, WORD(level));
    return OK;
}

STATUS down_user_brightness(uchar* entry) { return step_user_brightness(entry, -1); }
STATUS up_user_brightness(uchar* entry) { return step_user_brightness(entry, 1); }
// The contrast has no hardware effect on these panels.
STATUS down_user_contrast(uchar*) { return OK; }
STATUS up_user_contrast(uchar*) { return OK; }

STATUS escape_contrast(uchar*) {
    if (machine_info.run_mode == RUNMODE_SET_ENV) save_menu_setting();
    set_change_prev_screen();
    // Comes after the save, and gives wakeup_contrast_brightness its starting level the next time
    // the screen opens.
    user_area_brightness = machine_info_brightness;
    check_basic_com_backlight();
    return OK;
}

STATUS wakeup_clear_memory(uchar*) {
#if PANEL_HAS_ETHERNET
    ftp_set_transfer_prohibited_flag();
#endif
    // The menu is initialised only on the first opening, until init_set_screen clears the flag;
    // the bit below is refreshed on every opening.
    if (!state.clear_menu_filled) {
        state.clear_menu_filled = true;
        init_system_menu();
    }
    set_sysmenu_bit(BIT_CLEAR_IN_MENU, machine_info.run_mode == RUNMODE_SYSMENU ? 1 : 0);
    return OK;
}

STATUS holding_data_clear(uchar* entry) { return clear_memory(entry, CLEAR_HOLDING, clear_holding_data); }
STATUS qv_data_clear(uchar* entry) { return clear_memory(entry, CLEAR_PANEL_DATA, clear_panel_data); }
STATUS plc_backup_data_clear(uchar* entry) { return clear_memory(entry, CLEAR_PLC_BACKUP, clear_plc_backup_data); }

STATUS escape_clear_mem(uchar* entry) {
    if (get_entry_value(entry) == CLEAR_DONE) {
        // After a finished clear the settings in memory no longer match the stored data, so
        // everything is loaded again before the LCD, touch and menu are set up from it.
        init_all_from_data();
        refresh_machine_config(0);
        load_touch_lcd_param();
        apply_lcdc();
        restore_touch_val();
        init_system_menu();
    }
    // Lifted on every way out, even when the clear was not finished, because clear_memory sets it
    // on confirming and does not take it back.
    is_sd_function_running = FALSE;
    set_change_screen(SCREEN_MENU_TOP);
    return OK;
}

STATUS backup_setting(uchar*) {
    // The location is set before the change is requested, so the backup screen finds it in its
    // word.
    set_backup_location(1);
    set_change_screen(SCREEN_PLC_BACKUP);
    return OK;
}
