// Mount at start-up, the watch thread's insert and remove events, a card
// pulled during a write, and the power-down guard.
#include <fcntl.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "sdcard_fixture.h"

namespace {

// Start-up answers 0 in each of the five cases, even with no card and no slot at all, so the
// outcome has to be read from sd_exist_status and from the kind of mount left behind.
TEST_F(SdTest, StartUpCasesEndInTheirStates) {
    struct Case {
        const char* name;
        bool present;
        bool readonly;
        bool mounted_before;
        bool slot;
        uint16_t status;
        uint8_t kind;  // the mount left: 0 none, 1 writable, 2 read-only
    };
    const Case cases[] = {
        {"present", true, false, false, true, SD_STATUS_MOUNTED, 1},
        {"absent", false, false, false, true, SD_STATUS_NO_CARD, 0},
        {"no slot at all", false, false, false, false, SD_STATUS_NO_CARD, 0},
        {"already mounted", true, false, true, true, SD_STATUS_MOUNTED, 1},
        {"write-protected", true, true, false, true, SD_STATUS_MOUNTED, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh root for each row keeps the slot and the mount of one case out of the next.
        // init_sd_drv comes after it, so that the SD layer starts again on the new root.
        TestRoot fresh;
        init_sd_drv();
        if (c.slot) {
            ASSERT_TRUE(board_card_create(true));
            // This mount has to come before start-up is called, which then meets a card that is
            // already mounted and must still report SD_STATUS_MOUNTED.
            if (c.mounted_before) {
                ASSERT_EQ(board_card_mount(SD_DEVICE, SD_MOUNT_POINT, "vfat", MS_SYNCHRONOUS, nullptr), 0);
            }
            if (!c.present) {
                ASSERT_TRUE(board_card_remove());
            }
            ASSERT_TRUE(board_card_set_readonly(c.readonly));
        }
        ASSERT_EQ(init_sd_exist_card(), 0);
        EXPECT_EQ(sd_exist_status, c.status);
        // The mount is looked at just where a slot was made. The row without one is judged by its
        // status and by the mount-point folder.
        if (c.slot) {
            EXPECT_EQ(mount_kind(), c.kind);
        }
        EXPECT_TRUE(fresh.exists("/mnt/card"));
    }
}

TEST_F(SdTest, MountOfAMountedCardCountsAsMounted) {
    ASSERT_EQ(board_card_mount(SD_DEVICE, SD_MOUNT_POINT, "vfat", MS_SYNCHRONOUS, nullptr), 0);
    // The system answers EBUSY: still a card.
    EXPECT_TRUE(mount_sd_card());
}

// The write-protect switch is set before the mount, since the mount decides between kinds 1 and 2.
// A refused open must also leave no empty b.csv behind, and a refused delete must leave a.csv in
// place.
TEST_F(SdTest, ReadOnlyCardStaysReadableAndRefusesWritesWith1001) {
    ASSERT_TRUE(board_card_set_readonly(true));
    mount();
    ASSERT_EQ(mount_kind(), 2);
    // The file is put there through the test root, not through the SD layer, which would refuse to
    // write it on this mount.
    root.write_text("/mnt/card/QV_LOG/a.csv", "x,1\n");
    uchar buf[4] = {};
    EXPECT_EQ(read_file_sd("/mnt/card/QV_LOG/a.csv", buf, 4), 0);
    EXPECT_EQ(std::memcmp(buf, "x,1\n", 4), 0);
    PCFD fd = -1;
    EXPECT_EQ(open_sd_file_write("/mnt/card/QV_LOG/b.csv", &fd), -1);
    EXPECT_EQ(code(), SD_ERR_WRITE);
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/b.csv"));
    EXPECT_EQ(delete_file("/mnt/card/QV_LOG/a.csv"), -1);
    EXPECT_TRUE(root.exists("/mnt/card/QV_LOG/a.csv"));
}

TEST_F(SdTest, MissingMountPointIsMadeAndNoSlotMeansNoCard) {
    TestRoot bare;
    init_sd_drv();
    EXPECT_EQ(init_sd_exist_card(), 0);
    EXPECT_TRUE(bare.exists("/mnt/card"));
    EXPECT_EQ(sd_exist_status, SD_STATUS_NO_CARD);
    // Whether a missing card is recorded depends on the screen shown. Screen 1 lies outside the
    // range in which the error slot is left alone, so SD_ERR_NO_CARD must appear.
    curr_screen.screen_no = 1;
    EXPECT_FALSE(is_exist_sd_card());
    EXPECT_EQ(code(), SD_ERR_NO_CARD);
}

TEST_F(SdTest, NoCardOnAPlcMonitorScreenLeavesTheErrorSlot) {
    // Both ends of the quiet range are tried, 0xE500 and 0xE513. The answer is still false there;
    // it is just the error slot that stays as it was.
    for (uint16_t screen : {0xE500, 0xE513}) {
        // A marker that is neither 0 nor an SD code shows that the slot was left untouched, not
        // cleared or rewritten.
        err_code_table[ERR_CLASS_SD] = 0x1234;
        curr_screen.screen_no = screen;
        EXPECT_FALSE(is_exist_sd_card());
        EXPECT_EQ(code(), 0x1234);
    }
    // 0xE514 is the first screen past the range. The slot still holds 0x1234 from the loop, so the
    // code found below must come from this call.
    curr_screen.screen_no = 0xE514;
    EXPECT_FALSE(is_exist_sd_card());
    EXPECT_EQ(code(), SD_ERR_NO_CARD);
}

// The events are handled on the watch thread, so the test polls after each change of the slot.
// Checking at once would race with that thread.
TEST_F(SdTest, WatchThreadFollowsInsertAndRemove) {
    start();
    ASSERT_EQ(sd_exist_status, SD_STATUS_MOUNTED);
    ASSERT_TRUE(board_card_remove());
    // Status and mount are asked for together, because they are two separate pieces of state and
    // one may be seen to change before the other.
    ASSERT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_NO_CARD && mount_kind() == 0; }));
    ASSERT_TRUE(board_card_insert());
    ASSERT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_MOUNTED && mount_kind() == 1; }));
    // A write-protected card put in mounts read-only.
    ASSERT_TRUE(board_card_remove());
    ASSERT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_NO_CARD; }));
    // The switch is moved while the card is out, so that the mount made on the next insertion
    // finds it already set and leaves kind 2.
    ASSERT_TRUE(board_card_set_readonly(true));
    ASSERT_TRUE(board_card_insert());
    EXPECT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_MOUNTED && mount_kind() == 2; }));
}

