// The SD menu's PLC operations against the ZB PLC simulator: the
// confirmation's OK with the PLC checks and questions, the progress
// maximum, the copy loop's pacing (a program step every fourth call, a
// register step every call), the result message, the cancel and undo of a
// register upload and the delete sequence.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "board/board_devices.h"
#include "drivers/plc_driver.h"
#include "firmware/firm_update.h"
#include "kernel/change_screen.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "scan/scan_common.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_operate.h"
#include "sdcard/sd_plc_analysis.h"
#include "sdcard/sd_plc_download.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_password.h"
#include "sdcard/sd_plc_register.h"
#include "sdcard/sd_screen_copy.h"
#include "sdplc/sdplc_fixture.h"
#include "plccom/plc_send.h"
#include "scan/scan_bargraph.h"
#include "support/copy_screen_entry.h"
#include "support/internal_areas.h"
#include "support/zb_program_file.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"

namespace {

using sdplc_test::api_status_text;
using zbfile::ZbProgram;

// The test results show how the mode byte is made up: bit 0 is set while the PLC runs, and bit 7
// is set when it allows a mode change from outside. So 0x80 is a stopped PLC the menu may download
// to at once, 0x01 a running one that refuses to stop, and 0x81 a running one that can be
// switched.
constexpr uint8_t MODE_PROG_REMOTE = 0x80;
constexpr uint8_t MODE_RUN = 0x01;
constexpr uint8_t MODE_RUN_REMOTE = 0x81;
// The general memory the simulator reports: type 0x0A, 32 KiB.
constexpr uint8_t GENEMEM_TYPE = 0x0A;
// The size decides the outcome of the comment checks below: 5000 bytes of comments fit in 32768
// bytes less the 512-byte table, while 40000 bytes do not.
constexpr uint32_t GENEMEM_KIB = 32;

// Each test drives the SD menu through its system-menu words, as the touch parts would, and then
// looks at the simulator, the card folder and the current screen. Words used throughout: 57 is the
// choice or question being confirmed, 59 the category of the operation, 90 and 91 the progress and
// its maximum, 92 and 93 the copy screen's message and switch, and 300 the message word of the OK
// and cancel buttons.
class SdMenuPlc : public SdPlcSim {
protected:
    // The order matters: the work memory is mapped before the base fixture and the SD modules are
    // initialised, and the card is mounted before the menu and file data are set up on it.
    void SetUp() override {
        // SD-PLC work memory in the memory map, as on the panel.
        ASSERT_NO_FATAL_FAILURE(sdplc_test::map_panel_memory());
        SdPlcSim::SetUp();
        // An ASSERT that fails inside a helper returns from that helper alone. The
        // ASSERT_NO_FATAL_FAILURE wrapper also stops the caller, so that no test goes on with a
        // half-made fixture.
        ASSERT_NO_FATAL_FAILURE(sdplc_test::mount_test_card());
        ASSERT_NO_FATAL_FAILURE(register_internal_areas());
        init_change_screen();
        init_system_menu_sd();
        init_sd_filedata();
        // Location 0 is the card folder and 1 the panel's backup folder. Tests that switch to 1
        // rely on this line to start the next test on the card again.
        set_backup_location(0);
        // These globals live as long as the test program, so what one test leaves behind would
        // steer the next. A leftover g_plc_pass would send OK to a password screen, and a leftover
        // custom_rep_num could pass for a message already drawn.
        std::memset(err_code_table, 0, sizeof err_code_table);
        alarming_error = 0;
        g_plc_pass = NOTHING_PLC_PASS;
        is_changed_runpro = FALSE;
        custom_rep_num = 0;
        sim.set_sysreg(zbfile::pattern(32, 0x90));
    }
    // Open files and registered areas are released while the simulator and the memory map still
    // exist. exit_mmap comes after the base fixture's TearDown, and the two common SD-PLC modules
    // are initialised last, so that they are back in their starting state for the next test.
    void TearDown() override {
        close_plc_file_err();
        set_sd_target_filetype(0);
        get_sd_target_filename()[0] = '\0';
        init_sd_plc_analysis_zb();
        release_internal_areas();
        sd_exist_status = SD_STATUS_NO_CARD;
        init_sd_file();
        is_sd_function_running = FALSE;
        SdPlcSim::TearDown();
        exit_mmap();
        init_sd_plc_common_modules();
        init_sd_plc_com_modules();
    }

    static WORD word(DWORD addr) { return sysmenu_word(addr); }
    static void put_word(DWORD addr, WORD v) { set_sysmenu_word(addr, v); }
    // Reads the 16-byte name field held in words 80 onward. The buffer has 17 zeroed bytes, so the
    // text is terminated even when the name fills the whole field.
    static std::string name_word() {
        char text[17] = {};
        get_dev_sysmenu(SYSMENU_DEV_WORDS_F, 80, 16, 5, text);
        return text;
    }
    // Writes the same 16-byte field that name_word reads. A shorter name is padded with NULs and a
    // longer one is cut at 16 bytes without a terminator, which is why the buffer is passed on by
    // its length and not as a C string.
    static void put_name(const std::string& name) {
        char text[16] = {};
        std::memcpy(text, name.data(), std::min<size_t>(name.size(), sizeof text));
        set_dev_sysmenu(SYSMENU_DEV_WORDS_F, 80, 16, 5, text);
    }
    // alarming_error holds one bit per error class; this looks at the SD class alone, so an alarm
    // of another class does not count.
    static bool sd_error_raised() { return (alarming_error & word_mask_pattern[ERR_CLASS_SD]) != 0; }

