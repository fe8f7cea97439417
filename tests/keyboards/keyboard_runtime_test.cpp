// The keyboard entries at run time: the group change shows exactly the
// keys of the current keyboard and group (inert while no entry runs), a
// key's action passes its character on or selects another group, and the
// keyboard state is cleared by a screen change unless an entry goes on.
#include <algorithm>
#include <cstring>

#include "compiler/keyboard_part.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "scan/data_input.h"
#include "scan/keyboard_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_switch.h"
#include "scan/scanning.h"
#include "switches/switch_fixture.h"

namespace {

// The box sizes are one less than the pixel count, so both boxes cover 40 x 40 pixels. Reversal on
// touch and sound are switched on so that the key compiles to the touch entries that group_links()
// counts on.
sf::Bytes kb_key(uint8_t action, uint8_t code) {
    SwitchRecord r;
    r.actions = {action, code};
    r.touch = sf::Box{0, 0, 39, 39};
    r.area = sf::Box{0, 39, 39, 39};
    r.reverse_on_touch = 1;
    r.sound = 1;
    return switch_record(r);
}

// The keys go into a buffer of their own first, because their length is written in front of them.
// That length is the key bytes plus 5: the 4-byte length field itself and the key count byte.
sf::Bytes kb_record(uint16_t number, const std::vector<sf::Bytes>& keys) {
    sf::Part p(PART_KEYBOARD, kSwForm);
    p.u16(number).u8(0).u8(0).u8(0).u8(1).u8(1).u8(1);
    p.u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u16(0).u8(0).u8(0);
    p.u16(50).u16(250).u16(160).u16(120).u8(1);
    sf::Writer w(kSwForm);
    for (const auto& k : keys) w.raw(k);
    p.u32(uint32_t(w.bytes().size() + 5)).u8(uint8_t(keys.size())).raw(w.bytes());
    return p.end();
}

bool active(const uchar* entry) { return (entry[SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE) != 0; }

// Compiles keyboard 0 with two keys, the first passing '7' and the second selecting group 2. The
// tests call the entry functions directly on the compiled entries and steer them through global
// variables, so a test must set the globals it depends on.
class KeyboardRuntimeTest : public SwitchTest {
protected:
    void SetUp() override {
        SwitchTest::SetUp();
        // Must be FALSE before init_keyboard_doc(), which otherwise keeps the keyboard state of
        // the test before.
        input_data_change_screen = FALSE;
        init_keyboard_doc();
        machine_config.various_config.flags = 0x01;
        ASSERT_EQ(compile_parts({kb_record(0, {kb_key(0x20, '7'), kb_key(0x21, 0x82)})}, 1, 8), OK);
        entries = screen_entries();
        // Nine entries for each of the two keys. The tests address entries by index, so a
        // different count stops the test here.
        ASSERT_EQ(entries.size(), 18u);
    }
    void TearDown() override {
        // The flag is global and outlives the fixture.
        input_data_change_screen = FALSE;
        SwitchTest::TearDown();
    }
    uchar* at(size_t i) const { return scan_at(entries[i].offset); }
    // The entries a key's group change links: area, touch-on, the two
    // reversal touches and the sound touch.
    std::vector<size_t> group_links(size_t key) const {
        // Key 0 gives 1, 2, 4, 5 and 7. The gaps are entries the tests use directly: 0 is the
        // group change, 3 the key action and 6 the drawing.
        const size_t b = 9 * key;
        return {b + 1, b + 2, b + 4, b + 5, b + 7};
    }

    std::vector<ScanEntry> entries;
};

TEST_F(KeyboardRuntimeTest, CurrentKeyboardAndGroupShowTheKeys) {
    board_part_num = 0;
    group_num = 0;
    Now_Keyboard_No = 0;
    uchar* drawing = at(6);
    // Set beforehand so that the 0 expected below proves the group change resets the touch state.
    drawing[offsetof(SWITCH_DRAWINGTASK, Status_Touch)] = 1;
    change_group_board(at(0));
    EXPECT_TRUE(active(drawing));
    EXPECT_EQ(drawing[offsetof(SWITCH_DRAWINGTASK, Status_Touch)], 0);
    for (size_t i : group_links(0)) EXPECT_TRUE(active(at(i))) << i;
}

TEST_F(KeyboardRuntimeTest, WithoutAnEntryOnlyTheAreaStaysOn) {
    board_part_num = 0;
    group_num = 0;
    Now_Keyboard_No = 0;
    change_group_board(at(0));
    // The first call has switched the links on, so the entries found off below were switched off
    // by this second call.
    Now_Keyboard_No = NO_KEYBOARD;
    change_group_board(at(0));
    const auto links = group_links(0);
    EXPECT_TRUE(active(at(links[0])));
    for (size_t i = 1; i < links.size(); ++i) EXPECT_FALSE(active(at(links[i]))) << links[i];
}

TEST_F(KeyboardRuntimeTest, OtherGroupOrKeyboardSwitchesTheKeysOff) {
    board_part_num = 0;
    group_num = 0;
    Now_Keyboard_No = 0;
    change_group_board(at(0));
    group_num = 1;
    change_group_board(at(0));
    for (size_t i : group_links(0)) EXPECT_FALSE(active(at(i))) << i;
    // Going back to the matching group switches the keys on again, so that the second half tests
    // the keyboard number alone.
    group_num = 0;
    change_group_board(at(0));
    board_part_num = 1;
    change_group_board(at(0));
    for (size_t i : group_links(0)) EXPECT_FALSE(active(at(i))) << i;
}

TEST_F(KeyboardRuntimeTest, KeyActionsPassTheCharacterOrChangeTheGroup) {
    reflect_group_etc(at(3));
    EXPECT_EQ(input_data_char, '7');
    EXPECT_EQ(act_mode, KEY_ACT_CHARACTER);
    EXPECT_EQ(scan_fakes.posted, std::vector<int>{EVENT_INPUT_KEYBOARD});

    // Filled with a drawing entry so that the clearing done by the group key can be seen.
    over_icon_key_table = at(6);
    over_err_key_table[0] = at(6);
    // Entry 12 is the action of the second key (9 + 3). Its code 0x82 selects group 2.
    reflect_group_etc(at(12));
    EXPECT_EQ(group_num, 2);
    EXPECT_EQ(act_mode, KEY_ACT_CHANGE_GROUP);
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_INPUT_KEYBOARD, EVENT_CHANGE_GROUP}));
    EXPECT_EQ(over_icon_key_table, nullptr);
    EXPECT_EQ(over_err_key_table[0], nullptr);
}

