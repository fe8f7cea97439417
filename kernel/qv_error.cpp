/*
 * Errors are kept as one pending bit and one code per class, and a single box on the LCD shows one
 * of them at a time. Raising an error sets its bit and tries to draw it; clearing one drops the
 * bit first, then looks for another pending class and erases the box when there is none to show.
 * Class 1 holds the box against class 0, and both hold it against the higher classes, among which
 * the lowest number wins. set_error_rect has to run before anything is drawn, since drawing and
 * erasing rely on its two rectangles.
 */
#include "kernel/qv_error.h"

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "graphics/rect_geometry.h"
#include "graphics/text_draw.h"
#include "kernel/draw_display.h"
#include "kernel/machine_info.h"
#include "parts/alarmlist.h"
#include "plccom/plc_info_table.h"
#include "plccom/station_error.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"

#include <cstdio>
#include <cstring>

// Clearing a class leaves its code here, so an entry counts only while its bit in alarming_error
// is set. The code has to be stored before raise_various_error, which sets just the bit and draws.
errcd_t err_code_table[ERR_CLASS_NUM];
WORD alarming_error = 0;
const WORD word_mask_pattern[16] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100,
                                    0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001};
BOOL err_showing = FALSE;
uchar err_category = 0;
// Two prefix characters, four hex digits and the terminating zero.
char err_msg[7];
RECT err_rect;
RECT verr_rect;
uchar* over_err_key_table[OVER_ERR_KEY_MAX];

namespace {

#if PANEL_MODEL == MODEL_QV350
constexpr int last_various_class = 13;
#else
constexpr int last_various_class = 14;
#endif

// Look of the box: font 2 at size code 0x10 (16 x 32 cells, six fill it),
// white on black.
constexpr uchar err_font = FONT_16X16;
constexpr uchar err_font_size = 0x10;
constexpr RGB err_text_rgb = {255, 255, 255};
constexpr RGB err_back_rgb = {0, 0, 0};

bool is_menu_run_mode() {
    return machine_info.run_mode >= RUNMODE_SYSMENU && machine_info.run_mode <= RUNMODE_SET_SHUKKA;
}

bool is_plc_monitor_screen(WORD scr) { return scr >= 0xE500 && scr <= 0xE513; }

// Class 8, for example, tests the bit 0x0080. The class is not range-checked here, so callers must
// pass a valid one.
bool is_pending(int c) { return (alarming_error & word_mask_pattern[c]) != 0; }

// Erases the box and records that it shows nothing.
void erase_box() {
    clear_errcode_rect();
    err_showing = FALSE;
}

}  // namespace

// The box is 96 x 32 pixels for six 16 x 32 cells. On an LCD 320 wide it covers x 224 to 319 and y
// 0 to 31; for a vertical panel it is turned to 32 x 96 in the corner where x and y are largest.
void set_error_rect(void) {
    const int w = model::lcd_width, h = model::lcd_height;
    if (is_vertical()) err_rect = make_rect(w - 32, h - 1, w - 1, h - 96);
    else err_rect = make_rect(w - 96, 31, w - 1, 0);
    revise_rect_outside__(&err_rect, &verr_rect);
}

// Resets the communication state only; the pending bit and the box are left to the caller.
void clear_plc_error() {
    machine_info.plc_error = 0;
    machine_info.err_retry_cnt = 0;
}

STATUS init_qv_error() {
    clear_plc_error();
    err_showing = FALSE;
    alarming_error = 0;
    return OK;
}

// With 0 a class-0 error is not shown; with 1 its code also stays after communication recovers;
// any other value shows it until then.
uchar get_disp_errcode() {
#if PANEL_MODEL == MODEL_QV350
    return machine_config.com_config.com_port.on_error.disp_errcode;
#else
    // The port thread may already have given the failed station up (a
    // refused or dropped connection); the failed request's station then
    // tells the port, so that its error is shown all the same.
    unsigned idx = plc_info_table.cur_plc_index;
    unsigned slot = idx < PLC_INFO_NUM ? plc_info_table.plc_info[idx].plc_num : get_send_model_index();
    // Without a valid model slot there is no port to ask, so the error counts as not to be shown.
    if (slot >= PLC_MODEL_SLOT_MAX) return 0;
    switch (machine_config.plc_model_config[slot].port) {
    case 1: return machine_config.com_config.com_port.on_error.disp_errcode;
    case 2: return machine_config.com_config.ether_port.on_error.disp_errcode;
    default: return 0;
    }
#endif
}