    // The name may carry a subfolder, as in "proj/AUTOEXEC.ZB0H" for a project.
    void put_card(const std::string& name, const std::vector<uint8_t>& bytes) {
        root.write_file(std::string(PLC_FOLDER_CARD) + "/" + name, bytes);
    }
    // Sets what the simulator reports about itself: type, mode and the fixed general memory. The
    // type has to match the code in the file being downloaded, otherwise OK refuses or offers a
    // type change.
    void plc_online(uint8_t type, uint8_t mode, unsigned total_prog = 0) {
        sim.set_ext_status(api_status_text(type, mode, 0, total_prog, GENEMEM_TYPE, GENEMEM_KIB));
    }
    // The download of this program chosen on the file list (category 4).
    void choose_download(const char* name, uchar kind = PLC_LIST_KIND_PROGRAM) {
        put_word(59, SD_CATEGORY_PLC_DOWNLOAD);
        // The name goes in without its extension, since the download looks for the .zb, .kpx and
        // .cmt files beside each other. snprintf cuts at 256 characters and terminates.
        std::snprintf(get_sd_target_filename(), 257, "%s", name);
        set_sd_target_filetype(kind);
        // This is the starting choice. When OK needs an answer from the operator it replaces word
        // 57 with a question, and the next OK is taken as agreement to that question, so a test
        // must call choose_download again to start over.
        put_word(57, SD_CHOICE_DOWNLOAD);
    }
    // The confirmation's OK button with its message word.
    int press_ok() {
        // The answers seen in these tests: 1 when the press was dealt with, whether it changed the
        // screen or put a question in word 57; 2 when it was refused, with the reason in
        // get_sd_error_code; 0 while the delete sequence still has steps to go.
        const PLC_DEVICE dev = message_device();
        return ok_sd_operate(&dev);
    }
    static PLC_DEVICE message_device() {
#ifndef PLC_IFACE_OLD
        // The message word is system-menu word 300, which the tests read back with word(300). The
        // two interface variants differ in the number of arguments of make_plc_device; both name
        // the same word.
        return make_plc_device(0, SYSMENU_DEV_WORDS_F, 300, 0, 0);
#else
        return make_plc_device(0, SYSMENU_DEV_WORDS_F, 300);
#endif
    }
    // The copy screen's count: the maximum, the copy loop's pacing reset.
    WORD open_copy_screen() {
        // The count is returned as it is, so a caller must be ready for SD_TARGET_DATANUM_REFUSED
        // in place of a number of steps.
        init_sdcopy_screen();
        return get_sd_target_datanum();
    }
    // copy_sd_file until the remaining step count is used up: the answers.
    std::vector<int> run_copy_loop(int limit = 100000) {
        // The first call passes 1 and the later ones 0, as the copy screen marks the start of a
        // copy. The loop leaves on SD_COPY_NG, because a failed step need not lower the remaining
        // count, and the limit ends a copy that stops making progress. The failing answer is kept
        // as the last element.
        std::vector<int> answers;
        bool first = true;
        while (get_sd_file_datanum() > 0 && int(answers.size()) < limit) {
            answers.push_back(copy_sd_file(first ? 1 : 0));
            first = false;
            if (answers.back() == SD_COPY_NG) break;
        }
        return answers;
    }
    // Counts the requests that contain the text anywhere; one that contains it twice counts once.
    // The simulator's list grows through the whole test, so callers compare a count taken before
    // an action with one taken after it.
    size_t requests_of(const std::string& cmd) {
        size_t n = 0;
        for (const auto& r : sim.requests()) n += r.find(cmd) != std::string::npos ? 1 : 0;
        return n;
    }
    // A program of 3000 bytes with a 5000-byte comment file: image 32 +
    // 992 + 3000 = 4024 bytes in 2 blocks of 2048, the comments in one
    // general-memory block of 3 portions.
    ZbProgram put_program_with_comments(const std::string& name) {
        // The type code stays at its default; the tests that download this program put a PLC of
        // type 0x47 online to match it.
        ZbProgram p;
        p.programs = {zbfile::pattern(3000, 2)};
        put_card(name + ".zb", p.bytes());
        put_card(name + ".kpx", zbfile::pattern(5000, 11));
        return p;
    }
    // The register file a whole upload writes, made with the register
    // transfer itself (the SD menu's set-up of it is not part of this).
    void set_up_register_upload(const char* name) {
        // The category goes in first, because the calls below work for the operation it names.
        // Callers wrap this helper in ASSERT_NO_FATAL_FAILURE, since its ASSERTs cannot end the
        // test by themselves.
        put_word(59, SD_CATEGORY_REGISTER_FROM_PLC);
        ASSERT_EQ(init_sd_plc_upload_register_ctrl(), OK);
        ASSERT_EQ(set_plc_register_write_target(name), OK);
        ASSERT_EQ(cd_plc_data(), OK);
    }
    void set_up_register_download(const char* name) {
        // The order differs from the upload's: the folder has to be entered before
        // init_sd_plc_file_read, as the named file must exist there, and the analysis follows once
        // the file can be read.
        put_word(59, SD_CATEGORY_REGISTER_DOWNLOAD);
        std::snprintf(get_sd_target_filename(), 257, "%s", name);
        ASSERT_EQ(cd_plc_data(), OK);
        ASSERT_EQ(init_sd_plc_download_register_ctrl(), OK);
        ASSERT_EQ(init_sd_plc_file_read(), OK);
        ASSERT_EQ(init_sd_register_analysis(), OK);
    }
    // A realistic PLC: D to 32764, no 'L' data words.
    void limited_plc() {
        sim.set_area_last(zbsim::DATA_D, 32764);
        sim.set_area_last(zbsim::DATA_L, -1);
        plc_is(0x50);
    }
};

// ---- program download --------------------------------------------------------------------

TEST_F(SdMenuPlc, DownloadRunsItsFirstStepAtOnceThenEveryFourthCallToTheLast) {
    // One OK is enough here: the types match, the PLC is stopped, and the comment file is present
    // and fits, so no question comes up.
    const ZbProgram p = put_program_with_comments("FULL");
    plc_online(0x47, MODE_PROG_REMOTE);
    choose_download("FULL");
    ASSERT_EQ(press_ok(), 1) << std::hex << get_sd_error_code();
    EXPECT_EQ(is_sd_function_running, TRUE);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_COPYING);
    EXPECT_EQ(sd_work_message, SD_WORK_TO_PLC);
    EXPECT_EQ(word(92), 5);
    // 2 image blocks + 3 comment portions.
    EXPECT_EQ(open_copy_screen(), 5);
    EXPECT_EQ(get_sd_file_datanum(), 5);
    // With five steps and three idle calls between neighbours the loop takes 4 * (5 - 1) + 1 = 17
    // calls. There are no idle calls after the fifth step, because the remaining count is then 0
    // and the loop ends.
    const std::vector<int> answers = run_copy_loop();
    const int O = SD_COPY_OK, N = SD_COPY_NOT_COPY;
    EXPECT_EQ(answers, (std::vector<int>{O, N, N, N, O, N, N, N, O, N, N, N, O, N, N, N, O}));
    const std::vector<uint8_t> image = sim.program(0);
    ASSERT_EQ(image.size(), 32u + 992 + 3000);
    // The head and system registers come first in the image, so the program itself is compared
    // from the end.
    EXPECT_EQ(std::vector<uint8_t>(image.end() - 3000, image.end()), p.programs[0]);
    // Comments start at 512, straight after the management table, which takes up bytes 0-511 of
    // the general memory.
    EXPECT_EQ(sim.general_memory(512, 5000), zbfile::pattern(5000, 11));
    WORD message = 0, sw = 0;
    get_finally_sd_copy(&message, &sw);
    EXPECT_EQ(message, 1);
    EXPECT_EQ(sw, 1);
    // Nothing to reload after a PLC download.
    set_updated_flag(0);
    complete_copy_sd_file();
    // The flag was cleared just before, so a 0 here shows that completing a PLC download leaves it
    // alone. The copy to the panel further down is the case that sets it.
    EXPECT_EQ(get_updated_flag(), 0);
}

