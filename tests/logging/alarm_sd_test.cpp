// The alarm-history export on the host board: the control device's save
// request, the SD writer's turns (a test turn switch), the card stand-in
// and the files it leaves in the group's folder; rows worked out from the
// export's file format.

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "history/alarm_list_part.h"
#include "logging/log_fixture.h"
#include "logging/logging_write.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_sd.h"
#include "parts/alarm_sd_text.h"
#include "plccom/hold_device.h"
#include "store/machine_config.h"

using namespace hist;

namespace {

constexpr int SAVE = 4, SAVED = 12;
constexpr uint32_t SD_ERROR_WORD = 600;
const std::string HEADER = "Date,Time,Event,Acknowledged,No.,Message\r\n";
const std::string FOLDER0 = "/mnt/card/qv_alarm/alarm0/";
const std::string WORK0 = "alarm0(-----CURRENT-----).csv";

// The turn switch: a turn lets the writer pass `turn_length` checks of its
// turn (0: no end); each call of the writer starts a new turn.
int turn_length = 0;
int turn_checks = 0;
bool test_turn_check() { return turn_length != 0 && ++turn_checks > turn_length; }

DATETIME jan(int day, int h, int mi, int s) {
    return DATETIME{uint8_t(s), uint8_t(mi), uint8_t(h), uint8_t(day), 1, 24, 0};
}

// The row of a record with the default texts.
std::string row(const DATETIME& t, const char* events, int bit) {
    char text[96];
    std::snprintf(text, sizeof text, "2024/01/%02d,%02d:%02d:%02d,%s%X,Alarm%X\r\n", t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec, events, bit, bit);
    return text;
}

// The bit numbers of a file's rows, in file order.
std::vector<int> row_bits(const std::string& file) {
    std::vector<int> out;
    std::istringstream in(file);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // date, time, event, acknowledged, number, message
        size_t at = 0;
        for (int i = 0; i < 4; ++i) at = line.find(',', at) + 1;
        out.push_back(std::stoi(line.substr(at, line.find(',', at) - at), nullptr, 16));
    }
    return out;
}

}  // namespace

class AlarmExport : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        set_sd_turn_check(test_turn_check);
        turn_length = 0;
        power_on = 1;
    }
    void TearDown() override {
        turn_length = 0;
        set_sd_turn_check(nullptr);
        machine_config.sd_config = {};
        std::fill(std::begin(err_code_table), std::end(err_code_table), errcd_t(0));
        alarming_error = 0;
        LogTest::TearDown();
    }
    // Group 0 (and 1) with `slots` records, overwriting unless stop_full;
    // the control device and an SD error device (a word) configured.
    void start(uint16_t slots = 10, bool stop_full = false) {
        const uint8_t info = stop_full ? 0x87 : 0x07;
        alarm_group(0, slots, 1, info, 256);
        alarm_group(1, slots, 1, info, 256);
        alarm_ctrl_on();
        machine_config.sd_config.error = {1, internal(REG, SD_ERROR_WORD)};
        boot_logging();
        scan();
    }
    void add(int bit, int status, const DATETIME& t) {
        machine_info.systime = now = t;
        ASSERT_EQ(add_alarm_hist(0, bit, status), 0);
    }
    void request_save(int group = 0) {
        set_alarm_ctrl(0, SAVE + group, true);
        scan();
        ASSERT_EQ(is_request_write_alarm_sd(), TRUE);
    }
    // The main loop's calls of the SD writer, a device-change pass between
    // two, until the export has ended; `between` runs before each call.
    int run_export(const std::function<void(int)>& between = nullptr, int max_calls = 5000) {
        int calls = 0;
        while (is_request_write_alarm_sd() && calls < max_calls) {
            if (between) between(calls);
            turn_checks = 0;
            check_data_logging_write();
            ++calls;
            scan();
        }
        return calls;
    }
    std::vector<std::string> alarm_files(const std::string& folder = "alarm0") {
        return card_folder_files("/mnt/card/qv_alarm/" + folder);
    }
    std::string file(const std::string& name) { return card_text(FOLDER0 + name); }
};

