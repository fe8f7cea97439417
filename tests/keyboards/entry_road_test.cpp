// The road of a data entry through its entries, with the scan fakes as the
// device cache, event and write recorders: the change groups switch a part
// from display to input, the start prepares the text from the shown value
// (scaled to display units), keys edit it, and enter checks the range,
// scales the value back to device units into the write entry and shows
// what will be written; the trigger entry pulses in 100 ms units.
#include <algorithm>
#include <cstring>
#include <string>

#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/screen_links.h"
#include "scan/data_input.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/keyboard_screen.h"
#include "scan/scan_datapart_begin.h"
#include "scan/scan_datapart_complete.h"
#include "switches/switch_fixture.h"

// The answer the PLC-file screens' stand-in gives to a typed name.
extern int placeholder_ent_input_plc_file_result;

namespace {

constexpr uint8_t kRoadDigits = 5;

// A US16 data part on D100 with input on keyboard 0: range check 0-100,
// display [0,100] scaled from device [0,1000], trigger output on M7.
sf::Bytes road_data_part() {
    sf::Part p(33, kSwForm);
    const uint8_t attribute = DATA_INPUT_ON | DATA_INPUT_TOUCH_START | DATA_INPUT_RANGE_CHECK | DATA_INPUT_TRIGGER;
    p.u16(7).u8(1).text("R").u8(0).u8(kRoadDigits).u8(attribute).u8(0x00).u8(0);
    p.u8(2).u16(100).u16(0);
    p.dev(sw_dev(TEST_BIT_TYPE, 7)).u8(5);
    p.font(1, 0x00);
    p.u8(0).u8(0x80).u8(DATA_TYPE_US16);
    p.u8(1).u16(1000).u16(0).u16(100).u16(0);  // scaling: device range, then display range
    p.dev(sw_dev(TEST_WORD_TYPE, 100)).u8(0).rgb({255, 255, 255}).u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0).u8(0).u8(0);
    p.u16(100).u16(50);
    return p.end();
}

class EntryRoadTest : public SwitchTest {
protected:
    void SetUp() override {
        SwitchTest::SetUp();
        reset_switch_service_fakes();
        input_data_change_screen = FALSE;
        init_keyboard_doc();
        init_input_data_doc();
        ASSERT_EQ(compile_parts({road_data_part()}, 1, 2), OK);
        entries = screen_entries();
        inputting_data_num = 2;
        set_start_datascr_num(1);
        is_enable_keyboard[0] = 1;
        scan_fakes.cache.set(make_test_device(TEST_WORD_TYPE, 100), 500);
    }
    void TearDown() override {
        init_input_data_doc();
        SwitchTest::TearDown();
    }
    uchar* nth(uint16_t func, int n = 0) const {
        for (const auto& e : entries)
            if (e.func_code == func && n-- == 0) return scan_at(e.offset);
        return nullptr;
    }
    static bool on(const uchar* e) { return (e[SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE) != 0; }
    std::string text() const { return std::string(reinterpret_cast<const char*>(get_input_string())); }
    void switch_groups() {
        act_mode = KEY_ACT_CHANGE_GROUP;
        for (int i = 0; uchar* g = nth(FUNC_DATA_CHANGEGROUP, i); ++i) change_group_data(g);
    }
    void type(const char* keys) {
        for (const char* k = keys; *k != '\0'; ++k) {
            const uint8_t c = uint8_t(*k);
            if (can_input(c, DATA_TYPE_US16, 0) == OK)
                get_inp_datastring(get_input_string(), cursor_pos, c, highest_figure, DATA_TYPE_US16, kRoadDigits, 0,
                                   0x80, 0);
        }
    }
    void press_enter() {
        act_mode = KEY_ACT_CHARACTER;
        input_data_char = 13;
        reflect_input_ent(nth(FUNC_DATA_ENTINPUT_FOR_COM));
        on_trig_ent(nth(FUNC_DATA_ENTINPUT_FOR_TRIGGER));
    }
    void open_entry() {
        switch_groups();
        ASSERT_EQ(start_input_core(nth(FUNC_DATA_INPUTEVENT)), OK);
        init_datainput_clear(get_input_string(), kRoadDigits, 0, DATA_TYPE_US16, 0x80, nullptr);
    }

    std::vector<ScanEntry> entries;
};

TEST_F(EntryRoadTest, ChangeGroupsSwapDisplayAndInputEntries) {
    switch_groups();
    EXPECT_FALSE(on(nth(FUNC_DATA_REFERENCE_DEVICE)));
    EXPECT_TRUE(on(nth(FUNC_DATA_DATAINPUT)));
    EXPECT_TRUE(on(nth(FUNC_DATA_ENTINPUT_FOR_COM)));
    EXPECT_TRUE(on(nth(FUNC_DATA_REPUSHDOWN_FOR_TRIGGER)));
    // The task entries stay off until a decision switches them on.
    EXPECT_FALSE(on(nth(FUNC_DATA_COMTASK)));
    inputting_data_num = 0;
    switch_groups();
    EXPECT_TRUE(on(nth(FUNC_DATA_REFERENCE_DEVICE)));
    EXPECT_FALSE(on(nth(FUNC_DATA_DATAINPUT)));
    EXPECT_FALSE(on(nth(FUNC_DATA_ENTINPUT_FOR_COM)));
}

TEST_F(EntryRoadTest, StartPreparesTheShownValueInDisplayUnits) {
    switch_groups();
    ASSERT_EQ(start_input_core(nth(FUNC_DATA_INPUTEVENT)), OK);
    EXPECT_EQ(text(), "   50");
    EXPECT_EQ(first_input, 1);
    EXPECT_EQ(cursor_pos, 4);
    EXPECT_EQ(highest_figure, 3);
    EXPECT_EQ(board_part_num, 0);
    EXPECT_EQ(group_num, 0);
    EXPECT_EQ(act_mode, KEY_ACT_CHANGE_GROUP);
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_CHANGE_GROUP, EVENT_INPUT_KEYBOARD}));
    // Another part, or the wrong screen, is not prepared.
    inputting_data_num = 3;
    EXPECT_EQ(start_input_core(nth(FUNC_DATA_INPUTEVENT)), NG);
}

