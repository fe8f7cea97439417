// The logged-data source of the line graph: the start date from the PLC's
// BCD words (error 0x1080 in class 12 for an invalid one), the lines read,
// and the area view over a ring (values, differences, the difference
// record, the wrap of the ring).
#include "loggraph_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "compiler/analysis_reader.h"
#include "compiler/custom_linegraph.h"
#include "kernel/endian.h"
#include "kernel/qv_error.h"
#include "logging/logging_area.h"
#include "store/data_address.h"

using lgr::y_at;
using lgr::OFF;

namespace {
constexpr int ERR_CLASS_LINEGRAPH = 12;
constexpr WORD LINEGRAPH_BIT = 0x0008;  // class 12 in the pending mask
}  // namespace

TEST_F(LogGraphTest, StartDateFromBcdWords) {
    boot_graph();
    struct Case {
        uint8_t term;
        std::vector<uint16_t> words;
        int result;
        DATETIME date;  // second, minute, hour, day, month, year - 2000
    };
    const Case cases[] = {
        {0, {0x0024}, 0, {0, 0, 0, 1, 1, 24, 0}},
        {1, {0x0023, 0x0002}, 0, {0, 0, 0, 1, 2, 23, 0}},
        {2, {0x0023, 0x0012, 0x0031}, 0, {0, 0, 0, 31, 12, 23, 0}},
        {3, {0x0023, 0x0005, 0x0006, 0x0023}, 0, {0, 0, 23, 6, 5, 23, 0}},
        {0, {0x2024}, -1, {}},                       // four digits: year 2024 is no year of two digits
        {1, {0x0023, 0x0013}, -1, {}},               // month 13
        {1, {0x0023, 0x00A1}, -1, {}},               // no BCD digits: 0xA1 reads 101
        {2, {0x0023, 0x0002, 0x0029}, -1, {}},       // 29 February 2023
        {3, {0x0023, 0x0002, 0x0001, 0x0024}, -1, {}},  // hour 24
        {0, {0x0005}, -1, {}},                      // before 2006
    };
    for (const Case& c : cases) {
        graph(c.term, 2);
        line(0, 0, 0, 0);
        start_date(0, c.words);
        DATETIME t{};
        ASSERT_EQ(get_graph_head_datetime(0, 0, &t), c.result) << int(c.term) << " " << c.words[0];
        if (c.result != 0) continue;
        EXPECT_EQ(std::vector<int>({t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec}),
                  std::vector<int>({c.date.tm_year, c.date.tm_mon, c.date.tm_mday, c.date.tm_hour, 0, 0}));
    }
}

TEST_F(LogGraphTest, InvalidStartDateShowsError1080UntilALineReads) {
    boot_graph();
    ring(0, logt::dt(2023, 3, 1, 5), {21});
    graph(1, 2, 2);
    line(0, 0, 0, 0);
    line(1, 0, 0, 0);
    start_date(0, {0x0023, 0x0013});
    start_date(1, {0x0023, 0x0003});
    reload(0x03);
    alarming_error = 0;
    EXPECT_EQ(get_plot_info_from_sd(0), -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_LINEGRAPH], 0x1080);
    EXPECT_EQ(alarming_error & LINEGRAPH_BIT, LINEGRAPH_BIT);
    EXPECT_EQ(linegraph[0].set_dispdata, 0);  // a failing line stops the read
    EXPECT_EQ(is_lock_write_logging.load(), 0);
    // The next successful read of a line clears the class.
    start_date(0, {0x0023, 0x0003});
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(alarming_error & LINEGRAPH_BIT, 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(21), OFF}));
}

TEST_F(LogGraphTest, LinesNotToReloadOrOfUnconfiguredAreasAreLeftAlone) {
    boot_graph();
    ring(0, logt::dt(2023, 3, 1, 5), {21});
    graph(1, 2, 3);
    line(0, 0, 0, 0);
    line(1, 0, 0, 0);
    line(2, 5, 0, 0);  // area 5 is not configured
    for (int ln = 0; ln < 3; ++ln) start_date(ln, {0x0023, 0x0003});
    reload(0x05);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(linegraph[0].set_dispdata, 0x80);
}

