// Switch parts: decoding of the part record and the entries of one switch.
#include "compiler/custom_switch.h"

#include <algorithm>
#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/custom_parts.h"
#include "compiler/make_scantable_condition.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/rect_geometry.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/screen_links.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

namespace {

constexpr uint8_t PART_CODE_NO_ACTION = 53;  // a switch without actions
constexpr uint8_t PART_CODE_LAMP_52 = 52;     // parts 52 and 53 carry a lamp block
constexpr uint8_t SECURITY_LEVEL_MASK = 0x0F;
// A denial byte whose high nibble is 3 takes both the action and the login number from the machine
// configuration.
constexpr uint8_t DENIAL_FROM_CONFIG = 3;
// The operate level is a 4-bit field, so 15 is its largest value; an action with code 0x3B is
// raised to it whatever the record says.
constexpr uint8_t LEVEL_TOP = 15;
constexpr uint8_t SHOW_FLAG = 0x80;
constexpr uint8_t DRAW_CODE_NONE = 0;
// Lamp block of parts 52 and 53: per picture and per extra row.
constexpr uint32_t LAMP_PICTURE_BYTES = 9;
constexpr uint32_t LAMP_ROW_BYTES = 13;
// The screen the security system screens' switches are renamed on.
constexpr uint16_t SCREEN_PASSWORD_SUPER = 0xE200;
constexpr uint16_t SCREEN_PASSWORD_GENERAL = 0xE201;
// A system-menu screen's change-screen switch names the screen 0x2000 higher.
constexpr uint16_t SYSMENU_SCREEN_LOWERING = 0x2000;
// The touch beep setting of the configuration and of the switch.
constexpr uint8_t TOUCH_BEEP = 0x01;

// Both ends are included. The answer depends on curr_screen when it is called, so decoding a
// switch needs curr_screen to be set to its screen beforehand.
bool is_monitor_screen_now() { return curr_screen.screen_no >= 0xE500 && curr_screen.screen_no <= 0xE513; }

// Screens whose code 0x32 switches run a system function.
bool is_sysfunc_screen(uint16_t n) {
    // The masked tests ignore the second hex digit: 0xE0FF, 0xE1FF up to 0xEFFF match one of them,
    // and 0xF8FF, 0xF9FF up to 0xFFFF the other. The bound 0xF8FE is what keeps 0xF0FF to 0xF7FF
    // out.
    return (n >= 0xE000 && n <= 0xE0FF) || ((n & 0xF0FF) == 0xF0FF && n > 0xF8FE) || (n & 0xF0FF) == 0xE0FF ||
           (n >= 0xE210 && n <= 0xE212) || (n >= 0xE500 && n <= 0xE513);
}
// The first three groups: where code 0x07 names screens 0x2000 higher.
bool is_sysmenu_group(uint16_t n) {
    // Keep these tests equal to the first three of is_sysfunc_screen. The 0xE210 to 0xE212 and
    // 0xE500 to 0xE513 screens are left out on purpose of the number shift in
    // Make_Scantable_Switch_ComOn.
    return (n >= 0xE000 && n <= 0xE0FF) || ((n & 0xF0FF) == 0xF0FF && n > 0xF8FE) || (n & 0xF0FF) == 0xE0FF;
}

// Both bits must be set. Bit 7 alone (0x80) is not an attribute change here, and
// Analysis_custom_switch refuses such a part.
bool is_attribute_change(uint8_t mode) { return (mode & (REPLACE_BY_DEVICE | REPLACE_ATTRCHANGE)) == 0x81; }
// Bits 3 and 4 have to be set together; a mode with one of them, such as 0x08, still counts as
// having a device.
bool touch_picture(uint8_t mode) { return (mode & REPLACE_NO_DEVICE) == REPLACE_NO_DEVICE; }
// The bits stay in place and are not shifted down, so the result compares directly with the
// REPLACE_METHOD_ constants: mode 0x85 gives 0x04, the digit method.
uint8_t method_of(uint8_t mode) { return mode & REPLACE_METHOD_MASK; }

// Picks the PLC-monitor row's device for a switch on a monitor screen.
void bind_monitor_device(PLC_DEVICE* dev) {
    // Compiles to nothing on the QV350. On other panels an internal device keeps its port and
    // unit, and the rest are redirected to the model and PLC chosen in select_plc.
    if constexpr (PANEL_MODEL != MODEL_QV350) {
        if ((dev->dev_type & DEVTYPE_INTERNAL) == 0) {
            set_dev_port_no(dev, select_plc.model_idx);
            set_dev_unit_no(dev, select_plc.plc_idx);
        }
    }
}

// Compares a prefix, not the whole name. The first byte of name_part is skipped, and each
// character then takes two bytes, low byte first with a zero high byte. "DEL" therefore needs 1 +
// 2 * 3 = 7 bytes, and a longer name such as "DELETE" matches as well.
bool name_begins(const CUSTOM_SWITCH* st, const char* ascii) {
    const size_t n = std::strlen(ascii);
    // byte_partname is the length in the record and may exceed what name_part holds, so it is cut
    // to SWITCH_NAME_MAX before the comparison relies on it.
    if (size_t(std::min<int>(st->byte_partname, SWITCH_NAME_MAX)) < 1 + 2 * n) return false;
    for (size_t i = 0; i < n; ++i)
        if (st->name_part[1 + 2 * i] != uint8_t(ascii[i]) || st->name_part[2 + 2 * i] != 0) return false;
    return true;
}

// Codes whose write starts from a value read at the touch. Make_Scantable_Switch gives them an
// extra touch-on entry and a make_origin_read entry, so a code added here also needs its device
// and size settled in make_origin_read.
bool is_origin_code(uint8_t c) {
    switch (c) {
    case 0x03: case 0x05: case 0x15: case 0xA5: case 0xB5: case 0x0E: case 0x1E:
    case 0x8E: case 0x9E: case 0xAE: case 0xBE: case 0x30: case 0x31:
        return true;
    default:
        return false;
    }
}

// Accepts 0x0A, 0x1A and so on up to 0x6A; 0x7A is out. Make_Scantable_Switch_ComOn handles 0x5A
// before it asks this, so that code gets the guide entry instead.
bool is_alarm_key(uint8_t c) { return (c & 0x0F) == 0x0A && c <= 0x6A; }

// Access size and constant of a write action's press entry.
void write_size_and_constant(const MODE_MOVEMENT* m, uint8_t* size, uint32_t* constant) {
    // The size is 0 for a bit, 2 for a word and 4 for a double word. The groups must agree with
    // the operand widths Analysis_mode_movement reads, since the constant comes from value_word or
    // value_dword according to the same code.
    switch (m->mode_movement_code) {
    case 0x00: case 0x02: case 0x03:
        *size = 0; *constant = 1; return;
    case 0x04: case 0x05: case 0x09: case 0x0E: case 0x29: case 0x49: case 0x69: case 0x8E: case 0xA5: case 0xAE:
        *size = 2; *constant = m->value_word; return;
    case 0x14: case 0x15: case 0x19: case 0x1E: case 0x39: case 0x59: case 0x79: case 0x9E: case 0xB5: case 0xBE:
        *size = 4; *constant = m->value_dword; return;
    case 0x06: case 0x0D: case 0x89: case 0xA6: case 0xA9: case 0xAD: case 0xC9: case 0xE9:
        *size = 2; *constant = 0; return;
    case 0x16: case 0x1D: case 0x99: case 0xB6: case 0xB9: case 0xBD: case 0xD9: case 0xF9:
        *size = 4; *constant = 0; return;
    // Code 0x01 ends up here and writes 0 to a bit, the counterpart of 0x00 and 0x02, which write
    // 1.
    default:
        *size = 0; *constant = 0; return;
    }
}

// The limits of a digit or language step stored ordered, and whether the
// order in the record asked to stop at them.
void ordered_limits(const MODE_MOVEMENT* m, uint8_t* vmax, uint8_t* vmin, uint8_t* stopper) {
    // Limits 9 and 2 give max 9, min 2 and stopper 1. Limits 2 and 9 give the same range with
    // stopper 0, and so do equal limits, whose range is a single value.
    if (m->value_max > m->value_min) {
        *vmax = m->value_max; *vmin = m->value_min; *stopper = 1;
    } else {
        *vmax = m->value_min; *vmin = m->value_max; *stopper = 0;
    }
}

// A null entry or target is skipped, which lets callers pass on the null result of a chain the
// switch does not have. The byte after the 32-bit link is the offset of the member to write in the
// target; being one byte, it reaches members that start within the first 256 bytes.
void set_link(uchar* entry, size_t link_offset, const uchar* target, uint8_t write) {
    if (entry == nullptr || target == nullptr) return;
    put_le32(entry + link_offset, uint32_t(scantable_link(target)));
    entry[link_offset + 4] = write;
}
// Slot i must be below the link count the entry was built with. An entry made with next_com 0 has
// slot 0 alone, and a higher slot would write into whatever follows it in the table.
void set_touch_link(uchar* entry, int i, const uchar* target, uint8_t write) {
    set_link(entry, SWITCH_ON_OFF_HEAD_BYTES + sizeof(SWITCH_LINK) * size_t(i), target, write);
}
void set_compare_link(uchar* compare, const uchar* target, uint8_t write) {
    set_link(compare, offsetof(EFFECT_CONDITION_COMPARE, Address_Table), target, write);
}

// The show chain: its compare entry, null without a show condition.
uchar* show_chain(const CUSTOM_SWITCH* st, int is_next_onoff) {
    // is_next_onoff tells the permission code whether a touch entry (1) or the drawing (0) comes
    // next, so it has to match what the caller appends after this.
    if (st->shownoshow != 1) return nullptr;
    return Make_Scantable_Permission_Control_Reverse_(&st->show_condition, 0, 1, NO_DATA_GROUP, DRAWTYPE_LAMP_SHOW, 1,
                                                      is_next_onoff);
}
void interlock_chain(const CUSTOM_SWITCH* st) {
    // Gives back no address: the chain works through its place in the table, straight before the
    // touch entry it guards.
    if (st->switch_permission_term.switch_permission == 0) return;
    const COMMON_CONDITION& c = st->switch_permission_term.common_condition;
    Make_Scantable_Common_Permission(c.code_compare, &c, 0, PERMISSION_SWITCH);
}

// The show and interlock chains and a touch-on entry behind them; the show
// chain is pointed at the entry's show_status.
uchar* guarded_touch_on(const CUSTOM_SWITCH* st, uint8_t next_com, int slot) {
    // The order is fixed: show chain, interlock chain, touch entry. The link to show_status can be
    // set only at the end, because the address of the touch entry is not known until it has been
    // appended.
    uchar* show = show_chain(st, 1);
    interlock_chain(st);
    uchar* on = Make_Scantable_Switch_Touchonoff_(1, st, SWITCH_TYPE_SCREEN, next_com, slot);
    set_compare_link(show, on, offsetof(SWITCH_ON_OFF, show_status));
    return on;
}

// Builds the entry that reads the starting value for a write. Make_Scantable_Switch later links it
// to the action entry, where the value lands in Value_OriginDevice.
uchar* make_origin_read(const MODE_MOVEMENT* m) {
    SWITCH_ADDORIGINDEVICE e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_SWITCH_ORIGIN};
    const uint8_t c = m->mode_movement_code;
    // These three codes start from the present value of the device they write; the others read a
    // separate origin device taken from the record.
    const bool own = c == 0x03 || c == 0x30 || c == 0x31;
    e.Reference_Device.device = own ? m->outputdevice_plc : m->originadddevice_plc;
    uint8_t size = 2;
    // A bit for 0x03, four bytes for the double-word codes, and two for the rest, 0x30 and 0x31
    // included.
    if (c == 0x03) size = 0;
    else if (c == 0x15 || c == 0x1E || c == 0x9E || c == 0xB5 || c == 0xBE) size = 4;
    e.Reference_Device.Byte_Device = size;
    e.Address_Write = offsetof(SWITCH_COMMUNICATETASK, Value_OriginDevice);
    return append_scantable_entry(&e, sizeof e);
}