void set_various_error_code(int err_class) {
    errcd_t code = err_code_table[err_class];
    // Codes reported by the PLC get "ER", the others "**". Class 0 code 0x12 reads "ER0012" with
    // category 0 and "**0012" otherwise; for the SD class 0xFF gives "ER00FF" and 0x100 gives
    // "**0100".
    bool plc_reported = (err_class == ERR_CLASS_PLC && err_category == 0) || (err_class == ERR_CLASS_SD && code <= 0xFF);
    std::snprintf(err_msg, sizeof err_msg, plc_reported ? "ER%04X" : "**%04X", unsigned(code));
}

void set_plc_error_code() { set_various_error_code(ERR_CLASS_PLC); }

STATUS draw_error_code() {
    uchar* lcd = get_canvas_address(MMAP_LCD_MEMORY);
    if (lcd == nullptr) return NG;
    make_rect_bitmap_core(&real_rect, &err_rect, &err_back_rgb, lcd);
    uchar text[sizeof err_msg];
    std::memcpy(text, err_msg, sizeof text);
    check_ASCII = 0;
    if (is_vertical()) {
        // Vertical text starts from the top left corner, put together from the x of one stored
        // corner and the y of the other.
        POINT top_left = {err_rect.leftbottom.x, err_rect.righttop.y};
        draw_text_core_vertical(text, err_font, err_font_size, &err_text_rgb, &top_left, &top_left, &real_rect,
                                lcd);
    } else {
        draw_text_core(text, err_font, err_font_size, &err_text_rgb, &err_rect.leftbottom, &real_rect, lcd);
    }
    return OK;
}

int put_plc_error_code() {
    // Set before the display checks, so the error is on record even when the box may not show it.
    machine_info.plc_error = 1;
    if (get_disp_errcode() == 0) return -1;
    // In the menu run modes the code appears on the PLC monitor screens only.
    if (is_menu_run_mode() && !is_plc_monitor_screen(curr_screen.screen_no)) return -1;
    if (err_showing && is_pending(ERR_CLASS_TABLE)) return -1;
    set_plc_error_code();
    draw_error_code();
    err_showing = TRUE;
    return 0;
}

int put_plc_error(errcd_t err_cd, uchar category) {
    // A code that is already pending is not drawn again; a repeat only posts the backlight
    // request.
    if (!is_pending(ERR_CLASS_PLC) || err_code_table[ERR_CLASS_PLC] != err_cd) {
        // Bit and code are stored before the attempt to draw, so an error refused now can still be
        // shown when class 1 ends.
        alarming_error |= word_mask_pattern[ERR_CLASS_PLC];
        err_code_table[ERR_CLASS_PLC] = err_cd;
        err_category = category;
        if (put_plc_error_code() == -1) return -1;
    }
    post_backlight_on(1);
    return 0;
}

// Takes the box even from a class-0 error. The caller sets the class-1 bit and code, which this
// function only reads.
STATUS put_table_error() {
    err_showing = TRUE;
    set_various_error_code(ERR_CLASS_TABLE);
    draw_error_code();
    return OK;
}

STATUS put_various_error() {
    // The display option is checked too, because with option 0 a pending class 0 is not what the
    // box shows and must not block the other classes.
    if (err_showing && is_pending(ERR_CLASS_PLC) && get_disp_errcode() != 0) {
        post_backlight_on(1);
        return 0;
    }
    if (err_showing && is_pending(ERR_CLASS_TABLE)) return 0;
    for (int c = 2; c <= last_various_class; ++c) {
        if (!is_pending(c)) continue;
        // The search ends here instead of moving on, and the -1 makes the clearing functions take
        // the box down.
        if (c == ERR_CLASS_LINK && is_menu_run_mode()) return -1;
        set_various_error_code(c);
        draw_error_code();
        err_showing = TRUE;
        post_backlight_on(1);
        return 0;
    }
    return -1;
}

