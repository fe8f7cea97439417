// The alarm list data model over real alarm history rings: the history
// view by time (rows, texts, pause, acknowledging, deleting), the frequency
// ranking and the occurring alarms, and the settings the screen compiler
// gives it. Records are added through the history's own operations.
#include <cstring>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "history/hist_fixture.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "store/machine_config.h"

using namespace hist;

#include "support/widget_recorder.h"

namespace {

// Drives the one global list model: a test enables and boots history groups, adds records, sets
// the list's mode, group, watch count and events, and then has create_alarmdata build the rows it
// reads by position. Position 0 is the top row, which in mode 0 is the newest record shown. Mode 2
// reads device bits instead of history records and is built by its own check call. Settings,
// selection and pause counters outlive a test, so the fixture clears them on both sides. A paused
// list keeps its view until it is stepped or cleared.
constexpr uint8_t OVERWRITE = 0x07;      // keeps all three statuses, wraps
// The same three statuses with bit 7 added (0x80 | 0x07): a full ring then refuses a new record
// instead of overwriting the oldest.
constexpr uint8_t STOP_WHEN_FULL = 0x87;
// Indexes both err_code_table and word_mask_pattern, so the code and the flag of the warning stay
// in step.
constexpr int ERR_CLASS_ALARM_HIST = 9;

// DATETIME starts with the seconds and ends its date with the year, the reverse of the argument
// order. The year has two digits: 23 shows as 2023 in the long formats.
DATETIME at_time(int year, int mon, int day, int hour, int min, int sec) {
    return DATETIME{uint8_t(sec), uint8_t(min), uint8_t(hour), uint8_t(day), uint8_t(mon), uint8_t(year), 0};
}

class AlarmData : public HistTest {
protected:
    // The base fixture is set up first and torn down last, so the list model is cleared while the
    // fixture still stands.
    void SetUp() override {
        HistTest::SetUp();
        reset_widget_recorder();
        clear_alarmdata();
    }
    void TearDown() override {
        clear_alarmdata();
        reset_widget_recorder();
        HistTest::TearDown();
    }
    // A history list as the screen compiler sets it up.
    void time_list(int g, int16_t watch, uint8_t events, uint8_t date = 1, uint8_t time = 1) {
        // Clearing also drops pause, selection, bitmaps and sizes, so those are set after this
        // helper. The mode comes before the formats because set_alarmdata_formattype stores them
        // in mode 0 only.
        clear_alarmdata();
        ASSERT_EQ(set_alarmdata_mode(0), 0);
        ASSERT_EQ(set_alarmdata_group(uint8_t(g)), 0);
        set_alarmdata_watch_count(uint16_t(watch));
        const uint8_t formats[2] = {date, time};
        ASSERT_EQ(set_alarmdata_formattype(formats), 0);
        set_alarmdata_events(events);
    }
    // ASSERT_EQ in a helper leaves only the helper: a refused record fails the test but the test
    // body runs on. Tests that expect a refusal call add_alarm_hist directly.
    void add(int g, int bit, int status) { ASSERT_EQ(add_alarm_hist(g, bit, status), 0) << bit; }
    // The screen shows a one-row list part.
    void show_list(int mode = 0) {
        init_alarmlist(1, 0, nullptr, nullptr, POINT{100, 180}, SIZE{300, 31});
        if (mode == 2) init_alarmlist_ing();
        // Drops the marks made while the part was set up, so that list_redrawn sees only later
        // drawing.
        delete_canvas_area();
    }
    // The list widget redrew the list (marked its rectangle) since the last
    // look.
    bool list_redrawn() {
        // The count is read before it is cleared. Each call uses up the marks, so a second call
        // with no drawing in between returns false.
        const bool marked = canvas_partcnt > 0;
        delete_canvas_area();
        return marked;
    }
    // The rows {point, status}, first to last position.
    std::vector<Rec> rows() {
        std::vector<Rec> out;
        // A tail index of -1 means no rows and gives an empty vector. A null record inside the
        // range ends the walk, so a gap shows up as a list that is too short.
        for (int pos = 0; pos <= get_alarmdata_tailidx(); ++pos) {
            const ALARM_HIST_RECORD* r = get_time_alarmdata_record(pos);
            if (r == nullptr) break;
            out.push_back({r->dev_bit, r->status});
        }
        return out;
    }
    // Looks at the flag of this one class, so other warnings do not matter.
    bool warning_raised() { return (alarming_error & word_mask_pattern[ERR_CLASS_ALARM_HIST]) != 0; }
    // Sets the code together with the flag, so a test can tell whether a list operation takes the
    // warning back.
    void raise_warning() {
        err_code_table[ERR_CLASS_ALARM_HIST] = 0x0101;
        alarming_error |= word_mask_pattern[ERR_CLASS_ALARM_HIST];
    }
};

// ---- mode 0: rows ------------------------------------------------------------------

struct RowCase {
    const char* name;
    uint16_t slots;
    uint8_t record_info;
    std::vector<Rec> added;  // oldest first
    // A mask of the shown events: bit 0 occurred (status 1), bit 1 recovered (status 2), bit 2
    // acknowledged (status 3). 5 therefore shows statuses 1 and 3.
    uint8_t events;
    // Points 0 to watch - 1 can be rows; with 4, a record of point 4 is left out and one of point
    // 3 stays.
    int16_t watch;
    std::vector<Rec> want;  // newest first
};

class TimeRows : public AlarmData, public ::testing::WithParamInterface<RowCase> {};

TEST_P(TimeRows, WalkNewestFirstThroughTheShownRecords) {
    const RowCase& c = GetParam();
    alarm_group(0, c.slots, 1, c.record_info);
    boot();
    started();
    // The result is not checked because the ring that stops when full must refuse its fourth
    // record.
    for (const Rec& r : c.added) add_alarm_hist(0, r.bit, r.status);
    time_list(0, c.watch, c.events);
    ASSERT_EQ(create_alarmdata(0), 0);
    // The tail index is the position of the last row, so three rows give 2 and an empty list gives
    // -1.
    EXPECT_EQ(get_alarmdata_tailidx(), int(c.want.size()) - 1);
    EXPECT_EQ(rows(), c.want);
    // One past the last row and -1 both lie outside the list and must answer null.
    EXPECT_EQ(get_alarmdata(int(c.want.size())), nullptr);
    EXPECT_EQ(get_alarmdata(-1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    History, TimeRows,
    ::testing::Values(
        RowCase{"EmptyGroup", 5, OVERWRITE, {}, 7, 16, {}},
        RowCase{"NotWrapped", 5, OVERWRITE, {{1, 1}, {2, 1}, {1, 2}}, 7, 16, {{1, 2}, {2, 1}, {1, 1}}},
        // Slots 4 5 3 after five records in three slots: the walk goes from
        // slot 1 down and on from the top.
        RowCase{"WrappedOverwriting", 3, OVERWRITE, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, 7, 16,
                {{5, 1}, {4, 1}, {3, 1}}},
        RowCase{"FullStopping", 3, STOP_WHEN_FULL, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}, 7, 16,
                {{3, 1}, {2, 1}, {1, 1}}},
        RowCase{"OnlyRecoveries", 8, OVERWRITE, {{1, 1}, {1, 2}, {2, 1}, {1, 3}, {2, 2}}, 2, 16, {{2, 2}, {1, 2}}},
        RowCase{"OccurredAndAcknowledged", 8, OVERWRITE, {{1, 1}, {1, 2}, {1, 3}, {2, 1}}, 5, 16,
                {{2, 1}, {1, 3}, {1, 1}}},
        // Points from watch_cnt on and points with any of the top four bits
        // set are not rows.
        RowCase{"PointsBeyondTheList", 8, OVERWRITE, {{3, 1}, {4, 1}, {0x1001, 1}, {1, 1}}, 7, 4, {{1, 1}, {3, 1}}},
        RowCase{"NoEventShown", 8, OVERWRITE, {{3, 1}}, 0, 4, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Changes the ring's kind under existing records to show that the walk goes by the group's present
// setting, not by how the records were written.
TEST_F(AlarmData, ARingThatStopsWhenFullNeverContinuesPastSlotZero) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    // Points 1 to 5 fill slots 0 to 4, then 6 and 7 overwrite slots 0 and 1.
    for (int b = 1; b <= 7; ++b) add(0, b, 1);  // slots 6 7 3 4 5, newest in slot 1
    time_list(0, 16, 7);
    create_alarmdata(0);
    EXPECT_EQ(rows(), (std::vector<Rec>{{7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 1}}));
    // No restart here: the next create_alarmdata must read the changed setting itself.
    machine_config.alarm_history.group[0].record_info = STOP_WHEN_FULL;
    create_alarmdata(0);
    // The walk starts at slot 1, takes slot 0 and ends there. Slots 4 to 2 still hold points 5, 4
    // and 3 but would be reached only by wrapping.
    EXPECT_EQ(rows(), (std::vector<Rec>{{7, 1}, {6, 1}}));
}

TEST_F(AlarmData, RowRecordCarriesThePointsMessageAndTheEventsCaption) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    // The clock must be set before the record is added, because the record takes its time at that
    // moment.
    machine_info.systime = at_time(23, 4, 5, 13, 7, 3);
    add(0, 2, ALARM_STAT_ACKNOWLEDGED);
    time_list(0, 16, 7, 2, 3);
    // The model hands back the same pointers, so the test compares addresses; the contents play no
    // part. Separate arrays keep a mixed-up message and caption apart.
    static const uchar msg[4] = {}, caption[4] = {};
    FBMEM colours[2] = {};
    const COLORTBL table{0, 2, colours, 0, 0};
    // The setters take the event as its mask bit: 4 is bit 2, acknowledged, and goes to slot 2.
    // The row of a status 3 record must read that same slot.
    ASSERT_EQ(set_alarmdata_message_bitmap(2, 4, msg, 3, TRUE), 0);
    ASSERT_EQ(set_alarmdata_message_bmp_packed(2, 4, TRUE), 0);
    ASSERT_EQ(set_alarmdata_message_bmp_ctbl(2, 4, &table), 0);
    ASSERT_EQ(set_alarmdata_message_bmpsize(2, 4, SIZE{30, 16}), 0);
    ASSERT_EQ(set_alarmdata_event_bitmap(4, caption, 1, FALSE), 0);
    ASSERT_EQ(set_alarmdata_event_bmpsize(4, SIZE{20, 16}), 0);
    // Twelve different values, so a colour taken from the wrong event or the wrong member is
    // noticed.
    const RGB occur{1, 2, 3}, ret{4, 5, 6}, check{7, 8, 9}, back{10, 11, 12};
    set_alarmdata_event_color(&occur, &ret, &check, &back);
    // The byte counts are worked out from the stored sizes, so both calls have to follow the size
    // setters: 20 x 16 = 320 for the caption and 30 x 16 = 480 for the message.
    set_alarmdata_event_bmpbyte();
    set_alarmdata_message_bmpbyte();
    create_alarmdata(0);

    const auto* row = static_cast<const ALARM_DATA_TIME*>(get_alarmdata(0));
    ASSERT_NE(row, nullptr);
    // Status 3 is event index 2.
    EXPECT_EQ(row->mesg_bmp, msg);
    EXPECT_EQ(row->mesg_info->head_bank, 3);
    EXPECT_EQ(row->mesg_info->is_across_bank, TRUE);
    EXPECT_EQ(row->mesg_pack, 1);
    EXPECT_EQ(row->mesg_ctbl->color, colours);
    EXPECT_EQ(row->mesg_size->width, 30);
    EXPECT_EQ(row->mesg_bmp_size, 480u);
    EXPECT_EQ(row->event_bmp, caption);
    EXPECT_EQ(row->event_size->width, 20);
    EXPECT_EQ(row->event_bmp_size, 320u);
    // No colour table was set for this caption, so the row carries the empty one left by clearing.
    EXPECT_EQ(row->event_ctbl->color, nullptr);
    // The acknowledged event takes its text colour from check (7, 8, 9), while the background is
    // the shared back colour.
    EXPECT_EQ(row->text_color->red, 7);
    EXPECT_EQ(row->back_color->red, 10);
    EXPECT_STREQ(row->date, "2023/04/05");
    EXPECT_STREQ(row->time, "PM 01:07:03");
    const ALARM_DATA_GUIDE* guide = get_alarmdata_guide(0);
    ASSERT_NE(guide, nullptr);
    // The guide belongs to the row's point, not to its position: row 0 is point 2.
    EXPECT_EQ(guide->point_num, 2);
    EXPECT_EQ(get_alarmdata_guide(1), nullptr);
}

// ---- mode 0: date and time texts ---------------------------------------------------

struct TextCase {
    int hour;
    // Codes into the list's date and time formats. A code without a format, such as 0, 9 or 255,
    // gives an empty text.
    uint8_t date;
    uint8_t time;
    const char* date_text;
    const char* time_text;
};

class TimeTexts : public AlarmData, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TimeTexts, OfTheRecordInTheListsFormats) {
    const TextCase& c = GetParam();
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    // Day 5, month 4 and year 23 all differ, so swapped parts show in the text. Only the hour
    // changes from case to case.
    machine_info.systime = at_time(23, 4, 5, c.hour, 7, 3);  // 5 April 2023
    add(0, 0, 1);
    time_list(0, 16, 1, c.date, c.time);
    create_alarmdata(0);
    const auto* row = static_cast<const ALARM_DATA_TIME*>(get_alarmdata(0));
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->date, c.date_text);
    EXPECT_STREQ(row->time, c.time_text);
}

INSTANTIATE_TEST_SUITE_P(
    History, TimeTexts,
    ::testing::Values(TextCase{13, 1, 1, "23/04/05", "13:07:03"}, TextCase{13, 2, 2, "2023/04/05", "01:07:03"},
                      TextCase{13, 3, 3, "04/05/23", "PM 01:07:03"}, TextCase{13, 4, 4, "04/05/2023", "13:07"},
                      TextCase{13, 5, 5, "05/04/23", "01:07"}, TextCase{13, 6, 6, "05/04/2023", "PM 01:07"},
                      TextCase{13, 7, 0, "04/05", ""}, TextCase{13, 8, 7, "05/04", ""},
                      TextCase{13, 0, 1, "", "13:07:03"}, TextCase{13, 9, 255, "", ""},
                      // Noon counts to the morning, midnight to the evening.
                      TextCase{12, 1, 3, "23/04/05", "AM 12:07:03"}, TextCase{12, 1, 2, "23/04/05", "12:07:03"},
                      TextCase{0, 1, 3, "23/04/05", "PM 12:07:03"}, TextCase{0, 1, 1, "23/04/05", "00:07:03"},
                      TextCase{0, 1, 5, "23/04/05", "12:07"}, TextCase{9, 1, 6, "23/04/05", "AM 09:07"},
                      TextCase{23, 1, 3, "23/04/05", "PM 11:07:03"}));

TEST_F(AlarmData, ColumnWidthsFollowTheFormatsInModeZeroOnly) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    // {code, date columns, time columns}
    const int widths[][3] = {{0, 0, 0},  {1, 8, 8},  {2, 10, 8}, {3, 8, 11}, {4, 10, 5},
                             {5, 8, 5},  {6, 10, 8}, {7, 5, 0},  {8, 5, 0},  {9, 0, 0}};
    // Each code is used for the date and the time at once. Code 3 gives dates like 04/05/23, 8
    // columns, and times like PM 01:07:03, 11 columns.
    for (const auto& w : widths) {
        time_list(0, 16, 1, uint8_t(w[0]), uint8_t(w[0]));
        EXPECT_EQ(get_alarmdata_datecols(), w[1]) << w[0];
        EXPECT_EQ(get_alarmdata_timecols(), w[2]) << w[0];
    }
    set_alarmdata_mode(1);
    EXPECT_EQ(get_alarmdata_datecols(), 0);
    EXPECT_EQ(get_alarmdata_timecols(), 0);
}

