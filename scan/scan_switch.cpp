// Switch touch and write actions: the touch entries decide whether a press
// or release counts and switch on their action entries; the action
// entries compute and write their device values, change the screen or go
// back to the previous one.
#include "scan/scan_switch.h"

#include <climits>
#include <cstring>

#include "firmware/ftp_config.h"
#include "graphics/canvas.h"
#include "graphics/screen_message.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/task_table.h"
#include "kernel/touch.h"
#include "kernel/utils.h"
#include "parts/alarmlist.h"
#include "plccom/link_ctrl.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/security.h"
#include "sysscreens/sysmenu.h"

namespace {

// Entry fields are packed and may lie at odd addresses, so they are copied out with memcpy instead
// of being read through a typed pointer. T must be trivially copyable, and the caller vouches that
// the offset lies in the entry.
template <typename T>
T field(const uchar* entry, size_t off) {
    T v;
    std::memcpy(&v, entry + off, sizeof v);
    return v;
}
template <typename T>
void put_field(uchar* entry, size_t off, const T& v) {
    std::memcpy(entry + off, &v, sizeof v);
}

using OnOff = SWITCH_ON_OFF;

// The links form an array right behind the fixed head, so link i starts at the head size plus i
// link sizes. The index is not checked here.
SWITCH_LINK link_at(const uchar* entry, int i) {
    return field<SWITCH_LINK>(entry, SWITCH_ON_OFF_HEAD_BYTES + sizeof(SWITCH_LINK) * size_t(i));
}
// Relies on a link beginning with its 32-bit table offset, which get_link_entry reads at the
// link's start.
uchar* link_target(const uchar* entry, int i) {
    return get_link_entry(entry, SWITCH_ON_OFF_HEAD_BYTES + sizeof(SWITCH_LINK) * size_t(i));
}
// The count comes from the table and is capped, so the loop over the links cannot run past
// SWITCH_ACTION_MAX of them.
int link_count(const uchar* entry) {
    const int n = entry[offsetof(OnOff, num_multi_function)];
    return n > SWITCH_ACTION_MAX ? SWITCH_ACTION_MAX : n;
}
// This just sets the active bits. The actions themselves run when a walk for their event reaches
// them.
void activate_links(const uchar* entry) {
    const int n = link_count(entry);
    for (int i = 0; i < n; ++i) set_scan_active(link_target(entry, i));
}

bool in_area(TOUCH_AREA area, POINT pos) { return is_touch_area(&area, &pos) != FALSE; }
bool in_rect(RECT rect, POINT pos) { return in_area(*rect_to_touch_area(&rect), pos); }

// The press lies on the entry's area (every press counts on the screen
// that checks the touch panel).
bool is_pressed_here(const uchar* entry) {
    if (curr_screen.screen_no == SCREEN_TOUCH_EVERYWHERE) return true;
    return in_area(field<TOUCH_AREA>(entry, offsetof(OnOff, Coordinates_Real)), curr_touch_pos);
}

// A screen switch under a permanent keyboard, the flowing strip or the
// alarm guide, or any switch under a pop-up message, is not pressed.
bool is_covered(uint8_t type) {
    const POINT pos = curr_touch_pos;
    if ((type & SWITCH_TYPE_SCREEN) != 0) {
        if (always_keyboard_num != 255) {
            // The index is checked at both ends before it is used on top_rects. An index out of
            // range means that no keyboard covers the press.
            const int k = get_top_rect_index(AREA_ID_KEYBOARD);
            if (k >= 0 && k < TOP_RECT_MAX && in_rect(top_rects[k].rect, pos)) return true;
        }
        if (is_there_flow != 0 && in_rect(flow_frame_area, pos)) return true;
        if (alarmlist_guide_state != 0 && in_area(alarmlist_guide.touch, pos)) return true;
    }
    return is_show_screen_message != 0 && in_area(screen_message_area, pos);
}

// The drawing-state bytes a touch entry's first link writes (Status_Touch
// and is_touch_changed of a drawing entry).
void write_touch_state(const uchar* entry, uint8_t state) {
    const SWITCH_LINK l = link_at(entry, 0);
    uchar* target = link_target(entry, 0) + l.Address_Write;
    // The two bytes must lie next to each other in the drawing entry: the state first, then the
    // flag that tells of a change.
    target[0] = state;
    target[1] = 1;
}

// A press on a switch during data entry: only its pressed picture.
int check_inputting_touch_on(uchar* entry) {
    // 0 lets the caller go on with its normal checks: no input is running, or the switch is a key
    // of the input itself. Otherwise the result is -1 and the press ends here, whether or not it
    // was shown.
    if (inputting == 0 || (entry[offsetof(OnOff, Switch_Type)] & SWITCH_TYPE_KEY) != 0) return 0;
    if (is_data_starting != 0 && link_at(entry, 0).Address_Write != 0 && next_datapart_num == 0) {
        write_touch_state(entry, 1);
        set_switch_touch(TRUE);
        // Remembered so that check_switch_touch_off lets the release of a screen switch through
        // while input is still running. Without it the pressed picture would stay.
        first_switch_status = uint8_t(switch_touch);
        activate_links(entry);
    }
    return -1;
}

// Momentary bookkeeping: 0 to write, -1 for a release whose press was
// never written.
int update_com_on_flag(uchar* entry) {
    using E = SWITCH_COMMUNICATETASK;
    const bool for_switch = entry[offsetof(E, For_Switch_TrueFalse)] != 0;
    // A non-zero Value_Add marks the press entry and zero the release entry. The press sets a flag
    // byte in the linked release entry, so that the release knows a write went before it.
    if (field<uint32_t>(entry, offsetof(E, Value_Add)) != 0) {
        uchar* release = get_link_entry(entry, offsetof(E, Address_Table));
        release[entry[offsetof(E, Address_Write)]] = 1;
        if (for_switch) set_switch_com_on_flag(field<uint16_t>(entry, offsetof(E, part_num)));
        return 0;
    }
    // A release counts when its press left the flag, or when first_switch_status shows a press
    // taken during data entry. The flag is used up here, so one press does not permit two
    // releases.
    if (entry[offsetof(E, Flag_Onmode)] != 0 || first_switch_status != 0) {
        entry[offsetof(E, Flag_Onmode)] = 0;
        if (for_switch) com_on_flag_list_num = 0;
        return 0;
    }
    return -1;
}

// Packed BCD of n digits to binary and back (nibbles unchecked).
uint32_t bcd_to_bin(uint32_t v, int digits) {
    // Each nibble is weighted by its decimal place: 0x0123 with 4 digits gives 3 + 20 + 100 = 123.
    uint32_t r = 0, weight = 1;
    for (int i = 0; i < digits; ++i, v >>= 4, weight *= 10) r += (v & 0xF) * weight;
    return r;
}
uint32_t bin_to_bcd(uint32_t v, int digits) {
    // Digits beyond the count are dropped from the top: 12345 with 4 digits becomes 0x2345.
    uint32_t r = 0;
    for (int i = 0; i < digits; ++i, v /= 10) r |= (v % 10) << (4 * i);
    return r;
}

}  // namespace

