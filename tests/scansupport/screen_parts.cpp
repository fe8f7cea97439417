/*
 * Each builder appends one record, field by field, to a Part (or to a plain Writer for an action)
 * and returns the finished bytes, so nothing is kept between calls. The order of the writer calls
 * is the format: a field added, dropped or moved shifts everything behind it. Inner pieces are
 * built first: an action goes into SwitchPart::action, key records into keyboard_part(). They must
 * use the same DevForm as the outer record, because they are copied in as finished bytes.
 */
#include "screen_parts.h"

namespace screenfile {

namespace {

// Data formats after which a record holds the scaling byte, and those of
// them that also hold the minus-sign byte.
bool has_scaling(uint8_t format) {
    switch (format) {
    // 0x30 and 0x34 are the characters '0' and '4' of the security fields; '1', '2', '3' and '5'
    // take the default and get no scaling byte, as does FORMAT_TEXT.
    case 0x01: case 0x11: case 0x81: case 0x91: case 0x02: case 0x12: case 0x03: case 0x30: case 0x34:
        return true;
    default:
        return false;
    }
}
// Asked only once has_scaling() is true, so both formats must stay in that list too, or their
// minus-sign byte would not be written.
bool has_minus_mode(uint8_t format) { return format == 0x11 || format == 0x91; }

// Replace modes of lamps and messages: on/off by a bit device, or the
// picture of the device's value.
constexpr uint8_t REPLACE_ON_OFF = 0x01;
constexpr uint8_t REPLACE_DIRECT = 0x03;

}  // namespace

// The result's x2 and y2 are sizes less one, not a corner: x 10, top 20, 100 x 30 gives {10, 49,
// 99, 29}.
Box display_area(int x, int top, int w, int h) {
    return Box{int16_t(x), int16_t(top + h - 1), int16_t(w - 1), int16_t(h - 1)};
}

// The underscore fills the byte that is not text, and the name length counts it: "MENU" becomes 5
// bytes.
Bytes binding(const std::string& text) {
    const std::string t = "_" + text;
    return Bytes(t.begin(), t.end());
}

// High byte first: screen 0x1234 gives 07 12 34 00. The casts are required, since a braced list
// rejects narrowing from int.
Bytes to_screen(uint16_t screen) { return {ACTION_SCREEN, uint8_t(screen >> 8), uint8_t(screen & 0xFF), 0}; }
Bytes system_function() { return {ACTION_SYSTEM, 0, 0, 0}; }
Bytes previous_screen() { return {ACTION_PREVIOUS}; }
Bytes plc_monitor_key() { return {ACTION_PLC_MONITOR}; }
Bytes login_key(uint8_t login_number) { return {ACTION_LOGIN, login_number}; }
Bytes change_password_key(uint8_t screen) { return {ACTION_CHANGE_PASSWORD, screen}; }

Bytes alternate(DevForm form, const Dev& d) {
    Writer w(form);
    w.u8(ACTION_ALTERNATE).dev(d);
    return w.bytes();
}

Bytes word_set(DevForm form, const Dev& d, uint16_t value) {
    Writer w(form);
    w.u8(ACTION_WORD_SET).dev(d).u16(value);
    return w.bytes();
}

Bytes key_code(uint8_t code) { return {ACTION_KEY, code}; }

Bytes switch_part(DevForm form, const SwitchPart& s) {
    Part p(PART_SWITCH, form);
    p.u16(s.number).u8(unsigned(s.name.size())).raw(s.name).u8(0);  // no picture change
    // No length or count goes ahead of the action; an empty one would leave the interlock byte
    // where the action code belongs.
    p.raw(s.action);
    p.u8(0);  // no interlock
    // The touch area is top-left and bottom-right, both inclusive: x 10 with w 100 ends at 109.
    // The display area below describes the same rectangle by its bottom edge and reduced sizes.
    p.u8(1).u16(uint16_t(s.x)).u16(uint16_t(s.y)).u16(uint16_t(s.x + s.w - 1)).u16(uint16_t(s.y + s.h - 1));
    p.u8(0).u8(0).u8(s.beep ? 1 : 0);  // always shown, no reverse on touch, sound
    p.reverse_normal(0).reverse_condition(0);
    p.u8(s.security).u8(s.denial);
    p.display_not(0, display_area(s.x, s.y, s.w, s.h), s.picture_bytes);
    return p.end();
}

Bytes data_part(DevForm form, const DataPart& d) {
    Part p(PART_DATA, form);
    p.u16(d.number).u8(unsigned(d.name.size())).raw(d.name).u8(0);
    // Keyboard 2 with masking gives 0x20 | 0x04 = 0x24. The number has to fit four bits.
    p.u8(d.digits).u8(d.input).u8((unsigned(d.keyboard) << 4) | (d.masked ? CONDITION_MASKED : 0u)).u8(0);
    // font() has no cell size to write, so d.font can't be 0x40 or 0x41; those kinds need
    // font_cell().
    p.font(d.font, d.font_size).u8(d.decimals).u8(d.zero_suppress ? 0x80 : 0).u8(d.format);
    if (has_scaling(d.format)) {
        p.u8(0);  // no scaling
        if (has_minus_mode(d.format)) p.u8(0);
    }
    p.dev(d.dev);
    // The flag decides whether three more colour bytes follow, so it and the condition below must
    // agree.
    p.u8(0).rgb(d.text).u8(d.has_back ? 1 : 0);
    if (d.has_back) p.rgb(d.back);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);  // security
    p.u8(0);        // always shown
    p.u8(0);        // no frame
    p.u16(uint16_t(d.x)).u16(uint16_t(d.bottom));
    return p.end();
}

