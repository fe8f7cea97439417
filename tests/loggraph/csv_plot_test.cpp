// Daily, monthly and hourly plots of logged data from CSV files written by
// hand onto the card stand-in and records put into the ring. Expected
// points are worked out from the period rules: a value is the first record
// of its period; a total takes the records after the period start up to
// and including the next period's start; an average takes the period
// start and the next period's start; a running total adds the totals so
// far. Dashes are invalid samples; days 29-31 of February 2023 are
// off-graph points.
#include "loggraph_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "kernel/qv_error.h"
#include "sdcard/sd_drv.h"

using lgr::y_at;
using lgr::OFF;

namespace {

const std::string HEADER =
    "Date,Time,V\r\n"
    "Unit,,\r\n"
    "Device,,D100\r\n"
    "Name,,AR\r\n"
    "Format,,US16\r\n"
    "Comment,,\r\n";

// One row of year (20)y: "20YY/MM/DD,hh:mm:ss,value", month and day padded by a space.
std::string row(int y, int mo, int d, int h, int mi, int s, const std::string& v, const char* end = "\r\n") {
    char t[64];
    std::snprintf(t, sizeof t, "20%02d/%2d/%2d,%02d:%02d:%02d,%s%s", y % 100, mo, d, h, mi, s, v.c_str(), end);
    return t;
}

}  // namespace

// February 2023 (28 days) in two closed files (CR LF with header; LF
// without), the work file, ignored files and the ring.
class Feb2023Test : public LogGraphTest {
protected:
    void SetUp() override {
        LogGraphTest::SetUp();
        boot_graph();
        put_card_file(lgr::AR + "AR(230201_000000_SET).csv",
                      HEADER + row(23, 2, 1, 0, 0, 0, "10") + row(23, 2, 1, 12, 0, 0, "20") +
                          row(23, 2, 2, 0, 0, 0, "30") + row(23, 2, 2, 6, 0, 0, "-") + row(23, 2, 2, 18, 0, 0, "40"));
        put_card_file(lgr::AR + "AR(230203_080000_POW).csv",
                      row(23, 2, 3, 8, 0, 0, "5", "\n") + row(23, 2, 5, 0, 0, 0, "7", "\n"));
        // Files the graph must not use: each would give February 4 a value.
        const std::string feb4 = HEADER + row(23, 2, 4, 1, 0, 0, "99");
        for (const char* n : {"AR(230204_010000_SET)01.csv", "AR(-----CURRENT BAK01-----).csv",
                              "AR(230204_010000_SHT).csv", "AR(230204_010000_ERR).csv", "ar(230204_010000_SET).csv",
                              "ARX(230204_010000_SET).csv", "AR(230204_010000_SET).txt"})
            put_card_file(lgr::AR + n, feb4);
        put_card_file(lgr::AR + "AR(-----CURRENT-----).csv",
                      HEADER + row(23, 2, 26, 10, 0, 0, "8") + row(23, 2, 28, 23, 0, 0, "9") +
                          row(23, 3, 1, 0, 0, 0, "11"));
        ring(0, logt::dt(2023, 3, 1, 12), {12});
        ring(0, logt::dt(2023, 3, 2, 0), {13});
        graph(1, 33, 4);
        for (int ln = 0; ln < 4; ++ln) {
            line(ln, 0, 0, uint8_t(ln));
            start_date(ln, {0x0023, 0x0002});
        }
        reload(0x0F);
    }
    // Points 0-32: February 1-31, March 1 and 2; only the given ones valid.
    std::vector<int16_t> expect(std::initializer_list<std::pair<int, uint32_t>> points) {
        std::vector<int16_t> out(33, OFF);
        for (const auto& [i, v] : points) out[size_t(i)] = y_at(v);
        return out;
    }
};