uint32_t compute_switched_value(uint8_t code, uint32_t o, uint32_t a) {
    switch (code) {
    case SW_MODE_ALTERNATE:
        // A non-zero original value of any size turns into 0, and 0 turns into 1.
        return o == 0 ? 1 : 0;
    case 0x05: case 0x06: case 0x15: case 0x16:
        return addBCDasm(code, o, a);
    case 0x0D: case 0x0E: case 0x1D: case 0x1E:
        return subBCDasm(code, o, a);
    case 0xA5: case 0xA6: case 0xB5: case 0xB6:
        return o + a;
    case 0x8E: case 0x9E: case 0xAD: case 0xAE: case 0xBD: case 0xBE:
        // Unsigned arithmetic wraps instead of overflowing: 0 - 1 gives 0xFFFFFFFF, which is -1 in
        // two's complement.
        return o - a;
    case 0x29: case 0x39: case 0xA9: case 0xB9:
        return o * a;
    case 0x09: case 0x89:
        // The BCD operands are multiplied in binary and the low four digits kept: 0x0050 times
        // 0x0300 is 15000, which gives 0x5000.
        return bin_to_bcd(bcd_to_bin(o, 4) * bcd_to_bin(a, 4), 4);
    case 0x19: case 0x99:
        return bin_to_bcd(bcd_to_bin(o, 8) * bcd_to_bin(a, 8), 8);
    case 0x49: case 0xC9: {
        const uint32_t d = bcd_to_bin(a, 4);
        // A zero divisor gives 0 instead of trapping, as in the other divisions here. 0x0100 by
        // 0x0007 is 100 / 7 = 14, returned as 0x0014.
        return d == 0 ? 0 : bin_to_bcd(bcd_to_bin(o, 4) / d, 4);
    }
    case 0x59: case 0xD9: {
        const uint32_t d = bcd_to_bin(a, 8);
        return d == 0 ? 0 : bin_to_bcd(bcd_to_bin(o, 8) / d, 8);
    }
    case 0x69: case 0xE9: {
        const auto d = int16_t(a & 0xFFFF);
        if (d == 0) return 0;
        // The low halves are divided as signed 16-bit numbers widened to 32 bits, so -32768 / -1
        // still fits. 0xFFF8 by 3 is -8 / 3 = -2, returned sign-extended as 0xFFFFFFFE.
        return uint32_t(int32_t(int16_t(o & 0xFFFF)) / int32_t(d));
    }
    case 0x79: case 0xF9: {
        const auto d = int32_t(a);
        if (d == 0) return 0;
        const auto n = int32_t(o);
        // The PLC may hand the one quotient that does not fit: give the
        // wrapped value the target's division gives rather than trap.
        if (n == INT32_MIN && d == -1) return uint32_t(INT32_MIN);
        return uint32_t(n / d);
    }
    default:
        // A code not listed above writes the operand itself and ignores the original value.
        return a;
    }
}

