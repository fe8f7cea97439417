#include "board/board_path.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Never destroyed: device threads map paths until the process is gone. The
// root may be set while they do (tests give every case its own root), so it
// is read and written under its lock.
std::string& board_root = *new std::string;
std::mutex& root_lock = *new std::mutex;
std::atomic<unsigned> root_generation{0};
std::atomic<bool> root_option_given{false};
// The panel folder that stands for "/" in this thread's paths while the
// thread writes into a new root file system (board_enter_root on the host
// board); empty otherwise.
thread_local std::string thread_root;
// On the board: a descriptor of the real root while the thread is in
// another one.
thread_local int saved_root_fd = -1;

// A "--root" value that names no folder: empty (an unset shell variable)
// or slashes only past the one "/" that means this machine's own paths.
bool is_no_folder(std::string_view value) {
    return value.empty() || (value.size() > 1 && value.find_first_not_of('/') == std::string_view::npos);
}
}

void set_board_root(std::string_view root) {
    std::lock_guard<std::mutex> hold(root_lock);
    ++root_generation;
    board_root.assign(root);
    while (board_root.size() > 1 && board_root.back() == '/') board_root.pop_back();
    if (board_root == "/") board_root.clear();
}

std::string get_board_root() {
    std::lock_guard<std::mutex> hold(root_lock);
    return board_root;
}

unsigned board_root_generation() { return root_generation.load(); }

std::string board_path(std::string_view panel_path) {
    std::lock_guard<std::mutex> hold(root_lock);
    if (panel_path.empty() || panel_path.front() != '/' || board_root.empty())
        return std::string(panel_path);
    std::string out;
    out.reserve(board_root.size() + thread_root.size() + panel_path.size());
    out.append(board_root);
    out.append(thread_root);
    out.append(panel_path);
    return out;
}

int take_board_root_option(int argc, char** argv) {
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0) {
            if (i + 1 >= argc || is_no_folder(argv[i + 1])) return -1;
            set_board_root(argv[++i]);
            root_option_given = true;
            continue;
        }
        if (std::strncmp(argv[i], "--root=", 7) == 0) {
            if (is_no_folder(argv[i] + 7)) return -1;
            set_board_root(argv[i] + 7);
            root_option_given = true;
            continue;
        }
        argv[out++] = argv[i];
    }
    if (out < argc) argv[out] = nullptr;
    return out;
}

bool is_board_root_given() { return root_option_given.load(); }

bool make_board_dirs(std::string_view panel_dir) {
    std::string path = board_path(panel_dir);
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            std::string part = path.substr(0, pos);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int board_lock_root() {
    if (get_board_root().empty()) return 0;
    if (!make_board_dirs("/run")) return -1;
    const std::string path = board_path("/run/panelapp.lock");
    // Kept open (and so locked) until the process ends.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        char text[16] = {};
        ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        if (err != EWOULDBLOCK) return -1;
        long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
        return pid > 0 && pid < INT_MAX ? static_cast<int>(pid) : INT_MAX;
    }
    char text[16];
    int len = std::snprintf(text, sizeof text, "%ld\n", static_cast<long>(::getpid()));
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, size_t(len), 0) != len) {
        // The pid only makes the refusal's message more helpful.
    }
    return 0;
}

bool board_read_host_file(const std::string& host_path, std::string* bytes) {
    int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Read straight into the string, sized by the file's length first, so
    // that a large file (a frame memory) takes a read or two.
    struct stat st {};
    size_t room = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 512;
    bytes->assign(room, '\0');
    size_t used = 0;
    ssize_t r;
    for (;;) {
        if (used == bytes->size()) bytes->resize(2 * bytes->size());
        r = ::read(fd, bytes->data() + used, bytes->size() - used);
        if (r > 0) {
            used += static_cast<size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;  // a read that a signal cut short is made again
        } else {
            break;
        }
    }
    bytes->resize(used);
    const int e = errno;
    ::close(fd);
    errno = e;
    return r == 0;
}

bool board_sysfs_read_bytes(std::string_view panel_path, std::string* bytes) {
    return board_read_host_file(board_path(panel_path), bytes);
}

int board_enter_root(const char* panel_dir) {
    if (thread_root.size() > 0 || saved_root_fd >= 0) {
        errno = EBUSY;
        return -1;
    }
    std::string dir = panel_dir != nullptr ? panel_dir : "";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty() || dir.front() != '/') {
        errno = EINVAL;
        return -1;
    }
    if (!get_board_root().empty()) {
        // Host board: the process root stays; only this thread's panel
        // paths move below the folder.
        struct stat st {};
        if (::stat(board_path(dir).c_str(), &st) != 0) return -1;
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        if (dir != "/") thread_root = dir;
        return 0;
    }
    // The board: the real root is kept open to come back to, whatever the
    // working directory is meanwhile.
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::chroot(dir.c_str()) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    saved_root_fd = fd;
    return 0;
}

int board_leave_root() {
    if (!thread_root.empty()) {
        thread_root.clear();
        return 0;
    }
    if (saved_root_fd < 0) return 0;  // the folder was "/" on the host board
    // chroot(".") from the real root's folder, then the working directory
    // as it was.
    const int cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int result = ::fchdir(saved_root_fd) == 0 && ::chroot(".") == 0 ? 0 : -1;
    const int err = errno;
    if (cwd >= 0) {
        if (::fchdir(cwd) != 0 && result == 0) result = -1;
        ::close(cwd);
    }
    ::close(saved_root_fd);
    saved_root_fd = -1;
    errno = err;
    return result;
}
