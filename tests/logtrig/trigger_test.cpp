// The data-logging trigger watchers on the host board: a setting file is
// decoded at its start-up step (before the configuration's watch entries),
// internal relay bits and word registers stand for the PLC's trigger,
// save, stop and control devices, and each device-change walk runs the
// real handlers against data logging's services and stand-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/screen_message.h"
#include "kernel/endian.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/task_table.h"
#include "logging/log_fixture.h"
#include "logging/logging_csv.h"
#include "logging/logging_ctrl.h"
#include "logging/logging_mng.h"
#include "logtrig/log_setting_file.h"
#include "scan/scanning.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "store/watch_segment.h"

namespace logtrigtest {

using logcfgtest::Area;
constexpr uint32_t CTRL = 700;  // control device: registers 700-703

// Function codes of the watch segment, in table order.
std::vector<uint16_t> watch_funcs() {
    std::vector<uint16_t> out;
    for (const uchar* e = get_watch_scantable(); e < get_screen_scantable();) {
        const auto len = int16_t(get_le16(e));
        if (len <= 0) break;
        out.push_back(get_le16(e + 4));
        e += len;
    }
    return out;
}

Area interval_log_area(uint8_t n) {
    Area a;
    a.area = n;
    a.trig_block = logcfgtest::interval_block(10);
    return a;
}

}  // namespace logtrigtest

using namespace logtrigtest;

class LogTrigTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        clear_error_code_forced();
    }
    void TearDown() override {
        init_data_log_addr();
        machine_config.recipe_config = {};
        machine_config.plcfile_config = {};
        machine_config.sd_config.stop = {};
        std::fill(std::begin(err_code_table), std::end(err_code_table), errcd_t(0));
        alarming_error = 0;
        LogTest::TearDown();
    }
    // The start-up: board, then the watch segment built in start-up order:
    // the data-logging configuration first, then the configuration's
    // entries.
    void boot_with(const std::vector<Area>& areas, bool ctrl = false) {
        file = logcfgtest::setting_file(areas, ctrl, CTRL);
        boot();
        set_data_log_address(file.data());
        init_scanning();
        init_global_scantable();
        ASSERT_EQ(load_data_logging_config(), OK);
        ASSERT_EQ(MachineconfToScantable(), nullptr);
        init_data_logging_mng();
        started();
    }
    // Relay bit 70 is the SD-write stop device.
    static void use_sd_stop_device() {
        machine_config.sd_config.stop.is_use = 1;
        machine_config.sd_config.stop.dev = hist::internal(hist::RELAY_BIT, 70);
    }
    // One device-change walk and the drawing tasks it queued.
    void walk() {
        scan();
        for (int i = 0; i < 8 && is_exist_tasktable(); ++i) run_tasktable();
    }
    void relay(uint32_t bit, bool on) {
        set_relay(bit, on);
        walk();
    }
    void ctrl_word(int w, uint16_t v) {
        set_word(CTRL + uint32_t(w), v);
        walk();
    }
    // The error box: the code it shows, empty when it shows nothing.
    static std::string box() { return err_showing ? std::string(err_msg) : std::string(); }
    static bool pending(int err_class) { return (alarming_error & word_mask_pattern[err_class]) != 0; }
    static void raise(int err_class, errcd_t code) {
        err_code_table[err_class] = code;
        raise_various_error(err_class);
    }
    // One sample of the area through the manager's add path, as the time
    // scan hands it over.
    void sample(int area) {
        const DATETIME t = data_log_date[area].next;
        add_data_logging_record_data(area, 0, &t);
    }
    // Save requests (COMMIT_WRITE_TRIG) queued for the area so far: taken
    // from the SD write request table as they come, as the writer would.
    int sd_requests(int area) {
        for (const SD_WRITE_REQUEST& r : logt::drain_requests())
            if (r.commit_type == COMMIT_WRITE_TRIG) ++trig_requests[r.area_index];
        return trig_requests[area];
    }
    int trig_requests[DATA_LOG_AREA_MAX] = {};
    std::vector<uint8_t> file;
};

