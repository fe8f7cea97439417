// Target-PLC selection in-process: which lists a configuration gives, the
// default target, the rows and where the list opens, leaving the screen,
// the stored file over a restart and the station suffix of PLC commands.
#include "plcselect/plc_select_fixture.h"

#include <gtest/gtest.h>

namespace {

#if PANEL_HAS_ETHERNET

TEST_F(PlcSelectTest, GeneralSerialSlotWithoutLanStationsHasNoListAndTheWakeUpDoesNothing) {
    set_slot(0, 24);
    load_selection();
    EXPECT_EQ(plc_list_port_enable, 0);
    // 0x55 here and 7 in the index below are marks. Finding both unchanged afterwards shows that
    // the wake-up wrote neither the port word nor the list position, although it returns OK.
    put_word(kPortWord, 0x55);
    alarmlist_index = 7;
    EXPECT_EQ(wakeup_select_plc(wakeup_entry.data()), OK);
    EXPECT_EQ(word(kPortWord), 0x55);
    EXPECT_EQ(get_plc_list_tailidx(), -1);
    EXPECT_EQ(alarmlist_index, 7);
    // Nothing else names a target: the serial slot's broadcast station.
    EXPECT_EQ(select_plc.model_idx, 0);
    EXPECT_EQ(select_plc.plc_idx, SELECT_PLC_BROADCAST);
}

// The system menu's fill tells its screens which lists exist: word 184 any
// list, 185 the COM list, 186 the LAN list.
TEST_F(PlcSelectTest, TheMenuFillShowsWhichListsExist) {
    struct Case {
        const char* what;
        uint8_t slot0, slot1;  // configured models
        bool lan_station;      // a configured station of slot 1
        WORD any, com, lan;
    } cases[] = {
        {"general serial, no LAN station", 24, 0, false, 0, 0, 0},
        {"ZB on the serial slot", 6, 0, false, 1, 1, 0},
        {"a ZB7 LAN station", 24, 12, true, 1, 0, 1},
        {"both", 7, 11, true, 1, 1, 1},
        {"a LAN slot of another family", 24, 42, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The configuration is global and lives on between cases. add_station appends at info_cnt,
        // so the count must be zero before a case adds its own station, or the station of an
        // earlier case would still be listed.
        machine_config.plc_station_config.info_cnt = 0;
        set_slot(0, c.slot0);
        set_slot(1, c.slot1);
        if (c.lan_station) add_station(1, 3, "LAN3");
        select_plc = {SELECT_PLC_NONE, 0};
        load_selection();
        // The words start at 0x55, so an expected 0 proves that the fill wrote it and did not just
        // leave the word alone.
        for (DWORD w : {184u, 185u, 186u}) put_word(w, 0x55);
        ASSERT_EQ(init_sysmenu_dev(), OK);
        EXPECT_EQ(word(184), c.any);
        EXPECT_EQ(word(185), c.com);
        EXPECT_EQ(word(186), c.lan);
    }
    machine_config.plc_station_config.info_cnt = 0;
}

TEST_F(PlcSelectTest, OneToNTableOpensOnTheRowOfTheStoredStation) {
    set_slot(0, 6);
    set_link_1n({3, 5, 7});
    // The file holds the slot on its first line and the station on its second: slot 0, station 5.
    write_select_file("0\n5\n");
    load_selection();
    EXPECT_EQ(plc_list_port_enable, 1);
    ASSERT_EQ(wakeup_select_plc(wakeup_entry.data()), OK);
    EXPECT_EQ(word(kPortWord), PLC_LIST_PORT_COM);
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"  3 PLC3", "  5 PLC5", "  7 PLC7"}));
    EXPECT_EQ(alarmlist_index, 0);
    // The cursor counts from 1 within the page while the index is the page's first row from 0.
    // Station 5 is row 1, so the page starts at 0 and the cursor is 2.
    EXPECT_EQ(alarmlist_cursor, 2);
}

TEST_F(PlcSelectTest, AStoredStationOnALaterPageOpensThatPage) {
    // Row 6 (station 17) on pages of 5: the page starting at row 5, its
    // second row.
    set_slot(0, 11, true);
    // Station 300 is 0x12C: the fixture stores 0x2C and 0x0C | 0x01 = 0x0D, which reads as 0x0D2C.
    // Masking with 0x3FF drops the port bits and gives 300 again.
    set_link_1n({10, 11, 12, 13, 14, 15, 17, 300}, true);
    write_select_file("0\n17\n");
    load_selection();
    ASSERT_EQ(wakeup_select_plc(wakeup_entry.data()), OK);
    EXPECT_EQ(alarmlist_index, 5);
    EXPECT_EQ(alarmlist_cursor, 2);
    // Three-digit entries: the low 10 bits of the field.
    EXPECT_EQ(row_texts().back(), "300 PLC300");
}

