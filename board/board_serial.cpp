// Host board: the PLC serial ports (see board_serial.h).
#include "board/board_serial.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "board/board_devices.h"
#include "board/board_path.h"
#include "kernel/endian.h"

namespace {

// Descriptors of open ports below a board root, and of ports that are
// pseudo-terminals: the state file of a pseudo-terminal; for a stand-in the
// panel made, also the terminal end it holds open (so that the line stays
// up while no tool has it) and the link to that end; for a node opened by
// its path, the path and flags to open it again when its line is gone, and
// whether the descriptor stands for a line without other end meanwhile.
struct PtyPort {
    int fd = -1;
    std::string state_path;  // empty: not a pseudo-terminal, no line state
    int held_peer = -1;
    std::string peer_link;
    std::string panel_path;  // empty: a stand-in, never opened again
    int flags = 0;
    bool has_settings = false;
    termios settings{};  // what the panel last applied
    bool down = false;
};
std::mutex port_lock;
std::array<PtyPort, 4> pty_ports;

std::string state_path_of(std::string_view panel_path) { return std::string(panel_path) + ".line"; }

// The links of the stand-ins still open when the process ends; a terminal
// number is given out again once its pair is gone.
void remove_peer_links() {
    std::lock_guard<std::mutex> guard(port_lock);
    for (auto& p : pty_ports) {
        if (!p.peer_link.empty()) ::unlink(p.peer_link.c_str());
    }
}

// Makes the stand-in of a node the root has nothing at: a new
// pseudo-terminal whose master is the panel's descriptor. Returns it, or -1
// with errno set.
int open_stand_in(std::string_view panel_path, int flags) {
    int m = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC | (flags & O_NONBLOCK));
    if (m < 0) return -1;
    char name[64];
    int peer = -1;
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0 ||
        (peer = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        int err = errno;
        ::close(m);
        errno = err;
        return -1;
    }
    // The tool's end starts raw: bytes travel as on a line.
    termios t{};
    if (::tcgetattr(peer, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(peer, TCSANOW, &t);
    }
    // The state file first: it makes the node's folder.
    board_create_state_file(state_path_of(panel_path), BOARD_SERIAL_STATE_SIZE, 0, false);
    std::string link = board_path(board_serial_peer_path(panel_path));
    ::unlink(link.c_str());
    if (::symlink(name, link.c_str()) != 0) link.clear();
    static bool cleanup_registered = false;
    std::lock_guard<std::mutex> guard(port_lock);
    if (!cleanup_registered) cleanup_registered = std::atexit(remove_peer_links) == 0;
    for (auto& p : pty_ports) {
        if (p.fd < 0) {
            p = PtyPort{};
            p.fd = m;
            p.state_path = state_path_of(panel_path);
            p.held_peer = peer;
            p.peer_link = link;
            return m;
        }
    }
    // No room to note it: the port works, but without its line state.
    return m;
}

// Unix 98 pseudo-terminal slaves have the majors 136-143.
bool is_pty(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

PtyPort* find_port(int fd) {
    for (auto& p : pty_ports) {
        if (p.fd == fd && fd >= 0) return &p;
    }
    return nullptr;
}

bool find_state_path(int fd, std::string* path) {
    std::lock_guard<std::mutex> guard(port_lock);
    const PtyPort* p = find_port(fd);
    if (p == nullptr || p->state_path.empty()) return false;
    *path = p->state_path;
    return true;
}

bool is_hung_up(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && board_serial_hung_up(p.revents);
}

// Puts `from` in the place of the port's descriptor (same number, the
// close-on-exec flag as opened) and closes `from`.
bool put_in_place(const PtyPort& p, int from) {
    const int rc = ::dup3(from, p.fd, (p.flags & O_CLOEXEC) != 0 ? O_CLOEXEC : 0);
    ::close(from);
    return rc == p.fd;
}

// The port of a node opened by its path whose line is gone: the node is
// opened again and, when a live line is there, put in the descriptor's
// place with the settings last applied (true). Otherwise the dead line
// stays: while it is held, its terminal number is given to no other
// program, whose terminal the node would then name. Holds the lock.
bool reopen_line(PtyPort* p) {
    const std::string node = board_path(p->panel_path);
    int nfd = ::open(node.c_str(), p->flags | O_CLOEXEC);
    if (nfd >= 0 && is_hung_up(nfd)) {
        ::close(nfd);
        nfd = -1;
    }
    if (nfd >= 0) {
        if (p->has_settings) ::tcsetattr(nfd, TCSANOW, &p->settings);
        if (put_in_place(*p, nfd)) {
            p->down = false;
            return true;
        }
    }
    p->down = true;
    return false;
}

uint32_t baud_of(speed_t s) {
    switch (s) {
    case B0: return 0;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0xFFFFFFFF;
    }
}

speed_t speed_of(uint32_t baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
    }
}

bool read_u32(const std::string& path, size_t off, uint32_t* v) {
    uint8_t b[4];
    if (!board_read_state(path, off, b, 4)) return false;
    *v = get_le32(b);
    return true;
}

bool write_u32(const std::string& path, size_t off, uint32_t v) {
    uint8_t b[4];
    put_le32(b, v);
    return board_write_state(path, off, b, 4);
}

}  // namespace

std::string board_serial_peer_path(std::string_view panel_path) { return std::string(panel_path) + ".peer"; }