// A card put in while the panel starts: the watch listens by the time
// start-up has looked at the slot, so a card put in right after the look
// is mounted, not left unnoticed until it is put in again.
TEST_F(SdTest, ACardPutInRightAfterStartUpLookedIsMounted) {
    ASSERT_TRUE(board_card_remove());
    ASSERT_EQ(init_sd_exist_card(), 0);
    ASSERT_EQ(sd_exist_status, SD_STATUS_NO_CARD);
    // The listener count is checked without polling: the watch must already be subscribed when
    // init_sd_exist_card returns. If it subscribed later, the insertion below could fall into the
    // gap.
    EXPECT_EQ(board_uevent_listeners(), 1);
    ASSERT_TRUE(board_card_insert());
    EXPECT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_MOUNTED && mount_kind() == 1; }));
}

// The events are handed straight to check_sd_uevent on the test's own thread, so each result can
// be checked at once without waiting.
TEST_F(SdTest, OtherUeventsAreIgnoredAndOnlyTheFirstLineCounts) {
    mount();
    // The text holds a zero byte, and sizeof passes the length beyond it. The parser therefore
    // receives mmcblk1p1 as well, but must go by the leading line, which names mmcblk0p3.
    const char other[] = "remove@/block/mmcblk0/mmcblk0p3\0DEVNAME=mmcblk1p1";
    check_sd_uevent(other, sizeof other);
    EXPECT_EQ(sd_exist_status, SD_STATUS_MOUNTED);
    // Here the matching removal is real text but stands after a line break, so a search through
    // the whole buffer would wrongly unmount the card.
    const char later_line[] = "change@/devices/x\nremove@/block/mmcblk1/mmcblk1p1";
    check_sd_uevent(later_line, sizeof later_line);
    EXPECT_EQ(sd_exist_status, SD_STATUS_MOUNTED);
    const char removal[] = "remove@/block/mmcblk1/mmcblk1p1\0ACTION=remove";
    check_sd_uevent(removal, sizeof removal);
    EXPECT_EQ(sd_exist_status, SD_STATUS_NO_CARD);
    EXPECT_EQ(mount_kind(), 0);
    // An insertion whose mount fails (no card in the slot) changes nothing.
    ASSERT_TRUE(board_card_remove());
    // The slot was emptied just above, so this well-formed insertion reaches a mount that cannot
    // succeed. The status must not run ahead to mounted on the strength of the event alone.
    const char add[] = "add@/block/mmcblk1/mmcblk1p1\0ACTION=add";
    check_sd_uevent(add, sizeof add);
    EXPECT_EQ(sd_exist_status, SD_STATUS_NO_CARD);
}