uint32_t compute_digit_value(uint8_t code, uint32_t o, uint8_t pos, uint8_t vmax, uint8_t vmin, uint8_t stopper) {
    // The digits handled are 0 to 3, those of the low 16 bits. A higher position returns the value
    // unchanged.
    if (pos > 3) return o;
    const unsigned s = 4u * pos;
    const uint32_t mask = 0xFu << s;
    // The digit is stepped in place, still shifted, and in signed 64 bits. Stepping down from 0
    // therefore gives a negative number that compares below the lower limit instead of wrapping to
    // a huge one.
    const int64_t one = int64_t(1) << s;
    const int64_t hi = int64_t(vmax) << s;
    const int64_t lo = int64_t(vmin) << s;
    int64_t d = int64_t(o & mask);
    if (code == SW_MODE_DIGIT_UP) {
        d += one;
        // At the limit a stopper of 1 holds the digit and another value rolls it over. For 0x0095
        // at position 1 with limits 0 to 9, 0x90 + 0x10 = 0xA0 exceeds 0x90, so the result is
        // 0x0095 with the stopper and 0x0005 without.
        if (d > hi) d = stopper == 1 ? hi : lo;
    } else {
        d -= one;
        if (d < lo) d = stopper == 1 ? lo : hi;
    }
    // Just the chosen nibble is replaced, so a step does not carry into the neighbouring digits.
    return (o & ~mask) | (uint32_t(d) & mask);
}

int check_security_switch(int is_for_com, uint8_t level, uint8_t action, uint8_t login, uint8_t is_rumble_beep) {
    // Returns 0 to go on and -1 to refuse. During the first showing everything is refused before
    // security is even asked.
    if (is_1st_showing()) return -1;
    const uint8_t answer = check_security_action(level, action, login);
    if (answer == SECURITY_ALLOWED) return 0;
    // A refusal is made known by a beep or the login screen when is_for_com is 1; other entries
    // are refused silently.
    if (is_for_com != 1) return -1;
    if (answer == SECURITY_DENIED_BEEP) {
        if (is_rumble_beep != 0) beep_on_error();
    } else if (answer == SECURITY_DENIED_LOGIN) {
        if (is_rumble_beep != 0) beep_touch();
        wakeup_login_screen(login);
    }
    return -1;
}

