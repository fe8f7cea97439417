// The start of a data entry with the scan fakes as device cache, event,
// screen-change and write recorders: the compiled start entries (start bit
// first, then touch), a touch or the start bit opening keyboard part 0 at
// group 0, a second part touched during an entry chained to it after the
// write, keyboards 8-15 opening keyboard screens (user or system) with the
// entry carried over the screen change, and the key and input-drawing
// handlers.
#include <cstring>
#include <string>

#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "scan/data_input.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_common.h"
#include "scan/scan_datapart_begin.h"
#include "scan/scan_datapart_complete.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/entry_service_fakes.h"
#include "sdcard/sd_plc_connect.h"
#include "store/data_address.h"
#include "switches/switch_fixture.h"

namespace {

constexpr uint8_t kStDigits = 5;
constexpr uint32_t kStartBit = 9;

// A US16 data part on D(addr), 5 digits at (x, 50), input by touch and, with
// by_bit, by the start bit M9 turning on (compare code 0); keyboard k.
sf::Bytes start_part(uint32_t addr, uint16_t x, uint8_t keyboard, bool by_bit) {
    sf::Part p(33, kSwForm);
    uint8_t attribute = DATA_INPUT_ON | DATA_INPUT_TOUCH_START;
    if (by_bit) attribute |= DATA_INPUT_CONDITION_START;
    p.u16(7).u8(1).text("S").u8(0).u8(kStDigits).u8(attribute);
    if (by_bit) {
        sf::Condition c;
        c.code = 0;
        c.dev = sw_dev(TEST_BIT_TYPE, kStartBit);
        p.condition(c);
    }
    p.u8(uint8_t(keyboard << 4)).u8(0);
    p.font(1, 0x00);
    p.u8(0).u8(0x80).u8(DATA_TYPE_US16).u8(0);
    p.dev(sw_dev(TEST_WORD_TYPE, addr)).u8(0).rgb({255, 255, 255}).u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0).u8(0).u8(0);
    p.u16(x).u16(50);
    return p.end();
}

class EntryStartTest : public SwitchTest {
protected:
    void SetUp() override {
        SwitchTest::SetUp();
        reset_switch_service_fakes();
        reset_entry_service_fakes();
        input_data_change_screen = FALSE;
        init_keyboard_doc();
        init_input_data_doc();
        machine_config.security_config.setting = 0;
        machine_info.screen_changing = FALSE;
    }
    void TearDown() override {
        input_data_change_screen = FALSE;
        init_keyboard_doc();
        init_input_data_doc();
        SwitchTest::TearDown();
    }
    void compile(const std::vector<sf::Bytes>& parts, uint16_t scr = 1) {
        ASSERT_EQ(compile_parts(parts, scr, 2), OK);
        entries = screen_entries();
    }
    uchar* nth(uint16_t func, int n = 0) const {
        for (const auto& e : entries)
            if (e.func_code == func && n-- == 0) return scan_at(e.offset);
        return nullptr;
    }
    int index_of(uint16_t func) const {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].func_code == func) return int(i);
        return -1;
    }
    static bool on(const uchar* e) { return (e[SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE) != 0; }
    std::string text() const { return std::string(reinterpret_cast<const char*>(get_input_string())); }
    void touch_at(short x, short y) {
        curr_touch_pos = POINT{x, y};
        for (int i = 0; uchar* e = nth(FUNC_DATA_INPUTCONDITION_PUSHDOWN, i); ++i) input_data_push(e);
    }
    void key(uint8_t code) {
        act_mode = KEY_ACT_CHARACTER;
        input_data_char = code;
        reflect_input_key(nth(FUNC_DATA_DATAINPUT));
    }

    std::vector<ScanEntry> entries;
};

