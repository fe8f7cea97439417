// Data-logging CSV files on the card stand-in: names, the six header lines,
// rows with their date, time and value formats, backups, clash numbers, the
// generation limit and the card's faults.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kernel/qv_error.h"
#include "logging/logging_csv.h"
#include "logsample/sample_fixture.h"
#include "sdcard/sd_buffer.h"

using namespace logsample;
using logt::dt;

namespace {

constexpr const char* CSV_DIR = "/mnt/card/qv_log/LINE1/";

// Five columns: two US16 MOMENT (with a unit, leading zeros), an S16
// DIFFERENCE of 5 digits and 1 decimal (7 characters with sign and point), a
// US32 with leading spaces and an ASC column of 8 characters.
LogArea csv_area(uint8_t generation = 0) {
    LogArea a;
    a.trig = TRIG_TYPE_INTERVAL;
    a.trig_block = interval_block(0, 1, 0, COMMIT_UNIT_COUNT, 100, 10);
    LogDev us16{reg(100), 0x01, 0, 5, 1};
    us16.name = "Temp";
    us16.unit = "C";
    us16.dev_text = "D100,D101";
    LogDev s16{reg(200), 0x11, 1, 5, 0};
    s16.dec = 0x81;
    s16.name = "Delta";
    s16.dev_text = "D200";
    LogDev us32{reg(300), 0x81, 0, 10, 0};
    us32.style = 0x80;
    us32.name = "Count";
    us32.dev_text = "D300";
    LogDev asc{reg(400), 0x05, 0, 8, 0};
    asc.name = "Code";
    asc.dev_text = "D400";
    a.devs = {us16, s16, us32, asc};
    a.save.file_name = "LINE1";
    a.save.generation = generation;
    return a;
}

const std::string HEADER =
    "Date,Time,1,2,3,4,5\r\n"
    ",,Temp,Temp,Delta,Count,Code\r\n"
    ",,D100,D101,D200,D300,D400\r\n"
    ",,MOMENT,MOMENT,DIFFERENCE,MOMENT,MOMENT\r\n"
    ",,US16,US16,S16,US32,ASC8\r\n"
    ",,C,C,,,\r\n";

// The values of one record (after its time): little-endian words, the
// text two characters a word.
std::vector<uint8_t> values(uint16_t a, uint16_t b, int16_t delta, uint32_t count, const char* code) {
    std::vector<uint8_t> v;
    auto w16 = [&](uint16_t x) {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    };
    w16(a);
    w16(b);
    w16(uint16_t(delta));
    w16(uint16_t(count));
    w16(uint16_t(count >> 16));
    for (int i = 0; i < 8; ++i) v.push_back(uint8_t(code[i]));
    return v;
}

}  // namespace

class CsvFiles : public SampleTest {
protected:
    void boot_csv(uint8_t generation = 0) { boot_with({csv_area(generation)}, dt(2024, 3, 5, 7, 8, 0)); }
    int prepare(bool first) {
        int resume = 0;
        return data_log_sd_write_prepare(0, COMMIT_NORMAL, nullptr, first ? TRUE : FALSE, &resume);
    }
    // The three rows of the worked example: a first row (no previous
    // record: its DIFFERENCE column is invalid), a full row, and an invalid
    // record.
    void write_rows() {
        const std::vector<uint8_t> r1 = values(123, 65535, 100, 4000000000u, "ABCDEFGH");
        const std::vector<uint8_t> r2 = values(7, 0, 150, 42, "xy      ");
        const DATETIME t1 = dt(2024, 3, 5, 7, 8, 9);
        const DATETIME t2 = dt(2024, 3, 5, 7, 8, 10);
        const DATETIME t3 = dt(2024, 12, 25, 17, 0, 0);
        EXPECT_EQ(data_log_sd_write_record(0, &t1, 0, nullptr, r1.data(), TRUE, TRUE, FALSE), 2);
        EXPECT_EQ(data_log_sd_write_record(0, &t2, 0, r1.data(), r2.data(), TRUE, TRUE, TRUE), 2);
        EXPECT_EQ(data_log_sd_write_record(0, &t3, 0, r2.data(), r2.data(), TRUE, FALSE, TRUE), 2);
        EXPECT_EQ(data_log_sd_write_end(), 0);
    }
    std::string file(const std::string& name) { return card_text(std::string(CSV_DIR) + name); }
};

const std::string ROWS =
    "2024/ 3/ 5,07:08:09,00123,65535,-,4000000000,ABCDEFGH\r\n"
    "2024/ 3/ 5,07:08:10,00007,00000, 0005.0,        42,xy      \r\n"
    "2024/12/25,17:00:00,-,-,-,-,-\r\n";

