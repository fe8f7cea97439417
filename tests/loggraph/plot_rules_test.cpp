// The logging graph's rules that need no card: period stepping, the
// automatic maximum, file kinds from names, the text of a record and its
// value, and the clamps of aggregates; all worked out from the date rules,
// the CSV row format "20%02d/%2d/%2d,%02d:%02d:%02d,..." and the name form
// "%s(%02d%02d%02d_%02d%02d%02d_%s)%s.csv".
#include <gtest/gtest.h>

#include <string>

#include "logging/logging_graph.h"

namespace {

DATETIME d(int y, int mo, int day, int h = 0) {
    return DATETIME{0, 0, uint8_t(h), uint8_t(day), uint8_t(mo), uint8_t(y - 2000), 0};
}

std::string text(const DATETIME& t) {
    char s[32];
    std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 2000, t.tm_mon, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return s;
}

std::string stepped(uint8_t term, DATETIME from, int n, BOOL month_end) {
    for (int i = 0; i < n; ++i) {
        DATETIME next;
        get_graph_next_date(term, &from, month_end, &next);
        from = next;
    }
    return text(from);
}

}  // namespace

TEST(LogGraphRules, StartDateWordsPerTermType) {
    EXPECT_EQ(get_dev_num_term_type(0), 1);
    EXPECT_EQ(get_dev_num_term_type(1), 2);
    EXPECT_EQ(get_dev_num_term_type(2), 3);
    EXPECT_EQ(get_dev_num_term_type(3), 4);
    EXPECT_EQ(get_dev_num_term_type(4), 0);
}

// The plot loop counts every month as 31 days: a daily line from 1 February
// 2023 reaches February 29, 30 and 31 (dates is_date_invalid refuses) before
// March 1 as point 31; the end of a period takes the real month end.
TEST(LogGraphRules, DailyStepsCountThirtyOneDaysAMonth) {
    const DATETIME feb1 = d(2023, 2, 1);
    EXPECT_EQ(stepped(1, feb1, 27, FALSE), "2023-02-28 00:00:00");
    EXPECT_EQ(stepped(1, feb1, 28, FALSE), "2023-02-29 00:00:00");
    EXPECT_EQ(stepped(1, feb1, 30, FALSE), "2023-02-31 00:00:00");
    EXPECT_EQ(stepped(1, feb1, 31, FALSE), "2023-03-01 00:00:00");
    EXPECT_EQ(stepped(1, d(2023, 2, 28), 1, TRUE), "2023-03-01 00:00:00");
    EXPECT_EQ(stepped(1, d(2024, 2, 28), 1, TRUE), "2024-02-29 00:00:00");
    for (int day : {29, 30, 31}) {
        const DATETIME t = d(2023, 2, day);
        EXPECT_TRUE(is_date_invalid(&t)) << day;
    }
}

TEST(LogGraphRules, MonthlyAndHourlySteps) {
    // Term type 0 from year 24: point i covers month i + 1, point 12 January 2025.
    EXPECT_EQ(stepped(0, d(2024, 1, 1), 11, FALSE), "2024-12-01 00:00:00");
    EXPECT_EQ(stepped(0, d(2024, 1, 1), 12, FALSE), "2025-01-01 00:00:00");
    EXPECT_EQ(stepped(2, d(2023, 12, 31, 23), 1, TRUE), "2024-01-01 00:00:00");
    EXPECT_EQ(stepped(3, d(2023, 5, 6, 22), 3, FALSE), "2023-05-07 01:00:00");
    DATETIME odd{45, 30, 10, 4, 7, 23, 0};
    DATETIME next;
    get_graph_next_date(2, &odd, FALSE, &next);
    EXPECT_EQ(text(next), "2023-07-04 11:00:00");  // minutes and seconds cleared
}

TEST(LogGraphRules, AutomaticMaximum) {
    struct Case {
        uint32_t peak;
        uint8_t type;
        uint32_t axis;
    };
    const Case cases[] = {
        {0, 1, 5},             // 0 x 1.2 has no digit: 5
        {4, 1, 5},             // 4.8 cut to 4: 5
        {9, 1, 10},            // 10.8 cut to 10: two digits kept
        {1000, 1, 1200},       // 1,200
        {1234, 1, 1400},       // 1,480.8 cut to two leading digits
        {60000, 1, 65535},     // 72,000 passes the 16-bit cap
        {9999, 32, 11000},     // BCD 4 digits: 11,998.8 below the cap 39,321
        {40000, 32, 39321},    // 48,000 passes the cap of 0x9999 read as a number
        {99999, 129, 110000},  // 119,998.8 cut to 110,000
        {4000000000u, 129, 4294967295u},
    };
    for (const Case& c : cases) {
        line_value_maximum = c.peak;
        calc_value_maximum(c.type);
        EXPECT_EQ(line_value_maximum, c.axis) << c.peak << " type " << int(c.type);
    }
    EXPECT_EQ(high2_round(99999), 99000u);
    EXPECT_EQ(scalbul(10, 0), 0u);
    EXPECT_EQ(scalbul(10, 3), 1000u);
}

TEST(LogGraphRules, MaximumScanTakesSixteenOrThirtyTwoBits) {
    line_value_maximum = 0;
    const uint32_t wide = 0x00012345;
    set_value_maximum(1, &wide);  // a 16-bit line sees 0x2345
    EXPECT_EQ(line_value_maximum, 0x2345u);
    set_value_maximum(129, &wide);
    EXPECT_EQ(line_value_maximum, 0x12345u);
    const uint32_t small = 7;
    set_value_maximum(129, &small);
    EXPECT_EQ(line_value_maximum, 0x12345u);
}

