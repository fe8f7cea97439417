#include "board/board_partition.h"

#include "board/board_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* MOUNT_TABLE = "/run/mounts";
// Mount points are moved here by rename, which cannot cross file systems, so both must lie on the
// same one.
constexpr const char* COVER_DIR = "/run/covered";
constexpr const char* DATA_PARTITION = "/dev/mmcblk0p7";
constexpr unsigned EMMC_MAJOR = 179;
constexpr int partition_numbers[] = {1, 2, 5, 6, 7};

// One change of the table at a time within the process (a background job
// may format while the main loop asks).
std::mutex& table_lock = *new std::mutex;

// The numbers have no initial value: they are usable once read_superblock has returned true or the
// caller has assigned them.
typedef struct _SUPERBLOCK {
    std::string type;
    uint32_t block_size;
    uint64_t blocks;
} SUPERBLOCK;

// Table rows are compared as text, so "/qv/data/" has to become "/qv/data" first. A lone "/"
// stays, and null becomes an empty path.
std::string clean(const char* path) {
    std::string p = path != nullptr ? path : "";
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// `path` is `dir` or lies below it.
bool is_at_or_below(const std::string& path, const std::string& dir) {
    // The test below would look for a '/' at index 1, which "/qv" does not have.
    if (dir == "/") return true;
    // The separator check keeps "/qvx" from counting as below "/qv".
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

// The partition number of "/dev/mmcblk0pN", or 0.
int partition_number(const std::string& device) {
    constexpr std::string_view prefix = "/dev/mmcblk0p";
    if (device.compare(0, prefix.size(), prefix) != 0 || device.size() == prefix.size()) return 0;
    int n = 0;
    for (size_t i = prefix.size(); i < device.size(); ++i) {
        // The bound is checked before multiplying, so n is at most 100 there and the result at
        // most 1009; a longer number gives 0 instead of overflowing.
        if (device[i] < '0' || device[i] > '9' || n > 100) return 0;
        n = n * 10 + (device[i] - '0');
    }
    return n;
}

// With 4096-byte blocks the data partition comes to 436803 * 4096 = 1789145088 bytes and any other
// device to 65536 * 4096 = 268435456.
uint64_t nominal_blocks(const std::string& device) {
    return device == DATA_PARTITION ? BOARD_DATA_PART_BLOCKS : BOARD_SYSTEM_PART_BLOCKS;
}

std::string superblock_path(const std::string& device) { return board_path(device + ".fs"); }

// The words of a text, as the writers put them: separated by blanks.
std::vector<std::string_view> words_of(std::string_view line) {
    // The views point into the caller's text, which must outlive them. Runs of blanks yield no
    // empty words.
    std::vector<std::string_view> words;
    constexpr std::string_view blanks = " \t\n\r\v\f";
    size_t at = line.find_first_not_of(blanks);
    while (at != std::string_view::npos) {
        size_t end = line.find_first_of(blanks, at);
        words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
        at = end == std::string_view::npos ? end : line.find_first_not_of(blanks, end);
    }
    return words;
}

// The whole word must be the number: "4096k" fails because parsing stops at the k, and a value too
// large for T fails through ec.
template <typename T>
bool number_of(std::string_view word, T* value) {
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
    return ec == std::errc() && end == word.data() + word.size();
}

// On false the numbers in *sb may already be overwritten, so callers must not use them. Words
// after the third are ignored.
bool read_superblock(const std::string& device, SUPERBLOCK* sb) {
    std::string text;
    if (!board_sysfs_read_bytes(device + ".fs", &text)) return false;
    std::vector<std::string_view> w = words_of(text);
    if (w.size() < 3 || !number_of(w[1], &sb->block_size) || !number_of(w[2], &sb->blocks)) return false;
    sb->type = std::string(w[0]);
    return true;
}

bool write_text_file(const std::string& host_path, const std::string& text) {
    std::string tmp = host_path + ".new";
    {
        // The inner scope closes the file before it is renamed. A failed open also shows up at the
        // flush, since the stream stays in its failed state.
        std::ofstream out(tmp, std::ios::trunc);
        out << text;
        if (!out.flush()) {
            ::unlink(tmp.c_str());
            return false;
        }
    }
    // Renamed into place: a reader never sees half a file.
    if (::rename(tmp.c_str(), host_path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool write_superblock(const std::string& device, const SUPERBLOCK& sb) {
    if (!make_board_dirs("/dev")) return false;
    std::ostringstream text;
    text << sb.type << ' ' << sb.block_size << ' ' << sb.blocks << '\n';
    return write_text_file(superblock_path(device), text.str());
}

// read_table hands out a copy, so the first mount or unmount on a root without a table writes
// these rows, with its own change applied, into the file.
const std::vector<BOARD_MOUNT>& default_table() {
    static const std::vector<BOARD_MOUNT> table = {
        {"/dev/mmcblk0p5", "/qv", "ext4", "rw,noatime", "-"},
        {DATA_PARTITION, "/qv/data", "ext4", "rw,noatime", "-"},
    };
    return table;
}

// The table; false when it exists but cannot be read.
bool read_table(std::vector<BOARD_MOUNT>* table) {
    table->clear();
    std::string text;
    if (!board_sysfs_read_bytes(MOUNT_TABLE, &text)) {
        // A missing file alone means the default mounts; this relies on the reader keeping errno.
        // A file that exists but is empty means that nothing is mounted, as after the last
        // unmount.
        if (errno != ENOENT) return false;
        *table = default_table();
        return true;
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::vector<std::string_view> w = words_of(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (w.size() >= 5)
            table->push_back({std::string(w[0]), std::string(w[1]), std::string(w[2]), std::string(w[3]), std::string(w[4])});
    }
    return true;
}

// Fields must be non-empty and free of blanks, because read_table splits on them and skips rows of
// fewer than five words. The "-" cover keeps its column filled.
bool write_table(const std::vector<BOARD_MOUNT>& table) {
    if (!make_board_dirs("/run")) return false;
    std::string text;
    for (const BOARD_MOUNT& m : table)
        text += m.device + ' ' + m.target + ' ' + m.type + ' ' + m.options + ' ' + m.cover + '\n';
    return write_text_file(board_path(MOUNT_TABLE), text);
}

// The mount a path lies on: the one with the longest mount point at or
// above it, the latest of equal ones; -1 for the root file system.
int covering_mount(const std::vector<BOARD_MOUNT>& table, const std::string& path) {
    // With "/qv" in row 0 and "/qv/data" in row 1, "/qv/data/log" matches both and gives 1,
    // "/qv/bin" gives 0 and "/tmp" gives -1.
    int found = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        if (!is_at_or_below(path, table[i].target)) continue;
        if (found < 0 || table[i].target.size() >= table[static_cast<size_t>(found)].target.size())
            found = static_cast<int>(i);
    }
    return found;
}

// Other mount flags leave no trace in the table; MS_RDONLY with MS_NOATIME gives "ro,noatime".
std::string options_of(unsigned long flags) {
    std::string o = (flags & MS_RDONLY) != 0 ? "ro" : "rw";
    if ((flags & MS_NOATIME) != 0) o += ",noatime";
    return o;
}

// A free folder name below the cover folder.
std::string next_cover(const std::vector<BOARD_MOUNT>& table) {
    for (int n = 1;; ++n) {
        std::string cover = std::string(COVER_DIR) + "/" + std::to_string(n);
        bool used = false;
        for (const BOARD_MOUNT& m : table) used = used || m.cover == cover;
        struct stat st {};
        // Both tests count: a row may name a folder that is gone, and a folder may stand there
        // without a row. The caller holds table_lock until its rename has taken the name.
        if (!used && ::lstat(board_path(cover).c_str(), &st) != 0) return cover;
    }
}

int fail(int err) {
    errno = err;
    return -1;
}

// All checks come before the first change. Then the mount point is moved aside, the link made and
// the row written, and a failing step undoes the ones before it.
int stand_in_mount(const std::string& source, const std::string& target, const char* fstype, unsigned long flags) {
    std::string src = board_path(source);
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) return -1;
    if (S_ISLNK(st.st_mode)) return fail(ELOOP);  // a partition is the root's own folder
    if (!S_ISDIR(st.st_mode)) return fail(ENOTBLK);
    SUPERBLOCK sb;
    // A partition without a superblock, or with another type than asked for, fails with EINVAL.
    if (fstype == nullptr || !read_superblock(source, &sb) || sb.type != fstype) return fail(EINVAL);
    std::string tgt = board_path(target);
    // stat follows links, so a mount point that is already a mounted link passes and mounts can
    // stack; the rename below then moves the link itself into the cover.
    if (::stat(tgt.c_str(), &st) != 0) return -1;
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);

    // Held from reading the table to writing it, so that two mounts cannot pick the same cover or
    // lose each other's row.
    std::lock_guard<std::mutex> hold(table_lock);
    std::vector<BOARD_MOUNT> table;
    if (!read_table(&table)) return fail(EIO);
    std::string cover = next_cover(table);
    if (!make_board_dirs(COVER_DIR)) return fail(EIO);
    std::error_code ec;
    // Both ends are resolved to link-free paths, because the ".." steps of a relative link are
    // counted from the real folder that holds it.
    fs::path partition = fs::canonical(src, ec);
    if (ec) return fail(ec.value());
    if (::rename(tgt.c_str(), board_path(cover).c_str()) != 0) return -1;
    // A relative link, so that a root can be moved with its mounts.
    fs::path parent = fs::canonical(fs::path(tgt).parent_path(), ec);
    // For root "/r", "/dev/mmcblk0p7" on "/qv/data" gives "../dev/mmcblk0p7". When "/qv" is itself
    // a link to the p5 folder, the parent is "/r/dev/mmcblk0p5" and the link reads "../mmcblk0p7".
    if (ec || ::symlink(partition.lexically_relative(parent).c_str(), tgt.c_str()) != 0) {
        // Saved first, since renaming the folder back may change errno.
        int err = ec ? ec.value() : errno;
        ::rename(board_path(cover).c_str(), tgt.c_str());
        return fail(err);
    }
    table.push_back({source, target, fstype, options_of(flags), cover});
    // Without its row the link could not be undone by an unmount, so a failed write takes the
    // mount back.
    if (!write_table(table)) {
        ::unlink(tgt.c_str());
        ::rename(board_path(cover).c_str(), tgt.c_str());
        return fail(EIO);
    }
    return 0;
}

int stand_in_umount(const std::string& target) {
    std::string tgt = board_path(target);
    struct stat st {};
    if (::lstat(tgt.c_str(), &st) != 0) return -1;

    std::lock_guard<std::mutex> hold(table_lock);
    std::vector<BOARD_MOUNT> table;
    if (!read_table(&table)) return fail(EIO);
    int found = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        // The last match wins: of mounts stacked on one target the newest goes first, which is the
        // one whose link stands there now.
        if (table[i].target == target) found = static_cast<int>(i);
    }
    if (found < 0) return fail(EINVAL);
    // "/qv" is busy while "/qv/data" is mounted, since its folder holds the other's mount point.
    for (const BOARD_MOUNT& m : table) {
        if (m.target != target && is_at_or_below(m.target, target)) return fail(EBUSY);
    }
    const BOARD_MOUNT& m = table[static_cast<size_t>(found)];
    if (m.cover != "-") {
        // Something other than the mount's link stands here, so it is left alone instead of being
        // replaced by the covered folder.
        if (!S_ISLNK(st.st_mode)) return fail(EINVAL);
        if (::unlink(tgt.c_str()) != 0) return -1;
        if (::rename(board_path(m.cover).c_str(), tgt.c_str()) != 0) return -1;
    }
    table.erase(table.begin() + found);
    return write_table(table) ? 0 : fail(EIO);
}

// The stand-in's answer for the device a path lies on.
dev_t stand_in_device(const std::vector<BOARD_MOUNT>& table, const std::string& path) {
    int m = covering_mount(table, path);
    if (m < 0) return makedev(EMMC_MAJOR, 0);
    int n = partition_number(table[static_cast<size_t>(m)].device);
    // A device that is no partition gets major 1 and its row number plus one, so that such mounts
    // in one table still differ from each other and from the partitions.
    return n > 0 ? makedev(EMMC_MAJOR, static_cast<unsigned>(n)) : makedev(1, static_cast<unsigned>(m) + 1);
}

// Returns an exit status like the program's, 0 or 1, and reports refusals on stderr rather than
// through errno.
int stand_in_mkfs(const std::string& device) {
    std::string dir = board_path(device);
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // What a link names lies outside the root's partitions: never emptied.
        std::fprintf(stderr, "mkfs.ext4: %s is a link; will not make a filesystem here!\n", device.c_str());
        return 1;
    }
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "mkfs.ext4: The file %s does not exist and no size was specified.\n", device.c_str());
        return 1;
    }
    std::lock_guard<std::mutex> hold(table_lock);
    std::vector<BOARD_MOUNT> table;
    if (!read_table(&table)) return 1;
    // The default rows count too: on a root without a table, p5 and p7 must be unmounted before
    // they can be formatted.
    for (const BOARD_MOUNT& m : table) {
        if (m.device == device) {
            std::fprintf(stderr, "mkfs.ext4: %s is mounted; will not make a filesystem here!\n", device.c_str());
            return 1;
        }
    }
    std::error_code ec;
    // The contents go but the folder stays. remove_all deletes a link inside it without following
    // it.
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        fs::remove_all(e.path(), ec);
        if (ec) return 1;
    }
    if (ec) return 1;
    // Written last, so a failure while emptying leaves the earlier superblock as it was.
    return write_superblock(device, {"ext4", BOARD_PART_BLOCK_SIZE, nominal_blocks(device)}) ? 0 : 1;
}

