// The host board's partition stand-ins behave as the calls they stand in
// for: mounts cover and uncover their mount points, refuse what the kernel
// refuses, and tell the devices apart.
#include "emmc_fixture.h"

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_partition.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

class Partitions : public EmmcTest {
protected:
    void SetUp() override {
        EmmcTest::SetUp();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        make_board_dirs("/qv/data/user");
        make_board_dirs("/mnt/rwfs");
    }
    // -1 and the errno of a failed call, or 0.
    static int error_of(int result) { return result == 0 ? 0 : errno; }
};

TEST_F(Partitions, AMountShowsThePartitionsFilesUntilItIsUndone) {
    root.write_text("/mnt/rwfs/own", "mount point's own file");
    ASSERT_EQ(board_mount("/dev/mmcblk0p6", "/mnt/rwfs", "ext4", 0, nullptr), 0);
    EXPECT_FALSE(root.exists("/mnt/rwfs/own"));
    EXPECT_TRUE(root.exists("/mnt/rwfs/data"));  // the application side's mount point
    root.write_text("/mnt/rwfs/version", "0x0200");
    EXPECT_TRUE(root.exists("/dev/mmcblk0p6/version"));
    ASSERT_EQ(board_umount2("/mnt/rwfs", MNT_FORCE), 0);
    EXPECT_TRUE(root.exists("/mnt/rwfs/own"));
    EXPECT_FALSE(root.exists("/mnt/rwfs/version"));
    EXPECT_EQ(error_of(board_umount2("/mnt/rwfs", MNT_FORCE)), EINVAL);
}

TEST_F(Partitions, RefusalsAreTheKernels) {
    EXPECT_EQ(error_of(board_umount2("/nowhere", MNT_FORCE)), ENOENT);
    EXPECT_EQ(error_of(board_umount2("/mnt/rwfs", MNT_FORCE)), EINVAL);
    EXPECT_EQ(error_of(board_umount2("/qv", MNT_FORCE)), EBUSY);  // the data partition lies below
    EXPECT_EQ(error_of(board_mount("/dev/mmcblk0p9", "/mnt/rwfs", "ext4", 0, nullptr)), ENOENT);
    EXPECT_EQ(error_of(board_mount("/dev/mmcblk0p6", "/mnt/none", "ext4", 0, nullptr)), ENOENT);
    root.write_text("/mnt/file", "");
    EXPECT_EQ(error_of(board_mount("/dev/mmcblk0p6", "/mnt/file", "ext4", 0, nullptr)), ENOTDIR);
    EXPECT_EQ(error_of(board_mount("/dev/mmcblk0", "/mnt/rwfs", "ext4", 0, nullptr)), ENOTBLK);
    EXPECT_EQ(error_of(board_mount("/dev/mmcblk0p6", "/mnt/rwfs", "vfat", 0, nullptr)), EINVAL);
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0p6.fs").c_str()), 0);  // not formatted
    EXPECT_EQ(error_of(board_mount("/dev/mmcblk0p6", "/mnt/rwfs", "ext4", 0, nullptr)), EINVAL);
    // A mounted partition is not formatted; an unmounted one is.
    EXPECT_NE(board_mkfs_ext4("/dev/mmcblk0p7"), 0);
    EXPECT_EQ(board_mkfs_ext4("/dev/mmcblk0p6"), 0);
    EXPECT_EQ(board_mount("/dev/mmcblk0p6", "/mnt/rwfs", "ext4", 0, nullptr), 0);
    EXPECT_NE(board_mkfs_ext4("/dev/mmcblk0p3"), 0);
}

TEST_F(Partitions, MountedPathsLieOnTheirPartitions) {
    struct stat qv {}, data {}, etc {}, user {};
    make_board_dirs("/etc");
    ASSERT_EQ(board_stat("/qv", &qv), 0);
    ASSERT_EQ(board_stat("/qv/data", &data), 0);
    ASSERT_EQ(board_stat("/qv/data/user", &user), 0);
    ASSERT_EQ(board_stat("/etc", &etc), 0);
    EXPECT_EQ(qv.st_dev, makedev(179, 5));
    EXPECT_EQ(data.st_dev, makedev(179, 7));
    EXPECT_EQ(user.st_dev, makedev(179, 7));
    EXPECT_EQ(etc.st_dev, makedev(179, 0));
    struct statfs fs {};
    ASSERT_EQ(board_statfs("/qv/data", &fs), 0);
    EXPECT_EQ(fs.f_type, 0xEF53);
    EXPECT_EQ(fs.f_bsize, 4096);
    EXPECT_EQ(fs.f_blocks, 436803u);
}