// ---- mode 0: run modes ---------------------------------------------------------------

TEST_F(AlarmData, SystemMenuModesAndThePlcFileScreenAnswerNothing) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    add(0, 1, 1);
    time_list(0, 16, 7);
    // The list is built and has a row before the mode changes, so the refusals below cannot come
    // from an empty list.
    create_alarmdata(0);
    ASSERT_NE(get_alarmdata(0), nullptr);
    // The rows are not rebuilt in this loop: the queries themselves must look at the run mode and
    // answer nothing.
    for (RUN_MODE mode : {RUNMODE_SYSMENU, RUNMODE_SD_MENU, RUNMODE_SET_ENV, RUNMODE_SET_SHUKKA}) {
        machine_info.run_mode = mode;
        EXPECT_EQ(search_time_alarmdata(2, 0), -1) << mode;
        EXPECT_EQ(get_alarmdata(0), nullptr) << mode;
        EXPECT_EQ(get_alarmdata_latestidx(), -1) << mode;
    }
    // Back in regular mode, so the next refusals can come only from the screen number.
    machine_info.run_mode = RUNMODE_REGULAR;
    curr_screen.screen_no = 0xE210;
    EXPECT_EQ(search_time_alarmdata(1, 0), -1);
    EXPECT_EQ(get_alarmdata(0), nullptr);
    curr_screen.screen_no = 1;
    // With an ordinary screen number the search finds slot 0 again, the slot of the only record.
    EXPECT_EQ(search_time_alarmdata(1, 0), 0);
}

