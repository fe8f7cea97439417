// Display step of a main-loop pass: decides whether the work canvas goes to
// the LCD now, turns the LCD before the very first flush when configured,
// and switches the backlight on after the first flushed pass, on an error
// box request, in transfer mode and on the SD menu's top screen.
#include "kernel/draw_display.h"

#include "graphics/canvas.h"
#include "graphics/redraw.h"
#include "kernel/change_screen.h"
#include "kernel/device_links.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/screen_links.h"
#include "drivers/plc_driver.h"
#include "plccom/plc_drv.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"

#include <algorithm>

// Turns an event and the current screen into two decisions: whether to flush and whether to light
// the panel. draw_display asks is_need_flush_canvas, which lets need_flush_monitor answer first on
// monitor screens and otherwise goes through its general rules in order. Until showed is set, a
// pass without a flush ends before the backlight code, so a posted request waits for a flushed
// pass. The private flags and moni_draw_stat carry state from pass to pass; init_draw_display
// resets the flags but leaves is_lcd_halfturn alone.
BOOL is_lcd_halfturn = FALSE;

namespace {

// The backlight has been switched on once after the first flushed pass.
BOOL showed = FALSE;
BOOL need_backlight_on = FALSE;
// Latches of the PLC monitor's flush rule.
BOOL is_moni_event_redraw_for_err = FALSE;
BOOL is_moni_event_redraw = FALSE;

constexpr uint16_t SCREEN_SD_FILE_NAME = 0xE00B;

// The SD menu's top screen for the loaded drivers.
uint16_t get_sd_menu_top_screen() {
#if PANEL_RGB565
    return get_plc_drv_model_idx(get_active_plc_slot()) == 6 ? SCRNO_SD_MENU_TOP : SCRNO_SD_MENU_TOP2;
#else
    for (int slot = 0; slot < PLC_MODEL_SLOT_MAX; ++slot) {
        const int idx = get_plc_drv_model_idx(slot);
        const uint8_t model = machine_config.plc_model_config[slot].model;
        // One matching slot is enough. With index 6 and model 24 the slot is passed over and the
        // search goes on; with index 6 and model 23 it ends here.
        if ((idx == 6 || idx == 7) && model != 24 && model != 25 && model != 26) return SCRNO_SD_MENU_TOP;
    }
    return SCRNO_SD_MENU_TOP2;
#endif
}

void switch_backlight_on() {
    // A short settling pause before the strings are driven.
    volatile int spin = 0;
    while (spin < 12345) spin = spin + 1;
#if !PANEL_RGB565
    // The LED levels are set only when the screen asks for another colour than the one last
    // applied.
    if (curr_screen.backlightcolor != machine_info_backlightcolor) {
        machine_info_backlightcolor = curr_screen.backlightcolor;
        int white = 0;
        int red = 0;
        // Colours count from 1 and table rows from 0, so colour 1 reads row 0. A colour outside
        // the table leaves both levels at 0.
        if (machine_info_backlightcolor >= 1 && machine_info_backlightcolor <= BACKLIGHT_COLORS) {
            const BACKLIGHT_LED_BRIGHTNESS& row = machine_info_backlight_led_brightness[machine_info_backlightcolor - 1];
            // Caps the brightness at the last column of the row.
            const int level = std::min<int>(machine_info_brightness, BRIGHTNESS_LEVELS - 1);
            white = row.led_white[level];
            red = row.led_red[level];
        }
        set_backlight_bright_white(white);
        set_backlight_bright_red(red);
        if (machine_info.backlight_on) set_backlight(1);
    }
#endif
    machine_info_backlightblink = curr_screen.backlightblink;
    set_backlight_on();
}

bool is_plc_error_pending() { return machine_info.plc_error || machine_info.err_retry_cnt != 0; }

// The PLC monitor's rule: 1 flush, 0 no flush, -1 the general rules decide.
int need_flush_monitor(int event) {
    if (is_plc_error_pending()) {
        // While an error is pending, a monitor in the normal state flushes at once. In other
        // states a redraw or a touch-off is only latched here and the state moves to
        // STAT_MONI_SHOW_SCREEN; the next pass with an event other than EVENT_CHANGE_DEVICE then
        // returns 1.
        if (moni_draw_stat != STAT_MONI_SHOW_SCREEN || event == EVENT_CHANGE_DEVICE) {
            if (moni_draw_stat == STAT_MONI_DRAW_NORMAL) return 1;
            if ((event == EVENT_REDRAW_PARTS && redraw_area_num > 0) || event == EVENT_TOUCH_OFF) {
                // The pending areas are dropped because the latched flush stands in for them.
                if (event == EVENT_REDRAW_PARTS) redraw_area_num = 0;
                moni_draw_stat = STAT_MONI_SHOW_SCREEN;
                is_moni_event_redraw_for_err = TRUE;
            }
            return 0;
        }
        moni_draw_stat = STAT_MONI_DRAW_NORMAL;
        if (is_moni_event_redraw_for_err) {
            is_moni_event_redraw_for_err = FALSE;
            return 1;
        }
        return -1;
    }
    if (moni_draw_stat == STAT_MONI_SHOW_SCREEN) {
        moni_draw_stat = STAT_MONI_DRAW_NORMAL;
        // Pays back a redraw that was held while the state was DENBUN_RESET or DENBUN_WAIT;
        // without one the general rules decide.
        if (is_moni_event_redraw) {
            is_moni_event_redraw = FALSE;
            return 1;
        }
        return -1;
    }
    if (moni_draw_stat == STAT_MONI_DENBUN_RESET || moni_draw_stat == STAT_MONI_DENBUN_WAIT) {
        if (event == EVENT_REDRAW_PARTS && redraw_area_num > 0) {
            redraw_area_num = 0;
            is_moni_event_redraw = TRUE;
        }
        return 0;
    }
    return -1;
}

}  // namespace