// The same download as above, but driven by the copy screen's own pass function and followed
// through its status and progress words in place of the direct copy_sd_file calls.
TEST_F(SdMenuPlc, TheCopyScreenAdvancesTheDownloadEveryFourthPass) {
    put_program_with_comments("SCREEN");
    plc_online(0x47, MODE_PROG_REMOTE);
    choose_download("SCREEN");
    ASSERT_EQ(press_ok(), 1);
    // The normal PLC communication stays off while the SD menu works.
    EXPECT_EQ(is_disable_send_plc_setting(), 1);
    std::vector<uchar> screen = copy_screen_entry();
    init_sdcopy_screen();
    // Start, count, prepare, the message drawn, the first step.
    for (int i = 0; i < 10 && get_sd_copy_status() != 5; ++i) {
        // At status 4 the screen waits until its message has been drawn. No message part runs in
        // the test, so its part is played by copying the wanted number from word 92 to
        // custom_rep_num; without this the status would stay at 4 and the loop would run out.
        if (get_sd_copy_status() == 4) custom_rep_num = uint8_t(word(92));
        ASSERT_TRUE(pass_copy_screen(screen));
    }
    ASSERT_EQ(get_sd_copy_status(), 5);
    EXPECT_EQ(word(91), 5);  // the program's steps, no first slice
    EXPECT_EQ(word(90), 1);
    std::vector<WORD> progress;
    // The first step was done before this loop, so 16 passes bring the remaining four steps, one
    // on passes 4, 8, 12 and 16. Pass 17 finds the count used up and moves the status to 6, which
    // gives the 17 entries expected below.
    while (get_sd_copy_status() == 5 && progress.size() < 100) {
        ASSERT_TRUE(pass_copy_screen(screen));
        progress.push_back(word(90));
    }
    // Three passes without a step, then a step; the pass after the last
    // step finds nothing left.
    EXPECT_EQ(progress, (std::vector<WORD>{1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5}));
    EXPECT_EQ(get_sd_copy_status(), 6);
    custom_rep_num = 0;
    // The pass function answers false when the copy screen is done. This last pass puts the result
    // in words 92 and 93, the same pair that get_finally_sd_copy gives for a finished download.
    EXPECT_FALSE(pass_copy_screen(screen));
    EXPECT_EQ(get_sd_copy_status(), 7);
    EXPECT_EQ(word(92), 1);
    EXPECT_EQ(word(93), 1);
    EXPECT_EQ(sim.general_memory(512, 5000), zbfile::pattern(5000, 11));
}

TEST_F(SdMenuPlc, ADownloadWhoseStepsCannotBeCountedIsRefusedByTheCopyScreen) {
    // Forty patterned bytes are no valid program file, so the failure arises while the file is
    // taken apart, before the number of steps is known.
    put_card("BROKEN.zb", zbfile::pattern(40, 1));
    choose_download("BROKEN");
    EXPECT_NE(init_download_modules(), OK);
    std::vector<uchar> screen = copy_screen_entry();
    init_sdcopy_screen();
    EXPECT_EQ(get_sd_target_datanum(), SD_TARGET_DATANUM_REFUSED);
    // The refused count takes two passes to show: the first still answers true, the second ends
    // the screen with status 10 and the SD alarm raised. The empty program at the end proves that
    // nothing had been sent.
    ASSERT_TRUE(pass_copy_screen(screen));
    EXPECT_FALSE(pass_copy_screen(screen));
    EXPECT_EQ(get_sd_copy_status(), 10);
    EXPECT_TRUE(sd_error_raised());
    EXPECT_TRUE(sim.program(0).empty());
}

TEST_F(SdMenuPlc, AProgramWithoutCommentsAsksFirstThenDownloads) {
    ZbProgram p;
    p.programs = {zbfile::pattern(100, 2)};
    put_card("BARE.zb", p.bytes());
    plc_online(0x47, MODE_PROG_REMOTE);
    choose_download("BARE");
    // The confirmation screen is set by hand so that staying on it can be told apart from moving
    // on to the copy.
    curr_screen.screen_no = SD_SCREEN_CONFIRM;
    // The first OK finds no comment file. It still answers 1, but it turns the choice into a
    // question and leaves the screen as it is; the second OK agrees and starts the copy.
    ASSERT_EQ(press_ok(), 1);
    EXPECT_EQ(word(57), SD_CHOICE_ONLY_PROG);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_CONFIRM);
    ASSERT_EQ(press_ok(), 1);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_COPYING);
    // One image block and the fresh general-memory table.
    EXPECT_EQ(open_copy_screen(), 2);
    // The image is 32 + 992 + 100 = 1124 bytes and fits in one 2048-byte block. With the table
    // that makes two steps, so the loop takes 4 * (2 - 1) + 1 = 5 calls.
    EXPECT_EQ(run_copy_loop().size(), 5u);
    EXPECT_EQ(sim.program(0).size(), 32u + 992 + 100);
}

// The lock state is set directly in g_plc_pass, so this covers just the choice of screen. The test
// after it lets the lock state come from the PLC.
TEST_F(SdMenuPlc, ALockedPasswordLeadsToItsEntryScreen) {
    put_program_with_comments("LOCK");
    plc_online(0x47, MODE_PROG_REMOTE);
    const struct {
        PLC_PASSWORD state;
        uint16_t screen;
    } cases[] = {{LOCKED_PLC_PASS, SD_SCREEN_PLC_PASS},
                 {LOCKED_4DIGIT_PLC_PASS, SD_SCREEN_PLC_PASS_4DIGIT},
                 {LOCKED_32DIGIT_PLC_PASS_AES, SD_SCREEN_PLC_PASS_32DIGIT},
                 {UNLOCKED_PLC_PASS, SD_SCREEN_COPYING}};
    for (const auto& c : cases) {
        // A general memory that cannot take the comments: the operator
        // has been asked (word 57 = 14) and confirms.
        choose_download("LOCK");
        // This has to follow choose_download, which sets word 57 back to the plain download
        // choice.
        put_word(57, SD_CHOICE_GENEMEM_FULL);
        g_plc_pass = c.state;
        curr_screen.screen_no = SD_SCREEN_CONFIRM;
        EXPECT_EQ(press_ok(), 1);
        EXPECT_EQ(curr_screen.screen_no, c.screen) << c.state;
    }
}

TEST_F(SdMenuPlc, APlcLockedByItsPasswordLeadsToThePasswordEntry) {
    put_program_with_comments("PASS");
    plc_online(0x47, MODE_PROG_REMOTE);
    // The simulated PLC holds a four-character password and is locked. g_plc_pass is left at
    // NOTHING_PLC_PASS by SetUp, so the state checked below must come from what OK learned from
    // the PLC.
    sim.set_password(4, "1234", true);
    choose_download("PASS");
    ASSERT_EQ(press_ok(), 1) << std::hex << get_sd_error_code();
    EXPECT_EQ(g_plc_pass, LOCKED_4DIGIT_PLC_PASS);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_PLC_PASS_4DIGIT);
}

TEST_F(SdMenuPlc, ARunningPlcIsAskedToChangeToProgAndRefusedWithoutRemoteMode) {
    put_program_with_comments("RUN");
    plc_online(0x47, MODE_RUN);
    choose_download("RUN");
    curr_screen.screen_no = SD_SCREEN_CONFIRM;
    // A running PLC is a question and not an error at first, hence answer 1 and no SD alarm. The
    // refusal comes with the second OK, when the mode change is really wanted and bit 7 of the
    // mode is missing.
    ASSERT_EQ(press_ok(), 1);
    EXPECT_EQ(word(57), SD_CHOICE_TO_PROG);
    EXPECT_FALSE(sd_error_raised());
    // The operator agrees; the PLC does not allow a remote mode change.
    EXPECT_EQ(press_ok(), 2);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_PLC_NOT_REMOTE);
    // The flag must stay FALSE when the switch did not happen, as it records that the menu itself
    // took the PLC out of RUN.
    EXPECT_EQ(is_changed_runpro, FALSE);
    EXPECT_TRUE(sim.run_mode());
}