// ---- mode 0: selection -----------------------------------------------------------------

TEST_F(AlarmData, TheSelectionFollowsItsRecord) {
    alarm_group(0, 8, 1, OVERWRITE);
    boot();
    started();
    // Two records give point 2 at position 0 and point 1 at position 1.
    add(0, 1, 1);
    add(0, 2, 1);
    time_list(0, 16, 7);
    create_alarmdata(0);
    EXPECT_EQ(get_alarmdata_lastidx(), -1);
    set_alarmdata_curridx(1);  // point 1
    EXPECT_EQ(get_alarmdata_lastidx(), 1);
    add(0, 3, 1);
    create_alarmdata(0);
    // Point 3 came in on top and pushed point 1 from position 1 to 2. A selection kept as a bare
    // position would now mean point 2.
    EXPECT_EQ(get_alarmdata_lastidx(), 2);
    set_alarmdata_curridx(-1);
    EXPECT_EQ(get_alarmdata_lastidx(), -1);
}

TEST_F(AlarmData, AnEmptyGroupHasNoRowsAndNoSelection) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    time_list(0, 16, 7);
    create_alarmdata(0);
    EXPECT_EQ(get_time_alarmdata_tailidx(), -1);
    // There is no record at position 0 to remember, so selecting it leaves nothing selected.
    set_alarmdata_curridx(0);
    EXPECT_EQ(get_alarmdata_lastidx(), -1);
    EXPECT_EQ(get_alarmdata_latestidx(), -1);
}

