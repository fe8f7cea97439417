// The monitor keys that open screens: the value keyboard and bit keys, the
// style keys, the device-type keys and the storing of the device setting,
// entering the monitor and the bit switches bound to the rows.
#include "settings/settings_fixture.h"

#include <filesystem>

#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "sdcard/sd_drv.h"
#include "store/own_config.h"
#include "sysscreens/plc_monitor.h"

namespace {

// Fixture that calls the key handlers directly, without a touch panel: a test sets the current
// screen and the system-menu words, passes a key entry to a handler, then checks the words, the
// screen number and the monitor's globals. Those globals outlive a test, so each run starts by
// resetting them.
class PlcMonitorKeys : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        alarming_error = 0;
        entry_list_index = 0;
        forced_list_index = 0;
        entry_monitor = {};
        forced_bits = {};
        moni_draw_stat = STAT_MONI_DRAW_NORMAL;
        // 0xFFFF stands for no screen remembered; entering the monitor puts the back screen to the
        // same value.
        plc_moni_back_scr = 0xFFFF;
        plc_moni_next_scr = 0xFFFF;
    }
    void TearDown() override {
        // The error tests leave class bits set here, and a set bit can keep the keyboards closed
        // in a later test.
        alarming_error = 0;
        SettingsTest::TearDown();
    }
    // Reads two consecutive words as one 4-byte value of type 129. The zero start gives a defined
    // result even if the read stores nothing.
    static DWORD dword(DWORD addr) {
        DWORD v = 0;
        get_dev_sysmenu(0xAF, addr, 4, 129, &v);
        return v;
    }
    static void put_dword(DWORD addr, DWORD v) { set_dev_sysmenu(0xAF, addr, 4, 129, &v); }
    static void on_screen(WORD n) { curr_screen.screen_no = n; }
    static WORD screen() { return curr_screen.screen_no; }
    // The easy monitor's row 0 and its kind and style.
    static void easy(DWORD addr, WORD kind, WORD style) {
        put_dword(206, addr);
        put_word(208, kind);
        put_word(230, style);
    }
};

TEST_F(PlcMonitorKeys, StyleUpGoesBackDownGoesOnBothWrapping) {
    struct Case {
        WORD style;
        int dir;  // -1 "up", +1 "down"
        WORD expect;
    };
    // The keys cycle through styles 0 to 9. NO_STYLE is 10, just past the cycle, so up lands on 9
    // and down on 0.
    const Case cases[] = {{0, -1, 9}, {9, 1, 0}, {5, -1, 4}, {5, 1, 6}, {NO_STYLE, -1, 9}, {NO_STYLE, 1, 0}};
    on_screen(0xE500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        put_word(201, c.style);
        // The entry is built with the key code and the style word. The same two handlers are used
        // below for word 230 of the easy monitor and word 237 of the entry monitor.
        std::vector<uchar> e = entry(c.dir < 0 ? 0x1165 : 0x1166, 0xAF, 201);
        (c.dir < 0 ? up_style_common : down_style_common)(e.data());
        EXPECT_EQ(word(201), c.expect);
    }
}

TEST_F(PlcMonitorKeys, EasyStyleRecomputesTheRows) {
    // DT 99999 and a 4-byte style: the rows step by 2 and wrap past 99999.
    on_screen(0xE508);
    // S1 is a 2-byte style with a step of 1; the next one down, US2, takes 4 bytes. Row 1 becomes
    // 99999 + 2 - 100000 = 1 and row 2 becomes 3, while row 0 keeps its address.
    easy(99999, DT_DEVICE, S1_STYLE);
    std::vector<uchar> e = entry(0x1166, 0xAF, 230);
    down_style_common(e.data());
    EXPECT_EQ(word(230), US2_STYLE);
    EXPECT_EQ(dword(206), 99999u);
    if (MONI_ROWS == 3) {
        EXPECT_EQ(dword(209), 1u);
        EXPECT_EQ(dword(212), 3u);
    }
    EXPECT_EQ(moni_draw_stat, STAT_MONI_DENBUN_RESET);
}