TEST_F(SdMenuPlc, ARemotelySwitchablePlcGoesToProgAndBackToRunAfterTheDownload) {
    sdplc_test::TickStandIn tick;
    put_program_with_comments("SWAP");
    plc_online(0x47, MODE_RUN_REMOTE);
    choose_download("SWAP");
    ASSERT_EQ(press_ok(), 1);
    ASSERT_EQ(word(57), SD_CHOICE_TO_PROG);
    // With mode 0x81 the same agreement stops the PLC, records the change and goes straight on to
    // the copy screen.
    ASSERT_EQ(press_ok(), 1) << std::hex << get_sd_error_code();
    EXPECT_FALSE(sim.run_mode());
    EXPECT_EQ(is_changed_runpro, TRUE);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_COPYING);
    // After the download the confirmation asks to switch back to RUN.
    put_word(57, SD_CHOICE_TO_RUN);
    // The copy itself is left out here: the question is put into word 57 by hand, and this OK
    // switches the simulator back to RUN and returns to the menu.
    ASSERT_EQ(press_ok(), 1);
    EXPECT_TRUE(sim.run_mode());
    EXPECT_EQ(curr_screen.screen_no, get_sd_menu_return_screen());
}

TEST_F(SdMenuPlc, ThePlcChecksRefuseWithTheirCodes) {
    ZbProgram master;
    // The file's type code equals that of the PLC in its case, so that the type check passes and
    // the master memory is the sole ground for refusal.
    master.code = 0x70;
    master.programs = {zbfile::pattern(100, 2)};
    put_card("MASTER.zb", master.bytes());
    put_program_with_comments("OTHER");
    struct Case {
        const char* what;
        const char* file;
        uint8_t plc;
        int master_memory;
        uint16_t code;
    } cases[] = {
        {"another type", "OTHER", 0x60, -1, SD_ERR_PLC_TYPE},
        {"master memory fitted", "MASTER", 0x70, 1, SD_ERR_PLC_MASTER_MEMORY},
    };
    for (const Case& c : cases) {
        plc_online(c.plc, MODE_PROG_REMOTE);
        // A value of -1 leaves the simulator's master memory as it is, for the case that must fail
        // on its type before that matters.
        if (c.master_memory >= 0) sim.set_master_memory(uint8_t(c.master_memory));
        choose_download(c.file);
        // Cleared in each round so that a code left by the previous case cannot satisfy the check.
        set_sd_error_code(0);
        EXPECT_EQ(press_ok(), 2) << c.what;
        EXPECT_EQ(get_sd_error_code(), c.code) << c.what;
        // An unchanged choice shows that the press was refused outright; a question would have
        // replaced it.
        EXPECT_EQ(word(57), SD_CHOICE_DOWNLOAD) << c.what;
    }
    // A master-memory type without one fitted (0xFF) passes.
    plc_online(0x70, MODE_PROG_REMOTE);
    sim.set_master_memory(0xFF);
    choose_download("MASTER");
    // The file has to be loaded first, since check_conected_plc compares the PLC with the type
    // found in it.
    ASSERT_EQ(init_download_modules(), OK);
    EXPECT_EQ(check_conected_plc(), OK) << std::hex << get_sd_error_code();
}

TEST_F(SdMenuPlc, ASilentPlcGivesTheNoAnswerCode) {
    put_program_with_comments("QUIET");
    choose_download("QUIET");
    // Each unanswered request moves the test's clock past the time limit, so the timeout is
    // reached without real waiting.
    silence_moves_clock(SD_PLC_TIMEOUT_MS + 1);
    // No fault is queued in this test; the line speed set here is what keeps the simulator from
    // answering, and that holds for repeated requests too, where a queued fault is used up.
    sim.set_line_speed(B1200);
    EXPECT_EQ(press_ok(), 2);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_PLC_TIMEOUT);
}

TEST_F(SdMenuPlc, ThePlcIsAskedToSwitchToTheFilesType) {
    put_program_with_comments("CHANGE");
    ZbProgram compatible;
    // The letter codes are type numbers as well: 'A' is 0x41 and 'F' is 0x46. That is how they
    // appear in the PLC's answers below.
    compatible.code = 'A';
    compatible.programs = {zbfile::pattern(100, 2)};
    put_card("COMPAT.zb", compatible.bytes());
    put_card("COMPAT.kpx", zbfile::pattern(100, 3));
    struct Case {
        const char* file;
        uint8_t plc;
        const char* change_types;  // the PLC's answer: count, then the types
        WORD choice;
    } cases[] = {
        {"CHANGE", 'A', "147", SD_CHOICE_CHANGE_TYPE},
        {"COMPAT", 'F', "141", SD_CHOICE_CHANGE_COMPATI},
    };
    // The answer "147" reads as one type, 0x47, which is the code of CHANGE; "141" reads as one
    // type, 0x41, which is the 'A' of COMPAT. In both cases the file's type is on offer, so OK
    // asks before it changes anything, with a separate question for the second pair.
    for (const Case& c : cases) {
        plc_online(c.plc, MODE_PROG_REMOTE);
        sim.set_change_types(c.change_types);
        choose_download(c.file);
        EXPECT_EQ(press_ok(), 1) << c.file << std::hex << get_sd_error_code();
        EXPECT_EQ(word(57), c.choice) << c.file;
    }
    // The operator agrees: the PLC changes its type and the download goes
    // on with its program check (the comments fit its general memory).
    const size_t changes = requests_of("#TC");
    sd_work_message = 0;
    // This goes on from the state the last case left: COMPAT is chosen and its question stands in
    // word 57. Exactly one change request may be sent, and no further question comes up because
    // COMPAT has a comment file that fits.
    EXPECT_EQ(press_ok(), 1) << std::hex << get_sd_error_code();
    EXPECT_EQ(requests_of("#TC"), changes + 1);
    EXPECT_EQ(word(92), 5);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_COPYING);
    // A type the PLC cannot change to is refused.
    plc_online('A', MODE_PROG_REMOTE);
    // A count of zero means there is no type to change to. The mismatch then ends in the plain
    // type error and not in a question.
    sim.set_change_types("0");
    choose_download("CHANGE");
    EXPECT_EQ(press_ok(), 2);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_PLC_TYPE);
}

// The four cases cover both settings against both starting states. The protection after OK equals
// no_upload whatever it was before, so a project that may be uploaded also removes a protection
// already there.
TEST_F(SdMenuPlc, AProjectDownloadMakesTheReadProtectionSuitItsNoUploadSetting) {
    struct Case {
        bool no_upload;
        bool protected_before;
        bool protected_after;
    } cases[] = {{false, true, false}, {true, false, true}, {true, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        zbfile::ZbProject pj;
        pj.parts = {{0x30, 1, zbfile::pattern(600, 9)}, {0x82, 2, zbfile::pattern(2000, 10)}};
        pj.no_upload = c.no_upload;
        put_card("proj/AUTOEXEC.ZB0H", pj.bytes());
        plc_online(0xB1, MODE_PROG_REMOTE);
        sim.set_read_protect(c.protected_before);
        // A project is chosen by its folder name with the project kind; the data file inside has a
        // fixed name.
        choose_download("proj", PLC_LIST_KIND_PROJECT);
        curr_screen.screen_no = SD_SCREEN_CONFIRM;
        EXPECT_EQ(press_ok(), 1) << c.no_upload << c.protected_before << std::hex << get_sd_error_code();
        EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_COPYING);
        EXPECT_EQ(sim.read_protect(), c.protected_after) << c.no_upload << c.protected_before;
        // OK leaves the project file open. It is closed here because the next round writes the
        // same path again.
        close_plc_file_err();
    }
}

