// Keyboard records compiled into their key runs, worked out from the
// record and entry layouts: per key a group change (34 bytes), the
// keyboard area, the key's touch-on and its action, the reversal touch
// entries, the drawing entry and the key-sound pair.
#include <algorithm>
#include <cstring>

#include "compiler/keyboard_part.h"
#include "kernel/endian.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "switches/switch_fixture.h"

namespace {

// Sizes for a key with one picture and one link. A touch entry is a 23-byte head plus 5 bytes per
// link: a 4-byte distance and the status byte that the reversal test reads at head + 4. One link
// therefore makes 28 bytes.
constexpr long kKbDraw = 32 + 22 + kSwShort;  // one picture
constexpr long kKbTouch = 23 + 5;             // one link
constexpr uint8_t kStatusTouch = 25;

// A key: a switch record whose one action is a keyboard action.
sf::Bytes key_record(uint8_t action, uint8_t code, uint8_t reverse = 0, uint8_t sound = 0) {
    SwitchRecord r;
    r.actions = {action, code};
    // The touch box is given by two corners and the area by a corner and a size, and both describe
    // the same square: 10 + 39 = 49 across and 59 - 39 = 20 up. A change to one box needs the
    // matching change in the other.
    r.touch = sf::Box{10, 20, 49, 59};
    r.area = sf::Box{10, 59, 39, 39};
    r.reverse_on_touch = reverse;
    r.sound = sound;
    return switch_record(r);
}

// Inputs for one keyboard record. The defaults give keyboard 0, not always shown and visible at
// security level 0. The point (x, y) is the lower left corner, so the height is counted upwards
// from y. The outer vector of groups holds the groups, the inner one the encoded keys of each
// group.
struct KeyboardRecord {
    uint16_t number = 0;
    uint8_t onoff = 0;
    uint8_t security = 0;
    uint16_t x = 100, y = 300, w = 200, h = 150;
    std::vector<std::vector<sf::Bytes>> groups;
};

sf::Bytes keyboard_record(const KeyboardRecord& k) {
    sf::Part p(PART_KEYBOARD, kSwForm);
    p.u16(k.number).u8(2).text("KB").u8(0).u8(k.onoff).u8(4).u8(3).u8(1);
    p.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u16(0).u8(k.security).u8(0);
    p.u16(k.x).u16(k.y).u16(k.w).u16(k.h).u8(uint8_t(k.groups.size()));
    for (const auto& g : k.groups) {
        // The keys are gathered in a writer of their own because the group's length goes out ahead
        // of them.
        sf::Writer keys(kSwForm);
        for (const auto& key : g) keys.raw(key);
        // The group length counts itself and the key count: 4 + 1 bytes on top of the keys, hence
        // the + 5.
        p.u32(uint32_t(keys.bytes().size() + 5)).u8(uint8_t(g.size())).raw(keys.bytes());
    }
    return p.end();
}

class KeyboardCompileTest : public SwitchTest {
protected:
    // The base fixture is set up first, then the keyboard state is reset and security is put at
    // level 0. Tests that raise the security settings rely on this reset, as TearDown does not
    // undo them.
    void SetUp() override {
        SwitchTest::SetUp();
        init_keyboard_doc();
        machine_config.security_config.setting = 0;
        machine_info.security_level = 0;
    }
    void TearDown() override {
        // The portrait test sets this global, and the other tests count on landscape coordinates.
        is_vertical_type = FALSE;
        SwitchTest::TearDown();
    }
    int compile_keyboard(const KeyboardRecord& k, uint16_t scr = 1) {
        return compile_parts({keyboard_record(k)}, scr, 8);
    }
    static uchar* at(const ScanEntry& e) { return scan_at(e.offset); }
    // The group link i of a group-change entry, as the distance to it.
    static long group_link(const ScanEntry& e, int i) {
        // Address_Table_group is a table of 4-byte links, so link i lies 4 * i bytes behind its
        // start.
        return entry_link(at(e), offsetof(KEYBOARD_CHANGEGROUP, Address_Table_group) + 4 * size_t(i));
    }
};

// Offset of an entry from another, as links are compared.
long dist(const ScanEntry& from, const ScanEntry& to) { return long(to.offset) - long(from.offset); }

TEST_F(KeyboardCompileTest, OneKeyRunPerKeyInTableOrder) {
    KeyboardRecord k;
    k.groups = {{key_record(0x20, '4'), key_record(0x21, 0x81)}};
    ASSERT_EQ(compile_keyboard(k), OK);
    const auto e = screen_entries();
    // Two keys without reversal or sound give 5 entries each. Key k starts at entry 5 * k, so the
    // actions of the two keys are entries 3 and 8.
    ASSERT_EQ(e.size(), 10u);
    for (int key = 0; key < 2; ++key) {
        SCOPED_TRACE(key);
        const ScanEntry* run = &e[size_t(5 * key)];
        EXPECT_EQ(run[0].tbl_bytes, 34);
        EXPECT_EQ(run[0].tbl_attr, SCAN_ACTIVE | SCAN_EXTEND);
        EXPECT_EQ(run[0].ext_attr, EXT_CHANGE_GROUP);
        EXPECT_EQ(run[0].func_code, FUNC_KEYBOARD_CHANGEGROUP);
        // The expected entry borrows the actual offset, so the comparison covers only size,
        // attributes and function code. Placement is checked through the links below.
        EXPECT_EQ((ScanEntry{run[1].offset, 14, SCAN_DRAWTASK, 0, FUNC_KEYBOARD_SET_RECT}), run[1]);
        // A key's touch entry starts inactive: the group change switches it on.
        EXPECT_EQ((ScanEntry{run[2].offset, int16_t(kKbTouch), SCAN_TOUCH_ON, 0, FUNC_SWITCH_TOUCH_ON}), run[2]);
        EXPECT_EQ((ScanEntry{run[3].offset, 9, SCAN_DRAWTASK, 0, FUNC_KEYBOARD_EXEC}), run[3]);
        EXPECT_EQ((ScanEntry{run[4].offset, int16_t(kKbDraw), SCAN_DRAWTASK, 0, FUNC_SWITCH_DRAWING}), run[4]);

        const uchar* group = at(run[0]);
        EXPECT_EQ(group[offsetof(KEYBOARD_CHANGEGROUP, No_Parts)], 0);
        EXPECT_EQ(group[offsetof(KEYBOARD_CHANGEGROUP, No_Group)], 0);
        // The drawing entry has a link field of its own. The group links hold only the keyboard
        // area and the touch-on, which is why their count is 2.
        EXPECT_EQ(entry_link(group, offsetof(KEYBOARD_CHANGEGROUP, Address_Table)), dist(run[0], run[4]));
        EXPECT_EQ(group[offsetof(KEYBOARD_CHANGEGROUP, Address_Write)], kStatusTouch);
        EXPECT_EQ(group[offsetof(KEYBOARD_CHANGEGROUP, Number_Address_Table)], 2);
        EXPECT_EQ(group_link(run[0], 0), dist(run[0], run[1]));
        EXPECT_EQ(group_link(run[0], 1), dist(run[0], run[2]));
        // The touch-on queues the key's action behind it.
        EXPECT_EQ(entry_link(at(run[2]), SWITCH_ON_OFF_HEAD_BYTES), dist(run[2], run[3]));
        EXPECT_EQ(at(run[2])[offsetof(SWITCH_ON_OFF, Switch_Type)], SWITCH_TYPE_KEY);
        EXPECT_EQ(at(run[3])[offsetof(KEYBOARD_EXEC, Number_Of_Group)], 1);
    }
    EXPECT_EQ(at(e[3])[offsetof(KEYBOARD_EXEC, Mode_Movement)], KEY_ACT_CHARACTER);
    EXPECT_EQ(at(e[3])[offsetof(KEYBOARD_EXEC, Code_Depend_Movemode)], '4');
    EXPECT_EQ(at(e[8])[offsetof(KEYBOARD_EXEC, Mode_Movement)], KEY_ACT_CHANGE_GROUP);
    // Code 0x81 of the group-change key is stored as 1, without its top bit, while the character
    // '4' above goes through unchanged.
    EXPECT_EQ(at(e[8])[offsetof(KEYBOARD_EXEC, Code_Depend_Movemode)], 1);
    // The keyboard's area: corner (100, 300), 200 by 150, in canvas
    // coordinates.
    RECT r;
    // The rectangle is copied out because an entry is a plain byte run, with no promise that its
    // fields are aligned for direct access.
    std::memcpy(&r, at(e[1]) + offsetof(KEYBOARD_SET_RECT, Rect), sizeof r);
    // The canvas margin of 8 is added to both axes: 100 + 8 = 108 and 300 + 8 = 308. The right
    // edge is 108 + 200 = 308, and the top is 308 - 150 = 158 because y grows downwards.
    EXPECT_EQ(r.leftbottom.x, 108);
    EXPECT_EQ(r.leftbottom.y, 308);
    EXPECT_EQ(r.righttop.x, 308);
    EXPECT_EQ(r.righttop.y, 158);
    // The key's touch area moved by the keyboard's corner.
    SWITCH_ON_OFF t;
    // Only the head is copied, so nothing behind it in t may be read.
    std::memcpy(&t, at(e[2]), SWITCH_ON_OFF_HEAD_BYTES);
    EXPECT_EQ(t.Coordinates_Real.start.x, 10 + 100 + 8);
    EXPECT_EQ(t.Coordinates_Real.start.y, 20 + 300 + 8);
    EXPECT_EQ(is_enable_keyboard[0], 1);
    // The keyboard is enabled, but with onoff at 0 it does not become the always-shown one.
    EXPECT_EQ(always_keyboard_num, NO_KEYBOARD);
}

TEST_F(KeyboardCompileTest, KeyCode15IsStoredAsBackspace) {
    KeyboardRecord k;
    k.groups = {{key_record(0x20, 15)}};
    ASSERT_EQ(compile_keyboard(k), OK);
    const auto e = screen_entries();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(at(e[3])[offsetof(KEYBOARD_EXEC, Code_Depend_Movemode)], 8);
}

TEST_F(KeyboardCompileTest, ReversalAndSoundGiveFiveGroupLinks) {
    machine_config.various_config.flags = 0x01;
    KeyboardRecord k;
    k.groups = {{key_record(0x20, '1', 1, 1)}};
    ASSERT_EQ(compile_keyboard(k), OK);
    // Nine entries come out: the usual five, a touch-off and touch-on pair for the reversal, and a
    // touch-on with its sound entry.
    const auto e = screen_entries();
    ASSERT_EQ(scan_func_codes(e), (std::vector<uint16_t>{FUNC_KEYBOARD_CHANGEGROUP, FUNC_KEYBOARD_SET_RECT,
                                                         FUNC_SWITCH_TOUCH_ON, FUNC_KEYBOARD_EXEC,
                                                         FUNC_SWITCH_TOUCH_OFF, FUNC_SWITCH_TOUCH_ON,
                                                         FUNC_SWITCH_DRAWING, FUNC_SWITCH_TOUCH_ON, FUNC_SWITCH_SOUND}));
    const uchar* group = at(e[0]);
    EXPECT_EQ(group[offsetof(KEYBOARD_CHANGEGROUP, Number_Address_Table)], 5);
    // Entries 3, 6 and 8 are left out because other links reach them: the action from touch-on 2,
    // the drawing from the reversal entries, and the sound from touch-on 7.
    const int linked[] = {1, 2, 4, 5, 7};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(group_link(e[0], i), dist(e[0], e[size_t(linked[i])])) << i;
    // The reversal touch entries press and release the key's picture.
    for (int i : {4, 5}) {
        EXPECT_EQ(entry_link(at(e[size_t(i)]), SWITCH_ON_OFF_HEAD_BYTES), dist(e[size_t(i)], e[6]));
        EXPECT_EQ(at(e[size_t(i)])[SWITCH_ON_OFF_HEAD_BYTES + 4], kStatusTouch);
    }
    EXPECT_EQ(entry_link(at(e[7]), SWITCH_ON_OFF_HEAD_BYTES), dist(e[7], e[8]));
}

TEST_F(KeyboardCompileTest, EnterKeyOfMonitorPasswordScreensHasNoSound) {
    machine_config.various_config.flags = 0x01;
    KeyboardRecord k;
    // The flag and the sound byte are set as in the reversal test, where they produce a sound
    // pair. The plain count of five therefore shows that code 13 on screen 0xE513 is what drops
    // it.
    k.groups = {{key_record(0x20, 13, 0, 1)}};
    ASSERT_EQ(compile_keyboard(k, 0xE513), OK);
    EXPECT_EQ(screen_entries().size(), 5u);
}

TEST_F(KeyboardCompileTest, GroupsAreNumberedInRecordOrder) {
    KeyboardRecord k;
    k.number = 3;
    k.onoff = 1;
    k.groups = {{key_record(0x20, '1'), key_record(0x21, 1)}, {key_record(0x20, 'A'), key_record(0x21, 0)}};
    ASSERT_EQ(compile_keyboard(k), OK);
    const auto e = screen_entries();
    // Two groups of two keys at five entries per key make 20. Each key's run carries its own group
    // change, so the group number repeats for both keys of a group.
    ASSERT_EQ(e.size(), 20u);
    const uint8_t groups[] = {0, 0, 1, 1};
    for (int key = 0; key < 4; ++key) {
        const uchar* group = at(e[size_t(5 * key)]);
        EXPECT_EQ(group[offsetof(KEYBOARD_CHANGEGROUP, No_Parts)], 3);
        EXPECT_EQ(group[offsetof(KEYBOARD_CHANGEGROUP, No_Group)], groups[key]);
        // Number_Of_Group is the count of groups in the keyboard, 2 for every key here, whereas
        // No_Group above is the zero-based index.
        EXPECT_EQ(at(e[size_t(5 * key + 3)])[offsetof(KEYBOARD_EXEC, Number_Of_Group)], 2);
    }
    EXPECT_EQ(always_keyboard_num, 3);
    EXPECT_EQ(is_enable_keyboard[3], 1);
}

TEST_F(KeyboardCompileTest, HiddenBySecurityLeavesNoEntry) {
    machine_config.security_config.setting = 1;
    machine_info.security_level = 2;
    KeyboardRecord k;
    k.onoff = 1;
    k.security = 3;
    k.groups = {{key_record(0x20, '1')}};
    // Hiding is not an error: the compile still returns OK. Level 2 is below the required 3, so
    // even with onoff set the keyboard is neither enabled nor made the always-shown one.
    ASSERT_EQ(compile_keyboard(k), OK);
    EXPECT_TRUE(screen_entries().empty());
    EXPECT_EQ(is_enable_keyboard[0], 0);
    EXPECT_EQ(always_keyboard_num, NO_KEYBOARD);
    // Level 3 sees it.
    machine_info.security_level = 3;
    ASSERT_EQ(compile_keyboard(k), OK);
    EXPECT_EQ(screen_entries().size(), 5u);
    EXPECT_EQ(is_enable_keyboard[0], 1);
}

TEST_F(KeyboardCompileTest, KeyboardNumbersAbove7AreConsumedWithoutEntries) {
    KeyboardRecord k;
    k.number = 9;
    k.onoff = 1;
    k.groups = {{key_record(0x20, '1')}};
    // A switch follows the keyboard to show that the record was stepped over in full. If it were
    // not, this switch would not be found at its start.
    SwitchRecord after;
    after.actions = {0x08};
    ASSERT_EQ(compile_parts({keyboard_record(k), switch_record(after)}, 1, 8), OK);
    // Only the switch behind the keyboard is left.
    const auto codes = scan_func_codes(screen_entries());
    // Without this check an empty scan table would pass the loop below unnoticed.
    ASSERT_FALSE(codes.empty());
    for (uint16_t c : codes) {
        EXPECT_NE(c, FUNC_KEYBOARD_CHANGEGROUP);
        EXPECT_NE(c, FUNC_KEYBOARD_EXEC);
    }
    EXPECT_EQ(always_keyboard_num, NO_KEYBOARD);
    for (uint16_t f : is_enable_keyboard) EXPECT_EQ(f, 0);
}

TEST_F(KeyboardCompileTest, KeyboardAreaTurnsInPortrait) {
    is_vertical_type = TRUE;
    KEYBOARD kb{};
    // Width and height differ so that the turn shows: 200 by 100 becomes 100 by 200. The lower
    // edge is then at 200 + 8 = 208 and the top at 208 - 200 = 8.
    kb.pointsize = POINTSIZE{POINT{0, 0}, SIZE{200, 100}};
    uchar* e = Make_Scantable_key_set_rect(&kb);
    ASSERT_NE(e, nullptr);
    RECT r;
    std::memcpy(&r, e + offsetof(KEYBOARD_SET_RECT, Rect), sizeof r);
    // Corner (W - 1, 200), size 100 by 200, then the canvas margin.
    EXPECT_EQ(r.leftbottom.x, model::lcd_width - 1 + 8);
    EXPECT_EQ(r.leftbottom.y, 200 + 8);
    EXPECT_EQ(r.righttop.x, model::lcd_width - 1 + 100 + 8);
    EXPECT_EQ(r.righttop.y, 0 + 8);
}

// The record is consumed by the length its head states: padding behind the
// groups is stepped over, and keys that run past the frame drop the
// keyboard.
TEST_F(KeyboardCompileTest, RecordIsConsumedByItsFrame) {
    KeyboardRecord k;
    k.groups = {{key_record(0x20, '1')}};
    sf::Bytes padded = keyboard_record(k);
    padded.insert(padded.end(), {0, 0, 0});
    // The body length is a big-endian 32-bit value at bytes 1 to 4 of the record. It is raised by
    // 3 to take in the three zero bytes just appended, and written back high byte first.
    const uint32_t body = get_be32(padded.data() + 1) + 3;
    padded[1] = uint8_t(body >> 24);
    padded[2] = uint8_t(body >> 16);
    padded[3] = uint8_t(body >> 8);
    padded[4] = uint8_t(body);
    SwitchRecord after;
    after.actions = {0x08};
    ASSERT_EQ(compile_parts({padded, switch_record(after)}, 1, 8), OK);
    auto codes = scan_func_codes(screen_entries());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), FUNC_KEYBOARD_CHANGEGROUP), 1);
    // One drawing belongs to the key and one to the switch behind it, so a count of 2 proves that
    // reading resumed right after the padding.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), FUNC_SWITCH_DRAWING), 2);

    // A frame shorter than its keys.
    sf::Bytes cut = keyboard_record(k);
    // Only the stated length shrinks by 4. The bytes stay as they are, and the group's own length
    // now reaches past the end of the frame.
    const uint32_t short_body = get_be32(cut.data() + 1) - 4;
    cut[1] = uint8_t(short_body >> 24);
    cut[2] = uint8_t(short_body >> 16);
    cut[3] = uint8_t(short_body >> 8);
    cut[4] = uint8_t(short_body);
    // The first compile enabled keyboard 0. Without this reset the last check would see that old
    // flag instead of the outcome of the cut record.
    init_keyboard_doc();
    compile_parts({cut}, 1, 8);
    codes = scan_func_codes(screen_entries());
    EXPECT_EQ(std::count(codes.begin(), codes.end(), FUNC_KEYBOARD_CHANGEGROUP), 0);
    EXPECT_EQ(is_enable_keyboard[0], 0);
}

}  // namespace