TEST_F(PlcMonitorKeys, EntryStyleGoesToTheFirstShownEntry) {
    on_screen(0xE50A);
    // The count at the end needs a queue without events from earlier work.
    init_event();
    entry_monitor.entry_num = 5;
    // Row 0 shows the entry at the list index, here entry 3, so the new style has to reach
    // entry_device[3] and not entry_device[0].
    entry_list_index = 3;
    entry_monitor.entry_device[3].style_format = H1_STYLE;
    put_word(237, H1_STYLE);
    std::vector<uchar> e = entry(0x1165, 0xAF, 237);
    up_style_common(e.data());
    EXPECT_EQ(word(237), S2_STYLE);
    EXPECT_EQ(entry_monitor.entry_device[3].style_format, S2_STYLE);
    EXPECT_EQ(moni_draw_stat, STAT_MONI_DENBUN_RESET);
    // A second press finds the screens' device-change event still queued.
    up_style_common(e.data());
    EXPECT_EQ(word(237), US2_STYLE);
    int changes = 0;
    // Draining the queue counts the change events of both presses. One event is enough for the
    // screens, so the second press must not add another.
    for (int ev = get_event(); ev != EVENT_NOTHING; ev = get_event()) changes += ev == EVENT_CHANGE_DEVICE;
    EXPECT_EQ(changes, 1);
}

TEST_F(PlcMonitorKeys, EasyDeviceSettingOpensWithRowZeroAndStoresTheRows) {
    on_screen(0xE508);
    easy(700, WL_DEVICE, NO_STYLE);
    std::vector<uchar> e = entry(0x1178, 0xAF, 206);
    // Opening copies the row into the setting screen's own words: address to 305, kind to 232,
    // style to 233. The edits below touch these copies, and the row changes only when they are
    // stored.
    push_easy_monitor_device_type(e.data());
    EXPECT_EQ(screen(), 0xE509);
    EXPECT_EQ(dword(305), 700u);
    EXPECT_EQ(word(232), WL_DEVICE);
    EXPECT_EQ(word(233), US1_STYLE);  // a bit row's style 10 shows as 0
    // R at word 99, bit 8: the rows 8 bits apart, in display form.
    put_word(232, R_DEVICE);
    // The last hex digit is the bit and the digits before it are a decimal word number. Linear 99
    // * 16 + 8 = 1592, plus 8 gives 1600, which is word 100 bit 0, shown as 0x1000.
    put_dword(305, 0x0998);
    // A word style next to a bit kind: storing has to replace it with NO_STYLE instead of keeping
    // it.
    put_word(233, H1_STYLE);
    // The handler gets no entry here, so the row and the screen to return to come from state left
    // by the key that opened the setting.
    push_devsetting_set(nullptr);
    EXPECT_EQ(screen(), 0xE508);
    EXPECT_EQ(dword(206), 0x0998u);
    if (MONI_ROWS == 3) {
        EXPECT_EQ(dword(209), 0x1000u);
        EXPECT_EQ(dword(212), 0x1008u);
        EXPECT_EQ(word(214), R_DEVICE);
    }
    EXPECT_EQ(word(208), R_DEVICE);
    EXPECT_EQ(word(230), NO_STYLE);  // a bit kind has no display style
}

TEST_F(PlcMonitorKeys, EntryDeviceSettingAddsAnEntryAtTheShownPosition) {
    on_screen(0xE50A);
    show_entry_moni_rows();
    // An entry row takes four words: the address in 234 and 235, the kind in 236 and the style in
    // 237. The ADD values mark a row that holds no entry yet.
    put_word(236, ADD_DEVICE);
    put_word(237, ADD_STYLE);
    std::vector<uchar> e = entry(0x1179, 0xAF, 234);
    push_entry_monitor_device_type1(e.data());
    EXPECT_EQ(screen(), 0xE509);
    EXPECT_EQ(word(232), DT_DEVICE);  // the add row opens as DT
    EXPECT_EQ(word(233), US1_STYLE);
    put_dword(305, 1234);
    put_word(232, SV_DEVICE);
    put_word(233, S2_STYLE);
    push_devsetting_set(nullptr);
    EXPECT_EQ(screen(), 0xE50A);
    EXPECT_EQ(entry_monitor.entry_num, 1);
    // The list stores the driver's type code, not the kind shown on screen: SV becomes 40 here,
    // and C becomes 5 further down.
    EXPECT_EQ(entry_monitor.entry_device[0].m_dev.dev_type, 40);
    EXPECT_EQ(entry_monitor.entry_device[0].m_dev.dev_addr_org, 1234u);
    EXPECT_EQ(entry_monitor.entry_device[0].style_format, S2_STYLE);
    EXPECT_EQ(dword(234), 1234u);
    EXPECT_EQ(word(236), SV_DEVICE);
    EXPECT_EQ(word(237), S2_STYLE);
    // Changing an entry in use does not grow the list.
    push_entry_monitor_device_type1(e.data());
    EXPECT_EQ(word(232), SV_DEVICE);
    EXPECT_EQ(word(233), S2_STYLE);
    // C is a bit kind, so the S2 style stored before must not survive the change.
    put_word(232, C_DEVICE);
    push_devsetting_set(nullptr);
    EXPECT_EQ(entry_monitor.entry_num, 1);
    EXPECT_EQ(entry_monitor.entry_device[0].m_dev.dev_type, 5);
    EXPECT_EQ(entry_monitor.entry_device[0].style_format, NO_STYLE);
}

