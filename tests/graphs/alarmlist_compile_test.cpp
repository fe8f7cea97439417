// Alarm list records: the three display modes, the bitmaps taken in their
// order, the widget setters in theirs, and the entries of the list.
#include "graph_fixture.h"

namespace {

std::string al_bitmap(int row) {
    return "@" + std::to_string(reinterpret_cast<intptr_t>(partbitaddress.Address_Partbitdata[row])) + "," +
           std::to_string(get_bmp_bank_num(int16_t(row))) + "," + std::to_string(is_across_bank_bmp(int16_t(row)));
}

// The three setters of one message bitmap of alarm i.
std::vector<std::string> message_bitmap(int i, int ev, int row) {
    const std::string p = std::to_string(i) + "," + std::to_string(ev);
    return {"set_alarmdata_message_bitmap " + p + "," + al_bitmap(row), "set_alarmdata_message_bmp_packed " + p + ",0",
            "set_alarmdata_message_bmp_ctbl " + p + ",noctbl"};
}
std::vector<std::string> guide_bitmap(int i, int row) {
    const std::string p = std::to_string(i);
    return {"set_alarmdata_guide_bitmap " + p + "," + al_bitmap(row), "set_alarmdata_guide_bmp_packed " + p + ",0",
            "set_alarmdata_guide_bmp_ctbl " + p + ",noctbl"};
}
std::vector<std::string> event_bitmap(int ev, int row) {
    const std::string p = std::to_string(ev);
    return {"set_alarmdata_event_bitmap " + p + "," + al_bitmap(row), "set_alarmdata_event_bmp_packed " + p + ",0",
            "set_alarmdata_event_bmp_ctbl " + p + ",noctbl"};
}
void add(std::vector<std::string>& to, const std::vector<std::string>& more) { to.insert(to.end(), more.begin(), more.end()); }

// A mode-0 list with events 1 and 4, a stop bit and a guidance window; the
// event names in no language (counted as one), alarm 0's message in none
// and its guidance in none (one text all the same).
AlarmList mode0_list() {
    AlarmList a;
    a.mode = 0;
    a.events = ALARM_EVENT_OCCUR | ALARM_EVENT_CHECK;
    a.ev_langs = 0;
    a.stop = 1;
    a.guidance = 1;
    a.alarms = {Alarm{}, Alarm{}};
    a.alarms[0].messages.clear();
    a.alarms[0].guide_mask = false;
    a.alarms[1].w = 130;
    return a;
}

}  // namespace

using AlarmListCompile = GraphTest;

