// End to end: the data-logging control device and the SD outputs through
// the ZB PLC simulator. panelapp on a host root, its serial port a
// pseudo-terminal served by the simulator, its RTC held and stepped, the
// card stand-in in the slot; areas 1 and 9 sample D500 every second and
// write their CSV files; the PLC stops and clears them through D700-D703
// and sees the writing bits in the requests the panel sends. The SD
// output bits are PLC relays, so the writer waits for its bit writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "kernel/model.h"
#include "logsample/log_rings.h"
#include "logsample/sample_fixture.h"
#include "scansupport/screen_file.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "zbsim.h"

namespace {

constexpr int WAIT_MS = 60000;
constexpr uint8_t D_WORD = 0x26;
constexpr uint8_t R_BIT = 0x02;
constexpr uint32_t CTRL = 700;      // D700-D703
constexpr uint32_t SD_WRITING = 20; // R20
constexpr uint32_t SD_ERROR = 21;   // R21
constexpr uint32_t LOG_WORD = 500;  // D500

FileDev zb_unit1(uint8_t type, uint32_t addr) { return kOldForm ? FileDev{0, 1, 0, type, addr} : FileDev{0, 0, 1, type, addr}; }

// Without the SD-writing output the writer does not wait for the area's
// writing bit to go out: it hands its turn to the main loop and stays on
// the area until its next turn.
std::vector<uint8_t> machine_file(bool writing_output = true) {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    // SD outputs: no free-space alarm or message, SD-writing R20, no stop
    // device, SD error R21. With both the control device and the SD-writing
    // output in the PLC, the writer waits for their writes to go out.
    ConfigFile sd;
    sd.u8(0).u8(0);
    if (writing_output)
        sd.u8(1).dev(zb_unit1(R_BIT, SD_WRITING));
    else
        sd.u8(0);
    sd.u8(0).u8(1).dev(zb_unit1(R_BIT, SD_ERROR));
    f.section(11, sd.bytes);
    f.end();
    return f.finish();
}

std::vector<uint8_t> screen_file() {
    constexpr auto form = PANEL_MODEL == MODEL_QV350 ? screenfile::DevForm::seven : screenfile::DevForm::eight;
    return screenfile::ScreenFile(0, form).bytes();
}

// Areas 1 and 9: D500 every second into rings of `total` records, daily
// files in folders A1 and A9. A calendar area's records go to the card when
// its ring is full: every `total` samples.
std::vector<uint8_t> logging_file(uint32_t total = 20) {
    std::vector<logsample::LogArea> areas;
    for (uint8_t n : {uint8_t(1), uint8_t(9)}) {
        logsample::LogArea a;
        a.area = n;
        a.trig_block = logsample::interval_block(0, 1, 0, COMMIT_UNIT_DAILY, 1, 1);
        a.total = total;
        a.devs = {logsample::LogDev{zb_unit1(D_WORD, LOG_WORD), 0x01, 0, 5, 0}};
        a.save.file_name = "A" + std::to_string(n);
        areas.push_back(a);
    }
    const FileDev ctrl = zb_unit1(D_WORD, CTRL);
    return logsample::setting_file(areas, &ctrl);
}

class PanelLogCtrl : public ZbPanelapp {
protected:
    int second = 10;
    uint32_t ring_total = 20;
    // Areas 1 and 9 with rings of `total` records.
    void write_logging(uint32_t total) {
        ring_total = total;
        root.write_file("/qv/data/user/02-30-00000000", logging_file(total));
    }
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", machine_file());
        root.write_file("/qv/data/user/02-00-00000000", screen_file());
        write_logging(20);
        ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", "08:05:10", "hold"}), 0);
        ASSERT_EQ(panelsim({"card", "insert"}), 0);
        sim.set_word(zbsim::DATA_D, LOG_WORD, 7);
    }
    // The RTC one second on.
    void tick() {
        ++second;
        char t[32];
        std::snprintf(t, sizeof t, "08:%02d:%02d", 5 + second / 60, second % 60);
        ASSERT_EQ(panelsim({"rtc", "set", "2024-01-31", t, "hold"}), 0);
    }
    size_t csv_rows(int area) {
        const std::string path = "/mnt/card/qv_log/A" + std::to_string(area) + "/A" + std::to_string(area) +
                                 "(-----CURRENT-----).csv";
        if (!root.exists(path)) return 0;
        const std::vector<uint8_t> b = root.read_file(path);
        return size_t(std::count(b.begin(), b.end(), '\n'));
    }
    // Area 1's or area 9's ring: the first and second configured area, with
    // no alarm or line history before them.
    logsample::Ring ring(int area) {
        return logsample::log_ring(backup_memory(logsample::MRAM_HISTORY + 93696), 0, area == 1 ? 0 : 1);
    }
    // The RTC one second on, then a wait for `cond` or for the area's sample
    // of the new second (its ring moves on), whichever comes first; cond's
    // value after. The panel's time passes by the ticks, not by waiting: a
    // stopped area takes no sample, so that wait is bounded. A full ring
    // waits for the writer to take its records, as it would within a
    // second on the panel: its turn comes every half second of real time,
    // which ticks a few milliseconds apart would outrun.
    bool tick_until(int area, const std::function<bool()>& cond) {
        const uint32_t next = ring(area).next;
        tick();
        eventually([&] { return cond() || ring(area).next != next; }, 2000);
        for (int n : {1, 9})
            if (!cond() && ring(n).count >= ring_total)
                eventually([&] { return cond() || ring(n).count < ring_total; }, WAIT_MS);
        return cond();
    }
    // Ticks until the area's CSV file has more rows than `rows`.
    bool written_past(int area, size_t rows) {
        for (int i = 0; i < 40; ++i)
            if (tick_until(area, [&] { return csv_rows(area) > rows; })) return true;
        return eventually([&] { return csv_rows(area) > rows; }, WAIT_MS);
    }
    bool word_bit(uint32_t addr, int bit) { return (sim.get_word(zbsim::DATA_D, addr) >> bit) & 1u; }
    void set_word_bit(uint32_t addr, int bit, bool on) { sim.set_word_bit(zbsim::DATA_D, addr, bit, on); }
    // The value a request writes to D`addr` alone, or -1 for any other
    // request.
    static int written_word(const std::string& r, uint32_t addr) {
        char head[16];
        std::snprintf(head, sizeof head, "#WDD%05u%05u", addr, addr);
        const size_t at = r.find(head);
        if (at == std::string::npos) return -1;
        const std::string v = r.substr(at + std::string(head).size(), 4);
        // ZB words travel low byte first.
        return int(std::stoul(v.substr(2, 2) + v.substr(0, 2), nullptr, 16));
    }
    // The values the panel wrote to D`addr` in the requests from `from`
    // on, in order (word writes only).
    std::vector<unsigned> writes_to(uint32_t addr, size_t from) {
        std::vector<unsigned> out;
        const std::vector<std::string> r = sim.requests();
        for (size_t i = from; i < r.size(); ++i)
            if (const int v = written_word(r[i], addr); v >= 0) out.push_back(unsigned(v));
        return out;
    }
    // The index of the first request from `from` on that writes D`addr`
    // with `bit` as `on`, or -1.
    long find_write(uint32_t addr, int bit, bool on, size_t from) {
        const std::vector<std::string> r = sim.requests();
        for (size_t i = from; i < r.size(); ++i)
            if (const int v = written_word(r[i], addr); v >= 0 && ((v >> bit) & 1) == (on ? 1 : 0)) return long(i);
        return -1;
    }
};

}  // namespace

