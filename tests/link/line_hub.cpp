/*
 * Joins several pseudo-terminals into one shared line: a background thread polls their
 * descriptors, records what each read brought and passes it on to the other ends. Ends attached by
 * path are written to directly, while ends created here queue the bytes in pending, from which
 * deliver feeds them a frame at a time. One mutex guards the end list, the logs and the record, so
 * they can be queried while the thread runs. End numbers are indices into a list that only grows,
 * so they stay valid for the hub's life.
 */
#include "line_hub.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace linktest {

namespace {

void make_raw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return;
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
}

void set_nonblock(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

LineHub::~LineHub() {
    // The thread has to be joined before the descriptors are closed, or it could poll and read
    // numbers the system has already given to something else.
    stop();
    for (End& e : ends_) {
        if (e.fd >= 0) ::close(e.fd);
        if (e.keep >= 0) ::close(e.keep);
    }
}

std::string LineHub::create_end(int* end) {
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0) return {};
    const char* name = nullptr;
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || (name = ::ptsname(m)) == nullptr) {
        ::close(m);
        return {};
    }
    // Copied at once, because ptsname returns a static buffer that a later call overwrites.
    std::string path = name;
    const int keep = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (keep >= 0) make_raw(keep);
    // Without this a write to a full terminal would block the pump thread, and with it the whole
    // line.
    set_nonblock(m);
    std::lock_guard<std::mutex> g(lock_);
    End e;
    e.fd = m;
    e.keep = keep;
    ends_.push_back(std::move(e));
    if (end != nullptr) *end = static_cast<int>(ends_.size()) - 1;
    return path;
}

int LineHub::attach(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    make_raw(fd);
    set_nonblock(fd);
    std::lock_guard<std::mutex> g(lock_);
    End e;
    e.fd = fd;
    ends_.push_back(std::move(e));
    return static_cast<int>(ends_.size()) - 1;
}

void LineHub::start() {
    if (run_.exchange(true)) return;
    thread_ = std::thread([this] { pump(); });
}

void LineHub::stop() {
    if (!run_.exchange(false)) return;
    thread_.join();
}

std::string LineHub::written_by(int end) const {
    std::lock_guard<std::mutex> g(lock_);
    return end >= 0 && end < static_cast<int>(ends_.size()) ? ends_[end].log : std::string();
}

std::string LineHub::written_between(int who, const std::pair<int, std::string>& after,
                                     const std::pair<int, std::string>& until) const {
    std::lock_guard<std::mutex> g(lock_);
    // A frame may arrive in several reads, so the text is gathered per end before it is searched.
    // With "fir", then "st\n" from the opening end, "first\n" is found at the second piece, and
    // what `who` wrote between the two pieces is left out.
    std::string by_after, by_until, out;
    bool open = false;
    for (const auto& [end, bytes, at] : line_) {
        if (end == who && open) out += bytes;
        if (end == after.first && !open) {
            by_after += bytes;
            open = by_after.find(after.second) != std::string::npos;
        }
        // The closing text is looked for from the start of the record, so one that comes before
        // the opening text ends the scan with an empty result.
        if (end == until.first) {
            by_until += bytes;
            if (by_until.find(until.second) != std::string::npos) break;
        }
    }
    return out;
}

std::string LineHub::timeline() const {
    std::lock_guard<std::mutex> g(lock_);
    std::string out;
    for (const auto& [end, bytes, at] : line_) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at - since_).count();
        out += std::to_string(ms) + " ms, end " + std::to_string(end) + ": ";
        for (char c : bytes) out += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
        out += '\n';
    }
    return out;
}

void LineHub::forget() {
    std::lock_guard<std::mutex> g(lock_);
    // Pending bytes are left alone: what is still on its way to a panel arrives after a forget
    // too.
    for (End& e : ends_) e.log.clear();
    line_.clear();
    since_ = std::chrono::steady_clock::now();
}

namespace {

// 115,200 baud, ten bits a character.
constexpr auto CHAR_TIME = std::chrono::microseconds(87);
// How long bytes wait for a panel that does not read.
constexpr auto HOLD_LIMIT = std::chrono::milliseconds(20);

// A full or closed end loses the bytes, as a line would.
void write_all(int fd, const char* buf, size_t n) {
    for (size_t off = 0; off < n;) {
        const ssize_t w = ::write(fd, buf + off, n - off);
        if (w <= 0) break;
        off += static_cast<size_t>(w);
    }
}

}  // namespace

bool LineHub::deliver() {
    std::lock_guard<std::mutex> g(lock_);
    const auto now = std::chrono::steady_clock::now();
    bool more = false;
    for (End& e : ends_) {
        if (e.pending.empty()) continue;
        int unread = 0;
        size_t n = 0;
        // This test comes first so that a panel that has stopped reading is still fed, regardless
        // of line time and unread input.
        if (now - e.held_since >= HOLD_LIMIT) {
            // FIONREAD on the slave tells how many bytes the panel has yet to read; zero means it
            // took the previous frame.
            n = e.pending.size();
        } else if (now >= e.free_at && ::ioctl(e.keep, FIONREAD, &unread) == 0 && unread == 0) {
            const size_t end = e.pending.find_first_of("\r\n");
            n = end == std::string::npos ? e.pending.size() : end + 1;
        }
        if (n != 0) {
            write_all(e.fd, e.pending.data(), n);
            e.pending.erase(0, n);
            // A frame of 13 bytes occupies the line for 13 × 87 = 1131 microseconds, and the next
            // one waits at least that long unless the hold limit passes first.
            e.free_at = now + CHAR_TIME * static_cast<int>(n);
            e.held_since = now;
        }
        more = more || !e.pending.empty();
    }
    return more;
}

void LineHub::pump() {
    bool more = false;
    while (run_.load()) {
        std::vector<pollfd> p;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Rebuilt each round because ends may be added while the thread runs. Index i still
            // names the same end afterwards, since ends are appended and not removed.
            for (const End& e : ends_) p.push_back({e.fd, POLLIN, 0});
        }
        // With bytes pending the wait is 1 ms, to keep close to the frame times; otherwise 10 ms,
        // which also bounds how long a stop or a newly added end goes unnoticed.
        const int ready = ::poll(p.data(), p.size(), more ? 1 : 10);
        if (ready <= 0) {
            more = deliver();
            continue;
        }
        for (size_t i = 0; i < p.size(); ++i) {
            if ((p[i].revents & POLLIN) == 0) continue;
            char buf[512];
            const ssize_t n = ::read(p[i].fd, buf, sizeof(buf));
            if (n <= 0) continue;
            std::lock_guard<std::mutex> g(lock_);
            ends_[i].log.append(buf, static_cast<size_t>(n));
            line_.push_back({static_cast<int>(i), std::string(buf, static_cast<size_t>(n)), std::chrono::steady_clock::now()});
            for (size_t j = 0; j < ends_.size(); ++j) {
                if (j == i && !echo_) continue;
                if (ends_[j].keep >= 0) {
                    // The waiting time starts with the first byte in an empty queue; restarting it
                    // at each append would let steady traffic postpone the hold limit.
                    if (ends_[j].pending.empty()) ends_[j].held_since = std::chrono::steady_clock::now();
                    ends_[j].pending.append(buf, static_cast<size_t>(n));
                } else {
                    write_all(ends_[j].fd, buf, static_cast<size_t>(n));
                }
            }
        }
        more = deliver();
    }
}

}  // namespace linktest
