#include "board/board_card.h"

#include "board/board_devices.h"
#include "board/board_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/netlink.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr size_t SLOT_BYTES = 16;
constexpr size_t AT_REMOVALS = 0;
constexpr size_t AT_PRESENT = 4;
constexpr size_t AT_READONLY = 5;
constexpr size_t AT_FREE_SET = 6;
constexpr size_t AT_MOUNTED = 7;
constexpr size_t AT_FREE_BYTES = 8;

constexpr const char* UEVENT_ADD = "add@/block/mmcblk1/mmcblk1p1\0ACTION=add\0DEVNAME=mmcblk1p1";
constexpr size_t UEVENT_ADD_LEN = sizeof "add@/block/mmcblk1/mmcblk1p1\0ACTION=add\0DEVNAME=mmcblk1p1";
constexpr const char* UEVENT_REMOVE = "remove@/block/mmcblk1/mmcblk1p1\0ACTION=remove\0DEVNAME=mmcblk1p1";
constexpr size_t UEVENT_REMOVE_LEN = sizeof "remove@/block/mmcblk1/mmcblk1p1\0ACTION=remove\0DEVNAME=mmcblk1p1";

uint32_t get_le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put_le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The slot's state; false when the root has no slot (a bare root, or the
// board itself).
bool read_slot(BOARD_CARD_STATE* s) {
    if (get_board_root().empty()) return false;
    uint8_t b[SLOT_BYTES];
    if (!board_read_state(BOARD_CARD_SLOT, 0, b, sizeof b)) return false;
    s->removals = get_le32(b + AT_REMOVALS);
    s->present = b[AT_PRESENT] != 0;
    s->readonly = b[AT_READONLY] != 0;
    s->free_set = b[AT_FREE_SET] != 0;
    s->mounted = b[AT_MOUNTED];
    uint64_t free = 0;
    for (int i = 7; i >= 0; --i) free = free << 8 | b[AT_FREE_BYTES + size_t(i)];
    s->free_bytes = free;
    return true;
}

bool is_card_path(std::string_view path) {
    std::string_view m = BOARD_CARD_MOUNT;
    return path.compare(0, m.size(), m) == 0 && (path.size() == m.size() || path[m.size()] == '/');
}

// The card's mount: 0 not mounted, 1 mounted writable, 2 read-only.
int card_mount_kind() {
    BOARD_CARD_STATE s{};
    if (!read_slot(&s)) return 0;
    return s.mounted;
}

int fail(int err) {
    errno = err;
    return -1;
}

// A card path the slot refuses now: EIO once the card was pulled while
// mounted, EROFS for a change on a read-only mount. 0 when it may go ahead.
// The slot as read for the answer is left in `seen` (mounted 0 when it could
// not be read); one read serves the whole check.
int slot_refusal(const char* path, bool writing, BOARD_CARD_STATE* seen = nullptr) {
    BOARD_CARD_STATE s{};
    if (path == nullptr || !is_card_path(path) || !read_slot(&s)) s = BOARD_CARD_STATE{};
    if (seen != nullptr) *seen = s;
    if (s.mounted == 0) return 0;  // the bare mount-point folder
    if (!s.present) return EIO;
    if (writing && s.mounted == 2) return EROFS;
    return 0;
}

// Descriptors opened on a mounted card, with the removal count at the open:
// once the card has been pulled they are dead, as on the board.
std::mutex& fd_lock = *new std::mutex;
std::mutex& mount_lock = *new std::mutex;
std::map<int, uint32_t>& card_fds = *new std::map<int, uint32_t>;

bool is_dead_fd(int fd) {
    uint32_t opened = 0;
    {
        std::lock_guard<std::mutex> hold(fd_lock);
        auto it = card_fds.find(fd);
        if (it == card_fds.end()) return false;
        opened = it->second;
    }
    BOARD_CARD_STATE s{};
    if (!read_slot(&s)) return false;
    return !s.present || s.removals != opened;
}

// What the host watch reported last, per uevent descriptor, and the
// messages it still has to hand out.
typedef struct _UEVENT_WATCH {
    BOARD_CARD_STATE seen;
    std::deque<bool> pending;  // true: add, false: remove
    unsigned root;             // the root generation it watches
} UEVENT_WATCH;
std::mutex& watch_lock = *new std::mutex;
std::map<int, UEVENT_WATCH>& watches = *new std::map<int, UEVENT_WATCH>;

ssize_t copy_message(bool add, char* buf, size_t len) {
    const char* msg = add ? UEVENT_ADD : UEVENT_REMOVE;
    size_t n = std::min(len, add ? UEVENT_ADD_LEN : UEVENT_REMOVE_LEN);
    std::memcpy(buf, msg, n);
    return static_cast<ssize_t>(n);
}