// ---- mode 0: pause -----------------------------------------------------------------

TEST_F(AlarmData, PausedViewScrollsUpAsManyStepsAsRecordsArrived) {
    // Ten slots hold the eight records of this test without wrapping, so the overwrite count has
    // to stay 0.
    alarm_group(0, 10, 1, OVERWRITE);
    boot();
    started();
    for (int b : {1, 2, 3}) add(0, b, 1);
    time_list(0, 16, 7);
    create_alarmdata(0);
    ASSERT_EQ(set_alarmdata_pause(1), 0);
    EXPECT_EQ(get_alarmdata_pause(), 1);
    EXPECT_EQ(alarm_pause_index, 2);  // the newest record at the pause
    for (int b : {4, 5, 6, 7, 8}) add(0, b, 1);
    // The history counts new records while the list is paused; these are the steps the view can
    // still be moved up.
    EXPECT_EQ(alarm_pause_add_cnt, 5);
    EXPECT_EQ(alarm_pause_over_cnt, 0);
    // The view stays; the history's new records do not rebuild it.
    EXPECT_EQ(create_alarmdata(0), 0);
    EXPECT_EQ(rows(), (std::vector<Rec>{{3, 1}, {2, 1}, {1, 1}}));
    EXPECT_EQ(get_alarmdata_latestidx(), 7);  // the ring's true newest

    // The pause index goes from slot 2 to slot 4, which holds point 5, and the three rows grow to
    // five.
    EXPECT_EQ(up_alarmdata_pause_index(2), 2);
    EXPECT_EQ(get_alarmdata_tailidx(), 4);
    EXPECT_EQ(rows(), (std::vector<Rec>{{5, 1}, {4, 1}, {3, 1}, {2, 1}, {1, 1}}));
    // Ten steps are asked for, but only 5 - 2 = 3 are left. The index ends at slot 7, the newest
    // record.
    EXPECT_EQ(up_alarmdata_pause_index(10), 3);
    EXPECT_EQ(alarm_pause_index, 7);
    EXPECT_EQ(rows().front(), (Rec{8, 1}));
    EXPECT_EQ(rows().size(), 8u);
    // The sixth step is refused and clears the paused-list warning.
    raise_warning();
    EXPECT_EQ(up_alarmdata_pause_index(1), 0);
    EXPECT_FALSE(warning_raised());

    // Deleting while paused is refused.
    const std::vector<Rec> before = records(0);
    EXPECT_EQ(delete_alarmdata(0), -1);
    EXPECT_EQ(records(0), before);
    // Ending the pause clears the warning and forgets the pause index.
    raise_warning();
    ASSERT_EQ(set_alarmdata_pause(0), 0);
    EXPECT_FALSE(warning_raised());
    // The index is a slot number while paused, so -1 cannot be mistaken for one.
    EXPECT_EQ(alarm_pause_index, -1);
    EXPECT_EQ(get_alarmdata_pause(), 0);
}

TEST_F(AlarmData, RecordsOverwrittenWhilePausedLowerTheRowCount) {
    // With five slots the later records wrap over the oldest ones, which are rows of the paused
    // view.
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    for (int b : {1, 2, 3}) add(0, b, 1);
    time_list(0, 16, 7);
    create_alarmdata(0);
    set_alarmdata_pause(1);
    for (int b : {4, 5, 6, 7}) add(0, b, 1);  // two free slots, then two overwritten
    EXPECT_EQ(alarm_pause_add_cnt, 4);
    EXPECT_EQ(get_alarmdata_over_count(), 2);
    // Three rows at the pause, two of them lost.
    EXPECT_EQ(get_alarmdata_tailidx(), 0);
    // The four new records limit the steps, not the ten asked for. The one remaining row and four
    // more make the full ring of five.
    EXPECT_EQ(up_alarmdata_pause_index(10), 4);
    EXPECT_EQ(get_alarmdata_tailidx(), 4);
    EXPECT_EQ(rows(), (std::vector<Rec>{{7, 1}, {6, 1}, {5, 1}, {4, 1}, {3, 1}}));
}

