// The buzzer's sounds as the buzzer stand-in logs them.
#include "board/board_buzzer.h"
#include "fakes.h"
#include "kernel/buzzer.h"
#include "kernel/model.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace {

class Buzzer : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(buzzer_init(), 0);
    }
    // The requests logged since the last call.
    std::vector<BOARD_BUZZER_ENTRY> taken() {
        std::vector<BOARD_BUZZER_ENTRY> log;
        EXPECT_TRUE(board_buzzer_read_log(&log));
        // Reading does not empty the log, so seen_ marks where the unread part begins: with one
        // entry seen and three logged, the last two are returned. The log must not be recreated
        // within a case, or seen_ would point past its end.
        std::vector<BOARD_BUZZER_ENTRY> fresh(log.begin() + static_cast<std::ptrdiff_t>(seen_), log.end());
        seen_ = log.size();
        return fresh;
    }
    static bool is_start(const BOARD_BUZZER_ENTRY& e, int on, int off, int repeat) {
        return e.request == BUZZER_START && e.a == on && e.b == off && e.c == repeat;
    }
    size_t seen_ = 0;
};

}  // namespace

TEST_F(Buzzer, StartUpSetsTheTone) {
    std::vector<BOARD_BUZZER_ENTRY> log = taken();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].request, BUZZER_TONE);
    EXPECT_EQ(log[0].a, 2048);
}

TEST_F(Buzzer, EachKindPlaysItsPattern) {
    taken();
    // 0x60 is 96 and acts as a plain length, like 200 and 1. 0xE0 and 0xE1 select repeating
    // patterns instead of lasting 224 or 225, and 0xFF becomes an on time of -1, the continuous
    // tone.
    const struct {
        uchar kind;
        int on, off, repeat;
    } cases[] = {{0x60, 96, 0, 1}, {0xE0, 48, 48, 2}, {0xE1, 32, 32, 3}, {0xFF, -1, 0, 1}, {200, 200, 0, 1}, {1, 1, 0, 1}};
    for (auto c : cases) {
        EXPECT_EQ(buzzer_set(c.kind), 0);
        std::vector<BOARD_BUZZER_ENTRY> log = taken();
        ASSERT_EQ(log.size(), 1u) << int(c.kind);
        EXPECT_TRUE(is_start(log[0], c.on, c.off, c.repeat)) << int(c.kind);
    }
    EXPECT_EQ(buzzer_set(0), 0);
    std::vector<BOARD_BUZZER_ENTRY> log = taken();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].request, BUZZER_STOP);
}

TEST_F(Buzzer, AContinuousToneIsNotCutByClicksButByTheTripleBeep) {
    taken();
    beep_on();
    // Using at(0) makes a missing request fail the case with an exception, where plain indexing
    // would read past an empty vector.
    EXPECT_TRUE(is_start(taken().at(0), -1, 0, 1));
    EXPECT_EQ(is_conti_beep_on(), 1);
    beep_x1();
    beep_x2();
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(is_conti_beep_on(), 1);
    wait_beep_off();  // returns at once over a continuous tone
    beep_x3();
    EXPECT_TRUE(is_start(taken().at(0), 32, 32, 3));
    EXPECT_EQ(is_conti_beep_on(), 0);
    // For a pattern this holds the code, not a duration; for the single beep below, 0x60 is also
    // its length of 96.
    EXPECT_EQ(buzzer_on_msec, 0xE1);
    beep_x1();
    EXPECT_TRUE(is_start(taken().at(0), 96, 0, 1));
    EXPECT_EQ(buzzer_on_msec, 0x60);
    beep_x2();
    EXPECT_TRUE(is_start(taken().at(0), 48, 48, 2));
    EXPECT_EQ(is_beep_on(), 1);  // the last sound is remembered
}

TEST_F(Buzzer, OffStopsEvenAContinuousTone) {
    taken();
    beep_on();
    beep_off();
    std::vector<BOARD_BUZZER_ENTRY> log = taken();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].request, BUZZER_STOP);
    EXPECT_EQ(is_beep_on(), 0);
    EXPECT_EQ(is_conti_beep_on(), 0);
}

TEST_F(Buzzer, ATimedToneOfAPatternCodePlaysThePattern) {
    taken();
    // Read as a length this would be one tone of 224, but the pattern codes take precedence.
    beep_msec(0xE0);
    EXPECT_TRUE(is_start(taken().at(0), 48, 48, 2));
    beep_msec(150);
    EXPECT_TRUE(is_start(taken().at(0), 150, 0, 1));
    EXPECT_EQ(buzzer_on_msec, 150);
}

TEST_F(Buzzer, APowerDipResumesOnlyAContinuousTone) {
    taken();
    beep_on();
    beep_power_down();
    std::vector<BOARD_BUZZER_ENTRY> log = taken();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].request, BUZZER_STOP);
    EXPECT_EQ(is_conti_beep_on(), 1);  // remembered for the recovery
    beep_power_recovery();
    EXPECT_TRUE(is_start(taken().at(0), -1, 0, 1));

    // The continuous tone has to end first, since a single beep over it is dropped and the
    // recovery would then resume the tone.
    beep_off();
    beep_x1();
    taken();
    beep_power_recovery();
    EXPECT_TRUE(taken().empty());
}

TEST_F(Buzzer, WithoutTheDeviceEveryRequestFails) {
    // Set-up has already opened the device once, so the node is removed and the initialisation
    // repeated to make the open fail.
    ASSERT_EQ(::unlink(root.path("/dev/buzzer").c_str()), 0);
    EXPECT_EQ(buzzer_init(), -1);
#if PANEL_RGB565
    // The expected texts include source positions, which differ by four between the two builds (85
    // and 89, 148 and 152, 156 and 160). Moving those calls in the buzzer code means updating both
    // branches.
    EXPECT_TRUE(fake.has_message("open  func = [buzzer_init] Line = [85] errno = [No such file or directory]"));
    const char* start_failed = "ioctl  func = [buzzer_set] Line = [148] errno = [";
    const char* stop_failed = "ioctl  func = [buzzer_set] Line = [156] errno = [";
#else
    EXPECT_TRUE(fake.has_message("open  func = [buzzer_init] Line = [89] errno = [No such file or directory]"));
    const char* start_failed = "ioctl  func = [buzzer_set] Line = [152] errno = [";
    const char* stop_failed = "ioctl  func = [buzzer_set] Line = [160] errno = [";
#endif
    EXPECT_EQ(buzzer_set(0x60), -1);
    // (The error text is the system's: no descriptor, or no such request
    // where an emulator answers for the kernel.)
    EXPECT_TRUE(fake.has_message_starting(start_failed));
    beep_on();  // the state moves on, the sound fails
    EXPECT_EQ(is_conti_beep_on(), 1);
    EXPECT_EQ(buzzer_set(0), -1);
    EXPECT_TRUE(fake.has_message_starting(stop_failed));
}
