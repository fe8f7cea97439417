/*
 * Checks the RTC commands of the panelsim tool from both sides: each command runs as a separate
 * process, and the test also reads the clock through the board_rtc functions in its own process.
 * The two meet in the simulated root directory, which the tool at MKROOT_PATH has to set up before
 * the first panelsim call. Printed text is compared exactly, so a reworded message fails the test.
 */
#include "board/board_rtc.h"
#include "kernel/model.h"
#include "support/programs.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>


namespace {

struct RUN {
    int status;
    std::string output;
};

// Runs a tool with an argument vector (no shell), under the target's
// emulator in a cross build, and collects what it printed.
RUN run_tool(const std::string& tool, const std::vector<std::string>& args) {
    ProgramRun run = run_program(tool, args);
    return {run.exit_code(), run.out + run.err};
}

class PanelsimRtc : public RootTest {
protected:
    void SetUp() override {
        ASSERT_EQ(run_tool(MKROOT_PATH, {"--model", model::name, "--root", root.dir()}).status, 0);
    }
    RUN panelsim(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root.dir()});
        return run_tool(PANELSIM_PATH, args);
    }
};

TEST_F(PanelsimRtc, SetsHoldsShowsAndRunsTheBatteryDown) {
    // "hold" keeps the clock standing; otherwise the two seconds left before 02:00:00 could pass
    // between the processes and the exact checks on 58 would fail.
    ASSERT_EQ(panelsim({"rtc", "set", "2014-03-09", "01:59:58", "hold"}).status, 0);
    struct tm tm {};
    ASSERT_TRUE(board_rtc_get(&tm));
    EXPECT_EQ(tm.tm_year, 114);
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 9);
    EXPECT_EQ(tm.tm_sec, 58);
    RUN shown = panelsim({"rtc", "show"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.output, "rtc 2014-03-09 01:59:58\n");

    ASSERT_EQ(panelsim({"rtc", "battery", "down"}).status, 0);
    bool down = false;
    ASSERT_TRUE(board_rtc_get_battery_down(&down));
    EXPECT_TRUE(down);
    EXPECT_EQ(panelsim({"rtc", "show"}).output, "rtc battery down, time lost\n");
    ASSERT_EQ(panelsim({"rtc", "battery", "good"}).status, 0);
    ASSERT_TRUE(board_rtc_get_battery_down(&down));
    EXPECT_FALSE(down);

    RUN bad = panelsim({"rtc", "set", "2014-02-30", "00:00:00"});
    // Status 1 marks well-formed arguments with a date that does not exist; malformed or missing
    // arguments, as in the loop below, give 2.
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.output, "panelsim: the RTC cannot hold 2014-02-30 00:00:00\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"rtc"}, {"rtc", "set", "2014-3-9x", "00:00:00"}, {"rtc", "set", "2014-03-09", "1:2"},
             {"rtc", "set", "2014-03-09", "01:02:03", "stop"}, {"rtc", "battery", "low"}})
        EXPECT_EQ(panelsim(args).status, 2) << args.size();
}

} // namespace
