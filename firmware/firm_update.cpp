/*
 * Installs a firmware file, already split into work files, on the eMMC using A/B sides, and
 * receives firmware and PLC driver files from the PC tool. For a firmware install, `firm_header`
 * describes the images, check_firm_update turns it into a bit mask of those to write, and
 * firmware_update is called again and again, one step per call, until it returns 2 (ended) or 1
 * (failed). The steps store a pending flag first, then write the images, and switch the active
 * flag only after that. init_firmware_update has to come before an update, because it resets the
 * shared state and compares the two stored flags to see how far an earlier update got.
 */
#include "firmware/firm_update.h"

#include "board/board_exec.h"
#include "board/board_partition.h"
#include "board/board_path.h"
#include "firmware/emmc_image.h"
#include "firmware/firm_file.h"
#include "firmware/ftp_config.h"
#include "kernel/change_screen.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/qv_error.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/file_write.h"
#include "store/machine_config.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Bytes handled per pass of image_update, whose buffer holds two such pieces.
constexpr size_t RAW_PIECE = 512;
constexpr int ERR_CLASS_FIRMWARE = 2;
constexpr errcd_t ERR_FIRMWARE_INTERRUPTED = 0xF100;
// A firmware version of this value written on the PC tool's transfer screen
// carries the panel's FTP settings into the new root file system.
constexpr uint16_t FIRM_VERSION_FTP_CARRY = 0x1400;
// Linux's block device major number for MMC; a path mounted from any other kind of device is not
// taken for an eMMC partition.
constexpr unsigned EMMC_MAJOR = 179;

// Update state.
BYTE update_target = 0;
// The version pair that step 5 records. init_firmware_update does not reset it, and the shipping
// update relies on that: it sets the pair first and calls init afterwards.
uint16_t update_firm_version = 0;
uint16_t update_firm_hw_version = 0;
// Computed once in step 0 and reused by the later steps, so that they all agree on which side is
// being written.
BYTE pending_flag = 0;
int update_step = 0;
std::atomic<int> updating_flag{UPDATING_IDLE};
int updated_flag = 0;
int update_force_flag = 0;

// Reception of a firmware file.
int recv_index = FIRM_IMAGE_NUM;
int recv_fd = -1;
// Bytes of the current image written so far; it never passes that image's entry in recv_sizes.
uint32_t recv_written = 0;
std::array<uint32_t, FIRM_IMAGE_NUM> recv_sizes{};

// Reception of a PLC driver file: written under a temporary name and
// renamed once complete.
int drv_fd = -1;
// Empty when there is no temporary driver file to remove.
std::string drv_temp;
std::string drv_final;

// Direct system calls and the arguments of tar need the converted path, while the board_ functions
// used here are given the panel path itself.
std::string host(const char* panel_path) { return board_path(panel_path); }