TEST_F(PlcSelectTest, AnEmptyOneToNTableGivesTheDefaultRowOfStationOne) {
    set_slot(0, 7);
    // This still sets the 1:N link bit but leaves the station count at zero, which differs from
    // having no link at all.
    set_link_1n({});
    load_selection();
    EXPECT_EQ(select_plc.model_idx, 0);
    EXPECT_EQ(select_plc.plc_idx, 1);
    ASSERT_EQ(wakeup_select_plc(wakeup_entry.data()), OK);
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"  1 "}));
    // No table entry stands behind the default row, so it carries no reference and its text ends
    // after the blank with no name.
    EXPECT_EQ(plc_list.list[0].ref_idx, PLC_LIST_NONE);
    EXPECT_EQ(alarmlist_cursor, 1);
}

TEST_F(PlcSelectTest, OnlyStationsOfZbFamilyLanSlotsAreListed) {
    set_slot(0, 24);
    set_slot(1, 12);
    set_slot(2, 42);
    // The station of the other family goes in first, so taking simply the first configured entry
    // as the default target would fail here.
    add_station(2, 3, "Other");
    add_station(1, 4, "Press");
    add_station(1, 9, "A name of twenty-five chr");
    add_station(1, 12, "Nineteen characters");
    load_selection();
    EXPECT_EQ(plc_list_port_enable, 2);
    // The first ZB-family LAN station is the default target, on the LAN list.
    EXPECT_EQ(select_plc.model_idx, 1);
    EXPECT_EQ(select_plc.plc_idx, 4);
    EXPECT_EQ(plc_list_selected_port, PLC_LIST_PORT_LAN);
    ASSERT_EQ(wakeup_select_plc(wakeup_entry.data()), OK);
    EXPECT_EQ(word(kPortWord), PLC_LIST_PORT_LAN);
    // Names of 19 characters or less whole, longer ones cut to 20.
    EXPECT_EQ(row_texts(), (std::vector<std::string>{"E 4 Press", "E 9 A name of twenty-fiv", "E12 Nineteen characters"}));
    // ref_idx is the position in the station configuration, not in the list. Row 1 is station 9,
    // which is entry 2 because the skipped "Other" holds entry 0.
    EXPECT_EQ(plc_list.list[1].ref_idx, 2);
    EXPECT_EQ(alarmlist_cursor, 1);
}

TEST_F(PlcSelectTest, EscapeOnASinglePlcSerialPanelStoresStationZeroAndCommandsStillBroadcast) {
    // Slot 0 has a ZB model, but there is no 1:N link and no LAN station, so the screen opens with
    // no rows and no cursor. Escape has nothing to choose from and still stores a target.
    set_slot(0, 11, true);
    load_selection();
    ASSERT_EQ(wakeup_select_plc(wakeup_entry.data()), OK);
    EXPECT_EQ(get_plc_list_tailidx(), -1);
    EXPECT_EQ(alarmlist_cursor, ALARMLIST_NO_CURSOR);
    ASSERT_EQ(push_select_plc_esc(esc_entry.data()), OK);
    EXPECT_EQ(select_plc.model_idx, 0);
    EXPECT_EQ(select_plc.plc_idx, 0);
    EXPECT_EQ(select_file(), "0\n0\n");
    // The buffer has room for the mark, three station characters and the terminating zero. The
    // station is appended after the text already there.
    char text[5] = {'<', 0, 0, 0, 0};
    EXPECT_TRUE(add_cmd_select_plc_unit_no(text));
    EXPECT_STREQ(text, "<EEE");
}

TEST_F(PlcSelectTest, EscapeTakesTheRowUnderTheCursorAsTheTarget) {
    set_slot(0, 6);
    set_slot(3, 6);
    set_link_1n({3, 5, 7});
    add_station(3, 20, "Line");
    add_station(3, 21, "Oven");
    load_selection();
    ASSERT_EQ(wakeup_select_plc(wakeup_entry.data()), OK);
    ASSERT_EQ(push_select_plc_lan(lan_entry.data()), OK);
    // Moving the cursor is all that a choice needs before escape. Row 2 of the LAN list is station
    // 21 of slot 3, so the stored slot must come from the row and not from the serial slot.
    alarmlist_cursor = 2;
    ASSERT_EQ(push_select_plc_esc(esc_entry.data()), OK);
    EXPECT_EQ(select_plc.model_idx, 3);
    EXPECT_EQ(select_plc.plc_idx, 21);
    EXPECT_EQ(select_file(), "3\n21\n");
}

