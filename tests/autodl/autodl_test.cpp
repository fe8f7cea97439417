// The automatic download from the card against the ZB PLC simulator: what
// a card with "AUTO_DL.txt" starts (status, start-up error, names, the FTP
// flag, the confirmation screen), the confirmation screen's devices, its
// OK and escape keys, and the step after each transfer with its 1000 ms
// wait on the injected timer clock.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "drivers/plc_driver.h"
#include "firmware/emmc_image.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"
#include "scan/data_input.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_datapart_complete.h"
#include "sdcard/sd_autocopy.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_operate.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_file.h"
#include "sdplc/sdplc_fixture.h"
#include "support/internal_areas.h"
#include "support/zb_program_file.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/set_screen.h"

namespace {

// Calls recorded by the wrapped functions below, in the order they were made. SetUp empties it,
// and tests that run several cases clear it before each one, so a comparison with a whole vector
// proves both that the expected call was made and that no other recorded call was.
std::vector<std::string> trace;

// Formats a label and a value with at least four upper-case hex digits, for example "screen
// 0xE01B". The expected strings in the tests depend on this exact form; snprintf cuts a text that
// would not fit the 40 bytes.
std::string hex(const char* what, unsigned v) {
    char b[40];
    std::snprintf(b, sizeof b, "%s 0x%04X", what, v);
    return b;
}

}  // namespace

// The sequence's exits out of the test program: recorded instead.
extern "C" void __wrap_restart(int) { trace.push_back("restart"); }
// Stands in for set_change_menu through the linker's wrap naming and reports success with 0. Mode
// 101 with screen 0xE01B is recorded as "menu 101 screen 0xE01B", one entry for both arguments.
extern "C" int __wrap_set_change_menu(RUN_MODE mode, uint16_t scr) {
    trace.push_back("menu " + std::to_string(int(mode)) + " " + hex("screen", scr));
    return 0;
}
// Records without the word "menu", so a test can tell a plain screen change from a menu change to
// the same screen number.
extern "C" int __wrap_set_change_screen(uint16_t scr) {
    trace.push_back(hex("screen", scr));
    return 0;
}

namespace {

using sdplc_test::api_status_text;

// The first argument of every system-menu device read and write in these tests.
constexpr int WORDS = 0xAF;
// Looked up below the fixture's root folder, not on the machine that runs the test.
constexpr const char* FTP_FLAG = "/usr/local/ftp_transfer_prohibited_flg.dat";
// The PLC's mode byte: bit 0 RUN, bit 7 the mode may be changed remotely.
constexpr uint8_t RUN_REMOTE = 0x81;
// PROG with the remote bit set: bit 0 is clear, so the PLC is stopped, yet a switch to RUN is
// accepted.
constexpr uint8_t PROG_REMOTE = 0x80;
// RUN with bit 7 clear: the PLC runs and its mode cannot be changed from the panel.
constexpr uint8_t RUN_LOCAL = 0x01;

// A configuration file titled "LINE" whose model byte (at 24 plus the
// title's length) is `model_code`.
std::vector<uint8_t> config_file(uint8_t model_code) {
    // The title length 4 goes to byte 22 and the title to bytes 23 to 26. The model byte then
    // lands at 24 + 4 = 28, so a title of another length would have to move it as well.
    std::vector<uint8_t> b(120, 0);
    b[22] = 4;
    std::memcpy(&b[23], "LINE", 4);
    b[28] = model_code;
    return b;
}

// Fixture that joins the PLC simulator with a mounted test card and freshly initialised panel
// state. Tests lay out files on the card, set the mode byte the PLC reports, call the sequence,
// then read its status, the system-menu words and the recorded exits.
class AutoDl : public SdPlcSim {
protected:
    std::optional<sdplc_test::TickStandIn> tick;

