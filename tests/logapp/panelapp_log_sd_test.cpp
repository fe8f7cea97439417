// End to end: data logging on panelapp against the MC-protocol PLC
// simulator, as a user meets it. The RTC is held and stepped a minute at a
// time with panelsim; area 0 logs D500 once a minute into a ring of 4 + 16
// records and writes its CSV file every 4 records; the card stand-in is
// driven with panelsim; M70 is the SD-write stop device. The error box is
// read from the frame memory (fbdump writes it as a PNG beside the build).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "board/board_net.h"
#include "graphics/font.h"
#include "logsample/sample_fixture.h"
#include "scansupport/screen_file.h"
#include "support/fb_golden.h"
#include "support/gp_frame.h"
#include "support/melq_panelapp.h"
#include "support/pctool_client.h"
#include "support/wait.h"

namespace {

constexpr int WAIT_MS = 60000;
constexpr int HISTORY_AT = 8645;
constexpr uint8_t D_WORD = 0x37;  // D, word access
constexpr uint8_t M_BIT = 0x02;   // M, bit access
constexpr uint8_t M_WORD = 0x22;  // M, word access
constexpr uint32_t LOG_WORD = 500;
constexpr uint32_t STOP_BIT = 70;
constexpr int SLOTS = 4 + 16;

// The MC-protocol PLC at station 0 (basic-communication areas D0 and
// M0-M47), the panel's own clock, start-up screen 0, no histories; SD
// outputs: only the SD-write stop device M70.
std::vector<uint8_t> machine_file() {
    ConfigFile f;
    f.start();
    head::plc(f, 42);
    f.raw({0, 0, 0, 0});
    f.dev(FileDev{0, 0, 0, D_WORD, 0});
    f.dev(FileDev{0, 0, 0, M_WORD, 0});
    f.raw({0, 0, 3, 0x81, 0, 1, 1, 2, 0});
    f.raw({0, 0, 3, 0x81, 0, 2, 1, 2, 0});
    head::ether(f);
    head::rest(f, 0, 0);
    ConfigFile sd;
    sd.u8(0).u8(0).u8(0).u8(1).dev(FileDev{0, 0, 0, M_BIT, STOP_BIT}).u8(0);
    f.section(11, sd.bytes);
    f.end();
    return f.finish();
}

std::vector<uint8_t> screen_file() { return screenfile::ScreenFile(0, screenfile::DevForm::eight).bytes(); }

// Area n: D500 once a minute (the area's own read), 4 records kept, saved
// automatically into folder "L<n>"; files closed by `commit_unit`.
logsample::LogArea minute_area(uint8_t n, uint8_t setting = SAVE_SETTING_AUTO, uint8_t commit_unit = COMMIT_UNIT_COUNT,
                               uint8_t unit = 1, uint16_t every = 1) {
    logsample::LogArea a;
    a.area = n;
    a.trig_block = logsample::interval_block(unit, every, 0, commit_unit, commit_unit == COMMIT_UNIT_COUNT ? 1000 : 1, 1);
    a.total = 4;
    a.devs = {logsample::LogDev{FileDev{0, 0, 0, D_WORD, LOG_WORD}, 0x01, 0, 5, 0}};
    a.save.file_name = "L" + std::to_string(n);
    a.save.setting = setting;
    return a;
}

uint32_t le32(const std::vector<uint8_t>& m, size_t at) {
    return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
}

}  // namespace

class PanelLogSd : public MelqPanelapp {
protected:
    int starts = 0;
    int hour = 8, minute = 0;
    std::string day = "2024-01-31";

