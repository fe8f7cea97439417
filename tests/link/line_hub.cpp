#include "line_hub.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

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
    std::string path = name;
    const int keep = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (keep >= 0) make_raw(keep);
    set_nonblock(m);
    std::lock_guard<std::mutex> g(lock_);
    ends_.push_back(End{m, keep, {}});
    if (end != nullptr) *end = static_cast<int>(ends_.size()) - 1;
    return path;
}

int LineHub::attach(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    make_raw(fd);
    set_nonblock(fd);
    std::lock_guard<std::mutex> g(lock_);
    ends_.push_back(End{fd, -1, {}});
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

void LineHub::forget() {
    std::lock_guard<std::mutex> g(lock_);
    for (End& e : ends_) e.log.clear();
}

void LineHub::pump() {
    while (run_.load()) {
        std::vector<pollfd> p;
        {
            std::lock_guard<std::mutex> g(lock_);
            for (const End& e : ends_) p.push_back({e.fd, POLLIN, 0});
        }
        if (::poll(p.data(), p.size(), 10) <= 0) continue;
        for (size_t i = 0; i < p.size(); ++i) {
            if ((p[i].revents & POLLIN) == 0) continue;
            char buf[512];
            const ssize_t n = ::read(p[i].fd, buf, sizeof(buf));
            if (n <= 0) continue;
            std::lock_guard<std::mutex> g(lock_);
            ends_[i].log.append(buf, static_cast<size_t>(n));
            for (size_t j = 0; j < ends_.size(); ++j) {
                if (j == i && !echo_) continue;
                // A full or closed end loses the bytes, as a line would.
                for (ssize_t off = 0; off < n;) {
                    const ssize_t w = ::write(ends_[j].fd, buf + off, static_cast<size_t>(n - off));
                    if (w <= 0) break;
                    off += w;
                }
            }
        }
    }
}

}  // namespace linktest
