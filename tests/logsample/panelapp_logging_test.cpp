// End to end: panelapp on a host root with the ZB driver, its serial port a
// pseudo-terminal served by the ZB PLC simulator, its RTC held and stepped
// with panelsim, and a data-logging setting file written by the suite's
// builder. Three interval areas (D words, relay bits, panel-internal words)
// sample once a second; each record in the MRAM stand-in equals the record
// worked out from the simulator's values, and the D-word area's own read
// reaches the simulator as the merged range cut at the driver's 26 words
// per frame. The same areas run again with the MC-protocol driver and its
// simulator (QV310/QV320: the plug-in is built for their interface).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "history/history_config.h"
#include "kernel/model.h"
#include "logsample/log_rings.h"
#include "logsample/sample_fixture.h"
#include "scansupport/screen_file.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "melqsim.h"
#include "zbsim.h"

namespace {

using logsample::MRAM_HISTORY;
using logsample::Ring;
constexpr int MRAM_FIRST_START = 8640;
constexpr int WAIT_MS = 60000;
// The logging blocks follow the alarm and line blocks of the history
// suite's configuration; the MC-protocol configuration has none.
constexpr uint32_t ZB_LOG_PART = histcfg::END;
constexpr uint32_t MC_LOG_PART = 0;
constexpr uint8_t MC_D_WORD = 0x37;  // D, word access
constexpr uint8_t MC_M_BIT = 0x02;   // M, bit access

constexpr uint8_t D_WORD = 0x26;
constexpr uint8_t R_BIT = 0x02;

FileDev zb_unit1(uint8_t type, uint32_t addr) {
    return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr};
}

std::vector<uint8_t> screen_file() {
    constexpr auto form = PANEL_MODEL == MODEL_QV350 ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    return screenfile::ScreenFile(0, form).bytes();
}

using logsample::LogArea;
using logsample::LogDev;

// The MC-protocol PLC at station 0 with the panel's own clock and start-up
// screen 0.
std::vector<uint8_t> mc_machine_file() {
    ConfigFile f;
    f.start();
    head::plc(f, 42);
    f.raw({0, 0, 0, 0});
    f.dev(FileDev{0, 0, 0, MC_D_WORD, 0});
    f.dev(FileDev{0, 0, 0, MC_D_WORD, 10});
    f.raw({0, 0, 3, 0x81, 0, 1, 1, 2, 0});
    f.raw({0, 0, 3, 0x81, 0, 2, 1, 2, 0});
    head::ether(f);
    head::rest(f, 0, 0);
    f.end();
    return f.finish();
}

// Area 0: D500-D528 and D520-D534 (one merged range of 35 words, both of
// a length that is no multiple of two words); area 1: relay bits 50-52;
// area 2: panel-internal words 40-41. Every second, 20 records each.
std::vector<uint8_t> logging_file(const FileDev& d500, const FileDev& d520, const FileDev& bit50) {
    LogArea d;
    d.trig_block = logsample::interval_block(0, 1);
    d.total = 20;
    d.devs = {LogDev{d500, 0x01, 0, 5, 28}, LogDev{d520, 0x01, 0, 5, 14}};
    LogArea r = d;
    r.area = 1;
    r.devs = {LogDev{bit50, 0x01, 0, 5, 2}};
    LogArea i = d;
    i.area = 2;
    i.devs = {LogDev{logsample::reg(40), 0x01, 0, 5, 1}};
    return logsample::setting_file({d, r, i});
}

// panelapp on a pseudo-terminal served by a PLC simulator, the RTC held.
class LoggingPanel : public RootTest {
protected:
    pid_t pid = -1;
    uint32_t log_part = 0;

    virtual std::vector<std::string> requests() const = 0;
    virtual void stop_simulator() = 0;