TEST_F(AlarmListCompile, HistoryByTimeCallsTheSettersInOrderAndAppendsItsEntries) {
    const AlarmList a = mode0_list();
    ASSERT_EQ(compile({alarm_list(a)}, 1, 16, 50), 0);

    std::vector<std::string> want = {
        "set_alarmdata_mode 0",
        "set_alarmdata_group 0",
        "set_alarmdata_watch_count 2",
        "set_alarmdata_formattype 1,2",
        "set_alarmdata_events 5",
        "set_alarmdata_event_color 11/12/13,0/0/0,31/32/33,41/42/43",
        "set_alarmdata_event_bmpsize 1,40x16",
        "set_alarmdata_event_bmpsize 4,42x16",
        // The window (300, 150) 120 x 60 touches one pixel more each way:
        // (300..420, 90..150), moved into the canvas.
        "init_alarmlist_guide 1,91/92/93,300/150,120x60,308/98,428/158",
        "init_alarmlist 5,1,71/72/73,41/42/43,10/200,100x50",
        "init_alarmlist_time 1,2,5",
        "set_alarmdata_guide_color 0,81/82/83",
        "set_alarmdata_message_bmpsize 0,1,120x16",
        "set_alarmdata_message_bmpsize 0,4,120x16",
        "set_alarmdata_guide_color 1,81/82/83",
        "set_alarmdata_message_bmpsize 1,1,130x16",
        "set_alarmdata_message_bmpsize 1,4,130x16",
    };
    // Messages alarm by alarm and event by event, then the guidance texts,
    // then the event names.
    add(want, message_bitmap(0, 1, 0));
    add(want, message_bitmap(0, 4, 1));
    add(want, message_bitmap(1, 1, 2));
    add(want, message_bitmap(1, 4, 3));
    add(want, guide_bitmap(0, 4));
    add(want, guide_bitmap(1, 5));
    add(want, event_bitmap(1, 6));
    add(want, event_bitmap(4, 7));
    want.push_back("init_alarmlist_analysed");
    EXPECT_EQ(widget_calls(), want);
    EXPECT_EQ(counter_analysis_part, 8);
    ASSERT_EQ(compiler_services.registrations.size(), 1u);
    EXPECT_EQ(compiler_services.registrations[0].bytes, 0);  // the stop bit

    const auto e = screen_entries();
    ASSERT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x17, 0x0A, 0x95, 0x42, 0x92, 0x09, 0x93}));
    const std::vector<std::pair<int, int>> heads = {{15 - kGrShort, 0x88}, {19, 0x82}, {6, 0x01}, {19, 0x90},
                                                    {6, 0x81}, {19, 0x82}, {6, 0x01}};
    for (size_t i = 0; i < heads.size(); ++i) {
        EXPECT_EQ(e[i].tbl_bytes, heads[i].first) << i;
        if (e[i].func_code != 0x42) {
            EXPECT_EQ(e[i].tbl_attr, heads[i].second) << i;
        }
    }
    EXPECT_TRUE(same_device(entry_device(entry_at(e[0]), 6), gr_plc(a.stop_dev)));
    // Each touch and redraw entry links to the entry behind it.
    for (size_t i : {1u, 3u, 5u}) EXPECT_EQ(entry_link(entry_at(e[i]), 14), 19) << i;
    const uchar* guide = entry_at(e[1]);
    EXPECT_EQ((std::vector<uint16_t>{entry_u16(guide, 6), entry_u16(guide, 8), entry_u16(guide, 10), entry_u16(guide, 12)}),
              (std::vector<uint16_t>{308, 98, 428, 158}));
    // The list (10, 200) 100 x 50 in the canvas.
    const uchar* list = entry_at(e[5]);
    EXPECT_EQ((std::vector<uint16_t>{entry_u16(list, 6), entry_u16(list, 8), entry_u16(list, 10), entry_u16(list, 12)}),
              (std::vector<uint16_t>{18, 159, 117, 208}));

    // The decoder consumes exactly the record.
    const sf::Bytes rec = alarm_list(a);
    place_and_bound(rec);
    LEN_ANALYSIS len{};
    uint32_t body = 0;
    uint8_t mode = 9, group = 9, flag = 9;
    Analysis_alarm_list(bounded, &len, &body, &basescreen_, &partbitaddress, &mode, &group, &flag);
    EXPECT_EQ(len.alarm_list, rec.size());
    EXPECT_EQ(body, rec.size() - 5);
    EXPECT_EQ(mode, 9);  // left alone for a history list
    EXPECT_EQ(group, 0);
    EXPECT_EQ(flag, 1);
}

TEST_F(AlarmListCompile, FrequencyListTakesOneMessageBitmapPerAlarmAndItsLayoutLast) {
    AlarmList a;
    a.mode = 1;
    a.group = 1;
    a.guidance = 2;
    a.alarms = {Alarm{}, Alarm{}};
    ASSERT_EQ(compile({alarm_list(a)}, 1, 16, 50), 0);
    std::vector<std::string> want = {
        "set_alarmdata_mode 1",
        "set_alarmdata_group 1",
        "set_alarmdata_watch_count 2",
        "set_alarmdata_formattype 3,0",
        "set_alarmdata_text_color 51/52/53,61/62/63",
        "init_alarmlist_change_screen 40",
        "init_alarmlist 5,1,71/72/73,61/62/63,10/200,100x50",
        "set_alarmdata_guide_color 0,0/0/0",
        "set_alarmdata_message_bmpsize 0,0,120x16",
        "set_alarmdata_guide_color 1,0/0/0",
        "set_alarmdata_message_bmpsize 1,0,120x16",
    };
    add(want, message_bitmap(0, 0, 0));
    add(want, message_bitmap(1, 0, 1));
    want.push_back("init_alarmlist_freq 3");
    want.push_back("init_alarmlist_analysed");
    EXPECT_EQ(widget_calls(), want);
    EXPECT_EQ(scan_func_codes(screen_entries()), (std::vector<uint16_t>{0x42, 0x92, 0x09, 0x93}));
    EXPECT_EQ(counter_analysis_part, 2);
}