    void SetUp() override {
        MelqPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", machine_file());
        root.write_file("/qv/data/user/02-00-00000000", screen_file());
        sim.set_word("D*", 0, 0);  // the basic-communication word asks for the start-up screen 0
        sim.set_word("D*", LOG_WORD, 7);
        ASSERT_EQ(panelsim({"card", "insert"}), 0);
        ASSERT_TRUE(set_rtc());
    }
    void TearDown() override {
        if (HasFailure()) {
            dump_png("failure");
            std::fprintf(stderr, "%s\n", log().c_str());
        }
        MelqPanelapp::TearDown();
    }
    void settings(const std::vector<logsample::LogArea>& areas) {
        root.write_file("/qv/data/user/02-30-00000000", logsample::setting_file(areas));
    }
    bool set_rtc() {
        char t[16];
        std::snprintf(t, sizeof t, "%02d:%02d:00", hour, minute);
        return panelsim({"rtc", "set", day, t, "hold"}) == 0;
    }
    // panelapp started (its output appended to panelapp.log) and in its
    // regular run mode.
    bool start_panel() {
        ++starts;
        pid = start_program(panelapp_path(), panelapp_args(root.dir(), {"-p", "0", "--trace-startup"}),
                            root.path("/panelapp.log"));
        return pid > 0 && eventually([&] { return count_of("startup: run mode regular") == size_t(starts); }, WAIT_MS);
    }
    void stop_panel() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    size_t count_of(const std::string& text) {
        const std::string l = log();
        size_t n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1)) ++n;
        return n;
    }
    // The newest record's time stamp of the n-th laid-out area (the blocks
    // follow each other from the start of the history area).
    uint32_t newest_stamp(int n) {
        std::vector<uint8_t> m = root.read_file("/dev/mtd0");
        if (m.size() < size_t(HISTORY_AT + 93696)) return 0;
        uint32_t block = 0;
        for (int k = 0; k < n; ++k) block = le32(m, HISTORY_AT + block + 32);
        const size_t h = HISTORY_AT + block;
        const uint32_t next = le32(m, h + 8), size = le32(m, h + 28), first = le32(m, h + 4), end = le32(m, h + 32);
        // A header written from outside (and not yet replaced) names no
        // record.
        if (size == 0 || end <= first || next < first || next > end || end > 93696) return 0;
        const uint32_t at = next == first ? end - size : next - size;
        return le32(m, HISTORY_AT + at);
    }
    // The RTC one minute on, and the sample of that minute in area n's ring.
    ::testing::AssertionResult step(int n = 0) {
        if (++minute == 60) {
            minute = 0;
            ++hour;
        }
        if (!set_rtc()) return ::testing::AssertionFailure() << "rtc not set";
        const int y = std::stoi(day.substr(0, 4)), mo = std::stoi(day.substr(5, 2)), d = std::stoi(day.substr(8, 2));
        const uint32_t want = logsample::log_date(y, mo, d, hour, minute, 0);
        if (!eventually([&] { return newest_stamp(n) == want; }, WAIT_MS))
            return ::testing::AssertionFailure() << "no sample at " << hour << ":" << minute;
        return ::testing::AssertionSuccess();
    }
    std::vector<std::string> card_files(const std::string& folder = "L0") {
        std::vector<std::string> out;
        const std::string dir = root.path("/mnt/card/qv_log/" + folder);
        if (!std::filesystem::is_directory(dir)) return out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Rows of a CSV file of area 0 (its six header lines not counted).
    int rows(const std::string& name = "L0(-----CURRENT-----).csv") {
        const std::string path = "/mnt/card/qv_log/L0/" + name;
        if (!root.exists(path)) return 0;
        const std::vector<uint8_t> b = root.read_file(path);
        return int(std::count(b.begin(), b.end(), '\n')) - 6;
    }
    bool rows_reach(int n) {
        return eventually([&] { return rows() >= n; }, WAIT_MS);
    }
    // The stop device set or reset, and read by the panel since (its
    // cyclic read goes on).
    void stop_device(bool on) {
        const size_t before = sim.requests().size();
        sim.set_bit("M*", STOP_BIT, on);
        ASSERT_TRUE(eventually([&] { return sim.requests().size() >= before + 4; }, WAIT_MS));
    }
    ::testing::AssertionResult box_shows(const std::string& text) {
        const std::string code = text.substr(2);
        auto r = fb_shows(root.path("/dev/fb0"), error_box(text), "error_" + code, WAIT_MS);
        dump_png("box_" + code);
        return r;
    }
    // The box's place as the screen shows it without an error.
    std::vector<std::string> box_place() {
        return fb_region_text(read_fb_file(root.path("/dev/fb0")), error_box("      "));
    }
    ::testing::AssertionResult box_gone(const std::vector<std::string>& clear) {
        if (eventually([&] { return box_place() == clear; }, WAIT_MS)) return ::testing::AssertionSuccess();
        dump_png("box_not_gone");
        return ::testing::AssertionFailure() << "the error box still shows:\n" << fb_region_report(box_place(), {});
    }
    void dump_png(const std::string& name) {
        const std::string png =
            std::string(PANEL_BUILD_DIR) + "/tests/logapp/" + name + "-" + model::name + ".png";
        run_program(FBDUMP_PATH, {"--root", root.dir(), "--model", model::name, png});
    }
};