    // The root: the driver plug-in, the files, the PLC port linked to the
    // simulator's pseudo-terminal.
    void lay_root(const std::string& slave, const std::string& driver, const std::vector<uint8_t>& machine,
                  const std::vector<uint8_t>& logging) {
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        const std::filesystem::path node = root.path("/dev/ttymxc0");
        std::filesystem::remove(node);
        std::filesystem::create_symlink(slave, node);
        const std::string drv = std::string(PANEL_BUILD_DIR) + "/drivers/" + (kOldForm ? "old" : "new") + "/" + driver;
        std::ifstream in(drv, std::ios::binary);
        ASSERT_TRUE(in.good()) << drv;
        root.write_file("/qv/data/system/01-51-00000000", std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        root.write_file("/qv/data/user/02-04-00000000", machine);
        root.write_file("/qv/data/user/02-00-00000000", screen_file());
        root.write_file("/qv/data/user/02-30-00000000", logging);
        ASSERT_EQ(rtc("08:05:09"), 0);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        stop_simulator();
        if (HasFailure()) {
            std::ifstream log(root.dir() + "/panel.log");
            std::cerr << std::string(std::istreambuf_iterator<char>(log), {}) << std::endl;
            auto r = requests();
            std::sort(r.begin(), r.end());
            r.erase(std::unique(r.begin(), r.end()), r.end());
            for (const std::string& s : r) std::cerr << s << std::endl;
        }
    }
    int rtc(const std::string& time) {
        std::vector<std::string> args = {"--root", root.dir(), "rtc", "set", "2024-01-31", time, "hold"};
        return wait_program(start_program(PANELSIM_PATH, args, root.dir() + "/panel.log"));
    }
    bool start_panel() {
        pid = start_program(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}), root.dir() + "/panel.log");
        return pid > 0 && eventually([&] {
            const std::vector<uint8_t> m = mram();
            return (m[MRAM_FIRST_START] | m[MRAM_FIRST_START + 1] << 8) == 0x6996;
        }, WAIT_MS);
    }
    std::vector<uint8_t> mram() {
        std::vector<uint8_t> m = root.read_file("/dev/mtd0");
        m.resize(std::max<size_t>(m.size(), MRAM_HISTORY + 93696));
        return m;
    }
    // The ring of the n-th configured area.
    Ring ring(int n) { return logsample::log_ring(mram(), log_part, n); }
    // The newest record of the n-th area.
    std::vector<uint8_t> newest(int n) {
        const Ring r = ring(n);
        const uint32_t at = r.next == r.first ? r.end - r.size : r.next - r.size;
        const std::vector<uint8_t> m = mram();
        return {m.begin() + MRAM_HISTORY + at, m.begin() + MRAM_HISTORY + at + r.size};
    }
    bool count_at_least(int n, uint32_t c) {
        return eventually([&] { return ring(n).count >= c; }, WAIT_MS);
    }
    // Steps the RTC to `time` and waits for one more record in each area.
    bool step(const std::string& time) {
        uint32_t before[3];
        for (int n = 0; n < 3; ++n) before[n] = ring(n).count;
        if (rtc(time) != 0) return false;
        for (int n = 0; n < 3; ++n)
            if (!count_at_least(n, before[n] + 1)) return false;
        return true;
    }
    bool seen(const std::string& text) const {
        const std::vector<std::string> r = requests();
        return std::any_of(r.begin(), r.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
    }
    // The runs of the test: D500-D534 hold 0x1000 + k, then 0x2000 + 3k;
    // bits 50 and 52 on, then 51 and 52. Checks the records of the second
    // step against the values.
    template <class SetWord, class SetBit>
    void run_areas(SetWord set_word, SetBit set_bit) {
        for (uint32_t k = 0; k < 35; ++k) set_word(500 + k, uint16_t(0x1000 + k));
        set_bit(50, true);
        set_bit(52, true);
        ASSERT_TRUE(start_panel());
        ASSERT_TRUE(step("08:05:20"));
        // Record sizes: 4 + 44 x 2, 4 + 3 x 2, 4 + 2 x 2.
        EXPECT_EQ(ring(0).size, 92u);
        EXPECT_EQ(ring(1).size, 10u);
        EXPECT_EQ(ring(2).size, 8u);
        for (uint32_t k = 0; k < 35; ++k) set_word(500 + k, uint16_t(0x2000 + 3 * k));
        set_bit(50, false);
        set_bit(51, true);
        ASSERT_TRUE(step("08:05:21"));
        // Area 0 logs D500-D528, then D520-D534: 44 values.
        std::vector<uint16_t> values;
        for (uint32_t k = 0; k < 29; ++k) values.push_back(uint16_t(0x2000 + 3 * k));
        for (uint32_t k = 20; k < 35; ++k) values.push_back(uint16_t(0x2000 + 3 * k));
        const uint32_t at = logsample::log_date(2024, 1, 31, 8, 5, 21);
        EXPECT_EQ(newest(0), record(at, values));
        EXPECT_EQ(newest(1), record(at, {0, 1, 1}));
        EXPECT_EQ(newest(2), record(at, {0, 0}));
    }
    static std::vector<uint8_t> record(uint32_t date, const std::vector<uint16_t>& values) {
        std::vector<uint8_t> v = {uint8_t(date), uint8_t(date >> 8), uint8_t(date >> 16), uint8_t(date >> 24)};
        for (uint16_t x : values) {
            v.push_back(uint8_t(x));
            v.push_back(uint8_t(x >> 8));
        }
        return v;
    }
};