TEST_F(AlarmData, MoreThanAFullRingWhilePausedAdvancesWithoutCounting) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    for (int b : {1, 2, 3}) add(0, b, 1);
    time_list(0, 16, 7);
    create_alarmdata(0);
    set_alarmdata_pause(1);
    // Points 4 and 5 fill the free slots, and 6 to 10 then overwrite all five, including the three
    // rows of the paused view.
    for (int b = 4; b <= 10; ++b) add(0, b, 1);  // seven new records in five slots
    EXPECT_EQ(alarm_pause_add_cnt, 7);
    // The two beyond the ring advance the view first; then at most a ring
    // of steps.
    EXPECT_EQ(up_alarmdata_pause_index(10), 5);
    // The two uncounted places are taken off the count of new records: 7 becomes 5.
    EXPECT_EQ(alarm_pause_add_cnt, 5);
    EXPECT_EQ(rows().front(), (Rec{10, 1}));
}

TEST_F(AlarmData, ClearingTheHistoryRebuildsAPausedList) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    for (int b : {1, 2}) add(0, b, 1);
    time_list(0, 16, 7);
    create_alarmdata(0);
    set_alarmdata_pause(1);
    add(0, 3, 1);
    clear_alarm_hist(0);
    // A paused list ignores create_alarmdata, so emptying the ring needs this call to drop rows
    // whose records are gone.
    EXPECT_EQ(clear_memory_alarmdata(0), 0);
    EXPECT_EQ(get_alarmdata_tailidx(), -1);
    EXPECT_EQ(alarm_pause_add_cnt, 0);
    // The pause itself goes on; only the rows and the count of new records start again.
    EXPECT_EQ(get_alarmdata_pause(), 1);
}

TEST_F(AlarmData, NewRecordsRedrawTheListOnlyWhenItCanShowThem) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    time_list(0, 16, 7);
    add(0, 1, 1);
    // The answer is 0 whether or not anything was done, so the test looks at the created state,
    // the rows and the drawing marks.
    EXPECT_EQ(refresh_alarmdata(0), 0);  // no list part on the screen
    EXPECT_FALSE(is_created_alarmdata());
    show_list();
    // The list shows group 0, so news from group 1 must not build or draw it.
    EXPECT_EQ(refresh_alarmdata(1), 0);  // another group
    EXPECT_FALSE(list_redrawn());
    EXPECT_EQ(refresh_alarmdata(0), 0);
    EXPECT_EQ(rows(), (std::vector<Rec>{{1, 1}}));
    EXPECT_TRUE(list_redrawn());
    // From here the new record counts for the pause but changes neither rows nor screen.
    set_alarmdata_pause(1);
    add(0, 2, 1);
    EXPECT_EQ(refresh_alarmdata(0), 0);
    EXPECT_FALSE(list_redrawn());
    EXPECT_EQ(rows(), (std::vector<Rec>{{1, 1}}));
}

// ---- mode 0: acknowledge and delete ---------------------------------------------

// Group 0 is changed through the list, group 1, set up the same, through
// the history's own operations: their blocks must stay equal byte for byte
// in the area and in MRAM.
class ListOperations : public AlarmData {
protected:
    // Both groups get the same records in the same order, so they start with equal blocks. Only
    // group 0 is given to the list.
    void SetUp() override {
        AlarmData::SetUp();
        alarm_group(0, 6, 1, OVERWRITE);
        alarm_group(1, 6, 1, OVERWRITE);
        boot();
        started();
        for (const Rec& r : std::vector<Rec>{{1, 1}, {2, 1}, {1, 2}}) {
            add(0, r.bit, r.status);
            add(1, r.bit, r.status);
        }
        time_list(0, 16, 7);
        create_alarmdata(0);
    }
    ::testing::AssertionResult same_blocks() {
        // A block is a 16-byte header and six 10-byte records, 76 bytes, and group 1's block
        // follows group 0's directly.
        const size_t block = 16 + 6 * 10;
        const std::vector<uint8_t> chip = mram_history();
        if (chip.size() < 2 * block) return ::testing::AssertionFailure() << "no MRAM image";
        for (size_t i = 0; i < block; ++i) {
            // The header keeps the group number in these two bytes, the one field in which the
            // blocks must differ.
            if (i == 8 || i == 9) continue;  // group number
            if (chip[i] != chip[block + i])
                return ::testing::AssertionFailure() << "MRAM blocks differ at offset " << i;
        }
        // The loop compares the MRAM image only; with the area equal to that image, the blocks in
        // the area are equal too.
        if (!mirrored()) return mirrored();
        return ::testing::AssertionSuccess();
    }
    int slot_of(int g, int pos_newest_first) {
        const ALARM_HIST_HEADER h = header(g);
        // The remainder of a negative number is negative in C++, so the slot count is added before
        // the second one. With curr_idx 0, position 1 and 6 slots: -1, then 5, then slot 5.
        return ((h.curr_idx - pos_newest_first) % h.total_rec + h.total_rec) % h.total_rec;
    }
};