TEST_F(SdMenuPlc, TheProgramCheckAsksWhatTheGeneralMemoryCannotHold) {
    ZbProgram p;
    p.programs = {zbfile::pattern(100, 2)};
    // put_card writes the bytes at once, so changing p.code further down affects the files written
    // after it and not HUGE or FITS.
    put_card("HUGE.zb", p.bytes());
    put_card("FITS.zb", p.bytes());
    put_card("FITS.kpx", zbfile::pattern(100, 3));
    // A type without general memory.
    p.code = 'B';
    put_card("NOMEM.zb", p.bytes());
    put_card("NOMEM.kpx", zbfile::pattern(100, 3));
    put_card("HUGE.kpx", zbfile::pattern(40000, 3));
    struct Case {
        const char* what;
        const char* file;
        uint8_t plc;
        CHK_PROG_STAT result;
        WORD choice;
    } cases[] = {
        {"no general memory", "NOMEM", 'B', RETURN_OK, SD_CHOICE_NO_GENEMEM},
        {"comments too big", "HUGE", 0x47, RETURN_OK, SD_CHOICE_GENEMEM_FULL},
        {"comments fit", "FITS", 0x47, GO_DOWNLOAD, SD_CHOICE_DOWNLOAD},
    };
    for (const Case& c : cases) {
        plc_online(c.plc, MODE_PROG_REMOTE);
        choose_download(c.file);
        // The three calls build on each other: load the file, compare it with the PLC, then
        // compare the comments with the general memory the PLC reported. Calling plc_check_prog
        // without the first two would judge the previous case's data.
        ASSERT_EQ(init_download_modules(), OK) << c.what;
        ASSERT_EQ(check_conected_plc(), OK) << c.what;
        // RETURN_OK means the operator must answer the question now in word 57, while GO_DOWNLOAD
        // leaves the choice alone and lets the copy start.
        EXPECT_EQ(plc_check_prog(), c.result) << c.what;
        EXPECT_EQ(word(57), c.choice) << c.what;
    }
    // The flag follows the latest check. HUGE found the memory too small, but FITS came after it,
    // so FALSE is expected here; the end of the test repeats HUGE alone to see it TRUE.
    EXPECT_EQ(is_full_general_memory(), FALSE);
    // The ".cmt" comments count only from the panel's backup folder.
    p.code = 0x47;
    for (const char* folder : {PLC_FOLDER_CARD, PLC_FOLDER_BACKUP}) {
        root.write_file(std::string(folder) + "/CMT.zb", p.bytes());
        root.write_file(std::string(folder) + "/CMT.kpx", zbfile::pattern(100, 3));
        root.write_file(std::string(folder) + "/CMT.cmt", zbfile::pattern(40000, 4));
    }
    // Both folders hold the same three files: 100 bytes of .kpx and 40000 bytes of .cmt. From the
    // card the 100 bytes fit and the download goes on; from the backup folder the .cmt file counts
    // as well and exceeds the 32 KiB.
    for (int backup : {0, 1}) {
        set_backup_location(backup);
        plc_online(0x47, MODE_PROG_REMOTE);
        choose_download("CMT");
        ASSERT_EQ(init_download_modules(), OK) << backup;
        ASSERT_EQ(check_conected_plc(), OK) << backup;
        EXPECT_EQ(plc_check_prog(), backup == 1 ? RETURN_OK : GO_DOWNLOAD) << backup;
        EXPECT_EQ(word(57), backup == 1 ? SD_CHOICE_GENEMEM_FULL : SD_CHOICE_DOWNLOAD) << backup;
    }
    set_backup_location(0);
    plc_online(0x47, MODE_PROG_REMOTE);
    choose_download("HUGE");
    ASSERT_EQ(init_download_modules(), OK);
    ASSERT_EQ(check_conected_plc(), OK);
    plc_check_prog();
    EXPECT_EQ(is_full_general_memory(), TRUE);
}

// ---- registers ---------------------------------------------------------------------------

// ---- program upload ----------------------------------------------------------------------

namespace {

// The PLC's program read: a 32-byte head, 992 bytes of system registers
// (no ZOR), a program of 3000 bytes that does not end in NOP code.
std::vector<uint8_t> upload_image() {
    // The parts add up to 32 + 992 + 3000 = 4024 bytes. Callers halve the size for the program
    // header, which gives the length in 16-bit words: 2012.
    auto image = zbfile::pattern(32, 0x90);
    auto sysreg = zbfile::pattern(992, 1);
    sysreg[814] = 0;
    sysreg[815] = 0;
    zbfile::append(image, sysreg);
    auto program = zbfile::pattern(3000, 2);
    program[2998] = 0x12;
    program[2999] = 0x34;
    zbfile::append(image, program);
    return image;
}

}  // namespace

// An upload over an existing program, chosen on the file-name entry: the old
// files move to their backup names, the steps run every fourth pass, the new
// program takes the name, and the end message asks for the backup to go.
TEST_F(SdMenuPlc, ProgramUploadOverAnOldProgramEndsWithTheBackupDeleted) {
    const auto old_program = zbfile::pattern(100, 0x33);
    put_card("PROG.zb", old_program);
    put_card("PROG.kpx", zbfile::pattern(10, 0x34));
    plc_online(0x47, MODE_PROG_REMOTE);
    const auto image = upload_image();
    sim.set_program(0, image);
    sim.set_program_header(0, {static_cast<uint16_t>(image.size() / 2)});

    put_word(59, SD_CATEGORY_PROGRAM_FROM_PLC);
    // The order counts: the folder is entered before the name is looked up in it, and the
    // overwrite mark is set before init_sd_file_write is called with a name that is already taken.
    ASSERT_EQ(cd_plc_data(), OK);
    ASSERT_EQ(is_same_plc_files("PROG"), TRUE);
    set_over_write();
    ASSERT_EQ(init_sd_file_write("PROG"), OK) << std::hex << get_sd_error_code();
    put_word(57, SD_CHOICE_OVERWRITE);
    curr_screen.screen_no = SD_SCREEN_CONFIRM;
    ASSERT_EQ(press_ok(), 1);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_COPYING);
    const WORD total = open_copy_screen();
    ASSERT_NE(total, SD_TARGET_DATANUM_REFUSED);
    // One step more than the upload's own for the backup's removal.
    EXPECT_EQ(total, get_sd_file_datanum() + 1);
    // After this call the old files must be found under their backup names, which leaves the old
    // name free for the new program and makes an undo possible.
    ASSERT_EQ(prepare_copy_sd_file(), 0);
    EXPECT_EQ(root.read_file(std::string(PLC_FOLDER_CARD) + "/BAK__000.zb"), old_program);
    EXPECT_TRUE(root.exists(std::string(PLC_FOLDER_CARD) + "/BAK__000.kpx"));

    const WORD steps = get_sd_file_datanum();
    const std::vector<int> answers = run_copy_loop();
    ASSERT_EQ(get_sd_file_datanum(), 0);
    // The count depends on how the upload divides its work, so the number of calls is derived from
    // it: one call for the first step and four for each later one.
    ASSERT_EQ(answers.size(), size_t(4 * (steps - 1) + 1));
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], i % 4 == 0 ? SD_COPY_OK : SD_COPY_NOT_COPY) << i;
    }
    const auto written = root.read_file(std::string(PLC_FOLDER_CARD) + "/PROG.zb");
    // This guards the comparison below, where end() - 3000 would be invalid for a shorter file.
    ASSERT_GT(written.size(), 3000u);
    EXPECT_EQ(std::vector<uint8_t>(written.end() - 3000, written.end()),
              std::vector<uint8_t>(image.end() - 3000, image.end()));
    WORD message = 0, sw = 0;
    get_finally_sd_copy(&message, &sw);
    // Message 3 with switch 0 differs from the usual 1 and 1: there is still work to do, namely
    // deleting the backups, which remove_rename_files carries out next.
    EXPECT_EQ(message, 3);
    EXPECT_EQ(sw, 0);
    ASSERT_EQ(remove_rename_files(), OK);
    EXPECT_FALSE(root.exists(std::string(PLC_FOLDER_CARD) + "/BAK__000.zb"));
    EXPECT_FALSE(root.exists(std::string(PLC_FOLDER_CARD) + "/BAK__000.kpx"));
    // The mark set by set_over_write is taken back here so that it does not reach a later test.
    clear_over_write();
}