TEST_F(PlcSelectTest, EscapeWithoutACursorWhereAChoiceIsNeededStays) {
    set_slot(0, 6);
    set_link_1n({3, 5, 7});
    load_selection();
    ASSERT_EQ(wakeup_select_plc(wakeup_entry.data()), OK);
    alarmlist_cursor = ALARMLIST_NO_CURSOR;
    // Loading may already have set a default target, so the check compares with a copy taken here
    // and not with fixed values. The missing file shows that nothing was stored either.
    const SELECT_PLC_INFO before = select_plc;
    ASSERT_EQ(push_select_plc_esc(esc_entry.data()), OK);
    EXPECT_EQ(select_plc.model_idx, before.model_idx);
    EXPECT_EQ(select_plc.plc_idx, before.plc_idx);
    EXPECT_EQ(select_file(), "<missing>");
}

TEST_F(PlcSelectTest, PortButtonsKeepEachListsPosition) {
    set_slot(0, 6);
    set_slot(1, 7);
    set_link_1n({1, 2, 3, 4, 5, 6, 7});
    for (uint16_t s = 30; s < 36; ++s) add_station(1, s, "S");
    // Station 7 is row 6 of the COM list. With pages of five it lies on the page starting at row
    // 5, as the second row there.
    write_select_file("0\n7\n");
    load_selection();
    EXPECT_EQ(plc_list_port_enable, 3);
    ASSERT_EQ(wakeup_select_plc(wakeup_entry.data()), OK);
    EXPECT_EQ(alarmlist_index, 5);
    EXPECT_EQ(alarmlist_cursor, 2);
    // The COM button on the COM list does nothing.
    put_word(kPortWord, 9);
    ASSERT_EQ(push_select_plc_com(com_entry.data()), OK);
    EXPECT_EQ(word(kPortWord), 9);
    ASSERT_EQ(push_select_plc_lan(lan_entry.data()), OK);
    EXPECT_EQ(word(kPortWord), PLC_LIST_PORT_LAN);
    EXPECT_EQ(plc_list.port, PLC_LIST_PORT_LAN);
    EXPECT_EQ(row_texts().front(), "E30 S");
    EXPECT_EQ(alarmlist_index, 0);
    EXPECT_EQ(alarmlist_cursor, 1);
    // This stands for the user moving to the fourth LAN row. Going to COM must bring back 5 and 2,
    // and returning to LAN must bring back 4, so each list keeps its own position.
    alarmlist_cursor = 4;
    ASSERT_EQ(push_select_plc_com(com_entry.data()), OK);
    EXPECT_EQ(word(kPortWord), PLC_LIST_PORT_COM);
    EXPECT_EQ(alarmlist_index, 5);
    EXPECT_EQ(alarmlist_cursor, 2);
    ASSERT_EQ(push_select_plc_lan(lan_entry.data()), OK);
    EXPECT_EQ(alarmlist_cursor, 4);
}

TEST_F(PlcSelectTest, APortWithoutItsListSelectsTheOtherAndForgetsTheTarget) {
    set_slot(0, 24);
    set_slot(2, 12);
    add_station(2, 5, "Lan");
    load_selection();
    // The target is put on the serial slot, which has no list here. Asking for the COM port must
    // both fall back to LAN and drop this target.
    select_plc = {0, 3};
    set_plc_list_selected_port(PLC_LIST_PORT_COM);
    EXPECT_EQ(plc_list_selected_port, PLC_LIST_PORT_LAN);
    EXPECT_EQ(select_plc.model_idx, SELECT_PLC_NONE);
    EXPECT_EQ(select_plc.plc_idx, 0);
}

TEST_F(PlcSelectTest, TheTargetIsWrittenAndReadBackAcrossARestart) {
    set_slot(0, 6);
    set_slot(1, 6);
    add_station(1, 12, "Lan");
    add_station(1, 14, "Lan2");
    select_plc = {1, 14};
    WriteSelectPLC();
    EXPECT_EQ(select_file(), "1\n14\n");
    // A restart: the module starts anew and the data store reads the file.
    select_plc = {SELECT_PLC_NONE, 0};
    init_plc_list();
    EXPECT_EQ(ReadSelectPLC(), 0);
    // The argument is the result of the read, as in load_selection; 0 means that a stored target
    // was taken.
    init_plc_select_data(0);
    EXPECT_EQ(select_plc.model_idx, 1);
    EXPECT_EQ(select_plc.plc_idx, 14);
    EXPECT_EQ(plc_list_selected_port, PLC_LIST_PORT_LAN);
    // Cleared: no target and no file.
    EXPECT_EQ(ClearSelectPLC(), 0);
    EXPECT_EQ(select_plc.model_idx, SELECT_PLC_NONE);
    EXPECT_EQ(select_file(), "<missing>");
    EXPECT_EQ(ReadSelectPLC(), -1);
    EXPECT_EQ(select_plc.model_idx, SELECT_PLC_NONE);
}