TEST_F(CsvFiles, WorkFileClosedFileAndClashFileAreByteExact) {
    boot_csv();
    ASSERT_EQ(prepare(true), 0);
    write_rows();
    EXPECT_EQ(card_files("LINE1"), std::vector<std::string>{"LINE1(-----CURRENT-----).csv"});
    EXPECT_EQ(file("LINE1(-----CURRENT-----).csv"), HEADER + ROWS);

    // A continued batch appends without a header.
    ASSERT_EQ(prepare(false), 0);
    const std::vector<uint8_t> r = values(1, 2, 3, 4, "12345678");
    const DATETIME t = dt(2024, 3, 5, 7, 8, 11);
    EXPECT_EQ(data_log_sd_write_record(0, &t, 0, nullptr, r.data(), FALSE, TRUE, FALSE), 2);
    EXPECT_EQ(data_log_sd_write_end(), 0);
    const std::string more = "2024/ 3/ 5,07:08:11,00001,00002,-,         4,12345678\r\n";
    EXPECT_EQ(file("LINE1(-----CURRENT-----).csv"), HEADER + ROWS + more);

    // Closed by a record count: SET, dated by the first record.
    const DATETIME first = dt(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(data_log_sd_finalize(0, &first, COMMIT_NORMAL), 0);
    EXPECT_EQ(card_files("LINE1"), std::vector<std::string>{"LINE1(240305_070809_SET).csv"});
    EXPECT_EQ(file("LINE1(240305_070809_SET).csv"), HEADER + ROWS + more);

    // A second file of the same name gets the clash number 01.
    ASSERT_EQ(prepare(true), 0);
    write_rows();
    EXPECT_EQ(data_log_sd_finalize(0, &first, COMMIT_NORMAL), 0);
    EXPECT_EQ(card_files("LINE1"),
              (std::vector<std::string>{"LINE1(240305_070809_SET).csv", "LINE1(240305_070809_SET)01.csv"}));
    EXPECT_EQ(file("LINE1(240305_070809_SET)01.csv"), HEADER + ROWS);
    // Nothing left to close: 1.
    EXPECT_EQ(data_log_sd_finalize(0, &first, COMMIT_NORMAL), 1);
}

// A password screen hides texts on the display only: the rows written
// while one is shown carry the ASC column's text as on any other screen.
TEST_F(CsvFiles, RowsDoNotDependOnTheScreenShown) {
    boot_csv();
    const uint16_t before = curr_screen.screen_no;
    for (uint16_t screen : {uint16_t(0x0001), uint16_t(0xE01E), uint16_t(0xE02B), uint16_t(0xE50D),
                            uint16_t(0xE513)}) {
        curr_screen.screen_no = screen;
        ASSERT_EQ(prepare(true), 0);
        write_rows();
        EXPECT_EQ(file("LINE1(-----CURRENT-----).csv"), HEADER + ROWS) << std::hex << screen;
    }
    curr_screen.screen_no = before;
}

TEST_F(CsvFiles, ClosingNamesByCommitType) {
    boot_csv();
    const DATETIME d = dt(2031, 11, 30, 23, 59, 58);
    struct Case {
        COMMIT_TYPE type;
        const char* name;
    };
    for (const Case& c : {Case{COMMIT_NORMAL, "LINE1(311130_235958_SET).csv"},
                          Case{COMMIT_WRITE_TRIG, "LINE1(311130_235958_TRG).csv"},
                          Case{COMMIT_POWER_ON, "LINE1(311130_235958_POW).csv"},
                          Case{COMMIT_TIME, "LINE1(311130_235958_TIM).csv"}}) {
        ASSERT_EQ(prepare(true), 0);
        ASSERT_EQ(data_log_sd_write_end(), 0);
        EXPECT_EQ(data_log_sd_finalize(0, &d, c.type), 0);
        EXPECT_TRUE(root.exists(std::string(CSV_DIR) + c.name)) << c.name;
    }
    // The error rename of a closed file, and of the work file.
    EXPECT_EQ(recover_data_logging_sd(0, &d, COMMIT_TIME), 0);
    EXPECT_TRUE(root.exists(std::string(CSV_DIR) + "LINE1(311130_235958_ERR).csv"));
    ASSERT_EQ(prepare(true), 0);
    ASSERT_EQ(data_log_sd_write_end(), 0);
    EXPECT_EQ(recover_data_logging_sd(0, &d, COMMIT_AREA_FULL), 0);
    EXPECT_TRUE(root.exists(std::string(CSV_DIR) + "LINE1(311130_235958_ERR)01.csv"));
    EXPECT_EQ(recover_data_logging_sd(0, &d, COMMIT_AREA_FULL), 1);
}

TEST_F(CsvFiles, ANewFileKeepsTheOldWorkFileAsBackup) {
    boot_csv();
    ASSERT_EQ(prepare(true), 0);
    write_rows();
    ASSERT_EQ(prepare(true), 0);
    ASSERT_EQ(data_log_sd_write_end(), 0);
    EXPECT_EQ(card_files("LINE1"),
              (std::vector<std::string>{"LINE1(-----CURRENT BAK01-----).csv", "LINE1(-----CURRENT-----).csv"}));
    EXPECT_EQ(file("LINE1(-----CURRENT BAK01-----).csv"), HEADER + ROWS);
    EXPECT_EQ(file("LINE1(-----CURRENT-----).csv"), HEADER);
    ASSERT_EQ(prepare(true), 0);
    ASSERT_EQ(data_log_sd_write_end(), 0);
    EXPECT_TRUE(root.exists(std::string(CSV_DIR) + "LINE1(-----CURRENT BAK02-----).csv"));

    // A work file that disappeared is made again, with its header.
    ASSERT_EQ(remove_data_logging_sd("LINE1(-----CURRENT-----).csv"), 0);
    ASSERT_EQ(prepare(false), 0);
    ASSERT_EQ(data_log_sd_write_end(), 0);
    EXPECT_EQ(file("LINE1(-----CURRENT-----).csv"), HEADER);
}

TEST_F(CsvFiles, MoreThanNineBackupsLoseTheOldestBeforeANewOne) {
    boot_csv();
    // Backups 01-10, modified an hour apart, number 04 the oldest.
    const auto base = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    for (int k = 1; k <= 10; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "LINE1(-----CURRENT BAK%02d-----).csv", k);
        put_card_file(std::string(CSV_DIR) + name, "x");
        const int hour = k == 4 ? -10 : k;
        std::filesystem::last_write_time(root.path(std::string(CSV_DIR) + name), base + std::chrono::hours(hour));
    }
    put_card_file(std::string(CSV_DIR) + "LINE1(-----CURRENT-----).csv", "old");
    ASSERT_EQ(prepare(true), 0);
    ASSERT_EQ(data_log_sd_write_end(), 0);
    // 04 went, and its number is the first free one for the old work file.
    EXPECT_EQ(file("LINE1(-----CURRENT BAK04-----).csv"), "old");
    EXPECT_EQ(card_files("LINE1").size(), 11u);
    EXPECT_EQ(file("LINE1(-----CURRENT-----).csv"), HEADER);
}