    void SetUp() override {
        SdPlcSim::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be checked here before anything is built on it.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        exit_mmap();
        ASSERT_EQ(init_mmap(), OK);
        // The panel-internal areas registered as the start-up does, so that
        // the system-menu devices hold values.
        ASSERT_NO_FATAL_FAILURE(register_internal_areas());
        ASSERT_NO_FATAL_FAILURE(sdplc_test::mount_test_card());
        is_initialized_sd = TRUE;
        // The folder of FTP_FLAG has to exist before the sequence can create the flag in it.
        std::filesystem::create_directories(root.path("/usr/local"));
        init_aes_fix_key();
        init_sd_plc_autocopy();
        // The error table and the alarm bits are globals that outlive a test. Left over from an
        // earlier one, they would make sd_error_raised() true before the sequence has done
        // anything.
        std::memset(err_code_table, 0, sizeof err_code_table);
        alarming_error = 0;
        is_sd_function_running = FALSE;
        g_plc_pass = NOTHING_PLC_PASS;
        trace.clear();
        tick.emplace();
        // By default the PLC reports that it runs and accepts a remote mode change. Tests that
        // need a refusal or a stopped PLC replace this answer.
        sim.set_ext_status(api_status_text(0x47, RUN_REMOTE));
    }
    void TearDown() override {
        tick.reset();
        init_sd_plc_autocopy();
        sd_exist_status = SD_STATUS_NO_CARD;
        init_sd_file();
        SdPlcSim::TearDown();
        init_device_work();
        init_read_device();
        init_read_denbun();
        exit_mmap();
    }

public:
    // ---- the card (the case tables' layouts call these) ----
    void instructions(const std::string& text) { root.write_text(AUTOCOPY_FILE, text); }
    // Writes a default valid program. The name is given without ".zb", which is also the form
    // get_autocopy_zb_name() is expected to return.
    void program(const std::string& name) {
        root.write_file(std::string(PLC_FOLDER_CARD) + "/" + name + ".zb", zbfile::ZbProgram{}.bytes());
    }
    // A project is a folder holding AUTOEXEC.ZB0H. The folder's name, not the file's, is what the
    // sequence reports as the program name.
    void project(const std::string& name) {
        root.write_file(std::string(PLC_FOLDER_CARD) + "/" + name + "/AUTOEXEC.ZB0H", zbfile::ZbProject{}.bytes());
    }
    // Writes one configuration file, which is enough for the folder to count as screen data. The
    // default model code is this panel's own; passing another makes the folder one that has to be
    // refused.
    void screens(const std::string& name, uint8_t model_code = model::zef_code) {
        root.write_file("/mnt/card/qv_data/" + name + "/02-04-00000000", config_file(model_code));
    }
    void put_text(const std::string& path, const std::string& text) { root.write_text(path, text); }
    void make_folder(const std::string& path) { std::filesystem::create_directories(root.path(path)); }
    // Returns the card to a state without programs, screens or instructions. The FTP flag is
    // removed too, although it is not on the card, so that each case has to create it anew.
    // Removing a path that does not exist is no error here.
    void empty_card() {
        for (const char* dir : {"/mnt/card/plc_data", "/mnt/card/qv_data"}) std::filesystem::remove_all(root.path(dir));
        std::filesystem::remove(root.path(AUTOCOPY_FILE));
        std::filesystem::remove(root.path(FTP_FLAG));
    }
protected:
    // A sequence in `status` whose instruction file said `text`.
    void in_status(AUTOCOPY_STATUS status, const std::string& text) {
        // Reaches a status without examining the card: the instruction file is written and loaded,
        // then the status is forced. Since no search takes place, no names are found, and a test
        // that needs the screen-data name calls set_autocopy_qv_name() itself.
        instructions(text);
        ASSERT_EQ(load_autocopy_file(), 0);
        set_autocopy_status(status);
    }

    // ---- the devices ----
    static uint16_t word(uint32_t addr) {
        // Preset to a value that no test expects, so a read that stores nothing shows up as a
        // mismatch instead of passing as 0.
        uint16_t v = 0xFFFF;
        get_dev_sysmenu(WORDS, addr, 2, 1, &v);
        return v;
    }
    static void set_word(uint32_t addr, uint16_t v) { set_dev_sysmenu(WORDS, addr, 2, 1, &v); }
    // Reads the 16 bytes of words 80 to 87. The 17th byte of the buffer is never written and stays
    // zero, so a name of the full 16 characters is still terminated.
    static std::string name_words() {
        char text[17] = {};
        get_dev_sysmenu(WORDS, 80, 16, 5, text);
        return text;
    }
    // Tests only the alarm bit of the SD error class; the code itself is in
    // err_code_table[ERR_CLASS_SD] and is compared separately.
    static bool sd_error_raised() { return (alarming_error & word_mask_pattern[ERR_CLASS_SD]) != 0; }