// The reversal chain and its REVERSE_CONTROL; the control's address, null
// without a reversal.
uchar* make_reversal(const CUSTOM_SWITCH* st) {
    REVERSE_CONTROL rc{};
    // A reversal condition takes precedence over the normal reversal. Its compare chain must stand
    // directly before the control, and if the chain cannot be made, no control is made either.
    if (st->reversal_condition.code != DRAW_CODE_NONE) {
        if (Make_Scantable_Permission_Control_Reverse_(&st->reversal_condition.common_condition,
                                                       st->reversal_normal.code, st->reversal_condition.code,
                                                       NO_DATA_GROUP, DRAWTYPE_REVERSE, 1, 0) == nullptr)
            return nullptr;
        // Make_Scantable_Control_Reverse returns a status and not an address, so the place where
        // the control will land is noted before the call.
        uchar* control = NexttableAddress;
        return Make_Scantable_Control_Reverse(st->reversal_condition.code, REVERSE_PART_SWITCH, 0, DRAWTYPE_REVERSE,
                                              &rc) == OK ? control : nullptr;
    }
    // Without a condition there is nothing to compare, so the control is appended without a chain.
    if (st->reversal_normal.code != DRAW_CODE_NONE) {
        uchar* control = NexttableAddress;
        return Make_Scantable_Control_Reverse(st->reversal_normal.code, REVERSE_PART_SWITCH, 0, DRAWTYPE_REVERSE,
                                              &rc) == OK ? control : nullptr;
    }
    return nullptr;
}

// Eight bytes, four big-endian words in this order. The results of the reads are not looked at
// here; an overrun shows up in is_analysis_overrun.
void read_area(const uchar* format, DWORD* cnt, COORDINATES_REAL* a) {
    take_be16(format, cnt, &a->Startx);
    take_be16(format, cnt, &a->Starty);
    take_be16(format, cnt, &a->Endx);
    take_be16(format, cnt, &a->Endy);
}
void read_rgb(const uchar* format, DWORD* cnt, RGB* c) {
    take_u8(format, cnt, &c->red);
    take_u8(format, cnt, &c->green);
    take_u8(format, cnt, &c->blue);
}

}  // namespace