TEST(AlarmSdRow, RowsFollowTheFileFormat) {
    const DATETIME t = jan(31, 8, 5, 9);
    const ALARM_SD_TEXTS none{};
    ALARM_SD_TEXTS own{};
    own.trg = "On";
    own.trg_len = 2;
    own.rec = "Off";
    own.rec_len = 3;
    own.ack = "Seen";
    own.ack_len = 4;
    own.msg = "Pump";
    own.msg_len = 4;
    struct Case {
        int status;
        int bit;
        const ALARM_SD_TEXTS* texts;
        const char* expect;
    } cases[] = {
        {1, 31, &none, "2024/01/31,08:05:09,Triggered,,1F,Alarm1F\r\n"},
        {2, 10, &none, "2024/01/31,08:05:09,Recovered,,A,AlarmA\r\n"},
        {3, 0, &none, "2024/01/31,08:05:09,Acknowledged,,0,Alarm0\r\n"},
        {5, 255, &none, "2024/01/31,08:05:09,Triggered,Acknowledged,FF,AlarmFF\r\n"},
        {4, 1, &none, "2024/01/31,08:05:09,1,Alarm1\r\n"},
        {1, 2, &own, "2024/01/31,08:05:09,On,,2,Pump\r\n"},
        {2, 2, &own, "2024/01/31,08:05:09,Off,,2,Pump\r\n"},
        {3, 2, &own, "2024/01/31,08:05:09,Seen,,2,Pump\r\n"},
        {5, 2, &own, "2024/01/31,08:05:09,On,Acknowledged,2,Pump\r\n"},
    };
    for (const Case& c : cases) {
        char out[ALARM_SD_ROW_MAX];
        const size_t n = format_alarm_sd_row(t, c.status, c.bit, *c.texts, out, sizeof out);
        EXPECT_EQ(std::string(out, n), c.expect) << c.status << " " << c.bit;
    }
    char name[31];
    make_alarm_sd_file_name(0, t, name, sizeof name);
    EXPECT_STREQ(name, "alarm0(240131_080509_TRG).csv");
}

TEST_F(AlarmExport, TheSaveRequestWritesEveryRecordOldestFirstInAnyNumberOfTurns) {
    start();
    add(31, 1, jan(31, 8, 5, 9));
    add(10, 1, jan(31, 8, 6, 0));
    add(31, 2, jan(31, 9, 0, 1));
    add(10, 1, jan(31, 10, 11, 12));
    add(10, 3, jan(31, 10, 11, 13));
    // Acknowledged later: the triggered record turns into status 5.
    get_alarm_hist_record(0)[3].status = 5;
    const std::string expect = HEADER + row(jan(31, 8, 5, 9), "Triggered,,", 31) +
                               row(jan(31, 8, 6, 0), "Triggered,,", 10) + row(jan(31, 9, 0, 1), "Recovered,,", 31) +
                               row(jan(31, 10, 11, 12), "Triggered,Acknowledged,", 10) +
                               row(jan(31, 10, 11, 13), "Acknowledged,,", 10);
    const std::string final_name = "alarm0(240131_080509_TRG).csv";
    // A turn ends after k checks of the turn (0: never).
    for (int k : {0, 1, 2, 5}) {
        SCOPED_TRACE("turns of " + std::to_string(k) + " checks");
        turn_length = k;
        request_save();
        const int calls = run_export();
        EXPECT_FALSE(is_request_write_alarm_sd());
        if (k == 1) {
            EXPECT_GE(calls, 5);
        }
        EXPECT_EQ(alarm_files(), std::vector<std::string>{final_name});
        EXPECT_EQ(file(final_name), expect);
        EXPECT_EQ(is_writing_alarm_sd(), FALSE);
        // The saved answer is on until the request goes off.
        EXPECT_TRUE(alarm_ctrl(0, SAVED + 0));
        set_alarm_ctrl(0, SAVE + 0, false);
        scan();
        EXPECT_FALSE(alarm_ctrl(0, SAVED + 0));
    }
}

TEST_F(AlarmExport, AnEmptyGroupGivesTheHeaderNamedAfterTheExport) {
    start();
    now = jan(2, 23, 59, 58);
    request_save();
    run_export();
    EXPECT_EQ(alarm_files(), std::vector<std::string>{"alarm0(240102_235958_TRG).csv"});
    EXPECT_EQ(file("alarm0(240102_235958_TRG).csv"), HEADER);
}

