// The line-graph and alarm-list handlers: what they tell the widget stand-
// ins, on which device changes, touches and keys.
#include "graph_fixture.h"
#include "scan/input_data_doc.h"
#include "scan/scan_alarmlist.h"
#include "scan/scan_linegraph.h"
#include "scan/scan_reverse_blink.h"
#include "scan/scan_switch.h"

namespace {

// Appends a limit entry and returns its address for the handler. The fields follow in the order
// device, byte count, kind, graph part, line; the tests pass function 0x21 for the upper and 0x22
// for the lower limit.
uchar* line_getvalue(uint16_t func, const PLC_DEVICE& dev, uint8_t bytes, uint8_t kind, uint8_t part, uint8_t line) {
    return EntryImage(0x88, 0, func).device(dev).u8(bytes).u8(kind).u8(part).u8(line).append();
}

}  // namespace

// Adds nothing to the fixture; it only gives the line-graph tests a suite of their own.
class LineGraphRun : public GraphTest {};

// The limit kinds read 16-bit words or one 32-bit value; the value goes to
// the widget raw (the widget converts BCD data types) and the graph redraws.
TEST_F(LineGraphRun, LimitEntriesReadTheirDeviceByKindAndRedraw) {
    const PLC_DEVICE w = make_test_device(TEST_WORD_TYPE, 300);
    const PLC_DEVICE d = make_test_device(TEST_DWORD_TYPE, 310);
    scan_fakes.cache.set(w, 0x1234);
    // The raw value 0x123 is 291 in decimal, and 291 is what the widget must get. A conversion in
    // the handler would show up as 123.
    scan_fakes.cache.set(d, 0x00000123);  // the BCD digits 1, 2, 3
    get_linegraph_max_value(line_getvalue(0x21, w, 2, 0, 1, 2));
    get_linegraph_min_value(line_getvalue(0x22, d, 4, 1, 3, 7));
    // The device still holds 0x123, so the 0 in the expected call comes from the byte count and
    // not from the cache.
    get_linegraph_max_value(line_getvalue(0x21, d, 0, 5, 0, 0));  // byte count 0: limit 0
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{
                                  "set_linegraph_maxval 1,2,4660", "set_linegraph_do_draw 1,1",
                                  "set_linegraph_minval 3,7,291", "set_linegraph_do_draw 3,1",
                                  "set_linegraph_maxval 0,0,0", "set_linegraph_do_draw 0,1"}));
    // Nothing changed: nothing told.
    scan_fakes.cache.clear_changes();
    widget_calls().clear();
    get_linegraph_max_value(line_getvalue(0x21, w, 2, 0, 1, 2));
    EXPECT_TRUE(widget_calls().empty());
}

TEST_F(LineGraphRun, HistoryPauseFreezesTheGraphAndCatchesUpWhenReleased) {
    const PLC_DEVICE bit = make_test_device(TEST_BIT_TYPE, 40);
    // The last two bytes name the graph and its history: 2 appears in the redraw calls and 3 in
    // the call that marks the history as changed.
    uchar* e = EntryImage(0x88, 0, 0x19).device(bit).u8(0).u8(2).u8(3).append();
    scan_fakes.cache.set(bit, 1);
    check_linegraph_hist_pause(e);
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"set_linegraph_do_draw 2,0"}));
    widget_calls().clear();
    // On release the history is marked as changed before drawing is switched on again, so the
    // redraw takes in what arrived during the pause. The expected list fixes that order.
    scan_fakes.cache.set(bit, 0);
    check_linegraph_hist_pause(e);
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"set_linedata_changed_hist 3,1", "set_linegraph_do_draw 2,1"}));
}

TEST_F(LineGraphRun, ValueBlocksRedrawUnlessTheGraphWaitsForAReload) {
    const PLC_DEVICE dev = make_test_device(TEST_WORD_TYPE, 100);
    // The expected length of 200 is the entry's 4 times its 50 points. Testing only the first
    // value for a change would miss changes further along the block.
    uchar* e = EntryImage(0x88, 0, 0x18).device(dev).u8(4).u8(145).u8(1).u16(50).append();
    scan_fakes.cache.set(dev, 7);
    get_linegraph_lump_value(e);
    ASSERT_FALSE(scan_fakes.cache.change_tests.empty());
    EXPECT_EQ(scan_fakes.cache.change_tests.back().len, 200);  // the whole block
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"set_linegraph_do_draw 1,1"}));
    widget_calls().clear();
    // Puts graph 1 among those waiting for a reload. The cache's changes are not cleared here,
    // unlike in the limit test, so the mark is what keeps the handler silent.
    graph_services.marked.insert(1);
    get_linegraph_lump_value(e);
    EXPECT_TRUE(widget_calls().empty());
}