TEST_F(ListOperations, AcknowledgeAndDeleteChangeTheRingAsTheHistoryDoes) {
    // Without equal blocks at the start, the later comparisons would say nothing about the
    // operations.
    ASSERT_TRUE(same_blocks());
    // A recovery cannot be acknowledged.
    EXPECT_EQ(ack_alarmdata(0), -1);
    EXPECT_TRUE(same_blocks());

    // Row 1 is point 2 occurring: it becomes 5 and a record 3 is added.
    EXPECT_EQ(ack_alarmdata(1), 0);
    // The slot is taken before the new record is added: the newest is slot 2 now, so row 1 is slot
    // 1. After the addition the same position would mean slot 2.
    const int slot = slot_of(1, 1);
    ALARM_HIST_RECORD* r = get_alarm_hist_record(1);
    // Group 1 repeats by hand what ack_alarmdata did to group 0: change the status in place, write
    // that record through mod_alarm_hist, then add the acknowledgement.
    r[slot].status = ALARM_STAT_TRIGGERED_ACK;
    ASSERT_EQ(mod_alarm_hist(1, slot, &r[slot]), 0);
    ASSERT_EQ(add_alarm_hist(1, 2, ALARM_STAT_ACKNOWLEDGED), 0);
    EXPECT_TRUE(same_blocks());
    EXPECT_EQ(rows(), (std::vector<Rec>{{2, 3}, {1, 2}, {2, 5}, {1, 1}}));
    // Acknowledged already: nothing.
    EXPECT_EQ(ack_alarmdata(2), -1);
    EXPECT_TRUE(same_blocks());

    // Deleting row 1 (point 1 recovered); rows from there on change.
    EXPECT_EQ(delete_alarmdata(1), 0);
    // The newest record is in slot 3, so position 1 is slot 2 in both groups. Group 1 has not been
    // deleted from yet when the slot is worked out.
    ASSERT_EQ(delete_alarm_hist(1, slot_of(1, 1)), 0);
    EXPECT_TRUE(same_blocks());
    EXPECT_EQ(rows(), (std::vector<Rec>{{2, 3}, {2, 5}, {1, 1}}));
    // Row 0 lies above the deleted one and keeps its content, so it need not be drawn again; the
    // rows below moved up.
    EXPECT_EQ(check_alarmdata_changed(0), 0);
    EXPECT_NE(check_alarmdata_changed(1), 0);
    EXPECT_NE(check_alarmdata_changed(2), 0);
    // Three rows are left, positions 0 to 2, so 3 is just past the end.
    EXPECT_EQ(delete_alarmdata(3), -1);
    EXPECT_EQ(delete_alarmdata(-1), -1);
    EXPECT_TRUE(same_blocks());
}

TEST_F(ListOperations, AnAcknowledgementTheListDoesNotShowStillHappens) {
    time_list(0, 16, 3);  // occurred and recovered only
    create_alarmdata(0);
    // Row 1 is point 2 occurring. The -1 says that no new row appears, since status 3 is hidden;
    // it does not mean that the ring is unchanged, as the next check shows.
    EXPECT_EQ(ack_alarmdata(1), -1);
    EXPECT_EQ(records(0), (std::vector<Rec>{{1, 1}, {2, 5}, {1, 2}, {2, 3}}));
    // Paused, the same: done, but no new row on top.
    time_list(0, 16, 7);
    create_alarmdata(0);
    set_alarmdata_pause(1);
    // The rows before the pause are 2, 1, 2, 1 by point, so row 3 is the first record, point 1
    // occurring in slot 0.
    EXPECT_EQ(ack_alarmdata(3), -1);
    EXPECT_EQ(records(0), (std::vector<Rec>{{1, 5}, {2, 5}, {1, 2}, {2, 3}, {1, 3}}));
    EXPECT_TRUE(mirrored());
}

// ---- mode 1 ------------------------------------------------------------------------

TEST_F(AlarmData, FrequencyRanksByCountThenByPoint) {
    alarm_group(0, 20, 1, OVERWRITE);
    boot();
    started();
    // Point 3: occurred, acknowledged (status 5 and a record 3), recovered:
    // once. Points 5 and 1 twice, 7 once, 20 beyond the list.
    add(0, 3, 1);
    for (const Rec& r : std::vector<Rec>{{5, 1}, {1, 1}, {7, 1}, {5, 1}, {20, 1}, {20, 1}, {20, 1}, {1, 1}, {3, 2}})
        add(0, r.bit, r.status);
    // Slot 0 holds the first record added, point 3. Its status is changed here to 5 as an
    // acknowledgement would do.
    ALARM_HIST_RECORD* rec = get_alarm_hist_record(0);
    rec[0].status = ALARM_STAT_TRIGGERED_ACK;
    mod_alarm_hist(0, 0, &rec[0]);
    add(0, 3, ALARM_STAT_ACKNOWLEDGED);

    clear_alarmdata();
    set_alarmdata_mode(1);
    ASSERT_EQ(set_alarmdata_group(0), 0);
    // Points 0 to 15 are ranked. Point 20 occurred three times and would lead the list if it were
    // watched.
    set_alarmdata_watch_count(16);
    ASSERT_EQ(create_alarmdata(0), 0);
    EXPECT_EQ(get_alarmdata_tailidx(), 3);
    // Statuses 1 and 5 count as an occurrence, 2 and 3 do not, so point 3 counts once in spite of
    // its three records. Equal counts go by the lower point: 1 before 5, 3 before 7.
    const std::vector<std::pair<int, std::string>> want = {{1, "002"}, {5, "002"}, {3, "001"}, {7, "001"}};
    for (int pos = 0; pos < 4; ++pos) {
        const auto* row = static_cast<const ALARM_DATA_FREQ*>(get_alarmdata(pos));
        ASSERT_NE(row, nullptr) << pos;
        EXPECT_EQ(get_freq_point_number(pos), want[pos].first) << pos;
        EXPECT_STREQ(row->count, want[pos].second.c_str()) << pos;
    }
    // Points that never occurred stay in the table but are not rows.
    EXPECT_EQ(get_alarmdata(4), nullptr);
    // Position 4 is still a table entry: point 0, the lowest of the points with count 0.
    EXPECT_EQ(get_freq_point_number(4), 0);

    // The selection follows its point; rows whose entry moved change.
    set_alarmdata_curridx(3);  // point 7
    // Two more occurrences lift point 7 from 1 to 3, above points 1 and 5. The order becomes 7, 1,
    // 5, 3.
    add(0, 7, 1);
    add(0, 7, 1);
    create_alarmdata(0);
    EXPECT_EQ(get_alarmdata_lastidx(), 0);
    EXPECT_EQ(get_freq_point_number(0), 7);
    EXPECT_NE(check_alarmdata_changed(0), 0);
    // Position 3 held point 7 and now holds point 3, while position 5 is below the entries that
    // moved.
    EXPECT_NE(check_alarmdata_changed(3), 0);
    EXPECT_EQ(check_alarmdata_changed(5), 0);
}

