// ZB PLC simulator.
#include "zbsim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zbsim {

namespace {

const char* HEX_UP = "0123456789ABCDEF";
const char* HEX_LO = "0123456789abcdef";

uint8_t xor_of(const std::string& s, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= static_cast<uint8_t>(s[i]);
    return x;
}

int hexdig(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Parses n decimal (base 10) or hexadecimal (base 16) digits; -1 on error.
long long num(const std::string& s, size_t pos, size_t n, int base) {
    if (pos + n > s.size()) return -1;
    long long v = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = hexdig(s[pos + i]);
        if (d < 0 || d >= base) return -1;
        v = v * base + d;
    }
    return v;
}

std::string hexstr(uint32_t v, int digits, bool lower) {
    std::string s;
    // Digit by digit through a local: g++ 12 with -fsanitize=shift at -O0
    // miscompiles the one-expression form.
    for (int i = digits - 1; i >= 0; --i) {
        uint32_t d = (v >> (4 * i)) & 0xFu;
        char ch = lower ? HEX_LO[d] : HEX_UP[d];
        s.push_back(ch);
    }
    return s;
}

// Word as four characters: low byte first, or most significant digit first.
std::string word_text(uint16_t w, bool msd_first, bool lower) {
    if (msd_first) return hexstr(w, 4, lower);
    return hexstr(w & 0xFF, 2, lower) + hexstr(w >> 8, 2, lower);
}
long word_of(const std::string& s, size_t pos, bool msd_first) {
    long a = num(s, pos, 2, 16), b = num(s, pos + 2, 2, 16);
    if (a < 0 || b < 0) return -1;
    return msd_first ? (a << 8 | b) : (b << 8 | a);
}

int relay_area(char letter) {
    switch (letter) {
    case 'X': return RELAY_X;
    case 'Y': return RELAY_Y;
    case 'R': return RELAY_R;
    case 'L': return RELAY_L;
    default: return -1;
    }
}
int data_area(char letter) {
    switch (letter) {
    case 'D': return DATA_D;
    case 'L': return DATA_L;
    case 'F': return DATA_F;
    default: return -1;
    }
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

Simulator::~Simulator() { stop(); }

void Simulator::set_word(Area a, uint32_t addr, uint16_t v) {
    std::lock_guard<std::mutex> lk(mu_);
    words_[a][addr] = v;
}
uint16_t Simulator::get_word(Area a, uint32_t addr) const {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = words_[a].find(addr);
    return it == words_[a].end() ? 0 : it->second;
}
void Simulator::set_bit(Area a, uint32_t bit_addr, bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    uint16_t& w = words_[a][bit_addr / 16];
    uint16_t m = static_cast<uint16_t>(1u << (bit_addr % 16));
    w = on ? (w | m) : (w & ~m);
}
bool Simulator::get_bit(Area a, uint32_t bit_addr) const {
    return (get_word(a, bit_addr / 16) >> (bit_addr % 16)) & 1;
}
void Simulator::set_status(const std::string& hex16) {
    std::lock_guard<std::mutex> lk(mu_);
    status_ = hex16;
}
void Simulator::push_fault(const Fault& f) {
    std::lock_guard<std::mutex> lk(mu_);
    faults_.push_back(f);
}
std::vector<std::string> Simulator::requests() const {
    std::lock_guard<std::mutex> lk(mu_);
    return log_;
}
Fault Simulator::next_fault() {
    std::lock_guard<std::mutex> lk(mu_);
    if (faults_.empty()) return Fault{};
    Fault f = faults_.front();
    faults_.pop_front();
    return f;
}

std::string Simulator::frame(const std::string& unit, char kind, const std::string& body, bool last, bool bad,
                             bool lower) {
    std::string f = "%" + unit;
    if (kind != 0) f += kind;
    f += body;
    uint8_t bcc = xor_of(f, f.size());
    if (bad) bcc ^= 0x5A;
    f += hexstr(bcc, 2, lower);
    if (!last) f += '&';
    f += '\r';
    return f;
}

std::string Simulator::handle(const std::string& request, Fault* used) {
    Fault f = next_fault();
    if (used != nullptr) *used = f;
    {
        std::lock_guard<std::mutex> lk(mu_);
        log_.push_back(request);
    }
    if (f.silence) return "";
    if (f.overlong) return "%" + std::string(2999, '0');
    return f.garbage + answer_for(request, f);
}

// The answer to one request, or "" when it is not addressed to this unit.
std::string Simulator::answer_for(const std::string& req, const Fault& f) {
    if (req.size() < 9 || req[0] != '%' || req.back() != '\r' || req[3] != '#') return "";
    std::string unit = req.substr(1, 2);
    char own[3] = {static_cast<char>('0' + unit_ / 10 % 10), static_cast<char>('0' + unit_ % 10), 0};
    if (unit != own && unit != "EE") return "";

    auto error = [&](int code) { return frame(unit, '!', hexstr(static_cast<uint32_t>(code), 2, f.lower_case), true, f.bad_check, f.lower_case); };
    size_t n = req.size() - 3;  // characters before the check
    long long sent = num(req, n, 2, 16);
    if (sent < 0 || sent != xor_of(req, n)) return error(ERR_CHECK);
    if (f.error_code >= 0) return error(f.error_code);

    std::string c = req.substr(4, n - 4);  // command and fields
    std::string data;                      // answer data
    std::string cmd2 = c.substr(0, 2);
    bool lower = f.lower_case;
    std::lock_guard<std::mutex> lk(mu_);

    auto read_words = [&](int area, long long s, long long e, bool msd) -> bool {
        if (area < 0 || s < 0 || e < s || e - s > 2000) return false;
        for (long long a = s; a <= e; ++a) {
            auto it = words_[area].find(static_cast<uint32_t>(a));
            data += word_text(it == words_[area].end() ? 0 : it->second, msd, lower);
        }
        return true;
    };
    auto write_words = [&](int area, long long s, long long e, size_t pos, bool msd) -> int {
        if (area < 0 || s < 0 || e < s) return ERR_ADDRESS;
        size_t count = static_cast<size_t>(e - s + 1);
        if (c.size() != pos + count * 4) return ERR_FORMAT;
        for (size_t i = 0; i < count; ++i) {
            long w = word_of(c, pos + 4 * i, msd);
            if (w < 0) return ERR_FORMAT;
            words_[area][static_cast<uint32_t>(s + static_cast<long long>(i))] = static_cast<uint16_t>(w);
        }
        return 0;
    };
    auto structured = [&](size_t p, long long* s, long long* e) {
        long long hi = num(c, p, 2, 16), mid = num(c, p + 2, 2, 16);
        long long lo_s = num(c, p + 5, 3, 16), lo_e = num(c, p + 9, 3, 16);
        if (hi < 0 || mid < 0 || lo_s < 0 || lo_e < 0 || c[p + 4] != '0' || c[p + 8] != '0') return false;
        *s = (hi << 20) | (mid << 12) | lo_s;
        *e = (hi << 20) | (mid << 12) | lo_e;
        return true;
    };

    int err = 0;
    bool ok = true;
    if (c.rfind("RCS", 0) == 0 && c.size() == 8) {
        long long a = num(c, 4, 4, 10);
        int area = c[3] == 'T' ? CONTACT_T : c[3] == 'C' ? CONTACT_C : relay_area(c[3]);
        ok = a >= 0 && area >= 0;
        if (ok) {
            auto it = words_[area].find(static_cast<uint32_t>(a / 16));
            uint16_t w = it == words_[area].end() ? 0 : it->second;
            data = ((w >> (a % 16)) & 1) ? "1" : "0";
        }
    } else if (c.rfind("RCC", 0) == 0 && c.size() == 12) {
        ok = read_words(relay_area(c[3]), num(c, 4, 4, 10), num(c, 8, 4, 10), false);
    } else if (c.rfind("RD", 0) == 0 && c.size() == 13) {
        ok = read_words(data_area(c[2]), num(c, 3, 5, 10), num(c, 8, 5, 10), false);
    } else if ((cmd2 == "RS" || cmd2 == "RK") && c.size() == 10) {
        ok = read_words(cmd2 == "RS" ? AREA_S : AREA_K, num(c, 2, 4, 10), num(c, 6, 4, 10), false);
    } else if (c.rfind("37F", 0) == 0 && c.size() == 15) {
        long long s, e;
        ok = structured(3, &s, &e) && read_words(AREA_37, s, e, false);
    } else if (c == "RT") {
        data = status_;
    } else if (c.rfind("RR0", 0) == 0 && c.size() == 9) {
        ok = read_words(AREA_RR, num(c, 3, 3, 10), num(c, 6, 3, 10), false);
    } else if (cmd2 == "22" && c.size() == 18) {
        ok = read_words(AREA_22, num(c, 2, 8, 16), num(c, 10, 8, 16), true);
    } else if (c.rfind("WCS", 0) == 0 && c.size() == 9) {
        int area = relay_area(c[3]);
        long long w = num(c, 4, 3, 10), b = num(c, 7, 1, 16), v = num(c, 8, 1, 16);
        if (area < 0 || w < 0 || b < 0 || v < 0 || v > 1) {
            err = ERR_FORMAT;
        } else {
            uint16_t& word = words_[area][static_cast<uint32_t>(w)];
            uint16_t m = static_cast<uint16_t>(1u << b);
            word = v ? (word | m) : (word & ~m);
        }
    } else if (c.rfind("WCC", 0) == 0 && c.size() >= 12) {
        err = write_words(relay_area(c[3]), num(c, 4, 4, 10), num(c, 8, 4, 10), 12, false);
    } else if (cmd2 == "WD" && c.size() >= 13) {
        err = write_words(data_area(c[2]), num(c, 3, 5, 10), num(c, 8, 5, 10), 13, false);
    } else if ((cmd2 == "WS" || cmd2 == "WK") && c.size() >= 10) {
        err = write_words(cmd2 == "WS" ? AREA_S : AREA_K, num(c, 2, 4, 10), num(c, 6, 4, 10), 10, false);
    } else if (c.rfind("38F", 0) == 0 && c.size() >= 15) {
        long long s, e;
        err = structured(3, &s, &e) ? write_words(AREA_37, s, e, 15, false) : ERR_FORMAT;
    } else if (c.rfind("WR0", 0) == 0 && c.size() >= 9) {
        err = write_words(AREA_RR, num(c, 3, 3, 10), num(c, 6, 3, 10), 9, false);
    } else if (cmd2 == "23" && c.size() >= 18) {
        err = write_words(AREA_22, num(c, 2, 8, 16), num(c, 10, 8, 16), 18, true);
    } else {
        err = ERR_COMMAND;
    }
    if (!ok) err = ERR_ADDRESS;
    if (err != 0) {
        return frame(unit, '!', hexstr(static_cast<uint32_t>(err), 2, lower), true, f.bad_check, lower);
    }
    if (f.continuation == 0 || data.size() <= f.continuation) {
        return frame(unit, '$', cmd2 + data, true, f.bad_check, lower);
    }
    // Several frames: the first carries the command, the others only data;
    // every frame but the last ends with '&'.
    std::string out;
    for (size_t p = 0; p < data.size(); p += f.continuation) {
        std::string part = data.substr(p, f.continuation);
        bool last = p + f.continuation >= data.size();
        out += p == 0 ? frame(unit, '$', cmd2 + part, last, f.bad_check, lower)
                      : frame(unit, 0, part, last, f.bad_check, lower);
    }
    return out;
}

void Simulator::send_answer(int fd, const std::string& ans, const Fault& f) {
    if (f.delay_ms > 0) sleep_ms(f.delay_ms);
    size_t step = f.split == 0 ? ans.size() : f.split;
    for (size_t p = 0; p < ans.size(); p += step) {
        size_t n = std::min(step, ans.size() - p);
        if (::write(fd, ans.data() + p, n) < 0) return;
        if (f.split != 0) sleep_ms(2);
    }
}

// Reads requests ended by CR and answers each.
void Simulator::serve_stream(int fd) {
    std::string buf;
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, 20);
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
        buf.append(tmp, static_cast<size_t>(n));
        size_t cr;
        while ((cr = buf.find('\r')) != std::string::npos) {
            std::string req = buf.substr(0, cr + 1);
            buf.erase(0, cr + 1);
            size_t start = req.find('%');  // line noise before a request is skipped
            if (start == std::string::npos) continue;
            Fault f;
            std::string ans = handle(req.substr(start), &f);
            send_answer(fd, ans, f);
        }
        if (buf.size() > 4096) buf.clear();
    }
}

