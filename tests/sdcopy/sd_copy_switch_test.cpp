// A card-to-panel copy cut at any point leaves the old project or the new
// one whole: the copy stages the card's files beside the panel's data
// folders and replaces the project in one switch; a start after a cut
// completes a decided switch or drops the staging. Cuts by pulling the card
// and by a power loss (the process gone, the next start runs) at every
// step, and power losses at every point of the switch itself.
#include "sdcopy/sdcopy_fixture.h"

#include <filesystem>

#include "firmware/splash.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, Bytes>;  // panel path below /qv/data -> bytes

constexpr const char* NEW_FOLDER = "NEW";
// The project on the card: configuration, screen 1, the user splash
// picture and driver 0 (behind its card head).
const Bytes kNewConfig = config_file(model::zef_code, "NEWPROJ");
const Bytes kNewScreen = data_file(2, 0x00, 1, 3000, 0, 0x44);
const Bytes kNewSplash = data_file(2, 0x05, 0, 800, 0, 0x45);
const Bytes kNewDriver = pattern(4000, 0x46);

// The driver as a card folder holds it: the 14-byte head (the library's
// length - 4 and - 8, location 1, code 0x51, number 0) in front of the
// library.
Bytes card_driver(const Bytes& library) {
    Bytes f(14, 0);
    put_be32(&f[0], uint32_t(library.size() - 4));
    put_be32(&f[4], uint32_t(library.size() - 8));
    f[8] = 1;
    f[9] = 0x51;
    f.insert(f.end(), library.begin(), library.end());
    return f;
}

class SdCopySwitch : public SdCopy {
protected:
    void SetUp() override {
        SdCopy::SetUp();
        // A kept setting of the old panel: the user's LCD settings file.
        root.write_file("/qv/data/system/01-61-00000000", data_file(1, 0x61, 0, 40));
        old_tree = tree();
        const std::string dir = std::string("/mnt/card/qv_data/") + NEW_FOLDER + "/";
        root.write_file(dir + "02-04-00000000", kNewConfig);
        root.write_file(dir + "02-00-00000001", kNewScreen);
        root.write_file(dir + "02-05-00000000", kNewSplash);
        root.write_file(dir + "01-51-00000000", card_driver(kNewDriver));
        new_tree = {{"user/02-04-00000000", kNewConfig},
                    {"user/02-00-00000001", kNewScreen},
                    {"user/02-05-00000000", kNewSplash},
                    {"system/01-51-00000000", kNewDriver},
                    {"system/01-61-00000000", old_tree["system/01-61-00000000"]}};
    }
    // Every file below the panel's two data folders.
    Tree tree() {
        Tree t;
        for (const char* sub : {"user", "system"}) {
            const fs::path dir = root.path(std::string("/qv/data/") + sub);
            if (!fs::exists(dir)) continue;
            for (const auto& e : fs::recursive_directory_iterator(dir))
                if (e.is_regular_file())
                    t[std::string(sub) + "/" + fs::relative(e.path(), dir).string()] =
                        root.read_file(std::string("/qv/data/") + sub + "/" + fs::relative(e.path(), dir).string());
        }
        return t;
    }
    void put_tree(const Tree& t) {
        for (const char* sub : {"user", "system"}) {
            fs::remove_all(root.path(std::string("/qv/data/") + sub));
            make_board_dirs((std::string("/qv/data/") + sub).c_str());
        }
        for (const auto& [path, bytes] : t) root.write_file("/qv/data/" + path, bytes);
    }
    // Back to the old panel with the card in, before a case.
    void restart_case() {
        put_tree(old_tree);
        fs::remove_all(root.path(QV_COPY_STAGE_DIR));
        fs::remove(root.path(QV_COPY_SWITCH_MARK));
        ASSERT_TRUE(board_card_insert());
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
        init_sd_file();
        init_sd_copy();
        set_sd_error_code(0);
        write_splash_state(SPLASH_STATE_DEFAULT);
        messages.clear();
        ASSERT_EQ(set_sd_read_folder(NEW_FOLDER), 0);
        set_sd_file_datanum(4);
    }
    // The start after a cut: the copy's state is gone with the process.
    int next_start() {
        init_sd_copy();
        return finish_sd_copy_switch();
    }
    // The copy's traces are gone and the store loads the project.
    void expect_clean_load() {
        EXPECT_FALSE(root.exists(QV_COPY_STAGE_DIR));
        EXPECT_FALSE(root.exists(QV_COPY_SWITCH_MARK));
        EXPECT_EQ(start_from(), 0) << messages.all();
    }
    static uint8_t splash_state() {
        uint8_t b = 0;
        image_read(EMMC_SPLASH_STATE_OFFSET, &b, 1);
        return b;
    }
    Tree old_tree, new_tree;
};