TEST_F(Partitions, AStackedMountComesOffLayerByLayer) {
    root.write_text("/mnt/rwfs/own", "");
    ASSERT_EQ(board_mount("/dev/mmcblk0p5", "/mnt/rwfs", "ext4", 0, nullptr), 0);
    ASSERT_EQ(board_mount("/dev/mmcblk0p6", "/mnt/rwfs", "ext4", MS_NOATIME, nullptr), 0);
    root.write_text("/mnt/rwfs/top", "");
    EXPECT_TRUE(root.exists("/dev/mmcblk0p6/top"));
    ASSERT_EQ(board_umount2("/mnt/rwfs", MNT_FORCE), 0);
    root.write_text("/mnt/rwfs/below", "");
    EXPECT_TRUE(root.exists("/dev/mmcblk0p5/below"));
    ASSERT_EQ(board_umount2("/mnt/rwfs", MNT_FORCE), 0);
    EXPECT_TRUE(root.exists("/mnt/rwfs/own"));
}

TEST_F(Partitions, ANewPanelUndoesEveryMount) {
    ASSERT_EQ(board_umount2("/qv/data", MNT_FORCE), 0);
    ASSERT_EQ(board_umount2("/qv", MNT_FORCE), 0);
    root.write_text("/qv/own", "");
    ASSERT_EQ(board_mount("/dev/mmcblk0p6", "/qv", "ext4", MS_NOATIME, nullptr), 0);
    ASSERT_EQ(board_mount("/dev/mmcblk0p7", "/qv/data", "ext4", MS_NOATIME, nullptr), 0);
    root.write_text("/qv/data/user/file", "");
    ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
    EXPECT_TRUE(root.exists("/qv/own"));
    EXPECT_FALSE(root.exists("/run/mounts"));
    EXPECT_FALSE(root.exists("/dev/mmcblk0p7/user"));
    std::vector<BOARD_MOUNT> boot;
    ASSERT_TRUE(board_mounts_read(&boot));
    ASSERT_EQ(boot.size(), 2u);
    EXPECT_EQ(boot[0].device + " " + boot[0].target, "/dev/mmcblk0p5 /qv");
    EXPECT_EQ(boot[1].device + " " + boot[1].target, "/dev/mmcblk0p7 /qv/data");
}

// A partition of a root that is a link is never followed: what it names
// (a folder or a disk elsewhere on this machine) is neither emptied nor
// formatted nor mounted, and panelapp refuses the root.
TEST_F(Partitions, ALinkedPartitionIsRefused) {
    TestRoot elsewhere;
    set_board_root(root.dir());
    elsewhere.write_text("/keep", "a file outside the root");
    ASSERT_EQ(board_umount2("/qv/data", MNT_FORCE), 0);
    std::filesystem::remove_all(root.path("/dev/mmcblk0p6"));
    ASSERT_EQ(::symlink(elsewhere.dir().c_str(), root.path("/dev/mmcblk0p6").c_str()), 0);
    EXPECT_TRUE(board_partition_is_link("/dev/mmcblk0p6"));
    EXPECT_NE(board_mkfs_ext4("/dev/mmcblk0p6"), 0);
    EXPECT_TRUE(elsewhere.exists("/keep"));
    EXPECT_EQ(error_of(board_mount("/dev/mmcblk0p6", "/mnt/rwfs", "ext4", 0, nullptr)), ELOOP);
    EXPECT_EQ(board_find_unusable_device(*board_model_of(PANEL_MODEL)), "/dev/mmcblk0p6");

    // A data partition linked to a block device leaves the partitions
    // stand-ins: no real mount or mkfs reaches the device. (A node of a
    // loop device number that no device has: nothing to open even so.)
    const std::string node = root.path("/blockdev");
    if (::mknod(node.c_str(), S_IFBLK | 0600, makedev(7, 1048000)) != 0)
        GTEST_SKIP() << "cannot make a block device node here: " << std::strerror(errno);
    std::filesystem::remove_all(root.path("/dev/mmcblk0p7"));
    ASSERT_EQ(::symlink(node.c_str(), root.path("/dev/mmcblk0p7").c_str()), 0);
    EXPECT_FALSE(board_partitions_real());
    EXPECT_NE(board_mkfs_ext4("/dev/mmcblk0p7"), 0);
    EXPECT_EQ(error_of(board_mount("/dev/mmcblk0p7", "/qv/data", "ext4", 0, nullptr)), ELOOP);
    // A node of the root's own is the real-device run's partition.
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0p7").c_str()), 0);
    ASSERT_EQ(::rename(node.c_str(), root.path("/dev/mmcblk0p7").c_str()), 0);
    EXPECT_TRUE(board_partitions_real());
}

TEST_F(Partitions, TheEmmcStandInHasTheDevicesSize) {
    int fd = ::open(root.path("/dev/mmcblk0").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    uint64_t size = 0;
    EXPECT_EQ(board_blkgetsize64(fd, &size), 0);
    EXPECT_EQ(size, 0x76000000u);
    ::close(fd);
    EXPECT_FALSE(board_partitions_real());
}

}  // namespace
