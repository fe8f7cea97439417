// ZB PLC simulator.
#include "zbsim.h"

#include <cstdlib>
#include <cstring>

namespace zbsim {

namespace {

uint8_t xor_of(const std::string& s, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= static_cast<uint8_t>(s[i]);
    return x;
}

// Parses n decimal (base 10) or hexadecimal (base 16) digits; -1 on error.
long long num(const std::string& s, size_t pos, size_t n, int base) {
    return plcsim::parse_digits(s, pos, n, base, true);
}

std::string hexstr(uint32_t v, int digits, bool lower) { return plcsim::hex_digits(v, digits, lower); }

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

void Simulator::push_fault(const Fault& f) { script_.push(f); }
std::vector<std::string> Simulator::requests() const { return script_.requests(); }

std::string Simulator::handle(const std::string& request, Fault* used) {
    Fault f = script_.next(request);
    if (used != nullptr) *used = f;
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

plcsim::Reply Simulator::reply(const std::string& request) {
    Fault f;
    std::string ans = handle(request, &f);
    return plcsim::Reply{ans, f.delay_ms, f.split};
}

int Simulator::open_pty(std::string* slave_path) { return server_.open_pty(slave_path, true, false); }
int Simulator::listen_tcp(uint16_t* port, uint32_t addr) { return server_.listen_tcp(port, addr); }
int Simulator::listen_udp(uint16_t* port, uint32_t addr) { return server_.listen_udp(port, 4096, addr); }
void Simulator::stop() { server_.stop(); }

}  // namespace zbsim
