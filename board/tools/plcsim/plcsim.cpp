// Shared parts of the PLC simulators.
#include "plcsim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plcsim {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Each step multiplies by the base and adds the digit: "1F" in base 16 goes 1, then 1 * 16 + 15 =
// 31. Nothing guards the sum against overflow, so callers keep n small. With n = 0 the result is
// 0, not -1.
long long parse_digits(const std::string& s, size_t pos, size_t n, int base, bool lower_ok) {
    if (pos + n > s.size()) return -1;
    long long v = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = s[pos + i];
        // hex_digit takes both cases, so lower case is ruled out here first. The base test after
        // it also refuses hexadecimal letters in base 10: 'A' gives 10, which is not below 10.
        int d = (!lower_ok && c >= 'a' && c <= 'f') ? -1 : hex_digit(c);
        if (d < 0 || d >= base) return -1;
        v = v * base + d;
    }
    return v;
}

bool parse_option_number(const std::string& s, int base, uint32_t max, uint32_t* v) {
    size_t pos = 0;
    if (base == 0) {
        base = 10;
        // More than two characters are required, so a bare "0x" stays in base 10 and fails at the
        // 'x'.
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
            base = 16;
            pos = 2;
        }
    }
    // Ten digits are enough for the largest uint32_t, 4294967295, and even ten hexadecimal digits
    // stay below 2^40, so parse_digits cannot overflow before the value is compared with max.
    if (pos >= s.size() || s.size() - pos > 10) return false;
    long long n = parse_digits(s, pos, s.size() - pos, base, true);
    if (n < 0 || n > static_cast<long long>(max)) return false;
    *v = static_cast<uint32_t>(n);
    return true;
}

int open_control_fifo(const char* program, const std::string& path) {
    // A FIFO left from an earlier run gives EEXIST and is used again; the check below decides
    // whether what is there really is one.
    if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "%s: cannot make the control FIFO %s: %s\n", program, path.c_str(), std::strerror(errno));
        return -1;
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is refused even when it points to a FIFO.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) {
        std::fprintf(stderr, "%s: %s is not a FIFO\n", program, path.c_str());
        return -1;
    }
    // O_NONBLOCK lets read_control read until nothing is left and then return, where a blocking
    // read would hold up the serving loop.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) std::fprintf(stderr, "%s: cannot open %s: %s\n", program, path.c_str(), std::strerror(errno));
    return fd;
}

namespace {
// Takes the whole lines of the control input; a line that is too long is
// dropped.
// "late MS SECONDS" with MS at most a minute and SECONDS at most an hour.
bool take_late(const std::string& line, const LateAnswer& late) {
    // An empty `late` means that the simulator does not support the command; the line is then
    // reported as not taken.
    if (!late || line.rfind("late ", 0) != 0) return false;
    const std::string rest = line.substr(5);
    const size_t sp = rest.find(' ');
    uint32_t ms = 0, seconds = 0;
    // For "late 1500 30" the space is at 4, giving ms = 1500 and seconds = 30, passed on as 1500
    // and 30000. A second space ends up in the last number and makes it invalid.
    if (sp == std::string::npos || !parse_option_number(rest.substr(0, sp), 10, 60000, &ms) ||
        !parse_option_number(rest.substr(sp + 1), 10, 3600, &seconds))
        return false;
    // The limit of 3600 seconds keeps the product at 3,600,000, well within an int.
    late(static_cast<int>(ms), static_cast<int>(seconds * 1000));
    return true;
}

// Bytes are collected in *pending, which the caller keeps between calls, so a line written in
// several pieces is put together before it is looked at.
void read_control(const char* program, int fd, std::string* pending, const SetValue& apply, const char* set_form,
                  const LateAnswer& late) {
    constexpr size_t CONTROL_LINE_MAX = 256;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) pending->append(buf, size_t(n));
    size_t nl;
    while ((nl = pending->find('\n')) != std::string::npos) {
        std::string line = pending->substr(0, nl);
        pending->erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.size() <= CONTROL_LINE_MAX &&
            ((line.rfind("set ", 0) == 0 && apply(line.substr(4))) || take_late(line, late))) {
            std::printf("%s\n", line.c_str());
            // Output to a pipe or a file is buffered; the flush lets whoever reads it see at once
            // that the line was applied.
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "%s: control line not taken (%s): %.80s\n", program, set_form, line.c_str());
        }
    }
    // What is left here has no line end yet. The limit keeps a writer that never sends one from
    // growing the buffer without end.
    if (pending->size() > CONTROL_LINE_MAX) pending->clear();
}
}  // namespace