// The stop device set while area 0 overflows: waiting requests show 0x1043,
// records lost from the ring 0x1044, and nothing reaches the card; the
// release clears the box and the held records are written.
TEST_F(PanelLogSd, TheStopDeviceHoldsWritingAndShows1044WhileRecordsAreLost) {
    if (!ready()) return;
    settings({minute_area(0)});
    ASSERT_TRUE(start_panel());
    const std::vector<std::string> clear = box_place();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(step());
    ASSERT_TRUE(rows_reach(4));

    stop_device(true);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(step());
    EXPECT_TRUE(box_shows("**1043")) << "requests wait while writing is stopped";
    for (int i = 0; i < SLOTS; ++i) ASSERT_TRUE(step());
    EXPECT_TRUE(box_shows("**1044"));
    EXPECT_EQ(rows(), 4);

    stop_device(false);
    EXPECT_TRUE(box_gone(clear));
    // What the ring still holds reaches the card, in a new file: records
    // were lost after the work file's rows, which is closed first.
    EXPECT_TRUE(eventually([&] { return rows() == SLOTS; }, WAIT_MS)) << rows();
    EXPECT_EQ(rows("L0(240131_080100_SET).csv"), 4);
}

// A full card: the write fails (0x1002) and the records lost meanwhile show
// as 0x1042, also after the stop device's release checks the areas again;
// the card freed and mounted again, the box goes with the next batch.
TEST_F(PanelLogSd, AFullCardThenAFreedCardTheBoxGoesAfterTheNextGoodBatch) {
    if (!ready()) return;
    settings({minute_area(0)});
    ASSERT_EQ(panelsim({"card", "free", "0"}), 0);
    ASSERT_TRUE(start_panel());
    const std::vector<std::string> clear = box_place();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(step());
    EXPECT_TRUE(box_shows("**1002"));
    for (int i = 0; i < SLOTS; ++i) ASSERT_TRUE(step());
    EXPECT_TRUE(box_shows("**1042"));

    stop_device(true);
    EXPECT_TRUE(box_shows("**1044"));
    stop_device(false);
    EXPECT_TRUE(box_shows("**1042")) << "the release's check finds the loss while the card is full";

    ASSERT_EQ(panelsim({"card", "free", "off"}), 0);
    ASSERT_EQ(panelsim({"card", "remove"}), 0);
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    ASSERT_TRUE(step());
    EXPECT_TRUE(box_gone(clear));
    EXPECT_GT(rows(), 0);
}

// A daily area that keeps its work file at power-on (setting bit 6): three
// restarts within the day continue the same work file; a start on the
// next day closes it as SET, named by its first record.
TEST_F(PanelLogSd, ADailyAreaKeepsItsWorkFileOverRestartsWithinTheDay) {
    if (!ready()) return;
    settings({minute_area(0, SAVE_SETTING_AUTO | SAVE_SETTING_KEEP_CURRENT, COMMIT_UNIT_DAILY)});
    for (int run = 0; run < 4; ++run) {
        hour = 8 + 2 * run;
        minute = 0;
        ASSERT_TRUE(set_rtc());
        ASSERT_TRUE(start_panel()) << run;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(step()) << run;
        ASSERT_TRUE(rows_reach(4 * (run + 1))) << run;
        stop_panel();
        EXPECT_EQ(card_files(), std::vector<std::string>{"L0(-----CURRENT-----).csv"}) << run;
    }
    const std::vector<uint8_t> b = root.read_file("/mnt/card/qv_log/L0/L0(-----CURRENT-----).csv");
    const std::string text(b.begin(), b.end());
    EXPECT_EQ(rows(), 16);
    EXPECT_EQ(text.rfind("Date,Time", std::string::npos), 0u) << "one header";
    EXPECT_NE(text.find("2024/ 1/31,08:01:00"), std::string::npos);
    EXPECT_NE(text.find("2024/ 1/31,14:04:00"), std::string::npos);

    day = "2024-02-01";
    hour = 9;
    minute = 0;
    ASSERT_TRUE(set_rtc());
    ASSERT_TRUE(start_panel());
    EXPECT_TRUE(eventually([&] { return rows("L0(240131_080100_SET).csv") == 16; }, WAIT_MS));
}

