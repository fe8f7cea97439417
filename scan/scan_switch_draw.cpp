// Switch drawing and the switches that act without writing a device:
// language, login, logout, password screens and operations, PLC monitor.
#include <cstring>

#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/canvas_area.h"
#include "graphics/rect_geometry.h"
#include "graphics/redraw.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/task_table.h"
#include "kernel/touch.h"
#include "parts/linegraph.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_common.h"
#include "scan/scan_switch.h"
#include "store/basic_com.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/security.h"
#include "sysscreens/sysmenu.h"

// Draws a switch from its scan entry and runs the switch actions that need no device write.
// draw_switch picks the picture from the selector or touch state, draws it on the work or overlay
// canvas, or hands over to draw_switch_trans when there is no picture. Drawn areas go through
// finish_drawing to the canvas update list, and end_drawing then clears the entry's change flags.
// The entry itself keeps the inversion shown, while the reverse-area globals name the one part
// that holds the pressed area. The remaining handlers check their preconditions and pass on to the
// language, security or PLC-monitor functions.
uchar* over_icon_key_table = nullptr;

namespace {

using D = SWITCH_DRAWINGTASK;

// Copies bytes instead of casting, because fields of a packed entry may lie at unaligned
// addresses. T must be trivially copyable, and off must come from offsetof, since offsets move
// with the device reference size.
template <typename T>
T field(const uchar* entry, size_t off) {
    T v;
    std::memcpy(&v, entry + off, sizeof v);
    return v;
}

// Languages a panel holds (a 16-bit language mask).
constexpr int LANG_COUNT = 16;
// Screens of the change-password switches without a screen number.
constexpr uint8_t NO_PASSWORD_SCREEN = 0xFF;
constexpr uint16_t SCREEN_PASSWORD_BASE = 0xE300;
constexpr uint16_t SCREEN_PASSWORD_GENERAL = 0xE201;
constexpr uint16_t SCREEN_PASSWORD_SUPER = 0xE200;
constexpr uint8_t SW_MODE_PASSWORD_GENERAL = 0x2B;

// The busy-icon corner a key may lie in (landscape x, portrait x, y).
constexpr int ICON_CORNER_X = model::lcd_width - 25;
constexpr int ICON_CORNER_X_PORTRAIT = 7;
constexpr int ICON_CORNER_Y = model::lcd_height - 25;

// Inverting the same area twice restores it, so callers must know whether it is inverted now.
void invert_work(const RECT& rect) { turnover_bmp_core(&vdisplay_rect, &rect, get_canvas_address(MMAP_WORK_CANVAS)); }

// A key's press shown at once: its area inverted in the LCD memory (only
// the pieces beside a pop-up message).
void invert_key_on_lcd(RECT rect) {
    uchar* lcd = get_canvas_address(MMAP_LCD_MEMORY);
    auto invert = [lcd](RECT r) {
        RECT frame{};
        change_frame_rect(&r, &frame);
        turnover_bmp_core_lcdmemory(&real_rect, &frame, lcd);
    };
    // Pixels under the message belong to the message, so only what is left of the key around it is
    // inverted. Cutting one rectangle out of another leaves at most four pieces, hence the bound.
    if (!is_show_screen_message) {
        invert(rect);
        return;
    }
    REGION_RECTS pieces{};
    get_subtract_rects(&rect, &screen_message_rect, &pieces);
    for (int i = 0; i < pieces.rect_cnt && i < 4; ++i) invert(pieces.rect[i]);
}

// Leaves reverse_status and reverse_part_num alone; draw_switch_trans still reads reverse_status
// after the drop to decide whether to invert back.
void drop_reverse_area() {
    is_reverse_rect = 0;
    is_reverse_first = 0;
}

// Events at which a hidden switch is erased from the canvas; at other events its area is left as
// it is.
bool is_wipe_event(EVENT_ID e) {
    return e == EVENT_SHOW_SCREEN || e == EVENT_CHANGE_DEVICE || e == EVENT_TIMER || e == EVENT_FLOW_TIMER;
}

// The finish of a drawing: the rectangle goes to the next flush; a key
// changing group notes whether it lies over the error box or the busy icon.
void finish_drawing(uchar* p, const RECT& rect) {
    add_canvas_(&rect, TRUE);
    // Only keys drawn during a group change are noted. over_icon_key_table holds one entry, so a
    // later key in the corner replaces an earlier one.
    if (machine_info.event_id == EVENT_CHANGE_GROUP && (p[offsetof(D, Type_Switch)] & SWITCH_TYPE_KEY) != 0) {
        const bool vertical = is_vertical() != FALSE;
        const bool over_err = vertical ? rect.righttop.x <= verr_rect.leftbottom.x && rect.righttop.y <= verr_rect.leftbottom.y
                                       : rect.righttop.x >= verr_rect.leftbottom.x && rect.righttop.y <= verr_rect.leftbottom.y;
        if (over_err) set_over_err_key(p);
        const int x = vertical ? ICON_CORNER_X_PORTRAIT : ICON_CORNER_X;
        if (rect.righttop.x > x && rect.leftbottom.y > ICON_CORNER_Y) over_icon_key_table = p;
    }
    if (switch_touch != TRUE) first_switch_status = 0;
}

// Both flags are one-shot: left set, the next drawing would take the switch as changed again.
void end_drawing(uchar* p) {
    p[offsetof(D, is_dev_changed)] = 0;
    p[offsetof(D, is_touch_changed)] = 0;
}

bool is_valid_lang(int n) { return n >= 0 && n < LANG_COUNT; }

}  // namespace