TEST_F(PlcMonitorKeys, ForcedDeviceSettingStoresAnUnknownStatus) {
    on_screen(0xE50B);
    init_moni_dev_forcebit_list_firsttime();
    init_moni_dev_forcebit_dev_firsttime();
    // A forced row keeps its address at 266, its kind at 268 and its status at 269, where an entry
    // row has the style.
    std::vector<uchar> e = entry(0x118D, 0xAF, 266);
    push_forced_monitor_device_type1(e.data());
    EXPECT_EQ(screen(), 0xE509);
    EXPECT_EQ(word(232), R_DEVICE);  // the add row opens as R
    EXPECT_EQ(word(233), NO_STYLE);
    // The default is in display form: word 10, bit 0.
    EXPECT_EQ(dword(305), 0x0100u);
    put_word(232, Y_DEVICE);
    // Word 1, bit 2. This is 18 in both the display and the linear form, which differ only from
    // word 10 upwards.
    put_dword(305, 0x0012);
    push_devsetting_set(nullptr);
    EXPECT_EQ(screen(), 0xE50B);
    EXPECT_EQ(forced_bits.forced_num, 1);
    EXPECT_EQ(forced_bits.forced_device[0].dev.dev_type, 1);
    EXPECT_EQ(forced_bits.forced_device[0].dev.dev_addr_org, 0x0012u);
    EXPECT_EQ(forced_bits.forced_device[0].stat, FORCED_NONE);
    EXPECT_EQ(word(268), Y_DEVICE);
    EXPECT_EQ(word(269), FORCED_NONE);
}

TEST_F(PlcMonitorKeys, EscapeFromTheDeviceSettingStoresNothing) {
    on_screen(0xE50A);
    std::vector<uchar> e = entry(0x117A, 0xAF, 238);
    push_entry_monitor_device_type2(e.data());
    // The typed address sits only in the setting screen's word. Escape must leave both the list
    // and row word 238 without it.
    put_dword(305, 42);
    push_devsetting_esc(nullptr);
    EXPECT_EQ(screen(), 0xE50A);
    EXPECT_EQ(entry_monitor.entry_num, 0);
    EXPECT_NE(dword(238), 42u);
}

// Back on the value keyboard and on the bit keys returns to the monitor
// screen that opened them, whichever it was, and writes nothing.
TEST_F(PlcMonitorKeys, BackFromTheKeyboardsReturnsToTheScreenThatOpenedThem) {
    const PLC_DEVICE target = internal_dev(0xAF, 300);
    struct Case {
        WORD from;
        bool bits;
        WORD keys;
    };
    // 0xE501 opens either kind of keys and 0xE506 is reached from three screens, so the return
    // screen cannot be worked out from the key screen and has to be remembered on opening.
    const Case cases[] = {{0xE508, false, 0xE506}, {0xE50A, false, 0xE506}, {0xE501, false, 0xE506},
                          {0xE501, true, 0xE507}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        on_screen(c.from);
        put_word(300, 7);
        // These are asserts because the escape below proves nothing unless the keys really opened.
        ASSERT_EQ(c.bits ? change_plc_monitor_bitkey(&target) : change_plc_monitor_keyboard(&target, US1_STYLE), 0);
        ASSERT_EQ(screen(), c.keys);
        push_devsetting_esc(nullptr);
        EXPECT_EQ(screen(), c.from);
        EXPECT_EQ(word(300), 7);
    }
}

