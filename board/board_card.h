// The SD-card slot: the kernel's insert and remove events, the mount of the
// card's block device "/dev/mmcblk1p1" on "/mnt/card", and the file calls of
// the SD layer. Paths are panel paths; calls answer like the C library's (0
// or a count, or -1 with errno).
//
// On the board every call is the real one: the events come from a
// kobject-uevent netlink socket, mount/umount2 are the system's, the file
// calls fail by themselves on a pulled or write-protected card.
//
// On the host the slot is the state file "/dev/mmcblk1" below the root
// (16 bytes, little-endian):
//   0  u32 removals      counts every removal of the card
//   4  u8  present       1 while a card is in the slot
//   5  u8  readonly      1 while the card's write-protect tab is set
//   6  u8  free_set      1 while free_bytes overrides the free space
//   7  u8  mounted       0 not mounted, 1 mounted writable, 2 read-only
//   8  u64 free_bytes    the free space the card reports when free_set is 1
// and the card's files are the folder "/mnt/card" itself. A change of the
// state file is an event: the watch thread blocks on an inotify descriptor
// of the file (nothing is polled) and is handed the kernel's message of
// each insertion and removal. The slot's rules, as the kernel would apply
// them: mounting a card that is not in the slot fails (ENOENT), a
// write-protected card mounts read-only only (EROFS), a mounted card cannot
// be mounted again (EBUSY), unmounting what is not mounted fails (EINVAL);
// while the card is mounted read-only every write, create, rename or delete
// on it fails with EROFS; once it has been pulled, every call on it, and
// every descriptor opened on it before, fails with EIO. A root without the
// state file (a bare test root) has no slot and so no card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/statvfs.h>
#include <sys/types.h>

inline constexpr const char* BOARD_CARD_SLOT = "/dev/mmcblk1";
inline constexpr const char* BOARD_CARD_DEVICE = "/dev/mmcblk1p1";
inline constexpr const char* BOARD_CARD_MOUNT = "/mnt/card";

// ---- panel side ------------------------------------------------------------------
// The uevent channel: a descriptor (-1 with errno), and one message of at
// most `len` bytes (blocks until one arrives; -1 on error).
int board_uevent_open();
// most `len` bytes (blocks until one arrives; -1 on error, EBADF when the
// channel is gone for good: on the host, the root it watched was replaced).
ssize_t board_uevent_recv(int fd, char* buf, size_t len);
void board_uevent_close(int fd);

// "/mnt/card" appears in the mount table (on the board: a line of "mount |
// grep /mnt/card").
bool board_card_mounted();
// mount(2) and umount2(2) of the card.
int board_card_mount(const char* source, const char* target, const char* fstype, unsigned long flags,
                     const void* data);
int board_card_umount2(const char* target, int flags);

// File calls of the SD layer.
int board_card_open(const char* path, int flags, mode_t mode);
ssize_t board_card_read(int fd, void* buf, size_t n);
ssize_t board_card_write(int fd, const void* buf, size_t n);
off_t board_card_lseek(int fd, off_t offset, int whence);
int board_card_close(int fd);
// A create, rename, delete or directory change of `path` may go ahead: 0,
// or -1 with errno (EROFS, EIO) as the card would refuse it.
int board_card_check_write(const char* path);
// A read or directory listing of `path` may go ahead (EIO once pulled).
int board_card_check_read(const char* path);
// statvfs of a panel path; the free-space override applies below
// "/mnt/card" while the card is mounted.
int board_statvfs(const char* path, struct statvfs* st);

// ---- host side, for mkroot, panelsim and tests ------------------------------------
typedef struct _BOARD_CARD_STATE {
    uint32_t removals;
    bool present;
    bool readonly;
    bool free_set;
    uint8_t mounted;  // 0 no, 1 writable, 2 read-only
    uint64_t free_bytes;
} BOARD_CARD_STATE;

// Creates the slot state file (a writable card in the slot, not mounted)
// and the mount point. With `replace` the slot starts over (the card's
// files are kept).
bool board_card_create(bool replace);
// Creates an empty slot (no card in it) and the mount point, as mkroot
// prepares a root; an existing slot keeps its state unless `replace`.
bool board_card_create_slot(bool replace);
bool board_card_get(BOARD_CARD_STATE* state);
// Uevent channels open on this root's slot (a watch that listens).
int board_uevent_listeners();
// Puts the card in (an event) / pulls it out (an event, and every
// descriptor open on it dies).
bool board_card_insert();
bool board_card_remove();
// The write-protect tab (takes effect at the next mount).
bool board_card_set_readonly(bool readonly);
// The free space the card reports; off: the host folder's own. While it
// is set, a write that does not fit fails with ENOSPC and every write
// takes its bytes from it.
bool board_card_set_free(bool set, uint64_t bytes);