    // The driver the panel runs is another maker's for as long as it lives.
    struct OtherDriver {
        // A copy of the current driver with only its model changed. The driver table points into
        // this object while it lives, so it must stay where it was built: copying or moving it
        // would leave the table with the old address.
        PLC_DRIVER other{};
        const PLC_DRIVER* saved;
        OtherDriver() : saved(plc_driver_info[plc_drv_idx]) {
            other = *saved;
            other.plc_model[0] = PLC_DRV_MODEL_MELQ;
            plc_driver_info[plc_drv_idx] = &other;
        }
        // Puts the original entry back before the storage of the copy disappears, also when a
        // scope is left early.
        ~OtherDriver() { plc_driver_info[plc_drv_idx] = saved; }
    };
};

// ---- the examination of a card ----------------------------------------------------------------

TEST_F(AutoDl, ExaminationOfCardsGivesTheStatusAndTheStartUpError) {
    // A model code that is certain to differ from this panel's: 49 when the panel's own is 73,
    // otherwise 73.
    const uint8_t other_model = model::zef_code == 73 ? 49 : 73;
    // One card layout with the expected outcome. The names are checked in error cases too, because
    // a program found before the failure stays recorded.
    struct Case {
        const char* what;
        std::string text;
        std::function<void(AutoDl&)> layout;
        bool zb_driver;
        AUTOCOPY_STATUS status;
        uint16_t error;
        const char* zb_name;
        const char* qv_name;
    };
    const auto nothing = [](AutoDl&) {};
    const Case cases[] = {
        {"one program file", ";AUTO_DL=1\n", [](AutoDl& t) { t.program("PROG1"); }, true, AUTOCOPY_STAT_DL_RUN_PRO, 0,
         "PROG1", ""},
        {"one project folder", ";AUTO_DL=1\n", [](AutoDl& t) { t.project("PJ"); }, true, AUTOCOPY_STAT_DL_RUN_PRO, 0,
         "PJ", ""},
        {"two program files", ";AUTO_DL=1\n",
         [](AutoDl& t) {
             // Each file alone would be a good target; it is their number that makes the choice
             // ambiguous and gives the target error with no name recorded.
             t.program("A");
             t.program("B");
         },
         true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_TARGET, "", ""},
        {"a program file and a project folder", ";AUTO_DL=1\n",
         [](AutoDl& t) {
             t.program("A");
             t.project("PJ");
         },
         true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_TARGET, "", ""},
        // A name of 20 characters with ".zb" is too long to be taken, yet
        // it is a second program on the card.
        {"a program file beside one with a long name", ";AUTO_DL=1\n",
         [](AutoDl& t) {
             t.program("A");
             t.program("ABCDEFGHIJKLMNOPQ");
         },
         true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_TARGET, "", ""},
        {"only a program file with a long name", ";AUTO_DL=1\n",
         [](AutoDl& t) { t.program("ABCDEFGHIJKLMNOPQRSTUVWXYZ"); }, true, AUTOCOPY_STAT_ERROR,
         SD_ERR_AUTODL_TARGET, "", ""},
        {"a program file with a 16-character name", ";AUTO_DL=1\n",
         [](AutoDl& t) { t.program("ABCDEFGHIJKLMNOP"); }, true, AUTOCOPY_STAT_DL_RUN_PRO, 0, "ABCDEFGHIJKLMNOP",
         ""},
        {"no program folder", ";AUTO_DL=1\n", nothing, true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_TARGET, "", ""},
        {"only a broken program file", ";AUTO_DL=1\n",
         [](AutoDl& t) { t.put_text("/mnt/card/plc_data/BAD.zb", "not a program"); }, true,
         AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_TARGET, "", ""},
        {"another maker's driver", ";AUTO_DL=1\n", [](AutoDl& t) { t.program("PROG1"); }, false, AUTOCOPY_STAT_ERROR,
         SD_ERR_AUTODL_DRIVER, "PROG1", ""},
        {"one screen-data folder", ";QV_SCR=1\n", [](AutoDl& t) { t.screens("PROJ"); }, true, AUTOCOPY_STAT_SCR_CP,
         0, "", "PROJ"},
        {"screens of another model only", ";QV_SCR=1\n", [=](AutoDl& t) { t.screens("PROJ", other_model); }, true,
         AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_SCREEN_DATA, "", ""},
        {"two screen-data folders", ";QV_SCR=1\n",
         [](AutoDl& t) {
             t.screens("ONE");
             t.screens("TWO");
         },
         true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_TARGET, "", ""},
        {"a backup folder beside the screens", ";QV_SCR=1\n",
         [](AutoDl& t) {
             // The folder named BAK__001 holds the same valid configuration as ONE, so only its
             // name can keep it from counting as a second folder.
             t.screens("ONE");
             t.screens("BAK__001");
         },
         true, AUTOCOPY_STAT_SCR_CP, 0, "", "ONE"},
        {"no screen-data folder", ";QV_SCR=1\n", nothing, true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_TARGET, "", ""},
        {"an empty screen-data folder", ";QV_SCR=1\n",
         [](AutoDl& t) { t.make_folder("/mnt/card/qv_data"); }, true,
         AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_TARGET, "", ""},
        {"program and screens", ";AUTO_DL=1\n;PRO_RUN=0\n;QV_SCR=1\n",
         [](AutoDl& t) {
             t.program("PROG1");
             t.screens("PROJ");
         },
         true, AUTOCOPY_STAT_DL_RUN_PRO, 0, "PROG1", "PROJ"},
        {"program fails: screens not searched", ";AUTO_DL=1\n;QV_SCR=1\n",
         [](AutoDl& t) {
             // The screens are valid and would be found if they were searched. The empty screen
             // name expected below shows that the program error ended the examination first.
             t.program("A");
             t.program("B");
             t.screens("PROJ");
         },
         true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_TARGET, "", ""},
        {"program good, screens refused", ";AUTO_DL=1\n;QV_SCR=1\n",
         [=](AutoDl& t) {
             // The program is searched first and found, so its name remains although the screens
             // then turn the status into an error.
             t.program("PROG1");
             t.screens("PROJ", other_model);
         },
         true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_SCREEN_DATA, "PROG1", ""},
        {"invalid content", ";AUTO_DL=1\n;AUTO_DL=1\n", nothing, true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_CONTENT, "",
         ""},
        {"empty file", "", nothing, true, AUTOCOPY_STAT_ERROR, SD_ERR_AUTODL_READ, "", ""},
    };
    for (const Case& c : cases) {
        empty_card();
        // Besides clearing the status and names, this permits another examination. Without it the
        // second case would get -1 from automatic_download() and see the results of the first.
        init_sd_plc_autocopy();
        trace.clear();
        instructions(c.text);
        c.layout(*this);
        {
            // The scope ends before the results are read, so the replaced driver is in the table
            // only during the examination itself.
            std::optional<OtherDriver> other;
            if (!c.zb_driver) other.emplace();
            // The result 0 means that the card was examined, not that it was good: the error cases
            // return it as well. The outcome is in the status and the error code.
            EXPECT_EQ(automatic_download(), 0) << c.what;
        }
        EXPECT_EQ(get_autocopy_status(), c.status) << c.what;
        EXPECT_EQ(get_occured_auto_error(), c.error) << c.what;
        EXPECT_STREQ(get_autocopy_zb_name(), c.zb_name) << c.what;
        EXPECT_STREQ(get_autocopy_qv_name(), c.qv_name) << c.what;
        // Good and bad cards open the same screen through one menu change; what it shows is
        // decided later from the status.
        EXPECT_EQ(trace, std::vector<std::string>{"menu 101 screen 0xE01B"}) << c.what;
        // QV310 and QV320 keep FTP transfers off until the restart.
        EXPECT_EQ(root.exists(FTP_FLAG), PANEL_MODEL != MODEL_QV350) << c.what;
    }
}

TEST_F(AutoDl, AProgramFileIsTheDownloadTargetOfItsType) {
    instructions(";AUTO_DL=1\n");
    project("PJ");
    ASSERT_EQ(automatic_download(), 0);
    EXPECT_EQ(get_sd_target_filetype(), PLC_LIST_KIND_PROJECT);
    // PJ has to go before PROG1 is added, since a project folder and a program file together are
    // refused as two targets.
    empty_card();
    init_sd_plc_autocopy();
    instructions(";AUTO_DL=1\n");
    program("PROG1");
    ASSERT_EQ(automatic_download(), 0);
    EXPECT_EQ(get_sd_target_filetype(), PLC_LIST_KIND_PROGRAM);
}

TEST_F(AutoDl, ACardWithoutInstructionsLeavesThePanelAlone) {
    program("PROG1");
    // A card without the instruction file also returns 0, so the absence of any action has to be
    // read from the status, the trace and the flag file.
    EXPECT_EQ(automatic_download(), 0);
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_NONE);
    EXPECT_FALSE(is_auto_download_status());
    EXPECT_TRUE(trace.empty());
    EXPECT_FALSE(root.exists(FTP_FLAG));
}