TEST_F(AlarmExport, SixtyFinishedFilesLoseTheOldestOneAndErrFilesDoNotCount) {
    start();
    // Exports of the empty group, named after their moment.
    now = jan(31, 8, 5, 9);
    // 59 finished files: nothing is deleted.
    put_card_file(FOLDER0 + "alarm0(230101_000000_ERR).csv", "x");
    for (int i = 0; i < 59; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, "alarm0(2312%02d_1000%02d_TRG).csv", 1 + i / 10, i % 10);
        put_card_file(FOLDER0 + name, "x");
    }
    request_save();
    run_export();
    EXPECT_EQ(alarm_files().size(), 61u);
    // 60: the oldest by its name's time goes, the ERR file stays.
    set_alarm_ctrl(0, SAVE + 0, false);
    scan();
    now = jan(31, 9, 0, 0);
    request_save();
    run_export();
    const std::vector<std::string> files = alarm_files();
    EXPECT_EQ(files.size(), 61u);
    EXPECT_EQ(std::count(files.begin(), files.end(), "alarm0(231201_100000_TRG).csv"), 0);
    EXPECT_EQ(std::count(files.begin(), files.end(), "alarm0(230101_000000_ERR).csv"), 1);
    EXPECT_EQ(std::count(files.begin(), files.end(), "alarm0(231201_100001_TRG).csv"), 1);
}

TEST_F(AlarmExport, AFullCardGivesTheErrNameAndNoCardRenamesNothing) {
    start();
    add(1, 1, jan(31, 8, 5, 9));
    add(2, 1, jan(31, 8, 5, 10));
    // Rows stay in the buffer until the end: the full card fails the flush.
    ASSERT_TRUE(board_card_set_free(true, 0));
    request_save();
    run_export();
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_FULL);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(word(SD_ERROR_WORD), 1u);
    EXPECT_EQ(alarm_files(), std::vector<std::string>{"alarm0(240131_080509_ERR).csv"});

    // No card: nothing renamed, error class 8 (0x1000) shown.
    ASSERT_TRUE(board_card_set_free(false, 0));
    set_alarm_ctrl(0, SAVE + 0, false);
    scan();
    err_code_table[ERR_CLASS_SD] = 0;
    alarming_error = 0;
    set_word(SD_ERROR_WORD, 0);
    put_card_file(FOLDER0 + WORK0, "left by a cut export");
    pull_card();
    request_save();
    run_export();
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_NO_CARD);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(word(SD_ERROR_WORD), 1u);
    insert_card();
    EXPECT_EQ(alarm_files(), (std::vector<std::string>{WORK0, "alarm0(240131_080509_ERR).csv"}));
}

TEST_F(AlarmExport, AnOverwritingGroupChangedDuringTheExportWritesEachRecordOnceOldestFirst) {
    // Record ids are the bit numbers, in the order they were added.
    for (int seed = 0; seed < 6; ++seed) {
        SCOPED_TRACE("script " + std::to_string(seed));
        if (seed > 0) {
            TearDown();
            SetUp();
        }
        std::filesystem::remove_all(root.path("/mnt/card/qv_alarm"));
        start(5);
        int next = 0;
        for (; next < 5; ++next) add(next, 1, jan(31, 8, 0, next));
        request_save();
        turn_length = 1;  // one row per turn
        // The group changes until the last row is written.
        run_export([&](int call) {
            if (is_finish_write_alarm_sd()) return;
            const ALARM_HIST_HEADER h = header(0);
            if ((call + seed) % 3 == 0) {
                add(next, 1, jan(31, 8, next / 60, next % 60));
                ++next;
            }
            if ((call + seed) % 4 == 1 && h.curr_rec > 1) {
                const int oldest = (h.curr_idx + 1 - h.curr_rec + h.total_rec) % h.total_rec;
                ASSERT_EQ(delete_alarm_hist(0, (oldest + (call + seed) % h.curr_rec) % h.total_rec), 0);
            }
        });
        ASSERT_FALSE(is_request_write_alarm_sd());
        std::vector<int> in_ring;
        for (const Rec& r : records(0)) in_ring.push_back(r.bit);
        const std::vector<std::string> files = alarm_files();
        ASSERT_EQ(files.size(), 1u) << files[0] << " " << files[1];
        const std::vector<int> written = row_bits(file(files[0]));
        EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
        EXPECT_EQ(std::adjacent_find(written.begin(), written.end()), written.end()) << "a record written twice";
        for (int id : in_ring)
            EXPECT_EQ(std::count(written.begin(), written.end(), id), 1) << "record " << id;
        EXPECT_GT(next, 5);
    }
}

