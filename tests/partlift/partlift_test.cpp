// bootmark and partlift run as programs on a host root: the flag bytes in
// the eMMC file, the mounts in the root's mount table, the messages and
// the exit statuses.
#include "support/programs.h"

#include "board/board_devices.h"
#include "board/board_emmc.h"
#include "board/board_models.h"
#include "board/board_partition.h"
#include "board/board_path.h"
#include "kernel/model.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

constexpr uint64_t ACTIVE = 0x41004;
constexpr uint64_t PENDING = 0x41005;

class Tools : public RootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        ASSERT_TRUE(make_board_dirs("/qv/data"));
    }

    ProgramRun bootmark(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--root", root.dir()});
        return run_program(BOOTMARK_PATH, args);
    }
    ProgramRun partlift() const { return run_program(PARTLIFT_PATH, {"--root", root.dir()}); }
    static uint8_t flag(uint64_t offset) {
        uint8_t b = 0xEE;
        EXPECT_TRUE(board_emmc_read(offset, &b, 1));
        return b;
    }
    static void set_flags(uint8_t active, uint8_t pending) {
        const uint8_t b[2] = {active, pending};
        ASSERT_TRUE(board_emmc_write(ACTIVE, b, 2));
    }
    // What the root's mount table says is mounted on a mount point ("" none).
    static std::string mounted_on(const std::string& target) {
        std::vector<BOARD_MOUNT> mounts;
        EXPECT_TRUE(board_mounts_read(&mounts));
        std::string device;
        for (const BOARD_MOUNT& m : mounts)
            if (m.target == target) device = m.device;
        return device;
    }
};

// ---- bootmark -------------------------------------------------------------------------------

TEST_F(Tools, BootmarkPrintsTheActiveOrThePendingFlag) {
    set_flags(0x80, 0x00);
    ProgramRun active = bootmark({});
    EXPECT_EQ(active.out, "flag  : 80\n");
    EXPECT_EQ(active.exit_code(), 0);
    ProgramRun pending = bootmark({"-u"});
    EXPECT_EQ(pending.out, "flag  : 00\n");
    EXPECT_EQ(pending.exit_code(), 0);
    set_flags(0xC1, 0x07);
    EXPECT_EQ(bootmark({}).out, "flag  : c1\n");
    EXPECT_EQ(bootmark({"-u"}).out, "flag  : 07\n");
}