TEST_F(AutoDl, TheCardIsExaminedOncePerInitialisation) {
    instructions(";AUTO_DL=1\n");
    program("PROG1");
    EXPECT_EQ(automatic_download(), 0);
    // The second call is refused although the card is unchanged, and the trace still has one
    // entry: the screen is not opened again.
    EXPECT_EQ(automatic_download(), -1);
    EXPECT_EQ(trace.size(), 1u);
    // A new insertion initialises the card again: examined again.
    init_sd_plc_autocopy();
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_NONE);
    EXPECT_EQ(automatic_download(), 0);
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_DL_RUN_PRO);
}

TEST_F(AutoDl, ACardPresentSincePowerOnIsExaminedOnlyWithItsInstructionFile) {
    // Without the file the card is left alone: the backup location stays.
    program("PROG1");
    // A value that an examination would replace. Finding 1 again after the call proves that the
    // card was not touched, which the result -1 alone would not.
    set_backup_location(1);
    EXPECT_EQ(automatic_download_at_power_on(), -1);
    EXPECT_EQ(get_backup_location(), 1);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(automatic_download_at_power_on(), -1);
    // With it, once per initialisation of the card, as after an insertion.
    init_sd_plc_autocopy();
    instructions(";AUTO_DL=1\n");
    EXPECT_EQ(automatic_download_at_power_on(), 0);
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_DL_RUN_PRO);
    EXPECT_EQ(trace, std::vector<std::string>{"menu 101 screen 0xE01B"});
    EXPECT_EQ(automatic_download_at_power_on(), -1);
    // The examination at power-on and the one after an insertion share the same once-only mark, so
    // after the first has run the other returns -1 too.
    EXPECT_EQ(automatic_download(), -1);
    EXPECT_EQ(trace.size(), 1u);
}