struct OccurCase {
    uint16_t points;
    int bytes;  // registered for the bit run
};
class OccurringList : public GraphTest, public ::testing::WithParamInterface<OccurCase> {};

TEST_P(OccurringList, RegistersTheBitRunAndWatchesIt) {
    AlarmList a;
    a.mode = 2;
    a.alarms.assign(GetParam().points, Alarm{});
    ASSERT_EQ(compile({alarm_list(a)}, 1, 16, 50), 0);
    ASSERT_EQ(compiler_services.registrations.size(), 2u);
    EXPECT_EQ(compiler_services.registrations[0].bytes, 2);
    EXPECT_EQ(compiler_services.registrations[1].bytes, GetParam().bytes);
    EXPECT_EQ(calls_named({"set_alarmdata_mode", "set_alarmdata_watch", "set_alarmdata_level", "set_alarmdata_text",
                           "init_alarmlist_ing"}),
              (std::vector<std::string>{"set_alarmdata_mode 2", "set_alarmdata_watch_device " + dev_text(a.watch),
                                        "set_alarmdata_watch_count " + std::to_string(GetParam().points),
                                        "set_alarmdata_level 1", "set_alarmdata_text_color 51/52/53,61/62/63",
                                        "init_alarmlist_ing"}));
    const auto e = screen_entries();
    ASSERT_EQ(scan_func_codes(e), (std::vector<uint16_t>{0x16, 0x42, 0x92, 0x09, 0x93}));
    EXPECT_EQ(e[0].tbl_bytes, 17 - kGrShort);
    EXPECT_EQ(e[0].tbl_attr, 0x88);
    const uchar* o = entry_at(e[0]);
    EXPECT_TRUE(same_device(entry_device(o, 6), gr_plc(a.watch)));
    EXPECT_EQ(entry_u16(o, 6 + sizeof(PLC_DEVICE)), GetParam().points);
    EXPECT_EQ(o[8 + sizeof(PLC_DEVICE)], 1);

    const sf::Bytes rec = alarm_list(a);
    place_and_bound(rec);
    LEN_ANALYSIS len{};
    uint32_t body = 0;
    uint8_t mode = 0, group = 7, flag = 0;
    Analysis_alarm_list(bounded, &len, &body, &basescreen_, &partbitaddress, &mode, &group, &flag);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(group, 7);  // a list of occurring alarms names no group
}

INSTANTIATE_TEST_SUITE_P(Bits, OccurringList, ::testing::Values(OccurCase{8, 1}, OccurCase{9, 2}));

TEST_F(AlarmListCompile, MoreThan512PointsAreReadWholeAndRegisteredUpTo512) {
    AlarmList a;
    a.mode = 2;
    a.alarms.assign(600, Alarm{});
    ASSERT_EQ(compile({alarm_list(a), line_graph(Graph{})}, 1, 16, 50), 0);
    EXPECT_EQ(compiler_services.registrations[1].bytes, 64);
    EXPECT_EQ(calls_named({"set_alarmdata_watch_count"}), (std::vector<std::string>{"set_alarmdata_watch_count 512"}));
    EXPECT_EQ(calls_named({"set_alarmdata_message_bmpsize"}).size(), 512u);
    EXPECT_EQ(calls_named({"set_alarmdata_message_bitmap "}).size(), 512u);
    EXPECT_EQ(entry_u16(entry_at(screen_entries()[0]), 6 + sizeof(PLC_DEVICE)), 512);
    // Every block was read: the graph behind the list decodes, on the
    // bitmap behind the list's 600.
    EXPECT_EQ(calls_named({"init_linegraph "}).size(), 1u);
    EXPECT_EQ(counter_analysis_part, 601);
}