// Compares the inversion wanted with the one recorded in prev_Status_Reversal and changes the
// canvas only when they differ. A switch that reverses on touch first tries to claim the shared
// reverse area; if another part holds it, the switch falls through to the plain comparison at the
// end.
int draw_switch_trans(uchar* p) {
    const RECT rect = field<RECT>(p, offsetof(D, Rect));
    const MARGINMASK mask = field<MARGINMASK>(p, offsetof(D, mask));
    const uint8_t rev = p[offsetof(D, Status_Reversal)];
    const uint8_t touch = p[offsetof(D, Status_Touch)];
    const uint8_t attr = p[offsetof(D, Attribute_Reversal)];
    const uint16_t part = field<uint16_t>(p, offsetof(D, part_num));
    // A press toggles the reversal: rev 0 pressed gives 1, rev 1 pressed gives 0. Without a press
    // or the attribute only rev 1 inverts, so the blink-off phase 2 gives 0.
    const uint8_t want = (touch == 1 && attr == 1) ? (rev == 0 ? 1 : 0) : (rev == 1 ? 1 : 0);
    uint8_t& prev = p[offsetof(D, prev_Status_Reversal)];
    int r = 0;
    // Erasing removes any inversion along with the old content, so prev restarts at 0 and the code
    // below applies the wanted one afresh.
    if (p[offsetof(D, is_dev_changed)] != 0 && add_redraw_rect(&rect) == OK) {
        erase_rect(rect, mask);
        prev = 0;
        r = 1;
    }
    if (attr == 1) {
        if (is_reverse_rect == 0) {
            // The press is recorded through the reverse area and reverse_status; the work canvas
            // is not inverted here, unlike in the plain path at the end.
            if (rev == 0 && touch == 1) {
                set_reverse_area(&rect, part);
                reverse_status = 1;
                prev = 1;
                return 1;
            }
        } else if (reverse_part_num == part) {
            // Still held: a later difference between want and prev, such as a blink step, flips
            // reverse_status. The changed flags are excluded so that the press itself does not
            // flip it back.
            if (touch == 1) {
                if (p[offsetof(D, is_dev_changed)] != 0 || p[offsetof(D, is_touch_changed)] != 0 || want == prev)
                    return r;
                reverse_status = reverse_status != 0 ? 0 : 1;
                if (reverse_status == 0) {
                    invert_work(rect);
                    prev = 0;
                } else {
                    prev = 1;
                }
                return 1;
            }
            // On release the area is given up and, if it was showing inverted, turned back. With
            // prev at 0 the final comparison then applies a remaining reversal: rev 1 untouched
            // wants 1 and is inverted once more.
            drop_reverse_area();
            if (reverse_status == 1) {
                reverse_status = 0;
                invert_work(rect);
                r = 1;
            }
            prev = 0;
        }
    }
    if (want == prev) return r;
    invert_work(rect);
    prev = want;
    return 1;
}