// ---- the confirmation screen ------------------------------------------------------------------

TEST_F(AutoDl, TheConfirmationScreenShowsEachQuestion) {
    // The values the screen's words must have for one status. Where a question leaves a word
    // alone, the expected value is the marker written before the screen is opened.
    struct Case {
        AUTOCOPY_STATUS status;
        uint16_t kind;       // word 56
        int show_name;       // bit 17
        const char* name;    // words 80-87
        uint16_t firmware;   // word 55
        BOOL running;        // an SD operation runs
    };
    const Case cases[] = {
        {AUTOCOPY_STAT_DL_RUN_PRO, 0, 1, "PROG1", 0, TRUE},
        {AUTOCOPY_STAT_PRO_RUN, 1, 0, "untouched", 7, FALSE},
        {AUTOCOPY_STAT_SCR_CP, 2, 1, "PROJ", 1, TRUE},
        {AUTOCOPY_STAT_ERROR, 3, 0, "untouched", 0, TRUE},
    };
    // Both instructions are given so that one examination fills in the program name and the
    // screen-data name, which the loop then shows in turn.
    instructions(";AUTO_DL=1\n;QV_SCR=1\n");
    program("PROG1");
    screens("PROJ");
    ASSERT_EQ(automatic_download(), 0);
    ASSERT_EQ(get_autocopy_status(), AUTOCOPY_STAT_DL_RUN_PRO);
    // The examination succeeded and left no error, so the code for the error case is supplied by
    // hand.
    set_occured_auto_error(SD_ERR_AUTODL_TARGET);
    for (const Case& c : cases) {
        // Nine letters and seven zeros make exactly the 16 bytes of words 80 to 87, so nothing of
        // an earlier case's name survives behind the marker.
        set_dev_sysmenu(WORDS, 80, 16, 5, "untouched\0\0\0\0\0\0\0");
        // Markers that differ from what an opened screen writes. Word 55 still holding 7 on the
        // run question shows that it was not written there, while word 57 has to go from 9 to 0 in
        // each case.
        set_word(55, 7);
        set_word(56, 9);
        set_word(57, 9);
        is_sd_function_running = FALSE;
        alarming_error = 0;
        set_autocopy_status(c.status);
        init_wakeup_auto_reaf_dev();
        EXPECT_EQ(word(56), c.kind) << int(c.status);
        EXPECT_EQ(sysmenu_bit(17), c.show_name) << int(c.status);
        EXPECT_EQ(name_words(), c.name) << int(c.status);
        EXPECT_EQ(word(55), c.firmware) << int(c.status);
        EXPECT_EQ(word(57), 0) << int(c.status);
        EXPECT_EQ(is_sd_function_running, c.running) << int(c.status);
        // The start-up error is raised in error class 8 as the screen opens.
        const bool error = c.status == AUTOCOPY_STAT_ERROR;
        EXPECT_EQ(sd_error_raised(), error) << int(c.status);
        if (error) {
            EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_AUTODL_TARGET);
        }
    }
}

// The screen-data folder's firmware file: a header of 186 bytes with the
// version (big-endian) at 14 and the hardware code at 16.
TEST_F(AutoDl, TheScreenQuestionMarksFirmwareMadeForThisPanel) {
    // The model code in the low byte; QV350 compares only the high byte with
    // its own hardware version.
    const uint16_t own = uint16_t((PANEL_MODEL == MODEL_QV350 ? get_hw_version() & 0xFF00 : 0) | model::zef_code);
    // On QV350 one bit of the high byte is flipped, because only that byte is compared: an own
    // code of 0x0149 would become 0x4149. On the other models the low byte carries the model code,
    // so a different code is used.
    const uint16_t foreign = PANEL_MODEL == MODEL_QV350 ? uint16_t(own ^ 0x4000) : uint16_t(model::zef_code == 73 ? 49 : 73);
    struct Case {
        const char* what;
        bool file;
        uint16_t hw;
        uint16_t mark;     // word 55
        uint16_t variant;  // word 57
    };
    const Case cases[] = {
        {"no firmware", false, 0, 1, 0},
        {"firmware for this panel", true, own, 2, 2},
        {"firmware for another panel", true, foreign, 1, 0},
    };
    screens("PROJ");
    in_status(AUTOCOPY_STAT_SCR_CP, ";QV_SCR=1\n");
    set_autocopy_qv_name("PROJ");
    // One above the running firmware's version, the same for both files, so that only the hardware
    // code decides between mark 1 and mark 2.
    const uint16_t version = uint16_t(get_firm_version() + 1);
    for (const Case& c : cases) {
        // The firmware file of the previous case would otherwise still be found. On the first pass
        // there is nothing to remove, which is no error.
        std::filesystem::remove(root.path("/mnt/card/qv_data/PROJ/00-50-00000000"));
        if (c.file) {
            std::vector<uint8_t> header(186, 0);
            header[14] = uint8_t(version >> 8);
            header[15] = uint8_t(version);
            header[16] = uint8_t(c.hw >> 8);
            header[17] = uint8_t(c.hw);
            root.write_file("/mnt/card/qv_data/PROJ/00-50-00000000", header);
        }
        init_wakeup_auto_reaf_dev();
        EXPECT_EQ(word(56), 2) << c.what;
        EXPECT_EQ(word(55), c.mark) << c.what;
        EXPECT_EQ(word(57), c.variant) << c.what;
    }
}