TEST_F(EntryStartTest, StartEntriesComeFirstStartBitBeforeTouch) {
    compile({start_part(100, 100, 3, true)});
    ASSERT_GE(entries.size(), 3u);
    const long dev = kSwDev;
    EXPECT_EQ((ScanEntry{entries[0].offset, int16_t(22 + dev), SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0,
                         FUNC_DATA_INPUTCONDITION_COM}),
              entries[0]);
    EXPECT_EQ((ScanEntry{entries[1].offset, 28, SCAN_ACTIVE | SCAN_TOUCH_ON, 0, FUNC_DATA_INPUTCONDITION_PUSHDOWN}),
              entries[1]);
    EXPECT_EQ(entries[2].func_code, FUNC_DATA_CHANGEGROUP);

    DATA_INPUTCONDITION_COM com;
    std::memcpy(&com, scan_at(entries[0].offset), sizeof com);
    EXPECT_EQ(com.Reference_Device_Input.device.dev_addr_org, kStartBit);
    EXPECT_EQ(com.Reference_Device_Input.Byte_Device, 0);
    EXPECT_EQ(com.Value_Device, 1);  // compare code 0: the bit turning on
    EXPECT_EQ(com.Partsno_Keyboard & 0x0F, 3);
    EXPECT_EQ(com.Partsno_Data, 2);  // the first data part of a screen
    EXPECT_EQ(com.Denbun_Table_No, -1);
    EXPECT_EQ(com.show_status, 1);
    // The record travels as its place in the data image: the part record
    // (code 33) inside the screen record.
    const uchar* part = image_link_address(com.Address_Dataparts);
    ASSERT_NE(part, nullptr);
    EXPECT_GT(part, record);
    EXPECT_EQ(part[0], 33);

    DATA_INPUTCONDITION_PUSHDOWN push;
    std::memcpy(&push, scan_at(entries[1].offset), sizeof push);
    EXPECT_EQ(push.Partsno_Data, 2);
    EXPECT_EQ(push.Address_Dataparts, com.Address_Dataparts);
    // The text box of 5 8x16 characters at (100, 50), as the test's text
    // rectangles give it.
    EXPECT_EQ(push.Coordinates_Real.start.x, 100);
    EXPECT_EQ(push.Coordinates_Real.end.x, 100 + 5 * 8 - 1);
}

TEST_F(EntryStartTest, ATouchOpensKeyboardZeroAtGroupZeroWithTheShownValue) {
    compile({start_part(100, 100, 0, false)});
    is_enable_keyboard[0] = 1;
    scan_fakes.cache.set(make_test_device(TEST_WORD_TYPE, 100), 123);
    touch_at(110, 50);
    EXPECT_EQ(inputting, 1);
    EXPECT_EQ(inputting_data_num, 2);
    EXPECT_EQ(Now_Keyboard_No, 0);
    EXPECT_EQ(get_start_datascr_num(), 1);
    EXPECT_EQ(part_runtime.beeps, 1);
    EXPECT_EQ(switch_services.occupy_requests, std::vector<BOOL>{TRUE});
    EXPECT_EQ(scan_fakes.posted, std::vector<int>{EVENT_ENABLE_INPUT});
    // The EVENT_ENABLE_INPUT walk prepares the text and shows group 0.
    scan_fakes.posted.clear();
    ASSERT_EQ(start_input_core(nth(FUNC_DATA_INPUTEVENT)), OK);
    EXPECT_EQ(text(), "  123");
    EXPECT_EQ(board_part_num, 0);
    EXPECT_EQ(group_num, 0);
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_CHANGE_GROUP, EVENT_INPUT_KEYBOARD}));
    // A second touch while the start runs does nothing.
    touch_at(110, 50);
    EXPECT_EQ(part_runtime.beeps, 1);
}

TEST_F(EntryStartTest, TouchesThatDoNotStart) {
    compile({start_part(100, 100, 0, false)});
    struct Case {
        const char* name;
        short x;
        bool refused_part;
        bool change_pending;
        int error_beeps;
    };
    for (const Case& c : {Case{"outside", 160, false, false, 0}, Case{"flagged part", 110, true, false, 1},
                          Case{"screen change pending", 110, false, true, 0}}) {
        SCOPED_TRACE(c.name);
        reset_switch_service_fakes();
        reset_entry_service_fakes();
        if (c.refused_part) entry_services.input_refused_parts.insert(2);
        scan_fakes.post_change_screen = c.change_pending;
        touch_at(c.x, 50);
        EXPECT_EQ(inputting, 0);
        EXPECT_EQ(is_data_starting, 0);
        EXPECT_EQ(switch_services.error_beeps, c.error_beeps);
    }
    scan_fakes.post_change_screen = false;
    // Refused by security with denied action 1: the error beep, the link
    // claimed, no entry.
    machine_config.security_config.setting = 1;
    machine_info.security_level = 0;
    sf::Bytes secured = start_part(200, 100, 0, false);
    compile({secured});
    uchar* push = nth(FUNC_DATA_INPUTCONDITION_PUSHDOWN);
    push[offsetof(DATA_INPUTCONDITION_PUSHDOWN, Security_config)] = 3;
    push[offsetof(DATA_INPUTCONDITION_PUSHDOWN, Security_config) + 1] = 1;
    reset_switch_service_fakes();
    touch_at(110, 50);
    EXPECT_EQ(inputting, 0);
    EXPECT_EQ(switch_services.error_beeps, 1);
    EXPECT_EQ(switch_services.occupy_requests, std::vector<BOOL>{TRUE});
}