TEST_F(LineGraphRun, ReloadWordForcedRedrawAndBlinkGoToTheWidget) {
    const PLC_DEVICE word = make_test_device(TEST_WORD_TYPE, 500);
    // 0x0105 is 261 in decimal, the first argument of the expected reload call.
    scan_fakes.cache.set(word, 0x0105, false);  // read on every device-change scan
    check_linegraph_lump_update(EntryImage(0x88, 0, 0x1A).device(word).u8(2).u8(2).u8(3).append());
    // The first byte picks the way: 1 redraws the graph named by the last byte, here 2, while 0 in
    // the next entry marks history 4 as changed instead.
    draw_linegraph_forced(EntryImage(0x81, 0, 0xA2).u8(1).u8(0).u8(2).append());
    draw_linegraph_forced(EntryImage(0x81, 0, 0xA2).u8(0).u8(4).u8(1).append());
    // The three bytes reach the blink call in the order in which they stand in the entry.
    set_linegraph_revblink(EntryImage(0xA0, 0, 0x7F).u8(1).u8(6).u8(3).append());
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"set_linegraph_reloaded 261,2", "set_linegraph_do_draw 2,1",
                                                        "set_linedata_changed_hist 4,1", "set_linegraph_blink 1,6,3"}));
}

// ---- alarm list ----------------------------------------------------------------------------

class AlarmListRun : public GraphTest {
protected:
    // Compiles a list at (10, 200) 100 x 50 (touch area 18..117,
    // 159..208) with a guidance window at (300, 150) 120 x 60 (touch area
    // 308..428, 98..158).
    void SetUp() override {
        // The base SetUp has to come first, since it resets the fakes and the recorder that
        // compiling uses. ASSERT_EQ stops the setup when the compile fails, so no entries are
        // collected from a failed screen.
        GraphTest::SetUp();
        AlarmList a;
        a.guidance = 1;
        ASSERT_EQ(compile({alarm_list(a)}, 1, 16, 50), 0);
        // Keyed by function code, so the tests can fetch a compiled entry directly. If a code
        // occurred twice, the later entry would replace the earlier one.
        for (const auto& e : screen_entries()) entries[e.func_code] = entry_at(e);
        // Drops whatever compiling has logged, so the expected lists hold only the calls of the
        // handlers under test.
        widget_calls().clear();
    }
    // Pass only the code of an entry that was compiled: for an unknown code the map would insert a
    // null pointer, and the attribute is read through it.
    bool active(uint16_t func) { return (entries[func][SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE) != 0; }
    std::map<uint16_t, uchar*> entries;
};

TEST_F(AlarmListRun, ATouchOnTheListSelectsARowUnlessSomethingLiesOverIt) {
    // The point lies inside the list's touch area. The handler of 0x09 does not select a row
    // itself; it activates entry 0x93, whose handler then passes the position to the widget.
    curr_touch_pos = POINT{50, 180};
    touch_alarmlist(entries[0x09]);
    EXPECT_TRUE(active(0x93));
    touch_select_alarmlist(entries[0x93]);
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"alarmlist_touch_list 50/180"}));

    // The flag stays set until it is cleared. Without this line the checks below would see the
    // activation of the first touch and fail.
    clear_scan_active(entries[0x93]);
    curr_touch_pos = POINT{200, 180};  // beside the list
    touch_alarmlist(entries[0x09]);
    EXPECT_FALSE(active(0x93));

    // Back to the point that worked at the start, so the open input is the only reason left for
    // refusing the touch. The flag is reset at once to keep it out of the next step.
    curr_touch_pos = POINT{50, 180};
    inputting = 1;
    touch_alarmlist(entries[0x09]);
    inputting = 0;
    EXPECT_FALSE(active(0x93));

    alarmlist_guide_state = 1;
    // The window spans 40..60 by 170..190 and so covers the touch at (50, 180), although the list
    // lies there too.
    alarmlist_guide.touch = TOUCH_AREA{{40, 170}, {60, 190}};
    touch_alarmlist(entries[0x09]);
    EXPECT_FALSE(active(0x93));
    alarmlist_guide_state = 0;

    switch_services.occupy_result = -1;  // the link holds the touch
    touch_alarmlist(entries[0x09]);
    EXPECT_FALSE(active(0x93));
}