// Four entries, four steps; the fourth one switches.
constexpr int STEPS = 4;

TEST_F(SdCopySwitch, ACopyCutAtAnyStepLeavesTheOldOrTheNewProjectWhole) {
    for (const bool pulled : {true, false}) {
        for (int done = 0; done <= STEPS; ++done) {
            if (pulled && done == STEPS) continue;  // nothing left to pull the card from
            const std::string where = std::string(pulled ? "card pulled" : "power lost") + " after step " +
                                      std::to_string(done);
            SCOPED_TRACE(where);
            ASSERT_NO_FATAL_FAILURE(restart_case());
            for (int step = 0; step < done; ++step) {
                ASSERT_EQ(copy_sd_to_qv(step == 0 ? 1 : 0), 0) << messages.all();
            }
            // The steps released the loaded project: data logging stands still.
            EXPECT_EQ(free_user_data, done > 0 ? TRUE : FALSE);
            if (pulled) {
                ASSERT_TRUE(board_card_remove());
                sd_exist_status = SD_STATUS_NO_CARD;
                // The next step fails with the copy's error; the copy screen
                // ends the copy.
                EXPECT_EQ(copy_sd_to_qv(done == 0 ? 1 : 0), -1);
                EXPECT_NE(get_sd_error_code(), 0);
                cancel_sd_to_qv();
                EXPECT_FALSE(root.exists(QV_COPY_STAGE_DIR));
            }
            const bool switched = done == STEPS;
            // Until the switch the panel's folders are the old project.
            EXPECT_EQ(tree(), switched ? new_tree : old_tree);
            const int at_start = next_start();
            if (switched || pulled) {
                EXPECT_EQ(at_start, 0);
            } else {
                // A staging cut before its switch is dropped, and said.
                EXPECT_EQ(at_start, done == 0 ? 0 : -1);
                if (done > 0) {
                    EXPECT_TRUE(said("cut before its switch")) << messages.all();
                }
            }
            EXPECT_EQ(tree(), switched ? new_tree : old_tree);
            // The new project brings a user splash picture: due at the next
            // start; the old one's is left as it was.
            EXPECT_EQ(splash_state(), switched ? SPLASH_STATE_USER_DUE : SPLASH_STATE_DEFAULT);
            expect_clean_load();
        }
    }
}

