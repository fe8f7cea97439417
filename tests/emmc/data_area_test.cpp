// The data partition on the host board's partition stand-ins: whether it
// is mounted and sound, its formatting for the self-test, and background
// jobs.
#include "emmc_fixture.h"

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_partition.h"
#include "firmware/data_area.h"
#include "support/wait.h"

#include <atomic>
#include <sys/mount.h>
#include <unistd.h>

namespace {

class DataArea : public EmmcTest {
protected:
    void SetUp() override {
        EmmcTest::SetUp();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        // The tests write files into this user folder, mount over it or remove it, so it has to
        // exist beforehand.
        make_board_dirs("/qv/data/user");
    }
    static std::vector<BOARD_MOUNT> mounts() {
        std::vector<BOARD_MOUNT> m;
        EXPECT_TRUE(board_mounts_read(&m));
        return m;
    }
    // Mounts can be stacked on one target, so the last match in the table wins. The result is
    // empty when nothing is mounted there.
    static std::string mounted_on(const std::string& target) {
        std::string device;
        for (const BOARD_MOUNT& m : mounts())
            if (m.target == target) device = m.device;
        return device;
    }
};

// The smallest ext4 block count the check accepts on this panel: an exact value on the QV350, a
// lower bound on the others, where 199618 fails but both 199619 and 436803 pass.
constexpr uint64_t sound_blocks = PANEL_MODEL == MODEL_QV350 ? 436803 : 199619;

TEST_F(DataArea, TheBootMountsOfARootAreSound) {
    EXPECT_EQ(data_area_is_mounted(), 1);
    EXPECT_EQ(messages.count(), 0u) << messages.all();
    // So are they on a bare root without any stand-in.
    TestRoot bare;
    // The newest TestRoot is the current board root, so this folder is made in the bare one and
    // not in the fixture's.
    make_board_dirs("/qv/data");
    EXPECT_EQ(data_area_is_mounted(), 1);
}

TEST_F(DataArea, AFolderOfTheApplicationSideIsNotTheDataPartition) {
    // With the partition off, /qv/data is a plain folder on the partition of /qv. The check must
    // answer 0 without a message and without mounting anything itself.
    ASSERT_EQ(board_umount2("/qv/data", MNT_FORCE), 0);
    std::vector<BOARD_MOUNT> before = mounts();
    EXPECT_EQ(data_area_is_mounted(), 0);
    EXPECT_EQ(messages.count(), 0u) << messages.all();
    EXPECT_EQ(mounts().size(), before.size());
}

TEST_F(DataArea, AnUnsoundPartitionIsReportedButLeftMounted) {
    struct Case {
        const char* type;
        uint32_t block_size;
        uint64_t blocks;
        const char* message;
    } cases[] = {
        {"vfat", 4096, sound_blocks, "data_area_is_mounted: invalid f_type"},
        {"ext4", 1024, sound_blocks, "data_area_is_mounted: invalid f_bsize"},
        {"ext4", 4096, 199618, "data_area_is_mounted: invalid f_blocks"},
        {"ext4", 4096, sound_blocks, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + std::string(" ") + std::to_string(c.block_size) + " " + std::to_string(c.blocks));
        // A new log empties the shared list of texts, so a message from an earlier row cannot
        // satisfy this one.
        MessageLog log;
        ASSERT_TRUE(board_partition_set_fs("/dev/mmcblk0p7", c.type, c.block_size, c.blocks));
        EXPECT_EQ(data_area_is_mounted(), c.message == nullptr ? 1 : 0);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.has(c.message)) << log.all();
        }
        EXPECT_EQ(mounted_on("/qv/data"), "/dev/mmcblk0p7");
    }
    if (PANEL_MODEL == MODEL_QV350) {
        // Its data partition has exactly its own block count.
        ASSERT_TRUE(board_partition_set_fs("/dev/mmcblk0p7", "ext4", 4096, 436804));
        EXPECT_EQ(data_area_is_mounted(), 0);
    } else {
        ASSERT_TRUE(board_partition_set_fs("/dev/mmcblk0p7", "ext4", 4096, 436803));
        EXPECT_EQ(data_area_is_mounted(), 1);
    }
}

TEST_F(DataArea, AMissingMountPointIsReported) {
    // rmdir() takes only empty folders, so the inner one goes first.
    ASSERT_EQ(::rmdir(root.path("/qv/data/user").c_str()), 0);
    ASSERT_EQ(::rmdir(root.path("/qv/data").c_str()), 0);
    EXPECT_EQ(data_area_is_mounted(), 0);
    EXPECT_TRUE(messages.has("data_area_is_mounted: stat()")) << messages.all();
}

