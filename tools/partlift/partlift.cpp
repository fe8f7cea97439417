// partlift: run at boot before panelapp. Mounts the application partition
// of the active side on "/qv" and the data partition on "/qv/data".
//
//   partlift            (host board: partlift --root DIR)
//
// Exit status 0 when both are mounted, 1 otherwise, 2 for a wrong command
// line. --help prints the usage. A host build needs --root: without it the
// mounts would be the PC's own.
#include "board/board_partition.h"
#include "board/board_path.h"
#include "tools/bootflag/boot_flag.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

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

constexpr const char* usage_text =
    "usage: partlift --root DIR\n"
    "Mounts the application partition of the side the boot flags name\n"
    "(dev/mmcblk0p5 or dev/mmcblk0p6) on /qv and the data partition\n"
    "(dev/mmcblk0p7) on /qv/data, as the board does at boot before panelapp.\n"
    "  --root DIR  the host board's root folder, made by mkroot (mkroot --model\n"
    "              MODEL --root DIR); its partitions are folders below it, and\n"
    "              mounts that already stand as the flags want are left as\n"
    "              they are. --root / mounts this machine's own partitions.\n"
    "Status 0 when both are mounted, 1 when a mount fails, 2 for a wrong\n"
    "command line.\n";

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
    // The partition as this machine names it: below the root on the host.
    std::fprintf(stderr, "mount(%s): %s\n", board_path(partition).c_str(), std::strerror(errno));
    return false;
}

// A host root whose stand-in mounts are already those this boot makes:
// the application side on "/qv", the data partition on "/qv/data", and
// nothing else at or below "/qv". A root as mkroot made it holds the
// installed menus, plug-ins and data at the mount points themselves;
// unmounting and mounting them again would hide them behind the empty
// partition folders, where the board would show the same files again.
bool stands_as_booted(const char* application) {
    struct stat st {};
    if (board_partitions_real() || board_stat(DATA_MOUNT, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::vector<BOARD_MOUNT> mounts;
    if (!board_mounts_read(&mounts)) return false;
    std::string on_apl, on_data;
    size_t below = 0;
    for (const BOARD_MOUNT& m : mounts) {
        const std::string_view t = m.target;
        if (t == APL_MOUNT) on_apl = m.device;
        if (t == DATA_MOUNT) on_data = m.device;
        if (t == APL_MOUNT || (t.size() > 3 && t.substr(0, 4) == "/qv/")) ++below;
    }
    return on_apl == application && on_data == DATA_PARTITION && below == 2;
}

int refuse(const char* what) {
    std::fprintf(stderr, "partlift: %s\n%s", what, usage_text);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        }
    }
    argc = take_board_root_option(argc, argv);
    if (argc < 0) return refuse("--root needs a folder, not an empty value or slashes only");
#if !PANEL_BOARD_BUILD
    if (!is_board_root_given())
        return refuse("no --root DIR: on a PC partlift works on a root folder made by mkroot; --root / mounts "
                      "this machine's own partitions");
#endif
    if (argc > 1) {
        const std::string what = std::string("unknown argument ") + argv[1];
        return refuse(what.c_str());
    }
    const char* application = choose_application();
    if (stands_as_booted(application)) return 0;
    unmount_all(DATA_MOUNT);
    unmount_all(APL_MOUNT);
    if (!mount_ext4(application, APL_MOUNT)) return 1;
    if (!mount_ext4(DATA_PARTITION, DATA_MOUNT)) return 1;
    return 0;
}