STATUS init_draw_display() {
    showed = FALSE;
    need_backlight_on = FALSE;
    is_moni_event_redraw_for_err = FALSE;
    is_moni_event_redraw = FALSE;
    return OK;
}

void post_backlight_on(BOOL flag) { need_backlight_on = flag; }

// Not a pure query: it advances the monitor state, uses up latches and may drop redraw areas, so a
// second call in the same pass can answer differently.
BOOL is_need_flush_canvas(int event) {
    const uint16_t scr = curr_screen.screen_no;
    if (is_monitor_screen(scr)) {
        const int rule = need_flush_monitor(event);
        if (rule >= 0) return rule;
    }
    // Tested before screen_changing, so an error reaches the LCD even in the middle of a screen
    // change.
    if (is_plc_error_pending() && !machine_config.com_1n_config.is_ignore_error_unit && !is_chgscr_redrawing) {
        return TRUE;
    }
    if (machine_info.screen_changing) return FALSE;
    if (scr == SCREEN_SD_FILE_NAME && start_keyboard <= 3) {
        delete_canvas_area();
        return FALSE;
    }
    if (machine_info.run_mode == RUNMODE_REGULAR) {
        // The mask ignores the third hex digit from the right: 0xE0FF, 0xE1FF and so on up to
        // 0xEFFF all match.
        if (is_sysmenu_screen(scr) || (scr & 0xF0FF) == 0xE0FF || (is_keyboard_screen(scr) && scr >= 0xF8FF) ||
            scr == SCRNO_TRANSFER || scr == SCRNO_TRANSFER2) {
            return FALSE;
        }
    }
    if (redraw_area_num > 0) {
        // With areas pending, only EVENT_REDRAW_PARTS may flush; other events leave the canvas for
        // that pass.
        if (event != EVENT_REDRAW_PARTS) {
            if (is_entry_change_plcfile_screen) is_start_plcfile_watch = FALSE;
            return FALSE;
        }
        if (is_entry_change_plcfile_screen) is_start_plcfile_watch = TRUE;
    }
    return event != EVENT_CHANGE_SCREEN2;
}

int draw_display(int event) {
    const BOOL flush = is_need_flush_canvas(event);
    if (flush) {
        // showed can stay FALSE over several flushes, so is_lcd_halfturn is tested too and keeps
        // the turn from being repeated. The turn comes before flush_canvas so that the first
        // picture already goes out turned.
        if (!showed && !is_lcd_halfturn && machine_config.halfturn_config.setting == 1) {
            is_lcd_halfturn = TRUE;
            lcd_mem_full_white_int();
            lcd_halfturn_setting(TRUE, is_vertical());
        }
        flush_canvas();
    }
    if (!flush && !showed) return 0;

    // Only the last branch sets showed. A request, transfer mode or the SD menu lights the panel
    // without using up the one-time switch-on of an ordinary pass.
    if (need_backlight_on) {
        need_backlight_on = FALSE;
    } else if (machine_info.run_mode == RUNMODE_TRANSFER) {
    } else if (event == EVENT_SHOW_SCREEN && curr_screen.screen_no == get_sd_menu_top_screen()) {
#if !PANEL_RGB565
        if (is_enabled_backlight_basic_com()) return 0;
#endif
    } else {
        if (is_enabled_backlight_basic_com() || showed) return 0;
        showed = TRUE;
    }
    switch_backlight_on();
    return 0;
}