TEST_F(PlcMonitorKeys, ValueKeyboardOfAnEasyRow) {
    on_screen(0xE508);
    easy(300, DT_DEVICE, US2_STYLE);
    // The target is built from row 0: kind DT becomes code 38 with address 300. That is DT 300 of
    // the PLC; the style is put in system-menu word 300, which merely has the same number.
    EXPECT_EQ(change_moni_key_from_easy(0), 0);
    EXPECT_EQ(screen(), 0xE506);
    EXPECT_EQ(plc_moni_back_scr, 0xE508);
    EXPECT_EQ(plc_moni_next_scr, 0xE506);
    EXPECT_EQ(word(300), US2_STYLE);
    EXPECT_EQ(set_device_dev.dev_type, 38);
    EXPECT_EQ(set_device_dev.dev_addr_org, 300u);
}

TEST_F(PlcMonitorKeys, SystemRegisterOpensBitKeysForBinaryElseTheKeyboard) {
    struct Case {
        WORD style_word;
        WORD screen;
        WORD common;
    };
    // Style word 197 selects the keys: 0 is binary and opens the bit keys, while 1 and 2 open the
    // keyboard as decimal and hex. The undefined value 7 falls back to decimal.
    const Case cases[] = {{0, 0xE507, BIN_STYLE}, {1, 0xE506, US1_STYLE}, {2, 0xE506, H1_STYLE}, {7, 0xE506, US1_STYLE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style_word);
        on_screen(0xE501);
        put_word(196, 123);
        put_word(197, c.style_word);
        push_system_register_value(nullptr);
        EXPECT_EQ(screen(), c.screen);
        EXPECT_EQ(word(300), c.common);
        // A system register has a type of its own, with the register number from word 196 as its
        // address.
        EXPECT_EQ(set_device_dev.dev_type, MONI_TYPE_SYSREG);
        EXPECT_EQ(set_device_dev.dev_addr_org, 123u);
    }
}

TEST_F(PlcMonitorKeys, KeyboardsStayClosedOverAPlcOrClass11Error) {
    const PLC_DEVICE dev = make_moni_device(38, 5);
    for (int cls : {ERR_CLASS_PLC, ERR_CLASS_MONITOR}) {
        SCOPED_TRACE(cls);
        on_screen(0xE508);
        // Each error class has one bit in alarming_error. Setting one class at a time shows that
        // either alone keeps both kinds of keys closed.
        alarming_error = word_mask_pattern[cls];
        EXPECT_EQ(change_plc_monitor_keyboard(&dev, US1_STYLE), -1);
        EXPECT_EQ(change_plc_monitor_bitkey(&dev), -1);
        EXPECT_EQ(screen(), 0xE508);
    }
}

TEST_F(PlcMonitorKeys, BitKeysWriteTheEditedWordAndGoBack) {
    on_screen(0xE501);
    // The target is a system-menu word, so the value written by the keys can be read back with
    // word().
    const PLC_DEVICE target = internal_dev(0xAF, 300);
    put_word(300, 0x0005);
    ASSERT_EQ(change_plc_monitor_bitkey(&target), 0);
    EXPECT_EQ(screen(), 0xE507);
    WORD shown = 0;
    get_dev_sysmenu(0xAE, 32, 2, 1, &shown);
    EXPECT_EQ(shown, 0x0005);
    const WORD edited = 0x8001;
    // The bit keys use two words: 32 shows the value read on opening and 33 holds the edited one.
    // Enter writes word 33 to the target, so 0x8001 must arrive and not the 0x0005 still in word
    // 32.
    set_dev_sysmenu(0xAE, 33, 2, 1, &edited);
    push_system_register_ent(nullptr);
    EXPECT_EQ(word(300), 0x8001);
    EXPECT_EQ(screen(), 0xE501);
}