TEST_F(AlarmData, AThousandOccurrencesShowAs999) {
    // The 1001 slots keep all 1000 records, so the count really passes 999 and the text's three
    // digits are what limits it.
    alarm_group(0, 1001, 1, OVERWRITE);
    boot();
    started();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(add_alarm_hist(0, 4, 1), 0);
    clear_alarmdata();
    set_alarmdata_mode(1);
    set_alarmdata_group(0);
    set_alarmdata_watch_count(8);
    create_alarmdata(0);
    const auto* row = static_cast<const ALARM_DATA_FREQ*>(get_alarmdata(0));
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->count, "999");
}

// ---- mode 2 ------------------------------------------------------------------------

class Occurring : public AlarmData {
protected:
    static constexpr uint32_t WATCH = 400;
    void SetUp() override {
        AlarmData::SetUp();
        boot();
        started();
        dev = internal(REG, WATCH);
        // The list part has to be on the screen before the checks run, or there would be no redraw
        // to observe.
        show_list(2);
    }
    // Clears first, so a second call in one test starts without the active points and the level of
    // the first.
    void list(uint16_t points, uint8_t level) {
        clear_alarmdata();
        set_alarmdata_mode(2);
        set_alarmdata_watch_device(&dev);
        set_alarmdata_watch_count(points);
        set_alarmdata_level(level);
    }
    // Collects point numbers by position; rows() cannot serve here because it reads history
    // records.
    std::vector<int> active() {
        std::vector<int> out;
        for (int pos = 0; pos <= get_alarmdata_tailidx(); ++pos) {
            if (get_alarmdata(pos) == nullptr) break;
            out.push_back(get_occur_point_number(pos));
        }
        return out;
    }
    PLC_DEVICE dev{};
};

TEST_F(Occurring, BitsAtTheAlarmLevelAreRowsInPointOrder) {
    list(20, 1);
    set_word(WATCH, 0x8005);     // points 0, 2, 15
    // Bit n of the second word is point 16 + n, so 0x0018 with bits 3 and 4 sets points 19 and 20.
    // Watching 20 points ends at point 19.
    set_word(WATCH + 1, 0x0018);  // points 19 and 20; 20 is not watched
    check_occur_alarm_device(&dev, 20, 1);
    EXPECT_EQ(active(), (std::vector<int>{0, 2, 15, 19}));
    EXPECT_TRUE(list_redrawn());
    scan();

    // Unchanged devices: nothing read, nothing drawn.
    check_occur_alarm_device(&dev, 20, 1);
    EXPECT_FALSE(list_redrawn());

    // The selected alarm clears: it is no longer a row and no longer found.
    set_alarmdata_curridx(1);  // point 2
    EXPECT_EQ(get_alarmdata_lastidx(), 1);
    set_word(WATCH, 0x8001);
    check_occur_alarm_device(&dev, 20, 1);
    // The points after the cleared one move up: 15 from position 2 to 1 and 19 from 3 to 2.
    EXPECT_EQ(active(), (std::vector<int>{0, 15, 19}));
    // The selection is kept by point, so it does not pass to point 15, which took over position 1.
    EXPECT_EQ(get_alarmdata_lastidx(), -1);
    EXPECT_EQ(check_alarmdata_changed(0), 0);
    EXPECT_NE(check_alarmdata_changed(1), 0);
    // Position 3 held point 19 and is empty now. It counts as changed, so that the old row can be
    // taken off the screen.
    EXPECT_NE(check_alarmdata_changed(3), 0);
}

