// The monitor's command slot: RUN/PROG from the PLC's status word, the
// error clear, the telegrams handed to the pass-through and the class-8
// error of a PLC that does not answer.
#include "settings/settings_fixture.h"

#include <string>

#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_denbun.h"
#include "sysscreens/plc_monitor.h"

namespace {

class PlcMonitorCommand : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        init_plc_monitor_com_mng();
        set_sd_error_code(0);
    }
    static std::string telegram() {
        uint8_t buf[600] = {};
        int len = 0;
        if (get_through_monitor_denbun(buf, &len) != 0) return "";
        return std::string(reinterpret_cast<char*>(buf), size_t(len));
    }
};

constexpr WORD RUN = 0x0001;
constexpr WORD REMOTE = 0x0080;

TEST(PlcMonitorMode, RunAndProgFollowTheStatusWord) {
    struct Case {
        WORD word;
        BOOL run_key;
        int command;  // 10 RUN, 9 PROG, 0 nothing, -1 refused (0x1027)
    };
    const Case cases[] = {
        {REMOTE, TRUE, 10}, {REMOTE | RUN, TRUE, 0}, {REMOTE | RUN, FALSE, 9},
        {REMOTE, FALSE, 0}, {RUN, FALSE, -1},        {0, TRUE, -1},
        {0xFF7F, TRUE, -1}, {0xFFFE, TRUE, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(get_mode_command(c.word, c.run_key), c.command);
    }
}

TEST_F(PlcMonitorCommand, RefusedModeChangeRaises1027AndSendsNothing) {
    // No status read yet: the word is 0, mode changes are not allowed.
    EXPECT_EQ(push_set_run(nullptr), NG);
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_EQ(get_sd_error_code(), 0x1027);
}

TEST_F(PlcMonitorCommand, TelegramsOfModeAndErrorClear) {
    send_set_run();
    EXPECT_NE(telegram().find("#RMR"), std::string::npos);
    send_set_prog();
    EXPECT_NE(telegram().find("#RMP"), std::string::npos);
    push_error_moni_clear_err(nullptr);
    EXPECT_EQ(get_moni_denbun_command(), 14);
    const std::string t = telegram();
    EXPECT_NE(t.find("#1D5"), std::string::npos);
    EXPECT_EQ(t.back(), '\r');
    // Nothing waits after the answer's time-out: nothing to send.
    timeout_through_monitor();
    EXPECT_EQ(telegram(), "");
}

TEST_F(PlcMonitorCommand, ASilentPlcGivesError00FFInClass8) {
    forced_bits.forced_num = 1;
    forced_bits.forced_device[0].stat = FORCED_ON;
    send_set_run();
    timeout_through_monitor();
    EXPECT_FALSE(is_req_moni_den_send());
    EXPECT_EQ(get_sd_error_code(), 0x00FF);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    // A failed mode change leaves the forced statuses alone.
    EXPECT_EQ(forced_bits.forced_device[0].stat, FORCED_ON);
}

TEST_F(PlcMonitorCommand, ErrorDisplayOfAnswerCodes) {
    sd_plc_errorcode = 0x41;
    check_moni_com_error_show(0x43);
    EXPECT_EQ(get_sd_error_code(), 0);
    check_moni_com_error_show(0);
    EXPECT_EQ(get_sd_error_code(), 0);
    check_moni_com_error_show(0x41);
    EXPECT_EQ(get_sd_error_code(), 0x41);
    check_moni_com_error_show(255);
    EXPECT_EQ(get_sd_error_code(), 0x00FF);
}

TEST_F(PlcMonitorCommand, ALaterCommandReplacesAWaitingOne) {
    send_set_run();
    push_error_moni_clear_err(nullptr);
    EXPECT_EQ(get_moni_denbun_command(), 14);
}

}  // namespace
