// The shipping tests' background jobs as threads beside the main loop: the
// factory self-test's test and partition jobs (start_bgtest) and the
// shipment backlight test (its screen's wake-up). The test's own thread is
// the main loop: it holds the main-loop turn as a pass does, and between
// passes, while it waits, the jobs run. In its passes it reads the result
// words as the system menu's screens do and serves the test equipment's
// writes as the panel-memory protocol handler does. The jobs start once
// per process: each is started by one test only.
#include <atomic>
#include <functional>

#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/main_turn.h"
#include "kernel/utils.h"
#include "selftest_fixture.h"
#include "support/main_loop_passes.h"

extern std::atomic<BOOL> backlight_testing;
STATUS wakeup_shipment_backlight_test(uchar*);
STATUS shipping_test_backlight(uchar*);

namespace {

constexpr uint32_t WORD_BACKLIGHT_STEP = 100;

class BackgroundJobs : public SelfTest {
protected:
    void SetUp() override {
        SelfTest::SetUp();
        take_main_turn_for_pass();
    }
    void TearDown() override {
        give_main_turn();
        SelfTest::TearDown();
    }
    // The main loop between passes until `done` holds, looked at in a
    // pass; false when it did not within 30 s.
    static bool passes_until(const std::function<bool()>& done) { return main_passes_until(done, 30000); }
};

TEST_F(BackgroundJobs, FactorySelfTestCompletesBesideTheMainLoop) {
    const RUN_MODE mode = get_run_mode();
    // The shipping LCD-test screen's wake-up starts the jobs in a pass; the
    // port thread reads the run mode, which the main loop sets atomically.
    set_run_mode(RUNMODE_SET_SHUKKA);
    ASSERT_EQ(start_bgtest(), 0);
    ASSERT_TRUE(passes_until([] {
        return word(BGTEST_WORD_MRAM) == BGTEST_PASSED && word(BGTEST_WORD_COM) == BGTEST_PASSED &&
               word(BGTEST_WORD_SD) == BGTEST_PASSED && word(BGTEST_WORD_NAND) == BGTEST_PASSED;
    }));
    EXPECT_EQ(is_background_test_complete(), FALSE);
    // The test equipment's writes arrive in passes, while the test job
    // looks at the version word and word 206 between them.
    EXPECT_EQ(master_write(BGTEST_VERSION_DEV_ADDR, get_firm_version()), MASTER_ACK);
    if (PANEL_MODEL != MODEL_QV350) {
        EXPECT_EQ(master_write(BGTEST_WORD_ETHER, 1), MASTER_ACK);
    }
    EXPECT_TRUE(passes_until([] { return is_background_test_complete() == TRUE; }));
    EXPECT_EQ(word(BGTEST_WORD_VERSION), BGTEST_PASSED);
    EXPECT_EQ(word(BGTEST_WORD_USB), BGTEST_PASSED);
    set_run_mode(mode);
}

// Its thread ticks every 500 ms for the rest of the process: the last test.
TEST_F(BackgroundJobs, ShipmentBacklightTestStepsBesideTheMainLoop) {
    ASSERT_EQ(wakeup_shipment_backlight_test(nullptr), OK);
    EXPECT_EQ(backlight_testing.load(), TRUE);
    if (PANEL_MODEL != MODEL_QV350) {
        // Four steps of colour and level, then the test ends by itself:
        // the step word back at 0 and the full level of the first colour.
        ASSERT_TRUE(passes_until([] { return backlight_testing.load() == FALSE; }));
        EXPECT_EQ(word(WORD_BACKLIGHT_STEP), 0);
        EXPECT_EQ(machine_info_backlightcolor, 1);
        EXPECT_EQ(machine_info_brightness, 14);
    } else {
        // One colour whose level alternates until the operator stops it.
        ASSERT_TRUE(passes_until([] { return machine_info_brightness == 15; }));
        ASSERT_TRUE(passes_until([] { return machine_info_brightness == 63; }));
        ASSERT_EQ(shipping_test_backlight(nullptr), OK);
        EXPECT_EQ(backlight_testing.load(), FALSE);
        EXPECT_TRUE(passes_until([] { return machine_info_brightness == 63; }));
    }
}

}  // namespace
