// A plug-in against a PLC simulator on a line: the panel's end of the
// simulator's pseudo-terminal, and one telegram sent through the send slot
// with what comes back framed as the port thread frames it.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "drvsupport/drv_plugin.h"

// A pipe standing for the line: the send slot writes into w, the test
// reads what went out from r (non-blocking).
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            r = fds[0];
            w = fds[1];
            fcntl(r, F_SETFL, O_NONBLOCK);
        }
    }
    ~Pipe() {
        if (r >= 0) close(r);
        if (w >= 0) close(w);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    std::string drain() const {
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = read(r, buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }
};

// The panel's end of a simulator's pseudo-terminal, raw; -1 when it cannot
// be opened.
inline int open_raw_line(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// A TCP connection to a simulator's loopback port; -1 when it fails.
inline int connect_loopback_tcp(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What came back for one telegram.
struct LineResult {
    RCV_STATUS st = RCV_ADD;
    uint8_t kind = 0;
    std::string frame;
    int writes_completed = 0;  // bit writes the receive slot sent on (follow_on)
};

// Sends a telegram through the send slot and frames what comes back as the
// port thread does, until a frame for the main loop is complete, the driver
// gives up on the bytes, or the line stays quiet for wait_ms. With
// follow_on, an end that hands the main loop nothing (a bit write whose
// read answered went on with its write) is counted and framing goes on.
template <class PACKET>
LineResult exchange_on_line(const DrvPlugin& d, PACKET& tp, int fd, const uint8_t* text, int len, int wait_ms,
                            bool follow_on) {
    LineResult r;
    tp.reset_frame();
    tp.set_send(text, len);
    d.send(fd, &tp.pkt);
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return r;
        ssize_t n = read(fd, tp.recv + tp.pkt.recv_cnt, sizeof(tp.recv) - tp.pkt.recv_cnt);
        if (n <= 0) return r;
        tp.pkt.recv_cnt += static_cast<uint32_t>(n);
        r.st = d.recv(fd, &tp.pkt);
        if (r.st == RCV_ADD) continue;
        if (follow_on && r.st == RCV_END && tp.pkt.received == 0) {
            ++r.writes_completed;
            tp.reset_frame();
            continue;
        }
        r.kind = tp.pkt.received;
        r.frame = tp.frame();
        return r;
    }
}