TEST_F(AlarmListCompile, AGuidanceWindowOfNoWidthGetsATouchAreaSixPixelsWide) {
    AlarmList a;
    a.guidance = 1;
    a.gw = 0;
    ASSERT_EQ(compile({alarm_list(a)}, 1, 16, 50), 0);
    const uchar* guide = entry_at(screen_entries()[0]);
    ASSERT_EQ(screen_entries()[0].func_code, 0x0A);
    // x 300 with width 1 -> 308..308, widened to 306..311.
    EXPECT_EQ(entry_u16(guide, 6), 306);
    EXPECT_EQ(entry_u16(guide, 10), 311);
}

TEST_F(AlarmListCompile, AShownGuidanceWindowPutsItsEntryFirst) {
    alarmlist_guide_state = 1;
    AlarmList a;
    a.guidance = 1;
    ASSERT_EQ(compile({alarm_list(a)}, 1, 16, 50), 0);
    const auto e = screen_entries();
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e[0].func_code, 0x9F);
    EXPECT_EQ(e[0].tbl_attr, 0x81);
    EXPECT_EQ(e[0].tbl_bytes, 6);
}

TEST_F(AlarmListCompile, AListOfADisabledGroupKeepsItsEntriesOnlyOffUserScreens) {
    AlarmList a;
    a.group = 9;
    ASSERT_EQ(compile({alarm_list(a)}, 1, 16, 50), 0);
    EXPECT_TRUE(screen_entries().empty());
    EXPECT_EQ(calls_named({"set_alarmdata_group"}), (std::vector<std::string>{"set_alarmdata_group 9"}));

    init_scanning();
    init_global_scantable();
    ASSERT_EQ(compile({alarm_list(a)}, 0xE210, 16, 50), 0);
    EXPECT_EQ(scan_func_codes(screen_entries()), (std::vector<uint16_t>{0x42, 0x92, 0x09, 0x93}));
}

TEST_F(AlarmListCompile, HiddenOrDroppedListsLoseTheirEntriesButAreDecodedWhole) {
    machine_config.security_config.setting = 1;
    machine_info.security_level = 1;
    AlarmList a;
    a.security = 2;
    ASSERT_EQ(compile({alarm_list(a), line_graph(Graph{})}, 1, 16, 50), 0);
    EXPECT_EQ(scan_func_codes(screen_entries()), (std::vector<uint16_t>{0x1A, 0x18, 0x42, 0xA2}));
    EXPECT_EQ(calls_named({"init_alarmlist_analysed"}).size(), 1u);
    EXPECT_EQ(scan_fakes.count_calls("init_alarmlist_use"), 1);

    machine_config.security_config.setting = 0;
    graph_filter.alarmlist_result = -1;
    init_scanning();
    init_global_scantable();
    ASSERT_EQ(compile({alarm_list(a)}, 1, 16, 50), 0);
    EXPECT_TRUE(screen_entries().empty());
}

TEST_F(AlarmListCompile, PortraitTurnsTheListAndTheBitmapSizes) {
    compiler_services.vertical_model = true;
    AlarmList a;
    a.events = ALARM_EVENT_OCCUR;
    ASSERT_EQ(compile({alarm_list(a)}, 1, 16, 50), 0);
    const std::string list = "init_alarmlist 5,1,71/72/73,41/42/43," + std::to_string(model::lcd_width - 1 - 200) + "/110,50x100";
    EXPECT_EQ(calls_named({"init_alarmlist "}), (std::vector<std::string>{list}));
    if constexpr (PANEL_MODEL == MODEL_QV320) {
        EXPECT_EQ(list, "init_alarmlist 5,1,71/72/73,41/42/43,439/110,50x100");
    }
    EXPECT_EQ(calls_named({"set_alarmdata_event_bmpsize", "set_alarmdata_message_bmpsize"}),
              (std::vector<std::string>{"set_alarmdata_event_bmpsize 1,16x40", "set_alarmdata_message_bmpsize 0,1,16x120"}));
}