void Simulator::serve_tcp(int lfd) {
    while (!stop_) {
        pollfd p{lfd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        int c = ::accept(lfd, nullptr, nullptr);
        if (c < 0) continue;
        serve_stream(c);
        ::close(c);
    }
}

void Simulator::serve_udp(int fd) {
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char tmp[4096];
        sockaddr_in from{};
        socklen_t fl = sizeof(from);
        ssize_t n = ::recvfrom(fd, tmp, sizeof(tmp), 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n <= 0) continue;
        Fault f;
        std::string ans = handle(std::string(tmp, static_cast<size_t>(n)), &f);
        if (ans.empty()) continue;
        if (f.delay_ms > 0) sleep_ms(f.delay_ms);
        ::sendto(fd, ans.data(), ans.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
}

int Simulator::open_pty(std::string* slave_path) {
    int m = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0 || ::grantpt(m) != 0 || ::unlockpt(m) != 0) return -1;
    const char* name = ::ptsname(m);
    if (name == nullptr) return -1;
    *slave_path = name;
    // Raw line on the slave side: CR and LF travel unchanged.
    int s = ::open(name, O_RDWR | O_NOCTTY);
    if (s >= 0) {
        termios t{};
        ::tcgetattr(s, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(s, TCSANOW, &t);
        ::close(s);
    }
    fds_.push_back(m);
    threads_.emplace_back([this, m] { serve_stream(m); });
    return m;
}

int Simulator::listen_tcp(uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(*port);
    socklen_t al = sizeof(a);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve_tcp(fd); });
    return fd;
}

int Simulator::listen_udp(uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(*port);
    socklen_t al = sizeof(a);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    fds_.push_back(fd);
    threads_.emplace_back([this, fd] { serve_udp(fd); });
    return fd;
}

void Simulator::stop() {
    stop_ = true;
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    for (int fd : fds_) ::close(fd);
    fds_.clear();
    stop_ = false;
}

}  // namespace zbsim