TEST_F(EntryStartTest, TheStartBitStartsWithoutClaimingTheLink) {
    compile({start_part(100, 100, 0, true)});
    const PLC_DEVICE bit = make_test_device(TEST_BIT_TYPE, kStartBit);
    scan_fakes.cache.set(bit, 0);
    input_data_com(nth(FUNC_DATA_INPUTCONDITION_COM));
    EXPECT_EQ(inputting, 0);  // changed, but not to the wanted state
    scan_fakes.cache.set(bit, 1);
    input_data_com(nth(FUNC_DATA_INPUTCONDITION_COM));
    EXPECT_EQ(inputting, 1);
    EXPECT_EQ(inputting_data_num, 2);
    EXPECT_EQ(Now_Keyboard_No, 0);
    EXPECT_TRUE(switch_services.occupy_requests.empty());
    EXPECT_EQ(scan_fakes.posted, std::vector<int>{EVENT_ENABLE_INPUT});
}

TEST_F(EntryStartTest, DuringAScreenChangeTheStartWaitsForItsEnd) {
    compile({start_part(100, 100, 0, false)});
    machine_info.screen_changing = TRUE;
    touch_at(110, 50);
    EXPECT_EQ(inputting, 1);
    EXPECT_NE(restore_data_addr, nullptr);
    EXPECT_TRUE(scan_fakes.posted.empty());
    machine_info.screen_changing = FALSE;
    start_input_send_event();  // as the kernel calls it at the end of the change
    EXPECT_EQ(restore_data_addr, nullptr);
    EXPECT_EQ(inputting_data_num, 2);
    EXPECT_EQ(scan_fakes.posted, std::vector<int>{EVENT_ENABLE_INPUT});
}

TEST_F(EntryStartTest, ASecondPartTouchedDuringAnEntryIsEnteredAfterTheWrite) {
    compile({start_part(100, 100, 0, false), start_part(101, 300, 2, false)});
    is_enable_keyboard[0] = 1;
    touch_at(110, 50);
    ASSERT_EQ(start_input_core(nth(FUNC_DATA_INPUTEVENT)), OK);
    act_mode = KEY_ACT_CHANGE_GROUP;
    for (int i = 0; uchar* g = nth(FUNC_DATA_CHANGEGROUP, i); ++i) change_group_data(g);
    key('4');
    key('2');
    EXPECT_EQ(text(), "   42");

    scan_fakes.posted.clear();
    touch_at(310, 50);  // part 3
    EXPECT_EQ(next_datapart_num, 3);
    EXPECT_EQ(Now_Keyboard_No, 2);
    EXPECT_EQ(is_deci_starting, 1);
    EXPECT_EQ(act_mode, KEY_ACT_CHARACTER);
    EXPECT_EQ(input_data_char, 13);  // enter simulated
    EXPECT_EQ(scan_fakes.posted, std::vector<int>{EVENT_INPUT_KEYBOARD});

    reflect_input_ent(nth(FUNC_DATA_ENTINPUT_FOR_COM));
    uchar* com = nth(FUNC_DATA_COMTASK);
    ASSERT_TRUE(on(com));
    scan_fakes.posted.clear();
    reflect_inputted_data(com);
    ASSERT_EQ(scan_fakes.writes.size(), 1u);
    EXPECT_EQ(scan_fakes.writes[0].dev.dev_addr_org, 100u);
    EXPECT_EQ(scan_fakes.writes[0].value, (std::vector<uint8_t>{42, 0}));
    // The entry goes on with part 3 on its keyboard.
    EXPECT_EQ(inputting, 1);
    EXPECT_EQ(inputting_data_num, 3);
    EXPECT_EQ(Now_Keyboard_No, 2);
    EXPECT_EQ(trig_prev_partnum, 2);
    EXPECT_EQ(trigger_part_num, 3);
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_INPUT_KEYBOARD, EVENT_ENABLE_INPUT}));
}