// The components are taken as already being in the panel's depth and are masked, not scaled: red
// 31, green 63 and blue 31 give 0xFFFF, while a red of 0x20 gives 0. On panels without RGB565 the
// blue byte alone is the pixel value.
FBMEM RGB_to_FBMEM(const RGB& c) {
    if constexpr (PANEL_RGB565) {
        return FBMEM(((c.red & 0x1F) << 11) | ((c.green & 0x3F) << 5) | (c.blue & 0x1F));
    } else {
        return FBMEM(c.blue);
    }
}

// ---- decoding ----------------------------------------------------------------------------

DWORD Analysis_mode_movement(const uchar* format, DWORD* cnt, int i, CUSTOM_SWITCH* stdata) {
    // Reads one action: its code byte, then operands whose number and widths depend on that code.
    // Returns the bytes consumed, or 0 when not even the code could be read. A case with the wrong
    // widths would shift all fields of the record after it.
    const DWORD start = *cnt;
    MODE_MOVEMENT& m = stdata->mode_movement[i];
    if (!take_u8(format, cnt, &m.mode_movement_code)) return 0;
    const uint16_t scr = curr_screen.screen_no;
    // On the two password screens the name of the switch overrides its code: "UPDATE" becomes 0x4B
    // on 0xE201 and 0x5B on 0xE200, and "DEL" becomes 0x7B on both. This has to come before the
    // code is copied for the switch below; the new codes take no operands, so the cursor stays
    // just behind the code byte.
    if (scr == SCREEN_PASSWORD_SUPER || scr == SCREEN_PASSWORD_GENERAL) {
        if (name_begins(stdata, "UPDATE")) m.mode_movement_code = scr == SCREEN_PASSWORD_GENERAL ? 0x4B : 0x5B;
        else if (name_begins(stdata, "DEL")) m.mode_movement_code = 0x7B;
    }
    const bool monitor = is_monitor_screen_now();
    uint8_t screen[3] = {};
    // Three bytes, high byte first: 01 02 03 gives no_image 0x010203. Code 0x07 later uses the
    // upper two bytes as the screen number.
    auto take_screen = [&] {
        for (uint8_t& b : screen) take_u8(format, cnt, &b);
        m.no_image = uint32_t(screen[0]) << 16 | uint32_t(screen[1]) << 8 | screen[2];
    };
    const uint8_t c = m.mode_movement_code;
    switch (c) {
    case 0x00: case 0x01: case 0x02:
        dtoDEV(format, &m.outputdevice_plc, cnt, 0, 0, 0);
        break;
    case 0x03:
        // On a monitor screen the device in the record is a placeholder for the row shown, so it
        // is rewritten after it has been read. Outside the QV350 the port and unit of the selected
        // PLC go in first, then set_plc_device_ runs, and change_monitor_switch_dev comes last.
        if constexpr (PANEL_MODEL == MODEL_QV350) {
            dtoDEV(format, &m.outputdevice_plc, cnt, 0, 0, 1);
            if (monitor) change_monitor_switch_dev(&m.outputdevice_plc);
        } else {
            dtoDEV(format, &m.outputdevice_plc, cnt, 0, 0, 0);
            if (monitor) bind_monitor_device(&m.outputdevice_plc);
            set_plc_device_(&m.outputdevice_plc, 0, 0, 0, 0, 255, 0, -1);
            if (monitor) change_monitor_switch_dev(&m.outputdevice_plc);
        }
        break;
    case 0x04:
        dtoDEV(format, &m.outputdevice_plc, cnt, 2, 0, 0);
        take_be16(format, cnt, &m.value_word);
        break;
    // Word writes with an origin: output device, 16-bit constant, origin device, in that order.
    // The origin is what make_origin_read reads at the touch.
    case 0x05: case 0x0E: case 0xA5: case 0x8E: case 0xAE:
        dtoDEV(format, &m.outputdevice_plc, cnt, 2, 0, 0);
        take_be16(format, cnt, &m.value_word);
        dtoDEV(format, &m.originadddevice_plc, cnt, 2, 0, monitor ? 0 : 1);
        break;
    case 0x14:
        dtoDEV(format, &m.outputdevice_plc, cnt, 4, 0, 0);
        take_be32(format, cnt, &m.value_dword);
        break;
    // The double-word forms of the group above, with the same order but a 32-bit constant. These
    // codes must stay in step with the four-byte lists in write_size_and_constant and
    // make_origin_read.
    case 0x15: case 0x1E: case 0xB5: case 0x9E: case 0xBE:
        dtoDEV(format, &m.outputdevice_plc, cnt, 4, 0, 0);
        take_be32(format, cnt, &m.value_dword);
        dtoDEV(format, &m.originadddevice_plc, cnt, 4, 0, monitor ? 0 : 1);
        break;
    // Three single bytes follow the device. The limits are kept in record order, because
    // ordered_limits draws the stopper from that order.
    case 0x30: case 0x31:
        dtoDEV(format, &m.outputdevice_plc, cnt, 2, 0, 1);
        take_u8(format, cnt, &m.no_digit);
        take_u8(format, cnt, &m.value_max);
        take_u8(format, cnt, &m.value_min);
        break;
    case 0x07: case 0x32:
        take_screen();
        break;
    case 0x0B: case 0x2B: case 0x3B:
        take_u8(format, cnt, &m.security_screen_no);
        break;
    case 0x1B:
        take_u8(format, cnt, &m.logout_screenchange);
        // A screen number follows for the value 2 alone; reading it for another value would
        // swallow the bytes of the next field.
        if (m.logout_screenchange == 2) take_screen();
        break;
    case 0x70:
        take_u8(format, cnt, &m.no_lang);
        break;
    case 0x71: case 0x72:
        take_u8(format, cnt, &m.value_max);
        take_u8(format, cnt, &m.value_min);
        break;
    case 0x0A: case 0x1A: case 0x2A: case 0x3A: case 0x4A: case 0x5A: case 0x6A:
        take_be16(format, cnt, &m.no_part_alarmlist);
        break;
    case 0x20:
        take_u8(format, cnt, &m.code_character);
        break;
    case 0x21:
        take_u8(format, cnt, &m.no_group);
        break;
    // The remaining codes consist of the code byte alone, among them the ones set from the name
    // above.
    default:
        break;
    }
    return *cnt - start;
}

// Measures the lamp block without storing any of it, working on its own copy of the cursor; the
// caller adds the result. With 2 pictures and 3 extra rows the block takes 1 + 9 * 2 + 2 + 13 * 3
// = 60 bytes. A zero flag means that the block is that one byte.
DWORD Analysis_lamp_switch(const uchar* format, DWORD cnt, uint32_t count) {
    const DWORD start = cnt;
    uint8_t flag = 0;
    if (!take_u8(format, &cnt, &flag) || flag == 0) return cnt - start;
    uint16_t rows = 0;
    if (!skip_analysis_bytes(format, &cnt, LAMP_PICTURE_BYTES * count) || !take_be16(format, &cnt, &rows)) return cnt - start;
    skip_analysis_bytes(format, &cnt, LAMP_ROW_BYTES * uint32_t(rows));
    return cnt - start;
}