TEST_F(AutoDl, OkWithAPendingSdErrorEndsTheSequence) {
    in_status(AUTOCOPY_STAT_ERROR, ";AUTO_DL=1\n");
    // Opening the screen in the error status is what raises the SD error. It has to come before
    // the OK key, which then ends the sequence instead of starting a step.
    init_wakeup_auto_reaf_dev();
    ok_auto_download_reaff();
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_END);
    EXPECT_EQ(trace, std::vector<std::string>{"restart"});
}

TEST_F(AutoDl, OkOnTheDownloadQuestionKeepsItWhenThePlcIsNotTaken) {
    instructions(";AUTO_DL=1\n");
    program("PROG1");
    ASSERT_EQ(automatic_download(), 0);
    trace.clear();
    // A PLC whose mode cannot be changed from the panel.
    sim.set_ext_status(api_status_text(0x47, RUN_LOCAL));
    // The mode byte now says RUN without the remote bit. The PLC has to keep running, and the
    // question stays so that OK can be pressed again.
    ok_auto_download_reaff();
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_DL_RUN_PRO);
    EXPECT_TRUE(sd_error_raised());
    EXPECT_TRUE(sim.run_mode());
    EXPECT_TRUE(trace.empty());
}

TEST_F(AutoDl, OkOnTheRunQuestionSwitchesThePlcToRun) {
    struct Case {
        const char* text;
        AUTOCOPY_STATUS next;
        std::vector<std::string> trace;
    };
    // What follows the switch to RUN depends on the instructions: without a screen copy the panel
    // restarts, with one the next question is asked. The second row expects an empty trace because
    // that question appears on the screen already open.
    const Case cases[] = {
        {";AUTO_DL=1\n;PRO_RUN=1\n", AUTOCOPY_STAT_END, {"restart"}},
        {";AUTO_DL=1\n;PRO_RUN=1\n;QV_SCR=1\n", AUTOCOPY_STAT_SCR_CP, {}},
    };
    for (const Case& c : cases) {
        trace.clear();
        screens("PROJ");
        // A category other than the one expected, so that the check of word 59 after the second
        // case shows a real change.
        set_word(59, 4);
        // Brings the simulated PLC to PROG so that the RUN mode found after the OK key can only
        // come from that key. The status answer is set separately, to report the same mode.
        ASSERT_EQ(SetPLCProgMode(), 0);
        ASSERT_FALSE(sim.run_mode());
        sim.set_ext_status(api_status_text(0x47, PROG_REMOTE));
        in_status(AUTOCOPY_STAT_PRO_RUN, c.text);
        set_autocopy_qv_name("PROJ");
        ok_auto_download_reaff();
        EXPECT_TRUE(sim.run_mode()) << c.text;
        EXPECT_EQ(get_autocopy_status(), c.next) << c.text;
        EXPECT_EQ(trace, c.trace) << c.text;
        if (c.next == AUTOCOPY_STAT_SCR_CP) {
            // The screen-copy question on the same screen, category 0.
            EXPECT_EQ(word(56), 2);
            EXPECT_EQ(name_words(), "PROJ");
            EXPECT_EQ(word(59), SD_CATEGORY_TO_PANEL);
        }
    }
}

TEST_F(AutoDl, ThePlcRefusingARemoteRunKeepsTheRunQuestion) {
    in_status(AUTOCOPY_STAT_PRO_RUN, ";AUTO_DL=1\n;PRO_RUN=1\n");
    // Neither RUN nor remote: the PLC is stopped and refuses to be started from the panel, which
    // is reported as SD_ERR_PLC_NOT_REMOTE.
    sim.set_ext_status(api_status_text(0x47, 0x00));
    ok_auto_download_reaff();
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_PRO_RUN);
    EXPECT_TRUE(sd_error_raised());
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_PLC_NOT_REMOTE);
    EXPECT_TRUE(trace.empty());
}