TEST_F(PlcMonitorKeys, BitSwitchesTakeTheRowsDevices) {
    struct Case {
        WORD screen;
        WORD kind;
        DWORD row_addr;
        DWORD placeholder;  // row << 3 | bit
        uint8_t type;
        DWORD addr;
    };
    // The row address is made linear before the bit is added: L at 0x0010 is word 1 bit 0, so 16 +
    // 7 = 23. T has plain numbers, so 100 + 2 = 102.
    const Case cases[] = {
        // X at word 99 bit 8 (linear 1592), row 0, bit 3.
        {0xE508, X_DEVICE, 0x0998, 3, 0, 1595},
        {0xE50A, T_DEVICE, 100, 2, 4, 102},
        {0xE50A, L_DEVICE, 0x0010, 7, 3, 23},
        // Word rows and other screens keep the placeholder.
        {0xE508, DT_DEVICE, 100, 1, 2, 1},
        {0xE500, X_DEVICE, 0x0998, 3, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        on_screen(c.screen);
        // Row 0 of both monitors gets the same device, so the screen number alone decides whether
        // the switch is bound.
        put_dword(206, c.row_addr);
        put_word(208, c.kind);
        put_dword(234, c.row_addr);
        put_word(236, c.kind);
        PLC_DEVICE dev = make_moni_device(2, c.placeholder);
        change_monitor_switch_dev(&dev);
        EXPECT_EQ(dev.dev_type, c.type);
        EXPECT_EQ(dev.dev_addr_org, c.addr);
    }
    // Row 1 of the entry monitor: placeholder 8 + bit.
    on_screen(0xE50A);
    put_dword(238, 20);
    put_word(240, C_DEVICE);
    // 13 splits into row 13 >> 3 = 1 and bit 13 & 7 = 5, so the result is C 20 + 5 = 25.
    PLC_DEVICE dev = make_moni_device(2, 8 + 5);
    change_monitor_switch_dev(&dev);
    EXPECT_EQ(dev.dev_type, 5);
    EXPECT_EQ(dev.dev_addr_org, 25u);
}

TEST_F(PlcMonitorKeys, EnteringTheMonitorShowsTheMenuWithTheDefaults) {
    on_screen(0xE000);
    // A return screen left from an earlier visit must be forgotten on entry.
    plc_moni_back_scr = 0xE508;
    EXPECT_EQ(change_plc_monitor_screen(), 0);
    EXPECT_EQ(screen(), 0xE500);
    EXPECT_EQ(plc_moni_back_scr, 0xFFFF);
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_EQ(word(197), 1);  // decimal
    EXPECT_EQ(dword(206), 100u);
    EXPECT_EQ(word(208), DT_DEVICE);
    EXPECT_EQ(word(236), ADD_DEVICE);
}

}  // namespace