// A cancel in the middle of an overwriting upload puts the old program and
// its comments back under their names and leaves no backup behind.
TEST_F(SdMenuPlc, CancellingAnOverwritingUploadPutsTheOldProgramBack) {
    const auto old_program = zbfile::pattern(100, 0x33);
    const auto old_comments = zbfile::pattern(10, 0x34);
    put_card("PROG.zb", old_program);
    put_card("PROG.kpx", old_comments);
    plc_online(0x47, MODE_PROG_REMOTE);
    const auto image = upload_image();
    sim.set_program(0, image);
    sim.set_program_header(0, {static_cast<uint16_t>(image.size() / 2)});

    put_word(59, SD_CATEGORY_PROGRAM_FROM_PLC);
    ASSERT_EQ(cd_plc_data(), OK);
    ASSERT_EQ(is_same_plc_files("PROG"), TRUE);
    set_over_write();
    ASSERT_EQ(init_sd_file_write("PROG"), OK);
    ASSERT_NE(open_copy_screen(), SD_TARGET_DATANUM_REFUSED);
    // At least two steps are needed, so that the upload is still under way after the one step made
    // below and the cancel meets a half-written file.
    ASSERT_GE(get_sd_file_datanum(), 2);
    ASSERT_EQ(prepare_copy_sd_file(), 0);
    ASSERT_EQ(copy_sd_file(1), SD_COPY_OK);

    const PLC_DEVICE dev = message_device();
    // Cancelling takes two calls. The first puts a message number in word 300 and answers 0; the
    // undo waits until custom_rep_num shows the same number, which the next line supplies in place
    // of the message part.
    EXPECT_EQ(copy_sd_cancel(&dev), 0);
    custom_rep_num = uint8_t(word(300));
    EXPECT_EQ(copy_sd_cancel(&dev), 1);
    EXPECT_EQ(root.read_file(std::string(PLC_FOLDER_CARD) + "/PROG.zb"), old_program);
    EXPECT_EQ(root.read_file(std::string(PLC_FOLDER_CARD) + "/PROG.kpx"), old_comments);
    EXPECT_FALSE(root.exists(std::string(PLC_FOLDER_CARD) + "/BAK__000.zb"));
    EXPECT_FALSE(root.exists(std::string(PLC_FOLDER_CARD) + "/BAK__000.kpx"));
    clear_over_write();
}

TEST_F(SdMenuPlc, RegisterUploadStepsOnEveryCallAndEndsWithItsMessage) {
    limited_plc();
    // A value that stands out in D0, so that its row can be recognised in the file text below.
    sim.set_word(zbsim::DATA_D, 0, 0xA5A5);
    ASSERT_NO_FATAL_FAILURE(set_up_register_upload("REGS"));
    clear_over_write();
    ASSERT_EQ(prepare_copy_sd_file(), 0);
    EXPECT_EQ(open_copy_screen(), 9);
    EXPECT_EQ(get_sd_file_datanum(), 9);
    // Every call is a step: each one asks the PLC.
    size_t reads = sim.requests().size();
    std::vector<int> answers;
    for (int i = 0; i < 100000 && get_sd_file_datanum() > 0; ++i) {
        answers.push_back(copy_sd_file(i == 0 ? 1 : 0));
        ASSERT_NE(answers.back(), SD_COPY_NG);
        // The call that uses up the last step is left out, as it closes the file and need not ask
        // the PLC.
        if (get_sd_file_datanum() > 0) {
            EXPECT_GT(sim.requests().size(), reads) << "call " << i;
        }
        reads = sim.requests().size();
    }
    // A finished row answers SD_COPY_OK: rows 0-7 (row 8 ends the file).
    EXPECT_EQ(std::count(answers.begin(), answers.end(), SD_COPY_OK), 8);
    // The first row takes more than one call, so the first answer is not yet a finished row.
    EXPECT_EQ(answers.front(), SD_COPY_NOT_COPY);
    const auto bytes = root.read_file(std::string(PLC_FOLDER_CARD) + "/REGS.rg");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 3), "80\n");
    // The expected line carries the row number 04, the first and last address of a 256-word
    // portion, and then the values, beginning with the one put into D0.
    EXPECT_NE(text.find("\n04,00000,00255,A5A5"), std::string::npos);
    WORD message = 0, sw = 0;
    get_finally_sd_copy(&message, &sw);
    EXPECT_EQ(message, 1);
    EXPECT_EQ(sw, 1);
}

TEST_F(SdMenuPlc, CancellingARegisterUploadShowsItsMessageThenDeletesTheFile) {
    limited_plc();
    ASSERT_NO_FATAL_FAILURE(set_up_register_upload("HALF"));
    clear_over_write();
    EXPECT_EQ(open_copy_screen(), 9);
    // Two hundred calls leave the upload unfinished but with its file already on the card. The
    // comparison passes 1 on the first call and 0 afterwards.
    for (int i = 0; i < 200; ++i) ASSERT_NE(copy_sd_file(i == 0), SD_COPY_NG);
    ASSERT_TRUE(root.exists(std::string(PLC_FOLDER_CARD) + "/HALF.rg"));
    const PLC_DEVICE dev = message_device();
    // This request belongs to the cancel. The count is taken beforehand so that the end of the
    // test can show it was sent exactly once, although copy_sd_cancel is called three times.
    const size_t aborts = requests_of("#RCCR00000002");
    EXPECT_EQ(copy_sd_cancel(&dev), 0);
    EXPECT_EQ(word(300), 4);
    // The value 255 stands for no message drawn yet. The cancel sets it itself, so an old number
    // cannot be mistaken for its own message.
    EXPECT_EQ(custom_rep_num, 255);
    // Until the message part has drawn the message, nothing is undone.
    EXPECT_EQ(copy_sd_cancel(&dev), 0);
    EXPECT_TRUE(root.exists(std::string(PLC_FOLDER_CARD) + "/HALF.rg"));
    custom_rep_num = 4;
    EXPECT_EQ(copy_sd_cancel(&dev), 1);
    EXPECT_FALSE(root.exists(std::string(PLC_FOLDER_CARD) + "/HALF.rg"));
    EXPECT_EQ(requests_of("#RCCR00000002"), aborts + 1);
}

