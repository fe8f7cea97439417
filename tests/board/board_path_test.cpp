#include "board/board_path.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(BoardPath, MapsAbsolutePathsBelowTheRoot) {
    std::string saved = get_board_root();
    set_board_root("/tmp/r/");
    EXPECT_EQ(board_path("/qv/data/user/00-00-00000001"), "/tmp/r/qv/data/user/00-00-00000001");
    EXPECT_EQ(board_path("/dev/mtd0"), "/tmp/r/dev/mtd0");
    EXPECT_EQ(board_path("relative/name"), "relative/name");
    set_board_root("");
    EXPECT_EQ(board_path("/dev/mtd0"), "/dev/mtd0");
    set_board_root(saved);
}

TEST(BoardPath, RootOptionIsTakenOutOfArgv) {
    std::string saved = get_board_root();
    char a0[] = "panelapp", a1[] = "-p", a2[] = "1", a3[] = "--root", a4[] = "/x/y", a5[] = "drv.so";
    char* argv[] = {a0, a1, a2, a3, a4, a5, nullptr};
    int argc = take_board_root_option(6, argv);
    ASSERT_EQ(argc, 4);
    EXPECT_STREQ(argv[1], "-p");
    EXPECT_STREQ(argv[2], "1");
    EXPECT_STREQ(argv[3], "drv.so");
    EXPECT_EQ(argv[4], nullptr);
    EXPECT_EQ(get_board_root(), "/x/y");

    char b0[] = "panelapp", b1[] = "--root";
    char* argv2[] = {b0, b1, nullptr};
    EXPECT_EQ(take_board_root_option(2, argv2), -1);
    set_board_root(saved);
}

TEST_F(RootTest, MakeBoardDirsCreatesNestedFolders) {
    EXPECT_TRUE(make_board_dirs("/qv/data/user"));
    EXPECT_TRUE(root.exists("/qv/data/user"));
}

// An empty value (what an unset shell variable gives) or one of slashes
// only would be the root "/", that is this machine's own devices: refused,
// and the root stays as it was. "/" itself is the one spelling for that.
TEST(BoardPath, RootOptionRefusesAnEmptyOrAllSlashValue) {
    const std::string saved = get_board_root();
    set_board_root("/kept");
    struct Case {
        std::vector<std::string> args;
        int argc;
    } cases[] = {
        {{"--root", ""}, -1}, {{"--root="}, -1},       {{"--root", "//"}, -1}, {{"--root=///"}, -1},
        {{"--root", "/"}, 1}, {{"--root", "/x//"}, 1}, {{"--root=//x"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        set_board_root("/kept");
        std::vector<std::string> words = {"panelapp"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        EXPECT_EQ(take_board_root_option(static_cast<int>(words.size()), argv.data()), c.argc);
        if (c.argc < 0) {
            EXPECT_EQ(get_board_root(), "/kept");
        }
    }
    set_board_root("/");
    EXPECT_EQ(get_board_root(), "");
    set_board_root(saved);
}

// On the host board a folder stands for "/" only in the calling thread's
// panel paths: the process root and the other threads' paths stay.
TEST_F(RootTest, EnteringARootMovesOnlyThisThreadsPaths) {
    ASSERT_TRUE(make_board_dirs("/mnt/rwfs/etc"));
    struct stat before {};
    ASSERT_EQ(::stat("/", &before), 0);
    ASSERT_EQ(board_enter_root("/mnt/rwfs/"), 0);
    EXPECT_EQ(board_path("/etc/services"), root.path("/mnt/rwfs/etc/services"));
    std::string other;
    std::thread([&other] { other = board_path("/etc/services"); }).join();
    EXPECT_EQ(other, root.path("/etc/services"));
    struct stat inside {};
    ASSERT_EQ(::stat("/", &inside), 0);
    EXPECT_EQ(inside.st_ino, before.st_ino);
    EXPECT_EQ(board_enter_root("/mnt"), -1);  // one folder at a time
    EXPECT_EQ(board_leave_root(), 0);
    EXPECT_EQ(board_path("/etc/services"), root.path("/etc/services"));
    // A folder that is not there is refused.
    EXPECT_EQ(board_enter_root("/mnt/none"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(board_path("/etc/services"), root.path("/etc/services"));
}