void serve_until_done(const char* program, int control_fd, const volatile std::sig_atomic_t* done, const SetValue& apply,
                      const char* set_form, const std::function<void()>& each_turn, const LateAnswer& late) {
    std::string pending;
    // Without each_turn nothing needs a regular wake-up, so poll waits without limit. A signal
    // interrupts it, and the loop then looks at *done again.
    const int wait_ms = each_turn ? 50 : -1;
    while (!*done) {
        if (control_fd < 0 && !each_turn) {
            ::pause();
            continue;
        }
        pollfd p{control_fd, POLLIN, 0};
        // With no control descriptor the count is 0, and poll serves as a plain 50 ms wait.
        // Control input ends the wait early, so each_turn can also come sooner than that.
        if (::poll(&p, control_fd < 0 ? 0 : 1, wait_ms) > 0) read_control(program, control_fd, &pending, apply, set_form, late);
        if (each_turn) each_turn();
    }
}

// Higher digits that do not fit are cut off: 0x1A3 gives "01A3" with 4 digits and "A3" with 2.
// digits must not exceed 8, as a shift by 32 or more is undefined for a uint32_t.
std::string hex_digits(uint32_t v, int digits, bool lower) {
    static const char* const up = "0123456789ABCDEF";
    static const char* const lo = "0123456789abcdef";
    std::string s;
    // Digit by digit through a local: g++ 12 with -fsanitize=shift at -O0
    // miscompiles the one-expression form.
    for (int i = digits - 1; i >= 0; --i) {
        uint32_t d = (v >> (4 * i)) & 0xFu;
        char ch = lower ? lo[d] : up[d];
        s.push_back(ch);
    }
    return s;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void Server::send_reply(int fd, const Reply& r) {
    if (r.delay_ms > 0) sleep_ms(r.delay_ms);
    // An unsplit reply goes out as one step. With split = 4, ten bytes go out as 4, 4 and 2, with
    // a pause after each piece so that the reader can meet an incomplete answer.
    size_t step = r.split == 0 ? r.bytes.size() : r.split;
    for (size_t p = 0; p < r.bytes.size(); p += step) {
        size_t n = std::min(step, r.bytes.size() - p);
        if (::write(fd, r.bytes.data() + p, n) < 0) return;
        if (r.split != 0) sleep_ms(2);
    }
}

// Sets a deadline on the steady clock, which changes of the system time do not move. The two
// values are atomics because the serving threads read them while another thread, such as the one
// handling control lines, sets them.
void Server::answer_late(int delay_ms, int for_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(for_ms);
    late_until_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    late_ms_ = delay_ms;
}

int Server::late_delay_now() const {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return now < late_until_ns_ ? late_ms_.load() : 0;
}

int Server::send_due(int fd, std::deque<Due>* due) {
    while (!due->empty()) {
        const auto left = due->front().at - std::chrono::steady_clock::now();
        // The cast drops fractions, so 1 is added: with 0.4 ms left the result is 1, not 0, which
        // would make the caller's poll spin until the answer is due.
        if (left > std::chrono::nanoseconds(0))
            return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
        // The reply's own delay_ms is waited for inside send_reply, on top of the time spent in
        // the queue.
        send_reply(fd, due->front().reply);
        due->pop_front();
    }
    return -1;
}

// One loop reads requests and sends queued answers, so requests are still taken in while late
// answers wait. It ends when stop_ is set or the peer closes; answers still queued are then
// dropped.
void Server::serve_stream(int fd, bool seven_bit) {
    std::string buf;
    bool spoiled = false;
    // Late answers waiting for their time, in the order of their requests.
    std::deque<Due> due;
    while (!stop_) {
        const int next = send_due(fd, &due);
        pollfd p{fd, POLLIN, 0};
        // The wait is at most 20 ms, so that stop_ is noticed soon, and shorter when a queued
        // answer is due earlier.
        int r = ::poll(&p, 1, next < 0 ? 20 : std::min(next, 20));
        if (r <= 0) continue;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL) && !(p.revents & POLLIN)) {
            sleep_ms(5);  // a pty master reports a hang-up while no slave is open
            continue;
        }
        char tmp[512];
        ssize_t n = ::read(fd, tmp, sizeof(tmp));
        if (n <= 0) {
            if (n == 0) return;
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            char c = tmp[i];
            if (seven_bit && (static_cast<uint8_t>(c) & 0x80) != 0) {
                ++line_errors_;
                // The byte is left out, but the request is still collected to its end character;
                // only there is it dropped and the mark cleared, so the next request starts fresh.
                spoiled = true;
                continue;
            }
            buf.push_back(c);
            bool end = rule_.crlf ? (c == '\n' && buf.size() >= 2 && buf[buf.size() - 2] == '\r') : c == '\r';
            if (!end) continue;
            size_t start = buf.find(rule_.start);
            // find gives npos, the largest size_t, for a character that is absent, so min picks
            // the one that is present, or the earlier of two.
            if (rule_.start2 != 0) start = std::min(start, buf.find(rule_.start2));
            std::string req = start == std::string::npos ? "" : buf.substr(start);
            buf.clear();
            if (spoiled || req.empty()) {
                spoiled = false;
                continue;
            }
            Reply reply = handler_(req);
            const int late = late_delay_now();
            // The direct way is open only while the queue is empty; otherwise this answer would
            // overtake those waiting.
            if (late == 0 && due.empty()) {
                send_reply(fd, reply);
                continue;
            }
            // Answered late, or behind an answer that is: the PLC answers
            // in the order it was asked.
            auto at = std::chrono::steady_clock::now() + std::chrono::milliseconds(late);
            // A request at 0 ms answered 500 ms late is due at 500. If the late period has ended
            // when the next comes at 100 ms, its own time would be 100; max moves it to 500,
            // behind the first.
            if (!due.empty()) at = std::max(at, due.back().at);
            if (!reply.bytes.empty()) due.push_back(Due{at, reply});
        }
        if (buf.size() > rule_.buffer_max) buf.clear();
    }
}

