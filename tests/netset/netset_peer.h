// A network-setting peer for tests: request packets built byte by byte
// from the protocol's layout, and a UDP client on the loopback address
// that talks to a netsetd started as a program on a prepared root.
#pragma once

#include "support/emulated.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace netset {

using Bytes = std::vector<uint8_t>;
using Mac = std::array<uint8_t, 6>;

inline Bytes search() { return {0x88, '@', 0x00}; }

// 0x88, command, option 0, target MAC, L1 name, L2 password, payload.
inline Bytes request(uint8_t command, const Mac& target, const std::string& name, const std::string& password,
                     const Bytes& payload) {
    Bytes p;
    p.reserve(11 + name.size() + password.size() + payload.size());
    for (uint8_t b : {uint8_t{0x88}, command, uint8_t{0x00}}) p.push_back(b);
    for (uint8_t b : target) p.push_back(b);
    p.push_back(static_cast<uint8_t>(name.size()));
    for (char c : name) p.push_back(static_cast<uint8_t>(c));
    p.push_back(static_cast<uint8_t>(password.size()));
    for (char c : password) p.push_back(static_cast<uint8_t>(c));
    for (uint8_t b : payload) p.push_back(b);
    return p;
}

// A fixed-address Set-IP payload: DHCP 0, address, mask, gateway, port.
inline Bytes fixed_ip(const Bytes& ip, const Bytes& mask, const Bytes& gw, uint16_t port) {
    Bytes p = {0x00};
    for (const Bytes* b : {&ip, &mask, &gw}) p.insert(p.end(), b->begin(), b->end());
    p.push_back(static_cast<uint8_t>(port >> 8));
    p.push_back(static_cast<uint8_t>(port));
    return p;
}

// A free UDP port (bound for a moment, then released).
inline uint16_t free_udp_port() {
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t al = sizeof a;
    uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &al) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// A UDP client on 127.0.0.1 at an ephemeral port.
class Client {
public:
    explicit Client(uint16_t server_port) : port_(server_port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~Client() { ::close(fd_); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void send(const Bytes& b) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The next datagram within `ms`.
    std::optional<Bytes> receive(int ms = 5000) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return std::nullopt;
        uint8_t buf[1024];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0) return std::nullopt;
        return Bytes(buf, buf + n);
    }
    std::optional<Bytes> exchange(const Bytes& b, int ms = 5000) const {
        send(b);
        return receive(ms);
    }

private:
    int fd_ = -1;
    uint16_t port_;
};

// netsetd started as a program; killed when the test ends.
class Daemon {
public:
    Daemon(const std::string& root, uint16_t port) {
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<std::string> words =
                emulated_command(NETSETD_PATH, {"--root", root, "--port", std::to_string(port)});
            std::vector<char*> argv = argv_of(words);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Daemon() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

private:
    pid_t pid_ = -1;
};

}  // namespace netset