TEST_F(LogGraphTest, NoSettingFileReadsNothing) {
    boot_graph();
    graph(1, 2, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    init_data_log_addr();
    EXPECT_EQ(get_plot_info_from_sd(0), -1);
    EXPECT_EQ(linegraph[0].set_dispdata, 0);
}

TEST_F(LogGraphTest, ColumnsOutsideTheAreaAreRefused) {
    boot_graph();
    graph(1, 2, 1);
    line(0, 0, 1, 0);  // area 0 has one column
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    EXPECT_EQ(get_plot_info_from_sd(0), -1);
    AREA_VIEW_MNG v{};
    long n = 0;
    EXPECT_EQ(analyze_sampling_data_info(0, 1, &n, &v), -1);
    EXPECT_EQ(analyze_sampling_data_info(7, 0, &n, &v), -1);
}

// ---- the area view ---------------------------------------------------------------

namespace {
// Area 2: two continuous devices, the first MOMENT, the second a DIFFERENCE
// counter of 4 digits, in a ring of 20 records (plus the margin).
std::vector<logsample::LogArea> diff_areas() {
    std::vector<logsample::LogArea> a = lgr::areas();
    logsample::LogArea c = a[0];
    c.area = 2;
    c.save.file_name = "DF";
    c.devs = {logsample::LogDev{logsample::reg(120), 0x01, 0, 5, 0},
              logsample::LogDev{logsample::reg(121), 0x01, 1, 4, 0}};
    a.push_back(c);
    return a;
}
}  // namespace

TEST_F(LogGraphTest, AreaViewReadsValuesAndDifferences) {
    boot_graph(diff_areas());
    AREA_VIEW_MNG v{};
    long n = -1;
    DATETIME t{};
    uint32_t value = 5;
    ASSERT_EQ(analyze_sampling_data_info(2, 1, &n, &v), 0);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(is_exist_sampling_data(2));
    EXPECT_EQ(get_sampling_head_date(2, &t), -1);
    EXPECT_EQ(get_sampling_record(&t, &value, &v), -1);  // empty ring
    EXPECT_EQ(value, 0u);

    ring(2, logt::dt(2023, 3, 1, 1), {7, 9990});
    ring(2, logt::dt(2023, 3, 1, 2), {8, 9995});
    ring(2, logt::dt(2023, 3, 1, 3), {9, 3});  // the counter wrapped at 9999
    ASSERT_EQ(analyze_sampling_data_info(2, 1, &n, &v), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(v.to_target_data, 6u);
    EXPECT_EQ(v.dev_byte, 2);
    ASSERT_EQ(get_sampling_head_date(2, &t), 0);
    EXPECT_EQ(t.tm_hour, 1);
    // The first difference has no record before it (the difference record is unset).
    EXPECT_EQ(get_sampling_record(&t, &value, &v), -1);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(get_sampling_record(&t, &value, &v), 0);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(t.tm_hour, 2);
    ASSERT_EQ(get_sampling_record(&t, &value, &v), 0);
    EXPECT_EQ(value, 8u);  // across the roll-over of 4 digits: 10000 - 9995 + 3
}

TEST_F(LogGraphTest, AreaViewTakesTheDifferenceRecordAndWraps) {
    boot_graph(diff_areas());
    // The difference record holds the counter's value before the ring's first record.
    uint8_t* diff = get_data_diff_record(2);
    ASSERT_NE(diff, nullptr);
    const DATETIME before = logt::dt(2023, 3, 1, 0);
    set_record_date(&before, diff);
    put_le16(diff + 6, 100);
    const uint32_t slots = get_ring_buffer_info(2).total_record_num;
    // Fill the ring past its end: the oldest slots are taken again.
    for (uint32_t i = 0; i < slots + 3; ++i)
        ring(2, logt::dt(2023, 3, 2, 0, int(i / 60), int(i % 60)), {uint16_t(i), uint16_t(200 + i)});
    AREA_VIEW_MNG v{};
    long n = 0;
    ASSERT_EQ(analyze_sampling_data_info(2, 0, &n, &v), 0);
    ASSERT_EQ(n, long(slots));
    DATETIME t{};
    uint32_t value = 0;
    for (long i = 0; i < n; ++i) {
        ASSERT_EQ(get_sampling_record(&t, &value, &v), 0);
        EXPECT_EQ(value, uint32_t(i + 3));
    }
    // Past the newest record the view wraps to the oldest slot again.
    long again = 0;
    reset_sampling_data_info(&again, &v);
    EXPECT_EQ(again, n);
    ASSERT_EQ(analyze_sampling_data_info(2, 1, &n, &v), 0);
    ASSERT_EQ(get_sampling_record(&t, &value, &v), 0);
    EXPECT_EQ(value, 203u - 100u);  // against the difference record
}

// A logged-data part whose draw ended after its data was read keeps
// csv_file_reading_num: its next draw does not read the card again but
// draws the stored positions.
TEST_F(LogGraphTest, DrawAfterAnAbortedDrawUsesTheStoredPositions) {
    boot_graph();
    put_card_file(lgr::AR + "AR(230301_000000_SET).csv", "2023/ 3/ 1,00:00:00,30\r\n2023/ 3/ 2,00:00:00,70\r\n");
    graph(1, 2, 1);
    line(0, 0, 0, 0);
    start_date(0, {0x0023, 0x0003});
    reload(0x01);
    linegraph[0].do_draw = TRUE;
    ASSERT_EQ(draw_linegraph(0, TRUE, FALSE), 0);
    ASSERT_EQ(entries(0), (std::vector<int16_t>{y_at(30), y_at(70)}));
    EXPECT_EQ(csv_file_reading_num.load(), -1);
    // The card's file goes; a draw that would read it again would find
    // nothing for March.
    std::filesystem::remove(root.path(lgr::AR + "AR(230301_000000_SET).csv"));
    csv_file_reading_num = 0;  // as an aborted draw leaves it
    ASSERT_EQ(draw_linegraph(0, TRUE, FALSE), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{y_at(30), y_at(70)}));
    EXPECT_EQ(csv_file_reading_num.load(), -1);
    // The next draw reads again.
    ASSERT_EQ(draw_linegraph(0, TRUE, FALSE), 0);
    EXPECT_EQ(entries(0), (std::vector<int16_t>{OFF, OFF}));
}

// The line-graph decoder finds a logging line's first column through the
// setting's own query, in the middle of a screen's compile: the bound its
// readers check stays as it was.
TEST_F(LogGraphTest, DecoderFindsTheFirstColumnOfALoggingRecord) {
    std::vector<logsample::LogArea> a = lgr::areas();
    a[0].devs = {logsample::LogDev{logsample::reg(100), 0x01, 0, 5, 2}, logsample::LogDev{logsample::reg(110)}};
    boot_graph(a);
    const uchar screen[32] = {};
    RECORD_READER bound{screen, screen + sizeof screen, false};
    set_analysis_bound(&bound);
    uint16_t first = 99;
    EXPECT_EQ(get_analysis_logging_graph_continue(uint8_t(0), uint8_t(1), &first), 0);
    EXPECT_EQ(first, 3);  // record 0 holds three devices
    EXPECT_EQ(get_analysis_bound()->start, bound.start);
    EXPECT_EQ(get_analysis_bound()->end, bound.end);
    EXPECT_FALSE(is_analysis_overrun());
    EXPECT_EQ(get_analysis_logging_graph_continue(uint8_t(0), uint8_t(2), &first), -1);
}

// An area holds at most 128 columns: the last is read from its row, a
// column past it is refused before anything is read.
TEST_F(LogGraphTest, TheLastOf128ColumnsIsRead) {
    std::vector<logsample::LogArea> a = lgr::areas();
    a[0].devs = {logsample::LogDev{logsample::reg(100), 0x01, 0, 5, 127}};  // 128 columns
    boot_graph(a);
    std::string row = "2023/ 3/ 1,00:00:00";
    for (int c = 0; c < 128; ++c) row += "," + std::to_string(c % 100);
    put_card_file(lgr::AR + "AR(230301_000000_SET).csv", row + "\r\n");
    graph(1, 1, 2);
    line(0, 0, 127, 0);
    line(1, 0, 128, 0);
    start_date(0, {0x0023, 0x0003});
    start_date(1, {0x0023, 0x0003});
    reload(0x01);
    ASSERT_EQ(get_plot_info_from_sd(0), 0);
    EXPECT_EQ(entry(0, 0), y_at(27));  // the 128th value
    reload(0x02);
    EXPECT_EQ(get_plot_info_from_sd(0), -1);
}
