// Host board: "eth0" and pseudo-terminal links (see board_net.h).
#include "board/board_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board_devices.h"
#include "board/board_path.h"
#include "kernel/endian.h"

namespace {
// Offsets in the state file: address in bytes 0-3, mask in 4-7, hardware address in 8-13, flags in
// 14-15 as a little-endian word.
constexpr size_t NET_ADDR = 0;
constexpr size_t NET_MASK = 4;
constexpr size_t NET_MAC = 8;
constexpr size_t NET_FLAGS = 14;

// -1 means no override, so the configured port counts. 0 asks for a free port and stays until
// board_note_tool_tcp_port puts the bound one in its place.
std::atomic<int> tool_tcp_port_override{-1};
std::atomic<int> netset_udp_port{9090};

bool is_net_stand_in() {
    struct stat st {};
    return ::stat(board_path(BOARD_NET_ETH0).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool read_addr(size_t off, struct sockaddr* out) {
    uint8_t b[4];
    if (!board_read_state(BOARD_NET_ETH0, off, b, 4)) return false;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    std::memcpy(&in.sin_addr.s_addr, b, 4);  // network order is first octet first
    std::memcpy(out, &in, sizeof in);
    return true;
}

int stand_in_ioctl(unsigned long request, struct ifreq* ifr) {
    bool ok = false;
    switch (request) {
    case SIOCGIFADDR: {
        uint8_t b[4];
        ok = board_read_state(BOARD_NET_ETH0, NET_ADDR, b, 4);
        // An all-zero address means none has been set, which is a different answer from a failed
        // read.
        if (ok && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) {
            errno = EADDRNOTAVAIL;  // as the kernel answers before an address is set
            return -1;
        }
        ok = ok && read_addr(NET_ADDR, &ifr->ifr_addr);
        break;
    }
    case SIOCGIFNETMASK: ok = read_addr(NET_MASK, &ifr->ifr_netmask); break;
    case SIOCGIFHWADDR:
        ifr->ifr_hwaddr.sa_family = 1;  // ARPHRD_ETHER
        ok = board_read_state(BOARD_NET_ETH0, NET_MAC, ifr->ifr_hwaddr.sa_data, 6);
        break;
    case SIOCSIFHWADDR: ok = board_write_state(BOARD_NET_ETH0, NET_MAC, ifr->ifr_hwaddr.sa_data, 6); break;
    case SIOCGIFFLAGS: {
        uint8_t b[2];
        ok = board_read_state(BOARD_NET_ETH0, NET_FLAGS, b, 2);
        if (ok) ifr->ifr_flags = static_cast<short>(get_le16(b));
        break;
    }
    case SIOCSIFFLAGS: {
        uint8_t b[2];
        put_le16(b, static_cast<uint16_t>(ifr->ifr_flags));
        ok = board_write_state(BOARD_NET_ETH0, NET_FLAGS, b, 2);
        break;
    }
    default: errno = EINVAL; return -1;
    }
    // Failed transfers are all reported as EIO. The cases with an errno of their own have returned
    // before this point.
    if (!ok) {
        errno = EIO;
        return -1;
    }
    return 0;
}
}  // namespace

int board_net_ioctl(int sock, unsigned long request, struct ifreq* ifr) {
    if (is_net_stand_in()) return stand_in_ioctl(request, ifr);
    // On a root the interface is its stand-in or none: a request never
    // reaches an interface of the PC (which may well be named "eth0").
    if (!get_board_root().empty()) {
        errno = ENODEV;
        return -1;
    }
    return ::ioctl(sock, request, ifr);
}

in_addr board_listen_address(in_addr board_address) {
    // With a board root set, the server listens on loopback only, so it is not reachable from the
    // network.
    if (get_board_root().empty()) return board_address;
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    return loopback;
}

uint16_t board_tool_tcp_port(uint16_t configured) {
    int port = tool_tcp_port_override.load();
    // An override of 0 counts too, so the caller then binds port 0 and the kernel picks one.
    return port >= 0 ? static_cast<uint16_t>(port) : configured;
}

void board_set_tool_tcp_port(uint16_t port) { tool_tcp_port_override = port; }

namespace {
constexpr const char* TOOL_PORT_NOTE = "/run/tool-port";
}

// Call this after the socket is bound, because the port is read back from the socket itself. It
// settles a request for a free port and leaves the number in a note file under the board root.
void board_note_tool_tcp_port(int listening_socket) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(listening_socket, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    const uint16_t port = ntohs(addr.sin_port);
    int any = 0;
    // Only an override of 0 is replaced: if the kernel gave 40123, board_tool_tcp_port returns
    // 40123 from now on. A fixed port, or -1 for none, stays as it was.
    tool_tcp_port_override.compare_exchange_strong(any, port);
    if (get_board_root().empty() || !make_board_dirs("/run")) return;
    // Written whole under another name and renamed: a reader never sees
    // half a number.
    const std::string note = board_path(TOOL_PORT_NOTE);
    const std::string part = note + ".part";
    FILE* fp = std::fopen(part.c_str(), "w");
    if (fp == nullptr) return;
    std::fprintf(fp, "%u\n", unsigned(port));
    // Buffered output may fail as late as fclose, so the note gets its final name only after that
    // succeeded.
    if (std::fclose(fp) == 0) ::rename(part.c_str(), note.c_str());
}

void board_forget_tool_tcp_port() {
    if (!get_board_root().empty()) ::unlink(board_path(TOOL_PORT_NOTE).c_str());
}

void board_note_tool_bind_failure(uint16_t port, int error) {
    if (error != EADDRINUSE || get_board_root().empty()) return;
    std::fprintf(stderr,
                 "panelapp: the PC tool's TCP port %u is taken by another program: start panelapp with "
                 "--tool-port N for port N, or --tool-port 0 for a free one\n",
                 unsigned(port));
}

// Takes the port options out of argv and returns the new argument count, or -1 for a missing or
// bad value. The other arguments move down in order; `out` never passes `i`, so none is
// overwritten before it is read. For example, "app --tool-port 5000 x" becomes "app x" and returns
// 2.
int take_board_tool_port_option(int argc, char** argv) {
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        if (std::strcmp(argv[i], "--tool-port") == 0) {
            if (i + 1 >= argc) return -1;
            value = argv[++i];
        } else if (std::strncmp(argv[i], "--tool-port=", 12) == 0) {
            value = argv[i] + 12;
        } else {
            argv[out++] = argv[i];
            continue;
        }
        char* end = nullptr;
        unsigned long port = std::strtoul(value, &end, 10);
        // strtoul stops at the first character that is not part of the number, so "80x" fails on
        // `*end`. An empty value needs its own test, as there `*end` is already the terminator.
        // Numbers too large for the type come back as the largest value and fail the range test.
        if (*value == '\0' || *end != '\0' || port > 65535) return -1;
        board_set_tool_tcp_port(static_cast<uint16_t>(port));
    }
    // Keeps the list null-terminated at its new length; when nothing was taken out, the old
    // terminator still fits.
    if (out < argc) argv[out] = nullptr;
    return out;
}

sockaddr_in board_broadcast_address(uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The port is stored as given, so the caller must pass it in network byte order, unlike the
    // address below.
    to.sin_port = port;
    to.sin_addr.s_addr = htonl(get_board_root().empty() ? INADDR_BROADCAST : INADDR_LOOPBACK);
    return to;
}

uint16_t board_netset_udp_port() { return static_cast<uint16_t>(netset_udp_port.load()); }

void board_set_netset_udp_port(uint16_t port) { netset_udp_port = port; }

int take_board_netset_port_option(int argc, char** argv) {
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        if (std::strcmp(argv[i], "--port") == 0) {
            if (i + 1 >= argc) return -1;
            value = argv[++i];
        } else if (std::strncmp(argv[i], "--port=", 7) == 0) {
            value = argv[i] + 7;
        } else {
            argv[out++] = argv[i];
            continue;
        }
        char* end = nullptr;
        unsigned long port = std::strtoul(value, &end, 10);
        // Otherwise the same parsing as for the tool port, but 0 is refused, since no later step
        // would replace it with a real port.
        if (*value == '\0' || *end != '\0' || port == 0 || port > 65535) return -1;
        netset_udp_port = static_cast<int>(port);
    }
    if (out < argc) argv[out] = nullptr;
    return out;
}