TEST_F(SdMenuPlc, TransfersToThePanelOrThePlcCancelAtOnceWithNothingToUndo) {
    root.write_text(std::string(PLC_FOLDER_CARD) + "/KEEP.rg", "80\n");
    const PLC_DEVICE dev = message_device();
    for (WORD category : {SD_CATEGORY_TO_PANEL, SD_CATEGORY_PLC_DOWNLOAD, SD_CATEGORY_REGISTER_DOWNLOAD}) {
        put_word(59, category);
        put_word(300, 0);
        // With 255 in place, a cancel that waited for a message would answer 0. These categories
        // answer 1 on the first call and leave word 300 at 0.
        custom_rep_num = 255;
        EXPECT_EQ(copy_sd_cancel(&dev), 1) << category;
        EXPECT_EQ(word(300), 0) << category;
    }
    EXPECT_TRUE(root.exists(std::string(PLC_FOLDER_CARD) + "/KEEP.rg"));
}

TEST_F(SdMenuPlc, AFailedRegisterStepIsNgAndItsFileIsUndone) {
    limited_plc();
    silence_moves_clock(SD_PLC_TIMEOUT_MS + 1);
    ASSERT_NO_FATAL_FAILURE(set_up_register_upload("LOST"));
    clear_over_write();
    EXPECT_EQ(open_copy_screen(), 9);
    EXPECT_EQ(copy_sd_file(1), SD_COPY_NOT_COPY);
    zbsim::Fault f;
    f.silence = true;
    // The fault is queued after a good first step, so it meets the request of the next one and the
    // failure falls in the middle of a row.
    sim.push_fault(f);
    EXPECT_EQ(copy_sd_file(0), SD_COPY_NG);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_PLC_TIMEOUT);
    // The failed step leaves its file behind; removing it is a separate call, made here directly.
    EXPECT_EQ(del_sd_copying(), 0);
    EXPECT_FALSE(root.exists(std::string(PLC_FOLDER_CARD) + "/LOST.rg"));
}

TEST_F(SdMenuPlc, RegisterDownloadWritesTheFileBackOneStepPerCall) {
    limited_plc();
    sim.set_word(zbsim::RELAY_Y, 5, 0x0102);
    sim.set_word(zbsim::DATA_D, 1000, 0x090A);
    ASSERT_NO_FATAL_FAILURE(set_up_register_upload("SAVED"));
    EXPECT_EQ(open_copy_screen(), 9);
    const std::vector<int> saved = run_copy_loop();
    ASSERT_EQ(std::count(saved.begin(), saved.end(), SD_COPY_NG), 0);
    // Both words are cleared after the upload, so the values checked at the end can have come from
    // nowhere but the file.
    sim.set_word(zbsim::RELAY_Y, 5, 0);
    sim.set_word(zbsim::DATA_D, 1000, 0);

    ASSERT_NO_FATAL_FAILURE(set_up_register_download("SAVED"));
    EXPECT_EQ(open_copy_screen(), 8);
    size_t writes = requests_of("#W");
    std::vector<int> answers;
    for (int i = 0; i < 100000 && get_sd_file_datanum() > 0; ++i) {
        answers.push_back(copy_sd_file(i == 0 ? 1 : 0));
        ASSERT_NE(answers.back(), SD_COPY_NG);
        // Every call of a row with lines writes one of them.
        EXPECT_LE(requests_of("#W"), writes + 1) << "call " << i;
        writes = requests_of("#W");
    }
    // Rows 1-7 of the table are written back: a row started answers
    // SD_COPY_OK (rows 2, 3, 4, 6, 7 here; row 5 has no line).
    EXPECT_EQ(std::count(answers.begin(), answers.end(), SD_COPY_OK), 5);
    EXPECT_EQ(sim.get_word(zbsim::RELAY_Y, 5), 0x0102);
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 1000), 0x090A);
    WORD message = 0, sw = 0;
    get_finally_sd_copy(&message, &sw);
    EXPECT_EQ(message, 1);
    EXPECT_EQ(sw, 1);
}

TEST_F(SdMenuPlc, RegisterButtonsGoToTheCopyScreen) {
    put_word(59, SD_CATEGORY_REGISTER_DOWNLOAD);
    put_word(57, SD_CHOICE_OVERWRITE);
    curr_screen.screen_no = SD_SCREEN_CONFIRM;
    EXPECT_EQ(press_ok(), 1);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_COPYING);
    put_word(59, SD_CATEGORY_REGISTER_FROM_PLC);
    // Choices 0 and 1 start the copy. Choice 2 leaves the confirmation in place, yet the press
    // still answers 1, so the screen has to be checked as well.
    for (WORD choice : {WORD(0), WORD(1), WORD(2)}) {
        put_word(57, choice);
        curr_screen.screen_no = SD_SCREEN_CONFIRM;
        EXPECT_EQ(press_ok(), 1);
        EXPECT_EQ(curr_screen.screen_no, choice < 2 ? SD_SCREEN_COPYING : SD_SCREEN_CONFIRM) << choice;
    }
}

// A locked password comes before the choice: choice 1 would start the copy but leads to the
// password entry first. Choice 12 goes back to the menu and 5 changes nothing.
TEST_F(SdMenuPlc, UploadButtonFollowsThePasswordAndTheChoice) {
    put_word(59, SD_CATEGORY_PROGRAM_FROM_PLC);
    struct Case {
        PLC_PASSWORD pass;
        WORD choice;
        uint16_t screen;
    } cases[] = {
        {LOCKED_4DIGIT_PLC_PASS, 1, SD_SCREEN_PLC_PASS_4DIGIT},
        {NOTHING_PLC_PASS, 1, SD_SCREEN_COPYING},
        {NOTHING_PLC_PASS, 12, get_sd_menu_return_screen()},
        {NOTHING_PLC_PASS, 5, SD_SCREEN_CONFIRM},
    };
    for (const Case& c : cases) {
        g_plc_pass = c.pass;
        put_word(57, c.choice);
        curr_screen.screen_no = SD_SCREEN_CONFIRM;
        EXPECT_EQ(press_ok(), 1);
        EXPECT_EQ(curr_screen.screen_no, c.screen) << c.choice;
    }
}

TEST_F(SdMenuPlc, TheBackupFolderRefusesANewFileAt64) {
    set_backup_location(1);
    // Registers and programs share the folder and are counted apart: 126 files are there, yet
    // neither list has reached 64.
    for (int i = 0; i < 63; ++i) {
        root.write_text(std::string(PLC_FOLDER_BACKUP) + "/R" + std::to_string(i) + ".rg", "80\n");
        root.write_file(std::string(PLC_FOLDER_BACKUP) + "/P" + std::to_string(i) + ".zb", ZbProgram{}.bytes());
    }
    ASSERT_EQ(cd_plc_data(), OK);
    EXPECT_EQ(is_sd_register_list_max(), FALSE);
    // Asking whether the register list is full also loads it, which is why list_num can be checked
    // without a separate load.
    EXPECT_EQ(sd_list->list_num, 63);
    root.write_text(std::string(PLC_FOLDER_BACKUP) + "/R63.rg", "80\n");
    EXPECT_EQ(is_sd_register_list_max(), TRUE);
    // The 64th register file fills the register list and leaves the program list at 63.
    EXPECT_EQ(is_sd_plc_list_max(), FALSE);
    root.write_file(std::string(PLC_FOLDER_BACKUP) + "/P63.zb", ZbProgram{}.bytes());
    EXPECT_EQ(is_sd_plc_list_max(), TRUE);
    ASSERT_EQ(load_sd_register_list(), OK);
    EXPECT_EQ(sd_list->list_num, 64);
}