// Decodes the part of the record that an attribute change can repeat per variant, from the actions
// to the display data. stock is the offset to start from and the result is the length consumed
// from there. The fields have no tags, so the order of the reads is the format.
DWORD Analysis_switch_main(const uchar* format, CUSTOM_SWITCH* st, DWORD stock) {
    DWORD cnt = stock;
    const bool actions = st->no_classfication != PART_CODE_NO_ACTION;
    // A part 53 record has no bytes for these fields, so they get fixed values instead of being
    // read. SW_MODE_NONE makes Make_Scantable_Switch stop after the drawing, before any action
    // entry.
    if (!actions) {
        st->main_modemovement = SW_MODE_NONE;
        st->num_multi_function = 1;
        st->switch_permission_term.switch_permission = 0;
        st->attribute_touchsw.tocuhswitch_attribute = 0;
        st->attribute_reversal.reversalattribute = 0;
        st->swsound = 0;
    } else {
        uint8_t head = 0;
        if (!take_u8(format, &cnt, &head)) return cnt - stock;
        st->main_modemovement = head;
        if (head == SW_MODE_MULTI) {
            uint8_t count = 0;
            if (!take_u8(format, &cnt, &count)) return cnt - stock;
            // More actions than a switch has slots (and its touch entry
            // links): the part is left out.
            if (count > SWITCH_ACTION_MAX || count == 0) {
                st->refused = 1;
                put_message("switch part %u refused: %u actions (1 to %d)", unsigned(cnt_custom_part),
                            unsigned(count), SWITCH_ACTION_MAX);
                // The cursor now stands in the middle of the actions, so this length is of no use
                // for finding the next part; Analysis_custom_switch replaces it with the framed
                // length of the record.
                return cnt - stock;
            }
            st->num_multi_function = count;
            // The overrun test ends the loop once the data has run out, instead of decoding
            // further actions from nothing.
            for (int i = 0; i < count && !is_analysis_overrun(); ++i) Analysis_mode_movement(format, &cnt, i, st);
        } else {
            st->num_multi_function = 1;
            cnt -= 1;  // the byte is the action's code
            Analysis_mode_movement(format, &cnt, 0, st);
        }
        take_u8(format, &cnt, &st->switch_permission_term.switch_permission);
        if (st->switch_permission_term.switch_permission != 0)
            Common_Analysis_Condition_(format, 0, &cnt, &st->switch_permission_term.common_condition);
        take_u8(format, &cnt, &st->attribute_touchsw.tocuhswitch_attribute);
        if (st->attribute_touchsw.tocuhswitch_attribute != 0) {
            read_area(format, &cnt, &st->attribute_touchsw.touchswitch);
            // Portrait mirrors the y axis onto x, which turns the order of the two edges round.
            // With Starty 10 and Endy 50 the swap stores 50 and 10, and
            // Make_Scantable_Switch_Touchonoff_ then gets x from w1 - 50 to w1 - 10, start before
            // end.
            if (is_vertical())
                std::swap(st->attribute_touchsw.touchswitch.Starty, st->attribute_touchsw.touchswitch.Endy);
        }
    }
    uint8_t show = 0;
    take_u8(format, &cnt, &show);
    // Bit 7 alone decides, and the condition is present in the record just when it is set.
    st->shownoshow = (show & SHOW_FLAG) != 0 ? 1 : 0;
    if (st->shownoshow != 0) Common_Analysis_Condition_(format, 0, &cnt, &st->show_condition);
    if (actions) {
        ATTRIBUTE_REVERSAL& ar = st->attribute_reversal;
        take_u8(format, &cnt, &ar.reversalattribute);
        // A nonzero attribute is followed by 3 + 3 + 8 = 14 bytes; a zero one by none.
        if (ar.reversalattribute != 0) {
            read_rgb(format, &cnt, &ar.reversalcolor_character);
            read_rgb(format, &cnt, &ar.reversalcolor_back);
            read_area(format, &cnt, &ar.reversalrange);
        }
        take_u8(format, &cnt, &st->swsound);
        // The switches renamed on the password screens are silent. This must follow the read of
        // swsound, which would otherwise put the record's value back.
        const uint8_t first = st->mode_movement[0].mode_movement_code;
        if (first == 0x4B || first == 0x5B || first == 0x7B) st->swsound = 0;
    }
    Common_Analysis_Reversal_Normal(format, &cnt, &st->reversal_normal);
    Common_Analysis_Reversal_Condition(format, &cnt, &st->reversal_condition);
    uint8_t security = 0;
    take_u8(format, &cnt, &security);
    // One byte holds both levels: 0x25 gives display level 5 and operate level 2.
    st->security_info.level_security_display = security & SECURITY_LEVEL_MASK;
    st->security_info.level_security_operate = uint8_t(security >> 4);
    if (actions) {
        // A 0x3B in any action slot raises the level of the whole switch. It stands after the
        // nibble was stored, so it overrides the record.
        for (int i = 0; i < st->num_multi_function; ++i)
            if (st->mode_movement[i].mode_movement_code == 0x3B) st->security_info.level_security_operate = LEVEL_TOP;
        uint8_t denial = 0;
        take_u8(format, &cnt, &denial);
        // A byte of 0x12 gives action 1 and login number 2. With a high nibble of 3 the low nibble
        // is ignored.
        if ((denial >> 4) == DENIAL_FROM_CONFIG) {
            st->security_info.denied_action = machine_config.security_config.denied_action;
            st->security_info.login_num = machine_config.security_config.login_num;
        } else {
            st->security_info.denied_action = uint8_t(denial >> 4);
            st->security_info.login_num = denial & 0x0F;
        }
    } else {
        st->security_info.denied_action = 0;
        st->security_info.login_num = 0;
    }
    const uint8_t mode = st->replace_mode;
    const uint8_t method = method_of(mode);
    // Decides which display block the record holds. Mode bits 0x00 and 0x81 both have a single
    // display, the latter because each variant of an attribute change brings its own. With bit 0
    // alone the method decides: mode 0x01 reads an on/off pair, 0x03 the direct form. With
    // REPLACE_METHOD_NONE no display block is read.
    if ((mode & 0x81) == 0 || (mode & 0x81) == 0x81) {
        Common_Analysis_Display_Replace_Or_Not(format, &cnt, &st->display_data.replace_not);
    } else if (method == REPLACE_METHOD_ONOFF) {
        Common_Analysis_Display_OnOff(format, &cnt, &st->display_data.replace_onoff);
    } else if (method == REPLACE_METHOD_DIRECT || method == REPLACE_METHOD_DIGIT) {
        Common_Analysis_Display_Direct_Or_Digit(format, &cnt, &st->display_data.replace_direct_digit,
                                                st->replace_condition.number_of_replace);
    }
    return cnt - stock;
}