// The header of the exported group damaged while the export runs (its
// newest slot written from outside through the history device): its next
// use clears the group as a start-up would, and the export ends with the
// rows it had written, each a record of the ring.
TEST_F(AlarmExport, AHeaderDamagedDuringTheExportEndsItWithTheRowsWritten) {
    start(5);
    for (int i = 0; i < 5; ++i) add(i, 1, jan(31, 8, 0, i));
    request_save();
    turn_length = 1;  // one row per turn
    bool damaged = false;
    // Before the third call of the writer: two rows are written.
    run_export([&](int call) {
        if (call != 2) return;
        damaged = true;
        auto* h = reinterpret_cast<ALARM_HIST_HEADER*>(get_alarm_hist_address(0));
        h->curr_idx = 0x7FFF;
        // The PC tool asks for the record count.
        int16_t count = -1;
        ASSERT_EQ(get_alarm_hist_curr_rec(0, &count), 0);
        EXPECT_EQ(count, 0);
    });
    ASSERT_TRUE(damaged);
    ASSERT_FALSE(is_request_write_alarm_sd());
    EXPECT_TRUE(records(0).empty());
    const std::vector<std::string> files = alarm_files();
    ASSERT_EQ(files.size(), 1u);
    const std::vector<int> written = row_bits(file(files[0]));
    EXPECT_EQ(written.size(), 2u);
    for (size_t i = 0; i < written.size(); ++i) EXPECT_EQ(written[i], int(i)) << "row " << i;
}

TEST_F(AlarmExport, APowerCutDuringTheExportRewritesTheWorkingFileAfterTheRestart) {
    start();
    for (int i = 0; i < 6; ++i) add(i, 1, jan(31, 8, 5, 9 + i));
    std::string expect = HEADER;
    for (int i = 0; i < 6; ++i) expect += row(jan(31, 8, 5, 9 + i), "Triggered,,", i);
    request_save();
    // Cut after the third row's turn: the working file holds rows that
    // reached the card (a part of a row set aside as a flush would).
    turn_length = 1;
    for (int i = 0; i < 3; ++i) {
        turn_checks = 0;
        check_data_logging_write();
        scan();
    }
    ASSERT_TRUE(is_request_write_alarm_sd());
    ASSERT_EQ(is_writing_alarm_sd(), TRUE);
    put_card_file(FOLDER0 + WORK0, HEADER + row(jan(31, 8, 5, 9), "Triggered,,", 0) + "2024/01/31,08:0");
    // A process starts with no configuration: its SD error output is not
    // written before the device tables are laid out again.
    machine_config.sd_config.error = {};
    restart_logging(false);
    machine_config.sd_config.error = {1, internal(REG, SD_ERROR_WORD)};
    insert_card();
    scan();
    ASSERT_EQ(is_request_write_alarm_sd(), TRUE) << "the persisted flag asks for the export again";
    turn_length = 0;
    run_export();
    EXPECT_EQ(alarm_files(), std::vector<std::string>{"alarm0(240131_080509_TRG).csv"});
    EXPECT_EQ(file("alarm0(240131_080509_TRG).csv"), expect);
    EXPECT_EQ(is_writing_alarm_sd(), FALSE);
    EXPECT_EQ(root.read_file("/dev/mtd0")[MRAM_WRITING_ALARM_SD_POS], 0);
}

class AlarmSdTexts : public ::testing::Test {
protected:
    void TearDown() override {
        init_alarm_sd_format_pos();
        machine_info.lang_no = 0;
    }
    std::string row_of(int status, int bit) {
        char out[ALARM_SD_ROW_MAX];
        const size_t n = format_alarm_sd_row(jan(31, 8, 5, 9), status, bit, get_alarm_sd_texts(bit), out, sizeof out);
        return std::string(out, n);
    }
};

TEST_F(AlarmSdTexts, ATimeListGivesTheEventTextsAndMessagesOfThePanelsLanguage) {
    alarmpart::List l;
    l.events = 5;  // triggered and acknowledged shown
    l.langs = 2;
    l.mask = 0x0005;  // languages 0 and 2
    l.event_texts = {{"Come", "Seen"}, {"Kommt-sixteen-ch", "Gesehen"}};
    l.alarms = {{{"Pump", "Pumpe"}}, {{"", "Ventil"}}};
    const std::vector<uint8_t> rec = alarmpart::record(l);
    machine_info.lang_no = 2;
    ASSERT_EQ(take_alarm_sd_part(rec.data(), rec.size(), 0, TRUE), 0);
    EXPECT_EQ(row_of(1, 0), "2024/01/31,08:05:09,Kommt-sixteen-ch,,0,Pumpe\r\n");
    EXPECT_EQ(row_of(2, 1), "2024/01/31,08:05:09,Recovered,,1,Ventil\r\n");  // not shown: default
    EXPECT_EQ(row_of(3, 1), "2024/01/31,08:05:09,Gesehen,,1,Ventil\r\n");
    EXPECT_EQ(row_of(5, 2), "2024/01/31,08:05:09,Kommt-sixteen-ch,Acknowledged,2,Alarm2\r\n");
    // A language the part does not hold: the first text set.
    machine_info.lang_no = 1;
    ASSERT_EQ(take_alarm_sd_part(rec.data(), rec.size(), 0, TRUE), 0);
    EXPECT_EQ(row_of(1, 0), "2024/01/31,08:05:09,Come,,0,Pump\r\n");
    EXPECT_EQ(row_of(1, 1), "2024/01/31,08:05:09,Come,,1,\r\n");  // an empty message
}