TEST_F(LogTrigTest, LoggingEntriesComeFirstAndTheRecipeWatchersGetTheirControlDevice) {
    machine_config.recipe_config.setting = 1;
    machine_config.recipe_config.ctrl_dev = hist::internal(hist::REG, 800);
    machine_config.plcfile_config.setting = 1;
    machine_config.plcfile_config.ctrl_dev = hist::internal(hist::REG, 810);
    use_sd_stop_device();
    Area high;
    high.area = 1;
    high.trig = 3;
    high.trig_block = logcfgtest::high_block(0x00, 60);
    boot_with({high}, true);
    const auto funcs = watch_funcs();
    ASSERT_GE(funcs.size(), 5u);
    EXPECT_EQ(funcs[0], 0x33);
    EXPECT_EQ(funcs[1], 0x30);
    for (uint16_t f : {0x1B, 0x25, 0x34})
        EXPECT_NE(std::find(funcs.begin() + 2, funcs.end(), f), funcs.end()) << std::hex << f;

    // A write request for a recipe file that is not stored, and a read
    // request for a PLC-file setting that is not stored: each watcher
    // answers on its own control device (done, error, code 1).
    set_word(800, 1);
    set_word(810, 2);
    walk();
    EXPECT_EQ(word(800), 0x8101);
    EXPECT_EQ(word(803), 1);
    EXPECT_EQ(word(810), 0x8202);
    EXPECT_EQ(word(813), 1);
}

TEST_F(LogTrigTest, AHighSpeedTriggerStartsSamplingOnlyWithTheClockSet) {
    Area high;
    high.area = 1;
    high.trig = 3;
    high.trig_block = logcfgtest::high_block(0x00, 60);
    boot_with({high});
    now = logt::dt(2005, 12, 31, 23, 59, 59);
    relay(60, true);
    EXPECT_FALSE(is_data_logging_starting(1)) << "year 5: the clock is not set";
    relay(60, false);
    now = logt::dt(2006, 1, 1);
    relay(60, true);
    EXPECT_TRUE(is_data_logging_starting(1));
}

TEST_F(LogTrigTest, ARecorderEndTriggerEndsOnceAndAnyOtherChangeRestartsTheRecorder) {
    Area rec;
    rec.area = 4;
    rec.trig = 4;
    rec.trig_block = logcfgtest::recorder_block(0x01, 61);  // on while the bit is 0
    boot_with({rec});
    const auto started_at = [] { return data_log_date[4].prev.tm_min; };
    now = logt::dt(2024, 3, 1, 10, 1);
    relay(61, true);  // not the end trigger: the recorder starts from now
    EXPECT_TRUE(is_data_logging_starting(4));
    EXPECT_EQ(started_at(), 1);
    now = logt::dt(2024, 3, 1, 10, 2);
    relay(61, false);  // the end trigger: nothing restarts
    EXPECT_EQ(started_at(), 1);
    now = logt::dt(2024, 3, 1, 10, 3);
    relay(61, false);  // changed again while on: not a new end, the recorder restarts
    EXPECT_EQ(started_at(), 3);
    now = logt::dt(2005, 3, 1, 10, 4);
    relay(61, true);  // the clock is not set: nothing
    EXPECT_EQ(started_at(), 3);
}

TEST_F(LogTrigTest, ASaveDeviceQueuesOneSdWriteForEachRise) {
    Area a = interval_log_area(2);
    a.save = true;
    a.setting = 0x10;
    a.save_bit = 62;
    boot_with({a});
    relay(62, true);
    EXPECT_EQ(sd_requests(2), 1);
    relay(62, true);  // changed again, still on
    EXPECT_EQ(sd_requests(2), 1);
    relay(62, false);
    relay(62, true);
    EXPECT_EQ(sd_requests(2), 2);
}