// Decodes one record: head, replace condition, lamp block, then the main part once or as the
// chosen variant. The return value is 0 in all cases; the outcome is in length->custom_switch,
// where 0 means the record could not be read to its end, and in st->refused.
int Analysis_custom_switch(uchar* format, LEN_ANALYSIS* length, CUSTOM_SWITCH* stdata) {
    CUSTOM_SWITCH* st = stdata;
    // Cleared per part, so that a variant chosen for an earlier switch does not carry over into
    // this one.
    No_AttributeChange = 0;
    length->custom_switch = 0;
    st->refused = 0;
    DWORD cnt = 0;
    uint16_t part_no = 0;
    if (!take_u8(format, &cnt, &st->no_classfication) || !take_be32(format, &cnt, &st->byte_part) ||
        !take_be16(format, &cnt, &part_no) || !take_u8(format, &cnt, &st->byte_partname))
        return 0;
    // A name longer than the record's field keeps its first bytes; the
    // cursor steps over all of it.
    const uchar* name = nullptr;
    if (!take_span(format, &cnt, st->byte_partname, &name)) return 0;
    // The field is cleared first, so a name shorter than the one before leaves no old bytes behind
    // it.
    std::memset(st->name_part, 0, sizeof st->name_part);
    std::memcpy(st->name_part, name, std::min<size_t>(st->byte_partname, SWITCH_NAME_MAX));
    if (!take_u8(format, &cnt, &st->replace_mode)) return 0;
    update_counter_analysis_part(st->no_classfication, part_no, 0);

    const uint8_t mode = st->replace_mode;
    const uint8_t method = method_of(mode);
    const bool monitor = is_monitor_screen_now();
    REPLACE_CONDITION& rc = st->replace_condition;
    const uchar* sizes = nullptr;
    // Without a replace mode there is still one picture, which the lamp block below is measured
    // with, although number_of_replace stays 0.
    uint32_t count = 1;
    rc.number_of_replace = 0;
    if (mode != 0) {
        if (method == REPLACE_METHOD_ONOFF) {
            // A touch picture has no device in its record; reading one here would take bytes that
            // belong to the next field.
            if (!touch_picture(mode)) {
                dtoDEV(format, &rc.device_plc, &cnt, 0, 0, monitor ? 0 : 1);
                take_u8(format, &cnt, &rc.val_device);
            }
            // On/off means two variants, so the size table of an attribute change is two 4-byte
            // sizes, 8 bytes.
            count = 2;
            if ((mode & REPLACE_ATTRCHANGE) != 0) take_span(format, &cnt, 8, &sizes);
        } else if (method == REPLACE_METHOD_DIRECT || method == REPLACE_METHOD_DIGIT) {
            uint16_t n = 0;
            take_be16(format, &cnt, &n);
            dtoDEV(format, &rc.device_plc, &cnt, 2, 0, 1);
            take_u8(format, &cnt, &rc.digit);
            count = n;
            // One 4-byte size per variant. The table remains in the record and sizes points into
            // it, so format has to stay valid until the loop below is done.
            if ((mode & REPLACE_ATTRCHANGE) != 0) take_span(format, &cnt, 4 * count, &sizes);
        } else {
            count = 0;
        }
        rc.number_of_replace = uint16_t(count);
        // The on/off device gets the same redirection to the selected PLC as the output device of
        // code 0x03 in Analysis_mode_movement.
        if (monitor && method == REPLACE_METHOD_ONOFF && !touch_picture(mode)) {
            bind_monitor_device(&rc.device_plc);
            change_monitor_switch_dev(&rc.device_plc);
            set_plc_device_(&rc.device_plc, 0, 0, 0, 0, 255, 0, -1);
        }
    }
    // The lamp block lies between the replace condition and the main part, so it has to be stepped
    // over before Analysis_switch_main starts.
    if (st->no_classfication == PART_CODE_LAMP_52 || st->no_classfication == PART_CODE_NO_ACTION)
        cnt += Analysis_lamp_switch(format, cnt, count);
    // Most reads above are not checked one by one; this test stands for them, and must come before
    // count and sizes are used.
    if (is_analysis_overrun()) return 0;

    // The whole record as its head frames it, for a part left out.
    const uint64_t framed = PART_HEAD_BYTES + uint64_t(st->byte_part);
    // Marks the part as left out and, when the framed record lies within the data, gives the
    // caller its full length, so decoding can go on with the next part. framed has 64 bits because
    // the head plus a 32-bit byte_part could wrap in 32.
    auto refuse = [&](const char* why) {
        st->refused = 1;
        put_message("switch part %u refused: %s", unsigned(cnt_custom_part), why);
        if (check_analysis_read(format, framed)) length->custom_switch = DWORD(framed);
        return 0;
    };
    // A drawing entry holds at most REPLACE_MAX pictures.
    if (rc.number_of_replace > REPLACE_MAX) return refuse("too many pictures");
    // Attribute change without a selector leaves the display data
    // undecodable.
    if ((mode & 0x81) == REPLACE_ATTRCHANGE) return refuse("attribute change without a selector");

    // Without an attribute change there is a single main part, directly behind what was read so
    // far, and the consumed length is the length of the record.
    if (!is_attribute_change(mode)) {
        cnt += Analysis_switch_main(format, st, cnt);
        if (st->refused != 0) return refuse("bad action count");
        length->custom_switch = cnt;
        return 0;
    }
    Flag_Attrchange = 1;
    const int width = method == REPLACE_METHOD_ONOFF ? 0 : 2;
    // This is a compiler call, so the device counts during a screen change and variant 0 is taken
    // otherwise. As it is not a peek, the choice is remembered for cnt_custom_part.
    uint8_t v = get_replace_num_(mode, uint16_t(count), &rc.device_plc, width, rc.digit, 1, cnt_custom_part, 0);
    // Keeps the number a valid index into the size table. With a count of 0 the loop below does
    // not run at all.
    if (v >= count) v = 0;
    No_AttributeChange = v;
    // The sizes come from the record, so they are summed in 64 bits, where they cannot wrap past
    // the check in the loop.
    uint64_t block = cnt;
    // The chosen variant is decoded and the others are stepped over. The size table moves the
    // cursor, not the length the decoder returns. With a cursor of 100, sizes 40 and 60 and
    // variant 1, decoding starts at 140 and the record ends at 200.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = get_be32(sizes + 4 * i);
        if (i == No_AttributeChange) Analysis_switch_main(format, st, DWORD(block));
        block += size;
        if (!check_analysis_read(format, block)) return 0;
    }
    if (st->refused != 0) return refuse("bad action count");
    length->custom_switch = DWORD(block);
    const REFERENCE_DEVICE dev{rc.device_plc, uint8_t(width)};
    // Appends the entry for the device that selects the variant and hands it the variant decoded
    // here. Make_Scantable_Switch therefore leaves out its own selector entry for such a part.
    Make_Scantable_Getvalue_Attrchange(mode, uint16_t(count), &dev, rc.digit, No_AttributeChange, cnt_custom_part);
    return 0;
}

// ---- entries ----------------------------------------------------------------------------