TEST_F(KeyboardRuntimeTest, KeyboardAreaIsRegistered) {
    set_keyboard_rect(at(1));
    ASSERT_EQ(scan_fakes.keyboard_areas.size(), 1u);
    // The record places the area at (50, 250) with size 160 x 120. The canvas margin of 8 gives
    // the corner (58, 258), and the opposite one is 58 + 160 = 218 and 258 - 120 = 138.
    const RECT r = scan_fakes.keyboard_areas[0];
    EXPECT_EQ(r.leftbottom.x, 58);
    EXPECT_EQ(r.leftbottom.y, 258);
    EXPECT_EQ(r.righttop.x, 218);
    EXPECT_EQ(r.righttop.y, 138);
}

TEST_F(KeyboardRuntimeTest, OverErrorBoxKeepsThreeKeys) {
    clear_over_keyboard();
    uchar a, b, c, d;
    // Four keys are offered to three places. The fourth must not push out one of the first three.
    for (uchar* p : {&a, &b, &c, &d}) set_over_err_key(p);
    EXPECT_EQ(over_err_key_table[0], &a);
    EXPECT_EQ(over_err_key_table[1], &b);
    EXPECT_EQ(over_err_key_table[2], &c);
}

TEST_F(KeyboardRuntimeTest, ScreenChangeClearsUnlessTheEntryGoesOn) {
    always_keyboard_num = 2;
    Now_Keyboard_No = 2;
    is_enable_keyboard[2] = 1;
    uchar record = 0;
    set_addr_dataparts(&record);
    set_start_datascr_num(1);
    EXPECT_EQ(is_board_scr(), TRUE);

    // While an entry goes on across the screen change, the same init call must leave the state as
    // it is.
    input_data_change_screen = TRUE;
    init_keyboard_doc();
    EXPECT_EQ(always_keyboard_num, 2);
    EXPECT_EQ(Now_Keyboard_No, 2);
    EXPECT_EQ(is_enable_keyboard[2], 1);
    EXPECT_EQ(is_board_scr(), TRUE);

    input_data_change_screen = FALSE;
    init_keyboard_doc();
    EXPECT_EQ(always_keyboard_num, NO_KEYBOARD);
    EXPECT_EQ(Now_Keyboard_No, NO_KEYBOARD);
    EXPECT_EQ(is_enable_keyboard[2], 0);
    EXPECT_EQ(is_board_scr(), FALSE);
    EXPECT_EQ(get_start_datascr_num(), -1);
}

}  // namespace
