// OMRON CS/CJ/CP style PLC simulator.
#include "omronsim.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace omronsim {

namespace {

// Upper case is used for headers, end codes and check codes; the lower-case table comes in only
// for the data of read answers when a fault sets lower_case. num() refuses lower case, so such an
// answer tests the other side alone.
const char* HEX_UP = "0123456789ABCDEF";
const char* HEX_LO = "0123456789abcdef";

// XOR of the first n characters, the frame check for both directions: answer_for() runs it over a
// request up to its check digits and over an answer before appending them. "@00FA" gives 0x47.
uint8_t xor_of(const std::string& s, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= static_cast<uint8_t>(s[i]);
    return x;
}

// n digits in base 10 or 16, upper case only; -1 on error.
long long num(const std::string& s, size_t pos, size_t n, int base) {
    // A field that runs past the end of the string is an error like a bad digit, so callers can
    // parse short frames without checking lengths first.
    if (pos + n > s.size()) return -1;
    // long long keeps -1 apart from every valid value: the widest field here is 8 hex digits, up
    // to 0xFFFFFFFF. "0064" gives 100 in base 16 and 64 in base 10, where A to F are refused by
    // the d >= base test.
    long long v = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = s[pos + i];
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0 || d >= base) return -1;
        v = v * base + d;
    }
    return v;
}

// Fixed width with leading zeros, highest digit first. Digits above the width are cut: 0x1A2B with
// 2 digits gives "2B".
std::string hexstr(uint32_t v, int digits, bool lower = false) {
    std::string s;
    for (int i = digits - 1; i >= 0; --i) {
        uint32_t d = (v >> (4 * i)) & 0xFu;
        char ch = lower ? HEX_LO[d] : HEX_UP[d];
        s.push_back(ch);
    }
    return s;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Where a FINS memory area code and address lead.
struct Target {
    // Stays -1 for a code or address that leads nowhere; fins() turns that into FINS_ERR_AREA
    // before it indexes mem_.
    int area = -1;
    int width = 4;           // characters per item: 2 bit, 4 word, 8 register
    bool bits_of_words = false;  // bit items inside a word area
    uint32_t base = 0;       // first word, register or flag number
};

// Memory area codes, written from the command reference as the panel's
// documentation lists them.
Target target_of(const std::string& code, uint32_t addr) {
    struct Code {
        const char* code;
        int area;
        bool bit;
    };
    static const Code codes[] = {
        {"B0", CIO, false}, {"B1", WR, false}, {"B2", HR, false}, {"B3", AR, false}, {"82", DM, false},
        {"98", EM_CURRENT, false}, {"30", CIO, true}, {"31", WR, true}, {"32", HR, true}, {"33", AR, true},
        {"02", DM, true}, {"0A", EM_CURRENT, true},
    };
    Target t;
    t.base = addr;
    for (const auto& c : codes) {
        if (code == c.code) {
            t.area = c.area;
            t.width = c.bit ? 2 : 4;
            t.bits_of_words = c.bit;
            return t;
        }
    }
    // EM banks: words "A0"-"AF" (0-15) and "60"-"68" (16-24), bits "20"-"2F" and "E0"-"E8".
    if (code.size() == 2) {
        // The second character as a hex digit, or -1. "A3" is words of bank 3, "2F" bits of bank
        // 15, "68" words of bank 24 (16 + 8), while "69" matches nothing.
        int lo = (code[1] >= '0' && code[1] <= '9') ? code[1] - '0' : (code[1] >= 'A' && code[1] <= 'F') ? code[1] - 'A' + 10 : -1;
        int bank = -1;
        bool bit = false;
        if (lo >= 0 && (code[0] == 'A' || code[0] == '2')) bank = lo, bit = code[0] == '2';
        if (lo >= 0 && lo <= 8 && (code[0] == '6' || code[0] == 'E')) bank = 16 + lo, bit = code[0] == 'E';
        if (bank >= 0) {
            t.area = EM_BANK0 + bank;
            t.width = bit ? 2 : 4;
            t.bits_of_words = bit;
            return t;
        }
    }
    // One code serves two areas, so the top address bit is taken off before the number is used as
    // a key: 0x8005 is counter 5, 0x0005 timer 5.
    if (code == "89") {  // present values; bit 15 picks the counters
        t.area = (addr & 0x8000) ? COUNTER_PV : TIMER_PV;
        t.base = addr & 0x7FFF;
    } else if (code == "09") {  // completion flags
        t.area = (addr & 0x8000) ? COUNTER_FLAG : TIMER_FLAG;
        t.base = addr & 0x7FFF;
        // A flag is an item of its own, two characters wide, not a bit of a word. bits_of_words
        // therefore stays false and fins() steps through flag numbers and accepts only bit
        // position 0.
        t.width = 2;
    } else if (code == "06") {
        t.area = TASK_FLAG;
        t.width = 2;
    } else if (code == "DC") {  // index registers from 0x0100
        // Address 0x0102 is register 2. Below 0x0100 the area stays -1 and the request is refused.
        if (addr >= 0x0100) {
            t.area = IR;
            t.base = addr - 0x0100;
            t.width = 8;
        }
    }
    return t;
}

}  // namespace

