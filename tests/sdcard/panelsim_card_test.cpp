// panelsim's card verbs drive the slot a running watch thread follows.
#include <fcntl.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "kernel/hardware.h"
#include "kernel/model.h"
#include "sdcard_fixture.h"
#include "support/programs.h"


namespace {

// Runs panelsim on the test's root without a shell; its exit status.
int panelsim(const std::vector<std::string>& args) {
    // The root goes ahead of the caller's arguments. panelsim is a separate process and has to be
    // told which root this test works on.
    std::vector<std::string> all = {"--root", get_board_root()};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(PANELSIM_PATH, all).exit_code();
}

// The exit status tells two refusals apart: 1 for a proper verb that the slot cannot carry out, 2
// for arguments that make no sense.
TEST(PanelsimCard, VerbsDriveTheSlotAndRefuseBadInput) {
    TestRoot root;
    sdf.reset();
    init_sd_drv();
    // A bare root has no slot until a card is put in.
    EXPECT_EQ(panelsim({"card", "remove"}), 1);
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    ASSERT_EQ(init_sd_exist_card(), 0);
    ASSERT_TRUE(eventually([] { return board_uevent_listeners() == 1; }));
    EXPECT_EQ(sd_exist_status, SD_STATUS_MOUNTED);
    ASSERT_EQ(panelsim({"card", "remove"}), 0);
    // The verb ends in another process while the status changes on the watch thread here, so the
    // result is polled for.
    EXPECT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_NO_CARD; }));
    // The switch is set between removal and insertion, so the new mount comes up read-only and
    // s.mounted reads 2 below.
    ASSERT_EQ(panelsim({"card", "readonly", "on"}), 0);
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    EXPECT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_MOUNTED; }));
    BOARD_CARD_STATE s{};
    ASSERT_TRUE(board_card_get(&s));
    EXPECT_EQ(s.mounted, 2);
    // With no room left, the check without a size fails. "off" lifts the limit, and the same check
    // passes again.
    ASSERT_EQ(panelsim({"card", "free", "0"}), 0);
    EXPECT_EQ(check_sd_full_error(nullptr), -1);
    ASSERT_EQ(panelsim({"card", "free", "off"}), 0);
    EXPECT_EQ(check_sd_full_error(nullptr), 0);
    EXPECT_EQ(panelsim({"card", "show"}), 0);
    // The list covers a missing verb, a negative number, a number with trailing letters, an
    // unknown switch word and an unknown verb.
    for (std::vector<std::string> bad : {std::vector<std::string>{"card"}, {"card", "free", "-1"},
                                         {"card", "free", "12x"}, {"card", "readonly", "maybe"}, {"card", "eject"}})
        EXPECT_EQ(panelsim(bad), 2) << bad.back();
}

}  // namespace

namespace {

// The frame-buffer driver clears the power-on flag when panelsim drops the
// power-good input; from then on the SD layer refuses every change.
TEST(PanelsimPower, PowerFailRefusesWritesRenamesDeletesAndDirectoryChanges) {
    TestRoot root;
    sdf.reset();
    init_sd_drv();
    // The devices have to exist before /dev/fb0 can be opened below.
    ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
    ASSERT_TRUE(board_card_create(true));
    ASSERT_TRUE(mount_sd_card());
    // No watch thread is started in this test and mount_sd_card is called directly, so the status
    // is set by hand.
    sd_exist_status = SD_STATUS_MOUNTED;
    root.write_text("/mnt/card/QV_LOG/a.csv", "a\n");
    int fb = ::open(root.path("/dev/fb0").c_str(), O_RDWR);
    ASSERT_GE(fb, 0);
    // The driver gets the address of power_on itself and clears the flag through it. The address
    // must stay valid while the driver uses it, which a global ensures.
    ASSERT_EQ(board_fb_ioctl(fb, FBIO_MX2FB_SET_POW_ON_FRAG_ADDR, const_cast<uint8_t*>(&power_on)), 0);
    ASSERT_EQ(panelsim({"--model", model::name, "power", "fail"}), 0);
    // The flag is cleared as a result of another process's action, so the test waits for it before
    // trying any change.
    ASSERT_TRUE(eventually([] { return !is_power_on(); }));
    PCFD fd = -1;
    EXPECT_EQ(open_sd_file_write("/mnt/card/QV_LOG/b.csv", &fd), -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_WRITE);
    // Clearing the code between the calls makes each refusal store SD_ERR_WRITE anew.
    err_code_table[ERR_CLASS_SD] = 0;
    EXPECT_EQ(sd_mv("/mnt/card/QV_LOG/a.csv", "/mnt/card/QV_LOG/c.csv"), -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_WRITE);
    err_code_table[ERR_CLASS_SD] = 0;
    EXPECT_EQ(delete_file("/mnt/card/QV_LOG/a.csv"), -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_WRITE);
    err_code_table[ERR_CLASS_SD] = 0;
    EXPECT_EQ(chdir_sd("/mnt/card/QV_LOG"), -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_WRITE);
    EXPECT_EQ(is_power_down_sd, 1);
    EXPECT_TRUE(root.exists("/mnt/card/QV_LOG/a.csv"));
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/b.csv"));
    ::close(fb);
    ASSERT_EQ(panelsim({"--model", model::name, "power", "good"}), 0);
    // The test sets the flag itself once the descriptor is closed, as power_on is a global shared
    // with the other tests of the program.
    __atomic_store_n(&power_on, 1, __ATOMIC_RELAXED);
}

}  // namespace