TEST_F(EntryStartTest, KeyboardsEightToFifteenOpenKeyboardScreens) {
    struct Case {
        uint16_t from;
        uint8_t keyboard;
        uint16_t shown;
    };
    for (const Case& c : {Case{1, 8, 0xF0FF}, Case{1, 9, 0xF1FF}, Case{1, 15, 0xF7FF}, Case{0xE005, 9, 0xF9FF},
                          Case{0xF8FF, 8, 0xF8FF}, Case{0xE3FF, 10, 0xFAFF}}) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(keyboard_screen_of(c.keyboard, c.from), c.shown);
    }
    // Portrait: the system screens drawn in portrait use the system ones.
    is_vertical_type = TRUE;
    EXPECT_EQ(keyboard_screen_of(9, 0xE300), 0xF9FF);
    is_vertical_type = FALSE;
    EXPECT_EQ(keyboard_screen_of(9, 0xE300), 0xF1FF);

    compile({start_part(100, 100, 9, false)});
    const int slot = 0xF1FF & 0x7FF;
    screen_addr[slot].valid = true;
    touch_at(110, 50);
    EXPECT_EQ(switch_services.screen_changes, std::vector<uint16_t>{0xF1FF});
    EXPECT_EQ(inputting, 1);
    EXPECT_EQ(inputting_data_num, 1);  // compiled as part 1 of the keyboard screen
    EXPECT_EQ(Now_Keyboard_No, 0);
    EXPECT_EQ(get_start_datascr_num(), 0xF1FF);
    EXPECT_NE(get_addr_dataparts(), nullptr);
    EXPECT_EQ(input_data_change_screen, TRUE);
    // The screen-change clear keeps the entry and consumes the flag.
    init_keyboard_doc();
    init_input_data_doc();
    EXPECT_EQ(inputting, 1);
    EXPECT_EQ(inputting_data_num, 1);
    EXPECT_EQ(Now_Keyboard_No, 0);
    EXPECT_NE(get_addr_dataparts(), nullptr);
    EXPECT_EQ(input_data_change_screen, FALSE);
    // The next change ends it.
    init_keyboard_doc();
    init_input_data_doc();
    EXPECT_EQ(inputting, 0);
    EXPECT_EQ(inputting_data_num, 0);
}

TEST_F(EntryStartTest, AKeyboardScreenThatIsNotStoredEndsTheEntry) {
    compile({start_part(100, 100, 8, false)});
    touch_at(110, 50);
    EXPECT_EQ(switch_services.screen_changes, std::vector<uint16_t>{0xF0FF});
    EXPECT_EQ(inputting, 0);
    EXPECT_EQ(inputting_data_num, 0);
    EXPECT_TRUE(scan_fakes.posted.empty());
}

TEST_F(EntryStartTest, KeysEditAndTheFirstCharacterReplacesTheShownValue) {
    compile({start_part(100, 100, 0, false)});
    is_enable_keyboard[0] = 1;
    scan_fakes.cache.set(make_test_device(TEST_WORD_TYPE, 100), 123);
    touch_at(110, 50);
    ASSERT_EQ(start_input_core(nth(FUNC_DATA_INPUTEVENT)), OK);
    uchar* draw = nth(FUNC_DATA_DRAWINGTASK_INPUT);
    clear_scan_active(draw);
    key(8);  // backspace edits the shown value
    EXPECT_EQ(text(), "   12");
    EXPECT_TRUE(on(draw));
    key('7');
    EXPECT_EQ(text(), "  127");
    EXPECT_EQ(first_input, 0);
    // A letter is refused with the error beep, the text unchanged.
    key('A');
    EXPECT_EQ(text(), "  127");
    EXPECT_EQ(switch_services.error_beeps, 1);
    // Enter and escape are left to their own entries.
    key(13);
    key(27);
    EXPECT_EQ(text(), "  127");
    // The end of the input: no cursor, the groups switch back.
    clear_scan_active(draw);
    key(0xFF);
    EXPECT_EQ(cursor_pos, INPUT_NO_POSITION);
    EXPECT_EQ(act_mode, KEY_ACT_CHANGE_GROUP);
    EXPECT_TRUE(on(draw));

    // A fresh start: the first digit replaces the value.
    first_input = 1;
    init_datainput(get_input_string(), kStDigits, 0, DATA_TYPE_US16, 0x80, nullptr);
    key('5');
    EXPECT_EQ(text(), "    5");
}

TEST_F(EntryStartTest, ASecondTouchOnTheEnteredPartCompletesIt) {
    compile({start_part(100, 100, 0, false)});
    is_enable_keyboard[0] = 1;
    touch_at(110, 50);
    ASSERT_EQ(start_input_core(nth(FUNC_DATA_INPUTEVENT)), OK);
    key('9');
    const int beeps = part_runtime.beeps;
    curr_touch_pos = POINT{110, 50};
    uchar* again = nth(FUNC_DATA_REPUSHDOWN_FOR_COM);
    uchar* com = get_link_entry(again, offsetof(DATA_REPUSHDOWN_FOR_COM, Address_Table));
    ASSERT_EQ(get_le16(com + SCAN_FUNC_CODE_OFFSET), FUNC_DATA_COMTASK);
    reflect_touch_data(again);
    EXPECT_TRUE(on(com));
    EXPECT_EQ(get_le16(com + offsetof(DATA_COMTASK, Value_Device)), 9u);
    EXPECT_EQ(is_deci_starting, 1);
    EXPECT_EQ(part_runtime.beeps, beeps + 1);
    // Touched again before the write ran: only checked, nothing more.
    clear_scan_active(com);
    reflect_touch_data(again);
    EXPECT_FALSE(on(com));
    // A touch outside the part is not a completion.
    is_deci_starting = 0;
    curr_touch_pos = POINT{300, 50};
    reflect_touch_data(again);
    EXPECT_EQ(is_deci_starting, 0);
}