bool write_slot(size_t offset, const void* data, size_t len) {
    return board_write_state(BOARD_CARD_SLOT, offset, data, len);
}

}  // namespace

// ---- panel side ------------------------------------------------------------------

int board_uevent_open() {
    if (get_board_root().empty()) {
        int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
        if (fd < 0) return -1;
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_pid = static_cast<uint32_t>(::getpid());
        addr.nl_groups = 1;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            int err = errno;
            ::close(fd);
            return fail(err);
        }
        return fd;
    }
    int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) return -1;
    // Watched first, read next: no change can fall between the two.
    BOARD_CARD_STATE s{};
    if (::inotify_add_watch(fd, board_path(BOARD_CARD_SLOT).c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0 ||
        !read_slot(&s)) {
        int err = errno;
        ::close(fd);
        return fail(err == 0 ? ENOENT : err);
    }
    std::lock_guard<std::mutex> hold(watch_lock);
    watches[fd] = UEVENT_WATCH{s, {}, board_root_generation()};
    return fd;
}

ssize_t board_uevent_recv(int fd, char* buf, size_t len) {
    std::unique_lock<std::mutex> hold(watch_lock);
    auto it = watches.find(fd);
    if (it == watches.end()) {
        hold.unlock();
        return ::recv(fd, buf, len, 0);
    }
    for (;;) {
        UEVENT_WATCH& w = watches[fd];
        // The root it watched is gone: nothing will come any more.
        if (w.root != board_root_generation()) return fail(EBADF);
        if (!w.pending.empty()) {
            bool add = w.pending.front();
            w.pending.pop_front();
            return copy_message(add, buf, len);
        }
        hold.unlock();
        // Blocks until the slot's file changes; the events themselves say
        // nothing, the state is compared with what was seen last.
        alignas(inotify_event) char events[4096];
        ssize_t n = ::read(fd, events, sizeof events);
        hold.lock();
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        UEVENT_WATCH& v = watches[fd];
        if (v.root != board_root_generation()) return fail(EBADF);
        BOARD_CARD_STATE now{};
        if (!read_slot(&now)) continue;
        bool pulled = now.removals != v.seen.removals || (v.seen.present && !now.present);
        bool put_in = now.present && (!v.seen.present || now.removals != v.seen.removals);
        if (pulled) v.pending.push_back(false);
        if (put_in) v.pending.push_back(true);
        v.seen = now;
    }
}

void board_uevent_close(int fd) {
    {
        std::lock_guard<std::mutex> hold(watch_lock);
        watches.erase(fd);
    }
    ::close(fd);
}

bool board_card_mounted() {
    if (get_board_root().empty()) {
        // Any line of the mount table naming the mount point.
        FILE* p = ::popen("mount | grep /mnt/card", "r");
        if (p == nullptr) return false;
        char line[256];
        bool found = false;
        while (std::fgets(line, sizeof line, p) != nullptr) found = true;
        ::pclose(p);
        return found;
    }
    return card_mount_kind() != 0;
}

int board_card_mount(const char* source, const char* target, const char* fstype, unsigned long flags,
                     const void* data) {
    if (get_board_root().empty()) return ::mount(source, target, fstype, flags, data);
    if (source == nullptr || target == nullptr || std::strcmp(source, BOARD_CARD_DEVICE) != 0 ||
        std::strcmp(target, BOARD_CARD_MOUNT) != 0)
        return fail(ENOENT);
    std::lock_guard<std::mutex> hold(mount_lock);
    BOARD_CARD_STATE s{};
    if (!read_slot(&s) || !s.present) return fail(ENOENT);
    if (s.mounted != 0) return fail(EBUSY);
    if (s.readonly && (flags & MS_RDONLY) == 0) return fail(EROFS);
    if (!make_board_dirs(BOARD_CARD_MOUNT)) return fail(EIO);
    uint8_t kind = (flags & MS_RDONLY) != 0 ? 2 : 1;
    return write_slot(AT_MOUNTED, &kind, 1) ? 0 : fail(EIO);
}

int board_card_umount2(const char* target, int flags) {
    if (get_board_root().empty()) return ::umount2(target, flags);
    if (target == nullptr || std::strcmp(target, BOARD_CARD_MOUNT) != 0) return fail(EINVAL);
    std::lock_guard<std::mutex> hold(mount_lock);
    BOARD_CARD_STATE s{};
    if (!read_slot(&s) || s.mounted == 0) return fail(EINVAL);
    uint8_t kind = 0;
    return write_slot(AT_MOUNTED, &kind, 1) ? 0 : fail(EIO);
}