TEST_F(AlarmListRun, TheGuidanceWindowClosesOnItsTouchWithABeep) {
    // Inside the window's area of 308..428 by 98..158. The position stays the same throughout, so
    // only alarmlist_guide_state decides whether 0x95 becomes active.
    curr_touch_pos = POINT{350, 120};
    touch_alarmlist_guide(entries[0x0A]);
    EXPECT_FALSE(active(0x95));  // no window shown
    alarmlist_guide_state = 1;
    alarmlist_guide.touch = TOUCH_AREA{{308, 98}, {428, 158}};
    touch_alarmlist_guide(entries[0x0A]);
    EXPECT_TRUE(active(0x95));
    clear_alarmlist_guide(entries[0x95]);
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"alarmlist_start_canceltimer", "clear_alarmlist_guidemsg"}));
    EXPECT_EQ(part_runtime.beeps, 1);
    EXPECT_EQ(graph_services.beep_waits, 1);

    // With -1 the widget reports that there was no message to clear. The beep count must then stay
    // at 1, so a beep follows only a window that was really closed.
    set_widget_result("clear_alarmlist_guidemsg", -1);  // none shown
    clear_alarmlist_guide(entries[0x95]);
    EXPECT_EQ(part_runtime.beeps, 1);
}

struct KeyCase {
    uint8_t code;
    const char* action;   // the widget call, empty for none
    int result;           // what the widget answers
    uint16_t screen;
    bool timer;           // the cancel timer restarts
};
class AlarmKeys : public AlarmListRun, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(AlarmKeys, MoveOrOperateAndRestartTheCancelTimer) {
    const KeyCase& c = GetParam();
    // Set after SetUp has compiled on screen 1, so only the number seen by the key handler
    // changes, not the compiled list.
    curr_screen.screen_no = c.screen;
    uchar* key = EntryImage(0x81, 0, 0x91).u8(c.code).append();
    if (*c.action != 0) set_widget_result(c.action, c.result);
    reflect_key_alarmlist(key);
    std::vector<std::string> want;
    // The action comes first and the timer second; the comparison checks that order too. A code
    // without an action must leave the log empty.
    if (*c.action != 0) want.push_back(std::string(c.action) + " " + std::to_string(c.code));
    if (c.timer) want.push_back("alarmlist_start_canceltimer");
    EXPECT_EQ(widget_calls(), want);
}

// Codes 10, 26, 42 and 58 move the cursor, 74 and 106 operate on the list, and 11 does nothing. An
// answer of -1 leaves the timer alone. On screen 0xE210 operating does not restart the timer
// either, though moving the cursor still does.
INSTANTIATE_TEST_SUITE_P(
    Codes, AlarmKeys,
    ::testing::Values(KeyCase{10, "move_alarmlist_cursor", 0, 1, true}, KeyCase{26, "move_alarmlist_cursor", 0, 1, true},
                      KeyCase{42, "move_alarmlist_cursor", 0, 1, true}, KeyCase{58, "move_alarmlist_cursor", 0, 1, true},
                      KeyCase{58, "move_alarmlist_cursor", -1, 1, false},
                      KeyCase{74, "operate_alarmlist", 0, 1, true}, KeyCase{106, "operate_alarmlist", 0, 1, true},
                      KeyCase{74, "operate_alarmlist", -1, 1, false},
                      KeyCase{74, "operate_alarmlist", 0, 0xE210, false},
                      KeyCase{106, "operate_alarmlist", 0, 0xE210, false},
                      KeyCase{42, "move_alarmlist_cursor", 0, 0xE210, true}, KeyCase{11, "", 0, 1, false}));

TEST_F(AlarmListRun, KeysDoNothingDuringTheFirstShowing) {
    // Code 42 moves the cursor in the table above, so the empty log is due to the first showing
    // and not to the key.
    part_runtime.first_showing = true;
    reflect_key_alarmlist(EntryImage(0x81, 0, 0x91).u8(42).append());
    EXPECT_TRUE(widget_calls().empty());
}

TEST_F(AlarmListRun, GuidanceKeyKeepsTheCursorWhileTheGuidanceShows) {
    uchar* key = append_plain_entry(0x81, 0, 0x94);
    show_alarmlist_guide(key);
    // The first call succeeded and stopped the cancel timer. From here on the widget answers -1,
    // and the second call must leave the timer running, so alarmlist_kill_canceltimer appears only
    // once.
    set_widget_result("set_alarmlist_guide", -1);
    show_alarmlist_guide(key);
    // The count test avoids inserting a null entry when the screen has no 0x9F; the key entry is
    // passed instead.
    show_alarmguide_first(entries.count(0x9F) ? entries[0x9F] : key);
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"set_alarmlist_guide", "alarmlist_kill_canceltimer",
                                                        "set_alarmlist_guide", "set_alarmlist_guide"}));
}