TEST_F(Tools, BootmarkWritesTheLowEightBitsAsTheyAre) {
    struct Case {
        std::vector<std::string> args;
        uint64_t offset;
        uint8_t byte;
    } cases[] = {
        {{"0x1ff"}, ACTIVE, 0xFF},
        {{"-u", "0"}, PENDING, 0x00},  // no update pending
        {{"132"}, ACTIVE, 0x84},       // decimal; the parity stays wrong
        {{"0204"}, ACTIVE, 0x84},      // octal
        {{"0x84", "-u"}, PENDING, 0x84},
        {{"300"}, ACTIVE, 0x2C},
        {{"0X41"}, ACTIVE, 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        set_flags(0x80, 0x80);
        ProgramRun run = bootmark(c.args);
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(flag(c.offset), c.byte);
        // The other flag is untouched.
        EXPECT_EQ(flag(c.offset == ACTIVE ? PENDING : ACTIVE), 0x80);
    }
}

// Only -u is an option: a stray letter u in another option ("--bogus")
// must not pick the pending flag, and nothing is read or written.
TEST_F(Tools, BootmarkRefusesOtherOptionsWithItsUsage) {
    set_flags(0x80, 0x00);
    for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"}, {"-x", "5"}, {"-uv"}, {"5", "-q"}}) {
        SCOPED_TRACE(args.front());
        ProgramRun run = bootmark(args);
        EXPECT_EQ(run.exit_code(), 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("bootmark: unknown option -"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: bootmark [--root DIR] [-u] [VALUE]"), std::string::npos) << run.err;
    }
    EXPECT_EQ(flag(ACTIVE), 0x80);
    EXPECT_EQ(flag(PENDING), 0x00);
    EXPECT_EQ(bootmark({"-uu"}).out, "flag  : 00\n");  // -u given twice is still -u
}

TEST_F(Tools, BootmarkRefusesWhatIsNoNumber) {
    set_flags(0x80, 0x00);
    for (const char* bad : {"abc", "0x", "12z", "-1", "", "99999999999999999999999"}) {
        ProgramRun run = bootmark({"--", bad});
        EXPECT_EQ(run.exit_code(), 1) << bad;
        EXPECT_NE(run.err.find("is no number"), std::string::npos) << bad << ": " << run.err;
    }
    EXPECT_EQ(flag(ACTIVE), 0x80);
}

TEST_F(Tools, BootmarkWithoutItsDevice) {
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0").c_str()), 0);
    // A flag it cannot read is a failure, not a flag of 00.
    ProgramRun print = bootmark({});
    EXPECT_EQ(print.out, "");
    EXPECT_EQ(print.err, "open(" + root.path("/dev/mmcblk0") + "): No such file or directory\n");
    EXPECT_EQ(print.exit_code(), 1);
    ProgramRun write = bootmark({"0x80"});
    EXPECT_EQ(write.err, "open(" + root.path("/dev/mmcblk0") + "): No such file or directory\n");
    EXPECT_EQ(write.exit_code(), 1);
    // A device that ends before the flags.
    root.write_file("/dev/mmcblk0", std::vector<uint8_t>(0x41004, 0));
    ProgramRun short_read = bootmark({"-u"});
    EXPECT_EQ(short_read.out, "");
    EXPECT_EQ(short_read.err, "read(0x41005): end of device\n");
    EXPECT_EQ(short_read.exit_code(), 1);
}

// ---- partlift ---------------------------------------------------------------------------------

TEST_F(Tools, PartliftMountsTheSideTheFlagsName) {
    struct Case {
        const char* name;
        uint8_t active, pending;
        const char* application;
    } cases[] = {
        {"side A", 0x80, 0x00, "/dev/mmcblk0p5"},
        {"side B", 0x04, 0x00, "/dev/mmcblk0p6"},
        {"side B with everything B", 0xC7, 0x00, "/dev/mmcblk0p6"},
        {"invalid active, valid pending B", 0x84, 0x04, "/dev/mmcblk0p6"},
        {"invalid active, valid pending A", 0x00, 0x80, "/dev/mmcblk0p5"},
        {"both invalid", 0x84, 0x00, "/dev/mmcblk0p5"},
        {"side A again", 0x80, 0x00, "/dev/mmcblk0p5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_flags(c.active, c.pending);
        ProgramRun run = partlift();
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(mounted_on("/qv"), c.application);
        EXPECT_EQ(mounted_on("/qv/data"), "/dev/mmcblk0p7");
        // Each run takes the earlier mounts off first: two mounts, no more.
        std::vector<BOARD_MOUNT> mounts;
        ASSERT_TRUE(board_mounts_read(&mounts));
        EXPECT_EQ(mounts.size(), 2u);
        for (const BOARD_MOUNT& m : mounts) EXPECT_EQ(m.options, "rw,noatime");
    }
    // The side's own files are on "/qv".
    set_flags(0x04, 0x00);
    ASSERT_EQ(partlift().exit_code(), 0);
    root.write_text("/qv/version", "0x0B00");
    EXPECT_TRUE(root.exists("/dev/mmcblk0p6/version"));
    EXPECT_TRUE(root.exists("/qv/data"));
}

TEST_F(Tools, PartliftWithoutTheMountPointEndsWithOne) {
    std::filesystem::remove_all(root.path("/qv"));
    ProgramRun run = partlift();
    EXPECT_FALSE(run.timed_out) << "the unmount loops must end";
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_EQ(run.err, "mount(" + root.path("/dev/mmcblk0p5") + "): No such file or directory\n");
}

TEST_F(Tools, PartliftGivesUpOnAnApplicationSideThatStaysBusy) {
    // A mount below "/qv" that partlift does not know keeps it busy; the
    // new side is mounted over it.
    ASSERT_TRUE(make_board_dirs("/qv/menu"));
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/qv/menu", "ext4", 0, nullptr), 0);
    set_flags(0x04, 0x00);
    ProgramRun run = partlift();
    EXPECT_FALSE(run.timed_out) << "the unmount loops must end";
    EXPECT_EQ(run.exit_code(), 0) << run.err;
    EXPECT_EQ(mounted_on("/qv"), "/dev/mmcblk0p6");
    EXPECT_EQ(mounted_on("/qv/data"), "/dev/mmcblk0p7");
}

TEST_F(Tools, PartliftStopsAtTheFirstMountThatFails) {
    // An unformatted data partition: the application side stays mounted.
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0p7.fs").c_str()), 0);
    set_flags(0x04, 0x00);
    ProgramRun run = partlift();
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_EQ(run.err, "mount(" + root.path("/dev/mmcblk0p7") + "): Invalid argument\n");
    EXPECT_EQ(mounted_on("/qv"), "/dev/mmcblk0p6");
    EXPECT_EQ(mounted_on("/qv/data"), "");
    // An application side that cannot be mounted: the data partition is not
    // tried.
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0p5.fs").c_str()), 0);
    set_flags(0x80, 0x00);
    run = partlift();
    EXPECT_EQ(run.exit_code(), 1);
    EXPECT_EQ(run.err, "mount(" + root.path("/dev/mmcblk0p5") + "): Invalid argument\n");
    EXPECT_EQ(mounted_on("/qv"), "");
}

// A root as mkroot leaves it holds the installed files at the mount points
// themselves, side A booted: partlift leaves them in view.
TEST_F(Tools, PartliftLeavesARootAsBootedInView) {
    root.write_text("/qv/menu/screen", "installed menu");
    root.write_text("/qv/data/user/project", "installed project");
    for (auto [active, pending] : {std::pair<uint8_t, uint8_t>{0x00, 0x00}, {0x80, 0x00}, {0x84, 0x80}}) {
        SCOPED_TRACE(int(active));
        set_flags(active, pending);
        ProgramRun run = partlift();
        EXPECT_EQ(run.exit_code(), 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(root.exists("/qv/menu/screen"));
        EXPECT_TRUE(root.exists("/qv/data/user/project"));
        EXPECT_EQ(mounted_on("/qv"), "/dev/mmcblk0p5");
        EXPECT_EQ(mounted_on("/qv/data"), "/dev/mmcblk0p7");
    }
    // Side B is the other partition, as on the board.
    set_flags(0x04, 0x00);
    ASSERT_EQ(partlift().exit_code(), 0);
    EXPECT_EQ(mounted_on("/qv"), "/dev/mmcblk0p6");
    EXPECT_FALSE(root.exists("/qv/menu/screen"));
}

// The command line: --help, and on a host build a root that must be given
// and name a folder (an empty value or slashes only would be this
// machine's own devices).
TEST_F(Tools, TheToolsNeedARootFolderAndShowTheirUsage) {
    ProgramRun help = run_program(PARTLIFT_PATH, {"--help"});
    EXPECT_EQ(help.exit_code(), 0);
    EXPECT_EQ(help.out.rfind("usage: partlift --root DIR\n", 0), 0u) << help.out;
    struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* usage;
    } cases[] = {
        {PARTLIFT_PATH, {"--root", ""}, "usage: partlift --root DIR"},
        {PARTLIFT_PATH, {"--root="}, "usage: partlift --root DIR"},
        {PARTLIFT_PATH, {"--root", "//"}, "usage: partlift --root DIR"},
        {PARTLIFT_PATH, {"--root", root.dir(), "extra"}, "usage: partlift --root DIR"},
        {BOOTMARK_PATH, {"--root", ""}, "usage: bootmark [--root DIR] [-u] [VALUE]"},
        {BOOTMARK_PATH, {"--root=///"}, "usage: bootmark [--root DIR] [-u] [VALUE]"},
#if !PANEL_BOARD_BUILD
        {PARTLIFT_PATH, {}, "usage: partlift --root DIR"},
        {BOOTMARK_PATH, {}, "usage: bootmark [--root DIR] [-u] [VALUE]"},
#endif
    };
    set_flags(0x04, 0x00);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + (c.args.empty() ? "(nothing)" : c.args.front()));
        ProgramRun run = run_program(c.program, c.args);
        EXPECT_EQ(run.exit_code(), 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.usage), std::string::npos) << run.err;
    }
    EXPECT_EQ(mounted_on("/qv"), "/dev/mmcblk0p5");  // nothing was mounted
}

TEST_F(Tools, PartliftWithoutItsDeviceMountsSideA) {
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0").c_str()), 0);
    ProgramRun run = partlift();
    EXPECT_EQ(run.exit_code(), 0);
    const std::string missing = "open(" + root.path("/dev/mmcblk0") + "): No such file or directory\n";
    EXPECT_EQ(run.err, missing + missing);
    EXPECT_EQ(mounted_on("/qv"), "/dev/mmcblk0p5");
}

}  // namespace
