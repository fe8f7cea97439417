// Keyboard parts: decoding of the record and the entries of its keys.
#include "compiler/keyboard_part.h"

#include <cstddef>
#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/rect_geometry.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_common.h"
#include "scan/scan_switch.h"
#include "store/machine_config.h"

namespace {
// Decodes a keyboard record and appends the scan entries of its keys. Analysis_keyboard reads the
// head, then walks groups and keys, decoding each key into the one record inside keyboard_work.
// Make_Scantable_Kybd copies that record, shifts the copy to the keyboard's place and appends
// group change, rectangle, touch, action, optional reversal, drawing and optional sound. Entries
// land at NexttableAddress, so the order of calls is their order in the table. Links to entries
// built later are patched in afterwards, and whether the keyboard counts is settled after its last
// key.
constexpr uint8_t KEY_DRAW_ALWAYS = 0x11;  // key of a permanently shown keyboard
constexpr uint8_t KEY_DRAW_INPUT = 0x12;   // key of a keyboard shown for input
constexpr uint8_t KEY_SECURITY_MASK = 0x0F;
constexpr uint8_t SWITCH_SOUND_FLAG = 0x01;  // configuration and key
constexpr uint8_t KEY_CODE_15 = 15;          // stored as BS
constexpr uint8_t KEY_CODE_ENTER = 13;
constexpr uint8_t STATUS_TOUCH_OFFSET = offsetof(SWITCH_DRAWINGTASK, Status_Touch);

// The keyboard being compiled: a key's switch record is large, and one
// compile runs at a time.
KEYBOARD keyboard_work;

// At link_offset lie four little-endian bytes of link, then one byte with the offset of the field
// in the target. A null entry or target is passed over, which covers a key without reversal.
void link_entry(uchar* entry, size_t link_offset, const uchar* target, uint8_t write) {
    if (entry == nullptr || target == nullptr) return;
    put_le32(entry + link_offset, uint32_t(scantable_link(target)));
    entry[link_offset + 4] = write;
}

// The enter key of the PLC-monitor screens that take a password or value
// sounds through its own handler.
bool is_silent_enter(const CUSTOM_SWITCH* key) {
    const uint16_t scr = curr_screen.screen_no;
    return key->mode_movement[0].code_character == KEY_CODE_ENTER && (scr == 0xE50C || scr == 0xE50D || scr == 0xE513);
}

// Key coordinates are relative to the keyboard's corner. Corner x 100 turns a touch range of 10 to
// 59 into 110 to 159. A negative corner works by wrap-around: -5 becomes 65531, and 20 + 65531
// comes out as 15.
void move_key_into_keyboard(CUSTOM_SWITCH* key, const POINTSIZE& corner) {
    COORDINATES_REAL& t = key->attribute_touchsw.touchswitch;
    const auto x = uint16_t(corner.leftbottom.x);
    const auto y = uint16_t(corner.leftbottom.y);
    t.Startx = uint16_t(t.Startx + x);
    t.Endx = uint16_t(t.Endx + x);
    t.Starty = uint16_t(t.Starty + y);
    t.Endy = uint16_t(t.Endy + y);
    COORDINATES_SIZE& a = key->display_data.header.part_area;
    a.Startx = uint16_t(a.Startx + x);
    a.Starty = uint16_t(a.Starty + y);
}
}  // namespace

// Address_Table first points at the entry right behind this one; Make_Scantable_Kybd later
// redirects it to the drawing and fills in the group links and their number.
uchar* Make_Scantable_Keyboard_Groupchange(uint16_t no_part, uint8_t no_group) {
    KEYBOARD_CHANGEGROUP e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_ACTIVE | SCAN_EXTEND, EXT_CHANGE_GROUP,
                                FUNC_KEYBOARD_CHANGEGROUP};
    e.No_Parts = uint8_t(no_part);
    e.No_Group = no_group;
    e.Address_Table = int32_t(scantable_link(NexttableAddress) + int32_t(sizeof e));
    e.Address_Write = 0;
    return append_scantable_entry(&e, sizeof e);
}

