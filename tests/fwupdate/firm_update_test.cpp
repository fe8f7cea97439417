// Reception of a firmware file from the PC tool, the MD5 check, the update
// steps with their pending flag, and the start-up check of the boot flags.
#include "fw_fixture.h"

#include "board/board_path.h"
#include "kernel/qv_error.h"
#include "store/machine_config.h"

#include <sys/stat.h>
#include <unistd.h>

namespace fwtest {
namespace {

class FirmUpdate : public FwTest {
protected:
    void SetUp() override {
        FwTest::SetUp();
        alarming_error = 0;
        err_code_table[2] = 0;
    }
    uint8_t active() { return raw_byte(BOOT_FLAG_ACTIVE); }
    uint8_t pending() { return raw_byte(BOOT_FLAG_PENDING); }
    std::string text_of(const std::string& panel_path) {
        const Bytes b = root.read_file(panel_path);
        return std::string(b.begin(), b.end());
    }
    bool interrupted_error() { return err_code_table[2] == 0xF100 && (alarming_error & 0x2000) != 0; }
};

TEST_F(FirmUpdate, ReceivedBlocksBecomeTheFourWorkFiles) {
    FirmImages im = new_images();
    Bytes file = build_file(im);
    for (size_t block : {size_t(1000), size_t(186), file.size()}) {
        SCOPED_TRACE(block);
        set_updating_flag(UPDATING_IDLE);
        for (int r : receive(file, block)) EXPECT_EQ(r, 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(work_file(i), im.at(i).bytes) << i;
        EXPECT_EQ(get_updating_flag(), UPDATING_RUNNING);
        EXPECT_EQ(toolcom_check_md5sum(), 0);
    }
}

TEST_F(FirmUpdate, BadFirstBlocksAreRefused) {
    root.write_text(firm_update_work_files[2], "old work file");
    Bytes file = build_file(new_images());
    EXPECT_EQ(toolcom_recv_firmware(file.data(), 185, 1), 64);
    Bytes foreign = build_file(new_images(), 0x0200, 0x0102);
    EXPECT_EQ(toolcom_recv_firmware(foreign.data(), uint32_t(foreign.size()), 3), 48);
    // The old work files stay, and no later block is taken.
    EXPECT_TRUE(holds_tree("/", {{firm_update_work_files[2], "old work file"}}));
    EXPECT_EQ(toolcom_recv_firmware(file.data() + 186, 100, 0), 64);
    EXPECT_EQ(get_updating_flag(), UPDATING_IDLE);
}

TEST_F(FirmUpdate, AcceptedHardwareCodes) {
    if constexpr (PANEL_MODEL == MODEL_QV350) GTEST_SKIP() << "QV350 compares its own straps";
    const uint8_t own = model::zef_code;
    EXPECT_EQ(is_able_copy_version(own), 1);
    EXPECT_EQ(is_able_copy_version(uint16_t(0x0300 | own)), 1);
    EXPECT_EQ(is_able_copy_version(uint16_t(own | 0x80)), 1);
    EXPECT_EQ(is_able_copy_version(uint16_t(own + 1)), 0);
    EXPECT_EQ(is_able_copy_version(49), 0);
}

TEST_F(FirmUpdate, AFileThatDoesNotEndWithItsImagesIsBadData) {
    FirmImages im = new_images();
    Bytes file = build_file(im);
    // The last image completes in a block not marked last.
    std::vector<int> r = receive(file, 4096, false);
    EXPECT_EQ(r.back(), 64);
    EXPECT_EQ(get_updating_flag(), UPDATING_IDLE);
    // Bytes beyond the images.
    Bytes longer = file;
    longer.push_back(0);
    EXPECT_EQ(receive(longer, longer.size()).back(), 64);
    // A last block before the images are complete.
    Bytes shorter(file.begin(), file.end() - 10);
    EXPECT_EQ(receive(shorter, shorter.size()).back(), 64);
    // A header with no image at all.
    Bytes empty = build_file(FirmImages{});
    EXPECT_EQ(receive(empty, empty.size()).back(), 64);
    EXPECT_EQ(get_updating_flag(), UPDATING_IDLE);
}

TEST_F(FirmUpdate, AWorkFileDifferingFromItsMd5FailsTheCheck) {
    Bytes file = build_file(new_images());
    receive(file, file.size());
    Bytes apl = work_file(3);
    apl[100] ^= 0x40;
    root.write_file(firm_update_work_files[3], apl);
    EXPECT_EQ(toolcom_check_md5sum(), 64);
    EXPECT_EQ(get_updating_flag(), UPDATING_FAILED);
    EXPECT_EQ(active(), 0x80);
    EXPECT_EQ(pending(), 0x00);
}

TEST_F(FirmUpdate, TheUpdateWritesTheInactiveSideAndSwitchesTheFlags) {
    FirmImages im = new_images();
    Bytes file = build_file(im, 0x0222, own_hw_code());
    receive(file, 4096);
    ASSERT_EQ(toolcom_check_md5sum(), 0);
    ASSERT_EQ(run_update(), 2) << messages.all();
    // Every part targeted from active 0x80: bits 0, 1, 2 and 6 toggled,
    // four one bits, so bit 7 is set.
    EXPECT_EQ(active(), 0xC7);
    EXPECT_EQ(pending(), 0x00);
    EXPECT_EQ(get_updated_flag(), 1);
    EXPECT_EQ(get_updating_flag(), UPDATING_IDLE);
    EXPECT_FALSE(any_work_file());
    // Boot loader: from byte 1024 on; the partition table stays.
    EXPECT_EQ(raw(0, 1024), Bytes(old_boot.begin(), old_boot.begin() + 1024));
    EXPECT_EQ(raw(1024, 0x2000 - 1024), Bytes(im.boot.bytes.begin() + 1024, im.boot.bytes.end()));
    EXPECT_EQ(raw(EMMC_KERNEL_B_OFFSET, im.kernel.bytes.size()), im.kernel.bytes);
    EXPECT_TRUE(kernel_slot_valid(EMMC_KERNEL_A_OFFSET));  // the old side stays
    EXPECT_TRUE(holds_tree("/dev/mmcblk0p2", new_rfs));
    EXPECT_TRUE(holds_tree("/dev/mmcblk0p6", new_apl));
    EXPECT_TRUE(holds_tree("/qv", old_apl));
    // Version record B, little-endian.
    uint16_t hw = own_hw_code();
    EXPECT_EQ(raw(EMMC_FIRM_VERSION_B_OFFSET, 4), (Bytes{0x22, 0x02, uint8_t(hw), uint8_t(hw >> 8)}));
    uint16_t v = 0, h = 0;
    get_firmware_version(&v, &h);
    EXPECT_EQ(v, 0x0222);
    // Nothing is left mounted.
    std::vector<BOARD_MOUNT> mounts;
    ASSERT_TRUE(board_mounts_read(&mounts));
    for (const BOARD_MOUNT& m : mounts) EXPECT_NE(m.target, "/mnt/rwfs");
    // The counter is back at step 0: a second file updates again (a
    // kernel: the application side that was written is not running yet,
    // and the one mounted is never formatted).
    set_updated_flag(0);
    FirmImages again;
    again.kernel = {make_kernel(5000, 0x77), 0x0300};
    Bytes second = build_file(again);
    receive(second, second.size());
    ASSERT_EQ(toolcom_check_md5sum(), 0);
    ASSERT_EQ(run_update(), 2) << messages.all();
    EXPECT_EQ(active(), 0x86);  // kernel back to A, version record A
    EXPECT_EQ(raw(EMMC_KERNEL_A_OFFSET, again.kernel.bytes.size()), again.kernel.bytes);
}

#if PANEL_HAS_ETHERNET
// The rootfs update that carries the panel's FTP settings over writes them
// into the new root file system's own files, below the board root: the
// process keeps its root ("/"), and the running system's files stay.
TEST_F(FirmUpdate, TheFtpCarryOverWritesTheNewRootFileSystemBelowTheRoot) {
    const Tree running = {{"etc/vsftpd.conf", "anonymous_enable=NO\n"},
                          {"etc/services", "ftp             21/tcp\n"},
                          {"etc/inetd.conf", "#ftp\tstream\ttcp\tnowait\troot\t/usr/sbin/vsftpd\tvsftpd\n"},
                          {"etc/vsftpd.user_list", "root\n"}};
    write_tree("/", running);
    Tree fresh = running;
    fresh["version"] = "0x1400\n";
    fresh["tmp/.keep"] = "";
    const Bytes archive = tar_of(fresh, "rfs1400");
    ASSERT_FALSE(archive.empty());
    // The operator's settings: server on at port 2121, anonymous access.
    FTP_CONFIG& ftp = machine_config.ftp_config;
    const FTP_CONFIG saved = ftp;
    ftp.server_enabled = 1;
    ftp.port = 2121;
    ftp.anonymous = 1;
    ftp.ssl3_enabled = 0;
    ftp.timeout = 120;
    std::snprintf(ftp.name_user, sizeof ftp.name_user, "%s", "anonymous");
    ftp.size_user = 9;
    struct stat root_before {};
    ASSERT_EQ(::stat("/", &root_before), 0);

    EXPECT_EQ(tar_update_rfs_v1400("/tmp/rfs1400.tar", "/dev/mmcblk0p2"), 0) << messages.all();
    ftp = saved;

    // The process root is the one it was, and the paths map as before.
    struct stat root_after {};
    ASSERT_EQ(::stat("/", &root_after), 0);
    EXPECT_EQ(root_after.st_ino, root_before.st_ino);
    EXPECT_EQ(root_after.st_dev, root_before.st_dev);
    char link[64] = {};
    EXPECT_EQ(::readlink("/proc/self/root", link, sizeof link - 1), 1);
    EXPECT_STREQ(link, "/");
    EXPECT_EQ(board_path("/etc/services"), root.path("/etc/services"));
    EXPECT_EQ(messages.all().find("chroot"), std::string::npos) << messages.all();
    // The new root file system holds the settings: "ftp" and 13 blanks with
    // the port, the server line without "#", the anonymous user list.
    EXPECT_EQ(text_of("/dev/mmcblk0p2/etc/services"), "ftp             2121/tcp\n");
    EXPECT_EQ(text_of("/dev/mmcblk0p2/etc/inetd.conf"),
              "ftp\tstream\ttcp\tnowait\troot\t/usr/sbin/vsftpd\tvsftpd\n");
    EXPECT_EQ(text_of("/dev/mmcblk0p2/etc/vsftpd.user_list"), "anonymous\n");
    const std::string conf = text_of("/dev/mmcblk0p2/etc/vsftpd.conf");
    EXPECT_NE(conf.find("anonymous_enable=YES\n"), std::string::npos) << conf;
    EXPECT_NE(conf.find("idle_session_timeout=120\n"), std::string::npos) << conf;
    EXPECT_EQ(text_of("/dev/mmcblk0p2/version"), "0x1400\n");
    // The running system's files are untouched, and nothing stays mounted.
    EXPECT_TRUE(holds_tree("/", running));
    std::vector<BOARD_MOUNT> mounts;
    ASSERT_TRUE(board_mounts_read(&mounts));
    for (const BOARD_MOUNT& m : mounts) EXPECT_NE(m.target, "/mnt/rwfs");
}
#endif

TEST_F(FirmUpdate, UnchangedVersionsUpdateNothing) {
    FirmImages im = new_images();
    root.write_text("/proc/boot_version", "0x0201\n");
    root.write_text("/proc/kernel_version", "0x0202\n");
    root.write_text("/version", "0x0203\n");
    root.write_text("/qv/version", "0x0204\n");
    Bytes file = build_file(im);
    receive(file, file.size());
    EXPECT_EQ(run_update(), 2);
    EXPECT_EQ(active(), 0x80);
    EXPECT_EQ(pending(), 0x00);
    EXPECT_EQ(get_updated_flag(), 0);
    EXPECT_FALSE(any_work_file());
    // With the force key every present image is written.
    receive(file, file.size());
    set_update_force_flag(1);
    EXPECT_EQ(run_update(), 2);
    EXPECT_EQ(get_update_target(), 0x0F);
    EXPECT_EQ(active(), 0xC7);
}

TEST_F(FirmUpdate, PendingFlagToggledSidesWithFreshParity) {
    struct Case {
        uint8_t active;
        uint8_t target;
        uint8_t pending;
    } cases[] = {
        {0x80, UPDATE_TARGET_KERNEL | UPDATE_TARGET_APL, 0x45},
        {0x45, UPDATE_TARGET_ROOTFS, 0x07},
        {0x80, UPDATE_TARGET_BOOTLOADER, 0x40},
        {0xC7, 0x0F, 0x80},
        {0xB8, UPDATE_TARGET_KERNEL, 0x79},  // bits 3-5 carried over
    };
    for (const Case& c : cases) EXPECT_EQ(calc_pending_flag(c.active, c.target), c.pending) << int(c.active);
}

TEST_F(FirmUpdate, RefusedUpdatesTouchNoFlag) {
    Bytes file = build_file(new_images());
    // The active flag with a parity error.
    put_raw(BOOT_FLAG_ACTIVE, {0x81});
    receive(file, file.size());
    EXPECT_EQ(run_update(), 1);
    EXPECT_EQ(pending(), 0x00);
    EXPECT_EQ(get_updating_flag(), UPDATING_FAILED);
    // The application side to be written is the one mounted on /qv (the
    // active flag names B while the panel runs from p5).
    put_raw(BOOT_FLAG_ACTIVE, {0x04});
    EXPECT_EQ(run_update(), 1);
    EXPECT_TRUE(messages.has("firmware_update: /dev/mmcblk0p5 is mounted on /qv"));
    EXPECT_EQ(pending(), 0x00);
    EXPECT_TRUE(holds_tree("/qv", old_apl));
}

TEST_F(FirmUpdate, StartUpCheckOfTheBootFlags) {
    struct Case {
        const char* what;
        uint8_t active, pending;
        bool work_files;
        uint8_t active_after, pending_after;
        bool error;
        bool work_files_after;
    } cases[] = {
        {"both broken", 0x00, 0x00, false, 0x80, 0x00, false, false},
        {"switch cut off", 0x81, 0xC7, true, 0xC7, 0x00, false, false},
        {"before the pending flag, work files", 0x80, 0x00, true, 0x80, 0x00, true, true},
        {"nothing pending", 0x80, 0x00, false, 0x80, 0x00, false, false},
        {"switched, not cleaned", 0xC7, 0xC7, true, 0xC7, 0x00, false, false},
        {"cut before the switch", 0x80, 0xC7, true, 0x80, 0xC7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alarming_error = 0;
        err_code_table[2] = 0;
        put_raw(BOOT_FLAG_ACTIVE, {c.active, c.pending});
        clear_all_firm_update_work_file();
        if (c.work_files) root.write_text(firm_update_work_files[1], "kernel");
        init_firmware_update();
        EXPECT_EQ(active(), c.active_after);
        EXPECT_EQ(pending(), c.pending_after);
        EXPECT_EQ(interrupted_error(), c.error);
        EXPECT_EQ(any_work_file(), c.work_files_after);
    }
}

TEST_F(FirmUpdate, TheStartUpDeletesTheCreationWorkFiles) {
    root.write_text(FIRM_FILE_PATH, "old file");
    root.write_text(firm_create_work_files[0], "boot");
    init_firmware_update();
    EXPECT_FALSE(root.exists(FIRM_FILE_PATH));
    EXPECT_FALSE(root.exists(firm_create_work_files[0]));
}

}  // namespace
}  // namespace fwtest