STATUS check_switch_touch_on(uchar* entry) {
    if (!is_pressed_here(entry)) return OK;
    // Comes before the show, cover and security checks, so a press taken during data entry skips
    // them all.
    if (check_inputting_touch_on(entry) != 0) return OK;
    if (entry[offsetof(OnOff, show_status)] == 0) return OK;
    const uint8_t type = entry[offsetof(OnOff, Switch_Type)];
    if (is_covered(type)) return OK;
    const uint8_t next_com = entry[offsetof(OnOff, Flag_next_com)];
    const uint8_t code = entry[offsetof(OnOff, mode_movement)];
    // Tested ahead of security, so a press that could not open the monitor anyway does not bring
    // up a login screen.
    if (code == SW_MODE_PLC_MONITOR && !is_plc_monitor()) {
        if (next_com == 1) beep_on_error();
        return OK;
    }
    const auto sec = field<INF_SECURITY_CONFIG>(entry, offsetof(OnOff, Security_config));
    const BOOL control = (type & SWITCH_TYPE_CONTROL) != 0 ? TRUE : FALSE;
    if (check_security_switch(next_com, sec.level_security_operate, sec.denied_action, sec.login_num,
                              entry[offsetof(OnOff, is_rumble_beep)]) != 0) {
        // A refused press still claims the touch, but the switch is neither shown pressed nor are
        // its actions started.
        set_touch_occupied_(control);
        return OK;
    }
    set_switch_touch(TRUE);
    if (code == SW_MODE_MOMENTARY) is_momentary_touch = 1;
    // A non-zero answer ends the press before the picture or the actions are touched. While
    // is_chgscr_redrawing is set the claim is not made at all, because the condition stops at its
    // first half.
    if (!is_chgscr_redrawing && set_touch_occupied_(control) != 0) return OK;
    // An Address_Write of 0 means that the first link has no drawing state to write. Offset 0 lies
    // in the entry head, so it cannot be a real state byte.
    if (link_at(entry, 0).Address_Write != 0) {
        write_touch_state(entry, 1);
        if ((type & SWITCH_TYPE_KEY) != 0) {
            // A key hands its drawing entry to set_key_table and leaves its links inactive here.
            set_key_table(link_target(entry, 0));
            return OK;
        }
    }
    activate_links(entry);
    return OK;
}

// The show, cover and security checks are not repeated on release. For a switch with a drawing
// state, the state byte left by the press decides whether the release counts.
STATUS check_switch_touch_off(uchar* entry) {
    if (!is_pressed_here(entry)) return OK;
    const uint8_t type = entry[offsetof(OnOff, Switch_Type)];
    // During data entry the release of a screen switch is dropped unless its press was recorded in
    // first_switch_status or is_board_starting is set.
    if ((type & SWITCH_TYPE_SCREEN) != 0 && inputting != 0 && first_switch_status != 1 && is_board_starting == 0)
        return OK;
    set_switch_touch(FALSE);
    if (entry[offsetof(OnOff, mode_movement)] == SW_MODE_MOMENTARY) is_momentary_touch = 0;
    const SWITCH_LINK l = link_at(entry, 0);
    if (l.Address_Write != 0) {
        uchar* target = link_target(entry, 0) + l.Address_Write;
        if (target[0] == 0) return OK;  // the press was not shown
        target[0] = 0;
        target[1] = 1;
        if ((type & SWITCH_TYPE_KEY) != 0) {
            set_key_table(link_target(entry, 0));
            return OK;
        }
    }
    activate_links(entry);
    return OK;
}

STATUS get_switching_value(uchar* entry) {
    using E = SWITCH_ADDORIGINDEVICE;
    const auto ref = field<REFERENCE_DEVICE>(entry, offsetof(E, Reference_Device));
    const auto add = field<REFERENCE_DEVICE>(entry, offsetof(E, Reference_Add_Device));
    uchar* value = get_link_entry(entry, offsetof(E, Address_Table)) + entry[offsetof(E, Address_Write)];
    // The fetched value is meant for the action entry itself: the original value goes to
    // Address_Write and the operand four bytes behind it. Those two fields must therefore stay
    // adjacent and in this order.
    set_refer_device(&ref.device, int8_t(ref.Byte_Device), 0, value);
    // A width of 0 means that there is no operand device, and the operand already in the action
    // entry stays as it is.
    if (add.Byte_Device != 0) set_refer_device(&add.device, int8_t(add.Byte_Device), 0, value + 4);
    return OK;
}