uchar* Make_Scantable_key_set_rect(const KEYBOARD* stdata) {
    POINTSIZE ps = stdata->pointsize;
    if (is_vertical()) {
        // The old values are kept because the fields are overwritten one by one. With lcd_width
        // 480, corner (100, 50) and size 200 x 80 become corner (429, 300) and size 80 x 200.
        const POINTSIZE land = ps;
        ps.leftbottom.x = short(model::lcd_width - 1 - land.leftbottom.y);
        ps.leftbottom.y = short(land.leftbottom.x + land.size.width);
        ps.size.width = land.size.height;
        ps.size.height = land.size.width;
    }
    KEYBOARD_SET_RECT e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_KEYBOARD_SET_RECT};
    revise_rect_outside__(pointsize_to_rect(&ps), &e.Rect);
    return append_scantable_entry(&e, sizeof e);
}

uchar* Make_Scantable_Keyboard_Exec(const KEYBOARD* stdata, uint8_t /*no_group*/, uint16_t /*no_keyboard*/) {
    // Taken from the decoded record, not the shifted copy, as no coordinates are needed here.
    const MODE_MOVEMENT& m = stdata->group_attribute.key_attribute.mode_movement[0];
    KEYBOARD_EXEC e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_KEYBOARD_EXEC};
    e.Number_Of_Group = stdata->number_of_group;
    e.Mode_Movement = m.mode_movement_code;
    // The action code decides what the one byte means: a character, or else the low seven bits of
    // the group number, so that 0x83 gives 3.
    if (m.mode_movement_code == KEY_ACT_CHARACTER) {
        e.Code_Depend_Movemode = m.code_character == KEY_CODE_15 ? 8 : m.code_character;
    } else {
        e.Code_Depend_Movemode = uint8_t(m.no_group & 0x7F);
    }
    return append_scantable_entry(&e, sizeof e);
}

int Make_Scantable_Kybd(KEYBOARD* stdata, BASESCREEN* basescreen, uint8_t no_group, uint16_t no_keyboard,
                        PARTBITADDRESS* bitaddress, CUSTOM_SWITCH* work_sw) {
    // The drawing entry may fail after several entries are already in the table; winding back to
    // this address removes them all.
    uchar* const first = NexttableAddress;
    // The shift is made on a copy because a following key without a touch area of its own inherits
    // the decoded one. Shifted in place by 100, an area at 10 would reach that key as 110 and end
    // up at 210.
    std::memcpy(work_sw, &stdata->group_attribute.key_attribute, sizeof *work_sw);
    move_key_into_keyboard(work_sw, stdata->pointsize);
    const uint8_t draw_type = stdata->keyboard_onoff == 1 ? KEY_DRAW_ALWAYS : KEY_DRAW_INPUT;

    int links = 0;
    uchar* group = Make_Scantable_Keyboard_Groupchange(stdata->no_part, no_group);
    auto add_group_link = [&](const uchar* target) {
        // links counts only what was written, so a missing target leaves no gap in the list; links
        // past KEY_GROUP_LINK_MAX are dropped.
        if (group == nullptr || target == nullptr || links >= KEY_GROUP_LINK_MAX) return;
        put_le32(group + offsetof(KEYBOARD_CHANGEGROUP, Address_Table_group) + 4 * size_t(links),
                 uint32_t(scantable_link(target)));
        ++links;
    };
    add_group_link(Make_Scantable_key_set_rect(stdata));
    add_group_link(Make_Scantable_Switch_Touchonoff_(1, work_sw, SWITCH_TYPE_KEY, 0, 0));
    // Its address is not linked anywhere, so its place right behind the touch-on entry matters:
    // append nothing between the two.
    Make_Scantable_Keyboard_Exec(stdata, no_group, no_keyboard);

    uchar* reversal_off = nullptr;
    uchar* reversal_on = nullptr;
    // The pair is built with its links open, since the drawing it acts on does not exist yet.
    if (work_sw->attribute_reversal.reversalattribute != 0) {
        reversal_off = Make_Scantable_Switch_Touchonoff_(0, work_sw, SWITCH_TYPE_KEY, 0, 0);
        add_group_link(reversal_off);
        reversal_on = Make_Scantable_Switch_Touchonoff_(1, work_sw, SWITCH_TYPE_KEY, 0, 0);
        add_group_link(reversal_on);
    }
    uchar* drawing = Make_Scantable_Switch_Draw(basescreen, work_sw, draw_type, bitaddress);
    if (drawing == nullptr) {
        // Outside the canvas (or no room): the key has no entries.
        NexttableAddress = first;
        return 0;
    }
    // All three links write to Status_Touch of the drawing and have to wait until its address is
    // known.
    link_entry(reversal_off, SWITCH_ON_OFF_HEAD_BYTES, drawing, STATUS_TOUCH_OFFSET);
    link_entry(reversal_on, SWITCH_ON_OFF_HEAD_BYTES, drawing, STATUS_TOUCH_OFFSET);
    link_entry(group, offsetof(KEYBOARD_CHANGEGROUP, Address_Table), drawing, STATUS_TOUCH_OFFSET);

    // Bit 0 must be set in both the configuration and the key: swsound 0x03 passes, 0x02 does not.
    // The sound entry follows a touch-on entry of its own.
    if ((machine_config.various_config.flags & SWITCH_SOUND_FLAG) != 0 && (work_sw->swsound & SWITCH_SOUND_FLAG) != 0 &&
        !is_silent_enter(work_sw)) {
        add_group_link(Make_Scantable_Switch_Touchonoff_(1, work_sw, SWITCH_TYPE_KEY, 0, 0));
        SWITCH_SOUND s{};
        s.Scan_Header = SCAN_HEADER{int16_t(sizeof s), SCAN_DRAWTASK, 0, FUNC_SWITCH_SOUND};
        s.show_status = 1;
        append_scantable_entry(&s, sizeof s);
    }
    if (stdata->keyboard_onoff == 1 && no_group == 0) always_keyboard_num = uint8_t(stdata->no_part);
    // Written last because the sound above may have added a link.
    if (group != nullptr) group[offsetof(KEYBOARD_CHANGEGROUP, Number_Address_Table)] = uint8_t(links);
    return 0;
}