TEST_F(LogTrigTest, ControlWordsStopResumeAndClearTheirAreaOnly) {
    Area dev;
    dev.area = 5;
    dev.trig = 2;
    dev.format = 0x00;  // without format bit 0 the stop bits do not apply
    dev.trig_block = logcfgtest::device_block(40, 10);
    boot_with({interval_log_area(3), interval_log_area(9), dev}, true);

    ctrl_word(2, 1u << 1);  // word 2 bit 1: stop area 9
    EXPECT_TRUE(is_data_logging_stop[9]);
    EXPECT_FALSE(is_data_logging_stop[3]);
    ctrl_word(2, 0);
    EXPECT_FALSE(is_data_logging_stop[9]);

    ctrl_word(0, 1u << 5);  // area 5's stop bit
    EXPECT_FALSE(is_data_logging_stop[5]);
    ctrl_word(0, 0);

    commit(3, 1);
    commit(9, 2);
    ctrl_word(1, 1u << 3);  // word 1 bit 3: clear area 3, its cleared bit 11 on
    EXPECT_EQ(word(CTRL + 1), (1u << 3) | (1u << 11));
    EXPECT_EQ(get_ring_buffer_now_record_num(3), 0u);
    commit(3, 3);
    ctrl_word(1, 1u << 3);  // still asked: no second clear
    EXPECT_EQ(get_ring_buffer_now_record_num(3), 1u);
    ctrl_word(1, 0);  // the request dropped: the answer is dropped and written
    EXPECT_EQ(word(CTRL + 1), 0u);
    EXPECT_EQ(get_ring_buffer_now_record_num(9), 1u);
}

// The SD-stop device's two edges: its rise holds SD writing and turns a
// shown lost-records code into 0x1044; a save asked meanwhile shows
// 0x1043; its fall releases writing and clears class 6 through the error
// box, which shows the next pending class or goes.
TEST_F(LogTrigTest, TheSdStopDeviceRaisesAndClearsTheDataLoggingErrors) {
    use_sd_stop_device();
    Area a = interval_log_area(2);
    a.save = true;
    a.setting = 0x10;
    a.save_bit = 62;
    boot_with({a});
    raise(6, 0x1041);
    EXPECT_EQ(box(), "**1041");

    relay(70, true);
    EXPECT_TRUE(is_stopping_write_sd);
    EXPECT_EQ(box(), "**1044");

    relay(62, true);  // a save asked while stopped
    EXPECT_EQ(box(), "**1043");
    EXPECT_EQ(sd_requests(2), 0);

    relay(70, false);
    EXPECT_FALSE(is_stopping_write_sd);
    EXPECT_FALSE(pending(6));
    EXPECT_EQ(box(), "") << "the box goes with the last pending class";
    relay(62, false);
    relay(62, true);
    EXPECT_EQ(sd_requests(2), 1);

    // With another class pending the box shows it instead.
    relay(70, true);
    raise(6, 0x1043);
    raise(8, 0x1001);
    EXPECT_EQ(box(), "**1043");
    relay(70, false);
    EXPECT_EQ(box(), "**1001");
    // A release without a stop changes nothing.
    raise(6, 0x1042);
    relay(70, false);
    EXPECT_EQ(box(), "**1042");
    // A cleared class keeps its last code in the table: the stop turns
    // nothing into 0x1044 then.
    clear_various_error(6);
    relay(70, true);
    EXPECT_EQ(box(), "**1001");
    EXPECT_FALSE(pending(6));
}

