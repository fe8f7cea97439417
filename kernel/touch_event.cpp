// Touch events, touch areas, the system-menu gesture and the marks of the
// touch-test screen. Main loop only.
#include "kernel/device_links.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "kernel/touch.h"

TOUCH_AREA point_a{}, point_b{}, point_c{};
int menu_command_level = 0;
TIMER_ID sysmenu_tmid = -1;
BOOL menu_disable = 0;
BOOL menu_checking = 0;
BOOL touch_relighted = 0;
int touch_detection = -1;
BOOL screen_changed_touch = 0;
TIMER_ID debug_touch_timer = -1;

namespace {

constexpr uint16_t SCREEN_TOUCH_TEST = 0xE013;
// Pop-ups that let presses through: the data-log saving messages.
constexpr uint16_t POPUP_LOG_SAVING = 0xE117;
constexpr uint16_t POPUP_LOG_SAVING2 = 0xE11B;

constexpr TIMER_COUNT GESTURE_HOLD_MS = 1000;
constexpr TIMER_COUNT GESTURE_WINDOW_MS = 2000;
constexpr TIMER_COUNT TOUCH_TEST_CLEAR_MS = 3000;

// Visible part of the canvas, canvas coordinates.
constexpr short canvas_left = 8;
constexpr short canvas_top = 8;
constexpr short canvas_right = model::lcd_width + 7;
constexpr short canvas_bottom = model::lcd_height + 7;

// The gesture corners, each 51 x 51 pixels: landscape runs top-left,
// top-right, bottom-right; a vertical-mount model one corner on, clockwise.
constexpr short corner = 50;
constexpr TOUCH_AREA top_left{{canvas_left, canvas_top}, {canvas_left + corner, canvas_top + corner}};
constexpr TOUCH_AREA top_right{{canvas_right - corner, canvas_top}, {canvas_right, canvas_top + corner}};
constexpr TOUCH_AREA bottom_right{{canvas_right - corner, canvas_bottom - corner}, {canvas_right, canvas_bottom}};
constexpr TOUCH_AREA bottom_left{{canvas_left, canvas_bottom - corner}, {canvas_left + corner, canvas_bottom}};

TOUCH_AREA touch_area_result;
RECT rect_result;

// A pop-up that swallows presses is up (all but the log-saving messages and
// the SD-reading message).
bool blocking_popup() {
    if (!is_show_screen_message) return false;
    if (screen_message_num == POPUP_LOG_SAVING || screen_message_num == POPUP_LOG_SAVING2) return false;
    return msg_sd_read_status == 0;
}

bool is_running_up() { return machine_info.run_mode > 9; }

// A press that arrives while the backlight is dark only lights it: the
// answer is whether the press counts.
BOOL light_on_press() {
    if (is_enabled_backlight_basic_com()) return 1;
#if !PANEL_RGB565
    if (curr_screen.backlightblink) {
        if (is_backlight_auto_off()) {
            BOOL was_on = machine_info.backlight_on;
            set_backlight_on();
            return was_on;
        }
        start_backlight_timer();
        return 1;
    }
#endif
    BOOL was_on = machine_info.backlight_on;
    set_backlight_on();
    return was_on;
}

// Marks a press on the touch-test screen: a 3 x 3 block inverted straight
// in LCD memory, and the reading and the point on the message line.
void mark_test_touch() {
    if (debug_touch_timer != -1 && is_expired_timer(debug_touch_timer)) {
        debug_touch_timer = -1;
        // The work canvas holds no marks: copying it over clears them.
        RECT display{{canvas_left, canvas_bottom}, {canvas_right, canvas_top}};
        set_canvas_core(&display);
    }
    short x = curr_touch_pos.x, y = curr_touch_pos.y;
    put_message("AD val(%3d, %3d) --> point(%3d, %3d)", static_cast<int>(touch_x_val), static_cast<int>(touch_y_val),
                x - 8, y - 8);
    RECT block{{static_cast<short>(x - 1), static_cast<short>(y + 1)},
               {static_cast<short>(x + 1), static_cast<short>(y - 1)}};
    if (block.leftbottom.x < canvas_left)
        block.leftbottom.x = canvas_left;
    else if (block.righttop.x > canvas_right)
        block.righttop.x = canvas_right;
    if (block.leftbottom.y > canvas_bottom)
        block.leftbottom.y = canvas_bottom;
    else if (block.righttop.y < canvas_top)
        block.righttop.y = canvas_top;
    RECT lcd = block;
    undo_rect_outside(&block, &lcd);
    RECT screen{{0, static_cast<short>(model::lcd_height - 1)}, {static_cast<short>(model::lcd_width - 1), 0}};
    turnover_bmp_core(&screen, &lcd, static_cast<uchar*>(get_mmap_address(MMAP_ID_LCD)));
}

}  // namespace

STATUS init_touch() {
    touch_x_val = 0;
    touch_y_val = 0;
    touch_status = 0;
    touch_changed = 0;
    touch_relighted = 0;
    touch_detection = -1;
    menu_disable = 0;
    menu_checking = 0;
    sysmenu_tmid = -1;
    menu_command_level = 0;
    debug_touch_timer = -1;
    screen_changed_touch = 0;
    return 0;
}