TEST_F(AutoDl, OkOnTheScreenQuestionStartsTheCopy) {
    screens("PROJ");
    in_status(AUTOCOPY_STAT_SCR_CP, ";QV_SCR=1\n");
    set_autocopy_qv_name("PROJ");
    set_word(59, 4);
    // This word and sd_work_message get a leftover value of 5; starting the copy has to clear
    // both.
    set_word(92, 5);
    sd_work_message = 5;
    ok_auto_download_reaff();
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_SCREEN);
    EXPECT_EQ(word(59), SD_CATEGORY_TO_PANEL);
    EXPECT_EQ(word(92), 0);
    EXPECT_EQ(sd_work_message, 0);
    EXPECT_EQ(get_sd_cwd(), "/mnt/card/qv_data/PROJ");
    EXPECT_EQ(trace, std::vector<std::string>{"screen 0xE01C"});
}

TEST_F(AutoDl, AScreenFolderGoneBeforeOkKeepsTheQuestion) {
    // The name is set but no folder is created on the card, as if it had vanished between the
    // question and the key.
    in_status(AUTOCOPY_STAT_SCR_CP, ";QV_SCR=1\n");
    set_autocopy_qv_name("PROJ");
    ok_auto_download_reaff();
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_SCR_CP);
    EXPECT_TRUE(sd_error_raised());
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_READ);
    EXPECT_TRUE(trace.empty());
}

TEST_F(AutoDl, EscapeEndsTheSequenceOrGoesOnWithTheScreenCopy) {
    struct Case {
        AUTOCOPY_STATUS status;
        const char* text;
        AUTOCOPY_STATUS next;
        std::vector<std::string> trace;
    };
    // Only the run question goes on to the screen copy, and only if the instructions ask for it.
    // Escape on the download question ends everything even with ";QV_SCR=1", as the third row
    // shows.
    const Case cases[] = {
        {AUTOCOPY_STAT_PRO_RUN, ";AUTO_DL=1\n;PRO_RUN=1\n;QV_SCR=1\n", AUTOCOPY_STAT_SCR_CP, {}},
        {AUTOCOPY_STAT_PRO_RUN, ";AUTO_DL=1\n;PRO_RUN=1\n", AUTOCOPY_STAT_END, {"restart"}},
        {AUTOCOPY_STAT_DL_RUN_PRO, ";AUTO_DL=1\n;QV_SCR=1\n", AUTOCOPY_STAT_END, {"restart"}},
        {AUTOCOPY_STAT_SCR_CP, ";QV_SCR=1\n", AUTOCOPY_STAT_END, {"restart"}},
        {AUTOCOPY_STAT_SCREEN, ";QV_SCR=1\n", AUTOCOPY_STAT_END, {"restart"}},
        {AUTOCOPY_STAT_ERROR, ";QV_SCR=1\n", AUTOCOPY_STAT_END, {"restart"}},
    };
    screens("PROJ");
    for (const Case& c : cases) {
        trace.clear();
        in_status(c.status, c.text);
        set_autocopy_qv_name("PROJ");
        cancel_automatic_download();
        EXPECT_EQ(get_autocopy_status(), c.next) << int(c.status) << " " << c.text;
        EXPECT_EQ(trace, c.trace) << int(c.status) << " " << c.text;
    }
    // The PLC stays in PROG: nothing was sent.
    EXPECT_TRUE(sim.requests().empty());
}

// ---- after a transfer ---------------------------------------------------------------------------