// A setting file whose area 0 has the interval unit 3 and whose area 1 is
// valid: area 0 is refused with its message, area 1 logs, and the PLC line
// keeps running.
TEST_F(PanelLogSd, AnAreaWithAnUnknownIntervalUnitIsRefusedAndTheOthersLog) {
    if (!ready()) return;
    settings({minute_area(0, SAVE_SETTING_AUTO, COMMIT_UNIT_COUNT, 3), minute_area(1)});
    ASSERT_TRUE(start_panel());
    EXPECT_EQ(count_of("data logging area 0 refused: interval unit 3 is not 0-2"), 1u);
    // Area 1's block is the first one laid out; each of its samples is its
    // own read of D500, and the line goes on between them.
    for (int i = 0; i < 4; ++i) {
        const size_t requests = sim.requests().size();
        ASSERT_TRUE(step(0));
        EXPECT_TRUE(eventually([&] { return sim.requests().size() > requests + 2; }, WAIT_MS));
    }
    const std::vector<std::string> r = sim.requests();
    EXPECT_GE(std::count_if(r.begin(), r.end(), [](const std::string& s) { return s.find("D*000500") != std::string::npos; }),
              4);
    EXPECT_TRUE(eventually([&] { return card_files("L1") == std::vector<std::string>{"L1(-----CURRENT-----).csv"}; },
                           WAIT_MS));
    EXPECT_TRUE(card_files("L0").empty());
}

// A setting file whose area 0 samples every 0 minutes and whose area 1
// is valid: area 0 is refused with its message naming the field, area 1
// logs a record a minute and writes its CSV file.
TEST_F(PanelLogSd, AnAreaWithIntervalZeroIsRefusedAndTheOthersLog) {
    if (!ready()) return;
    settings({minute_area(0, SAVE_SETTING_AUTO, COMMIT_UNIT_COUNT, 1, 0), minute_area(1)});
    ASSERT_TRUE(start_panel());
    EXPECT_EQ(count_of("data logging area 0 refused: interval 0 is not 1-65535"), 1u);
    // Area 1's block is the first one laid out.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(step(0));
    EXPECT_TRUE(eventually([&] { return card_files("L1") == std::vector<std::string>{"L1(-----CURRENT-----).csv"}; },
                           WAIT_MS));
    EXPECT_TRUE(card_files("L0").empty());
}

// A PC tool writes area 0's next-record position on the USB tool port:
// 0x40000000 and then history offset 60,000, far past the area's 198-byte
// block (ring header 40, area header part 32 + 6, 20 slots of 6 bytes). The
// panel answers both, keeps running and logging, its CSV holds every
// record sampled before and after, and backup memory outside the block is
// as it was. A batch goes to the card when 4 records wait and takes every
// record the ring holds by then, so each batch is awaited before the next
// sample: 16 samples then make exactly four batches of 4.
TEST_F(PanelLogSd, TheNextRecordPositionWrittenOnTheToolPortKeepsThePanelUpAndEveryRecord) {
    if (!ready()) return;
    constexpr size_t BLOCK = 40 + 32 + 6 + 20 * 6;
    settings({minute_area(0)});
    const int usb = board_pty_attach("/dev/g_vorn");
    ASSERT_GE(usb, 0);
    pctool::Link tool(usb, true);
    ASSERT_TRUE(start_panel());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(step());
    ASSERT_TRUE(rows_reach(4));
    const std::vector<uint8_t> before = root.read_file("/dev/mtd0");
    ASSERT_GE(before.size(), size_t(HISTORY_AT + 93696));

    // Word 4 of the history area is the low half of the next-record
    // position of the block at offset 0.
    const std::string frames[] = {gp::history_write(4, 2, "00004000"), gp::history_write(4, 2, "EA600000")};
    EXPECT_EQ(frames[0].substr(0, 23), "?01WMW00004000200004000");
    int batches = 1;
    for (const std::string& frame : frames) {
        EXPECT_EQ(tool.through(frame, WAIT_MS), gp::frame("01", "WMW", "")) << frame;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(step()) << frame;
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the panel ended";
        ASSERT_TRUE(rows_reach(4 * ++batches)) << frame;
    }
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(step());

    // 16 samples, 08:01 to 08:16, the CSV written every 4.
    ASSERT_TRUE(rows_reach(16));
    const std::vector<uint8_t> b = root.read_file("/mnt/card/qv_log/L0/L0(-----CURRENT-----).csv");
    const std::string text(b.begin(), b.end());
    size_t at = 0;
    for (int m = 1; m <= 16; ++m) {
        char row[32];
        std::snprintf(row, sizeof row, "2024/ 1/31,08:%02d:00,", m);
        const size_t found = text.find(row, at);
        EXPECT_NE(found, std::string::npos) << row;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(rows(), 16);

    const std::vector<uint8_t> after = root.read_file("/dev/mtd0");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        if (i >= size_t(HISTORY_AT) && i < HISTORY_AT + BLOCK) continue;
        ASSERT_EQ(after[i], before[i]) << "backup memory byte " << i << " (history offset "
                                       << long(i) - HISTORY_AT << ")";
    }
    EXPECT_EQ(count_of("data logging area 0: ring header written from outside"), 1u) << "said once";
}