// Power lost at each point of the switch: the staging complete and the
// marker written (phase 1), some of the old files erased, the marker moved
// on (phase 2), some, all of the files moved, the staging removed. The next
// start completes the switch from there.
TEST_F(SdCopySwitch, APowerLossInsideTheSwitchIsCompletedAtTheNextStart) {
    struct Case {
        const char* what;
        uint8_t phase;
        int erased;  // old erasable files gone (-1 all)
        int moved;   // staged files moved in (-1 all)
        bool stage_left;
    };
    const Case cases[] = {
        {"marker written, nothing done", 1, 0, 0, true},
        {"part of the old project erased", 1, 1, 0, true},
        {"old project erased, marker not moved on", 1, -1, 0, true},
        {"marker moved on, nothing moved in", 2, -1, 0, true},
        {"half moved in", 2, -1, 2, true},
        {"all moved in", 2, -1, -1, true},
        {"staging removed, marker left", 2, -1, -1, false},
    };
    // The staged files as the steps leave them: the driver without its head.
    const Tree staged = {{"user/02-04-00000000", kNewConfig},
                         {"user/02-00-00000001", kNewScreen},
                         {"user/02-05-00000000", kNewSplash},
                         {"system/01-51-00000000", kNewDriver}};
    const std::vector<std::string> erasable = {"user/02-04-00000000", "user/02-00-00000003", "system/01-51-00000000",
                                               "system/01-51-00000002"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(restart_case());
        int n = 0;
        for (const std::string& f : erasable)
            if (c.erased < 0 || n++ < c.erased) fs::remove(root.path("/qv/data/" + f));
        n = 0;
        for (const auto& [path, bytes] : staged) {
            if (c.moved < 0 || n++ < c.moved) {
                root.write_file("/qv/data/" + path, bytes);
            } else {
                root.write_file(std::string(QV_COPY_STAGE_DIR) + "/" + path, bytes);
            }
        }
        if (c.stage_left) {
            make_board_dirs((std::string(QV_COPY_STAGE_DIR) + "/user").c_str());
            make_board_dirs((std::string(QV_COPY_STAGE_DIR) + "/system").c_str());
        } else {
            fs::remove_all(root.path(QV_COPY_STAGE_DIR));
        }
        // The marker: "SWCP" and the phase.
        root.write_file(QV_COPY_SWITCH_MARK, Bytes{'S', 'W', 'C', 'P', c.phase});
        EXPECT_EQ(next_start(), 1);
        EXPECT_TRUE(said("switch completed at start")) << messages.all();
        EXPECT_EQ(tree(), new_tree);
        EXPECT_EQ(splash_state(), SPLASH_STATE_USER_DUE);
        expect_clean_load();
    }
}

// A marker without a whole staged project behind it erases nothing.
TEST_F(SdCopySwitch, AMarkerWithoutAStagedConfigurationKeepsTheOldProject) {
    ASSERT_NO_FATAL_FAILURE(restart_case());
    root.write_file(std::string(QV_COPY_STAGE_DIR) + "/user/02-00-00000001", kNewScreen);
    root.write_file(QV_COPY_SWITCH_MARK, Bytes{'S', 'W', 'C', 'P', 1});
    EXPECT_EQ(next_start(), -1);
    EXPECT_EQ(tree(), old_tree);
    expect_clean_load();
    // Nor does a file that is no marker.
    root.write_file(std::string(QV_COPY_STAGE_DIR) + "/user/02-04-00000000", kNewConfig);
    root.write_text(QV_COPY_SWITCH_MARK, "junk");
    EXPECT_EQ(next_start(), -1);
    EXPECT_EQ(tree(), old_tree);
    expect_clean_load();
}

// The whole copy in steps: the folders take the new project only with the
// last step, and the copy's check of the set refuses a folder whose
// configuration is for another panel.
TEST_F(SdCopySwitch, TheProjectChangesOnlyWithTheLastStep) {
    ASSERT_NO_FATAL_FAILURE(restart_case());
    for (int step = 0; step < STEPS; ++step) {
        EXPECT_EQ(tree(), old_tree) << step;
        ASSERT_EQ(copy_sd_to_qv(step == 0 ? 1 : 0), 0) << messages.all();
        EXPECT_EQ(get_sd_file_datanum(), STEPS - 1 - step);
    }
    EXPECT_EQ(tree(), new_tree);
    cancel_sd_to_qv();
    expect_clean_load();
    // The configuration of another model is refused at the switch.
    ASSERT_NO_FATAL_FAILURE(restart_case());
    root.write_file(std::string("/mnt/card/qv_data/") + NEW_FOLDER + "/02-04-00000000",
                    config_file(model::zef_code == 73 ? 49 : 73));
    ASSERT_EQ(set_sd_read_folder(NEW_FOLDER), 0);
    int r = 0;
    for (int step = 0; step < STEPS && r == 0; ++step) r = copy_sd_to_qv(step == 0 ? 1 : 0);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_COPY);
    EXPECT_EQ(tree(), old_tree);
    expect_clean_load();
}

}  // namespace
}  // namespace fwtest