TEST_F(Feb2023Test, DailyValuesTotalsAveragesAndRunningTotals) {
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    // Values: the first record of each day.
    EXPECT_EQ(entries(0), expect({{0, 10}, {1, 30}, {2, 5}, {4, 7}, {25, 8}, {27, 9}, {31, 11}, {32, 13}}));
    // Totals over (day, next day]: Feb 1 20 + 30; Feb 2 the dash left out, 40;
    // Feb 4 the record of Feb 5 00:00; Feb 28 9 + 11 (March 1 00:00);
    // March 1 12 + 13.
    EXPECT_EQ(entries(1), expect({{0, 50}, {1, 40}, {2, 5}, {3, 7}, {25, 8}, {27, 20}, {31, 25}}));
    // Averages over [day, next day]: Feb 1 (10 + 20 + 30) / 3; Feb 2
    // (30 + 40) / 2; Feb 5 the 7 of its start; Feb 28 (9 + 11) / 2;
    // March 1 (11 + 12 + 13) / 3; March 2 the 13 of its start.
    EXPECT_EQ(entries(2), expect({{0, 20}, {1, 35}, {2, 5}, {3, 7}, {4, 7}, {25, 8}, {27, 10}, {31, 12}, {32, 13}}));
    // Running totals: 50, 90, 95, 102, 110, 130, 155.
    EXPECT_EQ(entries(3), expect({{0, 50}, {1, 90}, {2, 95}, {3, 102}, {25, 110}, {27, 130}, {31, 155}}));
    EXPECT_EQ(linegraph[0].set_dispdata, 0xF0);
}

TEST_F(Feb2023Test, SourcesListedOldestFirst) {
    const LOGGING_GRAPH_LINE l{0, 0, 33, 1, 0, 0, 0, 1};
    logging_graph_line = l;
    long n = 0;
    ASSERT_EQ(analyze_sampling_data_info(0, 0, &n, &area_view_mng), 0);
    ASSERT_EQ(init_logging_graph_search_csv_dir(&l), 0);
    ASSERT_EQ(get_folder_csv_files(), 4);
    DATETIME t{};
    FILE_NAME_TYPE kind{};
    std::vector<std::pair<FILE_NAME_TYPE, int>> got;  // kind and day
    for (int r = get_first_csv_date(&t, &kind); r == 0; r = get_next_csv_date(&t, &kind))
        got.emplace_back(kind, t.tm_mday);
    const std::vector<std::pair<FILE_NAME_TYPE, int>> want = {
        {FILE_COMMIT, 1}, {FILE_POWER_ON, 3}, {FILE_WORK, 26}, {FILE_SRAM, 1}};
    EXPECT_EQ(got, want);  // the work file dated by its first record, the ring by its oldest
}

TEST_F(Feb2023Test, MonthlyAndHourlyPlots) {
    // Monthly from 2023: January nothing, February the first record (10),
    // March the first record of March (the work file's 11).
    graph(0, 3, 2);
    line(0, 0, 0, 0);
    line(1, 0, 0, 1);
    start_date(0, {0x0023});
    start_date(1, {0x0023});
    reload(0x03);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{OFF, y_at(10), y_at(11)}));
    // January's total takes the record of February 1, 00:00 (10); February's
    // over (Feb 1, Mar 1]: 20+30+40+5+7+8+9+11; March's: 12+13.
    EXPECT_EQ(entries(1), (std::vector<int16_t>{y_at(10), y_at(130), y_at(25)}));

    // Hourly on February 2: hour 0 30, hour 6 the dash (off-graph), hour 18 40.
    graph(2, 24, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0023, 0x0002, 0x0002});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    std::vector<int16_t> want(24, OFF);
    want[0] = y_at(30);
    want[18] = y_at(40);
    EXPECT_EQ(entries(0), want);
}

TEST_F(Feb2023Test, ConsecutiveRecordsFromAStartHour) {
    // Term type 3: the first record of February 2, 06:00 and every record after it.
    graph(3, 6, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0023, 0x0002, 0x0002, 0x0006});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{OFF, y_at(40), y_at(5), y_at(7), y_at(8), y_at(9)}));
}

TEST_F(Feb2023Test, ConsecutiveRecordsWithoutOneInTheStartHour) {
    graph(3, 4, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0023, 0x0002, 0x0002, 0x0007});  // no record at 07:00 on February 2
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{OFF, OFF, OFF, OFF}));
}