TEST_F(SdMenuPlc, ACopyToThePanelEndsWithItsDriverAndTheRestartMarked) {
    put_word(59, SD_CATEGORY_TO_PANEL);
    set_updated_flag(0);
    complete_copy_sd_file();
    EXPECT_EQ(get_updated_flag(), 1);
    // The shipped ZB driver of the project is slot 0's.
    EXPECT_EQ(get_plc_drv_model_idx(uint8_t(0)), 6);
    // Other operations reload nothing.
    for (WORD category : {SD_CATEGORY_TO_CARD, SD_CATEGORY_PLC_DOWNLOAD, SD_CATEGORY_REGISTER_FROM_PLC}) {
        put_word(59, category);
        set_updated_flag(0);
        complete_copy_sd_file();
        EXPECT_EQ(get_updated_flag(), 0) << category;
    }
}

// ---- deleting ----------------------------------------------------------------------------

TEST_F(SdMenuPlc, DeletingShowsItsMessagesAndReturnsToTheMenu) {
    struct Case {
        const char* what;
        WORD category;
        int backup;
        const char* folder;
        // Files are named in the order they are created. For the screen-data folder the file
        // inside comes first, which creates "OLD" as a folder; the exists check then keeps "OLD"
        // from being written as a plain file.
        std::vector<std::string> files;
        uchar kind;
        // Zero stands for the menu's usual return screen, which is looked up when the check is
        // made.
        uint16_t screen;
    } cases[] = {
        {"register file on the card", SD_CATEGORY_DELETE_REGISTER, 0, PLC_FOLDER_CARD, {"OLD.rg"}, 0, 0},
        {"program on the card", SD_CATEGORY_DELETE, 0, PLC_FOLDER_CARD, {"OLD.zb", "OLD.kpx"}, 0, 0},
        {"program in the panel", SD_CATEGORY_DELETE_PROGRAM, 1, PLC_FOLDER_BACKUP, {"OLD.zb"}, 0,
         SD_SCREEN_BACKUP_MENU},
        {"screen-data folder", SD_CATEGORY_DELETE_ZB, 0, "/mnt/card/qv_data", {"OLD/02-04-00000000", "OLD"}, 0, 0},
    };
    for (const Case& c : cases) {
        set_backup_location(c.backup);
        for (const auto& f : c.files) {
            if (!root.exists(std::string(c.folder) + "/" + f)) root.write_text(std::string(c.folder) + "/" + f, "x");
        }
        // This neighbour must outlive the deletion, to show that the delete takes just the chosen
        // name.
        root.write_text(std::string(c.folder) + "/KEEP.rg", "x");
        put_word(59, c.category);
        put_name("OLD");
        set_sd_target_filetype(c.kind);
        copy_select_file();  // no row chosen: nothing taken
        // The row taken resets the sequence.
        sd_list->list_num = 1;
        std::snprintf(reinterpret_cast<char*>(sd_list->list[0]), SD_LIST_NAME_BYTES, "OLD");
        sd_list->file_type[0] = c.kind;
        set_sd_targetpos(0);
        ASSERT_EQ(copy_select_file(), TOUCH_COPY_OK) << c.what;
        EXPECT_EQ(word(57), SD_CHOICE_DELETE);
        EXPECT_EQ(name_word().substr(0, 3), "OLD");
        EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_CONFIRM);
        // The presses run as follows: the first shows message 4, the second waits, the third sees
        // it drawn but leaves the files, the fourth deletes and shows message 5, the fifth waits,
        // and the sixth answers 1. A seventh leaves the screen.
        EXPECT_EQ(press_ok(), 0) << c.what;
        EXPECT_EQ(word(300), 4);
        EXPECT_EQ(press_ok(), 0) << "waits for the message";
        custom_rep_num = 4;
        EXPECT_EQ(press_ok(), 0);
        // The files must still be there at this point, since the deletion comes one press after
        // the message has been seen as drawn.
        for (const auto& f : c.files) EXPECT_TRUE(root.exists(std::string(c.folder) + "/" + f)) << c.what << f;
        EXPECT_EQ(press_ok(), 0);
        EXPECT_EQ(word(300), 5);
        for (const auto& f : c.files) EXPECT_FALSE(root.exists(std::string(c.folder) + "/" + f)) << c.what << f;
        EXPECT_TRUE(root.exists(std::string(c.folder) + "/KEEP.rg"));
        EXPECT_EQ(press_ok(), 0) << "waits for the message";
        custom_rep_num = 5;
        EXPECT_EQ(press_ok(), 1);
        // The next OK leaves.
        EXPECT_EQ(press_ok(), 1);
        EXPECT_EQ(curr_screen.screen_no, c.screen != 0 ? c.screen : get_sd_menu_return_screen()) << c.what;
    }
}

TEST_F(SdMenuPlc, DeletingAMissingFileFails) {
    put_word(59, SD_CATEGORY_DELETE_REGISTER);
    put_name("NONE");
    sd_list->list_num = 1;
    std::snprintf(reinterpret_cast<char*>(sd_list->list[0]), SD_LIST_NAME_BYTES, "NONE");
    set_sd_targetpos(0);
    ASSERT_EQ(copy_select_file(), TOUCH_COPY_OK);
    EXPECT_EQ(press_ok(), 0);
    custom_rep_num = 4;
    EXPECT_EQ(press_ok(), 0);
    // The missing file is noticed at the deletion itself, so the message and the wait go by as
    // usual and the third press is the one that fails.
    EXPECT_EQ(press_ok(), 2);
    EXPECT_NE(get_sd_error_code(), 0);
}

TEST_F(SdMenuPlc, TakingADownloadRowShowsItsNameRightAligned) {
    put_word(59, SD_CATEGORY_PLC_DOWNLOAD);
    sd_list->list_num = 1;
    std::snprintf(reinterpret_cast<char*>(sd_list->list[0]), SD_LIST_NAME_BYTES, "AB");
    set_sd_targetpos(0);
    // A value other than 0 is put in so that the reset made by taking a row can be seen.
    sd_menu_status = 3;
    ASSERT_EQ(copy_select_file(), TOUCH_COPY_OK);
    // The field has 16 characters, so "AB" is preceded by 14 spaces. The padding is for display;
    // the target file name checked below stays without it.
    EXPECT_EQ(name_word(), std::string(14, ' ') + "AB");
    EXPECT_EQ(word(57), SD_CHOICE_DOWNLOAD);
    EXPECT_EQ(word(58), 1);
    EXPECT_EQ(sd_menu_status, 0);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_CONFIRM);
    EXPECT_EQ(get_sd_list_tailidx(), -1);
    EXPECT_STREQ(get_sd_target_filename(), "AB");
    // Nothing chosen: nothing taken.
    EXPECT_EQ(copy_select_file(), TOUCH_COPY_NG);
}

}  // namespace