namespace {

class PlcMonitorEntryChecks : public PlcMonitorKeys {};

TEST_F(PlcMonitorEntryChecks, DeviceSettingAddressesWithinTheKindsRange) {
    struct Case {
        WORD kind;
        DWORD addr;
        bool ok;
    };
    // R and X need decimal digits in the word part, so 0x10A0 and 0x9A00 fail although they are
    // below 0x999F. For DT 0x10A0 is just 4256. The add row has a limit of 0, so even 1 is
    // refused.
    const Case cases[] = {
        {DT_DEVICE, 99999, true}, {DT_DEVICE, 100000, false}, {SV_DEVICE, 9999, true}, {SV_DEVICE, 10000, false},
        {R_DEVICE, 0x999F, true}, {R_DEVICE, 0x10A0, false},  {DT_DEVICE, 0x10A0, true}, {X_DEVICE, 0x9A00, false},
        {T_DEVICE, 9999, true},   {ADD_DEVICE, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        // The kind is not an argument: the check reads it from the setting screen's word 232.
        put_word(232, c.kind);
        EXPECT_EQ(is_moni_devaddr_ok(c.addr), c.ok);
    }
}

TEST_F(PlcMonitorEntryChecks, KeyboardValueGoesToTheDeviceWithTheStylesSize) {
    on_screen(0xE506);
    plc_moni_back_scr = 0xE50A;
    // Word 300 is both the style word and the target here, so the style has to be read before the
    // value is stored, and it is put back before the second write.
    set_device_dev = internal_dev(0xAF, 300);
    put_word(301, 0xFFFF);
    // Style word 300 says US2 (4 bytes): words 300 and 301 take the value.
    put_word(300, US2_STYLE);
    // The low byte comes first, so four bytes give 0x12345678 and the first two alone give 0x5678.
    const uchar v[4] = {0x78, 0x56, 0x34, 0x12};
    write_moni_keyboard_value(v);
    EXPECT_EQ(dword(300), 0x12345678u);
    EXPECT_EQ(screen(), 0xE50A);
    // A 2-byte style leaves the next word alone.
    put_word(301, 0xFFFF);
    put_word(300, US1_STYLE);
    on_screen(0xE506);
    write_moni_keyboard_value(v);
    EXPECT_EQ(word(300), 0x5678);
    EXPECT_EQ(word(301), 0xFFFF);
}

TEST_F(PlcMonitorEntryChecks, SystemMenuWakeUpOpensTheMonitor) {
    on_screen(0xE000);
    EXPECT_EQ(wakeup_zb_monitor_screen(nullptr), OK);
    EXPECT_EQ(screen(), 0xE500);
    // Moving off the menu again keeps the first wake-up's result from satisfying the second check.
    on_screen(0xE000);
    EXPECT_EQ(wakeup_zb7_monitor_screen(nullptr), OK);
    EXPECT_EQ(screen(), 0xE500);
}

}  // namespace

namespace {

class PlcMonitorLeaving : public PlcMonitorKeys {
protected:
    void SetUp() override {
        PlcMonitorKeys::SetUp();
        ASSERT_EQ(init_plc_moni_setting_data(), OK);
        // Starts from no SD error, so 0xF000 can only come from the refused save.
        set_sd_error_code(0);
    }
};

TEST_F(PlcMonitorLeaving, ARefusedSaveKeepsTheMonitorWithErrorF000) {
    on_screen(0xE000);
    ASSERT_EQ(change_plc_monitor_screen(), 0);
    put_word(196, 7);
    // The system data folder cannot take the file.
    std::filesystem::remove_all(root.path("/qv/data/system"));
    // A plain file takes the folder's name, so creating a file beneath it must fail whatever the
    // access rights are.
    root.write_file("/qv/data/system", std::vector<uint8_t>{0});
    EXPECT_EQ(push_monimenu_esc(nullptr), NG);
    EXPECT_EQ(get_sd_error_code(), 0xF000);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(screen(), 0xE500);
}

// Leaving the monitor wipes the PLC-password words it may still hold; a
// refused save keeps the operator (and the entry) in the monitor.
TEST_F(PlcMonitorLeaving, LeavingWipesThePasswordWords) {
    on_screen(0xE000);
    ASSERT_EQ(change_plc_monitor_screen(), 0);
    // Eight characters with no terminator, filling words 301 to 304 completely.
    const char typed[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    set_dev_sysmenu(0xAF, 301, 8, 5, typed);
    ASSERT_TRUE(is_plc_monitor_secret_kept());
    EXPECT_EQ(push_monimenu_esc(nullptr), OK);
    EXPECT_FALSE(is_plc_monitor_secret_kept());
    // The first byte starts as 1, so a read that stores nothing cannot pass for wiped words.
    char words[8] = {1};
    get_dev_sysmenu(0xAF, 301, 8, 5, words);
    EXPECT_EQ(std::string(words, 8), std::string(8, '\0'));
}

TEST_F(PlcMonitorLeaving, RowsAndPositionsBeyondTheListsStoreNothing) {
    // The last entry page starts at 29: its row 7 would be position 36.
    on_screen(0xE50A);
    entry_list_index = 29;
    std::vector<uchar> e = entry(0x1180, 0xAF, 234 + 4 * 7);
    push_entry_monitor_device_type8(e.data());
    put_word(232, DT_DEVICE);
    put_dword(305, 5);
    // The setting screen still closes normally; only the storing is skipped for a position past
    // the list.
    push_devsetting_set(nullptr);
    EXPECT_EQ(entry_monitor.entry_num, 0);
    EXPECT_EQ(screen(), 0xE50A);
    // A placeholder bit of a row past the eight row words keeps its device.
    on_screen(0xE508);
    // This is 65, row 8 and bit 1, while the rows run from 0 to 7. Type and address must both come
    // back unchanged.
    PLC_DEVICE dev = make_moni_device(2, 8 << 3 | 1);
    change_monitor_switch_dev(&dev);
    EXPECT_EQ(dev.dev_type, 2);
    EXPECT_EQ(dev.dev_addr_org, DWORD(8 << 3 | 1));
}

}  // namespace