TEST_F(Occurring, LevelZeroMakesEveryBitAtZeroActive) {
    list(6, 0);
    // 0x35 is 110101 in binary. The zeros among the six watched bits are points 1 and 3.
    set_word(WATCH, 0x0035);  // points 0, 2, 4, 5 on
    check_occur_alarm_device(&dev, 6, 0);
    EXPECT_EQ(active(), (std::vector<int>{1, 3}));
    // Any level but 1 counts a bit at 0.
    list(6, 2);
    set_word(WATCH, 0x0000);
    check_occur_alarm_device(&dev, 6, 2);
    // The bits above point 5 are at 0 too but are not watched.
    EXPECT_EQ(active(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(Occurring, MoreThan512PointsWatchTheFirst512) {
    list(600, 1);
    // The count is cut to 512 rather than refused. Point numbers therefore run from 0 to 511, and
    // the message setter rejects 512.
    EXPECT_EQ(alarm_data_info.watch_cnt, 512);
}

// ---- settings ------------------------------------------------------------------------

TEST_F(AlarmData, SettersRefuseWhatTheListCannotHold) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    // A group that is not enabled keeps none.
    clear_alarmdata();
    // Only group 0 was enabled in this test.
    EXPECT_EQ(set_alarmdata_group(1), -1);
    EXPECT_EQ(set_alarmdata_group(2), -1);
    EXPECT_EQ(get_alarmdata_group(), -1);
    add(0, 1, 1);
    // Watch count, events and a record are all in place, so the missing group is the one reason
    // for an empty list below.
    set_alarmdata_watch_count(16);
    set_alarmdata_events(7);
    EXPECT_EQ(create_alarmdata(1), 0);
    EXPECT_EQ(get_alarmdata(0), nullptr);

    // Mode 0: captions only of shown events; event 0 is none of them.
    time_list(0, 16, 5);
    const uchar bmp[1] = {};
    // The mask 5 shows events 1 and 4, so the caption for event 2 is refused. Event 0 is no event,
    // and 3 joins two bits.
    EXPECT_EQ(set_alarmdata_event_bitmap(2, bmp, 0, FALSE), -1);
    EXPECT_EQ(set_alarmdata_event_bitmap(0, bmp, 0, FALSE), -1);
    EXPECT_EQ(set_alarmdata_event_bitmap(3, bmp, 0, FALSE), -1);
    EXPECT_EQ(set_alarmdata_message_bitmap(0, 2, bmp, 0, FALSE), -1);
    // Event 1 is shown, so this refusal is due to the point number: 511 is the last.
    EXPECT_EQ(set_alarmdata_message_bitmap(512, 1, bmp, 0, FALSE), -1);
    // The refused caption for event 2 would have gone to slot 1, which must still be empty.
    EXPECT_EQ(alarm_event_info[1].event_bmp, nullptr);
    EXPECT_EQ(set_alarmdata_event_bitmap(4, bmp, 0, FALSE), 0);
    EXPECT_EQ(alarm_event_info[2].event_bmp, bmp);
    // A null colour table stores an empty one.
    FBMEM colours[2] = {};
    const COLORTBL table{0, 2, colours, 0, 0};
    set_alarmdata_event_bmp_ctbl(4, &table);
    EXPECT_EQ(alarm_event_info[2].event_ctbl.color, colours);
    set_alarmdata_event_bmp_ctbl(4, nullptr);
    EXPECT_EQ(alarm_event_info[2].event_ctbl.color, nullptr);
    EXPECT_EQ(alarm_event_info[2].event_ctbl.color_num, 0u);

    // Modes 1 and 2: every message in slot 0.
    clear_alarmdata();
    set_alarmdata_mode(1);
    // A frequency row has no event, so event 0, refused in mode 0, is accepted here.
    EXPECT_EQ(set_alarmdata_message_bitmap(3, 0, bmp, 0, FALSE), 0);
    EXPECT_EQ(alarm_point_info[3].mesg_bmp[0], bmp);
    // Event 2 would mean slot 1 in mode 0; in this mode it too lands in slot 0, where the row
    // looks for its message.
    EXPECT_EQ(set_alarmdata_message_bitmap(4, 2, bmp, 0, FALSE), 0);
    EXPECT_EQ(alarm_point_info[4].mesg_bmp[0], bmp);
    // Formats: mode 1 keeps none, mode 2 refuses.
    const uint8_t formats[2] = {3, 4};
    // Answers 0 without storing anything, so a caller cannot tell from the result that the formats
    // were dropped.
    EXPECT_EQ(set_alarmdata_formattype(formats), 0);
    EXPECT_EQ(alarm_data_info.format.time[0], 0);
    set_alarmdata_mode(2);
    EXPECT_EQ(set_alarmdata_formattype(formats), -1);
    EXPECT_EQ(set_alarmdata_mode(3), -1);
    // The refused mode 3 must leave the earlier mode in force.
    EXPECT_EQ(get_alarmdata_mode(), 2);
}

TEST_F(AlarmData, NoWatchedPointsMeansNoRowsInEveryMode) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    started();
    // Point 0 would be a row in modes 0 and 1 as soon as a single point was watched.
    add(0, 0, 1);
    for (uint8_t mode : {0, 1, 2}) {
        clear_alarmdata();
        set_alarmdata_mode(mode);
        set_alarmdata_group(0);
        set_alarmdata_events(7);
        set_alarmdata_watch_count(0);
        // Building an empty list is a success, not an error, and the queries after it must cope
        // with having no rows.
        EXPECT_EQ(create_alarmdata(0), 0) << int(mode);
        EXPECT_EQ(get_alarmdata(0), nullptr) << int(mode);
        EXPECT_EQ(check_alarmdata_changed(0), 0) << int(mode);
        EXPECT_EQ(get_alarmdata_guide(0), nullptr) << int(mode);
    }
}

TEST_F(AlarmData, SizesOfCaptionsAndMessages) {
    alarm_group(0, 5, 1, OVERWRITE);
    boot();
    // Two watched points, 0 and 1; the sizes given below for point 2 must not count.
    time_list(0, 2, 7);
    set_alarmdata_event_bmpsize(1, SIZE{40, 16});
    set_alarmdata_event_bmpsize(2, SIZE{30, 24});
    set_alarmdata_message_bmpsize(0, 1, SIZE{100, 16});
    set_alarmdata_message_bmpsize(1, 1, SIZE{80, 20});
    set_alarmdata_message_bmpsize(2, 1, SIZE{90, 20});  // beyond the watched points
    SIZE widest{};
    // Width and height are the largest of each taken apart: 40 from the first caption and 24 from
    // the second, a box that fits both.
    get_alarmdata_eventmaxsize(&widest);
    EXPECT_EQ(widest.width, 40);
    EXPECT_EQ(widest.height, 24);
    EXPECT_EQ(get_alarmdata_max_message(), 100);
    set_alarmdata_message_bmpbyte();
    // 100 x 16 and 80 x 20 both come to 1600, each from its own message's size.
    EXPECT_EQ(alarm_point_info[0].mesg_bmp_size, 1600u);
    EXPECT_EQ(alarm_point_info[1].mesg_bmp_size, 1600u);
    EXPECT_EQ(alarm_point_info[2].mesg_bmp_size, 0u);  // not watched
    // Clearing must also take back the sizes and the group, or the next screen's list would start
    // with values of this one.
    clear_alarmdata();
    EXPECT_EQ(get_alarmdata_max_message(), 0);
    EXPECT_EQ(get_alarmdata_group(), -1);
    EXPECT_EQ(alarm_point_info[0].mesg_size.width, 0);
}

}  // namespace
