// netsetd: answers the network-setting protocol on UDP port 9090 beside
// panelapp. It lets a PC tool or another panel find the panel, hand it a
// new IP setting and unit name (which panelapp takes over through the
// shared files) and set a new MAC address (set on "eth0" at once, stored
// in the eMMC by panelapp). One thread; runs until it is killed.
//
//   netsetd                              (board)
//   netsetd --root DIR [--port N]        (host board)
//
// One socket, bound for the whole run: a datagram that arrives while an
// answer is being made waits in it instead of being lost.
#include "board/board_net.h"
#include "board/board_path.h"
#include "firmware/emmc_image.h"
#include "firmware/netsetd_share.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr const char* default_unit_name = "QV3xx";
// The name and password a Set-MAC request must carry: line 1 and line 2 of
// this file when it exists, else the factory pair.
constexpr const char* mac_credentials_file = "/usr/local/bin/netsetd_auth.dat";
constexpr size_t credential_chars = 64;

void load_mac_credentials() {
    FILE* fp = std::fopen(board_path(mac_credentials_file).c_str(), "r");
    if (fp == nullptr) return;
    char user[credential_chars + 2] = {};
    char password[credential_chars + 2] = {};
    bool read = std::fgets(user, sizeof user, fp) != nullptr && std::fgets(password, sizeof password, fp) != nullptr;
    std::fclose(fp);
    if (!read) return;
    user[std::strcspn(user, "\r\n")] = '\0';
    password[std::strcspn(password, "\r\n")] = '\0';
    set_netset_mac_credentials(user, password);
}

// A unit without a name file gets the default name; an empty file stays.
void ensure_unit_name() {
    char name[NETSET_USERNAME_READ];
    if (ReadUserName(name, sizeof name) >= 0) return;
    WriteUserName(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(default_unit_name),
                                           std::strlen(default_unit_name)));
}

int open_socket(uint16_t port) {
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_addr = board_listen_address(a.sin_addr);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// The pause after a failed receive, so that a lasting fault does not spin.
void pause_after_failure() { ::poll(nullptr, 0, 100); }
}  // namespace

// Raw bytes of "/dev/mmcblk0" for the MAC-record reader: 0, or -1 when the
// device cannot be opened, seeked or read; a device that ends early ends
// the read with what was there.
int image_read(uint32_t offset, void* data, size_t size) {
    int fd = ::open(board_path(EMMC_DEVICE).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        ::close(fd);
        return -1;
    }
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t r = ::read(fd, p + done, std::min<size_t>(512, size - done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ::close(fd);
            return -1;
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    ::close(fd);
    return 0;
}

int main(int argc, char** argv) {
    argc = take_board_root_option(argc, argv);
    if (argc >= 0) argc = take_board_netset_port_option(argc, argv);
    if (argc != 1) {
        std::fputs("usage: netsetd [--root DIR] [--port N]\n", stderr);
        return 2;
    }
#if !PANEL_BOARD_BUILD
    if (!is_board_root_given()) {
        // Without a root its interface requests and its UDP port would be
        // the PC's own.
        std::fputs("netsetd: no --root DIR: on a PC netsetd works on a root folder made by mkroot\n"
                   "usage: netsetd [--root DIR] [--port N]\n",
                   stderr);
        return 2;
    }
#endif
    init_netsetd_share(NETSET_ROLE_DAEMON);
    load_mac_credentials();
    ensure_unit_name();

    int s = -1;
    for (;;) {
        if (s < 0 && (s = open_socket(board_netset_udp_port())) < 0) {
            pause_after_failure();
            continue;
        }
        uint8_t request[NETSET_PACKET_MAX] = {};
        uint8_t reply[NETSET_PACKET_MAX] = {};
        sockaddr_in from{};
        socklen_t from_len = sizeof from;
        ssize_t n = ::recvfrom(s, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
        if (n <= 0) {
            if (n < 0 && errno != EINTR) {
                ::close(s);
                s = -1;
            }
            pause_after_failure();
            continue;
        }
        uint8_t percd = NETSET_DONE;
        uint8_t code = NetSetAnalyzeRcvData(request, &percd, static_cast<size_t>(n));
        size_t len = NetSetEditSndData(code, percd, reply);
        if (len == 0) continue;
        sockaddr_in to = board_broadcast_address(from.sin_port);
        ::sendto(s, reply, len, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
}