TEST_F(AlarmListRun, FirstDrawingBuildsTheRowsOfTheListsGroup) {
    // The compiled history list shows group 0, which has no history block
    // here: the rebuild fails and nothing but the frame is drawn.
    ASSERT_EQ(get_alarmdata_group(), 0);
    draw_alarmlist_first(entries[0x92]);
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"alarmlist_draw_frame"}));
    EXPECT_FALSE(is_created_alarmdata());
    // The system menu's lists draw all the same.
    widget_calls().clear();
    machine_info.run_mode = RUNMODE_SD_MENU;
    draw_alarmlist_first(entries[0x92]);
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"alarmlist_draw_frame", "alarmlist_draw 1,0",
                                                        "get_alarmlist_frame"}));
    // A list without a group has nothing to build and draws.
    machine_info.run_mode = RUNMODE_REGULAR;
    // Empties the data model, so the group found by the first step is gone and there is no history
    // to rebuild.
    clear_alarmdata();
    widget_calls().clear();
    // Makes sure that the last draw checked below belongs to this call and not to the system menu
    // step.
    scan_fakes.draws.clear();
    draw_alarmlist_first(entries[0x92]);
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"alarmlist_draw_frame", "alarmlist_draw 1,0",
                                                        "get_alarmlist_frame"}));
    ASSERT_FALSE(scan_fakes.draws.empty());
    EXPECT_EQ(scan_fakes.draws.back().name, "add_canvas_");
}

TEST_F(AlarmListRun, DisplayStopBitPausesAndResumesTheList) {
    const PLC_DEVICE bit = make_test_device(TEST_BIT_TYPE, 30);
    uchar* e = EntryImage(0x88, 0, 0x17).device(bit).u8(0).append();
    // The bit is off and the list is not paused, so there is nothing to resume. This first step
    // guards against a resume on every reading of an off bit.
    scan_fakes.cache.set(bit, 0);
    check_alarmlist_pause(e);  // off while not paused: nothing
    EXPECT_TRUE(widget_calls().empty());
    EXPECT_EQ(get_alarmdata_pause(), 0);
    scan_fakes.cache.set(bit, 1);
    check_alarmlist_pause(e);
    EXPECT_EQ(get_alarmdata_pause(), 1);
    // Forgets the calls made so far, so the count of 1 at the end belongs to the resume alone.
    scan_fakes.calls.clear();
    scan_fakes.cache.set(bit, 0);
    check_alarmlist_pause(e);
    EXPECT_EQ(get_alarmdata_pause(), 0);
    // The resumed list forgets the selection and clears the paused-list
    // warning; the rebuild of a group without history block draws nothing.
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"cancel_stop_pause"}));
    EXPECT_EQ(scan_fakes.count_calls("clear_various_error"), 1);
}

TEST_F(AlarmListRun, OccurringListHandsItsBitRunToTheWidget) {
    // Nine points from word D200 at level 1: bits 1 and 8 are set.
    const PLC_DEVICE first = make_test_device(TEST_WORD_TYPE, 200);
    // 0x0102 has bit 1 set in its low byte and bit 0 in its high byte, which is bit 8 of the word.
    // These become the point numbers 1 and 8.
    scan_fakes.cache.set(first, 0x0102);
    // Nine points fit into the first word; the following one is set to 0 so that it cannot add a
    // point.
    scan_fakes.cache.set(device_plus(first, 1), 0);
    alarmlist_partnum = 0;
    check_alarmlist_device(EntryImage(0x88, 0, 0x16).device(first).u16(9).u8(1).append());
    // This is the index of the last occurring alarm, not their number: two alarms give 1.
    EXPECT_EQ(get_occur_alarmdata_tailidx(), 1);
    EXPECT_EQ(get_occur_point_number(0), 1);
    EXPECT_EQ(get_occur_point_number(1), 8);
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"refresh_alarmlist", "alarmlist_draw 0,1"}));
    ASSERT_FALSE(scan_fakes.cache.change_tests.empty());
    EXPECT_TRUE(same_device(scan_fakes.cache.change_tests.back().dev, first));
    // Nine bits need two bytes, so the change test covers the whole run and not just the first
    // eight points.
    EXPECT_EQ(scan_fakes.cache.change_tests.back().len, 2);
}
