// End to end: panelapp on a host root with the ZB driver, its serial port a
// pseudo-terminal served by the ZB PLC simulator, its RTC held with
// panelsim, and a data-logging setting file from the logsample builder.
// A high-speed area, triggered by a PLC relay, switches the cyclic read to
// its own read section, takes its count of samples and hands the cyclic
// read back to the screen; a recorder area stops after its records after
// the trigger. Records are checked byte for byte in the MRAM stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "config/config_file.h"
#include "kernel/model.h"
#include "logging/logging_mng.h"
#include "logsample/sample_fixture.h"
#include "scansupport/screen_file.h"
#include "store/mram.h"
#include "support/pctool_client.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"

namespace {

using logsample::LogArea;
using logsample::LogDev;

constexpr uint8_t D_WORD = 0x26;
constexpr uint8_t R_BIT = 0x02;
constexpr int WAIT_MS = 60000;

uint32_t le32(const std::vector<uint8_t>& m, size_t at) {
    return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
}

// A record as the ring holds it: the 4-byte time, then each value, low byte
// first.
std::vector<uint8_t> record(uint32_t date, const std::vector<uint16_t>& values) {
    std::vector<uint8_t> v = {uint8_t(date), uint8_t(date >> 8), uint8_t(date >> 16), uint8_t(date >> 24)};
    for (uint16_t x : values) {
        v.push_back(uint8_t(x));
        v.push_back(uint8_t(x >> 8));
    }
    return v;
}

// ZB unit 1, the panel's own clock, no alarm or line histories: the first
// logging area's block starts the history area.
std::vector<uint8_t> machine_file() {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    f.end();
    return f.finish();
}

class LogHigh : public ZbPanelapp {
protected:
    // The date every record of these runs carries: the RTC is held.
    const uint32_t held = logsample::log_date(2024, 1, 31, 8, 5, 9);

    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", machine_file());
        constexpr auto form = kOldForm ? screenfile::DevForm::seven : screenfile::DevForm::eight;
        root.write_file("/qv/data/user/02-00-00000000", screenfile::ScreenFile(0, form).bytes());
        ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:09", "hold"}), 0);
    }
    void write_areas(const std::vector<LogArea>& areas) {
        root.write_file("/qv/data/user/02-30-00000000", logsample::setting_file(areas));
    }
    // The records held in the ring of the first area, oldest first.
    std::vector<std::vector<uint8_t>> records() {
        const std::vector<uint8_t> m = backup_memory(MRAM_HISTORY_POS + MRAM_HISTORY_SIZE);
        const size_t h = MRAM_HISTORY_POS;  // the first area's block
        const uint32_t first = le32(m, h + 4), oldest = le32(m, h + 12), count = le32(m, h + 20);
        const uint32_t size = le32(m, h + 28), end = le32(m, h + 32);
        std::vector<std::vector<uint8_t>> out;
        if (size == 0 || first >= end || end > MRAM_HISTORY_SIZE || count > (end - first) / size) return out;
        for (uint32_t k = 0, at = oldest; k < count; ++k) {
            out.emplace_back(m.begin() + std::ptrdiff_t(MRAM_HISTORY_POS + at),
                             m.begin() + std::ptrdiff_t(MRAM_HISTORY_POS + at + size));
            at += size;
            if (at >= end) at = first;
        }
        return out;
    }
    size_t count_of(const std::string& request) const {
        const std::vector<std::string> r = sim.requests();
        return size_t(std::count(r.begin(), r.end(), request));
    }
};

// The longest run of `text` in a row in r[from, r.size()): its length and
// the index one past its end.
std::pair<size_t, size_t> longest_run(const std::vector<std::string>& r, size_t from, const std::string& text) {
    size_t best = 0, best_end = from, n = 0;
    for (size_t i = from; i < r.size(); ++i) {
        n = r[i] == text ? n + 1 : 0;
        if (n > best) {
            best = n;
            best_end = i + 1;
        }
    }
    return {best, best_end};
}