// The screens that take their entries themselves: the screen password
// (0xE018), the login screens and a refused text on a system keyboard
// screen. Nothing is written after a refusal.
TEST_F(EntryStartTest, PasswordLoginAndSystemKeyboardScreens) {
    const INPUT_RANGE range{0, 0};
    const SCALING_RANGE none{};
    uchar task[sizeof(DATA_COMTASK)] = {};
    auto decide = [&](uint16_t screen, const char* typed) {
        curr_screen.screen_no = screen;
        uchar t[INPUT_STRING_BYTES] = {};
        std::memcpy(t, typed, std::strlen(typed));
        set_input_string(t, INPUT_STRING_BYTES);
        std::memset(task, 0, sizeof task);
        scan_fakes.posted.clear();
        return decision_inputting(&range, 0, DATA_TYPE_US16, kStDigits, 0, 0, 0, &none, task,
                                  offsetof(DATA_COMTASK, Value_Device), 1, 1, 0x80);
    };
    // No screen password is stored here: a wrong one clears the typed text
    // and the password input.
    EXPECT_EQ(decide(0xE018, " 1234"), NG);
    EXPECT_EQ(scan_fakes.count_calls("init_sysmenu_dev_password"), 1);
    EXPECT_EQ(input_data_char, 24);
    EXPECT_EQ(act_mode, KEY_ACT_CHARACTER);
    EXPECT_EQ(scan_fakes.posted, std::vector<int>{EVENT_INPUT_KEYBOARD});
    EXPECT_FALSE(on(task));
    // A text that does not convert is refused as it stands.
    input_data_char = 0;
    EXPECT_EQ(decide(0xE018, "70000"), NG);
    EXPECT_EQ(input_data_char, 0);
    EXPECT_TRUE(scan_fakes.posted.empty());
    // Escape on it returns to the system menu (no driver list without a
    // general-protocol driver).
    reset_switch_service_fakes();
    act_mode = KEY_ACT_CHARACTER;
    input_data_char = 27;
    uchar esc[sizeof(DATA_ESCINPUT)] = {};
    EXPECT_EQ(reflect_input_esc(esc), NG);
    EXPECT_EQ(switch_services.screen_changes, std::vector<uint16_t>{0xE01A});

    // Login: a right password goes on to the write that closes the input,
    // but that write carries the blank field, never the typed text (the
    // login has cleared the field); a wrong one is cleared.
    EXPECT_EQ(decide(0xE400, " 1234"), OK);
    EXPECT_TRUE(on(task));
    const std::vector<uchar> carried(task + offsetof(DATA_COMTASK, Value_Device),
                                     task + offsetof(DATA_COMTASK, Value_Device) + sizeof(DATA_COMTASK::Value_Device));
    EXPECT_EQ(carried, std::vector<uchar>(sizeof(DATA_COMTASK::Value_Device), 0));
    EXPECT_EQ(decide(0xE400, " 4321"), NG);
    EXPECT_EQ(input_data_char, 24);
    EXPECT_FALSE(on(task));

    // A refused text on a system keyboard screen raises input error 0x1005.
    err_code_table[8] = 0;
    EXPECT_EQ(decide(0xF8FF, "70000"), NG);
    EXPECT_EQ(err_code_table[8], 0x1005);
    EXPECT_FALSE(on(task));
    err_code_table[8] = 0;
    EXPECT_EQ(decide(0xF0FF, "70000"), NG);
    EXPECT_EQ(err_code_table[8], 0);
    // The PLC monitor's limit input is left to the monitor.
    EXPECT_EQ(decide(0xE50C, "   42"), NG);
    EXPECT_FALSE(on(task));
    // The PLC monitor's device address and value go on to the part's own
    // write once the monitor has taken them (its stand-in takes all).
    for (uint16_t screen : {0xE509, 0xE506}) {
        SCOPED_TRACE(screen);
        EXPECT_EQ(decide(screen, "   42"), OK);
        EXPECT_TRUE(on(task));
    }
    curr_screen.screen_no = 1;
}