// The serving threads use this object, so they must be joined before its members go away.
Simulator::~Simulator() { stop(); }

void Simulator::set_word(Area a, uint32_t addr, uint32_t v) {
    std::lock_guard<std::mutex> lk(mu_);
    // The value is stored as given, with no mask for the area's width; a read answer shows only as
    // many low hex digits as the item has.
    mem_[a][addr] = v;
}
uint32_t Simulator::get_word(Area a, uint32_t addr) const {
    std::lock_guard<std::mutex> lk(mu_);
    // A lookup with find() leaves the memory unchanged: an address never written reads as 0 and
    // gets no entry.
    auto it = mem_[a].find(addr);
    return it == mem_[a].end() ? 0 : it->second;
}
void Simulator::set_bit(Area a, uint32_t word, int bit, bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    // An unwritten word starts at 0 here, and its other 15 bits are kept.
    uint32_t& w = mem_[a][word];
    uint32_t m = 1u << bit;
    w = on ? (w | m) : (w & ~m);
}
// Takes no lock itself: get_word() does, and locking the same std::mutex twice in one thread would
// deadlock.
bool Simulator::get_bit(Area a, uint32_t word, int bit) const { return (get_word(a, word) >> bit) & 1; }

void Simulator::push_fault(const Fault& f) {
    std::lock_guard<std::mutex> lk(mu_);
    faults_.push_back(f);
}
std::vector<std::string> Simulator::requests() const {
    std::lock_guard<std::mutex> lk(mu_);
    return log_;
}
size_t Simulator::line_errors() const {
    std::lock_guard<std::mutex> lk(mu_);
    return line_errors_;
}
// Faults are used up in the order they were pushed, one per request; with none queued a default
// Fault is returned.
Fault Simulator::next_fault() {
    std::lock_guard<std::mutex> lk(mu_);
    if (faults_.empty()) return Fault{};
    Fault f = faults_.front();
    faults_.pop_front();
    return f;
}

// Runs one request through fault, log and answer. The fault is consumed before the frame is looked
// at, so a request for another unit or a malformed one uses one up too. The caller gets it through
// `used` because delay and splitting are applied later, in send_answer().
std::string Simulator::handle(const std::string& request, Fault* used) {
    Fault f = next_fault();
    if (used != nullptr) *used = f;
    {
        // The lock is held for this block only, since fins() and cmode() called below take the
        // same mutex.
        std::lock_guard<std::mutex> lk(mu_);
        log_.push_back(request);
    }
    // A silenced request is logged but not carried out, so a write leaves the memory as it was.
    // With no_end, below, the write has already been done and only its answer is spoiled.
    if (f.silence) return "";
    std::string ans = answer_for(request, f);
    if (ans.empty()) return "";
    if (f.no_end) return "@" + std::string(2999, '0');
    return f.garbage + ans;
}