TEST_F(EntryRoadTest, EnterWritesTheScaledValueAndShowsIt) {
    open_entry();
    type("33");
    EXPECT_EQ(text(), "   33");
    press_enter();
    const uchar* com = nth(FUNC_DATA_COMTASK);
    EXPECT_TRUE(on(com));
    EXPECT_EQ(get_le32(com + offsetof(DATA_COMTASK, Value_Device)), 330u);
    EXPECT_EQ(text(), "   33");
    EXPECT_TRUE(on(nth(FUNC_DATA_TRIGGERON)));
    EXPECT_EQ(switch_services.error_beeps, 0);
    // The entered text is kept for the part.
    EXPECT_EQ(get_inputted_data_buff_num(2), -1);  // no cyclic read on this test screen
}

TEST_F(EntryRoadTest, OutOfRangeIsRefusedWithNothingSwitchedOn) {
    open_entry();
    type("200");
    next_datapart_num = 5;
    press_enter();
    EXPECT_FALSE(on(nth(FUNC_DATA_COMTASK)));
    EXPECT_EQ(get_le32(nth(FUNC_DATA_COMTASK) + offsetof(DATA_COMTASK, Value_Device)), 0u);
    // The trigger decision checks again and fails as well.
    EXPECT_FALSE(on(nth(FUNC_DATA_TRIGGERON)));
    EXPECT_EQ(switch_services.error_beeps, 1);
    EXPECT_EQ(next_datapart_num, 0);
    EXPECT_EQ(text(), "  200");
}

TEST_F(EntryRoadTest, OwnCompletionScreensNeverWriteThroughTheCommonPath) {
    open_entry();
    type("42");
    curr_screen.screen_no = 0xE50C;
    press_enter();
    EXPECT_FALSE(on(nth(FUNC_DATA_COMTASK)));
    EXPECT_EQ(switch_services.error_beeps, 0);  // no beeps on the monitor input screens
}

TEST_F(EntryRoadTest, EscapeOnAMonitorPasswordScreenReturnsThroughTheMonitor) {
    open_entry();
    type("12");
    curr_screen.screen_no = 0xE50D;
    scan_fakes.calls.clear();
    act_mode = KEY_ACT_CHARACTER;
    input_data_char = 27;
    reflect_input_esc(nth(FUNC_DATA_ESCINPUT));
    EXPECT_EQ(scan_fakes.calls, std::vector<std::string>{"escape_plc_moni_pass_input"});
    EXPECT_TRUE(on(nth(FUNC_DATA_COMTASK_ESC)));
    EXPECT_TRUE(scan_fakes.writes.empty());
    curr_screen.screen_no = 1;
}

TEST_F(EntryRoadTest, TriggerPulsesInTenthsOfASecond) {
    trigger_scr_num = 1;
    trigger_part_num = 2;
    on_trigger(nth(FUNC_DATA_TRIGGERON));
    ASSERT_EQ(scan_fakes.triggers.size(), 1u);
    EXPECT_EQ(scan_fakes.triggers[0].msec, 500u);
    EXPECT_EQ(scan_fakes.triggers[0].part_num, 2);
    EXPECT_EQ(scan_fakes.triggers[0].dev.dev_addr_org, 7u);
    // A pulse still due for the part entered before goes to that part.
    trig_prev_partnum = 4;
    on_trigger(nth(FUNC_DATA_TRIGGERON, 1));
    EXPECT_EQ(scan_fakes.triggers[1].part_num, 4);
    EXPECT_EQ(trig_prev_partnum, -1);
}