STATUS clear_various_error(int err_class) {
    // The range check comes first, because is_pending uses the class as an array index.
    if (err_class < 0 || err_class >= ERR_CLASS_NUM || !is_pending(err_class)) return OK;
    alarming_error = WORD(alarming_error & ~word_mask_pattern[err_class]);
    post_backlight_on(0);
    // When class 0 or 1 holds the box, put_various_error returns 0 and the box stays as it is.
    if (put_various_error() == -1) erase_box();
    return OK;
}

STATUS clear_error_code() {
    if (!is_pending(ERR_CLASS_PLC)) return OK;
    clear_plc_error();
    post_backlight_on(0);
    // Option 1 keeps the code on screen after recovery. Option 0 shows
    // nothing to keep: a class-0 bit left behind would only refuse the PLC
    // monitor's keyboards for good, silently, after a moment's silence of
    // the line.
    if (get_disp_errcode() == 1) return OK;
    alarming_error = WORD(alarming_error & ~word_mask_pattern[ERR_CLASS_PLC]);
    if (put_various_error() == -1) erase_box();
    return OK;
}

STATUS clear_table_error() {
    if (!is_pending(ERR_CLASS_TABLE)) return OK;
    // The bit must go before put_plc_error_code runs, which refuses to draw while the box shows
    // and class 1 is pending.
    alarming_error = WORD(alarming_error & ~word_mask_pattern[ERR_CLASS_TABLE]);
    post_backlight_on(0);
    if (is_pending(ERR_CLASS_PLC)) {
        if (put_plc_error_code() == -1) {
            erase_box();
            put_various_error();
        }
    } else if (put_various_error() == -1) {
        erase_box();
    }
    return OK;
}

STATUS clear_error_code_forced() {
    if (err_showing) clear_errcode_rect();
    clear_plc_error();
    alarming_error = 0;
    err_showing = FALSE;
    post_backlight_on(0);
    return OK;
}

STATUS clear_error_change_screen() {
    const WORD scr = curr_screen.screen_no;
    // True for 0xF0FF, 0xF1FF and so on up to 0xFFFF; these screens leave class 10 pending.
    const bool keyboard = (scr & 0xF0FF) == 0xF0FF;
    if (!keyboard) clear_various_error(10);
    // The SD class ends on 0xE000 to 0xE0FF, on 0xF8FF to 0xFFFF in steps of 0x100, and on 0xE1FF
    // to 0xEFFF in the same steps. So 0xF3FF keeps an SD error and 0xF9FF clears it.
    if ((scr >= 0xE000 && scr <= 0xE0FF) || (keyboard && scr > 0xF8FE) || (scr & 0xF0FF) == 0xE0FF)
        clear_various_error(ERR_CLASS_SD);
    if (is_plc_monitor_screen(scr)) {
        bool on_way = plc_moni_next_scr == 0xE506 || plc_moni_next_scr == 0xE507;
        // While 0xE506 or 0xE507 is still to come, the SD error survives this one change;
        // resetting the target to 0xFFFF lets the next monitor screen clear it.
        if (on_way && scr != 0xE506 && scr != 0xE507) plc_moni_next_scr = 0xFFFF;
        else clear_various_error(ERR_CLASS_SD);
        clear_various_error(ERR_CLASS_MONITOR);
    }
    // These classes end at every screen change, whatever the new screen is.
    for (int c : {5, 9, 12, 13}) clear_various_error(c);
    post_backlight_on(0);
    return OK;
}

STATUS redraw_error_code() {
    // Draws err_msg as it was last formatted, without choosing a class again.
    if (err_showing) draw_error_code();
    return OK;
}

STATUS clear_errcode_rect() {
    // Event 2 loads a new screen, which replaces everything anyway.
    if (machine_info.event_id == EVENT_CHANGE_SCREEN2) return OK;
    add_canvas_(&verr_rect, FALSE);
    for (uchar* entry : over_err_key_table)
        if (entry != nullptr) set_key_table(entry);
    // The guide is drawn again only if its rectangle meets the box; the index is checked first
    // because it is used on top_rects.
    if (alarmlist_guide_state) {
        int idx = get_top_rect_index(AREA_ID_GUIDE);
        RECT meet;
        if (idx >= 0 && idx < TOP_RECT_MAX && intersect_rect(&top_rects[idx].rect, &verr_rect, &meet))
            is_draw_guide = 1;
    }
    return OK;
}