// The answer to one frame, or "" when it is another unit's or no frame.
std::string Simulator::answer_for(const std::string& req, const Fault& f) {
    // 9 characters is the least a frame can have: '@', unit (2), command (2), check (2), '*' and
    // CR. The offsets used below rely on this.
    if (req.size() < 9 || req[0] != '@' || req.back() != '\r' || req[req.size() - 2] != '*') return "";
    const std::string unit = req.substr(1, 2);
    // The unit number as two decimal digits: 7 gives "07".
    const std::string own = {HEX_UP[unit_ / 10 % 10], static_cast<char>('0' + unit_ % 10)};
    if (unit != own) return "";
    const std::string cmd = req.substr(3, 2);
    auto frame = [&](const std::string& body) {
        std::string s = "@" + unit + body;
        uint8_t x = xor_of(s, s.size());
        // XOR with a non-zero constant changes the check every time, so the answer is sure to fail
        // it.
        if (f.bad_check) x ^= 0x5A;
        s += hexstr(x, 2);
        s += f.no_star ? '#' : '*';
        s += '\r';
        return s;
    };
    // Shortens the data before frame() computes the check, so the answer is too short yet carries
    // a matching check code. Dropping more than there is leaves no data.
    auto drop = [&](std::string data) {
        data.resize(data.size() > f.drop_chars ? data.size() - f.drop_chars : 0);
        return data;
    };
    const size_t fcs_pos = req.size() - 4;
    // Check digits that are not upper-case hex make num() return -1, which equals no XOR value, so
    // they fail here as well.
    if (num(req, fcs_pos, 2, 16) != xor_of(req, fcs_pos)) return frame(cmd + hexstr(CMODE_ERR_FCS, 2));

    if (cmd == "FA") {
        // 30 characters up to the item count's end plus check, '*' and CR. This guarantees that
        // the fixed positions here and in fins() exist, with the write data starting at 30.
        if (req.size() < 34) return frame(cmd + hexstr(CMODE_ERR_FORMAT, 2));
        // Host Link end code, ICF of a response, DA2, SA2, the SID and the
        // command code echoed, the FINS end code, the data.
        std::string head = cmd + "00" + "C0" + "00" + "00" + req.substr(12, 2) + req.substr(14, 4);
        // A forced error is answered without calling fins(), so the memory is neither read nor
        // written.
        if (f.error_code >= 0) return frame(head + hexstr(static_cast<uint32_t>(f.error_code), 4));
        uint16_t endcode = 0;
        std::string data = fins(req, f, &endcode);
        if (endcode != 0) return frame(head + hexstr(endcode, 4));
        // endcode_flags takes the end code's place in an answer that still carries its data.
        return frame(head + hexstr(f.endcode_flags, 4) + drop(data));
    }
    if (cmd == "RL" || cmd == "WL") {
        if (f.error_code >= 0) return frame(cmd + hexstr(static_cast<uint32_t>(f.error_code), 2));
        int endcode = 0;
        std::string data = cmode(req, cmd, f, &endcode);
        if (endcode != 0) return frame(cmd + hexstr(static_cast<uint32_t>(endcode), 2));
        return frame(cmd + "00" + drop(data));
    }
    return frame(cmd + hexstr(CMODE_ERR_COMMAND, 2));
}

