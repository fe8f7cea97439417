// The start-up's clock step: the power-on recovery of data logging decides
// with the time the RTC holds whether a work file kept at power-on (setting
// bit 6) still belongs to its day, and only then does the system time take
// the value the status step's next refresh sees as a change.
#include <ctime>
#include <string>
#include <vector>

#include "board/board_rtc.h"
#include "kernel/panel_main.h"
#include "logging/log_fixture.h"

using namespace logt;

namespace {

constexpr int A = 1;
const std::string WORK = "/mnt/card/qv_log/AR/AR(-----CURRENT-----).csv";

bool set_rtc(int y, int mo, int d, int h, int mi) {
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    return board_rtc_set(t, true);
}

bool same(const DATETIME& a, const DATETIME& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

}  // namespace

class RestartClock : public LogTest {
protected:
    // A daily interval area that keeps its work file at power-on, whose
    // work file holds 5 rows from 31 January 08:00 on; the ring holds
    // `held` records of 13:00 on.
    void power_on_at(int y, int mo, int d, int h, int held = 0) {
        PLC_DATA_LOGGING_CONFIG& c = interval_area(A, 100, 8);
        c.trig.interval.commit = {COMMIT_UNIT_DAILY, 1, 10};
        c.save.setting = SAVE_SETTING_AUTO | SAVE_SETTING_KEEP_CURRENT;
        boot_logging();
        for (int i = 0; i < held; ++i) commit(A, 100 + uint32_t(i), dt(2024, 1, 31, 13, 0, i));
        DATA_LOG_SRAM_INFO info = read_data_log_sram_info(A);
        info.write_status = WRITE_STATUS_IDLE;
        info.rec_num = 5;
        info.area_first = dt(2024, 1, 31, 8);
        write_data_log_sram_info(A, info);
        put_card_file(WORK, "rows\r\n");

        restart();
        init_data_logging_mng();
        ASSERT_TRUE(set_rtc(y, mo, d, h, 0));
        ASSERT_EQ(start_clock_and_recover(), OK);
    }
};

TEST_F(RestartClock, ARestartWithinTheDayContinuesTheWorkFile) {
    power_on_at(2024, 1, 31, 14);
    EXPECT_EQ(card_files(), std::vector<std::string>{"AR(-----CURRENT-----).csv"});
    const DATA_LOG_SRAM_INFO h = read_data_log_sram_info(A);
    EXPECT_EQ(h.rec_num, 5u);
    EXPECT_TRUE(same(h.area_first, dt(2024, 1, 31, 8)));
    EXPECT_EQ(data_log_status[A].next_rename_type, NO_RENAME);
    // The recovery is done: the system time waits for the status step.
    EXPECT_TRUE(same(machine_info.systime, DATETIME{45, 59, 9, 1, 1, 9, 0}));
}

// With records held the recovery queues them to continue the work file;
// only on a later day is the file to be closed as SET after them.
TEST_F(RestartClock, HeldRecordsContinueTheWorkFileWithinTheDay) {
    power_on_at(2024, 1, 31, 14, 3);
    const std::vector<SD_WRITE_REQUEST> requests = drain_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].commit_type, COMMIT_POWER_ON_CURR);
    EXPECT_EQ(data_log_status[A].next_rename_type, NO_RENAME);
    EXPECT_EQ(card_files(), std::vector<std::string>{"AR(-----CURRENT-----).csv"});
}

TEST_F(RestartClock, HeldRecordsOfTheDayBeforeCloseTheWorkFileAfterThem) {
    power_on_at(2024, 2, 1, 9, 3);
    const std::vector<SD_WRITE_REQUEST> requests = drain_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].commit_type, COMMIT_POWER_ON_CURR);
    EXPECT_EQ(data_log_status[A].next_rename_type, RENAME_POW_SET);
}

// A clock that was never set (a year before 2006) resets the areas instead.
TEST_F(RestartClock, AClockNotSetResetsTheAreas) {
    power_on_at(2005, 6, 1, 9);
    EXPECT_EQ(card_files(), std::vector<std::string>{"AR(-----CURRENT-----).csv"});
    const DATA_LOG_SRAM_INFO h = read_data_log_sram_info(A);
    EXPECT_EQ(h.rec_num, 0u);
    EXPECT_EQ(h.area_first.tm_mon, 0);
    EXPECT_TRUE(drain_requests().empty());
}

TEST_F(RestartClock, ARestartOnTheNextDayClosesTheWorkFileAsSet) {
    power_on_at(2024, 2, 1, 9);
    EXPECT_EQ(card_files(), std::vector<std::string>{"AR(240131_080000_SET).csv"});
    const DATA_LOG_SRAM_INFO h = read_data_log_sram_info(A);
    EXPECT_EQ(h.rec_num, 0u);
    EXPECT_EQ(h.area_first.tm_mon, 0);
}