// The SD menu's password screens take a text entry themselves: the screen
// password (0xE018) opens the file list, a PLC password (0xE01E 8
// characters, 0xE01F 4 digits, 0xE02B 32 characters) goes to the PLC and,
// once it unlocked the program, the transfer goes on on the copy screen. A
// refused password clears the typed text and the password input; nothing
// is written to a device either way.
TEST_F(EntryStartTest, SdMenuPasswordScreensTakeTheirPasswords) {
    const INPUT_RANGE range{0, 0};
    const SCALING_RANGE none{};
    uchar task[sizeof(DATA_COMTASK)] = {};
    auto decide = [&](uint16_t screen, const std::string& typed, uint8_t digits, int is_com = 1) {
        curr_screen.screen_no = screen;
        uchar t[INPUT_STRING_BYTES] = {};
        std::memcpy(t, typed.data(), typed.size());
        set_input_string(t, INPUT_STRING_BYTES);
        std::memset(task, 0, sizeof task);
        scan_fakes.posted.clear();
        scan_fakes.calls.clear();
        reset_switch_service_fakes();
        input_data_char = 0;
        return decision_inputting(&range, 0, DATA_TYPE_ASC, digits, 0, 0, 0, &none, task,
                                  offsetof(DATA_COMTASK, Value_Device), is_com, 1, 0);
    };
    auto cleared = [&] {
        return input_data_char == 24 && scan_fakes.count_calls("init_sysmenu_dev_password") == 1 &&
               scan_fakes.posted == std::vector<int>{EVENT_INPUT_KEYBOARD};
    };
    // The screen password "1234" stored: its file holds a 58-byte head, the
    // key 0x21 and the characters plus the key, last character first.
    std::vector<uchar> passwd(67, 0);
    put_be32(&passwd[0], uint32_t(passwd.size() - 4));
    put_be32(&passwd[4], uint32_t(passwd.size() - 8));
    passwd[58] = 0x21;
    for (int i = 0; i < 4; ++i) passwd[59 + i] = 0x21;
    for (int i = 0; i < 4; ++i) passwd[63 + i] = uchar(0x21 + '1' + i);
    compiler_services.passwd_file = passwd.data();
    EXPECT_EQ(decide(0xE018, "    1234", 8), OK);
    EXPECT_EQ(switch_services.screen_changes, std::vector<uint16_t>{0xE007});
    EXPECT_EQ(scan_fakes.count_calls("init_sysmenu_dev_password"), 1);
    EXPECT_FALSE(on(task));
    EXPECT_EQ(decide(0xE018, "    1235", 8), NG);
    EXPECT_TRUE(cleared());
    EXPECT_TRUE(switch_services.screen_changes.empty());
    compiler_services.passwd_file = nullptr;

    struct Case {
        uint16_t screen;
        PLC_PASSWORD locked, unlocked;
        std::string typed;  // as the screen fills it
        uint8_t digits;
    };
    const Case cases[] = {
        {0xE01E, LOCKED_PLC_PASS, UNLOCKED_PLC_PASS, std::string(5, '\x01') + "abc", 8},
        {0xE01F, LOCKED_4DIGIT_PLC_PASS, UNLOCKED_4DIGIT_PLC_PASS, "  12", 4},
        {0xE02B, LOCKED_32DIGIT_PLC_PASS_AES, UNLOCKED_32DIGIT_PLC_PASS,
         std::string(2, '\x01') + "The quick brown fox jumps over", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        scan_fakes.sd_category = 5;
        g_plc_pass = c.locked;
        // A wrong password: the PLC refuses it (0x65), the screen stays.
        scan_fakes.plc_unlock_result = 0x65;
        EXPECT_EQ(decide(c.screen, c.typed, c.digits), NG);
        EXPECT_EQ(scan_fakes.count_calls("unlock_plc_pass " + c.typed), 1);
        EXPECT_TRUE(cleared());
        EXPECT_EQ(g_plc_pass, c.locked);
        EXPECT_TRUE(switch_services.screen_changes.empty());
        EXPECT_FALSE(on(task));
        // A decision that only checks the text sends nothing.
        EXPECT_EQ(decide(c.screen, c.typed, c.digits, 0), NG);
        EXPECT_EQ(scan_fakes.count_calls("unlock_plc_pass " + c.typed), 0);
        // The right one: unlocked, on to the copy screen.
        scan_fakes.plc_unlock_result = 0;
        EXPECT_EQ(decide(c.screen, c.typed, c.digits), OK);
        EXPECT_EQ(scan_fakes.count_calls("unlock_plc_pass " + c.typed), 1);
        EXPECT_EQ(g_plc_pass, c.unlocked);
        EXPECT_EQ(switch_services.screen_changes, std::vector<uint16_t>{0xE009});
        EXPECT_EQ(scan_fakes.count_calls("init_sysmenu_dev_password"), 0);
        EXPECT_FALSE(on(task));
    }
    // A project's download checks its program once the 32-character
    // password let it in; a failed check keeps the screen.
    scan_fakes.sd_category = 4;
    g_plc_pass = LOCKED_32DIGIT_PLC_PASS_AES;
    scan_fakes.plc_check_prog_result = 2;
    EXPECT_EQ(decide(0xE02B, "x", 32), NG);
    EXPECT_EQ(scan_fakes.count_calls("plc_check_prog"), 1);
    EXPECT_TRUE(cleared());
    EXPECT_TRUE(switch_services.screen_changes.empty());
    scan_fakes.plc_check_prog_result = 0;
    g_plc_pass = LOCKED_32DIGIT_PLC_PASS_AES;
    EXPECT_EQ(decide(0xE02B, "x", 32), OK);
    EXPECT_EQ(switch_services.screen_changes, std::vector<uint16_t>{0xE009});
    // The 8-character screen refuses an entry left all fill bytes before
    // the PLC is asked.
    g_plc_pass = LOCKED_PLC_PASS;
    EXPECT_EQ(decide(0xE01E, std::string(8, '\x01'), 8), NG);
    EXPECT_EQ(scan_fakes.count_calls("unlock_plc_pass " + std::string(8, '\x01')), 0);
    g_plc_pass = NOTHING_PLC_PASS;
    scan_fakes.sd_category = 0;
    curr_screen.screen_no = 1;
}

// Escape on a PLC password screen outside an automatic download goes back
// where the transfer was chosen, with the confirmation's variant in word
// 57 (-1: none), and locks again a PLC this panel had unlocked.
TEST_F(EntryStartTest, EscapeOnAPlcPasswordScreenGoesBackByTheOperation) {
    struct Case {
        WORD category;
        bool run_to_prog;  // the download switched the PLC to PROG
        WORD variant;
        uint16_t screen;
    };
    // No driver of the ZB family here: the SD menu is 0xE01A.
    const Case cases[] = {
        {4, true, 8, 0xE008},       {4, false, 0xFFFF, 0xE01A}, {5, false, 0, 0xE01A},
        {6, false, 0, 0xE014},      {7, false, 0, 0xE014},      {1, false, 0xFFFF, 0xE01A},
    };
    uchar esc[sizeof(DATA_ESCINPUT)] = {};
    for (uint16_t screen : {0xE01E, 0xE01F, 0xE02B}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(screen) + " " + std::to_string(c.category));
            reset_switch_service_fakes();
            reset_entry_service_fakes();
            scan_fakes.calls.clear();
            curr_screen.screen_no = screen;
            scan_fakes.sd_category = c.category;
            is_changed_runpro = c.run_to_prog ? TRUE : FALSE;
            act_mode = KEY_ACT_CHARACTER;
            input_data_char = 27;
            reflect_input_esc(esc);
            EXPECT_EQ(switch_services.screen_changes, std::vector<uint16_t>{c.screen});
            ASSERT_EQ(entry_services.sysmenu_writes.size(), 1u);
            EXPECT_EQ(entry_services.sysmenu_writes[0].addr, 57u);
            EXPECT_EQ(entry_services.sysmenu_writes[0].value, c.variant);
            EXPECT_FALSE(is_changed_runpro);
            EXPECT_EQ(scan_fakes.count_calls("relock_plc_pass"), 1);
        }
    }
    scan_fakes.sd_category = 0;
    curr_screen.screen_no = 1;
}