// Follows the field order of switch_part() with an empty name and a key code as the action.
Bytes key_part(DevForm form, uint8_t code, int x, int y, int w, int h, uint32_t picture_bytes, uint16_t number) {
    Part p(PART_SWITCH, form);
    p.u16(number).u8(0).u8(0);
    p.raw(key_code(code));
    p.u8(0);
    p.u8(1).u16(uint16_t(x)).u16(uint16_t(y)).u16(uint16_t(x + w - 1)).u16(uint16_t(y + h - 1));
    p.u8(0).u8(0).u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_not(0, display_area(x, y, w, h), picture_bytes);
    return p.end();
}

Bytes keyboard_part(DevForm form, uint16_t number, bool always_shown, int x, int y, int w, int h,
                    const std::vector<Bytes>& keys) {
    Part p(PART_KEYBOARD, form);
    p.u16(number).u8(2).text("KB").u8(0).u8(always_shown ? 1 : 0).u8(4).u8(3).u8(1);
    p.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u16(0).u8(0).u8(0);  // colours the tool keeps, security
    // Written as passed, without the conversions of display_area(), so the caller gives the corner
    // and sizes in the record's own form.
    p.u16(uint16_t(x)).u16(uint16_t(y)).u16(uint16_t(w)).u16(uint16_t(h)).u8(1);
    // Collected separately because the group's length stands ahead of the keys. The 5 added to it
    // equals the 4 length bytes plus the count byte: 80 bytes of keys give 85.
    Writer group(form);
    for (const Bytes& k : keys) group.raw(k);
    p.u32(uint32_t(group.size() + 5)).u8(unsigned(keys.size())).raw(group.bytes());
    return p.end();
}

Bytes lamp_part(DevForm form, uint16_t number, const Dev& bit, int x, int y, int w, int h, uint32_t on_bytes,
                uint32_t off_bytes) {
    Part p(PART_LAMP, form);
    p.u16(number).u8(0).u8(0).u8(REPLACE_ON_OFF);
    p.dev(bit).u8(0);
    p.u8(0);  // always shown
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_onoff(0, display_area(x, y, w, h), on_bytes, off_bytes);
    return p.end();
}

Bytes message_part(DevForm form, uint16_t number, const Dev& word, int x, int y, int w, int h,
                   const std::vector<uint32_t>& picture_bytes) {
    Part p(PART_LAMP, form);
    p.u16(number).u8(0).u8(0).u8(REPLACE_DIRECT);
    // Unlike the on/off form, the picture count precedes the device. It comes from the same vector
    // as the lengths, so the two can't disagree: three lengths serve values 0 to 2.
    p.u16(unsigned(picture_bytes.size())).dev(word).u8(0);
    p.u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_direct(0, display_area(x, y, w, h), picture_bytes);
    return p.end();
}

Bytes bar_graph_part(DevForm form, uint16_t number, const Dev& value, const Dev& maximum, const Box& area) {
    Part p(37, form);
    p.u16(number).u8(2).text("BG").u8(0).u8(0).dev(value).u8(0x01);
    // Each limit starts with a byte telling its kind: 0 here precedes a device, whose size depends
    // on the form, and 8 a 16-bit constant.
    p.u8(0).dev(maximum);  // maximum: a word
    p.u8(8).u16(0);        // minimum: 0
    p.u8(0).u8(3).rgb({1, 1, 1}).rgb({2, 2, 2}).rgb({3, 3, 3});
    p.reverse_normal(0).reverse_condition(0, Condition{});
    p.u8(0);               // no value text
    p.u8(0).u8(0).u8(0);   // security, unused, no frame
    p.box(area);
    return p.end();
}

Bytes list_part(DevForm form, uint16_t number, uint8_t rows, int x, int bottom, int w, int h, const Rgb& frame,
                const Rgb& back) {
    Part p(PART_LIST, form);
    p.u16(number).u8(2).text("FL").u8(0).u8(0);
    p.u8(0).u16(1).u8(1).u8(0).u8(7);  // group 0, one point, date format 1, no time column, all events
    for (int c = 0; c < 3; ++c) p.rgb(frame);
    p.rgb(back);
    for (int b = 0; b < 3; ++b) p.u16(0).u16(0);  // no event captions
    p.u8(0);
    p.fill(18 * 3, 'e');
    p.u8(0).u8(0);
    p.u8(20).u8(rows).u8(1).u8(2).u8(0).u8(0).u8(0).u8(2).rgb(frame);
    // The bottom edge and full sizes go in directly: h 60 is written as 60, where display_area()
    // would give 59.
    p.u8(0).u16(uint16_t(x)).u16(uint16_t(bottom)).u16(uint16_t(w)).u16(uint16_t(h)).u8(0);
    p.u32(0).u16(0).u16(0).u8(1).u16(0x0001);
    p.u8(0).u8(1).text("m");
    p.u16(0);
    return p.end();
}

Bytes list_key_part(DevForm form, uint8_t code, int x, int y, int w, int h, uint32_t picture_bytes) {
    Part p(PART_SWITCH, form);
    p.u16(0).u8(2).text("LK").u8(0);
    // Takes the place of a switch action: code 26 gives 1A 00 00. The list must have been built
    // with number 0 to be the one addressed.
    p.u8(code).u16(0);  // the list code, for list part 0
    p.u8(0);            // no interlock
    p.u8(1).u16(uint16_t(x)).u16(uint16_t(y)).u16(uint16_t(x + w - 1)).u16(uint16_t(y + h - 1));
    p.u8(0).u8(0).u8(0);  // always shown, no reversal on touch, no sound
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);  // no security
    p.display_not(0, display_area(x, y, w, h), picture_bytes);
    return p.end();
}

}  // namespace screenfile