TEST_F(AlarmSdTexts, AFrequencyListGivesMessagesOnlyAndOtherGroupsOrCutRecordsNothing) {
    alarmpart::List f;
    f.mode = 1;
    f.alarms = {{{"Door"}}};
    f.mask = 0x0001;
    const std::vector<uint8_t> rec = alarmpart::record(f);
    EXPECT_EQ(take_alarm_sd_part(rec.data(), rec.size(), 1, TRUE), -1);  // group 0's list
    EXPECT_EQ(take_alarm_sd_part(rec.data(), rec.size(), 0, FALSE), -1);  // a frequency list was taken
    ASSERT_EQ(take_alarm_sd_part(rec.data(), rec.size(), 0, TRUE), 1);
    EXPECT_EQ(row_of(1, 0), "2024/01/31,08:05:09,Triggered,,0,Door\r\n");
    // A record cut anywhere is refused as a whole; nothing is read past it.
    init_alarm_sd_format_pos();
    for (size_t len = 0; len < rec.size(); ++len) {
        const std::vector<uint8_t> cut(rec.begin(), rec.begin() + long(len));
        EXPECT_EQ(take_alarm_sd_part(cut.data(), cut.size(), 0, TRUE), -1) << len;
    }
    EXPECT_EQ(row_of(1, 0), "2024/01/31,08:05:09,Triggered,,0,Alarm0\r\n");
}

TEST_F(AlarmExport, ADataLoggingRequestGoesFirstAndTheExportAppendsAfterIt) {
    // A logging area of 8-byte records (time and one value) saved in "AR".
    interval_area(0, 50, 8).save.is_auto_save = TRUE;
    start();
    for (int i = 0; i < 6; ++i) add(i, 1, jan(31, 8, 5, 9 + i));
    std::string expect = HEADER;
    for (int i = 0; i < 6; ++i) expect += row(jan(31, 8, 5, 9 + i), "Triggered,,", i);
    request_save();
    turn_length = 1;  // one row per turn
    bool logged = false;
    run_export([&](int call) {
        // After three rows the area asks for its records to be written.
        if (call != 4) return;
        commit(0, 77, logt::dt(2024, 1, 31, 8, 0, 0));
        SD_WRITE_REQUEST r{0, COMMIT_AREA_FULL, false, false, FALSE, 0, 0};
        set_sd_write_request(&r, SD_TYPE_WRITE_REQUEST);
        logged = true;
    });
    ASSERT_TRUE(logged);
    EXPECT_FALSE(is_set_sd_write_request());
    EXPECT_EQ(get_ring_buffer_now_record_num(0), 0u) << "the area's record went to the card";
    EXPECT_EQ(card_files("AR").size(), 1u);
    EXPECT_EQ(alarm_files(), std::vector<std::string>{"alarm0(240131_080509_TRG).csv"});
    EXPECT_EQ(file("alarm0(240131_080509_TRG).csv"), expect);
}

TEST_F(AlarmExport, TheSavingMessageStaysWhileTheExportRunsAndGoesWithIt) {
    start();
    machine_config.sd_config.show_access = 1;
    for (int i = 0; i < 3; ++i) add(i, 1, jan(31, 8, 5, 9 + i));
    request_save();
    turn_length = 1;
    int shown = 0;
    run_export([&](int call) {
        if (call < 2) return;
        if (logging_write_msg_status == MSG_STATUS_DISPLAY) {
            ++shown;
            EXPECT_TRUE(is_now_writing_alarm_sd());
            EXPECT_EQ(close_data_log_message(), -1) << "kept while the export runs";
        }
    });
    EXPECT_GT(shown, 0);
    EXPECT_EQ(logging_write_msg_status, MSG_STATUS_IDLE);
    EXPECT_FALSE(is_now_writing_alarm_sd());
}