// Area 0: high-speed, D600-D602, 6 samples every 400 ms once relay R60
// rises. The devices are watched, so the screen's cyclic read takes them
// too, one request among the others; while the area samples, the cyclic
// read is its section's request alone.
TEST_F(LogHigh, AHighSpeedTriggerReadsTheAreasSectionForItsCountAndHandsTheReadBack) {
    LogArea a;
    a.trig = TRIG_TYPE_HIGH;
    // Trigger condition 0 (the relay at 1); plc_read 2, the area's section.
    a.trig_block = logsample::high_block(400, 6, 2, zb_unit1(R_BIT, 60));
    a.total = 20;
    a.devs = {LogDev{zb_unit1(D_WORD, 600), 0x01, 0, 5, 2}};
    write_areas({a});
    sim.set_word(zbsim::DATA_D, 600, 0x1234);
    sim.set_word(zbsim::DATA_D, 601, 0x0042);
    sim.set_word(zbsim::DATA_D, 602, 0xBEEF);
    ASSERT_TRUE(start_panel());

    // The section's request: "RDD", first and last word in five digits;
    // the word R3 (four digits, first and last) holds the trigger relay R60.
    const std::string high_read = pctool::zantocol("%01#RDD0060000602");
    const std::string trigger_read = pctool::zantocol("%01#RCCR00030003");
    ASSERT_TRUE(eventually([&] { return sim.requests().size() > 20; }, WAIT_MS));
    EXPECT_TRUE(records().empty());
    const size_t before = sim.requests().size();
    // The screen's read: never the section's request twice in a row.
    EXPECT_EQ(longest_run(sim.requests(), 0, high_read).first, 1u);

    sim.set_bit(zbsim::RELAY_R, 60, true);
    // The clock moves on during the run; the records keep its start time.
    ASSERT_TRUE(eventually([&] { return !records().empty(); }, WAIT_MS));
    ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:40", "hold"}), 0);
    ASSERT_LT(records().size(), 6u) << "the run ended before the clock moved";
    ASSERT_TRUE(eventually([&] { return records().size() >= 6; }, WAIT_MS));
    // The run over, the screen's read (with the trigger relay's word) comes
    // back.
    std::pair<size_t, size_t> run;
    ASSERT_TRUE(eventually(
        [&] {
            const std::vector<std::string> r = sim.requests();
            run = longest_run(r, before, high_read);
            return std::count(r.begin() + std::ptrdiff_t(run.second), r.end(), trigger_read) >= 2;
        },
        WAIT_MS));
    // Two seconds of sampling: many section reads in a row, nothing else.
    EXPECT_GE(run.first, 6u);
    const std::vector<std::string> r = sim.requests();
    for (size_t i = run.second; i < r.size(); ++i) {
        if (r[i] == high_read) {
            EXPECT_NE(r[i - 1], high_read) << i;
        }
    }

    // Exactly 6 records, each stamped with the run's start and holding the
    // simulator's values.
    const std::vector<uint8_t> one = record(held, {0x1234, 0x0042, 0xBEEF});
    EXPECT_EQ(records(), std::vector<std::vector<uint8_t>>(6, one));
    // The run has ended: the relay staying on starts nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(records().size(), 6u);
    EXPECT_EQ(longest_run(sim.requests(), run.second, high_read).first, 1u);
}

// Area 0: recorder, D700-D701 every 200 ms by its own read, a ring of 10
// records, 4 after the trigger: it samples from start-up and its run is
// complete once the ring holds 4 (the end trigger, relay R61, stays off).
TEST_F(LogHigh, ARecorderAreaStopsAtItsCountOfRecordsAfterTheTrigger) {
    LogArea a;
    a.trig = TRIG_TYPE_RECORDER;
    // Unit 3: milliseconds; plc_read 0, the area's own read telegrams.
    a.trig_block = logsample::recorder_block(3, 200, 4, 0, zb_unit1(R_BIT, 61));
    a.total = 10;
    a.devs = {LogDev{zb_unit1(D_WORD, 700), 0x01, 0, 5, 1}};
    write_areas({a});
    sim.set_word(zbsim::DATA_D, 700, 0x0701);
    sim.set_word(zbsim::DATA_D, 701, 0x7002);
    ASSERT_TRUE(start_panel());

    // The area's own read telegram, as the driver writes it.
    const std::string own_read = pctool::zantocol("%01#RDD0070000701");
    ASSERT_TRUE(eventually([&] { return records().size() >= 4; }, WAIT_MS));
    const size_t reads = count_of(own_read);
    EXPECT_GE(reads, 4u);
    // Ten more periods: no more records, and no more reads of the area.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_EQ(records(), std::vector<std::vector<uint8_t>>(4, record(held, {0x0701, 0x7002})));
    EXPECT_EQ(count_of(own_read), reads);
}

}  // namespace