// The result is 0 even on failure. The outcome is in length->keyboard and *flag_maketable, cleared
// first so that an early return leaves both at 0; *len_part is written only once the head has been
// read.
int Analysis_keyboard(uchar* format, LEN_ANALYSIS* length, BASESCREEN* base, CUSTOM_SWITCH* work_sw,
                      uint32_t* len_part, PARTBITADDRESS* bitaddress, uint8_t* flag_maketable) {
    KEYBOARD& kb = keyboard_work;
    // Without this, fields that a key record does not carry would come from the keyboard compiled
    // before.
    std::memset(&kb, 0, sizeof kb);
    length->keyboard = 0;
    *flag_maketable = 0;
    DWORD cnt = 1;
    uint16_t x = 0, y = 0, w = 0, h = 0;
    uint8_t security = 0;
    const uchar* rgb = nullptr;
    // The order of the calls is the layout of the head. The name is skipped with one byte more
    // than its length, so byte_partname 8 skips 9.
    if (!take_be32(format, &cnt, &kb.byte_part) || !take_be16(format, &cnt, &kb.no_part) ||
        !take_u8(format, &cnt, &kb.byte_partname) || !skip_analysis_bytes(format, &cnt, kb.byte_partname + 1u) ||
        !take_u8(format, &cnt, &kb.keyboard_onoff) || !take_u8(format, &cnt, &kb.number_of_key_vertical) ||
        !take_u8(format, &cnt, &kb.number_of_key_horizontal) || !take_u8(format, &cnt, &kb.design_key) ||
        !take_span(format, &cnt, 6, &rgb) || !skip_analysis_bytes(format, &cnt, 2) ||
        !take_u8(format, &cnt, &security) || !skip_analysis_bytes(format, &cnt, 1) || !take_be16(format, &cnt, &x) ||
        !take_be16(format, &cnt, &y) || !take_be16(format, &cnt, &w) || !take_be16(format, &cnt, &h) ||
        !take_u8(format, &cnt, &kb.number_of_group))
        return 0;
    *len_part = kb.byte_part;
    kb.color_character = RGB{rgb[0], rgb[1], rgb[2]};
    kb.color_key = RGB{rgb[3], rgb[4], rgb[5]};
    // The level is the low four bits: 0x25 gives 5.
    kb.security_info.level_security_display = security & KEY_SECURITY_MASK;
    kb.pointsize = POINTSIZE{POINT{short(x), short(y)}, SIZE{short(w), short(h)}};

    // Keyboards past the 8 a screen can hold are compiled (the keys keep
    // the bitmap directory in step) and then dropped.
    const bool numbered = kb.no_part < KEYBOARD_PART_MAX;
    // With the security setting at 0 the level does not matter; otherwise a panel at level 2 does
    // not show a keyboard of level 3. The keys of such a keyboard are still walked and compiled.
    const bool shown = numbered && (machine_config.security_config.setting == 0 ||
                                    machine_info.security_level >= kb.security_info.level_security_display);
    if (shown) is_enable_keyboard[kb.no_part] = 1;

    for (int g = 0; g < kb.number_of_group; ++g) {
        if (!take_be32(format, &cnt, &kb.group_attribute.byte_group) ||
            !take_u8(format, &cnt, &kb.group_attribute.number_of_keyboard))
            return 0;
        for (int k = 0; k < kb.group_attribute.number_of_keyboard; ++k) {
            CUSTOM_SWITCH& key = kb.group_attribute.key_attribute;
            LEN_ANALYSIS key_length{};
            // Cleared ahead of the decoding so that the test below sees this key's refusal only.
            clear_analysis_record_refused();
            Analysis_custom_switch(format + cnt, &key_length, &key);
            // An overrun gives up the rest of the keyboard, while a refused value costs just the
            // one key.
            if (is_analysis_overrun()) return 0;
            if (is_analysis_record_refused()) {
                // A key holding a value the panel refuses is left out; the
                // keyboard keeps its other keys.
                clear_analysis_record_refused();
                key.refused = 1;
                count_analysis_left_out();
            }
            // A left-out key with number_of_replace 4 steps the counter by 4, one with 0 by 1.
            if (key.refused == 0) {
                Make_Scantable_Kybd(&kb, base, uint8_t(g), uint16_t(k), bitaddress, work_sw);
            } else {
                // A key left out still steps the directory past its bitmaps.
                counter_analysis_part =
                    uint16_t(counter_analysis_part + (key.replace_condition.number_of_replace != 0
                                                          ? key.replace_condition.number_of_replace
                                                          : 1));
            }
            // The step uses the length the key record states, not key_length, so the walk does not
            // depend on how much the decoder consumed.
            if (!skip_analysis_bytes(format, &cnt, key.byte_part + PART_HEAD_BYTES)) return 0;
        }
    }
    // The record is consumed by the length its head frames; keys that run
    // past that frame make the keyboard malformed, and it is dropped.
    const uint64_t framed = PART_HEAD_BYTES + uint64_t(kb.byte_part);
    // The keys may end before the frame does; the remaining bytes are then stepped over. The sum
    // is 64 bits wide so that a byte_part near the 32-bit limit cannot wrap.
    const bool inside = cnt <= framed && check_analysis_read(format, framed);
    // Takes back the flag set before the keys were walked. shown implies a number below
    // KEYBOARD_PART_MAX, which keeps the index in range.
    if (!inside && shown) is_enable_keyboard[kb.no_part] = 0;
    // The keys are compiled before this verdict, so the number may already be stored; it is reset
    // when it matches a keyboard being dropped.
    if ((!shown || !inside) && always_keyboard_num == kb.no_part) always_keyboard_num = NO_KEYBOARD;
    // A malformed keyboard reports the bytes the walk covered instead of the frame its head
    // claims.
    length->keyboard = inside ? DWORD(framed) : cnt;
    *flag_maketable = shown && inside ? 1 : 0;
    return 0;
}