// The PLC monitor's password input screens hand a text entry to the
// monitor and write nothing; a refused or numeric entry goes nowhere.
TEST_F(EntryStartTest, MonitorPasswordInputGoesToTheMonitor) {
    const INPUT_RANGE range{0, 0};
    const SCALING_RANGE none{};
    uchar task[sizeof(DATA_COMTASK)] = {};
    auto decide = [&](uint16_t screen, const std::string& typed, uint8_t type, uint8_t digits) {
        curr_screen.screen_no = screen;
        uchar t[INPUT_STRING_BYTES] = {};
        std::memcpy(t, typed.data(), typed.size());
        set_input_string(t, INPUT_STRING_BYTES);
        std::memset(task, 0, sizeof task);
        scan_fakes.calls.clear();
        return decision_inputting(&range, 0, type, digits, 0, 0, 0, &none, task,
                                  offsetof(DATA_COMTASK, Value_Device), 1, 1, 0);
    };
    for (uint16_t screen : {0xE50C, 0xE50D, 0xE513}) {
        SCOPED_TRACE(screen);
        EXPECT_EQ(decide(screen, "12 4", DATA_TYPE_ASC, 4), NG);
        EXPECT_FALSE(on(task));
        ASSERT_EQ(scan_fakes.calls.size(), 1u);
        EXPECT_EQ(scan_fakes.calls[0].rfind("enter_plc_monitor_password 12 4", 0), 0u) << scan_fakes.calls[0];
        EXPECT_EQ(decide(screen, "   42", DATA_TYPE_US16, 5), NG);
        EXPECT_TRUE(scan_fakes.calls.empty());
        EXPECT_FALSE(on(task));
    }
    // An 8-character entry left all fill bytes is refused before the monitor.
    EXPECT_EQ(decide(0xE50D, std::string(8, '\x01'), DATA_TYPE_ASC, 8), NG);
    EXPECT_TRUE(scan_fakes.calls.empty());
    curr_screen.screen_no = 1;
}