STATUS write_switched_value(uchar* entry) {
    using E = SWITCH_COMMUNICATETASK;
    // Stands before the momentary bookkeeping, so a call during a screen change does not use up
    // the release flag.
    if (machine_info.screen_changing) return OK;
    const uint8_t code = entry[offsetof(E, mode_movement)];
    const bool for_switch = entry[offsetof(E, For_Switch_TrueFalse)] != 0;
    uint32_t v = 0;
    if (code == SW_MODE_MOMENTARY) {
        if (update_com_on_flag(entry) != 0) return OK;
        dev_write_force = TRUE;
        v = field<uint32_t>(entry, offsetof(E, Value_Add));
    } else {
        v = compute_switched_value(code, field<uint32_t>(entry, offsetof(E, Value_OriginDevice)),
                                   field<uint32_t>(entry, offsetof(E, Value_Add)));
    }
    // This check follows the bookkeeping, so the momentary flags are updated although nothing is
    // written. The force flag set above is taken back, or it would carry over to a later write.
    if (for_switch && is_1st_showing()) {
        dev_write_force = FALSE;
        return OK;
    }
    auto op = field<REFERENCE_DEVICE>(entry, offsetof(E, Operation_Device));
    set_write_device_(&op.device, op.Byte_Device, 0, &v, TRUE, FALSE);
    if (code == SW_MODE_MOMENTARY && for_switch && machine_info.run_mode == RUNMODE_REGULAR &&
        (machine_config.network_config.link_type & 0x01) != 0 && machine_config.network_config.moment_act != 0)
        moment_sw_stat = v != 0 ? 1 : 0;
    // Cleared at the end because update_com_on_flag still needs it to accept the release. While
    // the touch is held it is kept.
    if (switch_touch != TRUE) first_switch_status = 0;
    return OK;
}

STATUS write_switched_value_digi(uchar* entry) {
    using E = DIGISWITCH_COMMUNICATETASK;
    if (machine_info.screen_changing) return OK;
    if (entry[offsetof(E, For_Switch_TrueFalse)] != 0 && is_1st_showing()) return OK;
    // The whole value is written back, with the digits that were not stepped taken from
    // Value_OriginDevice.
    uint32_t v = compute_digit_value(entry[offsetof(E, mode_movement)],
                                     field<uint32_t>(entry, offsetof(E, Value_OriginDevice)),
                                     entry[offsetof(E, Digit_Position)], entry[offsetof(E, Value_Max)],
                                     entry[offsetof(E, Value_Min)], entry[offsetof(E, Stopper)]);
    auto op = field<REFERENCE_DEVICE>(entry, offsetof(E, Operation_Device));
    set_write_device_(&op.device, op.Byte_Device, 0, &v, TRUE, FALSE);
    return OK;
}

STATUS change_scr_switch(uchar* entry) {
    using E = SWITCH_CHANGE_SCREEN;
    if (is_1st_showing()) return OK;
    // The screen number is stored high byte first, unlike the little-endian fields of the entries:
    // 0x01, 0x2C is screen 300.
    const uint16_t n = uint16_t(entry[offsetof(E, no_screen)] << 8 | entry[offsetof(E, no_screen) + 1]);
    const uint8_t code = entry[offsetof(E, mode_movement)];
    if (code == SW_MODE_CHANGE_SCREEN) {
        // The stored number is compared before the monitor prefix is added below.
        if (n == curr_screen.screen_no) return OK;
        uint16_t to = n;
        // From a monitor screen the target is moved into the 0xE500 range: 0x0003 becomes 0xE503.
        if (is_monitor_screen(curr_screen.screen_no)) to = uint16_t(n | 0xE500);
        set_change_screen(to);
        return OK;
    }
    if (code != SW_MODE_SYSMENU) return OK;
    // A number other than the system menu's opens in the RUNMODE_SET_ENV mode.
    const RUN_MODE mode = n == SCREEN_SYSTEM_MENU ? RUNMODE_SYSMENU : RUNMODE_SET_ENV;
#if PANEL_HAS_ETHERNET
    // The FTP server may not transfer while the system menu is open.
    if (n == SCREEN_SYSTEM_MENU) {
        if (ftp_check_state_is_busy()) {
            // The error bit is raised just around put_various_error, which reports the code stored
            // in the table, and is dropped again at once. The menu stays closed, and the user has
            // to press again once the transfer is over.
            const WORD bit = word_mask_pattern[ERR_CLASS_FTP];
            err_code_table[ERR_CLASS_FTP] = ERR_FTP_BUSY;
            alarming_error |= bit;
            put_various_error();
            alarming_error &= WORD(~bit);
            return OK;
        }
        // Set before the menu change is requested, so no transfer can begin between the busy check
        // and the menu opening.
        ftp_set_transfer_prohibited_flag();
    }
#endif
    set_change_menu(mode, n);
    return OK;
}

STATUS return_previous_switch(uchar*) {
    // With no earlier screen to return to the answer is NG. During the first showing the press is
    // ignored and the answer is OK.
    if (!is_exist_last_screen()) return NG;
    if (!is_1st_showing()) set_change_prev_screen();
    return OK;
}