// FINS "0101" and "0102": the data of a normal answer, or an end code.
std::string Simulator::fins(const std::string& req, const Fault& f, uint16_t* endcode) {
    const size_t fcs_pos = req.size() - 4;
    const std::string command = req.substr(14, 4);
    if (command != "0101" && command != "0102") {
        *endcode = FINS_ERR_COMMAND;
        return "";
    }
    long long addr = num(req, 20, 4, 16), bitpos = num(req, 24, 2, 16), count = num(req, 26, 4, 16);
    if (addr < 0 || bitpos < 0 || count < 0) {
        *endcode = FINS_ERR_FORMAT;
        return "";
    }
    Target t = target_of(req.substr(18, 2), static_cast<uint32_t>(addr));
    if (t.area < 0) {
        *endcode = FINS_ERR_AREA;
        return "";
    }
    // Only bits inside a word may start at a bit position, 0 to 15; words, registers and flags
    // must give 0.
    if (count == 0 || bitpos > (t.bits_of_words ? 15 : 0)) {
        *endcode = FINS_ERR_ADDRESS;
        return "";
    }
    const std::string data = req.substr(30, fcs_pos - 30);
    // Held to the end of the request, so a block is read or written whole with respect to
    // set_word() and the other serving threads.
    std::lock_guard<std::mutex> lk(mu_);
    auto& mem = mem_[t.area];
    // Item i: a bit inside a word area counts on from word.bit; any other
    // item is the next word, register or flag number.
    auto bit_place = [&](long long i, uint32_t* word, int* bit) {
        // Bits run on across words: from word 10 bit 15, item 0 is p = 175, word 10 bit 15, and
        // item 1 is p = 176, word 11 bit 0.
        long long p = addr * 16 + bitpos + i;
        *word = static_cast<uint32_t>(p / 16);
        *bit = static_cast<int>(p % 16);
    };
    auto value_of = [&](uint32_t key) {
        auto it = mem.find(key);
        return it == mem.end() ? 0u : it->second;
    };
    if (command == "0101") {
        if (!data.empty()) {
            *endcode = FINS_ERR_FORMAT;
            return "";
        }
        std::string out;
        for (long long i = 0; i < count; ++i) {
            if (t.bits_of_words) {
                uint32_t w;
                int b;
                bit_place(i, &w, &b);
                out += ((value_of(w) >> b) & 1) ? "01" : "00";
            } else if (t.width == 2) {
                out += value_of(t.base + static_cast<uint32_t>(i)) ? "01" : "00";
            } else {
                out += hexstr(value_of(t.base + static_cast<uint32_t>(i)), t.width, f.lower_case);
            }
        }
        return out;
    }
    // The data must fit the count exactly: 3 words need 12 characters, 3 bits 6.
    if (data.size() != static_cast<size_t>(count) * static_cast<size_t>(t.width)) {
        *endcode = FINS_ERR_FORMAT;
        return "";
    }
    // Every item is checked before anything is written.
    std::vector<uint32_t> values;
    for (long long i = 0; i < count; ++i) {
        long long v = num(data, static_cast<size_t>(i * t.width), static_cast<size_t>(t.width), 16);
        // A bit or flag is sent as "00" or "01"; "02" parses as hex but is refused.
        if (v < 0 || (t.width == 2 && v > 1)) {
            *endcode = FINS_ERR_DATA;
            return "";
        }
        values.push_back(static_cast<uint32_t>(v));
    }
    for (long long i = 0; i < count; ++i) {
        uint32_t v = values[static_cast<size_t>(i)];
        if (t.bits_of_words) {
            uint32_t w;
            int b;
            bit_place(i, &w, &b);
            mem[w] = v ? (mem[w] | (1u << b)) : (mem[w] & ~(1u << b));
        } else {
            mem[t.base + static_cast<uint32_t>(i)] = v;
        }
    }
    return "";
}

// C-mode "RL" and "WL" on the LR area.
std::string Simulator::cmode(const std::string& req, const std::string& cmd, const Fault& f, int* endcode) {
    const size_t fcs_pos = req.size() - 4;
    // Address and count are decimal in these commands, unlike FINS: "0010" is word 10.
    long long addr = num(req, 5, 4, 10);
    std::lock_guard<std::mutex> lk(mu_);
    auto& lr = mem_[LR];
    if (cmd == "RL") {
        long long count = num(req, 9, 4, 10);
        // A read has nothing after its count: 5 header characters, 4 of address and 4 of count put
        // the check at 13.
        if (fcs_pos != 13 || addr < 0 || count < 0) {
            *endcode = CMODE_ERR_FORMAT;
            return "";
        }
        if (count == 0 || addr + count > LR_WORDS) {
            *endcode = CMODE_ERR_RANGE;
            return "";
        }
        std::string out;
        for (long long i = 0; i < count; ++i) {
            auto it = lr.find(static_cast<uint32_t>(addr + i));
            out += hexstr(it == lr.end() ? 0 : it->second, 4, f.lower_case);
        }
        return out;
    }
    // A write has no count; the number of words follows from the characters between the address
    // and the check. 8 characters are 2 words.
    size_t chars = fcs_pos > 9 ? fcs_pos - 9 : 0;
    if (addr < 0 || chars == 0 || chars % 4 != 0) {
        *endcode = CMODE_ERR_FORMAT;
        return "";
    }
    long long n = static_cast<long long>(chars / 4);
    if (addr + n > LR_WORDS) {
        *endcode = CMODE_ERR_RANGE;
        return "";
    }
    // All words are parsed before the first is stored, so a bad digit in a later one leaves the
    // area untouched.
    std::vector<uint32_t> values;
    for (long long i = 0; i < n; ++i) {
        long long v = num(req, static_cast<size_t>(9 + 4 * i), 4, 16);
        if (v < 0) {
            *endcode = CMODE_ERR_FORMAT;
            return "";
        }
        values.push_back(static_cast<uint32_t>(v));
    }
    for (long long i = 0; i < n; ++i) lr[static_cast<uint32_t>(addr + i)] = values[static_cast<size_t>(i)];
    return "";
}