uchar* Make_Scantable_Switch_Touchonoff_(int onoff, const CUSTOM_SWITCH* st, uint8_t type_switch, uint8_t next_com,
                                         int i) {
    // Builds the press (onoff 1) or release (onoff 0) entry for action i. Its links are filled in
    // later by set_touch_link, apart from the default in slot 0.
    SWITCH_ON_OFF e{};
    const MODE_MOVEMENT& m = st->mode_movement[i];
    int links = 1;
    // A press entry with next_com 1 drives all actions and needs a link for each: 4 actions give 4
    // links. The release of a momentary action serves that action alone and keeps a single one.
    if (next_com == 1 && !(onoff == 0 && m.mode_movement_code == SW_MODE_MOMENTARY))
        links = std::clamp<int>(st->num_multi_function, 1, SWITCH_ACTION_MAX);
    const size_t bytes = switch_on_off_bytes(links);
    uint8_t attr = onoff == 1 ? SCAN_TOUCH_ON : SCAN_TOUCH_OFF;
    if (type_switch == SWITCH_TYPE_SCREEN) attr |= SCAN_ACTIVE;
    e.Scan_Header = SCAN_HEADER{int16_t(bytes), attr, 0, onoff == 1 ? FUNC_SWITCH_TOUCH_ON : FUNC_SWITCH_TOUCH_OFF};

    // Touch area: turned in portrait, moved into the canvas, inclusive.
    COORDINATES_REAL a = st->attribute_touchsw.touchswitch;
    int sx = a.Startx, sy = a.Starty, ex = a.Endx, ey = a.Endy;
    // Screen x comes from the record's y, counted from the far edge, and screen y from the
    // record's x. Starty and Endy were already swapped when the record was decoded, so the swap
    // must not be repeated here.
    if (is_vertical()) {
        const int w1 = model::lcd_width - 1;
        sx = w1 - a.Starty;
        sy = a.Startx;
        ex = w1 - a.Endy;
        ey = a.Endx;
    }
    // The end of the record's area is exclusive: x from 0 to 40 becomes margin to margin + 39,
    // which is 40 pixels.
    constexpr int margin = model::canvas_margin;
    e.Coordinates_Real.start = POINT{short(sx + margin), short(sy + margin)};
    e.Coordinates_Real.end = POINT{short(ex + margin - 1), short(ey + margin - 1)};

    const uint8_t c = m.mode_movement_code;
    // Code 0x20 is a character key. The characters 0x0D and 0x1B are excepted and keep the control
    // flag that other characters lose.
    const bool plain_key = c == 0x20 && m.code_character != 0x0D && m.code_character != 0x1B;
    const bool no_control = c == 0x0A || c == 0x1A || c == 0x2A || c == 0x3A || c == 0x4A || c == 0x5A || c == 0x6A ||
                            c == 0x21 || plain_key;
    e.mode_movement = c;
    e.Switch_Type = uint8_t(type_switch | (no_control ? 0 : SWITCH_TYPE_CONTROL));
    e.is_rumble_beep = (machine_config.various_config.flags & TOUCH_BEEP) != 0 && st->swsound != 0 ? 1 : 0;
    e.Security_config = INF_SECURITY_CONFIG{st->security_info.level_security_operate, st->security_info.denied_action,
                                            st->security_info.login_num};
    e.Flag_next_com = next_com;
    e.num_multi_function = uint8_t(links);
    // Starts as shown. Without a show condition nothing is linked to this member, so the 1 has to
    // be set here for the switch to react.
    e.show_status = 1;
    // The first link defaults to the entry that follows.
    e.inf_address_data[0].Address_Table = int32_t(scantable_link(NexttableAddress) + int32_t(bytes));
    return append_scantable_entry(&e, bytes);
}

RECT get_switch_draw_rect(const CUSTOM_SWITCH* st) { return get_part_canvas_rect(&st->display_data.header.part_area); }

uchar* Make_Scantable_Switch_Draw(BASESCREEN* basescreen, const CUSTOM_SWITCH* st, int kybdtype,
                                  PARTBITADDRESS* bitaddress) {
    // Laid out with room for every picture, then cut to the pictures it has.
    static SWITCH_DRAWINGTASK d;
    // d is static and so keeps the pictures of the switch before; without the clearing they would
    // show up in this one.
    std::memset(&d, 0, sizeof d);
    No_ML = 0;
    const uint8_t mode = st->replace_mode;
    const uint8_t method = method_of(mode);
    const int n = st->replace_condition.number_of_replace;
    size_t bytes = switch_drawing_bytes(1);
    // counter_analysis_part numbers the stored pictures across the parts. Each branch must advance
    // it by the pictures this part owns, even those it does not draw, or the parts after it would
    // get wrong pictures.
    if ((mode & REPLACE_BY_DEVICE) == 0) {
        d.inf_bit_data[0] = make_inf_bit_data(counter_analysis_part, basescreen, bitaddress);
        counter_analysis_part = uint16_t(counter_analysis_part + 1);
    } else if ((mode & REPLACE_ATTRCHANGE) == 0 && method != REPLACE_METHOD_NONE) {
        for (int i = 0; i < n; ++i) d.inf_bit_data[i] = make_inf_bit_data(counter_analysis_part + i, basescreen, bitaddress);
        counter_analysis_part = uint16_t(counter_analysis_part + n);
        bytes = switch_drawing_bytes(n);
    } else {
        // For an attribute change one picture is drawn but the counter passes all variants: with
        // the counter at 10, 3 variants and variant 2 chosen, picture 12 is used and the counter
        // goes to 13.
        d.inf_bit_data[0] = make_inf_bit_data(counter_analysis_part + No_AttributeChange, basescreen, bitaddress);
        counter_analysis_part = uint16_t(counter_analysis_part + n);
    }
    const RECT rect = get_switch_draw_rect(st);
    // The test stands after the counter was advanced, so a switch that is dropped here still uses
    // up its picture numbers.
    if (qv_file_version > 1039 && is_over_vdisplay(&rect)) return nullptr;
    const bool screen_switch = kybdtype == 1;
    d.Scan_Header = SCAN_HEADER{int16_t(bytes), uint8_t(SCAN_DRAWTASK | (screen_switch ? SCAN_ACTIVE : 0)), 0,
                                FUNC_SWITCH_DRAWING};
    d.part_num = cnt_custom_part;
    // 0 marks an on/off part whose picture follows the touch and not a device: mode 0x19 gives 0,
    // while 0x01 and 0x00 give 1.
    d.Flag_Reference_Device =
        (mode & REPLACE_BY_DEVICE) != 0 && (mode & REPLACE_ATTRCHANGE) == 0 && method == REPLACE_METHOD_ONOFF &&
                touch_picture(mode)
            ? 0
            : 1;
    d.bmp_size = get_rect_byte(&rect);
    d.Rect = rect;
    d.mask = *get_marginmask_rect(&rect);
    d.Attribute_Reversal = st->attribute_reversal.reversalattribute;
    d.Type_Switch = screen_switch ? SWITCH_TYPE_SCREEN : SWITCH_TYPE_KEY;
    d.show_status = 1;
    return append_scantable_entry(&d, bytes);
}

