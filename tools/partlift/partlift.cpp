// partlift: run at boot before panelapp. Mounts the application partition
// of the active side on "/qv" and the data partition on "/qv/data".
//
//   partlift            (host board: partlift --root DIR)
//
// Exit status 0 when both are mounted, 1 otherwise.
#include "board/board_partition.h"
#include "board/board_path.h"
#include "tools/bootflag/boot_flag.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace {

constexpr const char* APL_MOUNT = "/qv";
constexpr const char* DATA_MOUNT = "/qv/data";
constexpr const char* APL_A = "/dev/mmcblk0p5";
constexpr const char* APL_B = "/dev/mmcblk0p6";
constexpr const char* DATA_PARTITION = "/dev/mmcblk0p7";
// Unmount attempts that fail for another reason than "nothing mounted
// there" (EINVAL) or "no such mount point" (ENOENT) before the loop gives
// up: a busy or refused unmount must not hang the boot.
constexpr int UNMOUNT_TRIES = 100;

// Unmounts whatever is mounted on `target`, layer by layer.
void unmount_all(const char* target) {
    for (int failures = 0; failures < UNMOUNT_TRIES;) {
        int result = board_umount2(target, MNT_FORCE);
        int err = errno;
        sched_yield();
        if (result == 0) continue;
        if (err == EINVAL || err == ENOENT) return;
        ++failures;
    }
}

// The application partition the boot flags name: the first of the active
// and the pending flag with a correct parity decides; side A when neither.
const char* choose_application() {
    for (off_t offset : {BOOT_FLAG_ACTIVE, BOOT_FLAG_PENDING}) {
        uint8_t flag = 0;
        get_flag(offset, &flag);
        if (!is_odd_parity_error(flag)) return (flag & BOOT_FLAG_APL_B) != 0 ? APL_B : APL_A;
    }
    return APL_A;
}

bool mount_ext4(const char* partition, const char* target) {
    if (board_mount(partition, target, "ext4", MS_NOATIME, nullptr) == 0) return true;
    std::fprintf(stderr, "mount(%s): %s\n", partition, std::strerror(errno));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (take_board_root_option(argc, argv) < 0) {
        std::fprintf(stderr, "partlift: --root needs a folder\n");
        return 1;
    }
    unmount_all(DATA_MOUNT);
    unmount_all(APL_MOUNT);
    if (!mount_ext4(choose_application(), APL_MOUNT)) return 1;
    if (!mount_ext4(DATA_PARTITION, DATA_MOUNT)) return 1;
    return 0;
}
