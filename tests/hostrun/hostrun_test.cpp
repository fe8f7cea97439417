// panelapp on the host board as a user runs it: start-up against a PLC
// that fails its first exchanges and answers later, the error box in the
// LCD picture, the system-menu gesture through panelsim, held words over a
// failed backup-memory read, a truncated driver file, and stopping with
// SIGTERM or SIGINT, and an SD card put in and pulled while the panel runs.
#include <elf.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include "board/board_adc.h"
#include "board/board_buzzer.h"
#include "board/board_models.h"
#include "board/board_serial.h"
#include "hostrun_fixture.h"
#include "kernel/endian.h"
#include "kernel/model.h"
#include "support/wait.h"
#include "melqsim.h"
#include "zbsim.h"

namespace {

bool exited_ok(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::string describe(int status) {
    if (status == -1) return "did not end";
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

// ---- start-up against a PLC that fails first ----

enum class Misbehaviour { SILENT, GARBAGE, NO_END, ENDLESS, BAD_CHECK };

struct LineCase {
    Misbehaviour how;
    const char* name;
    // No complete answer comes: the answer time-out counts retries and then
    // the line steps to the next speed. An answer that fails its check is
    // an answer at this speed: reported, and the request goes out again.
    bool times_out;
};

class StartUpLine : public HostRun, public ::testing::WithParamInterface<LineCase> {
protected:
    zbsim::Simulator sim{kZbUnit};
    std::atomic<bool> answering{false};
    std::atomic<int> requests{0};
    // The PLC line: misbehaves as the case says until answering is set.
    plcsim::Server line{plcsim::StreamRule{'%', false, 4096}, [this](const std::string& req) {
                            ++requests;
                            std::string good = sim.handle(req);
                            if (answering) return plcsim::Reply{good};
                            switch (GetParam().how) {
                            case Misbehaviour::SILENT: return plcsim::Reply{""};
                            case Misbehaviour::GARBAGE: return plcsim::Reply{"#?x!\r"};
                            case Misbehaviour::NO_END:
                                return plcsim::Reply{good.empty() ? "" : good.substr(0, good.size() - 1)};
                            case Misbehaviour::ENDLESS: return plcsim::Reply{"%" + std::string(5000, '0')};
                            case Misbehaviour::BAD_CHECK:
                                if (good.size() > 3) good[good.size() - 2] = good[good.size() - 2] == '0' ? '1' : '0';
                                return plcsim::Reply{good};
                            }
                            return plcsim::Reply{""};
                        }};

    void TearDown() override {
        HostRun::TearDown();
        line.stop();
    }
    std::string last_requests() {
        auto r = sim.requests();
        std::string s;
        for (size_t i = r.size() > 6 ? r.size() - 6 : 0; i < r.size(); ++i) s += r[i] + " | " + sim.handle(r[i]) + "\n";
        return s;
    }
};

TEST_P(StartUpLine, RetriesShowsTheErrorTriesTheNextSpeedAndStartsOnceThePlcAnswers) {
    place_zb_config(/*retries*/ 1, /*wait_sec*/ 1, /*disp*/ 2);
    std::string slave;
    ASSERT_GE(line.open_pty(&slave, true, false), 0);
    link_serial(slave);
    start_panel();
    ASSERT_TRUE(wait_step("run mode write init device")) << output();

    // The start-up writes go out again and again, the communication error
    // is shown in the error box, and after time-outs the line steps to
    // other speeds.
    std::set<uint32_t> speeds;
    bool shown = eventually(
        [&] {
            termios t{};
            uint32_t baud = 0;
            if (board_serial_get_line("/dev/ttymxc0", &t, &baud)) speeds.insert(baud);
            return requests > 4 && (speeds.size() >= 2 || !GetParam().times_out) && error_box_shown();
        },
        60000);
    EXPECT_TRUE(shown) << requests << " requests, " << speeds.size() << " speeds\n" << output();
    EXPECT_EQ(output().find("run mode read init device"), std::string::npos) << "no answer came yet";

    // The PLC answers from now on: the panel reaches its first screen and
    // runs regularly.
    answering = true;
    EXPECT_TRUE(wait_step("run mode regular", 60000)) << requests << " requests, the last: " << last_requests() << "\n"
                                                      << output();
    EXPECT_TRUE(exited_ok(stop_panel(SIGTERM)));
}

INSTANTIATE_TEST_SUITE_P(Misbehaviours, StartUpLine,
                         ::testing::Values(LineCase{Misbehaviour::SILENT, "Silent", true},
                                           LineCase{Misbehaviour::GARBAGE, "Garbage", true},
                                           LineCase{Misbehaviour::NO_END, "NoEndCharacter", true},
                                           LineCase{Misbehaviour::ENDLESS, "EndlessBytes", true},
                                           LineCase{Misbehaviour::BAD_CHECK, "BadCheck", false}),
                         [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

// ---- the system-menu gesture ----

TEST_F(HostRun, SystemMenuGestureThroughPanelsimGivesTheTripleBeep) {
    start_panel();
    ASSERT_TRUE(wait_step("main_loop")) << output();
    const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
    const int w = m.lcd_width, h = m.lcd_height;
    // Landscape: hold the top-left corner 1 s, release, then the top-right
    // and the bottom-right corner within 2 s.
    auto triple_beep = [] {
        std::vector<BOARD_BUZZER_ENTRY> log;
        if (!board_buzzer_read_log(&log)) return false;
        for (const auto& e : log)
            if (e.request == BUZZER_START && e.c == 3) return true;
        return false;
    };
    bool beeped = false;
    for (int attempt = 0; attempt < 3 && !beeped; ++attempt) {
        ASSERT_EQ(panelsim({"touch", "25", "25", "1400"}).status, 0);
        // Released by panelsim's own timing; B and C follow the release.
        auto released = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        eventually([&] { return std::chrono::steady_clock::now() >= released; }, 3000);
        // B and C are pressed from here, through the same stand-in call
        // panelsim makes: starting a program under a loaded machine can take
        // longer than the gesture's 2 s.
        ASSERT_TRUE(board_touch_press_lcd(m, w - 26, 25, 500));
        auto b_done = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        eventually([&] { return std::chrono::steady_clock::now() >= b_done; }, 3000);
        ASSERT_TRUE(board_touch_press_lcd(m, w - 26, h - 26, 500));
        beeped = eventually(triple_beep, 3000);
    }
    EXPECT_TRUE(beeped) << output();
    EXPECT_TRUE(exited_ok(stop_panel(SIGTERM)));
}

// ---- held words over a failed backup-memory read ----

TEST_F(HostRun, FailedBackupMemoryReadKeepsTheHeldWords) {
    constexpr size_t HOLD_AT = 8592, HOLD_BYTES = 48, MARKER_AT = 8640;
    std::vector<uint8_t> chip = root.read_file("/dev/mtd0");
    ASSERT_GE(chip.size(), MARKER_AT + 2);
    for (size_t i = 0; i < chip.size(); ++i) chip[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < HOLD_BYTES / 2; ++i) put_le16(&chip[HOLD_AT + 2 * i], static_cast<uint16_t>(0xA100 + i));
    // A chip whose read stops short of the start-up marker: the device
    // values and the held words are read, the marker read fails.
    chip.resize(MARKER_AT);
    root.write_file("/dev/mtd0", chip);
    start_panel();
    ASSERT_TRUE(wait_step("main_loop")) << output();
    EXPECT_TRUE(exited_ok(stop_panel(SIGTERM)));
    std::vector<uint8_t> after = root.read_file("/dev/mtd0");
    ASSERT_GE(after.size(), MARKER_AT);
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + HOLD_AT, after.begin() + HOLD_AT + HOLD_BYTES),
              std::vector<uint8_t>(chip.begin() + HOLD_AT, chip.end()))
        << "the held words stay as the chip holds them";
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + HOLD_AT),
              std::vector<uint8_t>(chip.begin(), chip.begin() + HOLD_AT))
        << "so do the device values";
}

// ---- a truncated driver file ----

// Where the loaded part of a shared object ends: the furthest end in the
// file of its loadable segments, by its own program headers (0 when it has
// none or is no ELF file of this machine's class). A build with debug
// information keeps much more behind that point.
size_t loaded_part_end(const std::vector<uint8_t>& so) {
    ElfW(Ehdr) eh{};
    if (so.size() < sizeof eh) return 0;
    std::memcpy(&eh, so.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_phentsize != sizeof(ElfW(Phdr))) return 0;
    size_t end = 0;
    for (size_t i = 0; i < eh.e_phnum; ++i) {
        const size_t at = eh.e_phoff + i * sizeof(ElfW(Phdr));
        if (at + sizeof(ElfW(Phdr)) > so.size()) return 0;
        ElfW(Phdr) ph{};
        std::memcpy(&ph, so.data() + at, sizeof ph);
        if (ph.p_type == PT_LOAD) end = std::max<size_t>(end, ph.p_offset + ph.p_filesz);
    }
    return end;
}

TEST_F(HostRun, TruncatedDriverFileIsRefusedAndThePanelStartsWithoutIt) {
    place_zb_config();
    std::vector<uint8_t> so = root.read_file("/qv/data/system/01-51-00000000");
    // Cut in the middle of the loaded part, behind the program headers:
    // the file loses the end of its loaded segments, as a transfer cut
    // short does, whatever the build keeps behind them.
    ElfW(Ehdr) eh{};
    ASSERT_GE(so.size(), sizeof eh);
    std::memcpy(&eh, so.data(), sizeof eh);
    const size_t loaded = loaded_part_end(so);
    ASSERT_GT(loaded, 0u) << "no loadable segment found";
    const size_t cut = loaded / 2;
    ASSERT_GT(cut, eh.e_phoff + size_t(eh.e_phnum) * sizeof(ElfW(Phdr)));
    so.resize(cut);
    root.write_file("/qv/data/system/01-51-00000000", so);
    start_panel();
    EXPECT_TRUE(wait_step("main_loop")) << output();
    // (The message line is cut to the width of the smaller screens.)
    EXPECT_NE(output().find("/qv/data/system/01-51-00000000 : driver refused (truncated"), std::string::npos)
        << output();
    const int status = stop_panel(SIGTERM);
    EXPECT_TRUE(exited_ok(status)) << describe(status) << "\n" << output();
}

// ---- a write the driver refuses ----

TEST_F(HostRun, StartUpWritesTheDriverRefusesAreDroppedAndTheStartUpGoesOn) {
    if (kOldForm) GTEST_SKIP() << "the MC-protocol plug-in is built for the QV310/QV320 interface";
    place_melq_config();
    melqsim::Simulator sim{0};
    std::string slave;
    ASSERT_GE(sim.open_pty(&slave), 0);
    link_serial(slave);
    start_panel();
    // The start-up's status bits of the bit area D10 are bit writes of a
    // word device, which the plug-in refuses: each is dropped with the
    // write error, and the start-up does not wait for their answers.
    EXPECT_TRUE(wait_output("make_write_denbun() : invalid type")) << output();
    EXPECT_TRUE(wait_step("run mode regular")) << output();
    EXPECT_TRUE(eventually([&] { return error_box_shown(); }, 10000)) << "the write error 0x0500";
    EXPECT_TRUE(exited_ok(stop_panel(SIGTERM)));
    sim.stop();
}

// ---- stopping ----

TEST_F(HostRun, SigtermAndSigintWhileThePortThreadReadsEndThePanelCleanly) {
    place_zb_config();
    zbsim::Simulator sim{kZbUnit};
    std::string slave;
    ASSERT_GE(sim.open_pty(&slave), 0);
    link_serial(slave);
    for (int sig : {SIGTERM, SIGINT, SIGTERM, SIGINT}) {
        const size_t before = sim.requests().size();
        start_panel();
        ASSERT_TRUE(wait_step("main_loop")) << output();
        // The port thread is running: the panel is talking to the PLC.
        ASSERT_TRUE(eventually([&] { return sim.requests().size() > before + 3; }, 30000)) << output();
        const int status = stop_panel(sig);
        EXPECT_TRUE(exited_ok(status)) << strsignal(sig) << ": " << describe(status) << "\n" << output();
    }
    sim.stop();
}

TEST_F(HostRun, SigtermEndsTheStartUpWaitForThePowerGoodLine) {
    ASSERT_EQ(panelsim({"power", "fail"}).status, 0);
    start_panel();
    ASSERT_TRUE(wait_step("init_mmap")) << output();
    const int status = stop_panel(SIGTERM);
    EXPECT_TRUE(exited_ok(status)) << describe(status) << "\n" << output();
    EXPECT_EQ(output().find("startup: main_loop"), std::string::npos);
}

}  // namespace