TEST_F(SdTest, CardPulledDuringAWriteFailsTheNextWriteAndRead) {
    start();
    root.write_text("/mnt/card/QV_LOG/old.csv", "old\n");
    // Both files are opened while the card is in, so that the later failures come from descriptors
    // that were good when the card went.
    PCFD out = -1;
    PCFD in = -1;
    ASSERT_EQ(open_sd_file_write("/mnt/card/QV_LOG/new.csv", &out), 0);
    ASSERT_EQ(open_sd_file_read("/mnt/card/QV_LOG/old.csv", &in), 0);
    const uchar line[] = "a,1\n";
    ASSERT_EQ(write_to_data(out, line, 4), 0);
    ASSERT_TRUE(board_card_remove());
    // Waiting for the new status makes the following write and read land after the removal was
    // noticed, not somewhere in the middle of it.
    ASSERT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_NO_CARD; }));
    EXPECT_EQ(write_to_data(out, line, 4), -1);
    EXPECT_EQ(code(), SD_ERR_WRITE);
    uchar buf[4];
    EXPECT_EQ(read_sd_file(in, buf, 4), -1);
    EXPECT_EQ(code(), SD_ERR_READ);
    // Closing after the removal reports -1 for the reader as well as for the writer, so a caller
    // must expect a failing close on either.
    EXPECT_EQ(close_sd_file(out, SD_ERR_WRITE), -1);
    EXPECT_EQ(close_sd_file(in, SD_ERR_READ), -1);
    // Nothing acts on the bare mount-point folder while no card is there.
    PCFD again = -1;
    EXPECT_EQ(open_sd_file_write("/mnt/card/QV_LOG/third.csv", &again), -1);
    EXPECT_EQ(code(), SD_ERR_WRITE);
    EXPECT_EQ(open_sd_file_read("/mnt/card/QV_LOG/old.csv", &again), -1);
    EXPECT_EQ(code(), SD_ERR_READ);
    EXPECT_EQ(chdir_sd("/mnt/card/QV_LOG"), -1);
    // The mount-point folder still exists without a card. A write that slipped through would
    // create third.csv there, outside the card.
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/third.csv"));
    // Put back, the card works again.
    ASSERT_TRUE(board_card_insert());
    ASSERT_TRUE(eventually([] { return sd_exist_status == SD_STATUS_MOUNTED; }));
    // The test mounts nothing itself here: the watch thread did so on the insertion, and the same
    // open that failed before now succeeds.
    EXPECT_EQ(open_sd_file_write("/mnt/card/QV_LOG/third.csv", &again), 0);
    EXPECT_EQ(close_sd_file(again, SD_ERR_WRITE), 0);
}

// Unmounting must not move the process to another directory. The path from getcwd is compared
// before and after the removal, and a relative name is then tried from that place.
TEST_F(SdTest, RemovalLeavesTheCurrentDirectoryAloneAndRefusesIt) {
    mount();
    ASSERT_EQ(chdir_mkdir("QV_LOG"), MKDIR_OK);
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    const char removal[] = "remove@/block/mmcblk1/mmcblk1p1";
    check_sd_uevent(removal, sizeof removal);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    PCFD fd = -1;
    // A relative name gives no hint of the card in its text, yet it must be refused too, since the
    // current directory lies on the missing card.
    EXPECT_EQ(open_sd_file_write("x.csv", &fd), -1);
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/x.csv"));
}