TEST_F(PanelLogCtrl, StopClearAndTheWritingBitOfALowAndAHighArea) {
    ASSERT_TRUE(start_panel());
    struct Area {
        int n;
        uint32_t word;  // stop and writing word; +1 clear and cleared
        int bit;        // k = n mod 8
    } areas[] = {{1, CTRL, 1}, {9, CTRL + 2, 1}};
    for (const Area& a : areas) {
        SCOPED_TRACE("area " + std::to_string(a.n));
        // The writing bit is written on around the rows and off after them.
        // Each area starts from a write of its own: its next one is a whole
        // ring of samples away, so that the panel writes none of the
        // area's words while the PLC sets their requests (a bit of a data
        // word goes out as a read and a write of the whole word).
        const size_t from = sim.requests().size();
        ASSERT_TRUE(written_past(a.n, csv_rows(a.n)));
        auto on_then_off = [&] {
            const std::vector<unsigned> w = writes_to(a.word, from);
            const auto on = std::find_if(w.begin(), w.end(), [&](unsigned v) { return (v >> (8 + a.bit)) & 1u; });
            return on != w.end() &&
                   std::find_if(on, w.end(), [&](unsigned v) { return !((v >> (8 + a.bit)) & 1u); }) != w.end();
        };
        EXPECT_TRUE(eventually(on_then_off, WAIT_MS));
        EXPECT_TRUE(eventually([&] { return !word_bit(a.word, 8 + a.bit); }, WAIT_MS));

        // Stop: no sample and no row while the stop bit is on. The ticks
        // are looked at once the panel has read the control words again.
        set_word_bit(a.word, a.bit, true);
        ASSERT_TRUE(reads_of(CTRL, 3));
        const size_t stopped = csv_rows(a.n);
        const uint32_t held = ring(a.n).next;
        for (int i = 0; i < 4; ++i) tick();
        ASSERT_TRUE(reads_of(CTRL, 3));
        EXPECT_EQ(ring(a.n).next, held);
        EXPECT_EQ(csv_rows(a.n), stopped);
        set_word_bit(a.word, a.bit, false);
        ASSERT_TRUE(written_past(a.n, stopped));

        // Clear: the cleared answer comes and stays until the request goes.
        set_word_bit(a.word + 1, a.bit, true);
        ASSERT_TRUE(eventually([&] { return word_bit(a.word + 1, 8 + a.bit); }, WAIT_MS));
        for (int i = 0; i < 2; ++i) tick();
        ASSERT_TRUE(reads_of(CTRL, 3));
        EXPECT_TRUE(word_bit(a.word + 1, 8 + a.bit));
        set_word_bit(a.word + 1, a.bit, false);
        EXPECT_TRUE(eventually([&] { return !word_bit(a.word + 1, 8 + a.bit); }, WAIT_MS));
    }
    // The SD error output was written off at start-up and stays off.
    EXPECT_FALSE(sim.get_bit(zbsim::RELAY_R, SD_ERROR));
}