TEST_F(DataArea, FormattingMakesAFreshPartitionWithItsFolders) {
    // Mounted but unsound, with an old file on it.
    ASSERT_TRUE(board_partition_set_fs("/dev/mmcblk0p7", "ext4", 1024, sound_blocks));
    root.write_text("/qv/data/user/old", "x");
    ASSERT_EQ(init_data_area(), OK) << messages.all();
    EXPECT_EQ(mounted_on("/qv/data"), "/dev/mmcblk0p7");
    EXPECT_EQ(data_area_is_mounted(), 1);
    EXPECT_EQ(root.read_file("/dev/mmcblk0p7.fs"), std::vector<uint8_t>({'e', 'x', 't', '4', ' ', '4', '0', '9', '6', ' ',
                                                                          '4', '3', '6', '8', '0', '3', '\n'}));
    for (const char* folder : {"/qv/data/user", "/qv/data/system", "/qv/data/backup"})
        EXPECT_TRUE(root.exists(folder)) << folder;
    EXPECT_FALSE(root.exists("/qv/data/user/old"));
    // The partition's files are in its folder.
    EXPECT_TRUE(root.exists("/dev/mmcblk0p7/system"));
}

TEST_F(DataArea, ASoundPartitionIsNotFormatted) {
    root.write_text("/qv/data/user/kept", "x");
    std::vector<BOARD_MOUNT> before = mounts();
    EXPECT_EQ(init_data_area(), OK);
    EXPECT_TRUE(root.exists("/qv/data/user/kept"));
    EXPECT_EQ(mounts().size(), before.size());
}

TEST_F(DataArea, FormattingIsRefusedOnAnEmmcOfAnyOtherSize) {
    // The partition must be unsound here, because a sound one is left as it is and gives OK, which
    // would hide the refusal.
    ASSERT_TRUE(board_partition_set_fs("/dev/mmcblk0p7", "ext4", 1024, sound_blocks));
    root.write_text("/qv/data/user/kept", "x");
    EXPECT_EQ(check_emmc_size(), 0);
    // One 512-byte sector less or more than 0x76000000 is already refused, so the size must match
    // exactly.
    for (off_t size : {off_t(0x76000000) - 512, off_t(0x76000000) + 512, off_t(0)}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(::truncate(root.path("/dev/mmcblk0").c_str(), size), 0);
        EXPECT_EQ(check_emmc_size(), 1);
        EXPECT_EQ(init_data_area(), NG);
        EXPECT_TRUE(root.exists("/qv/data/user/kept"));
        EXPECT_EQ(mounted_on("/qv/data"), "/dev/mmcblk0p7");
    }
    // Also while nothing is mounted there.
    ASSERT_EQ(board_umount2("/qv/data", MNT_FORCE), 0);
    EXPECT_EQ(init_data_area(), NG);
    EXPECT_EQ(mounted_on("/qv/data"), "");
    // In "ext4 1024 ..." index 5 is the first digit of the block size; a format would have made it
    // the 4 of 4096.
    EXPECT_EQ(root.read_file("/dev/mmcblk0p7.fs")[5], '1');  // still the 1024-byte blocks
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0").c_str()), 0);
    EXPECT_EQ(check_emmc_size(), 1);
    EXPECT_TRUE(messages.has("check_emmc_size: open(/dev/mmcblk0) - No such file or directory ")) << messages.all();
}

// Here the format itself goes through and the mount after it fails, so NG must come from that last
// step too.
TEST_F(DataArea, AFormatThatCannotMountIsAFailure) {
    ASSERT_EQ(board_umount2("/qv/data", MNT_FORCE), 0);
    // The application side has no mount point for it.
    ASSERT_EQ(::rmdir(root.path("/qv/data/user").c_str()), 0);
    ASSERT_EQ(::rmdir(root.path("/qv/data").c_str()), 0);
    EXPECT_EQ(init_data_area(), NG);
    EXPECT_TRUE(messages.has("init_data_area: mount(/dev/mmcblk0p7) - No such file or directory")) << messages.all();
}

TEST_F(DataArea, AFormatGivesUpOnAPartitionThatStaysBusy) {
    // Something mounted below the data partition keeps it from coming off.
    ASSERT_TRUE(board_partition_set_fs("/dev/mmcblk0p7", "ext4", 1024, sound_blocks));
    // The mount on the user folder makes unmounting /qv/data fail as busy, and mkfs refuses a
    // partition that is still mounted. That is why the reported failure is the one of mkfs.
    ASSERT_EQ(board_mount("/dev/mmcblk0p1", "/qv/data/user", "ext4", 0, nullptr), 0);
    EXPECT_EQ(init_data_area(), NG);
    EXPECT_TRUE(messages.has("init_data_area: system(mkfs.ext4 /dev/mmcblk0p7) failed")) << messages.all();
    EXPECT_EQ(mounted_on("/qv/data"), "/dev/mmcblk0p7");
}

// Atomic because the job adds to it on its own thread while the test reads it.
std::atomic<int> job_runs{0};
void* count_job(void* arg) {
    job_runs += *static_cast<int*>(arg);
    return nullptr;
}

TEST(BackgroundJob, RunsDetachedWithItsArgument) {
    // Static, so that the argument outlives the test body if the detached thread runs late.
    static int step = 3;
    job_runs = 0;
    ASSERT_EQ(exec_backgraound(count_job, &step), 0);
    // A detached thread cannot be joined, so its end is seen only through the counter: 0 plus the
    // step of 3.
    EXPECT_TRUE(eventually([] { return job_runs.load() == 3; }));
}

}  // namespace