// Records the ring overwrites while the stop device holds SD writing show
// 0x1044 whatever the card did; the release clears it and checks every
// area again: records lost while an SD error is pending show that error's
// lost-records code, without one nothing is shown.
TEST_F(LogTrigTest, RecordsLostWhileSdWritingIsStoppedShow1044AndTheReleaseChecksEveryArea) {
    use_sd_stop_device();
    Area a = interval_log_area(2);
    a.trig_block = logcfgtest::interval_block(10, 1);  // values from the device cache
    a.total = 10;  // ring of 10 + 16 slots
    a.save = true;
    a.setting = 0x02;
    Area b = interval_log_area(9);
    b.trig_block = a.trig_block;
    b.total = 10;
    b.save = true;
    b.setting = 0x02;
    boot_with({a, b});
    ASSERT_EQ(start_data_logging_timers(), OK);
    relay(70, true);
    for (int i = 0; i < 26; ++i) sample(2);
    EXPECT_EQ(box(), "") << "a full ring has lost nothing yet";
    sample(2);
    EXPECT_EQ(get_over_write_record(2), 1u);
    EXPECT_EQ(err_code_table[6], 0x1044);
    EXPECT_EQ(box(), "**1044");

    relay(70, false);
    EXPECT_EQ(box(), "") << "no SD error pending: the check finds nothing to show";

    // Lost while stopped, released while the card is full: area 9's loss
    // shows as 0x1042 once the stop ends.
    relay(70, true);
    for (int i = 0; i < 27; ++i) sample(9);
    EXPECT_EQ(box(), "**1044");
    raise(8, 0x1002);
    EXPECT_EQ(box(), "**1044");
    relay(70, false);
    EXPECT_TRUE(pending(6));
    EXPECT_EQ(err_code_table[6], 0x1042);
    EXPECT_EQ(box(), "**1042");
}

// A card mounted while the stop device holds SD writing leaves the
// writer's error flag set (the writer does not start again on its own);
// mounted after the release, the flag is cleared.
TEST_F(LogTrigTest, ACardMountedWhileTheStopDeviceHoldsWritingKeepsTheWriterError) {
    use_sd_stop_device();
    Area a = interval_log_area(2);
    a.save = true;
    a.setting = 0x02;
    boot_with({a});
    data_log_err_flag = TRUE;
    relay(70, true);
    ASSERT_TRUE(is_stopping_write_sd);
    EXPECT_EQ(data_logging_sd_recovery(), 0);
    EXPECT_TRUE(data_log_err_flag);
    relay(70, false);
    EXPECT_EQ(data_logging_sd_recovery(), 0);
    EXPECT_FALSE(data_log_err_flag);
}

// The high-speed loop's logging-file pop-up expires through the saving
// message's closing step: a saving message that must stay is kept, and its
// state with it.
TEST_F(LogTrigTest, TheLoggingFilePopUpKeepsASavingMessageThatMustStay) {
    boot_with({interval_log_area(2)});
    show_saving_log_file(COMMIT_NORMAL);
    show_data_logging_file();
    ASSERT_NE(msg_callback, nullptr);
    EXPECT_EQ(msg_callback(), -1);
    EXPECT_EQ(logging_write_msg_status, MSG_STATUS_DISPLAY);
    logging_write_msg_status = MSG_STATUS_IDLE;
    EXPECT_EQ(msg_callback(), OK) << "once the saving is over it closes";
    init_screen_message();
}

TEST_F(LogTrigTest, ADeviceConditionSamplesOnceWhenItBecomesTrueAndEndsTheNoticeOnceWhenFalse) {
    Area dev;
    dev.area = 5;
    dev.trig = 2;
    dev.trig_block = logcfgtest::device_block(40, 10);
    boot_with({dev});
    relay(40, true);
    EXPECT_TRUE(data_log_smp_comp_flag[5]);
    set_word(500, 1);  // the notice device as a sampling left it
    relay(40, true);
    EXPECT_EQ(word(500), 1u);
    relay(40, false);
    EXPECT_EQ(word(500), 0u);
    EXPECT_FALSE(data_log_smp_comp_flag[5]);
    set_word(500, 1);
    relay(40, false);
    EXPECT_EQ(word(500), 1u) << "the notice is ended once";
    now = logt::dt(2005, 6, 1);  // no sampling by device with the clock not set
    relay(40, true);
    EXPECT_FALSE(data_log_smp_comp_flag[5]);
}
