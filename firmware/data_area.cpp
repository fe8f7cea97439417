/*
 * Judges whether the data partition is mounted and sound from device numbers and file system
 * figures, and formats it if not. init_data_area() keeps a fixed order: device size, soundness,
 * unmount, format, mount, soundness again, folders. A failure in any step but the unmount ends it,
 * so a wrong device size leaves the partition untouched. No result is kept between calls;
 * exec_backgraound() stands apart and only starts a thread.
 */
#include "firmware/data_area.h"

#include "board/board_partition.h"
#include "board/board_path.h"
#include "firmware/emmc_image.h"
#include "kernel/hardware.h"
#include "kernel/message.h"
#include "kernel/model.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr const char* APL_MOUNT = "/qv";
// ext2, ext3 and ext4 share this magic number.
constexpr long EXT_SUPER_MAGIC = 0xEF53;
constexpr long DATA_BLOCK_SIZE = 4096;
// A sound data partition has more blocks than this (QV350: exactly its own
// count).
constexpr uint64_t DATA_BLOCKS_MIN = 199618;
constexpr uint64_t QV350_DATA_BLOCKS = 436803;
constexpr const char* data_folders[] = {"/qv/data/user", "/qv/data/system", "/qv/data/backup"};
// Unmount attempts that fail for another reason than "nothing mounted"
// before the loop gives up.
constexpr int UNMOUNT_TRIES = 100;

// On the QV350 436803 blocks pass and 436802 do not; on other models 199618 is still refused and
// 199619 is the first count accepted.
bool sound_block_count(uint64_t blocks) {
    if constexpr (PANEL_MODEL == MODEL_QV350) return blocks == QV350_DATA_BLOCKS;
    return blocks > DATA_BLOCKS_MIN;
}

// Unmounts whatever is mounted on the data mount point, layer by layer.
void unmount_data_area() {
    // Mounts can be stacked, so a success goes round again without being counted; the normal end
    // is the error that says nothing is mounted there.
    for (int failures = 0; failures < UNMOUNT_TRIES;) {
        int result = board_umount2(DATA_AREA_MOUNT, MNT_FORCE);
        // Saved at once, because sched_yield() may change errno.
        int err = errno;
        sched_yield();
        if (result == 0) continue;
        if (err == EINVAL || err == ENOENT) return;
        ++failures;
    }
}

}  // namespace

int data_area_is_mounted() {
    struct stat apl {}, data {};
    if (board_stat(APL_MOUNT, &apl) != 0 || board_stat(DATA_AREA_MOUNT, &data) != 0) {
        put_message("%s: stat()", __func__);
        return 0;
    }
    // The same device: "/qv/data" is only a folder of the application side.
    if (apl.st_dev == data.st_dev) return 0;
    struct statfs fs {};
    if (board_statfs(DATA_AREA_MOUNT, &fs) != 0) {
        put_message("%s: statfs()", __func__);
        return 0;
    }
    if (static_cast<long>(fs.f_type) != EXT_SUPER_MAGIC) {
        put_message("%s: invalid f_type", __func__);
        return 0;
    }
    if (static_cast<long>(fs.f_bsize) != DATA_BLOCK_SIZE) {
        put_message("%s: invalid f_bsize", __func__);
        return 0;
    }
    if (!sound_block_count(static_cast<uint64_t>(fs.f_blocks))) {
        put_message("%s: invalid f_blocks", __func__);
        return 0;
    }
    return 1;
}

int check_emmc_size() {
    int fd = ::open(board_path(EMMC_DEVICE).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        put_message("%s: open(%s) - %s ", __func__, EMMC_DEVICE, std::strerror(errno));
        return 1;
    }
    uint64_t size = 0;
    // Starts as a failure, so only an exact size match can turn it into 0.
    int result = 1;
    if (board_blkgetsize64(fd, &size) != 0)
        put_message("%s: ioctl(BLKGETSIZE64) - %s ", __func__, std::strerror(errno));
    else if (size == EMMC_DEVICE_SIZE)
        result = 0;
    ::close(fd);
    return result;
}

STATUS init_data_area() {
    if (check_emmc_size() != 0) return NG;
    if (data_area_is_mounted() == 1) return OK;
    // An unsound partition may still be mounted; it goes before the format.
    unmount_data_area();
    char command[64];
    // The text serves only the failure message below; board_mkfs_ext4() gets the partition itself.
    // snprintf() returns the full length without the terminator, so 64 or more would mean a cut
    // text; this one has 24 characters.
    if (std::snprintf(command, sizeof command, "mkfs.ext4 %s", EMMC_DATA_PARTITION) >= static_cast<int>(sizeof command)) {
        put_message("%s: snprintf() failed", __func__);
        return NG;
    }
    if (board_mkfs_ext4(EMMC_DATA_PARTITION) != 0) {
        put_message("%s: system(%s) failed", __func__, command);
        return NG;
    }
    if (board_mount(EMMC_DATA_PARTITION, DATA_AREA_MOUNT, "ext4", 0, nullptr) != 0) {
        put_message("%s: mount(%s) - %s", __func__, EMMC_DATA_PARTITION, std::strerror(errno));
        return NG;
    }
    // A successful mount does not prove the block count, so the full check runs again before
    // anything is created.
    if (data_area_is_mounted() != 1) return NG;
    for (const char* folder : data_folders) {
        // mkdir() also fails on an existing folder; that does not arise here, as the file system
        // was just formatted.
        if (::mkdir(board_path(folder).c_str(), 0777) != 0) {
            put_message("%s: mkdir(%s)", __func__, folder);
            return NG;
        }
    }
    return OK;
}

// The job may still run after this returns, so whatever arg points to must outlive the call.
int exec_backgraound(void* (*func)(void*), void* arg) {
    thread_t th;
    int err = thread_create(&th, 1, THREAD_STACK_SIZE, func, arg);
    if (err != 0) {
        put_message("%s(): thread_create() - %s", __func__, std::strerror(err));
        return -1;
    }
    return 0;
}