TEST_F(Feb2023Test, AutomaticMaximaShareAGroup) {
    // Group 0: lines 0 (values, kind 16, peak 30), 1 (totals, kind 17, peak
    // 50) and 3 (averages, kind 18, peak 35) share the peak 50: axis 60,
    // also written to line 3's word. Group 1: line 2 (running totals, kind
    // 34): peak 155, 186 cut to 180.
    line(0, 0, 0, 0, 16);
    line(1, 0, 0, 1, 17);
    line(2, 0, 0, 3, 34);
    line(3, 0, 0, 2, 18);
    reload(0x07);  // line 3 not reloaded
    const std::vector<int16_t> kept = entries(3);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(linegraph[0].line[0].max, 60u);
    EXPECT_EQ(linegraph[0].line[1].max, 60u);
    EXPECT_EQ(linegraph[0].line[3].max, 60u);
    EXPECT_EQ(linegraph[0].line[2].max, 180u);
    EXPECT_EQ(word(1303), 60);
    // The reloaded lines are plotted against the new axes: value 30 of
    // February 2 is half of 60, 100 of the 200 pixels. Line 3 keeps its points.
    EXPECT_EQ(linegraph[0].set_dispdata, 0xE0);
    EXPECT_EQ(entry(0, 1), int16_t(lgr::BOTTOM - 100));
    EXPECT_EQ(entry(0, 3), OFF);
    EXPECT_EQ(entries(3), kept);
}

// A signed line cannot take its maximum from its data: the panel says so
// and waits for a touch (the host board's stop request ends the wait in
// this program), then goes on with the peak.
TEST_F(Feb2023Test, AutomaticMaximumOfASignedLineIsASettingFault) {
    line(0, 0, 0, 0, 16, 17);
    reload(0x01);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GRAPH PARAM INVALID"), std::string::npos) << out;
    EXPECT_EQ(linegraph[0].line[0].max, 36u);  // peak 30
}

TEST_F(LogGraphTest, RecordStraddlingAChunkIsReadWhole) {
    boot_graph();
    // Rows of 23 bytes without header from 00:00:00 on, one a second; row k
    // starts at byte 23 k. Row K = CHUNK / 23 starts before the chunk end
    // and ends after it: it is the first record of hour 1 and holds 77.
    const int K = int(LOGGING_GRAPH_CHUNK / 23);
    ASSERT_LT(23 * K, int(LOGGING_GRAPH_CHUNK));
    ASSERT_GT(23 * K + 24, int(LOGGING_GRAPH_CHUNK));
    std::string file;
    for (int k = 0; k < K; ++k) file += row(23, 1, 1, 0, k / 60, k % 60, "1");
    file += row(23, 1, 1, 1, 0, 0, "77");
    for (int k = 1; k < 3000; ++k) file += row(23, 1, 1, 1 + k / 3600, k / 60 % 60, k % 60, "2");
    file += row(23, 1, 1, 2, 0, 0, "3");
    put_card_file(lgr::AR + "AR(230101_000000_SET).csv", file);
    graph(2, 3, 2);
    line(0, 0, 0, 0);
    line(1, 0, 0, 1);
    start_date(0, {0x0023, 0x0001, 0x0001});
    start_date(1, {0x0023, 0x0001, 0x0001});
    reload(0x03);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(1), y_at(77), y_at(3)}));
    // Hour 1's total: (01:00:00, 02:00:00]: 2999 rows of 2 and the 3 at 02:00 pass the axis.
    EXPECT_EQ(entry(1, 1), y_at(lgr::AXIS_MAX));
}

// A line longer than a chunk: its value is taken from what was read, the
// rest is skipped to its line feed, and the next record is read whole.
TEST_F(LogGraphTest, LineLongerThanAChunkIsSkippedToItsLineFeed) {
    boot_graph();
    const std::string tail(LOGGING_GRAPH_CHUNK + 1000, 'x');
    put_card_file(lgr::AR + "AR(230301_000000_SET).csv",
                  "2023/ 3/ 1,00:00:00,30," + tail + "\r\n" + row(23, 3, 2, 0, 0, 0, "70") + row(23, 3, 3, 0, 0, 0, "50"));
    graph(1, 3, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(30), y_at(70), y_at(50)}));
}

TEST_F(LogGraphTest, OnlyTheNewest522FilesAreUsed) {
    boot_graph();
    // 530 files, one a day from 1 January 2022, each with one record whose
    // value is its day of the month: the 8 oldest (January 1-8) drop out.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int y = 22, mo = 1, d = 1;
    for (int i = 0; i < 530; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "AR(%02d%02d%02d_000000_SET).csv", y, mo, d);
        put_card_file(lgr::AR + name, row(2000 + y, mo, d, 0, 0, 0, std::to_string(d)));
        if (++d > days[mo - 1]) {
            d = 1;
            if (++mo > 12) {
                mo = 1;
                ++y;
            }
        }
    }
    ring(0, logt::dt(2023, 7, 1, 0), {100});
    graph(0, 3, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0022});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(get_folder_csv_files(), 523);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(9), y_at(1), y_at(1)}));
    DATETIME first{};
    FILE_NAME_TYPE kind{};
    ASSERT_EQ(get_first_csv_date(&first, &kind), 0);
    EXPECT_EQ(first.tm_mday, 9);
}