TEST_F(EntryRoadTest, WriteTaskWritesTheDeviceAndEndsTheEntry) {
    open_entry();
    inputting = 1;
    type("33");
    press_enter();
    scan_fakes.posted.clear();
    reflect_inputted_data(nth(FUNC_DATA_COMTASK));
    ASSERT_EQ(scan_fakes.writes.size(), 1u);
    const DeviceWrite& w = scan_fakes.writes[0];
    EXPECT_EQ(w.dev.dev_addr_org, 100u);
    EXPECT_EQ(w.bytes, 2);
    EXPECT_EQ(w.value, (std::vector<uint8_t>{0x4A, 0x01}));  // 330
    EXPECT_EQ(inputting, 0);
    EXPECT_EQ(scan_fakes.inputting_flags, std::vector<int>{0});
    EXPECT_EQ(scan_fakes.keyboard_deletes, 1);
    EXPECT_EQ(inputting_data_num, 0);
    EXPECT_EQ(act_mode, KEY_ACT_CHARACTER);
    EXPECT_EQ(input_data_char, 0xFF);
    EXPECT_EQ(scan_fakes.posted, (std::vector<int>{EVENT_CHANGE_GROUP, EVENT_INPUT_KEYBOARD, EVENT_INPUT_KEYBOARD}));
    EXPECT_EQ(is_deci_starting, 0);
}

TEST_F(EntryRoadTest, EscapeWritesNothingAndEndsTheEntry) {
    open_entry();
    inputting = 1;
    type("77");
    act_mode = KEY_ACT_CHARACTER;
    input_data_char = 27;
    reflect_input_esc(nth(FUNC_DATA_ESCINPUT));
    uchar* task = nth(FUNC_DATA_COMTASK_ESC);
    EXPECT_TRUE(on(task));
    init_wakeup_esc(task);
    EXPECT_TRUE(scan_fakes.writes.empty());
    EXPECT_EQ(inputting, 0);
    EXPECT_EQ(inputting_data_num, 0);
    EXPECT_EQ(scan_fakes.keyboard_deletes, 1);
    // Another key does not escape.
    clear_scan_active(task);
    input_data_char = '1';
    reflect_input_esc(nth(FUNC_DATA_ESCINPUT));
    EXPECT_FALSE(on(task));
}

TEST_F(EntryRoadTest, KeyboardScreenEntryReturnsToItsScreen) {
    open_entry();
    scan_fakes.prev_keyboard_screen = 1;
    curr_screen.screen_no = 0xF0FF;
    reflect_inputted_data(nth(FUNC_DATA_COMTASK));
    EXPECT_EQ(switch_services.screen_changes, std::vector<uint16_t>{1});
    EXPECT_EQ(scan_fakes.keyboard_deletes, 0);
}

TEST_F(EntryRoadTest, NothingIsWrittenWhileAScreenChangeIsPending) {
    scan_fakes.post_change_screen = true;
    reflect_inputted_data(nth(FUNC_DATA_COMTASK));
    init_wakeup_esc(nth(FUNC_DATA_COMTASK_ESC));
    EXPECT_TRUE(scan_fakes.writes.empty());
}