// The card pulled while the areas log. The panel learns of it at its next
// write, when an area's ring (here of 2 records) is full again. Then the SD
// error output goes on; with the card back, the next start writes it off.
TEST_F(PanelLogCtrl, APulledCardTurnsTheSdErrorOutputOnUntilTheNextStart) {
    write_logging(2);
    ASSERT_TRUE(start_panel());
    ASSERT_TRUE(written_past(1, 1));
    EXPECT_FALSE(sim.get_bit(zbsim::RELAY_R, SD_ERROR));

    ASSERT_EQ(panelsim({"card", "remove"}), 0);
    bool on = false;
    for (int i = 0; i < 40 && !on; ++i) on = tick_until(1, [&] { return sim.get_bit(zbsim::RELAY_R, SD_ERROR); });
    EXPECT_TRUE(on);

    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    stop_panel();
    ASSERT_TRUE(start_panel());
    EXPECT_TRUE(eventually([&] { return !sim.get_bit(zbsim::RELAY_R, SD_ERROR); }, WAIT_MS));
}

// A clear asked while the writer is on the area: the PLC sets area 1's
// clear request as soon as it sees the area's writing bit written on. The
// panel reads the request while the writer still holds the area (a read of
// D700-D703 after the request lies between the writing bit's on and off
// writes); the clear waits, and its cleared answer is written only after
// the writing bit went off. A run where the writer left the area before
// the read is repeated with the next record.
TEST_F(PanelLogCtrl, AClearWhileTheWriterIsOnTheAreaComesAfterTheWriterLeftIt) {
    root.write_file("/qv/data/user/02-04-00000000", machine_file(false));
    write_logging(2);
    ASSERT_TRUE(start_panel());
    ASSERT_TRUE(written_past(1, 1));
    constexpr int WRITING = 8 + 1, CLEARED = 8 + 1, CLEAR = 1;
    char read_ctrl[16];
    std::snprintf(read_ctrl, sizeof read_ctrl, "RDD%05u", CTRL);
    bool deferred = false;
    for (int attempt = 0; attempt < 10 && !deferred; ++attempt) {
        const size_t from = sim.requests().size();
        long on = -1;
        // The clear is asked as soon as the writing bit is seen: each tick
        // waits for it, not only for the sample, so that no further tick
        // comes between.
        for (int i = 0; i < 10 && on < 0; ++i) {
            tick();
            eventually([&] { return (on = find_write(CTRL, WRITING, true, from)) >= 0; }, 2000);
        }
        ASSERT_GE(on, 0);
        set_word_bit(CTRL + 1, CLEAR, true);
        const size_t asked = sim.requests().size();
        ASSERT_TRUE(eventually([&] { return word_bit(CTRL + 1, CLEARED); }, WAIT_MS));
        const long off = find_write(CTRL, WRITING, false, size_t(on) + 1);
        const long cleared = find_write(CTRL + 1, CLEARED, true, from);
        ASSERT_GE(off, 0);
        ASSERT_GE(cleared, 0);
        const std::vector<std::string> r = sim.requests();
        for (size_t i = asked; i < size_t(off) && !deferred; ++i) deferred = r[i].find(read_ctrl) != std::string::npos;
        // Either way the answer never comes while the writer is on the area.
        EXPECT_GT(cleared, off);
        set_word_bit(CTRL + 1, CLEAR, false);
        ASSERT_TRUE(eventually([&] { return !word_bit(CTRL + 1, CLEARED); }, WAIT_MS));
    }
    EXPECT_TRUE(deferred);
    // The area logs on after the clear.
    const std::string path = "/mnt/card/qv_log/A1/A1(-----CURRENT-----).csv";
    const std::vector<uint8_t> before = root.exists(path) ? root.read_file(path) : std::vector<uint8_t>{};
    bool grew = false;
    for (int i = 0; i < 40 && !grew; ++i)
        grew = tick_until(1, [&] { return root.exists(path) && root.read_file(path) != before; });
    EXPECT_TRUE(grew);
}
