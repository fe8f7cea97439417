// The PLC password screens of a program download, left as an operator
// leaves them, through the shipped menu: the ZB PLC simulator runs as its
// own program (zbsim --plc-type --password, --prog for a PLC found in PROG)
// holding a program locked with an 8-character password, and prints every
// change of its mode and of its lock. The operator starts the download (the
// card's automatic download, or the SD menu's Prog to PLC), the panel
// switches a PLC in RUN to PROG and asks for the password; the operator
// touches the password field and leaves with ESC. The PLC is offered back to
// RUN (and goes there on OK) when the panel switched it to PROG, stays as it
// was found otherwise, and stays locked. On the way, each question says its
// step (golden pictures of the confirmation screens).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "kernel/model.h"
#include "support/programs.h"
#include "support/wait.h"
#include "support/zb_panelapp.h"
#include "support/zb_program_file.h"
#include "system_menu_fixture.h"

namespace {

using sysmenu::SCREEN_TOP;

constexpr uint16_t SCREEN_FILE_LIST = 0xE007;
constexpr uint16_t SCREEN_CONFIRM = 0xE008;
constexpr uint16_t SCREEN_AUTO_CONFIRM = 0xE01B;
constexpr uint16_t SCREEN_PLC_PASS_8 = 0xE01E;
constexpr int WAIT_MS = 60000;

// ZB unit 1 on the PLC port, its communication errors kept out of the
// error box, no histories.
std::vector<uint8_t> configuration() {
    ConfigFile f;
    zb_config_head(f, model::zef_code, 0);
    f.u32(0).u8(0);
    f.u32(0).u8(0);
    f.end();
    return f.finish();
}

class SystemMenuPlcPassword : public SystemMenuRun {
protected:
    void SetUp() override {
        SystemMenuRun::SetUp();
        root.write_file("/qv/data/user/02-04-00000000", configuration());
        place_driver("plcdrv_zb.so.1.0.0");
        zbfile::ZbProgram prog;
        prog.code = 0x47;
        prog.programs = {zbfile::pattern(3000, 2)};
        root.write_file("/mnt/card/plc_data/PROG.zb", prog.bytes());
    }
    void TearDown() override {
        SystemMenuRun::TearDown();
        if (HasFailure()) std::cerr << zbsim_log() << std::endl;
    }
    // The simulator's lines that begin with `what` ("mode ", "password ").
    std::vector<std::string> lines(const std::string& what) {
        std::vector<std::string> out;
        std::istringstream in(zbsim_log());
        for (std::string line; std::getline(in, line);)
            if (line.rfind(what, 0) == 0) out.push_back(line);
        return out;
    }
    // The PLC's mode as the simulator last printed it.
    std::string mode() {
        const std::vector<std::string> m = lines("mode ");
        return m.empty() ? "" : m.back();
    }
    // The simulator on a pseudo-terminal linked as the PLC port; `prog`: it
    // starts in PROG.
    void start_plc(bool prog) {
        std::vector<std::string> args = {"--pty", "--plc-type", "47", "--password", "8:1"};
        if (prog) args.push_back("--prog");
        ASSERT_NO_FATAL_FAILURE(start_zbsim(args));
        const std::string start_mode = prog ? "mode PROG" : "mode RUN";
        ASSERT_TRUE(eventually([&] { return mode() == start_mode; }, WAIT_MS)) << zbsim_log();
    }
    // The password field touched (its entry starts), then ESC.
    bool escape_password() {
        const sysmenu::Element* field = nullptr;
        for (const sysmenu::Element& f : screen(SCREEN_PLC_PASS_8).fields)
            if (f.label == "Password") field = &f;
        if (field == nullptr) return false;
        tap(field->centre_x(), field->centre_y());
        Picture left;
        return press_changes(SCREEN_PLC_PASS_8, "ESC", &left);
    }
    // The SD menu's Prog to PLC up to the download's first question.
    void choose_the_program() {
        ASSERT_EQ(panelsim({"card", "insert"}).status, 0);
        start();
        ASSERT_TRUE(open_menu("top_zb")) << output();
        Picture shown;
        ASSERT_TRUE(press_changes(SCREEN_TOP, "SD card", &shown)) << output();
        ASSERT_TRUE(press_changes(sysmenu::SCREEN_SD_MENU, "Prog to PLC", &shown)) << output();
        // The list shows the card's one program, chosen; OK takes it.
        ASSERT_TRUE(press_to(SCREEN_FILE_LIST, "OK", "confirm_send")) << output();
    }
    // The program holds no comments: the last question says so; OK opens
    // the password screen.
    void to_the_password() {
        ASSERT_TRUE(press_to(SCREEN_CONFIRM, "OK", "confirm_program_only")) << output();
        ASSERT_TRUE(press_to(SCREEN_CONFIRM, "OK", "plc_password_8")) << output();
    }
};

// The SD menu, the PLC in RUN: the panel switches it to PROG for the
// download; leaving the password screen offers RUN again, and OK switches
// it back. The PLC was never unlocked.
TEST_F(SystemMenuPlcPassword, LeavingThePasswordOfAnSdDownloadOffersRunAgain) {
    ASSERT_NO_FATAL_FAILURE(start_plc(false));
    ASSERT_NO_FATAL_FAILURE(choose_the_program());
    ASSERT_TRUE(press_to(SCREEN_CONFIRM, "OK", "confirm_to_prog")) << output();
    ASSERT_NO_FATAL_FAILURE(to_the_password());
    ASSERT_EQ(mode(), "mode PROG");
    ASSERT_TRUE(escape_password()) << output();
    EXPECT_TRUE(shows("confirm_back_to_run")) << output();
    EXPECT_EQ(mode(), "mode PROG");
    Picture menu;
    ASSERT_TRUE(press_changes(SCREEN_CONFIRM, "OK", &menu)) << output();
    EXPECT_TRUE(eventually([&] { return mode() == "mode RUN"; }, WAIT_MS)) << output();
    EXPECT_EQ(lines("password "), std::vector<std::string>{});
}

// The PLC found in PROG: the panel did not switch it, so leaving the
// password screen goes back to the SD menu and leaves the PLC as it was.
TEST_F(SystemMenuPlcPassword, LeavingThePasswordOfAPlcFoundInProgLeavesItAsItWas) {
    ASSERT_NO_FATAL_FAILURE(start_plc(true));
    ASSERT_NO_FATAL_FAILURE(choose_the_program());
    ASSERT_NO_FATAL_FAILURE(to_the_password());
    ASSERT_TRUE(escape_password()) << output();
    EXPECT_TRUE(shows("sd_menu_plc")) << output();
    EXPECT_EQ(lines("mode "), std::vector<std::string>{"mode PROG"});
    EXPECT_EQ(lines("password "), std::vector<std::string>{});
}

// The card's automatic download: its question says what it is about to do;
// leaving the password screen asks to switch the PLC back to RUN, and OK
// does so and ends the sequence with a restart.
TEST_F(SystemMenuPlcPassword, LeavingThePasswordOfAnAutomaticDownloadOffersRunAgain) {
    ASSERT_NO_FATAL_FAILURE(start_plc(false));
    root.write_text("/mnt/card/AUTO_DL.txt", ";AUTO_DL=1\n");
    start();
    ASSERT_EQ(panelsim({"card", "insert"}).status, 0);
    ASSERT_TRUE(shows("auto_download", WAIT_MS)) << output();
    Picture asked;
    ASSERT_TRUE(press_changes(SCREEN_AUTO_CONFIRM, "OK", &asked)) << output();
    ASSERT_TRUE(eventually([&] { return mode() == "mode PROG"; }, WAIT_MS)) << output();
    ASSERT_TRUE(escape_password()) << output();
    EXPECT_TRUE(shows("auto_back_to_run")) << output();
    EXPECT_EQ(mode(), "mode PROG");
    press(SCREEN_AUTO_CONFIRM, "OK");
    EXPECT_TRUE(eventually([&] { return mode() == "mode RUN"; }, WAIT_MS)) << output();
    EXPECT_EQ(ended(WAIT_MS), 0) << output();
    EXPECT_EQ(lines("password "), std::vector<std::string>{});
}

}  // namespace