// The file is outside input: only a slot 0-3 (or 255, none) and a station
// of that slot's range are taken.
TEST_F(PlcSelectTest, AFileWithASlotOrStationOutOfRangeMeansNoTarget) {
    // The range depends on the slot. Slot 0 takes stations up to 1023 and also the broadcast value
    // 3822, which lies above that limit; the LAN slots stop at 64, so 64 passes on slot 3 and 65
    // fails on slot 1. A missing second line is refused like text that is no number.
    struct Case {
        const char* text;
        int result;
        uint8_t slot;
        uint16_t station;
    } cases[] = {
        {"0\n5\n", 0, 0, 5},
        {"0\n3822\n", 0, 0, SELECT_PLC_BROADCAST3},
        {"0\n1023\n", 0, 0, 1023},
        {"3\n64\n", 0, 3, 64},
        {"255\n0\n", 0, SELECT_PLC_NONE, 0},
        {"4\n1\n", -1, SELECT_PLC_NONE, 0},
        {"-1\n1\n", -1, SELECT_PLC_NONE, 0},
        {"0\n1024\n", -1, SELECT_PLC_NONE, 0},
        {"0\n-1\n", -1, SELECT_PLC_NONE, 0},
        {"1\n65\n", -1, SELECT_PLC_NONE, 0},
        {"1\n", -1, SELECT_PLC_NONE, 0},
        {"x\ny\n", -1, SELECT_PLC_NONE, 0},
        {"", -1, SELECT_PLC_NONE, 0},
    };
    for (const Case& c : cases) {
        write_select_file(c.text);
        // A target is set beforehand to show that a refused file clears it: slot 2 and station 9
        // must not survive a failed read.
        select_plc = {2, 9};
        EXPECT_EQ(ReadSelectPLC(), c.result) << c.text;
        EXPECT_EQ(select_plc.model_idx, c.slot) << c.text;
        EXPECT_EQ(select_plc.plc_idx, c.station) << c.text;
    }
}

TEST_F(PlcSelectTest, CommandTextsEndWithTheTargetsStation) {
    // A station number appears only for slot 0 with the 1:N link on; in the other cases the text
    // gets E characters. The driver decides the width: station 5 becomes "05" or "005", and the
    // result is TRUE exactly for the three-digit form.
    struct Case {
        bool three_digit;
        bool link_1n;
        uint8_t slot;
        uint16_t station;
        const char* text;
        BOOL result;
    } cases[] = {
        {false, true, 0, 5, "<05", FALSE},
        {true, true, 0, 5, "<005", TRUE},
        {true, true, 0, 123, "<123", TRUE},
        {false, false, 0, SELECT_PLC_BROADCAST, "<EE", FALSE},
        {true, false, 0, 0, "<EEE", TRUE},
        {false, true, 1, 5, "<EE", FALSE},
        {true, true, 1, 5, "<EEE", TRUE},
        {false, true, SELECT_PLC_NONE, 0, "<EE", FALSE},
    };
    for (const Case& c : cases) {
        // Both slots get the same width, so the expected text does not depend on which slot's
        // driver is asked, even when no slot is selected.
        set_slot(0, 11, c.three_digit);
        set_slot(1, 11, c.three_digit);
        // The whole field is assigned, because set_link_1n only adds the bit and the link of the
        // previous case would stay on.
        machine_config.network_config.link_type = c.link_1n ? 0x02 : 0x00;
        select_plc = {c.slot, c.station};
        char text[5] = {'<', 0, 0, 0, 0};
        EXPECT_EQ(add_cmd_select_plc_unit_no(text), c.result) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

#else

// QV350 has no selection: the file is neither read nor written.
TEST_F(PlcSelectTest, NoSelectionAndNoFile) {
    // This text names slot 0 and station 5 and would be accepted on a panel with Ethernet, so the
    // -1 comes from the panel model and not from the content.
    write_select_file("0\n5\n");
    EXPECT_EQ(ReadSelectPLC(), -1);
    EXPECT_EQ(select_plc.model_idx, SELECT_PLC_NONE);
    select_plc = {0, 5};
    WriteSelectPLC();
    EXPECT_EQ(select_file(), "0\n5\n");
    // Clearing must leave the file in place too, where the Ethernet models remove it.
    ClearSelectPLC();
    EXPECT_EQ(select_file(), "0\n5\n");
}

#endif

}  // namespace
