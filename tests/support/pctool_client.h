// A PC-tool client for tests: builds '~' requests byte by byte, speaks over
// the USB stand-in (the test's end of the pty linked at "/dev/g_vorn") or
// over TCP, collects one answer frame and strips the padding byte the panel
// adds to answers whose length is a multiple of 64.
//
// A request: '~', unit, length L = 3 + data bytes (big-endian), command,
// block number (big-endian), data, block check = XOR of every byte before
// it. An answer: '~', 1, length, command, response code, block number,
// data, block check.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace pctool {

using Bytes = std::vector<uint8_t>;

inline uint8_t xor_of(const Bytes& b, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= b[i];
    return x;
}

// A request frame; `last` replaces the block check when given ('*' skips
// the check, a wrong byte tests it).
inline Bytes request(uint8_t cmd, uint16_t block, const Bytes& data = {}, std::optional<uint8_t> last = {},
                     uint8_t unit = 0x01) {
    const size_t len = 3 + data.size();
    Bytes f;
    f.reserve(len + 5);
    for (uint8_t b : {uint8_t{0x7E}, unit, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len), cmd,
                      static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)})
        f.push_back(b);
    for (uint8_t b : data) f.push_back(b);
    f.push_back(last ? *last : xor_of(f, f.size()));
    return f;
}

// The update-status check (command 0x81, length 3).
inline Bytes update_status_check(uint16_t block, std::optional<uint8_t> last = {}) {
    return request(0x81, block, {}, last);
}

struct Answer {
    uint8_t cmd = 0;
    uint8_t code = 0;
    uint16_t block = 0;
    Bytes data;
    bool bcc_ok = false;
    bool padded = false;  // a 0x00 byte followed the frame
    Bytes raw;            // the frame without the padding byte
};

inline std::optional<Answer> parse(const Bytes& raw) {
    if (raw.size() < 9 || raw[0] != 0x7E) return std::nullopt;
    size_t len = size_t(raw[2]) << 8 | raw[3];
    if (raw.size() != len + 5) return std::nullopt;
    Answer a;
    a.raw = raw;
    a.cmd = raw[4];
    a.code = raw[5];
    a.block = static_cast<uint16_t>(raw[6] << 8 | raw[7]);
    a.data.assign(raw.begin() + 8, raw.end() - 1);
    a.bcc_ok = raw.back() == xor_of(raw, raw.size() - 1);
    return a;
}

// One end of the link: a pty master or a connected TCP socket.
class Link {
public:
    explicit Link(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
    ~Link() {
        if (owned_ && fd_ >= 0) ::close(fd_);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // Connects to 127.0.0.1:port; an invalid link (fd -1) on failure.
    static Link tcp(uint16_t port) {
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(s);
            s = -1;
        }
        return Link(s, true);
    }

    int fd() const { return fd_; }
    // Gives up ownership of the descriptor.
    int release_fd() {
        owned_ = false;
        return fd_;
    }
    bool valid() const { return fd_ >= 0; }

    bool send(const Bytes& b) {
        size_t done = 0;
        while (done < b.size()) {
            ssize_t n = ::send(fd_, b.data() + done, b.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) n = ::write(fd_, b.data() + done, b.size() - done);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    // Bytes that arrive within `ms` (stops early once `want` bytes came).
    Bytes read_for(int ms, size_t want = SIZE_MAX) {
        Bytes out;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < want) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            uint8_t buf[4096];
            size_t room = std::min(sizeof buf, want - out.size());
            ssize_t n = ::read(fd_, buf, room);
            if (n <= 0) {
                closed_ = n == 0;
                break;
            }
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }

    // One answer frame within `ms`; the padding byte (after a frame whose
    // length is a multiple of 64) is taken off and noted.
    std::optional<Answer> answer(int ms = 5000) {
        Bytes head = read_for(ms, 4);
        if (head.size() < 4 || head[0] != 0x7E) return std::nullopt;
        size_t total = (size_t(head[2]) << 8 | head[3]) + 5;
        Bytes rest = read_for(ms, total - 4);
        head.insert(head.end(), rest.begin(), rest.end());
        std::optional<Answer> a = parse(head);
        if (a && total % 64 == 0) {
            Bytes pad = read_for(300, 1);
            a->padded = pad.size() == 1 && pad[0] == 0x00;
        }
        return a;
    }

    // Sends a request and waits for its answer.
    std::optional<Answer> exchange(const Bytes& req, int ms = 5000) {
        if (!send(req)) return std::nullopt;
        return answer(ms);
    }

    // Through mode: sends a PLC-protocol frame and collects what comes back
    // up to a CR within `ms` ("" when nothing came).
    std::string through(const std::string& frame, int ms) {
        if (!send(Bytes(frame.begin(), frame.end()))) return "";
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.empty() || got.back() != '\r') {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            const Bytes b = read_for(static_cast<int>(left), 1);
            got.append(b.begin(), b.end());
        }
        return got;
    }

    // Nothing arrives within `ms`.
    bool silent_for(int ms) { return read_for(ms, 1).empty(); }

    // The peer closed the connection (a read returned 0) within `ms`.
    bool closed_within(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!closed_ && std::chrono::steady_clock::now() < end) read_for(50);
        return closed_;
    }

private:
    int fd_;
    bool owned_;
    bool closed_ = false;
};

// A ZANTOCOL frame for through mode: `text` (header, unit and the rest),
// its block check (exclusive-or of the text, two upper-case hexadecimal
// digits), '&' when the frame continues, CR.
inline std::string zantocol(const std::string& text, bool continues = false) {
    uint8_t x = 0;
    for (char c : text) x ^= static_cast<uint8_t>(c);
    char bcc[3];
    std::snprintf(bcc, sizeof bcc, "%02X", x);
    return text + bcc + (continues ? "&" : "") + "\r";
}

}  // namespace pctool