TEST_F(SdTest, PowerFailingRefusesEveryChangeWith1001) {
    mount();
    root.write_text("/mnt/card/QV_LOG/a.csv", "a\n");
    ASSERT_EQ(chdir_sd("/mnt/card/QV_LOG"), 0);
    PCFD fd = -1;
    // The descriptor is obtained while power is good, because opening is itself refused
    // afterwards. The write and repair steps need it.
    ASSERT_EQ(open_sd_file_append_write("a.csv", &fd), 0);
    power_on = 0;
    char renamed[SD_PATH_MAX];
    const uchar more[] = "b\n";
    // Each step is wrapped to give an int, so that one loop can hold all of them to the same three
    // results: -1, SD_ERR_WRITE and the power-down note. chdir_mkdir has its own result values, so
    // its MKDIR_CHDIR_NG is turned into -1.
    struct Step {
        const char* name;
        std::function<int()> run;
    };
    const Step steps[] = {
        {"open for writing", [&] { PCFD f; return open_sd_file_write("b.csv", &f); }},
        {"open for appending", [&] { PCFD f; return open_sd_file_append_write("a.csv", &f); }},
        {"write", [&] { return write_to_data(fd, more, 2); }},
        {"rename", [&] { return sd_mv("a.csv", "c.csv"); }},
        {"numbered rename", [&] { return sd_rename("a.csv", "BAK__%03x", 3, renamed, sizeof renamed); }},
        {"delete", [&] { return delete_file("a.csv"); }},
        {"tree delete", [&] { return rmdir_sd("/mnt/card/QV_LOG"); }},
        {"directory change", [&] { return chdir_sd("/mnt/card"); }},
        {"directory make", [&] { return chdir_mkdir("/mnt/card/NEW") == MKDIR_CHDIR_NG ? -1 : 0; }},
        {"repair", [&] { return write_to_data_repair(fd, "a.csv"); }},
        {"lock test", [&] { return sd_lock_test(); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The code and the note are cleared before each step. Otherwise the values left by the
        // first refusal would satisfy the checks for all the steps after it.
        err_code_table[ERR_CLASS_SD] = 0;
        is_power_down_sd = 0;
        EXPECT_EQ(s.run(), -1);
        EXPECT_EQ(code(), SD_ERR_WRITE);
        EXPECT_EQ(is_power_down_sd, 1);
    }
    // The content still reads "a\n", so the refused write of "b\n" added nothing, and the current
    // directory is the one entered before power failed.
    EXPECT_EQ(text("/mnt/card/QV_LOG/a.csv"), "a\n");
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/b.csv"));
    EXPECT_FALSE(root.exists("/mnt/card/NEW"));
    EXPECT_EQ(get_sd_cwd(), "/mnt/card/QV_LOG");
    // Reading goes on.
    uchar buf[2];
    EXPECT_EQ(read_file_sd("a.csv", buf, 2), 0);
    EXPECT_EQ(init_sd_drv_(0), -1);
    power_on = 1;
    EXPECT_EQ(close_sd_file(fd, SD_ERR_WRITE), 0);
    // init_sd_drive clears the note and brings access up.
    EXPECT_EQ(init_sd_drive(), 1);
    EXPECT_EQ(is_power_down_sd, 0);
    EXPECT_TRUE(is_initialized_sd);
}

TEST_F(SdTest, BringingAccessUpClearsClassEightOutsideTheDownloadScreens) {
    mount();
    for (uint16_t screen : {uint16_t{0x0001}, uint16_t{0xE01B}, uint16_t{0xE01D}}) {
        SCOPED_TRACE(screen);
        // reset also zeroes the error table and the current screen, so it has to come before the
        // lines that set them.
        sdf.reset();
        is_initialized_sd = FALSE;
        curr_screen.screen_no = screen;
        err_code_table[ERR_CLASS_SD] = SD_ERR_NO_CARD;
        EXPECT_EQ(init_sd_drv_(1), 0);
        EXPECT_TRUE(is_initialized_sd);
        // On 0xE01B and 0xE01D the stored code survives, while on 0x0001 it is cleared to 0. In
        // all three cases access comes up and one pop-up is shown.
        bool download = screen != 0x0001;
        EXPECT_EQ(code(), download ? SD_ERR_NO_CARD : 0);
        ASSERT_EQ(sdf.shown.size(), 1u);
        EXPECT_EQ(sdf.shown[0].first, 1u);
        EXPECT_EQ(sdf.shown[0].second, 0xE119u);
    }
    // A vertical panel shows 0xE11A, except QV350.
    sdf.reset();
    sdf.vertical = true;
    init_sd_drv_(1);
    ASSERT_EQ(sdf.shown.size(), 1u);
    EXPECT_EQ(sdf.shown[0].second, PANEL_MODEL == MODEL_QV350 ? 0xE119u : 0xE11Au);
}

// The screens are picked at the edges: 0xE12F skips the checks and 0xE130 runs them, 0xF9FF skips
// and 0xFA00 runs. init_sd_drive answers 1 in each case, even though the recovery fails.
TEST_F(SdTest, InitSdDriveRunsTheAlarmAndRecoveryOutsideSystemScreens) {
    mount();
    struct Case {
        uint16_t screen;
        bool checks;
    };
    const Case cases[] = {{0x0005, true}, {0xE000, false}, {0xE12F, false}, {0xE130, true},
                          {0xF8FF, false}, {0xF9FF, false}, {0xFA00, true}, {0xF0FF, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        sdf.reset();
        curr_screen.screen_no = c.screen;
        // This is set after reset, which puts the result back to 0. The failure is what makes the
        // alarm bit visible below.
        sdf.recovery_result = -1;
        EXPECT_EQ(init_sd_drive(), 1);
        bool recovered = std::find(sdf.calls.begin(), sdf.calls.end(), "data_logging_sd_recovery") != sdf.calls.end();
        EXPECT_EQ(recovered, c.checks);
        // The failed recovery is shown in class 8.
        EXPECT_EQ((alarming_error & 0x0080) != 0, c.checks);
    }
}

}  // namespace