BOOL is_touch_on() {
    if (touch_changed.load(std::memory_order_acquire) != 1 || touch_status != 1) return 0;
    BOOL result = 0;
    bool compute = true;
    if (menu_command_level <= 1 && is_running_up()) {
        result = light_on_press();
        if (!blocking_popup()) {
            kill_security_timers();
            stop_plc_file_screen_timer();
            if (result == 0) {
                touch_relighted = 1;
                compute = false;
            } else {
                screen_changed_touch = 0;
            }
        } else {
            result = 0;
        }
    }
    if (compute) {
        calc_touched_point();
        if (curr_screen.screen_no == SCREEN_TOUCH_TEST) mark_test_touch();
    }
    touch_changed.store(0, std::memory_order_release);
    if (result == 1) touch_detection = 1;
    return result;
}

BOOL is_touch_off() {
    if (touch_changed.load(std::memory_order_acquire) != 1 || touch_status != 0) return 0;
    BOOL report = 1;
    if (menu_command_level > 1 || !is_running_up() || blocking_popup()) report = 0;
    // The release of a press that only woke the backlight is swallowed; the
    // mark lives from that press to its release, whatever else holds the
    // release back.
    if (touch_relighted) {
        touch_relighted = 0;
        report = 0;
    }
    if (report) touch_detection = 0;
    touch_changed.store(0, std::memory_order_release);
    if (curr_screen.screen_no == SCREEN_TOUCH_TEST && debug_touch_timer == -1)
        debug_touch_timer = start_expire_timer(TIMER_ONESHOT, TOUCH_TEST_CLEAR_MS);
    if (report && !screen_changed_touch) {
        start_touch_occupied();
        restart_security_timer();
        start_plc_file_screen_timer(screen_id_plc_file);
    }
    return report;
}

BOOL is_touch_area(TOUCH_AREA* area, POINT* pos) {
    if (pos->x < area->start.x || pos->x > area->end.x || pos->y < area->start.y || pos->y > area->end.y) return 0;
    if (!menu_checking)
        menu_disable = (area->start.x <= point_a.end.x && area->start.y <= point_a.end.y) ? 1 : 0;
    return 1;
}

TOUCH_AREA* rect_to_touch_area(RECT* rect) {
    touch_area_result.start.x = rect->leftbottom.x;
    touch_area_result.start.y = rect->righttop.y;
    touch_area_result.end.x = rect->righttop.x;
    touch_area_result.end.y = rect->leftbottom.y;
    return &touch_area_result;
}

RECT* touch_to_rect_area(TOUCH_AREA* touch) {
    rect_result.leftbottom.x = touch->start.x;
    rect_result.leftbottom.y = touch->end.y;
    rect_result.righttop.x = touch->end.x;
    rect_result.righttop.y = touch->start.y;
    return &rect_result;
}

void set_systemmenu_point() {
    if (is_vertical_model()) {
        point_a = top_right;
        point_b = bottom_right;
        point_c = bottom_left;
    } else {
        point_a = top_left;
        point_b = top_right;
        point_c = bottom_right;
    }
}

void init_command_level() {
    if (sysmenu_tmid != -1) kill_timer(sysmenu_tmid);
    sysmenu_tmid = -1;
    menu_command_level = 0;
}

BOOL is_input_menu_command() {
    bool pressed = touch_status == 1;
    if (!pressed) menu_disable = 0;
    if (menu_disable) return 0;

    menu_checking = 1;
    BOOL done = 0;
    auto in = [](TOUCH_AREA& area) { return is_touch_area(&area, &curr_touch_pos) != 0; };
    auto expired = [] {
        if (sysmenu_tmid == -1 || !is_expired_timer(sysmenu_tmid)) return false;
        sysmenu_tmid = -1;  // a one-shot timer's slot is free once it reported
        return true;
    };
    switch (menu_command_level) {
    case 0:
        if (pressed && in(point_a)) {
            sysmenu_tmid = start_expire_timer(TIMER_ONESHOT, GESTURE_HOLD_MS);
            menu_command_level = 1;
        }
        break;
    case 1:
        if (pressed && in(point_a)) {
            if (expired()) menu_command_level = 2;  // A was held for the whole time
        } else {
            init_command_level();
        }
        break;
    case 2:
        if (!pressed) {
            sysmenu_tmid = start_expire_timer(TIMER_ONESHOT, GESTURE_WINDOW_MS);
            menu_command_level = 3;
        }
        break;
    case 3:
        if (expired())
            menu_command_level = 0;
        else if (pressed && in(point_b))
            menu_command_level = 4;
        else if (!in(point_a))
            init_command_level();
        break;
    case 4:
        if (expired()) {
            menu_command_level = 0;
        } else if (pressed && in(point_c)) {
            init_command_level();
            done = 1;
        } else if (!in(point_b)) {
            init_command_level();
        }
        break;
    default:
        init_command_level();
        break;
    }
    menu_checking = 0;
    return done;
}