int board_card_open(const char* path, int flags, mode_t mode) {
    bool writing = (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
    BOARD_CARD_STATE s{};
    if (int err = slot_refusal(path, writing, &s)) return fail(err);
    // A FAT card has no permission bits: whatever the mode, its files can
    // be read back (the host folder must not turn 0222 into write-only).
    if (is_card_path(path) && !get_board_root().empty()) mode |= 0600;
    int fd = ::open(board_path(path).c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0 || !is_card_path(path)) return fd;
    // The removal count from before the open: a card pulled in between
    // leaves the descriptor dead, as it should be.
    if (s.mounted != 0) {
        std::lock_guard<std::mutex> hold(fd_lock);
        card_fds[fd] = s.removals;
    }
    return fd;
}

ssize_t board_card_read(int fd, void* buf, size_t n) {
    if (is_dead_fd(fd)) return fail(EIO);
    return ::read(fd, buf, n);
}

ssize_t board_card_write(int fd, const void* buf, size_t n) {
    if (is_dead_fd(fd)) return fail(EIO);
    bool on_card = false;
    {
        std::lock_guard<std::mutex> hold(fd_lock);
        on_card = card_fds.count(fd) != 0;
    }
    BOARD_CARD_STATE s{};
    if (!on_card || !read_slot(&s) || !s.free_set) return ::write(fd, buf, n);
    // A card whose free space is set fills up: what does not fit fails as
    // a full file system does, and what was written takes its room.
    if (n > s.free_bytes) return fail(ENOSPC);
    ssize_t r = ::write(fd, buf, n);
    if (r > 0) board_card_set_free(true, s.free_bytes - static_cast<uint64_t>(r));
    return r;
}

off_t board_card_lseek(int fd, off_t offset, int whence) {
    if (is_dead_fd(fd)) return fail(EIO);
    return ::lseek(fd, offset, whence);
}

int board_card_close(int fd) {
    bool dead = is_dead_fd(fd);
    {
        std::lock_guard<std::mutex> hold(fd_lock);
        card_fds.erase(fd);
    }
    int r = ::close(fd);
    // The last data of a pulled card cannot be written back.
    if (r == 0 && dead) return fail(EIO);
    return r;
}

int board_card_check_write(const char* path) {
    if (int err = slot_refusal(path, true)) return fail(err);
    return 0;
}

int board_card_check_read(const char* path) {
    if (int err = slot_refusal(path, false)) return fail(err);
    return 0;
}

int board_statvfs(const char* path, struct statvfs* st) {
    if (::statvfs(board_path(path).c_str(), st) != 0) return -1;
    BOARD_CARD_STATE s{};
    if (path == nullptr || !is_card_path(path) || !read_slot(&s) || !s.free_set || s.mounted == 0) return 0;
    if (st->f_frsize == 0) return 0;
    st->f_bfree = static_cast<fsblkcnt_t>(s.free_bytes / st->f_frsize);
    st->f_bavail = st->f_bfree;
    return 0;
}

// ---- host side ------------------------------------------------------------------

bool board_card_create(bool replace) {
    struct stat st {};
    bool existed = ::stat(board_path(BOARD_CARD_SLOT).c_str(), &st) == 0;
    bool ok = board_create_state_file(BOARD_CARD_SLOT, SLOT_BYTES, 0, replace);
    if (ok && (replace || !existed)) {
        uint8_t present = 1;
        ok = write_slot(AT_PRESENT, &present, 1);
    }
    return make_board_dirs(BOARD_CARD_MOUNT) && ok;
}

bool board_card_create_slot(bool replace) {
    bool ok = board_create_state_file(BOARD_CARD_SLOT, SLOT_BYTES, 0, replace);
    return make_board_dirs(BOARD_CARD_MOUNT) && ok;
}

bool board_card_get(BOARD_CARD_STATE* state) { return read_slot(state); }

int board_uevent_listeners() {
    std::lock_guard<std::mutex> hold(watch_lock);
    int n = 0;
    for (const auto& [fd, w] : watches) n += w.root == board_root_generation() ? 1 : 0;
    return n;
}

bool board_card_insert() {
    BOARD_CARD_STATE s{};
    if (!read_slot(&s)) return false;
    uint8_t b[5];
    put_le32(b, s.removals);
    b[4] = 1;
    return write_slot(AT_REMOVALS, b, sizeof b);
}

bool board_card_remove() {
    BOARD_CARD_STATE s{};
    if (!read_slot(&s)) return false;
    if (!s.present) return true;
    // Count and presence in one write, so that the watch sees one removal.
    uint8_t b[5];
    put_le32(b, s.removals + 1);
    b[4] = 0;
    return write_slot(AT_REMOVALS, b, sizeof b);
}

bool board_card_set_readonly(bool readonly) {
    uint8_t v = readonly ? 1 : 0;
    return write_slot(AT_READONLY, &v, 1);
}

bool board_card_set_free(bool set, uint64_t bytes) {
    uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(bytes >> (8 * i));
    uint8_t flag = set ? 1 : 0;
    return write_slot(AT_FREE_BYTES, b, sizeof b) && write_slot(AT_FREE_SET, &flag, 1);
}