// ---- the SD card slot ----

// mkroot prepares an empty slot, so the panel watches it from the start: a
// card put in while the panel runs is mounted, and pulled it is unmounted.
TEST_F(HostRun, CardPutInWhileThePanelRunsIsMountedAndPulledIsUnmounted) {
    start_panel();
    ASSERT_TRUE(wait_step("main_loop")) << output();
    // The slot's state file: byte 4 "present", byte 7 "mounted" (1 writable).
    auto slot = [&](size_t at) {
        std::vector<uint8_t> s = root.read_file("/dev/mmcblk1");
        return s.size() > at ? s[at] : 0xFF;
    };
    EXPECT_EQ(slot(4), 0) << "a fresh root has no card in the slot";
    ToolRun in = panelsim({"card", "insert"});
    ASSERT_TRUE(WIFEXITED(in.status) && WEXITSTATUS(in.status) == 0) << in.out;
    EXPECT_TRUE(eventually([&] { return slot(7) == 1; }, 30000)) << output();
    ToolRun out = panelsim({"card", "remove"});
    ASSERT_TRUE(WIFEXITED(out.status) && WEXITSTATUS(out.status) == 0) << out.out;
    EXPECT_TRUE(eventually([&] { return slot(7) == 0; }, 30000)) << output();
    EXPECT_EQ(output().find("sd_exist_card_task"), std::string::npos) << output();
    EXPECT_TRUE(exited_ok(stop_panel(SIGTERM))) << output();
}