// Reads up to `size` bytes, fewer only at the end; -1 on an error.
ssize_t read_full(int fd, void* data, size_t size) {
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    // read() may deliver less than asked for, so the loop goes on until the piece is full or the
    // input ends; a result below `size` therefore means the end was reached.
    while (done < size) {
        ssize_t r = ::read(fd, p + done, size - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(done);
}

void raise_interrupted_update() {
    // The code has to be in the table before the call, which passes on only the class.
    err_code_table[ERR_CLASS_FIRMWARE] = ERR_FIRMWARE_INTERRUPTED;
    raise_various_error(ERR_CLASS_FIRMWARE);
}

// Ends a failed update step.
int fail_update(const char* format, const char* detail = nullptr) {
    // The first %s of a format takes the function name, the second, where there is one, the
    // detail.
    if (detail != nullptr)
        put_message(format, "firmware_update", detail);
    else
        put_message(format, "firmware_update");
    set_updating_flag(UPDATING_FAILED);
    // The next call of firmware_update starts again at step 0, with its checks. The pending flag
    // stays as stored, so a restart after a failure can still detect the unfinished update.
    update_step = 0;
    return 1;
}

void close_recv_file() {
    if (recv_fd >= 0) ::close(recv_fd);
    recv_fd = -1;
}

// Ends a reception: nothing more is accepted until the next first block.
int stop_reception(int code) {
    close_recv_file();
    // An index past the last image is the mark for "no reception open", which later blocks are
    // tested against. The code is handed back so that callers can stop and return in one
    // statement.
    recv_index = FIRM_IMAGE_NUM;
    return code;
}

// Opens the work file of the next image of non-zero size from `index`;
// false after reporting when it cannot be opened.
bool open_next_image(int index) {
    while (index < FIRM_IMAGE_NUM && recv_sizes[size_t(index)] == 0) ++index;
    // Absent images are skipped: with sizes {0, 5000, 0, 800}, a start at 0 stops at image 1, and
    // the next call, from 2, stops at image 3.
    recv_index = index;
    recv_written = 0;
    // Past the last image there is nothing left to open; this is the successful end, and recv_fd
    // stays -1.
    if (index >= FIRM_IMAGE_NUM) return true;
    const char* work = firm_update_work_files[index];
    board_before_write("work file");
    recv_fd = ::open(host(work).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (recv_fd < 0) {
        put_message("%s: open(%s) - %s", "toolcom_recv_firmware", work, std::strerror(errno));
        return false;
    }
    return true;
}

// The minor number of the partition a panel path is mounted from, or -1.
int mounted_partition(const char* path) {
    struct stat st {};
    // st_dev names the device that holds the file system the path lies on, so no mount table has
    // to be read.
    if (board_stat(path, &st) != 0 || major(st.st_dev) != EMMC_MAJOR) return -1;
    return static_cast<int>(minor(st.st_dev));
}

int partition_minor(const char* device) {
    // The digits after the last 'p' are the partition number: a name ending in "p5" gives 5. On
    // the first MMC device this equals the minor number, which makes it comparable with
    // mounted_partition.
    const char* p = std::strrchr(device, 'p');
    return p != nullptr ? std::atoi(p + 1) : -1;
}

// Given the pending flag, these two return the partition to be written, not the one in use.
const char* rfs_partition(BYTE flag) { return is_rfs_A_side(flag) ? EMMC_RFS_A : EMMC_RFS_B; }
const char* apl_partition(BYTE flag) { return is_apl_A_side(flag) ? EMMC_APL_A : EMMC_APL_B; }

// A target partition that the running system has mounted is never
// formatted; false after reporting.
bool targets_not_running(BYTE pending) {
    struct Check {
        BYTE bit;
        const char* partition;
        const char* mount;
    } checks[] = {{UPDATE_TARGET_ROOTFS, rfs_partition(pending), "/"},
                  {UPDATE_TARGET_APL, apl_partition(pending), "/qv"}};
    for (const Check& c : checks) {
        // A partition whose image is not being updated may be mounted, since nothing will format
        // it.
        if ((update_target & c.bit) == 0) continue;
        if (mounted_partition(c.mount) == partition_minor(c.partition)) {
            put_message("%s: %s is mounted on %s", "firmware_update", c.partition, c.mount);
            return false;
        }
    }
    return true;
}

// The size of a work file, or -1.
int64_t work_file_size(const char* panel_path) {
    struct stat st {};
    if (::stat(host(panel_path).c_str(), &st) != 0) return -1;
    return st.st_size;
}

// Unmounts "/mnt/rwfs" until nothing is mounted there.
void release_rwfs() {
    while (board_umount2(EMMC_RWFS_MOUNT, MNT_FORCE) == 0) sched_yield();
}

}  // namespace

// ---- flags -------------------------------------------------------------------------------------------

void set_updating_flag(int flag) { updating_flag.store(flag); }
int get_updating_flag() { return updating_flag.load(); }
// Set to 1 only when the last update step succeeds, so it tells a real update from one that found
// nothing to do; firmware_update returns 2 for both.
void set_updated_flag(int flag) { updated_flag = flag; }
int get_updated_flag() { return updated_flag; }
void set_update_force_flag(int flag) { update_force_flag = flag; }
int get_update_force_flag() { return update_force_flag; }
void set_update_firm_version(uint16_t version, uint16_t hw_version) {
    update_firm_version = version;
    update_firm_hw_version = hw_version;
}
BYTE get_update_target() { return update_target; }

// ---- targets and the pending flag -------------------------------------------------------------

void check_force_update() {
    update_target = 0;
    // Bit i stands for image i in file order: kernel and application archive present alone give 2
    // | 8 = 10. Versions are not looked at.
    for (int i = 0; i < FIRM_IMAGE_NUM; ++i) {
        if (firm_image_entry(&firm_header, i)->size != 0) update_target |= BYTE(1u << i);
    }
}

int check_firm_update() {
    if (update_force_flag) {
        check_force_update();
        return update_target != 0 ? 1 : 0;
    }
    // The order must match the image numbers, because the loop compares entry i with image i.
    const uint16_t running[FIRM_IMAGE_NUM] = {get_bootloader_version(), get_kernel_version(), get_rfs_version(),
                                              get_apl_version()};
    update_target = 0;
    for (int i = 0; i < FIRM_IMAGE_NUM; ++i) {
        const FIRM_IMAGE_HEADER* e = firm_image_entry(&firm_header, i);
        // Any difference selects the image, so an older version is installed just as a newer one
        // is.
        if (e->size != 0 && e->version != running[i]) update_target |= BYTE(1u << i);
    }
    return update_target != 0 ? 1 : 0;
}

// Flips the side bit of each targeted part and leaves the others, so an untouched part goes on
// running from its present side. With only the kernel targeted, the kernel and version bits change
// while both file systems keep theirs. The boot loader has no bit here because it is written in
// place.
BYTE calc_pending_flag(BYTE active, BYTE target) {
    BYTE flag = active;
    if (target & UPDATE_TARGET_KERNEL) flag ^= BOOT_FLAG_KERNEL_B;
    if (target & UPDATE_TARGET_ROOTFS) flag ^= BOOT_FLAG_RFS_B;
    if (target & UPDATE_TARGET_APL) flag ^= BOOT_FLAG_APL_B;
    // Flipped whatever the target, so even an update of the boot loader alone gives a pending flag
    // different from the active one. init_firmware_update depends on this when it takes equal
    // flags as a completed switch.
    flag ^= BOOT_FLAG_VER_B;
    // Parity recomputed from the new bits, never carried over.
    flag = BYTE(flag & ~BOOT_FLAG_PARITY);
    if (calc_odd_parity(flag)) flag |= BOOT_FLAG_PARITY;
    return flag;
}

int set_update_flag(BYTE* flag) {
    *flag = calc_pending_flag(get_boot_flag(BOOT_FLAG_ACTIVE), update_target);
    // Stored before any image is written, so that a restart in the middle of the writing can be
    // recognised.
    if (set_boot_flag(BOOT_FLAG_PENDING, *flag) != OK) {
        put_message("%s: set_boot_flag() - %s", "set_update_flag", std::strerror(errno));
        return -1;
    }
    return 0;
}

// ---- writing -----------------------------------------------------------------------------------------

int image_update(const char* in, uint32_t in_offset, const char* out, uint32_t out_offset) {
    // Works in two passes over the same range: copy the input from in_offset to its end, then read
    // both sides again and compare. The caller must have checked that the input fits its area, as
    // no limit is applied here.
    constexpr const char* func = "image_update";
    int ifd = ::open(host(in).c_str(), O_RDONLY | O_CLOEXEC);
    if (ifd < 0) {
        put_message("%s: open(%s) - %s", func, in, std::strerror(errno));
        return -1;
    }
    int ofd = ::open(host(out).c_str(), O_RDWR | O_CLOEXEC);
    if (ofd < 0) {
        put_message("%s: open(%s) - %s", func, out, std::strerror(errno));
        ::close(ifd);
        return -1;
    }
    // One buffer: the first half takes the input, the second the read-back.
    std::array<uint8_t, 2 * RAW_PIECE> buf;
    int result = 0;
    // Used before each pass, so that the comparison starts at the same two offsets as the copy.
    auto seek_both = [&] {
        if (::lseek(ifd, off_t(in_offset), SEEK_SET) < 0 || ::lseek(ofd, off_t(out_offset), SEEK_SET) < 0) {
            put_message("%s: lseek() - %s", func, std::strerror(errno));
            return false;
        }
        return true;
    };
    if (!seek_both()) result = -1;
    while (result == 0) {
        // Every piece is full except perhaps the last: 1300 bytes are copied as 512, 512 and 276.
        ssize_t r = read_full(ifd, buf.data(), RAW_PIECE);
        if (r < 0) {
            put_message("%s: read() - %s", func, std::strerror(errno));
            result = -1;
        }
        if (r <= 0) break;
        board_before_write(out_offset < EMMC_BOOT_LOADER_BYTES ? "boot loader" : "emmc");
        if (!write_all(ofd, buf.data(), size_t(r))) {
            put_message("%s: write() - %s", func, std::strerror(errno));
            result = -1;
        }
    }
    // Write errors that write() did not report come out here, before the comparison starts.
    if (result == 0 && ::fsync(ofd) != 0) {
        put_message("%s: fsync() - %s", func, std::strerror(errno));
        result = -1;
    }
    if (result == 0 && !seek_both()) result = -1;
    while (result == 0) {
        ssize_t r = read_full(ifd, buf.data(), RAW_PIECE);
        if (r < 0) {
            put_message("%s: read() - %s", func, std::strerror(errno));
            result = -1;
        }
        if (r <= 0) break;
        // Asks for exactly as many bytes as the input gave, so a short last piece is compared at
        // its own length and a shorter read-back counts as a failure.
        ssize_t b = read_full(ofd, buf.data() + RAW_PIECE, size_t(r));
        if (b != r) {
            put_message("%s: read() - %s", func, b < 0 ? std::strerror(errno) : "short read");
            result = -1;
        } else if (std::memcmp(buf.data(), buf.data() + RAW_PIECE, size_t(r)) != 0) {
            put_message("%s: verify error", func);
            result = -1;
        }
    }
    ::close(ofd);
    ::close(ifd);
    return result;
}

int tar_update(const char* archive, const char* partition) {
    constexpr const char* func = "tar_update";
    // The mount point must be free first, because a mount left there could hold the partition
    // about to be formatted.
    release_rwfs();
    board_before_write("mkfs");
    // Formatting drops the old contents, so files missing from the new archive do not survive on
    // the partition.
    if (board_mkfs_ext4(partition) != 0) {
        const std::string command = std::string("mkfs.ext4 ") + partition;
        put_message("%s: system(%s) failed", func, command.c_str());
        return -1;
    }
    make_board_dirs(EMMC_RWFS_MOUNT);
    if (board_mount(partition, EMMC_RWFS_MOUNT, "ext4", 0, nullptr) != 0) return -1;
    board_before_write("tar");
    const std::vector<std::string> argv = {"tar", "xf", host(archive), "-C", host(EMMC_RWFS_MOUNT)};
    int result = 0;
    if (board_run(argv, nullptr) != 0) {
        // This text is only for the message; the command itself runs from `argv`.
        const std::string command = std::string("tar xf ") + archive + " -C " + EMMC_RWFS_MOUNT;
        put_message("%s: system(%s) failed", func, command.c_str());
        result = -1;
    }
    // Reached after a failed tar as well, so the partition does not stay mounted.
    release_rwfs();
    return result;
}

// Unpacks the archive as usual, then adds the panel's FTP settings to the result. A failure in the
// second part fails the whole step, although the files are already unpacked.
int tar_update_rfs_v1400(const char* archive, const char* partition) {
    if (tar_update(archive, partition) != 0) return -1;
#if PANEL_HAS_ETHERNET
    constexpr const char* func = "tar_update_rfs_v1400";
    // The new root file system is mounted again to take the panel's FTP
    // settings, written from inside it: on the board its folder becomes the
    // root for the while, on the host board only these writes' paths move
    // below it (the PC's process root is never changed).
    make_board_dirs(EMMC_RWFS_MOUNT);
    // A second mount is needed because tar_update unmounts the partition before it returns.
    if (board_mount(partition, EMMC_RWFS_MOUNT, "ext4", 0, nullptr) != 0) return -1;
    int result = 0;
    if (board_enter_root(EMMC_RWFS_MOUNT) != 0) {
        put_message("%s: chroot(%s) failed", func, EMMC_RWFS_MOUNT);
        result = -1;
    } else {
        // Both calls must stay between entering and leaving the root, since that is what makes
        // their paths lead into the new file system.
        ftp_get_config();
        write_machine_config_to_ftp_config(1);
        // The root has to be left before release_rwfs, whose mount path counts from the panel's
        // own root.
        if (board_leave_root() != 0) {
            put_message("%s: chroot(%s) failed", func, ".");
            result = -1;
        }
    }
    release_rwfs();
    return result;
#else
    // This branch is still needed without Ethernet: `if constexpr` outside a template compiles the
    // branch it does not take, so the call in firmware_update must have a definition.
    return 0;
#endif
}

int version_update(uint32_t offset, uint16_t version, uint16_t hw_version) {
    FIRM_VERSION_RECORD record;
    // The fields are stored low byte first whatever the processor's order: version 0x1400 becomes
    // the bytes 00 14.
    put_le16(record.version, version);
    put_le16(record.hw_version, hw_version);
    return image_write(offset, &record, sizeof record) == 0 ? 0 : -1;
}

// ---- the update steps ----------------------------------------------------------------------------

int firmware_update() {
    // Counted up before the step runs, so each return of 0 leads to the next step. A step whose
    // image is not targeted returns 0 at once and still uses up one call.
    const int step = update_step++;
    switch (step) {
        case 0: {
            set_updating_flag(UPDATING_RUNNING);
            // Nothing is written unless the running side is known for sure.
            const BYTE active = get_boot_flag(BOOT_FLAG_ACTIVE);
            // The sides to write are found by flipping bits of the active flag; a damaged flag
            // could lead to the side that is running.
            if (is_odd_parity_error(active)) return fail_update("%s: active boot flag has a parity error");
            // Called here for its side effect too: it sets update_target, which every later step
            // reads. With nothing to write the work ends here, and the updated flag is left
            // unchanged.
            if (!check_firm_update()) {
                clear_all_firm_update_work_file();
                set_updating_flag(UPDATING_IDLE);
                update_step = 0;
                return 2;
            }
            if (!check_firm_image_sizes(&firm_header)) return fail_update("%s: image too large for its area");
            if (!targets_not_running(calc_pending_flag(active, update_target)))
                return fail_update("%s: target partition in use");
            // Comes last in this step, after all the checks, so a refused update leaves the stored
            // flags as they were.
            if (set_update_flag(&pending_flag) != 0) return fail_update("%s: set_update_flag() - %s", std::strerror(errno));
            return 0;
        }
        case 1: {
            // The boot loader has no second side. Input and output both start after the partition
            // table's bytes, so the table on the eMMC is kept and the same bytes of the work file
            // are ignored.
            if ((update_target & UPDATE_TARGET_BOOTLOADER) == 0) return 0;
            const char* work = firm_update_work_files[FIRM_IMAGE_BOOTLOADER];
            const int64_t size = work_file_size(work);
            if (size <= int64_t(EMMC_PARTITION_TABLE_BYTES) || size > int64_t(EMMC_BOOT_LOADER_BYTES) ||
                image_update(work, EMMC_PARTITION_TABLE_BYTES, EMMC_DEVICE, EMMC_PARTITION_TABLE_BYTES) != 0)
                return fail_update("%s: bootloader update failed");
            ::sync();
            return 0;
        }
        case 2: {
            if ((update_target & UPDATE_TARGET_KERNEL) == 0) return 0;
            const char* work = firm_update_work_files[FIRM_IMAGE_KERNEL];
            const int64_t size = work_file_size(work);
            // Follows the pending flag: when the A side runs and the kernel is targeted, the flag
            // has the B bit and the B slot is written.
            const uint32_t slot = is_kernel_A_side(pending_flag) ? EMMC_KERNEL_A_OFFSET : EMMC_KERNEL_B_OFFSET;
            // The order of the tests matters: the size is known to be positive and within a slot
            // before it is narrowed to 32 bits, and the image header is checked before the slot is
            // written.
            if (size <= 0 || size > int64_t(EMMC_KERNEL_SLOT_BYTES) ||
                !check_kernel_image_file(work, uint32_t(size)) || image_update(work, 0, EMMC_DEVICE, slot) != 0)
                return fail_update("%s: kernel update failed");
            return 0;
        }
        case 3: {
            if ((update_target & UPDATE_TARGET_ROOTFS) == 0) return 0;
            const char* work = firm_update_work_files[FIRM_IMAGE_ROOTFS];
            const char* partition = rfs_partition(pending_flag);
            int r;
            if constexpr (PANEL_HAS_ETHERNET) {
                // The settings are carried over only for this one version and only while the
                // transfer screen is showing; any other update unpacks the archive unchanged.
                if (update_firm_version == FIRM_VERSION_FTP_CARRY && curr_screen.screen_no == SCRNO_TRANSFER)
                    r = tar_update_rfs_v1400(work, partition);
                else
                    r = tar_update(work, partition);
            } else {
                r = tar_update(work, partition);
            }
            if (r != 0) return fail_update("%s: rootfs update failed");
            return 0;
        }
        case 4:
            if ((update_target & UPDATE_TARGET_APL) == 0) return 0;
            if (tar_update(firm_update_work_files[FIRM_IMAGE_APL], apl_partition(pending_flag)) != 0)
                return fail_update("%s: apl update failed");
            return 0;
        case 5: {
            // The record goes to the side named by the pending flag, so the record of the running
            // side stays valid until the switch.
            const uint32_t offset = is_ver_A_side(pending_flag) ? EMMC_FIRM_VERSION_A_OFFSET : EMMC_FIRM_VERSION_B_OFFSET;
            if (version_update(offset, update_firm_version, update_firm_hw_version) != 0)
                return fail_update("%s: version update failed");
            return 0;
        }
        // The switch itself. The sync has to come before it, because the active flag must not name
        // a new side whose data is still in memory. Up to here a restart still uses the old kernel
        // and file systems.
        case 6:
            ::sync();
            if (set_boot_flag(BOOT_FLAG_ACTIVE, pending_flag) != OK)
                return fail_update("%s: set_boot_flag() - %s", std::strerror(errno));
            return 0;
        case 7:
            // Done only after the switch; if power fails in between, init_firmware_update finds
            // equal flags and removes the files then.
            clear_all_firm_update_work_file();
            return 0;
        default:
            update_step = 0;
            // Clearing the pending flag is the final write, so until it succeeds a restart can
            // still see that clean-up was under way.
            if (set_boot_flag(BOOT_FLAG_PENDING, BOOT_FLAG_NONE) != OK)
                return fail_update("%s: set_boot_flag() - %s", std::strerror(errno));
            set_updating_flag(UPDATING_IDLE);
            set_updated_flag(1);
            return 2;
    }
}

// ---- start-up check ------------------------------------------------------------------------------

STATUS init_firmware_update() {
    constexpr const char* func = "init_firmware_update";
    update_target = 0;
    update_step = 0;
    pending_flag = 0;
    set_updating_flag(UPDATING_IDLE);
    updated_flag = 0;
    update_force_flag = 0;
    // Called for its effect alone: it closes a work file left open and marks the reception as
    // ended.
    stop_reception(0);
    if (drv_fd >= 0) ::close(drv_fd);
    drv_fd = -1;
    init_firm_file();
    // Files from making a firmware file are dropped at every start. The update work files are
    // removed only in the branches below that find the switch finished or complete it.
    clear_all_firm_create_work_file();

    const BYTE active = get_boot_flag(BOOT_FLAG_ACTIVE);
    const BYTE pending = get_boot_flag(BOOT_FLAG_PENDING);
    const bool active_ok = !is_odd_parity_error(active);
    const bool pending_ok = !is_odd_parity_error(pending);
    auto set_flag = [&](uint32_t offset, BYTE value) {
        if (set_boot_flag(offset, value) != OK) put_message("%s: set_boot_flag() - %s", func, std::strerror(errno));
    };
    // Neither flag can be relied on, so the active flag is set with no B bit, only the parity bit.
    if (!active_ok && !pending_ok) {
        set_flag(BOOT_FLAG_ACTIVE, BOOT_FLAG_PARITY);
        set_flag(BOOT_FLAG_PENDING, BOOT_FLAG_NONE);
    } else if (!active_ok) {
        // Cut off while the switch was written: the new side is complete.
        set_flag(BOOT_FLAG_ACTIVE, pending);
        // The active flag is already repaired at this point. A power cut before the pending flag
        // is cleared leaves the two equal, and the next start finishes the clean-up in the branch
        // for equal flags.
        clear_all_firm_update_work_file();
        set_flag(BOOT_FLAG_PENDING, BOOT_FLAG_NONE);
    } else if (!pending_ok) {
        // Without a usable pending flag, leftover work files are the only sign of an update that
        // did not finish.
        if (exists_firm_update_work_file()) raise_interrupted_update();
    } else if (pending == active) {
        // Equal flags mean step 6 was reached and its write succeeded; only the clean-up of the
        // last steps remains.
        clear_all_firm_update_work_file();
        set_flag(BOOT_FLAG_PENDING, BOOT_FLAG_NONE);
    } else {
        // Two valid but different flags mean the update began and never switched. The active flag
        // and the work files are left as they are, and only the error is raised.
        raise_interrupted_update();
    }
    return OK;
}

// ---- reception from the PC tool ------------------------------------------------------------------

int toolcom_recv_firmware(const BYTE* bytes, uint32_t count, BYTE flags) {
    // Takes the file as a stream of blocks, with recv_index, recv_fd and recv_written carrying the
    // position from one call to the next. Any error closes the reception, and blocks that follow
    // are refused until one marked BLOCK_FIRST arrives.
    constexpr const char* func = "toolcom_recv_firmware";
    if (flags & BLOCK_FIRST) {
        // The header is not gathered across blocks, so the first block must hold all 186 bytes of
        // it.
        if (count < FIRM_HEADER_SIZE) return stop_reception(FIRM_RECV_BAD_DATA);
        stop_reception(0);
        FIRM_HEADER header;
        // Converted and checked in a local copy, so a refused header leaves `firm_header` as it
        // was.
        std::memcpy(&header, bytes, sizeof header);
        ntoh_firm_header(&header);
        // Refused before anything is deleted: the old work files stay.
        if (!is_able_copy_version(header.hw_version)) return stop_reception(FIRM_RECV_OTHER_HARDWARE);
        if (!check_firm_image_sizes(&header)) return stop_reception(FIRM_RECV_BAD_DATA);
        firm_header = header;
        bytes += FIRM_HEADER_SIZE;
        count -= FIRM_HEADER_SIZE;
        set_update_firm_version(header.version, header.hw_version);
        for (int i = 0; i < FIRM_IMAGE_NUM; ++i) recv_sizes[size_t(i)] = firm_image_entry(&header, i)->size;
        free_user_area();
        clear_all_firm_update_work_file();
        // A header in which every image is absent would leave nothing to receive.
        if (std::all_of(recv_sizes.begin(), recv_sizes.end(), [](uint32_t s) { return s == 0; }))
            return stop_reception(FIRM_RECV_BAD_DATA);
        if (!open_next_image(0)) return stop_reception(FIRM_RECV_NOT_WRITTEN);
    } else if (recv_index >= FIRM_IMAGE_NUM) {
        // No reception is open (its first block was refused or it ended).
        return stop_reception(FIRM_RECV_BAD_DATA);
    }
    while (count > 0 && recv_index < FIRM_IMAGE_NUM) {
        // A block may cross the border between two images: with 100 bytes missing from the current
        // one, a 300-byte block writes 100, opens the next work file and continues with the other
        // 200.
        const uint32_t n = std::min(count, recv_sizes[size_t(recv_index)] - recv_written);
        board_before_write("work file");
        if (!write_all(recv_fd, bytes, n)) {
            put_message("%s: write() - %s", func, std::strerror(errno));
            return stop_reception(FIRM_RECV_NOT_WRITTEN);
        }
        bytes += n;
        count -= n;
        recv_written += n;
        if (recv_written == recv_sizes[size_t(recv_index)]) {
            close_recv_file();
            if (!open_next_image(recv_index + 1)) return stop_reception(FIRM_RECV_NOT_WRITTEN);
        }
    }
    if (recv_index < FIRM_IMAGE_NUM) {
        // The file ended before its images did.
        if (flags & BLOCK_LAST) return stop_reception(FIRM_RECV_BAD_DATA);
        return 0;
    }
    // The block that completes the last image must end exactly there and carry BLOCK_LAST; surplus
    // bytes or a missing mark end the reception as bad data.
    if (count != 0 || (flags & BLOCK_LAST) == 0) return stop_reception(FIRM_RECV_BAD_DATA);
    // The state already reads as running here, before step 0; toolcom_check_md5sum changes it to
    // failed if an image proves wrong.
    set_updating_flag(UPDATING_RUNNING);
    return 0;
}

int toolcom_check_md5sum() {
    ::sync();
    // Relies on `firm_header` from the first block, so it belongs after a complete reception and
    // before firmware_update.
    for (int i = 0; i < FIRM_IMAGE_NUM; ++i) {
        const FIRM_IMAGE_HEADER* e = firm_image_entry(&firm_header, i);
        if (e->size == 0) continue;
        char md5[FIRM_MD5_LEN];
        if (calc_md5sum(firm_update_work_files[i], md5) != 0) {
            set_updating_flag(UPDATING_FAILED);
            return FIRM_MD5_FAILED;
        }
        // Neither text has a terminator, so exactly 32 characters are compared instead of strings.
        if (std::memcmp(md5, e->md5sum, FIRM_MD5_LEN) != 0) {
            put_message("%s: md5sum error", "toolcom_check_md5sum");
            set_updating_flag(UPDATING_FAILED);
            return FIRM_RECV_BAD_DATA;
        }
        // The MD5 text only shows that the image arrived as sent; this also makes sure that it
        // begins with a proper kernel header.
        if (i == FIRM_IMAGE_KERNEL && !check_kernel_image_file(firm_update_work_files[i], e->size)) {
            set_updating_flag(UPDATING_FAILED);
            return FIRM_RECV_BAD_DATA;
        }
    }
    return 0;
}

// ---- PLC driver reception ------------------------------------------------------------------------

int toolcom_recv_plcdriver(const BYTE* bytes, uint32_t count, BYTE flags) {
    constexpr const char* func = "toolcom_recv_plcdriver";
    // Ends the reception on any path: closes the file if open, removes the temporary file if there
    // is one, and hands the code back.
    auto stop = [&](int code) {
        if (drv_fd >= 0) ::close(drv_fd);
        drv_fd = -1;
        if (!drv_temp.empty()) ::unlink(host(drv_temp.c_str()).c_str());
        drv_temp.clear();
        return code;
    };
    if (flags & BLOCK_FIRST) {
        if (count < uint32_t(FILE_HEADER_SIZE)) return stop(FIRM_RECV_BAD_DATA);
        // Removes what an unfinished earlier reception left before a new one starts.
        stop(0);
        bytes += FILE_HEADER_SIZE;
        count -= FILE_HEADER_SIZE;
        // QV350 keeps one slot for a downloaded driver.
        WORD number = PANEL_MODEL == MODEL_QV350 ? WORD(0) : get_writefile_src_num();
        drv_final = get_filename(1, FILECODE_PLCDRIVER, number);
        // Kept in the same folder as the final file, so that the rename stays within one file
        // system and replaces an old driver in a single step.
        drv_temp = drv_final + ".part";
        drv_fd = ::open(host(drv_temp.c_str()).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        if (drv_fd < 0) {
            put_message("%s: open(%s) - %s", func, drv_temp.c_str(), std::strerror(errno));
            drv_temp.clear();
            return FIRM_RECV_NOT_WRITTEN;
        }
    } else if (drv_fd < 0) {
        return FIRM_RECV_BAD_DATA;
    }
    // `count` can be 0 here when the first block holds nothing but the file header.
    if (count > 0 && !write_all(drv_fd, bytes, count)) {
        put_message("%s: write() - %s", func, std::strerror(errno));
        return stop(FIRM_RECV_NOT_WRITTEN);
    }
    if (flags & BLOCK_LAST) {
        // The data is flushed before the rename, so the final name is not given to a file whose
        // contents are still unwritten.
        const bool synced = ::fsync(drv_fd) == 0;
        ::close(drv_fd);
        drv_fd = -1;
        if (!synced || ::rename(host(drv_temp.c_str()).c_str(), host(drv_final.c_str()).c_str()) != 0) {
            put_message("%s: rename(%s) - %s", func, drv_final.c_str(), std::strerror(errno));
            // The descriptor is already closed and set to -1, so this only removes the temporary
            // file; an existing driver under the final name stays in place.
            return stop(FIRM_RECV_NOT_WRITTEN);
        }
        // The temporary name no longer exists after the rename, so a later stop has nothing to
        // remove.
        drv_temp.clear();
    }
    return 0;
}