// A counted text's count word comes from the value field: a count past the
// 20 characters the field holds writes only those.
TEST_F(EntryRoadTest, CountedTextWritesTheCountWordThenBoundedText) {
    DATA_COMTASK e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_DATA_COMTASK};
    e.Reference_Device = REFERENCE_DEVICE{make_test_device(TEST_WORD_TYPE, 200), 12};
    e.Adjusted_Device = make_test_device(TEST_WORD_TYPE, 200);
    e.Denbun_Table_No = -1;
    e.Data_Format = DATA_TYPE_ZB7ASC;
    e.Value_Device[0] = 3;
    std::memcpy(e.Value_Device + 2, "ABC ", 4);
    e.Start_Condition = 1;
    e.Start_Condition_Reference_Device = REFERENCE_DEVICE{make_test_device(TEST_BIT_TYPE, 9), 0};
    e.Start_Condition_Value_Device = 0;
    uchar* entry = append_scantable_entry(&e, sizeof e);
    reflect_inputted_data(entry);
    ASSERT_EQ(scan_fakes.writes.size(), 3u);
    EXPECT_EQ(scan_fakes.writes[0].dev.dev_addr_org, 200u);
    EXPECT_EQ(scan_fakes.writes[0].value, (std::vector<uint8_t>{3, 0}));
    EXPECT_EQ(scan_fakes.writes[1].dev.dev_addr_org, 201u);
    EXPECT_EQ(scan_fakes.writes[1].value, (std::vector<uint8_t>{'A', 'B', 'C'}));
    // The start bit returns to its idle value.
    EXPECT_EQ(scan_fakes.writes[2].dev.dev_addr_org, 9u);
    EXPECT_EQ(scan_fakes.writes[2].value, std::vector<uint8_t>{0});

    scan_fakes.writes.clear();
    entry[offsetof(DATA_COMTASK, Value_Device)] = 0xFF;
    entry[offsetof(DATA_COMTASK, Value_Device) + 1] = 0xFF;
    reflect_inputted_data(entry);
    ASSERT_GE(scan_fakes.writes.size(), 2u);
    EXPECT_EQ(scan_fakes.writes[0].value, (std::vector<uint8_t>{20, 0}));
    EXPECT_EQ(scan_fakes.writes[1].bytes, 20);
}

// A next part touched during the entry and refused by security: denied
// action 0 forgets it and writes nothing (the entry stays open); denied
// action 1 beeps, writes the current value and ends the entry.
TEST_F(EntryRoadTest, RefusedNextPartDecidesWhetherTheValueIsWritten) {
    machine_config.security_config.setting = 1;
    machine_info.security_level = 0;
    struct Case {
        uint8_t action;
        size_t writes;
        int beeps;
        uint16_t part_after;
    };
    for (const Case& c : {Case{0, 0, 1, 2}, Case{1, 1, 2, 0}}) {
        SCOPED_TRACE(int(c.action));
        scan_fakes.writes.clear();
        switch_services.error_beeps = 0;
        inputting_data_num = 2;
        next_datapart_num = 3;
        next_data_security_level = 2;
        next_data_security_action = c.action;
        reflect_inputted_data(nth(FUNC_DATA_COMTASK));
        EXPECT_EQ(scan_fakes.writes.size(), c.writes);
        EXPECT_EQ(switch_services.error_beeps, c.beeps);
        EXPECT_EQ(next_datapart_num, 0);
        EXPECT_EQ(inputting_data_num, c.part_after);
    }
    machine_config.security_config.setting = 0;
}

}  // namespace

// The name-input screen of the PLC files: ENT hands the typed text to the
// PLC-file screens (their answer is the decision; nothing is switched on to
// write a device), ESC leaves the screen instead of the common escape.
TEST_F(EntryRoadTest, PlcFileNameScreenTakesEnterAndEscapeItself) {
    curr_screen.screen_no = 0xE211;
    const INPUT_RANGE range{};
    const SCALING_RANGE scaling{};
    uchar* write = nth(FUNC_DATA_COMTASK);
    scan_fakes.calls.clear();
    std::strcpy(reinterpret_cast<char*>(get_input_string()), "      LOT7      ");
    EXPECT_EQ(decision_inputting(&range, 0, DATA_TYPE_ASC, 16, 0, 0, 0, &scaling, write, 0, 1, 1, 0), OK);
    EXPECT_EQ(scan_fakes.calls, std::vector<std::string>{"ent_input_plc_file_screen       LOT7      "});
    EXPECT_FALSE(on(write));
    // A refused name (a blank one): the screen stays, nothing written.
    placeholder_ent_input_plc_file_result = -1;
    std::strcpy(reinterpret_cast<char*>(get_input_string()), "                ");
    EXPECT_EQ(decision_inputting(&range, 0, DATA_TYPE_ASC, 16, 0, 0, 0, &scaling, write, 0, 1, 1, 0), NG);
    EXPECT_FALSE(on(write));
    placeholder_ent_input_plc_file_result = 0;

    scan_fakes.calls.clear();
    act_mode = KEY_ACT_CHARACTER;
    input_data_char = 27;
    reflect_input_esc(nth(FUNC_DATA_ESCINPUT));
    EXPECT_EQ(scan_fakes.calls, std::vector<std::string>{"esc_input_plc_file_screen"});
    EXPECT_FALSE(on(nth(FUNC_DATA_COMTASK_ESC)));
    // On another screen the escape is the common one.
    scan_fakes.calls.clear();
    curr_screen.screen_no = 1;
    reflect_input_esc(nth(FUNC_DATA_ESCINPUT));
    EXPECT_TRUE(scan_fakes.calls.empty());
    EXPECT_TRUE(on(nth(FUNC_DATA_COMTASK_ESC)));
}
