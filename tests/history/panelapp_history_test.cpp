// End to end: panelapp on a host root with the ZB driver, its serial port a
// pseudo-terminal served by the ZB PLC simulator, and its RTC held. Alarm
// bits and line values change in the simulator; the records appear in the
// MRAM stand-in at 8645 + block offset, as the history formats lay them
// out; the PLC drives the control devices and reads the answers from its
// own memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "history/history_config.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "parts/hist_mng.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "store/machine_config.h"
#include "scansupport/screen_file.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/zb_panelapp.h"
#include "support/wait.h"
#include "zbsim.h"

namespace {

using namespace histcfg;
constexpr int WAIT_MS = 60000;

// User screen 0, the start-up screen: a stored screen file with no parts,
// so that the panel shows it and reads the configuration's devices
// cyclically.
std::vector<uint8_t> screen_file() {
    constexpr auto form = PANEL_MODEL == MODEL_QV350 ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    return screenfile::ScreenFile(0, form).bytes();
}

struct Header {
    std::string id;
    int group, total, count, newest;
};

int le16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }

class PanelHistory : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", history_config());
        root.write_file("/qv/data/user/02-00-00000000", screen_file());
        ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:09", "hold"}), 0);
        sim.set_word(zbsim::DATA_D, LINE0_WORDS, 0x1234);
        sim.set_word(zbsim::DATA_D, LINE0_WORDS + 1, 0xABCD);
        sim.set_word(zbsim::DATA_D, LINE1_WORDS, 0x5678);
        sim.set_word(zbsim::DATA_D, LINE1_WORDS + 1, 0x9ABC);
    }

    std::vector<uint8_t> mram() { return backup_memory(MRAM_HISTORY + 93696); }
    std::vector<uint8_t> history(int offset, int bytes) {
        std::vector<uint8_t> m = mram();
        return std::vector<uint8_t>(m.begin() + MRAM_HISTORY + offset, m.begin() + MRAM_HISTORY + offset + bytes);
    }
    Header header(int offset) {
        std::vector<uint8_t> h = history(offset, 16);
        return {std::string(h.begin(), h.begin() + 8), le16(&h[8]), le16(&h[10]), le16(&h[12]), le16(&h[14])};
    }
    std::vector<uint8_t> slot(int block, int len, int n) { return history(block + 16 + n * len, len); }

    bool word_bit(uint32_t addr, int bit) { return (sim.get_word(zbsim::DATA_D, addr) >> bit) & 1u; }
    void set_word_bit(uint32_t addr, int bit, bool on) {
        uint16_t w = sim.get_word(zbsim::DATA_D, addr);
        w = static_cast<uint16_t>(on ? w | (1u << bit) : w & ~(1u << bit));
        sim.set_word(zbsim::DATA_D, addr, w);
    }
    void set_alarm(int bit, bool on) { set_word_bit(ALARM_BITS + uint32_t(bit / 16), bit % 16, on); }
    bool records(int n) {
        return eventually([&] { return header(ALARM0).count == n; }, WAIT_MS);
    }
};

// The record of bit `bit` with `status` at 2024-01-31 08:mm:ss: bit number,
// reserved, status, then month, year, hour, day, second, minute.
std::vector<uint8_t> record(int bit, int status, int min = 5, int sec = 9) {
    return {uint8_t(bit), uint8_t(bit >> 8), 0, uint8_t(status), 1, 24, 8, 31, uint8_t(sec), uint8_t(min)};
}

}  // namespace