TEST_F(CsvFiles, GenerationLimitDeletesTheOldestDatedPowSetTrgFile) {
    boot_csv(3);
    for (const char* n : {"LINE1(240301_000000_SET).csv", "LINE1(231231_235959_TRG).csv",
                          "LINE1(240101_000000_POW).csv", "LINE1(200101_000000_TIM).csv",
                          "LINE1(190101_000000_ERR).csv", "LINE1(-----CURRENT BAK01-----).csv"})
        put_card_file(std::string(CSV_DIR) + n, "x");
    ASSERT_EQ(prepare(true), 0);
    ASSERT_EQ(data_log_sd_write_end(), 0);
    // The TRG file of 2023 went; TIM, ERR and the backup stay whatever their age.
    EXPECT_EQ(card_files("LINE1"),
              (std::vector<std::string>{"LINE1(-----CURRENT BAK01-----).csv", "LINE1(-----CURRENT-----).csv",
                                        "LINE1(190101_000000_ERR).csv",
                                        "LINE1(200101_000000_TIM).csv", "LINE1(240101_000000_POW).csv",
                                        "LINE1(240301_000000_SET).csv"}));
}

TEST_F(CsvFiles, CardFaultsFailWithTheirClass8Code) {
    boot_csv();
    // No card: nothing prepared.
    pull_card();
    EXPECT_EQ(prepare(true), -1);
    insert_card();
    // A full card: the flush fails with 0x1002.
    ASSERT_EQ(prepare(true), 0);
    ASSERT_TRUE(board_card_set_free(true, 0));
    err_code_table[ERR_CLASS_SD] = 0;
    EXPECT_EQ(data_log_sd_write_end(), -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_FULL);
    ASSERT_TRUE(board_card_set_free(false, 0));
    // The card full rename makes the work file an ERR file.
    ASSERT_EQ(data_log_sd_write_end(), 0);
    const DATETIME d = dt(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(data_logging_sd_full_chg_filename(0, &d), 0);
    EXPECT_EQ(card_files("LINE1"), std::vector<std::string>{"LINE1(240305_070809_ERR).csv"});
}

TEST(CsvNames, AreaNamesTheCardCannotTakeAreRefused) {
    EXPECT_TRUE(is_valid_logging_name("LINE1", 5));
    EXPECT_TRUE(is_valid_logging_name(std::string(LOGGING_NAME_MAX, 'a').c_str(), LOGGING_NAME_MAX));
    EXPECT_FALSE(is_valid_logging_name(std::string(LOGGING_NAME_MAX + 1, 'a').c_str(), LOGGING_NAME_MAX + 1));
    EXPECT_TRUE(is_valid_logging_name("", 0));
    for (const char* bad : {".", "..", "a/b", "a\\b", "../x"})
        EXPECT_FALSE(is_valid_logging_name(bad, std::strlen(bad))) << bad;
    EXPECT_FALSE(is_valid_logging_name("a\0b", 3));
}
