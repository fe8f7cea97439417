// Alarm list records: the three display modes, the bitmaps taken in their
// order, the widget setters in theirs, and the entries of the list.
#include "graph_fixture.h"

namespace {

// The bitmap of part-bitmap row `row` is the one stored.
void expect_bitmap(const uchar* bmp, const ALARM_BMP_INFO& info, uchar pack, const COLORTBL& ctbl, int row) {
    EXPECT_EQ(bmp, partbitaddress.Address_Partbitdata[row]) << row;
    EXPECT_EQ(info.head_bank, get_bmp_bank_num(int16_t(row))) << row;
    EXPECT_EQ(info.is_across_bank, is_across_bank_bmp(int16_t(row))) << row;
    EXPECT_EQ(pack, 0) << row;
    EXPECT_EQ(ctbl.color, nullptr) << row;  // no colour table: a plain bitmap
}
void expect_message(int point, int slot, int row) {
    const ALARM_POINT_INFO& p = alarm_point_info[point];
    expect_bitmap(p.mesg_bmp[slot], p.mesg_info[slot], p.mesg_pack[slot], p.mesg_ctbl[slot], row);
}
void expect_guide(int point, int row) {
    const ALARM_POINT_INFO& p = alarm_point_info[point];
    expect_bitmap(p.guide_bmp, p.guide_info, p.guide_pack, p.guide_ctbl, row);
}
void expect_event(int slot, int row) {
    const ALARM_EVENT_INFO& e = alarm_event_info[slot];
    expect_bitmap(e.event_bmp, e.event_info, e.event_pack, e.event_ctbl, row);
}
std::string rgb_text(const RGB& c) {
    return std::to_string(c.red) + "/" + std::to_string(c.green) + "/" + std::to_string(c.blue);
}
std::string size_text(const SIZE& z) { return std::to_string(z.width) + "x" + std::to_string(z.height); }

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