// Returns early for hidden switches, cancelled releases and entries without pictures; otherwise
// draws and always queues the rectangle, except when draw_switch_trans reports no change.
STATUS draw_switch(uchar* p) {
    const RECT rect = field<RECT>(p, offsetof(D, Rect));
    const MARGINMASK mask = field<MARGINMASK>(p, offsetof(D, mask));
    const auto bytes = size_t(field<int16_t>(p, offsetof(D, Scan_Header)));
    // The entry's leading 16-bit size tells how many picture records follow the 32-byte head. An
    // entry of exactly 32 bytes has none, and no record is read from it.
    const size_t pictures = bytes > SWITCH_DRAWING_HEAD_BYTES ? (bytes - SWITCH_DRAWING_HEAD_BYTES) / sizeof(INF_BIT_DATA) : 0;
    const uint8_t type = p[offsetof(D, Type_Switch)];

    if (p[offsetof(D, show_status)] == 0) {
        // A hidden switch under a held finger is released, so that its
        // release actions run.
        if (switch_touch == TRUE && is_touch_area(rect_to_touch_area(const_cast<RECT*>(&rect)), &curr_touch_pos)) {
            // The flag is up only around this post; while it is set, a switch that follows the
            // touch state and has status 0 is not redrawn.
            is_cancel_moment = TRUE;
            post_event(EVENT_TOUCH_OFF);
            is_cancel_moment = FALSE;
        }
        if (is_wipe_event(machine_info.event_id) && add_redraw_rect(&rect) != NG) {
            erase_rect(rect, mask);
            finish_drawing(p, rect);
        }
        end_drawing(p);
        return OK;
    }

    size_t index = 0;
    if (p[offsetof(D, Flag_Reference_Device)] == 1) {
        index = p[offsetof(D, Status_Reference_device)];
    } else {
        index = p[offsetof(D, Status_Touch)];
        // This return skips end_drawing, so the change flags stay set.
        if (index == 0 && is_cancel_moment) return OK;
    }
    // A picture the entry does not hold is never chosen; read the first.
    if (pictures == 0) {
        end_drawing(p);
        return OK;
    }
    if (index >= pictures) index = 0;
    const INF_BIT_DATA inf = field<INF_BIT_DATA>(p, SWITCH_DRAWING_HEAD_BYTES + sizeof(INF_BIT_DATA) * index);
    const uint32_t bmp_size = field<uint32_t>(p, offsetof(D, bmp_size));
    const uint8_t rev = p[offsetof(D, Status_Reversal)];
    const uint8_t touch = p[offsetof(D, Status_Touch)];
    const uint8_t attr = p[offsetof(D, Attribute_Reversal)];

    if (inf.Address_Bitdata == 0) {
        if (draw_switch_trans(p) == 0) {
            end_drawing(p);
            return OK;
        }
        finish_drawing(p, rect);
        end_drawing(p);
        return OK;
    }
    // The picture is about to be drawn afresh, so a reverse area held by this part no longer
    // describes what is on the canvas.
    if (is_reverse_rect != 0 && reverse_part_num == field<uint16_t>(p, offsetof(D, part_num))) drop_reverse_area();
    if (rev == 2) {
        erase_rect(rect, mask);
    } else if ((type & SWITCH_TYPE_SCREEN) != 0) {
        draw_variant(inf, rect, mask, bmp_size, MMAP_WORK_CANVAS);
        // Reversal and press cancel out: rev 1 untouched or rev 0 pressed is inverted, while rev 1
        // pressed with the attribute stays upright.
        if ((rev == 1 && touch == 0) || (rev == 0 && touch == 1 && attr == 1)) invert_work(rect);
    } else if (p[offsetof(D, is_touch_changed)] == 0) {
        stop_draw_linegraph();
        draw_variant(inf, rect, mask, bmp_size, MMAP_OVERLAY_CANVAS);
        if (touch == 1 && attr == 1)
            turnover_bmp_core(&vdisplay_rect, &rect, get_canvas_address(MMAP_OVERLAY_CANVAS));
        // Static because key_switch_rect keeps pointing at it after the return; each key drawn
        // this way overwrites it.
        static RECT key_rect;
        key_rect = rect;
        key_switch_rect = &key_rect;
    } else if (attr == 1) {
        invert_key_on_lcd(rect);
        key_switch_rect = nullptr;
    }
    finish_drawing(p, rect);
    end_drawing(p);
    return OK;
}

STATUS change_lang_switch(uchar* entry) {
    if (is_1st_showing()) return OK;
    // Only the low byte counts, taken as signed: 15 is accepted, 16 is ignored, and 0xFF becomes
    // -1 and is ignored.
    const auto n = int8_t(field<int32_t>(entry, offsetof(SWITCH_SET_LANGNUM, Value_Add)) & 0xFF);
    // A language the panel cannot hold is ignored.
    if (is_valid_lang(n)) set_change_lang(n);
    return OK;
}

