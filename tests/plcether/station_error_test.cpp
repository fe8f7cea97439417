// One-to-many station error states on an injected millisecond count. The
// read cycle's round marker is not built yet here: a round started without
// a marker ends at once.
#include <gtest/gtest.h>

#include "kernel/timer_mng.h"
#include "plccom/station_error.h"
#include "store/machine_config.h"

namespace {

class StationError : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& t : timer_table) t = TIMER_TABLE{};
        app_timer_cnt.store(1000);
        clear_machine_config();
        machine_config.com_1n_config = COM_1N_CONFIG{true, 3, 5};  // 3 s retry interval
        ASSERT_EQ(init_plc_com_error(), OK);
    }
    void advance(TIMER_COUNT ms) { app_timer_cnt.store(app_timer_cnt.load() + ms); }
};

#ifndef PLC_IFACE_OLD
#define UNIT(m, p) m, p
#define SEND(m, p) set_send_unit_num(m, p)
#else
#define UNIT(m, p) p
#define SEND(m, p) set_send_unit_num(p)
#endif

TEST_F(StationError, StartsWithEveryStationAnswering) {
    EXPECT_EQ(get_com_error_status(UNIT(0, 0)), COM_ERROR_NONE);
    EXPECT_FALSE(is_occured_com_error(UNIT(1, 63)));
    EXPECT_FALSE(is_retrying_send());
    EXPECT_FALSE(is_forced_receive());
    EXPECT_FALSE(is_error_change_screen());
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(get_send_model_index(), 0);
    EXPECT_EQ(get_send_plc_index(), 0xFFFF);
#else
    EXPECT_EQ(get_send_unit_num(), 0xFFFF);
#endif
}

TEST_F(StationError, FailedStationWaitsAndTheOthersAreUntouched) {
    SEND(1, 5);
    ASSERT_EQ(set_com_error_status_wait(), OK);
    EXPECT_TRUE(is_waiting_com_error(UNIT(1, 5)));
    EXPECT_TRUE(is_occured_com_error(UNIT(1, 5)));
    EXPECT_FALSE(is_waiting_com_error(UNIT(1, 4)));
#ifndef PLC_IFACE_OLD
    // Slots 1-3 share the Ethernet table by index; slot 0 has its own.
    EXPECT_TRUE(is_waiting_com_error(3, 5));
    EXPECT_FALSE(is_waiting_com_error(0, 5));
#endif
}

TEST_F(StationError, RequestWithoutStationAndStationsBeyondTheTablesAreNoStation) {
#ifndef PLC_IFACE_OLD
    const uint16_t beyond[][2] = {{1, 64}, {2, 500}, {0, 999}, {0, 1023}};
    for (auto& b : beyond) {
        set_send_unit_num(static_cast<uint8_t>(b[0]), b[1]);
        set_com_error_status_wait();
        EXPECT_EQ(get_com_error_status(static_cast<uint8_t>(b[0]), b[1]), COM_ERROR_NONE) << b[0] << "/" << b[1];
    }
    set_init_send_unit_num();
    set_com_error_status_wait();
    EXPECT_EQ(get_com_error_status(0, 0xFFFF), COM_ERROR_NONE);
#else
    set_send_unit_num(256);
    set_com_error_status_wait();
    EXPECT_EQ(get_com_error_status(256), COM_ERROR_NONE);
    set_init_send_unit_num();
    set_com_error_status_wait();
    EXPECT_EQ(get_com_error_status(0xFFFF), COM_ERROR_NONE);
#endif
    EXPECT_FALSE(is_exist_error_temporary());
    EXPECT_FALSE(is_exist_error_resume());
}

TEST_F(StationError, RetryIntervalStartsARoundThatEndsAtOnceWithoutCyclicReads) {
    SEND(1, 2);
    set_com_error_status_wait();
    start_retry_timer();
    advance(2999);
    check_expired_retry_timer();
    EXPECT_TRUE(is_waiting_com_error(UNIT(1, 2)));
    advance(1);
    check_expired_retry_timer();
    // WAIT -> RETRY at the round's start, RETRY -> TEMP at its end.
    EXPECT_TRUE(is_temporary_com_unit(UNIT(1, 2)));
    EXPECT_TRUE(is_exist_error_temporary());
    EXPECT_FALSE(is_occured_com_error(UNIT(1, 2)));
    EXPECT_FALSE(is_retrying_send());
    // The next round (screen change or timer) tries it again.
    check_comeback_plc();
    EXPECT_TRUE(is_temporary_com_unit(UNIT(1, 2)));
}

TEST_F(StationError, AnswerDuringRetryResumesAndTheRoundEndReturnsToNormal) {
    SEND(0, 7);
    set_com_error_status_wait();
    check_comeback_plc();  // round ends at once: TEMP
    ASSERT_TRUE(is_temporary_com_unit(UNIT(0, 7)));
    // A round of its own, as the read cycle runs it: RETRY, then the answer.
    check_comeback_plc();
    stop_retry_plc_com_no_timer();
    ASSERT_TRUE(is_temporary_com_unit(UNIT(0, 7)));
    // While retrying (TEMP or RETRY) a time-out sends it back to WAIT.
    set_com_error_status_wait();
    EXPECT_TRUE(is_waiting_com_error(UNIT(0, 7)));
    // An answer: RESUME, shown normally only after the round ends.
    set_com_error_status_resume();
    EXPECT_TRUE(is_exist_error_resume());
    EXPECT_FALSE(is_occured_com_error(UNIT(0, 7)));
    callback_around_denbun();
    EXPECT_EQ(get_com_error_status(UNIT(0, 7)), COM_ERROR_NONE);
    EXPECT_FALSE(is_exist_error_resume());
}

TEST_F(StationError, IntervalZeroNeverRetries) {
    machine_config.com_1n_config.interval_retry = 0;
    SEND(1, 1);
    set_com_error_status_wait();
    start_retry_timer();
    advance(100000);
    check_expired_retry_timer();
    EXPECT_TRUE(is_waiting_com_error(UNIT(1, 1)));
}

TEST_F(StationError, ReservedTimerStartsOnlyWhenAsked) {
    SEND(1, 9);
    set_com_error_status_wait();
    set_reserve_start_retry_timer();
    advance(10000);
    check_expired_retry_timer();
    EXPECT_TRUE(is_waiting_com_error(UNIT(1, 9)));  // no timer ran
    check_reserve_retry_timer();
    advance(3000);
    check_expired_retry_timer();
    EXPECT_TRUE(is_temporary_com_unit(UNIT(1, 9)));
    // The reservation was used up.
    SEND(1, 9);
    set_com_error_status_wait();
    check_reserve_retry_timer();
    advance(3000);
    check_expired_retry_timer();
    EXPECT_TRUE(is_waiting_com_error(UNIT(1, 9)));
}

TEST_F(StationError, FlagsSetAndClear) {
    set_forced_receive();
    EXPECT_TRUE(is_forced_receive());
    reset_forced_receive();
    EXPECT_FALSE(is_forced_receive());
    set_error_in_change_screen();
    EXPECT_TRUE(is_error_change_screen());
    clear_error_in_change_screen();
    EXPECT_FALSE(is_error_change_screen());
}

}  // namespace