TEST_F(PanelHistory, RecordsSamplesAndControlDevicesAgainstThePlc) {
    ASSERT_TRUE(start_panel());
    Header a = header(ALARM0);
    EXPECT_EQ(a.id, "alarmdat");
    EXPECT_EQ(a.total, 4);
    EXPECT_EQ(a.count, 0);  // no bit is on at the start
    EXPECT_EQ(header(LINE1).id, "linegrap");
    EXPECT_EQ(header(LINE1).group, 1);

    // Alarm bits set and cleared.
    set_alarm(3, true);
    ASSERT_TRUE(records(1));
    set_alarm(3, false);
    ASSERT_TRUE(records(2));
    set_alarm(17, true);
    ASSERT_TRUE(records(3));
    EXPECT_EQ(slot(ALARM0, 10, 0), record(3, 1));
    EXPECT_EQ(slot(ALARM0, 10, 1), record(3, 2));
    EXPECT_EQ(slot(ALARM0, 10, 2), record(17, 1));
    EXPECT_FALSE(word_bit(ALARM_CTRL, 8));

    // Stop: a change during it is recorded at the restart, with the
    // restart's time; the fourth record fills the ring.
    set_word_bit(ALARM_CTRL, 0, true);
    ASSERT_TRUE(reads_of(ALARM_CTRL, 2));
    set_alarm(5, true);
    ASSERT_TRUE(reads_of(ALARM_CTRL, 2));
    EXPECT_EQ(header(ALARM0).count, 3);
    ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:30:00", "hold"}), 0);
    ASSERT_TRUE(reads_of(ALARM_CTRL, 2));
    set_word_bit(ALARM_CTRL, 0, false);
    ASSERT_TRUE(records(4));
    EXPECT_EQ(slot(ALARM0, 10, 3), record(5, 1, 30, 0));
    EXPECT_TRUE(eventually([&] { return word_bit(ALARM_CTRL, 8); }, WAIT_MS));

    // Clear: the ring restarts with the alarms still on; the cleared answer
    // stays on while the request does.
    set_word_bit(ALARM_CTRL + 1, 0, true);
    ASSERT_TRUE(eventually([&] { return word_bit(ALARM_CTRL + 1, 8); }, WAIT_MS));
    EXPECT_TRUE(eventually([&] { return !word_bit(ALARM_CTRL, 8); }, WAIT_MS));
    EXPECT_EQ(header(ALARM0).count, 2);
    EXPECT_EQ(slot(ALARM0, 10, 0), record(5, 1, 30, 0));
    EXPECT_EQ(slot(ALARM0, 10, 1), record(17, 1, 30, 0));
    ASSERT_TRUE(reads_of(ALARM_CTRL, 3));
    EXPECT_TRUE(word_bit(ALARM_CTRL + 1, 8));
    EXPECT_EQ(header(ALARM0).count, 2);
    set_word_bit(ALARM_CTRL + 1, 0, false);
    EXPECT_TRUE(eventually([&] { return !word_bit(ALARM_CTRL + 1, 8); }, WAIT_MS));

    // The timer group: one sample a second, each channel as the panel holds
    // it (the ZB driver delivers the panel's order); full after 5.
    ASSERT_TRUE(eventually([&] { return header(LINE0).count == 5; }, WAIT_MS));
    const Header l0 = header(LINE0);
    EXPECT_EQ(slot(LINE0, 4, l0.newest), (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB}));
    EXPECT_TRUE(eventually([&] { return word_bit(LINE_CTRL, 8); }, WAIT_MS));

    // The trigger group samples when R5 turns on; full with the third.
    for (int n = 1; n <= 3; ++n) {
        sim.set_bit(zbsim::RELAY_R, LINE1_TRIGGER, true);
        ASSERT_TRUE(eventually([&] { return header(LINE1).count == n; }, WAIT_MS)) << n;
        sim.set_bit(zbsim::RELAY_R, LINE1_TRIGGER, false);
        ASSERT_TRUE(reads_of(LINE_CTRL, 2));
    }
    EXPECT_EQ(header(LINE1).count, 3);
    EXPECT_EQ(slot(LINE1, 4, 0), (std::vector<uint8_t>{0x78, 0x56, 0xBC, 0x9A}));
    EXPECT_TRUE(eventually([&] { return word_bit(LINE_CTRL, 9); }, WAIT_MS));

    // A line clear: cleared answer on, full answer off, until the request
    // goes off.
    set_word_bit(LINE_CTRL + 1, 1, true);
    ASSERT_TRUE(eventually([&] { return word_bit(LINE_CTRL + 1, 9); }, WAIT_MS));
    EXPECT_TRUE(eventually([&] { return !word_bit(LINE_CTRL, 9); }, WAIT_MS));
    EXPECT_EQ(header(LINE1).count, 0);
    set_word_bit(LINE_CTRL + 1, 1, false);
    EXPECT_TRUE(eventually([&] { return !word_bit(LINE_CTRL + 1, 9); }, WAIT_MS));

    // Both alarms go off: the ring is full again (and nothing is in alarm
    // for the next start).
    set_alarm(5, false);
    set_alarm(17, false);
    ASSERT_TRUE(records(4));
    EXPECT_TRUE(eventually([&] { return word_bit(ALARM_CTRL, 8); }, WAIT_MS));
    stop_panel();
    const std::vector<uint8_t> alarms = history(ALARM0, 56);

    // The PLC forgot the full answers; the next start gives them again and
    // the records are still there.
    set_word_bit(ALARM_CTRL, 8, false);
    set_word_bit(LINE_CTRL, 8, false);
    ASSERT_TRUE(start_panel());
    EXPECT_TRUE(eventually([&] { return word_bit(ALARM_CTRL, 8) && word_bit(LINE_CTRL, 8); }, WAIT_MS));
    EXPECT_EQ(history(ALARM0, 56), alarms);
    stop_panel();

    // The block headers read through the history area's panel device (type
    // 170) of each group equal the MRAM headers.
    ASSERT_EQ(init_mmap(), OK);
    init_device_work();
    init_read_device();
    init_read_denbun();
    PLC_DEVICE area{};
    area.dev_type = HIST_DEVICE_TYPE;
    ASSERT_EQ(set_plc_device_(&area, get_mmap_length(MMAP_ID_HISTORY), 0, TRUE, FALSE, 255, FALSE, -1), OK);
    ASSERT_EQ(create_read_denbun(), OK);
    clear_machine_config();
    machine_config.alarm_history.setting = 0x81;
    machine_config.alarm_history.group[0].rec_cnt = 4;
    machine_config.line_history.setting = 0x83;
    machine_config.line_history.group[0].rec_cnt = 5;
    machine_config.line_history.group[1].rec_cnt = 3;
    init_hist_mng();
    set_alarm_hist_count(0, 4);
    set_line_hist_count(0, 1, 2, 5);
    set_line_hist_count(1, 129, 1, 3);
    // Each block's reference, as the data store writes it into the group's
    // record device: word address = offset / 2.
    const struct {
        bool alarm;
        int group, offset;
    } blocks[] = {{true, 0, ALARM0}, {false, 0, LINE0}, {false, 1, LINE1}};
    for (const auto& b : blocks) {
        const PLC_DEVICE* ref = b.alarm ? get_alarm_hist_device(b.group) : get_line_hist_device(b.group);
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->dev_type, HIST_DEVICE_TYPE);
        EXPECT_EQ(get_dev_addr(ref), uint32_t(b.offset / 2));
        uint8_t words[16] = {};
        ASSERT_EQ(get_device_value(ref, words, 2, 8, 0), OK);
        EXPECT_EQ(std::vector<uint8_t>(words, words + 16), history(b.offset, 16)) << b.offset;
    }
    exit_mmap();
    init_device_work();
    init_read_device();
    init_read_denbun();
}