class PanelLogging : public LoggingPanel {
protected:
    zbsim::Simulator sim{1};
    std::vector<std::string> requests() const override { return sim.requests(); }
    void stop_simulator() override { sim.stop(); }
    void SetUp() override {
        log_part = ZB_LOG_PART;
        std::string slave;
        ASSERT_GE(sim.open_pty(&slave), 0);
        lay_root(slave, "plcdrv_zb.so.1.0.0", histcfg::history_config(),
                 logging_file(zb_unit1(D_WORD, 500), zb_unit1(D_WORD, 520), zb_unit1(R_BIT, 50)));
    }
};

class PanelLoggingMc : public LoggingPanel {
protected:
    melqsim::Simulator sim{0};
    std::vector<std::string> requests() const override { return sim.requests(); }
    void stop_simulator() override { sim.stop(); }
    void SetUp() override {
        if (kOldForm) GTEST_SKIP() << "the MC-protocol plug-in is built for the QV310/QV320 interface";
        log_part = MC_LOG_PART;
        std::string slave;
        ASSERT_GE(sim.open_pty(&slave), 0);
        lay_root(slave, "plcdrv_melq.so.1.0.0", mc_machine_file(),
                 logging_file(FileDev{0, 0, 0, MC_D_WORD, 500}, FileDev{0, 0, 0, MC_D_WORD, 520},
                              FileDev{0, 0, 0, MC_M_BIT, 50}));
    }
};

}  // namespace

TEST_F(PanelLogging, IntervalAreasFillTheirRingsWithTheSimulatorsValues) {
    run_areas([&](uint32_t n, uint16_t v) { sim.set_word(zbsim::DATA_D, n, v); },
              [&](uint32_t n, bool on) { sim.set_bit(zbsim::RELAY_R, n, on); });
    // The own read of area 0: D500-D534 cut at 26 words ("RDD" first and
    // last word, five digits each).
    EXPECT_TRUE(seen("RDD0050000525"));
    EXPECT_TRUE(seen("RDD0052600534"));
    EXPECT_FALSE(seen("RDD0050000534"));
}

TEST_F(PanelLoggingMc, TheSameAreasWithTheMcProtocol) {
    run_areas([&](uint32_t n, uint16_t v) { sim.set_word("D*", n, v); },
              [&](uint32_t n, bool on) { sim.set_bit("M*", n, on); });
    // Batch reads of D (first device six digits, count four hex digits):
    // D500 for 26 words, D526 for 9.
    EXPECT_TRUE(seen("0401" "0000" "D*000500" "001A"));
    EXPECT_TRUE(seen("0401" "0000" "D*000526" "0009"));
    EXPECT_FALSE(seen("D*000500" "0023"));
}

namespace {

// The setting file with the logging control device `ctrl` (four words):
// the byte behind the title says a control device follows.
std::vector<uint8_t> with_control_device(std::vector<uint8_t> file, const FileDev& ctrl) {
    const size_t at = 14 + 6 + 2 + 1 + file[22];
    file[at] = 1;
    ConfigFile dev;
    dev.dev(ctrl);
    file.insert(file.begin() + std::ptrdiff_t(at + 1), dev.bytes.begin(), dev.bytes.end());
    const auto n = uint32_t(file.size());
    const uint32_t lens[2] = {n - 4, n - 8};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) file[size_t(4 * k + i)] = uint8_t(lens[k] >> (24 - 8 * i));
    return file;
}

}  // namespace

// The control device D700-D703 in the simulator: area 0's stop bit (D700
// bit 0) keeps area 0 from sampling while the other areas go on; with the
// bit off again area 0 samples again.
TEST_F(PanelLoggingMc, AStopBitOfTheControlDeviceStopsItsAreaOnly) {
    root.write_file("/qv/data/user/02-30-00000000",
                    with_control_device(logging_file(FileDev{0, 0, 0, MC_D_WORD, 500}, FileDev{0, 0, 0, MC_D_WORD, 520},
                                                     FileDev{0, 0, 0, MC_M_BIT, 50}),
                                        FileDev{0, 0, 0, MC_D_WORD, 700}));
    sim.set_word("D*", 700, 0x0001);
    ASSERT_TRUE(start_panel());
    // The first read cycle reports the control device: wait until it was read.
    ASSERT_TRUE(eventually([&] { return seen("D*000700"); }, WAIT_MS));
    const uint32_t before = ring(0).count;
    const uint32_t others = ring(1).count;
    ASSERT_EQ(rtc("08:05:20"), 0);
    ASSERT_TRUE(count_at_least(1, others + 1));
    ASSERT_TRUE(count_at_least(2, ring(2).count));
    EXPECT_EQ(ring(0).count, before);

    sim.set_word("D*", 700, 0x0000);
    int second = 21;
    EXPECT_TRUE(eventually([&] {
        if (second < 60) rtc("08:05:" + std::to_string(second++));
        return ring(0).count > before;
    }, WAIT_MS));
}