// Makes the interface's state file and fills in defaults when it is new or `replace` is set.
bool board_net_create(bool replace) {
    if (!board_create_state_file(BOARD_NET_ETH0, BOARD_NET_STATE_SIZE, 0, replace)) return false;
    if (!replace) {
        // A file made before keeps its state; a fresh one is all zeros.
        uint8_t mac[6] = {};
        if (!board_read_state(BOARD_NET_ETH0, NET_MAC, mac, 6)) return false;
        // A hardware address that is not all zero marks a file already filled in, and its settings
        // are left alone.
        for (uint8_t b : mac)
            if (b != 0) return true;
    }
    const uint8_t ip[4] = {127, 0, 0, 1};
    const uint8_t mask[4] = {255, 0, 0, 0};
    const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    uint8_t flags[2];
    put_le16(flags, static_cast<uint16_t>(IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST));
    // The address and mask go first: if that write fails on a fresh file, the hardware address is
    // still zero and the next call fills in the defaults again.
    return board_net_set_address(ip, mask) && board_write_state(BOARD_NET_ETH0, NET_MAC, mac, 6) &&
           board_write_state(BOARD_NET_ETH0, NET_FLAGS, flags, 2);
}

bool board_net_set_address(const uint8_t ip[4], const uint8_t mask[4]) {
    // The mask is written before the address, because a zero address reads as not set: once the
    // address can be seen, its mask is already there.
    return board_write_state(BOARD_NET_ETH0, NET_MASK, mask, 4) && board_write_state(BOARD_NET_ETH0, NET_ADDR, ip, 4);
}