// Code 0x71 steps up and any other code steps down, always by one. With limits 0 to 3, stepping up
// from 3 gives 4, which becomes 3 with the stopper and 0 without; stepping down from 0 gives 0 or
// 3.
STATUS change_lang_incdec(uchar* entry) {
    using E = SWITCH_ADDSUB;
    if (is_1st_showing()) return OK;
    const int vmax = entry[offsetof(E, Value_Max)];
    const int vmin = entry[offsetof(E, Value_Min)];
    const bool stopper = entry[offsetof(E, Stopper)] == 1;
    if (!is_valid_lang(vmax) || !is_valid_lang(vmin)) return OK;
    int n = machine_info.lang_no;
    if (entry[offsetof(E, mode_movement)] == 0x71) {
        ++n;
        if (n > vmax) n = stopper ? vmax : vmin;
    } else {
        --n;
        if (n < vmin) n = stopper ? vmin : vmax;
    }
    if (is_valid_lang(n)) set_change_lang(int8_t(n));
    return OK;
}

STATUS login_switch(uchar* entry) {
    if (is_1st_showing() || machine_config.security_config.setting == 0) return OK;
    wakeup_login_screen(entry[offsetof(SWITCH_PASSWORDCHANGE_SCREEN, no_screen)]);
    return OK;
}

// Does nothing when no security level is held. The release and cancel events are posted before the
// level drops to 0 and the screen change is requested.
STATUS logout_switch(uchar* entry) {
    using E = SWITCH_LOGOUT;
    if (is_1st_showing() || machine_info.security_level == 0) return OK;
    if (switch_touch == TRUE) {
        is_cancel_moment = TRUE;
        post_event(EVENT_TOUCH_OFF);
    }
    post_event(EVENT_CANCEL_MOMENT);
    set_send_security_level(0);
    machine_info.login_user_num = 0xFFFF;
    const uint8_t mode = entry[offsetof(E, logout_screenchange)];
    if (mode == 1) {
        // The configured number is stored low byte first in screen_no[1] and screen_no[2], whereas
        // the entry's no_screen has the high byte first: 0x02, 0x10 there means screen 0x0210.
        const SECURITY_CONFIG& sc = machine_config.security_config;
        if (sc.logout_screenchange != 0)
            set_change_screen(uint16_t(sc.screen_no[2] << 8 | sc.screen_no[1]));
        else
            set_change_screen_halttask();
    } else if (mode == 2) {
        set_change_screen(uint16_t(entry[offsetof(E, no_screen)] << 8 | entry[offsetof(E, no_screen) + 1]));
    } else {
        set_change_screen_halttask();
    }
    return OK;
}

STATUS change_screen_password(uchar* entry) {
    using E = SWITCH_PASSWORDCHANGE_SCREEN;
    if (is_1st_showing() || machine_config.security_config.setting == 0) return OK;
    const uint8_t n = entry[offsetof(E, no_screen)];
    // The base has a zero low byte, so the number simply fills it: 5 gives 0xE305. 0xFF is
    // reserved to select one of the two fixed screens by the action code.
    uint16_t screen = uint16_t(SCREEN_PASSWORD_BASE | n);
    if (n == NO_PASSWORD_SCREEN)
        screen = entry[offsetof(E, mode_movement)] == SW_MODE_PASSWORD_GENERAL ? SCREEN_PASSWORD_GENERAL
                                                                              : SCREEN_PASSWORD_SUPER;
    wakeup_change_password(screen);
    return OK;
}

// This handler and the next three take everything from global state; the entry's address is not
// used.
STATUS update_general(uchar*) {
    if (!is_1st_showing()) change_password_general();
    return OK;
}
STATUS update_super(uchar*) {
    if (!is_1st_showing()) change_password_super();
    return OK;
}
STATUS delete_security(uchar*) {
    if (!is_1st_showing()) delete_password();
    return OK;
}
STATUS cancel_security(uchar*) {
    if (!is_1st_showing()) cancel_login_screen();
    return OK;
}

// Runs without the is_1st_showing() check made by the handlers above.
STATUS call_plc_monitor(uchar*) {
    change_plc_monitor_screen();
    return OK;
}