uchar* Make_Scantable_Switch_ComOff(const MODE_MOVEMENT* m, int wherecall) {
    SWITCH_COMMUNICATETASK e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_SWITCH_WRITE_RELEASE};
    e.mode_movement = m->mode_movement_code;
    e.Operation_Device = REFERENCE_DEVICE{m->outputdevice_plc, 0};
    e.SwitchStatus = 1;
    // Seeded from the flag kept for this part and not from zero. The press entry of the same
    // action is linked to this member and writes it later.
    e.Flag_Onmode = get_switch_on_flag(cnt_custom_part);
    e.For_Switch_TrueFalse = uint8_t(wherecall);
    e.part_num = cnt_custom_part;
    return append_scantable_entry(&e, sizeof e);
}

uchar* Make_Scantable_Switch_ComOn(const MODE_MOVEMENT* m, uint8_t byte_partname, const uint8_t* name_part,
                                   int wherecall) {
    const uint8_t c = m->mode_movement_code;
    const uint16_t scr = curr_screen.screen_no;
    // For actions that need nothing beyond their code; func alone tells the entries apart.
    auto code_only = [c](uint16_t func) {
        SWITCH_PRE_SCREEN e{};
        e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, func};
        e.mode_movement = c;
        return append_scantable_entry(&e, sizeof e);
    };
    auto password = [c, m](uint16_t func) {
        SWITCH_PASSWORDCHANGE_SCREEN e{};
        e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, func};
        e.mode_movement = c;
        e.no_screen = m->security_screen_no;
        return append_scantable_entry(&e, sizeof e);
    };
    switch (c) {
    case SW_MODE_CHANGE_SCREEN:
    case SW_MODE_SYSMENU: {
        // On these screens the name of the switch, not a screen number, selects the function.
        // Changing the name of such a part changes what it does.
        if (c == SW_MODE_SYSMENU && is_sysfunc_screen(scr)) {
            SWITCH_SYSMENU e{};
            uint16_t func = 0;
            get_func_param(std::min<int>(byte_partname, SWITCH_NAME_MAX), name_part, &func, &e.Operation_Device);
            e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, func};
            return append_scantable_entry(&e, sizeof e);
        }
        SWITCH_CHANGE_SCREEN e{};
        e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_SWITCH_CHANGE_SCREEN};
        e.mode_movement = c;
        if (c == SW_MODE_CHANGE_SCREEN) {
            // The low byte of no_image is not used here: 0xF01200 gives 0xF012, and on a
            // system-menu screen 0xF012 - 0x2000 = 0xD012. no_screen[2] stays 0.
            uint16_t n = uint16_t(m->no_image >> 8);
            if (is_sysmenu_group(scr)) n = uint16_t(n - SYSMENU_SCREEN_LOWERING);
            e.no_screen[0] = uint8_t(n >> 8);
            e.no_screen[1] = uint8_t(n);
        } else {
            e.no_screen[0] = uint8_t(m->no_image >> 16);
            e.no_screen[1] = uint8_t(m->no_image >> 8);
            e.no_screen[2] = uint8_t(m->no_image);
        }
        return append_scantable_entry(&e, sizeof e);
    }
    case SW_MODE_PREV_SCREEN:
        return code_only(FUNC_SWITCH_PREV_SCREEN);
    case 0x1B: {
        SWITCH_LOGOUT e{};
        e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_SWITCH_LOGOUT};
        e.mode_movement = c;
        e.logout_screenchange = m->logout_screenchange;
        // The screen bytes were read from the record just when logout_screenchange is 2, so they
        // count for that value alone.
        e.no_screen[0] = uint8_t(m->no_image >> 16);
        e.no_screen[1] = uint8_t(m->no_image >> 8);
        e.no_screen[2] = uint8_t(m->no_image);
        return append_scantable_entry(&e, sizeof e);
    }
    case 0x0B:
        return password(FUNC_SWITCH_LOGIN);
    case 0x2B: case 0x3B:
        return password(FUNC_SWITCH_PASSWORD_SCREEN);
    case 0x4B:
        return code_only(FUNC_SWITCH_UPDATE_GENERAL);
    case 0x5B:
        return code_only(FUNC_SWITCH_UPDATE_SUPER);
    case 0x6B:
        return code_only(FUNC_SWITCH_CANCEL_SECURITY);
    case 0x7B:
        return code_only(FUNC_SWITCH_DELETE_SECURITY);
    case 0x70: {
        SWITCH_SET_LANGNUM e{};
        e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_SWITCH_LANG};
        e.mode_movement = c;
        e.Value_Add = m->no_lang;
        return append_scantable_entry(&e, sizeof e);
    }
    case 0x71: case 0x72: {
        SWITCH_ADDSUB e{};
        e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_SWITCH_LANG_INCDEC};
        e.mode_movement = c;
        ordered_limits(m, &e.Value_Max, &e.Value_Min, &e.Stopper);
        // Both codes share one handler; the sign of the step is what separates them.
        e.Value_Add = c == 0x71 ? 1 : -1;
        return append_scantable_entry(&e, sizeof e);
    }
    case SW_MODE_PLC_MONITOR:
        return code_only(FUNC_SWITCH_PLC_MONITOR);
    case SW_MODE_DIGIT_UP: case SW_MODE_DIGIT_DOWN: {
        DIGISWITCH_COMMUNICATETASK e{};
        e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_SWITCH_DIGIT};
        e.mode_movement = c;
        e.Operation_Device = REFERENCE_DEVICE{m->outputdevice_plc, 2};
        e.Value_Add = c == SW_MODE_DIGIT_UP ? 1 : -1;
        e.Digit_Position = m->no_digit;
        ordered_limits(m, &e.Value_Max, &e.Value_Min, &e.Stopper);
        e.For_Switch_TrueFalse = uint8_t(wherecall);
        return append_scantable_entry(&e, sizeof e);
    }
    // Must stay ahead of the is_alarm_key test, which accepts 0x5A too and would make an
    // ALARM_EXEC entry of it. The guide needs no data, so a bare header is enough.
    case 0x5A: {
        SCAN_HEADER h{int16_t(sizeof h), SCAN_DRAWTASK, 0, FUNC_ALARM_GUIDE};
        return append_scantable_entry(&h, sizeof h);
    }
    default:
        break;
    }
    if (is_alarm_key(c)) {
        ALARM_EXEC e{};
        e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_ALARM_EXEC};
        e.Code_Depend_Movemode = c;
        return append_scantable_entry(&e, sizeof e);
    }
    // What has not returned by now becomes a device write, including codes write_size_and_constant
    // does not list, which get size 0 and constant 0.
    SWITCH_COMMUNICATETASK e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_SWITCH_WRITE};
    e.mode_movement = c;
    uint8_t size = 0;
    uint32_t constant = 0;
    write_size_and_constant(m, &size, &constant);
    e.Operation_Device = REFERENCE_DEVICE{m->outputdevice_plc, size};
    e.SwitchStatus = 1;
    e.Value_Add = constant;
    e.For_Switch_TrueFalse = uint8_t(wherecall);
    e.part_num = cnt_custom_part;
    return append_scantable_entry(&e, sizeof e);
}