void Simulator::send_answer(int fd, const std::string& ans, const Fault& f) {
    if (f.delay_ms > 0) sleep_ms(f.delay_ms);
    // Without a split the answer goes out in one piece; with split 4 a 10-character answer goes as
    // 4, 4 and 2, with a 2 ms pause after each. An empty answer skips the loop, which also keeps a
    // step of 0 from repeating forever.
    size_t step = f.split == 0 ? ans.size() : f.split;
    for (size_t p = 0; p < ans.size(); p += step) {
        size_t n = std::min(step, ans.size() - p);
        if (::write(fd, ans.data() + p, n) < 0) return;
        if (f.split != 0) sleep_ms(2);
    }
}

// Reads frames ended by CR and answers each. On a 7-bit line a character
// with bit 7 set cannot have been sent: it is a line error and the frame
// it belongs to is dropped.
void Simulator::serve(int fd, LineFormat fmt) {
    std::string buf;
    // Set by a line error and kept until the next CR, so the rest of the damaged frame is
    // collected but never handled.
    bool spoiled = false;
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        // The 20 ms timeout lets the loop see stop_ on a quiet line; stop() waits for this thread
        // to leave.
        int r = ::poll(&p, 1, 20);
        if (r <= 0) continue;
        // Data that arrived before a hang-up is still read, as POLLIN is then set too. The pause
        // keeps the loop from spinning, since poll() returns at once while the hang-up lasts.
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
            if (fmt.data_bits == 7 && (static_cast<uint8_t>(c) & 0x80) != 0) {
                std::lock_guard<std::mutex> lk(mu_);
                ++line_errors_;
                spoiled = true;
                continue;
            }
            buf.push_back(c);
            // A read may hold part of a frame or several, so characters gather in buf across reads
            // and each CR closes one frame.
            if (c != '\r') continue;
            size_t start = buf.find('@');  // line noise before a frame is skipped
            std::string req = start == std::string::npos ? "" : buf.substr(start);
            buf.clear();
            if (spoiled || req.empty()) {
                spoiled = false;
                continue;
            }
            Fault f;
            std::string ans = handle(req, &f);
            send_answer(fd, ans, f);
        }
        // Bounds the buffer when a sender never ends a frame with CR.
        if (buf.size() > 4096) buf.clear();
    }
}

// Opens a pseudo-terminal, serves its master side in a new thread and gives the slave's path for
// the client to open. Returns the master, or -1 on failure. The descriptor stays owned by the
// simulator, which closes it in stop().
int Simulator::open_pty(std::string* slave_path, LineFormat fmt) {
    int m = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0) return -1;
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname(m) == nullptr) {
        ::close(m);
        return -1;
    }
    *slave_path = ::ptsname(m);
    fds_.push_back(m);
    // m and fmt are captured by value because the thread outlives this call.
    threads_.emplace_back([this, m, fmt] { serve(m, fmt); });
    return m;
}

// The order matters: flag, join, then close. Closing first could let a descriptor number be reused
// while a thread still reads it. Clearing both lists makes a second call, such as the
// destructor's, harmless, and resetting stop_ lets open_pty() start serving again.
void Simulator::stop() {
    stop_ = true;
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    for (int fd : fds_) ::close(fd);
    fds_.clear();
    stop_ = false;
}

}  // namespace omronsim