TEST_F(LogGraphTest, BcdColumnAverageAndTotal) {
    boot_graph();
    // Area 1 logs 4 BCD digits: 15 and 25 are written 15 and 25 (0x15, 0x25).
    put_card_file(lgr::BC + "BC(230301_010000_SET).csv",
                  HEADER + row(23, 3, 1, 1, 0, 0, "15") + row(23, 3, 1, 2, 0, 0, "25"));
    graph(1, 1, 2);
    line(0, 1, 0, 2, 0, 32);
    line(1, 1, 0, 1, 0, 32);
    start_date(0, {0x0023, 0x0003});
    start_date(1, {0x0023, 0x0003});
    reload(0x03);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entry(0, 0), y_at(20));
    EXPECT_EQ(entry(1, 0), y_at(40));
}

// A work file just made (empty, or its header only) dates nothing: the
// graph goes on with the other sources.
TEST_F(LogGraphTest, WorkFileWithoutRecordsIsLeftOut) {
    boot_graph();
    put_card_file(lgr::AR + "AR(230301_000000_SET).csv", row(23, 3, 1, 0, 0, 0, "30"));
    put_card_file(lgr::AR + "AR(-----CURRENT-----).csv", "");
    graph(1, 2, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(30), OFF}));
    put_card_file(lgr::AR + "AR(-----CURRENT-----).csv", HEADER);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(30), OFF}));
    EXPECT_EQ(get_folder_csv_files(), 1);
}

// The record at a day's end belongs to both days' averages, also when it
// holds 0.
TEST_F(LogGraphTest, AverageCarriesABoundaryZero) {
    boot_graph();
    put_card_file(lgr::AR + "AR(230301_000000_SET).csv",
                  row(23, 3, 1, 0, 0, 0, "10") + row(23, 3, 2, 0, 0, 0, "0") + row(23, 3, 2, 12, 0, 0, "6"));
    graph(1, 2, 1);
    line(0, 0, 0, 2);
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(5), y_at(3)}));  // (10 + 0) / 2, (0 + 6) / 2
}

// A ring record sampled during a communication error (its valid flag
// clear) is an invalid sample, as its CSV row "-" would be.
TEST_F(LogGraphTest, RingRecordsWithoutValidFlagAreInvalidSamples) {
    std::vector<logsample::LogArea> a = lgr::areas();
    a[0].format = 0x03;  // times and valid flags
    boot_graph(a);
    ring(0, logt::dt(2023, 3, 1, 1), {20});
    ring(0, logt::dt(2023, 3, 1, 2), {99});
    ring(0, logt::dt(2023, 3, 2, 1), {40});
    uint8_t* first = get_ring_buffer_record_first(0);
    set_valid_flag(0, get_valid_flag_pos_(0, first), TRUE);
    set_valid_flag(0, get_valid_flag_pos_(0, get_ring_buffer_record_next(0, first)), FALSE);
    set_valid_flag(0, get_valid_flag_pos_(0, get_ring_buffer_record_next(0, get_ring_buffer_record_next(0, first))),
                   TRUE);
    graph(1, 2, 1);
    line(0, 0, 0, 1);
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(20), y_at(40)}));
}

TEST_F(LogGraphTest, NoCardPlotsTheRingAlone) {
    boot_graph();
    pull_card();
    ring(0, logt::dt(2023, 3, 1, 5), {21});
    ring(0, logt::dt(2023, 3, 3, 5), {23});
    graph(1, 3, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(21), OFF, y_at(23)}));
}

TEST_F(LogGraphTest, NoCardAndAnEmptyRingIsAnSdError) {
    boot_graph();
    pull_card();
    graph(1, 3, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    alarming_error = 0;
    EXPECT_EQ(get_plot_info_from_sd(0), -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_NO_CARD);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(is_lock_write_logging.load(), 0);  // every lock released
}

TEST_F(LogGraphTest, CardWithoutFilesAndAnEmptyRingGivesAnEmptyGraph) {
    boot_graph();
    put_card_file(lgr::AR + "notes.txt", "x");
    graph(1, 3, 1);
    line(0, 0, 0, 1);
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{OFF, OFF, OFF}));
}