// Appends the entries of one decoded switch: beep, reversal, touch state, picture selector, show
// chain, redraw, drawing, then the actions. Entries in front of the drawing write into it, but its
// address is known only after it has been appended, so their links are set in one go behind it.
int Make_Scantable_Switch(CUSTOM_SWITCH* st, BASESCREEN* basescreen, PARTBITADDRESS* bitaddress) {
    if (st->refused != 0) {
        // A refused part draws nothing but still owns pictures in the data, at least one, so the
        // counter passes them: 0 or 1 counts as 1, and 5 as 5.
        counter_analysis_part = uint16_t(counter_analysis_part + std::max<int>(st->replace_condition.number_of_replace, 1));
        return 0;
    }
    // The mark to go back to when the drawing cannot be made.
    uchar* const first = NexttableAddress;
    const uint8_t mode = st->replace_mode;
    const uint8_t method = method_of(mode);

    // Touch beep.
    if ((machine_config.various_config.flags & TOUCH_BEEP) != 0 && (st->swsound & TOUCH_BEEP) != 0) {
        uchar* show = show_chain(st, 1);
        interlock_chain(st);
        // The link of this entry is not set afterwards and keeps its default, the entry that
        // follows. The sound entry must therefore be appended directly behind it.
        Make_Scantable_Switch_Touchonoff_(1, st, SWITCH_TYPE_SCREEN, 0, 0);
        SWITCH_SOUND s{};
        s.Scan_Header = SCAN_HEADER{int16_t(sizeof s), SCAN_DRAWTASK, 0, FUNC_SWITCH_SOUND};
        s.show_status = 1;
        uchar* sound = append_scantable_entry(&s, sizeof s);
        set_compare_link(show, sound, offsetof(SWITCH_SOUND, show_status));
    }

    uchar* control = make_reversal(st);

    // Touch state for the pressed picture, reverse-on-touch or the show state.
    uchar* touch_off = nullptr;
    uchar* touch_on = nullptr;
    if (touch_picture(mode) || st->attribute_reversal.reversalattribute != 0 || st->shownoshow == 1) {
        // The release entry comes before the show and interlock chains, not behind them, so the
        // picture can return to its released state. guarded_touch_on then puts the press entry
        // behind both chains.
        touch_off = Make_Scantable_Switch_Touchonoff_(0, st, SWITCH_TYPE_SCREEN, 0, 0);
        touch_on = guarded_touch_on(st, 0, 0);
    }

    uchar* selector = nullptr;
    // Needed when a device picks among pictures that are all in the drawing entry. A touch picture
    // has no device, and an attribute change already has its own entry from
    // Analysis_custom_switch.
    if ((mode & REPLACE_BY_DEVICE) != 0 && (mode & REPLACE_ATTRCHANGE) == 0 &&
        (method == REPLACE_METHOD_DIRECT || method == REPLACE_METHOD_DIGIT ||
         (method == REPLACE_METHOD_ONOFF && !touch_picture(mode)))) {
        COMMON_REFERENCE_DEVICE r{};
        r.Scan_Header = SCAN_HEADER{int16_t(sizeof r), SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, FUNC_SWITCH_REFDEV};
        r.Reference_Device = REFERENCE_DEVICE{st->replace_condition.device_plc,
                                              uint8_t(method == REPLACE_METHOD_ONOFF ? 0 : 2)};
        r.part_num = cnt_custom_part;
        r.replace_mode = mode;
        r.Number_of_Replace = st->replace_condition.number_of_replace;
        r.Digit_Position = st->replace_condition.digit;
        r.Address_Write = offsetof(SWITCH_DRAWINGTASK, Status_Reference_device);
        selector = append_scantable_entry(&r, sizeof r);
    }

    uchar* draw_show = show_chain(st, 0);
    const RECT rect = get_switch_draw_rect(st);
    uchar* redraw = Make_Scantable_Redraw(&rect);
    uchar* drawing = Make_Scantable_Switch_Draw(basescreen, st, 1, bitaddress);
    // Resetting the table pointer drops all entries appended since the start of this switch, beep
    // and touch entries included. counter_analysis_part is left as Make_Scantable_Switch_Draw set
    // it, so later parts keep their pictures.
    if (drawing == nullptr) {
        // Outside the canvas (or no room): the switch has no entries.
        NexttableAddress = first;
        return 0;
    }
    if (redraw != nullptr) {
        set_link(redraw, offsetof(REDRAW_CONTROL, Address_Table), drawing, 0);
        std::memcpy(redraw + offsetof(REDRAW_CONTROL, part_rect), &rect, sizeof rect);
    }
    // From here on the address of the drawing is known. Entries this switch does not have are
    // null, and set_link passes over them.
    set_link(control, offsetof(REVERSE_CONTROL, Address_Table), drawing, offsetof(SWITCH_DRAWINGTASK, Status_Reversal));
    set_touch_link(touch_off, 0, drawing, offsetof(SWITCH_DRAWINGTASK, Status_Touch));
    set_touch_link(touch_on, 0, drawing, offsetof(SWITCH_DRAWINGTASK, Status_Touch));
    set_link(selector, offsetof(COMMON_REFERENCE_DEVICE, Address_Table), drawing,
             offsetof(SWITCH_DRAWINGTASK, Status_Reference_device));
    set_compare_link(draw_show, drawing, offsetof(SWITCH_DRAWINGTASK, show_status));

    if (st->main_modemovement == SW_MODE_NONE) return 0;
    // With next_com 1 this entry has a link per action, which the loop fills slot by slot.
    uchar* main_on = guarded_touch_on(st, 1, 0);
    // The same clamp as for the links in Make_Scantable_Switch_Touchonoff_, so slot i exists in
    // main_on for each round of the loop. Change both together.
    const int n = std::clamp<int>(st->num_multi_function, 1, SWITCH_ACTION_MAX);
    for (int i = 0; i < n; ++i) {
        const MODE_MOVEMENT& m = st->mode_movement[i];
        const uint8_t c = m.mode_movement_code;
        uchar* release = nullptr;
        uchar* origin = nullptr;
        // The release touch entry keeps its default link to the entry that follows, so
        // Make_Scantable_Switch_ComOff has to come directly after it.
        if (c == SW_MODE_MOMENTARY) {
            Make_Scantable_Switch_Touchonoff_(0, st, SWITCH_TYPE_SCREEN, 1, i);
            release = Make_Scantable_Switch_ComOff(&m, 1);
        } else if (is_origin_code(c)) {
            // The same adjacency holds here: the extra touch entry triggers the origin read right
            // behind it. The origin value then has a way into the write that is separate from
            // main_on.
            guarded_touch_on(st, 0, i);
            origin = make_origin_read(&m);
        }
        // Appended after the release or origin entries, so that the links between them and the
        // action can be set with both addresses known.
        uchar* action = Make_Scantable_Switch_ComOn(&m, st->byte_partname, st->name_part, 1);
        set_touch_link(main_on, i, action, 0);
        if (release != nullptr)
            set_link(action, offsetof(SWITCH_COMMUNICATETASK, Address_Table), release,
                     offsetof(SWITCH_COMMUNICATETASK, Flag_Onmode));
        // Passes the value read at the touch on to the action entry; for codes without an origin
        // read, origin is null and nothing is linked.
        set_link(origin, offsetof(SWITCH_ADDORIGINDEVICE, Address_Table), action,
                 offsetof(SWITCH_COMMUNICATETASK, Value_OriginDevice));
    }
    return 0;
}