// On a root with real partitions, a partition path that is not itself a
// block device (a link, a file) is refused: ENOTBLK.
bool is_root_block_device(const std::string& path) {
    // Without a root the path goes on unchecked, and the kernel or mkfs.ext4 judges it.
    if (get_board_root().empty()) return true;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

int spawn_mkfs(const std::string& device) {
    std::string path = board_path(device);
    if (!is_root_block_device(path)) return fail(ENOTBLK);
    char program[] = "mkfs.ext4";
    char* argv[] = {program, path.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno, hence fail(err).
    int err = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (err != 0) return fail(err);
    int status = 0;
    // A signal may interrupt the wait; giving up then would lose the exit status and leave the
    // child unreaped.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by a signal is reported as a shell does it: signal 9 gives 137.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

// The data partition's node decides for the whole root, and it is looked at anew on each call.
bool board_partitions_real() {
    if (get_board_root().empty()) return true;
    // The node itself, never what a link names: a link to the PC's own
    // disk must not make its mount and mkfs the real ones.
    struct stat st {};
    return ::lstat(board_path(DATA_PARTITION).c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

bool board_partition_is_link(const char* device) {
    struct stat st {};
    return !get_board_root().empty() && ::lstat(board_path(clean(device)).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int board_mount(const char* source, const char* target, const char* fstype, unsigned long flags, const void* data) {
    if (board_partitions_real()) {
        const std::string src = board_path(clean(source));
        if (!is_root_block_device(src)) return fail(ENOTBLK);
        return ::mount(src.c_str(), board_path(clean(target)).c_str(), fstype, flags, data);
    }
    return stand_in_mount(clean(source), clean(target), fstype, flags);
}

int board_umount2(const char* target, int flags) {
    if (board_partitions_real()) return ::umount2(board_path(clean(target)).c_str(), flags);
    return stand_in_umount(clean(target));
}

int board_stat(const char* path, struct stat* st) {
    std::string p = clean(path);
    if (::stat(board_path(p).c_str(), st) != 0) return -1;
    if (board_partitions_real()) return 0;
    std::vector<BOARD_MOUNT> table;
    if (!read_table(&table)) return fail(EIO);
    // The rest of the status is the host's. With the default mounts "/qv" answers 179:5 and
    // "/qv/data" 179:7, so comparing st_dev shows the mount boundary.
    st->st_dev = stand_in_device(table, p);
    return 0;
}

int board_statfs(const char* path, struct statfs* st) {
    std::string p = clean(path);
    if (::statfs(board_path(p).c_str(), st) != 0) return -1;
    if (board_partitions_real()) return 0;
    std::vector<BOARD_MOUNT> table;
    if (!read_table(&table)) return fail(EIO);
    int m = covering_mount(table, p);
    // A path on no mount keeps the host file system's figures.
    if (m < 0) return 0;
    const BOARD_MOUNT& mount = table[static_cast<size_t>(m)];
    SUPERBLOCK sb;
    if (!read_superblock(mount.device, &sb)) {
        // Only the boot-time mounts of a root without a table get here
        // (a mount needs a superblock): theirs is a new one.
        sb = {mount.type, BOARD_PART_BLOCK_SIZE, nominal_blocks(mount.device)};
    }
    bool ext = sb.type == "ext2" || sb.type == "ext3" || sb.type == "ext4";
    st->f_type = ext ? BOARD_EXT4_MAGIC : 0;
    st->f_bsize = static_cast<decltype(st->f_bsize)>(sb.block_size);
    st->f_frsize = static_cast<decltype(st->f_frsize)>(sb.block_size);
    st->f_blocks = static_cast<decltype(st->f_blocks)>(sb.blocks);
    return 0;
}

int board_mkfs_ext4(const char* device) {
    if (board_partitions_real()) return spawn_mkfs(clean(device));
    return stand_in_mkfs(clean(device));
}

int board_blkgetsize64(int fd, uint64_t* size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    // The open file's type decides here, not the root: a regular file stands in for a device, and
    // the block-device request would fail on it.
    if (S_ISREG(st.st_mode)) {
        *size = static_cast<uint64_t>(st.st_size);
        return 0;
    }
    return ::ioctl(fd, BLKGETSIZE64, size);
}

bool board_partitions_create(bool replace) {
    bool ok = true;
    if (replace) {
        std::lock_guard<std::mutex> hold(table_lock);
        std::vector<BOARD_MOUNT> table;
        if (read_table(&table)) {
            // Newest first, because stacked mounts nest: the second one's cover holds the first
            // one's link, which must be back in place before it is removed and the original folder
            // returns.
            for (auto m = table.rbegin(); m != table.rend(); ++m) {
                if (m->cover == "-") continue;
                std::string tgt = board_path(m->target);
                struct stat st {};
                if (::lstat(tgt.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ::unlink(tgt.c_str());
                // The rename stands left of `&& ok` so that it still runs after an earlier
                // failure. A folder that cannot be put back stays in its cover, as rmdir removes
                // an empty folder only.
                ok = ::rename(board_path(m->cover).c_str(), tgt.c_str()) == 0 && ok;
            }
        }
        ::unlink(board_path(MOUNT_TABLE).c_str());
        ::rmdir(board_path(COVER_DIR).c_str());
    }
    for (int n : partition_numbers) {
        std::string device = "/dev/mmcblk0p" + std::to_string(n);
        std::string dir = board_path(device);
        std::error_code ec;
        if (replace) {
            fs::remove_all(dir, ec);
            ::unlink(superblock_path(device).c_str());
        }
        if (!fs::exists(dir, ec)) {
            ok = make_board_dirs(device) && ok;
            // The application partitions hold the data partition's mount point.
            if (n == 5 || n == 6) ok = make_board_dirs(device + "/data") && ok;
        }
        SUPERBLOCK sb;
        // Without `replace` a readable superblock is kept, including one set by
        // board_partition_set_fs; a missing or unreadable one is written anew.
        if (!read_superblock(device, &sb))
            ok = write_superblock(device, {"ext4", BOARD_PART_BLOCK_SIZE, nominal_blocks(device)}) && ok;
    }
    return ok;
}

bool board_mounts_read(std::vector<BOARD_MOUNT>* mounts) { return read_table(mounts); }

bool board_partition_set_fs(const char* device, const char* type, uint32_t block_size, uint64_t blocks) {
    return write_superblock(clean(device), {type, block_size, blocks});
}