bool board_net_get_flags(uint16_t* flags) {
    uint8_t b[2];
    if (!board_read_state(BOARD_NET_ETH0, NET_FLAGS, b, 2)) return false;
    *flags = get_le16(b);
    return true;
}

// Opens a pseudo-terminal and puts a symbolic link to its slave end at the panel's path, so the
// panel opens the link like its own device. The master descriptor is returned and belongs to the
// caller, who must close it; on failure it is closed here and -1 is returned.
int board_pty_attach(std::string_view panel_path) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process.
    int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) return -1;
    const char* name = nullptr;
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || (name = ::ptsname(m)) == nullptr) {
        ::close(m);
        return -1;
    }
    // Raw on both ends: the link carries binary frames unchanged.
    termios t{};
    if (::tcgetattr(m, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m, TCSANOW, &t);
    }
    // ptsname returns a static buffer that a later call may overwrite, so the name is copied.
    std::string slave(name);
    int s = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (s >= 0) {
        if (::tcgetattr(s, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(s, TCSANOW, &t);
        }
        ::close(s);
    }
    std::string link = board_path(panel_path);
    size_t slash = panel_path.rfind('/');
    // Makes the link's parent directories; a path directly below "/" has none to make.
    if (slash != std::string_view::npos && slash > 0) make_board_dirs(panel_path.substr(0, slash));
    ::unlink(link.c_str());
    // symlink does not replace an existing name, which is why an old link is removed just before.
    if (::symlink(slave.c_str(), link.c_str()) != 0) {
        ::close(m);
        return -1;
    }
    return m;
}

// Writes the whole block to a terminal, waiting whenever its buffer is full. Returns the bytes
// written, which may be fewer than `len`, or -1 when none went out.
ssize_t board_usb_write(int fd, const void* data, size_t len) {
    // Anything but a terminal gets one plain write, with that call's own result and errno.
    if (!::isatty(fd)) return ::write(fd, data, len);
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd, p + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        // A real error after some progress returns the partial count, so the caller knows how much
        // was sent. EAGAIN goes on to the wait below.
        if (n < 0 && errno != EAGAIN) return done > 0 ? static_cast<ssize_t>(done) : -1;
        pollfd w{fd, POLLOUT, 0};
        // The second applies to each wait, not to the whole block, so a slow reader that keeps
        // draining does not end the transfer.
        if (::poll(&w, 1, 1000) <= 0) break;
    }
    // Reached without progress only after a wait timed out or failed; EAGAIN tells the caller that
    // the other end is not reading.
    if (done == 0 && len > 0) {
        errno = EAGAIN;
        return -1;
    }
    return static_cast<ssize_t>(done);
}