int board_serial_open(std::string_view panel_path, int flags) {
    struct stat st {};
    std::string node = board_path(panel_path);
    const bool host = !get_board_root().empty();
    if (host && ::lstat(node.c_str(), &st) != 0 && errno == ENOENT) return open_stand_in(panel_path, flags);
    int fd = ::open(node.c_str(), flags);
    if (fd < 0) return fd;
    const bool pty = is_pty(fd);
    if (!pty && !host) return fd;
    std::string state;
    if (pty) {
        state = state_path_of(panel_path);
        board_create_state_file(state, BOARD_SERIAL_STATE_SIZE, 0, false);
    }
    std::lock_guard<std::mutex> guard(port_lock);
    for (auto& p : pty_ports) {
        if (p.fd < 0) {
            p = PtyPort{};
            p.fd = fd;
            p.state_path = state;
            if (host) p.panel_path = std::string(panel_path);
            p.flags = flags & ~(O_CREAT | O_EXCL | O_TRUNC);
            break;
        }
    }
    return fd;
}

int board_serial_tcgetattr(int fd, struct termios* t) {
    {
        std::lock_guard<std::mutex> guard(port_lock);
        const PtyPort* p = find_port(fd);
        if (p != nullptr && p->down) {
            if (!p->has_settings) {
                errno = EIO;
                return -1;
            }
            *t = p->settings;
            return 0;
        }
    }
    return ::tcgetattr(fd, t);
}

int board_serial_tcsetattr(int fd, int action, const struct termios* t) {
    // A line that is down takes the settings when it comes back. (The lock
    // is not held while the settings are applied: draining the output may
    // take a while.)
    bool down = false;
    {
        std::lock_guard<std::mutex> guard(port_lock);
        const PtyPort* p = find_port(fd);
        down = p != nullptr && p->down;
    }
    const int rc = down ? 0 : ::tcsetattr(fd, action, t);
    if (rc == 0) {
        std::lock_guard<std::mutex> guard(port_lock);
        PtyPort* p = find_port(fd);
        if (p != nullptr) {
            p->settings = *t;
            p->has_settings = true;
        }
    }
    std::string state;
    if (rc == 0 && find_state_path(fd, &state)) {
        write_u32(state, 16, t->c_iflag);
        write_u32(state, 20, t->c_oflag);
        write_u32(state, 24, t->c_cflag);
        write_u32(state, 28, t->c_lflag);
        write_u32(state, 32, baud_of(cfgetospeed(t)));
    }
    return rc;
}

int board_serial_icount(int fd, BOARD_SERIAL_ICOUNT* count) {
    std::string state;
    if (find_state_path(fd, &state)) {
        // The port thread asks every cycle: the four counts in one read.
        uint8_t b[16];
        if (board_read_state(state, 0, b, sizeof b)) {
            count->frame = get_le32(b);
            count->parity = get_le32(b + 4);
            count->overrun = get_le32(b + 8);
            count->brk = get_le32(b + 12);
            return 0;
        }
        errno = EIO;
        return -1;
    }
    struct serial_icounter_struct ic {};
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return -1;
    count->frame = static_cast<uint32_t>(ic.frame);
    count->parity = static_cast<uint32_t>(ic.parity);
    count->overrun = static_cast<uint32_t>(ic.overrun);
    count->brk = static_cast<uint32_t>(ic.brk);
    return 0;
}

ssize_t board_serial_read(int fd, void* buf, size_t len) {
    ssize_t n = ::read(fd, buf, len);
    std::string state;
    if (n > 0 && find_state_path(fd, &state)) {
        uint32_t rx = 0;
        if (read_u32(state, 36, &rx)) write_u32(state, 36, rx + static_cast<uint32_t>(n));
    }
    return n;
}

bool board_serial_hung_up(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }

int board_serial_line_down(int fd, BOARD_SERIAL_DOWN* down) {
    {
        std::lock_guard<std::mutex> guard(port_lock);
        PtyPort* p = find_port(fd);
        if (p != nullptr && !p->panel_path.empty() && (p->down || is_hung_up(fd)) && reopen_line(p)) {
            down->wait_ms = 0;
            return 0;
        }
    }
    down->wait_ms = down->wait_ms == 0 ? BOARD_SERIAL_DOWN_FIRST_MS
                                       : std::min(2 * down->wait_ms, BOARD_SERIAL_DOWN_LAST_MS);
    return down->wait_ms;
}

int board_serial_close(int fd) {
    {
        std::lock_guard<std::mutex> guard(port_lock);
        for (auto& p : pty_ports) {
            if (p.fd == fd) {
                if (p.held_peer >= 0) ::close(p.held_peer);
                if (!p.peer_link.empty()) ::unlink(p.peer_link.c_str());
                p = PtyPort{};
            }
        }
    }
    return ::close(fd);
}

bool board_serial_get_line(std::string_view panel_path, struct termios* t, uint32_t* baud) {
    std::string state = state_path_of(panel_path);
    uint32_t v[5];
    for (int i = 0; i < 5; ++i) {
        if (!read_u32(state, 16 + 4 * i, &v[i])) return false;
    }
    *t = termios{};
    t->c_iflag = v[0];
    t->c_oflag = v[1];
    t->c_cflag = v[2];
    t->c_lflag = v[3];
    cfsetispeed(t, speed_of(v[4]));
    cfsetospeed(t, speed_of(v[4]));
    *baud = v[4];
    return true;
}

bool board_serial_add_errors(std::string_view panel_path, uint32_t frame, uint32_t parity) {
    std::string state = state_path_of(panel_path);
    uint32_t f = 0, p = 0;
    if (!read_u32(state, 0, &f) || !read_u32(state, 4, &p)) return false;
    return write_u32(state, 0, f + frame) && write_u32(state, 4, p + parity);
}

uint32_t board_serial_rx_count(std::string_view panel_path) {
    uint32_t rx = 0;
    return read_u32(state_path_of(panel_path), 36, &rx) ? rx : 0;
}