    // The widget's layout, in the compiler's order.
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{
                                  // The window (300, 150) 120 x 60 touches one pixel more each way:
                                  // (300..420, 90..150), moved into the canvas.
                                  "init_alarmlist_guide 1,91/92/93,300/150,120x60,308/98,428/158",
                                  "init_alarmlist 5,1,71/72/73,41/42/43,10/200,100x50",
                                  "init_alarmlist_time 1,2,5",
                                  "init_alarmlist_analysed",
                              }));
    // The list's selection.
    EXPECT_EQ(get_alarmdata_mode(), 0);
    EXPECT_EQ(get_alarmdata_group(), 0);
    EXPECT_EQ(alarm_data_info.watch_cnt, 2);
    EXPECT_EQ(alarm_data_info.format.time[0], 1);
    EXPECT_EQ(alarm_data_info.format.time[1], 2);
    EXPECT_EQ(alarm_data_info.events, 5);
    // Colours and caption sizes of the shown events (occurred, acknowledged)
    // only; the recovered entry stays empty.
    EXPECT_EQ(rgb_text(alarm_event_info[0].text_color) + "," + rgb_text(alarm_event_info[0].back_color),
              "11/12/13,41/42/43");
    EXPECT_EQ(rgb_text(alarm_event_info[1].text_color) + "," + rgb_text(alarm_event_info[1].back_color), "0/0/0,0/0/0");
    EXPECT_EQ(rgb_text(alarm_event_info[2].text_color) + "," + rgb_text(alarm_event_info[2].back_color),
              "31/32/33,41/42/43");
    EXPECT_EQ(size_text(alarm_event_info[0].event_size), "40x16");
    EXPECT_EQ(size_text(alarm_event_info[1].event_size), "0x0");
    EXPECT_EQ(size_text(alarm_event_info[2].event_size), "42x16");
    // Byte sizes once the screen is analysed: width x height.
    EXPECT_EQ(alarm_event_info[0].event_bmp_size, 640u);
    EXPECT_EQ(alarm_event_info[2].event_bmp_size, 672u);
    // Per alarm its guidance colour and message size.
    EXPECT_EQ(rgb_text(alarm_point_info[0].back_color), "81/82/83");
    EXPECT_EQ(rgb_text(alarm_point_info[1].back_color), "81/82/83");
    EXPECT_EQ(size_text(alarm_point_info[0].mesg_size), "120x16");
    EXPECT_EQ(size_text(alarm_point_info[1].mesg_size), "130x16");
    EXPECT_EQ(alarm_point_info[1].mesg_bmp_size, 2080u);
    EXPECT_EQ(get_alarmdata_max_message(), 130);
    // Messages alarm by alarm and event by event, then the guidance texts,
    // then the event names.
    expect_message(0, 0, 0);
    expect_message(0, 2, 1);
    expect_message(1, 0, 2);
    expect_message(1, 2, 3);
    expect_guide(0, 4);
    expect_guide(1, 5);
    expect_event(0, 6);
    expect_event(2, 7);
    EXPECT_EQ(alarm_point_info[0].mesg_bmp[1], nullptr);
    EXPECT_EQ(alarm_event_info[1].event_bmp, nullptr);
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
    EXPECT_EQ(widget_calls(), (std::vector<std::string>{"init_alarmlist_change_screen 40",
                                                        "init_alarmlist 5,1,71/72/73,61/62/63,10/200,100x50",
                                                        "init_alarmlist_freq 3", "init_alarmlist_analysed"}));
    EXPECT_EQ(get_alarmdata_mode(), 1);
    EXPECT_EQ(get_alarmdata_group(), 1);
    EXPECT_EQ(alarm_data_info.watch_cnt, 2);
    // A frequency list keeps no format.
    EXPECT_EQ(alarm_data_info.format.time[0], 0);
    EXPECT_EQ(rgb_text(alarm_event_info[0].text_color) + "," + rgb_text(alarm_event_info[0].back_color),
              "51/52/53,61/62/63");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rgb_text(alarm_point_info[i].back_color), "0/0/0");
        EXPECT_EQ(size_text(alarm_point_info[i].mesg_size), "120x16");
        expect_message(i, 0, i);
        EXPECT_EQ(alarm_point_info[i].guide_bmp, nullptr);
    }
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
    EXPECT_EQ(get_alarmdata_mode(), 2);
    EXPECT_TRUE(same_device(alarm_data_info.watch_device, gr_plc(a.watch)));
    EXPECT_EQ(alarm_data_info.watch_cnt, GetParam().points);
    EXPECT_EQ(alarm_data_info.device_level, 1);
    EXPECT_EQ(rgb_text(alarm_event_info[0].text_color) + "," + rgb_text(alarm_event_info[0].back_color),
              "51/52/53,61/62/63");
    EXPECT_EQ(calls_named({"init_alarmlist_ing"}).size(), 1u);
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
    EXPECT_EQ(alarm_data_info.watch_cnt, 512);
    // The last point held has its size and its own bitmap, row 511.
    EXPECT_EQ(size_text(alarm_point_info[511].mesg_size), "120x16");
    expect_message(511, 0, 511);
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
    EXPECT_EQ(get_alarmdata_group(), -1);  // refused: no such group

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

    // Shown, but its display-stop bit is on a station in error.
    machine_config.security_config.setting = 0;
    machine_config.com_1n_config.is_ignore_error_unit = 1;
    set_station_state(1, 3, COM_ERROR_WAIT);
    a.stop = 1;
    a.stop_dev.slot = 1;
    a.stop_dev.station = 3;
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
    EXPECT_EQ(size_text(alarm_event_info[0].event_size), "16x40");
    EXPECT_EQ(size_text(alarm_point_info[0].mesg_size), "16x120");
    EXPECT_EQ(get_alarmdata_max_message(), 120);  // along the row: the height
}