// After a write on an operator-password screen (user administration
// 0xE200, own password 0xE201, the user's 0xE300-0xE30F) its follow-up runs
// with the written word; the transfer screens next to them have none. A
// slot, bank or address entered on the shared-memory monitor (0xE503)
// rebuilds the monitored shared-memory address from them; an entry on
// another monitor screen does not.
TEST_F(EntryStartTest, SystemScreensFollowUpTheWrite) {
    const struct {
        uint16_t screen;
        bool security_user;
        int share_rebuilds;
    } cases[] = {{0xE200, true, 0},  {0xE201, true, 0},  {0xE300, true, 0}, {0xE30F, true, 0},
                 {0xE100, false, 0}, {0xE101, false, 0}, {0xE503, false, 1}, {0xE501, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        compile({start_part(177, 100, 0, false)}, c.screen);
        scan_fakes.writes.clear();
        entry_services.security_user_words.clear();
        entry_services.share_memory_rebuilds = 0;
        is_enable_keyboard[0] = 1;
        touch_at(110, 50);
        ASSERT_EQ(start_input_core(nth(FUNC_DATA_INPUTEVENT)), OK);
        key('3');
        act_mode = KEY_ACT_CHARACTER;
        input_data_char = 13;
        reflect_input_ent(nth(FUNC_DATA_ENTINPUT_FOR_COM));
        reflect_inputted_data(nth(FUNC_DATA_COMTASK));
        ASSERT_EQ(scan_fakes.writes.size(), 1u);
        EXPECT_EQ(entry_services.security_user_words,
                  c.security_user ? std::vector<unsigned>{177} : std::vector<unsigned>{});
        EXPECT_EQ(entry_services.share_memory_rebuilds, c.share_rebuilds);
    }
    curr_screen.screen_no = 1;
}

// The entered part placed in a keyboard screen's field of 8-pixel
// characters: its text ends where the field ends; a text that then leaves
// the display falls back to the field's position and digits with error
// 0x0100 of class 10.
TEST_F(EntryStartTest, TheEnteredPartIsPlacedInTheKeyboardScreensField) {
    POINT pos{};
    uint8_t digits = 0, dec = 0;
    // 5 digits into a 10-digit field: moved right by 5 cells.
    const POINT org{300, 100};
    revise_data_option(&org, DATA_TYPE_US16, 5, 10, 0, 0x80, 1, 1, 0, 16, 8, &pos, &digits, &dec, 1);
    EXPECT_EQ(pos.x, 340);
    EXPECT_EQ(pos.y, 100);
    EXPECT_EQ(digits, 5);
    // 10 digits into a 6-digit field: moved left by 4 cells, still inside.
    err_code_table[10] = 0;
    revise_data_option(&org, DATA_TYPE_US32, 10, 6, 0, 0x80, 1, 1, 0, 16, 8, &pos, &digits, &dec, 1);
    EXPECT_EQ(pos.x, 268);
    EXPECT_EQ(digits, 10);
    EXPECT_EQ(err_code_table[10], 0);
    // The same near the right edge: canvas x + 10 cells passes the display
    // width + 13.
    const POINT edge{short(model::lcd_width - 26), 100};
    struct Case {
        uint8_t dec_point;
        uint8_t dec_after;
    };
    for (const Case& c : {Case{0x00, 0x00}, Case{0x84, 0x84}, Case{0x85, 0x05}}) {
        SCOPED_TRACE(int(c.dec_point));
        err_code_table[10] = 0;
        revise_data_option(&edge, DATA_TYPE_US32, 10, 6, c.dec_point, 0x80, 1, 1, 0, 16, 8, &pos, &digits, &dec, 1);
        EXPECT_EQ(pos.x, edge.x);
        EXPECT_EQ(digits, 6);
        EXPECT_EQ(dec, c.dec_after);
        EXPECT_EQ(err_code_table[10], 0x0100);
    }
    err_code_table[10] = 0;
}

}  // namespace
