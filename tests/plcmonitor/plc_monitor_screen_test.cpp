// The monitor handlers that step the system-menu words: register number,
// shared-memory fields and the device-setting keys.
#include "settings/settings_fixture.h"

#include "sysscreens/plc_monitor.h"

namespace {

// The key handlers are called directly, with no PLC or simulator behind them: a test puts values
// into the system-menu words, presses a key by passing nullptr to its handler, and reads the words
// back. Addresses and the combined word 298 are double words, the other fields single words. The
// handlers also work on globals such as entry_list_index and is_after_redraw, so a test sets those
// it depends on before the first press.
class PlcMonitorScreen : public SettingsTest {
protected:
    // A double word fills addr and addr + 1, which is why an address at 206 has its device kind at
    // 208.
    static DWORD dword(DWORD addr) {
        DWORD v = 0;
        get_dev_sysmenu(0xAF, addr, 4, 129, &v);
        return v;
    }
    static void put_dword(DWORD addr, DWORD v) { set_dev_sysmenu(0xAF, addr, 4, 129, &v); }
    // The device-setting screen opened from the row whose address word is w.
    static void opened_from(DWORD w) { set_device_dev = internal_dev(0xAF, w); }
};

// The number runs from 0 to 999 and wraps at both ends.
TEST_F(PlcMonitorScreen, SystemRegisterNumberWraps) {
    put_word(196, 999);
    push_system_register_up(nullptr);
    EXPECT_EQ(word(196), 0);
    push_system_register_down(nullptr);
    EXPECT_EQ(word(196), 999);
    push_system_register_down(nullptr);
    EXPECT_EQ(word(196), 998);
}

// US2_STYLE steps the address by 2 and US1_STYLE by 1, both modulo 1024. An odd address therefore
// stays odd across the wrap: 1023 + 2 gives 1, and 1 - 2 gives 1023.
TEST_F(PlcMonitorScreen, SharedMemoryFieldsStepAndWrap) {
    struct Case {
        WORD style, addr;
        STATUS (*key)(uchar*);
        WORD expect;
    };
    const Case cases[] = {
        {US2_STYLE, 1023, push_shared_memory_addr_up, 1},   {US2_STYLE, 0, push_shared_memory_addr_down, 1022},
        {US2_STYLE, 1, push_shared_memory_addr_down, 1023}, {US1_STYLE, 0, push_shared_memory_addr_down, 1023},
        {US1_STYLE, 1023, push_shared_memory_addr_up, 0},   {US1_STYLE, 7, push_shared_memory_addr_up, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        put_word(201, c.style);
        put_word(200, c.addr);
        c.key(nullptr);
        EXPECT_EQ(word(200), c.expect);
    }
    // The slot wraps within 0 to 31, the bank within 0 to 255.
    put_word(198, 31);
    push_shared_memory_slot_up(nullptr);
    EXPECT_EQ(word(198), 0);
    push_shared_memory_slot_down(nullptr);
    EXPECT_EQ(word(198), 31);
    put_word(199, 0);
    push_shared_memory_bank_down(nullptr);
    EXPECT_EQ(word(199), 255);
    push_shared_memory_bank_up(nullptr);
    EXPECT_EQ(word(199), 0);
    // The select keys step the field under the cursor; word 298 follows.
    put_word(201, US1_STYLE);
    put_word(198, 3);
    put_word(199, 2);
    put_word(200, 4);
    // Word 307 picks the field that the select keys step: 2 is the address in word 200, 0 the slot
    // in word 198.
    put_word(307, 2);
    push_shared_memory_select_up(nullptr);
    EXPECT_EQ(word(200), 5);
    // Double word 298 packs slot << 20, bank << 12 and address: slot 3, bank 2 and address 5 give
    // 0x302005. It has to be rebuilt on each step, so slot 2 then gives 0x202005.
    EXPECT_EQ(dword(298), 0x302005u);
    put_word(307, 0);
    push_shared_memory_select_down(nullptr);
    EXPECT_EQ(word(198), 2);
    EXPECT_EQ(dword(298), 0x202005u);
}

// The row address word in set_device_dev decides both the screen to go back to and the kinds on
// offer. 206 belongs to the easy monitor, 234 + 4 to the second entry row, 266 + 4 * 2 to the
// third forced row; 196 is none of these rows and gives 0xE500.
TEST_F(PlcMonitorScreen, DeviceSettingKindKeys) {
    // From the easy monitor all kinds 0-16; "up" goes back.
    opened_from(206);
    EXPECT_EQ(get_before_dev_mon_screen(), 0xE508);
    put_word(232, DT_DEVICE);
    // 50000 is valid for DT but above 0x999F (39327), so the change of kind has to pull the
    // address down as well.
    put_dword(305, 50000);
    push_devsetting_devtype_up(nullptr);
    EXPECT_EQ(word(232), L_DEVICE);
    EXPECT_EQ(dword(305), 0x999Fu);  // above L's maximum: its maximum
    push_devsetting_devtype_down(nullptr);
    EXPECT_EQ(word(232), DT_DEVICE);
    push_devsetting_devtype_down(nullptr);
    EXPECT_EQ(word(232), LD_DEVICE);
    // From the forced monitor only T to L.
    opened_from(266 + 4 * 2);
    EXPECT_EQ(get_before_dev_mon_screen(), 0xE50B);
    put_word(232, T_DEVICE);
    push_devsetting_devtype_up(nullptr);
    EXPECT_EQ(word(232), L_DEVICE);
    push_devsetting_devtype_down(nullptr);
    EXPECT_EQ(word(232), T_DEVICE);
    opened_from(234 + 4);
    EXPECT_EQ(get_before_dev_mon_screen(), 0xE50A);
    opened_from(196);
    EXPECT_EQ(get_before_dev_mon_screen(), 0xE500);
}

// The wrap point depends on kind and style. DT in US2_STYLE steps by 2 within 100000 addresses, so
// 99998 goes to 0 and back. With ADD_STYLE there is no device to step and the address stays at 10.
TEST_F(PlcMonitorScreen, DeviceSettingAddressKeys) {
    opened_from(206);
    struct Case {
        WORD kind, style;
        DWORD addr;
        STATUS (*key)(uchar*);
        DWORD expect;
    };
    const Case cases[] = {
        {R_DEVICE, NO_STYLE, 0x999F, push_devsetting_devaddr_up, 0x0000},
        {R_DEVICE, NO_STYLE, 0x0000, push_devsetting_devaddr_down, 0x999F},
        {X_DEVICE, NO_STYLE, 0x002F, push_devsetting_devaddr_up, 0x0030},
        {T_DEVICE, NO_STYLE, 9999, push_devsetting_devaddr_up, 0},
        {DT_DEVICE, US2_STYLE, 99998, push_devsetting_devaddr_up, 0},
        {DT_DEVICE, US2_STYLE, 0, push_devsetting_devaddr_down, 99998},
        {SV_DEVICE, US1_STYLE, 0, push_devsetting_devaddr_down, 9999},
        {DT_DEVICE, ADD_STYLE, 10, push_devsetting_devaddr_up, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        put_word(232, c.kind);
        put_word(233, c.style);
        put_dword(305, c.addr);
        c.key(nullptr);
        EXPECT_EQ(dword(305), c.expect);
    }
}

}  // namespace

namespace {

// The list is filled to its 32 entries with addresses 1000 to 1031, so the address in the first
// row tells which entry heads the page. The redraw flag is cleared first, as a set flag would
// swallow the first press.
class PlcMonitorEntryPaging : public PlcMonitorScreen {
protected:
    void SetUp() override {
        PlcMonitorScreen::SetUp();
        is_after_redraw = FALSE;
        entry_list_index = 0;
        entry_monitor = {};
        entry_monitor.entry_num = 32;
        for (int i = 0; i < 32; ++i)
            entry_monitor.entry_device[i] = {make_moni_device(38, DWORD(1000 + i)), US1_STYLE};
        show_entry_moni_rows();
    }
};

TEST_F(PlcMonitorEntryPaging, WordPagesStepThroughTheList) {
    // A start index is kept when it changes, so the presses beyond the end of the list add
    // nothing. With three rows the last start is 32 - 3 = 29 instead of 30, which keeps the last
    // page full.
    std::vector<int> seen{entry_list_index};
    for (int i = 0; i < 12; ++i) {
        push_entry_moni_listdown(nullptr);
        if (entry_list_index != seen.back()) seen.push_back(entry_list_index);
    }
    if constexpr (MONI_ROWS == 3) {
        EXPECT_EQ(seen, (std::vector<int>{0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 29}));
    }
    EXPECT_EQ(dword(234), DWORD(1000 + entry_list_index));
    EXPECT_EQ(word(236), DT_DEVICE);
    EXPECT_EQ(word(237), US1_STYLE);
    EXPECT_EQ(moni_draw_stat, STAT_MONI_DENBUN_RESET);
    EXPECT_FALSE(is_after_redraw);
}

TEST_F(PlcMonitorEntryPaging, ABitPageRedrawsAndTheNextPressIsIgnored) {
    // The first page holds words; the bit device heads the second, so the first press down is the
    // one that needs the redraw.
    entry_monitor.entry_device[MONI_ROWS] = {make_moni_device(2, 0x0010), NO_STYLE};
    entry_monitor.entry_device[MONI_ROWS + 1] = {{}, ADD_STYLE};
    push_entry_moni_listdown(nullptr);
    EXPECT_EQ(entry_list_index, MONI_ROWS);
    EXPECT_TRUE(is_after_redraw);
    EXPECT_EQ(word(236), R_DEVICE);
    EXPECT_EQ(dword(234), 0x0010u);
    if constexpr (MONI_ROWS == 3) {
        EXPECT_EQ(word(240), ADD_DEVICE);
        EXPECT_EQ(word(241), ADD_STYLE);
    }
    // The press that comes with the redraw is ignored once.
    push_entry_moni_listdown(nullptr);
    EXPECT_EQ(entry_list_index, MONI_ROWS);
    EXPECT_FALSE(is_after_redraw);
}

}  // namespace

namespace {

TEST_F(PlcMonitorScreen, EasyMonitorScrollsByOneStep) {
    is_after_redraw = FALSE;
    put_word(208, DT_DEVICE);
    put_word(230, US2_STYLE);
    // With US2_STYLE one press moves by 2, not by a page: 99999 + 2 wraps to 1, and going up
    // returns through 99999 to 99997.
    update_all_devaddr_easy_moni(99999, DT_DEVICE, US2_STYLE);
    push_easy_moni_listdown(nullptr);
    EXPECT_EQ(dword(206), 1u);
    EXPECT_EQ(moni_draw_stat, STAT_MONI_DENBUN_RESET);
    push_easy_moni_listup(nullptr);
    EXPECT_EQ(dword(206), 99999u);
    push_easy_moni_listup(nullptr);
    EXPECT_EQ(dword(206), 99997u);
    // Bit rows: the screen is redrawn and the press that comes with the
    // redraw is ignored once.
    put_word(208, R_DEVICE);
    put_word(230, NO_STYLE);
    // The last hex digit of an R address is the bit, the digits above it a decimal channel. A bit
    // row steps by 8 bits, so channel 099 bit 8 moves to channel 100 bit 0: 0x0998 becomes 0x1000,
    // not 0x09A0.
    update_all_devaddr_easy_moni(0x0998, R_DEVICE, NO_STYLE);
    push_easy_moni_listdown(nullptr);
    EXPECT_EQ(dword(206), 0x1000u);
    EXPECT_TRUE(is_after_redraw);
    push_easy_moni_listdown(nullptr);
    EXPECT_EQ(dword(206), 0x1000u);
    EXPECT_FALSE(is_after_redraw);
    push_easy_moni_listup(nullptr);
    EXPECT_EQ(dword(206), 0x0998u);
}

}  // namespace
