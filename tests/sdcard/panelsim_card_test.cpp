// panelsim's card verbs drive the slot a running watch thread follows.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "sdcard_fixture.h"
#include "support/emulated.h"

extern char** environ;

namespace {

// Runs panelsim on the test's root without a shell; its exit status.
int panelsim(const std::vector<std::string>& args) {
    std::vector<std::string> all = emulated_command(PANELSIM_PATH, {"--root", get_board_root()});
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv = argv_of(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
    EXPECT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_NO_CARD; }));
    ASSERT_EQ(panelsim({"card", "readonly", "on"}), 0);
    ASSERT_EQ(panelsim({"card", "insert"}), 0);
    EXPECT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_MOUNTED; }));
    BOARD_CARD_STATE s{};
    ASSERT_TRUE(board_card_get(&s));
    EXPECT_EQ(s.mounted, 2);
    ASSERT_EQ(panelsim({"card", "free", "0"}), 0);
    EXPECT_EQ(check_sd_full_error(nullptr), -1);
    ASSERT_EQ(panelsim({"card", "free", "off"}), 0);
    EXPECT_EQ(check_sd_full_error(nullptr), 0);
    EXPECT_EQ(panelsim({"card", "show"}), 0);
    for (std::vector<std::string> bad : {std::vector<std::string>{"card"}, {"card", "free", "-1"},
                                         {"card", "free", "12x"}, {"card", "readonly", "maybe"}, {"card", "eject"}})
        EXPECT_EQ(panelsim(bad), 2) << bad.back();
}

}  // namespace
