// Host board: every absolute path the panel uses ("/qv/...", "/dev/...",
// "/mnt/card", ...) is mapped below one root folder so that a host run never
// touches the real system. On the target the root is empty.
#pragma once

#include <string>
#include <string_view>

// Sets the root folder (no trailing slash needed). An empty root maps paths
// to themselves.
void set_board_root(std::string_view root);
std::string get_board_root();

// Counts the changes of the root. Device stand-ins that keep a descriptor
// open compare it with the value they opened under and reopen when the root
// moved (tests give every case its own root).
unsigned board_root_generation();

// Maps an absolute panel path into the root folder. Relative paths are
// returned unchanged.
std::string board_path(std::string_view panel_path);

// Removes a host-only "--root DIR" (or "--root=DIR") from argv, sets the
// root from it and returns the new argc. Returns -1 when "--root" has no
// argument or one that names no folder: empty (what an unset shell
// variable gives) or slashes only ("//"). "/" itself is the one spelling
// that runs on this machine's own paths, as the board does.
int take_board_root_option(int argc, char** argv);
// Whether take_board_root_option found "--root" ("--root /" included, which
// maps every path to itself as on the board).
bool is_board_root_given();

// Makes a panel folder stand for "/" for a while, as the rootfs update does
// to write settings into a new root file system from inside it. On the
// board this is chroot(panel_dir), and board_leave_root returns to the real
// root (not to the working directory) and keeps the working directory. On
// the host board nothing changes the process root: only the calling
// thread's panel paths map below the folder (inside the board root) until
// board_leave_root. 0, or -1 with errno set; one folder at a time.
int board_enter_root(const char* panel_dir);
int board_leave_root();

// Creates a directory and its parents below the root (mkdir -p of the
// mapped path). Returns true when the directory exists afterwards.
bool make_board_dirs(std::string_view panel_dir);
// A board file's bytes as they stand, read whole with plain system calls
// (tests that check exact writes; the stand-in mount table and superblocks,
// read at every stat of a mount point). False, with errno set, when it
// cannot be opened or read.
bool board_sysfs_read_bytes(std::string_view panel_path, std::string* bytes);
// The same for a path of the host as it stands (tools and tests that hold
// a root's own paths).
bool board_read_host_file(const std::string& host_path, std::string* bytes);

// One panelapp a root: a second one would share the first one's devices and,
// when it ends, take away the links it made. The lock is the file
// "/run/panelapp.lock" below the root, locked with flock for as long as the
// process lives and holding its pid; the kernel drops the lock when the
// process ends however it ends, so a file left behind by a panelapp that
// died is simply taken over. The descriptor is closed on exec: programs the
// panel starts do not hold the root. Returns 0 once the lock is held (and
// always without a root), -1 when the lock file cannot be made, or the pid
// of the panelapp that holds it (INT_MAX when it cannot be read).
int board_lock_root();
