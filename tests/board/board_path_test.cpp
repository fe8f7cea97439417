#include "board/board_path.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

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