// One connection is served at a time: a second client waits in the listen queue until the first
// one closes.
void Server::serve_tcp(int lfd) {
    while (!stop_) {
        pollfd p{lfd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        serve_stream(c, false);
        ::close(c);
    }
}

// A datagram is a whole request, so StreamRule is not applied, and the reply's split is ignored.
// Anything beyond datagram_max bytes is cut off by recvfrom.
void Server::serve_udp(int fd, size_t datagram_max) {
    std::vector<char> tmp(datagram_max);
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        sockaddr_in from{};
        socklen_t fl = sizeof(from);
        ssize_t n = ::recvfrom(fd, tmp.data(), tmp.size(), 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n <= 0) continue;
        Reply r = handler_(std::string(tmp.data(), static_cast<size_t>(n)));
        if (r.bytes.empty()) continue;
        // Datagrams are answered one after the other: a late one holds up
        // the ones behind it.
        r.delay_ms += late_delay_now();
        if (r.delay_ms > 0) sleep_ms(r.delay_ms);
        ::sendto(fd, r.bytes.data(), r.bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
}

int Server::open_pty(std::string* slave_path, bool raw_slave, bool seven_bit) {
    // Close-on-exec, as every descriptor here: a program that the test
    // starts (the panel) must not hold the simulator's end, or the line
    // would not hang up when the simulator ends.
    int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) return -1;
    const char* name = nullptr;
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || (name = ::ptsname(m)) == nullptr) {
        ::close(m);
        return -1;
    }
    *slave_path = name;
    // The settings belong to the terminal, not to this descriptor, so they stay after the slave is
    // closed again, as the master remains open.
    if (raw_slave) {
        int s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (s >= 0) {
            termios t{};
            ::tcgetattr(s, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(s, TCSANOW, &t);
            ::close(s);
        }
    }
    // The server owns the descriptor from here on and closes it in stop(); the caller may use the
    // returned number but must not close it.
    fds_.push_back(m);
    threads_.emplace_back([this, m, seven_bit] { serve_stream(m, seven_bit); });
    return m;
}

namespace {
// A socket of the type bound to addr:*port (0 = any free port).
int bind_loopback(int type, uint16_t* port, uint32_t addr) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Lets a simulator that is started again take the same port while old connections still linger
    // in TIME_WAIT.
    if (type == SOCK_STREAM) {
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(addr);
    a.sin_port = htons(*port);
    socklen_t al = sizeof(a);
    // getsockname comes after bind because only then is the port known that the system chose for
    // *port = 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 4) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}
}  // namespace

int Server::listen_tcp(uint16_t* port, uint32_t addr) {
    int fd = bind_loopback(SOCK_STREAM, port, addr);
    if (fd < 0) return -1;
    fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve_tcp(fd); });
    return fd;
}

int Server::listen_udp(uint16_t* port, size_t datagram_max, uint32_t addr) {
    int fd = bind_loopback(SOCK_DGRAM, port, addr);
    if (fd < 0) return -1;
    fds_.push_back(fd);
    threads_.emplace_back([this, fd, datagram_max] { serve_udp(fd, datagram_max); });
    return fd;
}

// Threads are joined before the descriptors are closed, so none can poll a number that is closed
// or already used for something else. stop_ is cleared last, or transports opened later would end
// at once. It must not be called from the handler, which runs on one of the threads joined here.
void Server::stop() {
    stop_ = true;
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    for (int fd : fds_) ::close(fd);
    fds_.clear();
    stop_ = false;
}

}  // namespace plcsim