TEST(LogGraphRules, FileKindsFromNames) {
    struct Case {
        const char* name;
        FILE_NAME_TYPE kind;
    };
    const Case cases[] = {
        {"AR(240305_070809_SET).csv", FILE_COMMIT},
        {"AR(240305_070809_POW).csv", FILE_POWER_ON},
        {"AR(240305_070809_TRG).csv", FILE_TRIG},
        {"AR(240305_070809_TIM).csv", FILE_TIME},
        {"AR(-----CURRENT-----).csv", FILE_WORK},
        {"AR(240305_070809_SET)01.csv", FILE_NG},      // clash suffix
        {"AR(-----CURRENT BAK01-----).csv", FILE_NG},  // work-file backup
        {"AR(240305_070809_SHT).csv", FILE_NG},
        {"AR(240305_070809_ERR).csv", FILE_NG},
        {"ar(240305_070809_SET).csv", FILE_NG},   // another case
        {"ARX(240305_070809_SET).csv", FILE_NG},  // an extra character
        {"AR(24x305_070809_SET).csv", FILE_NG},   // a date field that is no number
        {"AR(.csv", FILE_NG},
    };
    for (const Case& c : cases) {
        DATETIME t{};
        EXPECT_EQ(get_logging_graph_file_kind(c.name, "AR", &t), c.kind) << c.name;
    }
    DATETIME t{};
    ASSERT_EQ(get_logging_graph_file_kind("AR(240305_070809_SET).csv", "AR", &t), FILE_COMMIT);
    EXPECT_EQ(text(t), "2024-03-05 07:08:09");
}

TEST(LogGraphRules, RecordText) {
    struct Case {
        std::string row;
        int column;
        int result;
        std::string date;
        std::string value;
    };
    const Case cases[] = {
        {"2023/ 2/ 1,00:00:00,10", 1, 0, "2023-02-01 00:00:00", "10"},
        {"2023/12/31,23:59:58,1,22,333\r", 3, 0, "2023-12-31 23:59:58", "333\r"},
        {"2023/12/31,23:59:58,1,22,333", 2, 0, "2023-12-31 23:59:58", "22"},
        {"2023/ 1/ 2,03:04:05,12345678901234567", 1, 0, "2023-01-02 03:04:05", "123456789012"},
        {"2023/ 1/ 2,03:04:05,5", 4, 0, "2023-01-02 03:04:05", ""},  // no such field
        {"2023/ 1/ 2,03:04:05,-", 1, 0, "2023-01-02 03:04:05", "-"},
        {"2023/ 1/102,03:04:05,5", 1, -1, "", ""},  // three digits in a field
        {"2023/ 1/  ,03:04:05,5", 1, -1, "", ""},   // no digit
        {"2023/ 1/ 2,03-04:05,5", 1, -1, "", ""},
        {"1999/ 1/ 2,03:04:05,5", 1, -1, "", ""},
        {"Date,Time,V", 1, -1, "", ""},
        {"2023/ 1/ 2,03:04:05", 1, -1, "", ""},  // ends inside the time
    };
    for (const Case& c : cases) {
        DATETIME t{};
        char value[13];
        ASSERT_EQ(parse_logging_graph_record(c.row.data(), c.row.size(), c.column, &t, value, sizeof value), c.result)
            << c.row;
        if (c.result != 0) continue;
        EXPECT_EQ(text(t), c.date) << c.row;
        EXPECT_EQ(std::string(value), c.value) << c.row;
    }
}

TEST(LogGraphRules, ValueFields) {
    struct Case {
        const char* text;
        uint8_t type;
        uint8_t decimal;
        BOOL valid;
        uint32_t value;
    };
    const Case cases[] = {
        {"12.5", 1, 1, TRUE, 125},  // one decimal place
        {"-", 1, 0, FALSE, 0},
        {"", 1, 0, FALSE, 0},
        {"0", 1, 0, TRUE, 0},
        {"-0", 1, 0, TRUE, 0},
        {"-12", 1, 0, TRUE, 0},  // a negative text of an unsigned column: 0, a sample
        {"-12", 17, 0, TRUE, uint32_t(-12)},
        {"15", 32, 0, TRUE, 0x15},  // BCD columns keep their digits
        {"12345678", 16, 0, TRUE, 0x12345678},
        {"7\r", 1, 0, TRUE, 7},
    };
    for (const Case& c : cases) {
        uint32_t v = 99;
        EXPECT_EQ(get_logging_graph_data_value(c.text, c.type, c.decimal, &v), c.valid) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(LogGraphRules, AggregateClamps) {
    EXPECT_EQ(check_max_min_logging_graph_data_value(1, 70000.0), 65535.0);
    EXPECT_EQ(check_max_min_logging_graph_data_value(1, -5.0), 0.0);
    EXPECT_EQ(check_max_min_logging_graph_data_value(1, 12.75), 12.0);
    EXPECT_EQ(check_max_min_logging_graph_data_value(17, -40000.0), -32768.0);
    EXPECT_EQ(check_max_min_logging_graph_data_value(32, 12000.0), 9999.0);
    EXPECT_EQ(check_max_min_logging_graph_data_value(16, 1e9), 99999999.0);
    EXPECT_EQ(check_max_min_logging_graph_data_value(145, -3e9), -2147483648.0);
    EXPECT_EQ(check_max_min_logging_graph_data_value(6, 1.5), 1.5);  // other types are not clamped
}