TEST_F(AutoDl, AfterATransferTheNextStepFollowsOneSecondLater) {
    struct Case {
        AUTOCOPY_STATUS status;
        const char* text;
        AUTOCOPY_STATUS next;
        std::vector<std::string> trace;
        bool plc_to_run;
    };
    // With ";PRO_RUN=1" a finished download leaves the PLC in PROG and asks first. With
    // ";PRO_RUN=0" or without the line, the PLC is switched to RUN at once and the sequence goes
    // on to the screen copy or the restart.
    const Case cases[] = {
        {AUTOCOPY_STAT_PLC_DL, ";AUTO_DL=1\n;PRO_RUN=1\n;QV_SCR=1\n", AUTOCOPY_STAT_PRO_RUN, {"screen 0xE01B"}, false},
        {AUTOCOPY_STAT_PLC_DL, ";AUTO_DL=1\n;PRO_RUN=0\n;QV_SCR=1\n", AUTOCOPY_STAT_SCR_CP, {"screen 0xE01B"}, true},
        {AUTOCOPY_STAT_PLC_DL, ";AUTO_DL=1\n", AUTOCOPY_STAT_END, {"restart"}, true},
        {AUTOCOPY_STAT_PRO_RUN, ";AUTO_DL=1\n;PRO_RUN=1\n", AUTOCOPY_STAT_PRO_RUN, {"screen 0xE01B"}, false},
        {AUTOCOPY_STAT_SCREEN, ";QV_SCR=1\n", AUTOCOPY_STAT_END, {"restart"}, false},
    };
    // The real clock, and so a real second for each case: the answer
    // time-outs of the commands to the PLC, counted in the readings of a
    // stepping clock, would run out before a starved simulator thread
    // answers.
    for (const Case& c : cases) {
        trace.clear();
        // An earlier case may have left the PLC in RUN. Starting each one from PROG makes the
        // final mode the result of this case alone.
        ASSERT_EQ(SetPLCProgMode(), 0);
        sim.set_ext_status(api_status_text(0x47, PROG_REMOTE));
        in_status(c.status, c.text);
        // Read after the preparation, so that the time taken by the commands to the PLC above is
        // not counted as part of the wait.
        const TIMER_COUNT start = read_timer_clock();
        auto_copy_finalize();
        // A second, counted on the software timers, whose tick count may
        // lag the clock read here by a few milliseconds.
        EXPECT_GE(read_timer_clock() - start, 990u) << int(c.status) << " " << c.text;
        EXPECT_EQ(get_autocopy_status(), c.next) << int(c.status) << " " << c.text;
        EXPECT_EQ(trace, c.trace) << int(c.status) << " " << c.text;
        EXPECT_EQ(sim.run_mode(), c.plc_to_run) << int(c.status) << " " << c.text;
        EXPECT_FALSE(sd_error_raised());
    }
}

TEST_F(AutoDl, APlcThatStaysInProgAfterTheDownloadRaisesTheError) {
    // The screen copy is requested as well, yet it must not be offered: as the switch to RUN
    // fails, the status stays at the download and no screen is opened.
    in_status(AUTOCOPY_STAT_PLC_DL, ";AUTO_DL=1\n;QV_SCR=1\n");
    sim.set_ext_status(api_status_text(0x47, 0x00));
    // The real clock: the status read's answer time-out must be real time.
    auto_copy_finalize();
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_PLC_DL);
    EXPECT_TRUE(sd_error_raised());
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_PLC_NOT_REMOTE);
    EXPECT_TRUE(trace.empty());
}

TEST_F(AutoDl, EscapeOnAPasswordScreenOffersTheRunQuestionWithoutTheScreenCopy) {
    screens("PROJ");
    // The wait after a transfer takes no real second.
    sdplc_test::clock_step_ms = 10;
    // The escape task's entry is not reached on these screens.
    std::vector<uchar> entry(64, 0);
    // The three password screens are tried with the same instructions, each time from a newly
    // loaded file, because the escape of the previous pass withdrew the screen copy.
    for (const uint16_t screen : {SD_SCREEN_PLC_PASS, SD_SCREEN_PLC_PASS_4DIGIT, SD_SCREEN_PLC_PASS_32DIGIT}) {
        trace.clear();
        in_status(AUTOCOPY_STAT_PLC_DL, ";AUTO_DL=1\n;PRO_RUN=1\n;QV_SCR=1\n");
        set_autocopy_qv_name("PROJ");
        // Confirms that the copy is still requested before the key, so that the opposite result
        // afterwards is due to the escape.
        ASSERT_TRUE(is_auto_copy_screen());
        // The handler takes its decision from global state: the current screen, the key action and
        // the character entered. All three are set for each pass.
        curr_screen.screen_no = screen;
        act_mode = KEY_ACT_CHARACTER;
        input_data_char = 27;  // escape
        reflect_input_esc(entry.data());
        // The run question comes back; the screen copy is no longer asked.
        EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_PRO_RUN) << std::hex << screen;
        EXPECT_FALSE(is_auto_copy_screen()) << std::hex << screen;
        EXPECT_EQ(trace, (std::vector<std::string>{"screen 0xE01B"})) << std::hex << screen;
    }
    // Escape on the run question then ends the sequence without copying.
    trace.clear();
    // The status left by the last password screen is the run question, and its instructions had
    // asked for the screen copy. That the sequence ends here instead of offering the copy shows
    // that the withdrawal lasts.
    cancel_automatic_download();
    EXPECT_EQ(get_autocopy_status(), AUTOCOPY_STAT_END);
    EXPECT_EQ(trace, (std::vector<std::string>{"restart"}));
    // Nothing went to the PLC.
    EXPECT_TRUE(sim.requests().empty());
}

}  // namespace
