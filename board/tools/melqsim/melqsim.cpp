// MELSEC Q compatible PLC simulator.
#include "melqsim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace melqsim {

namespace {

// Answers PLC request frames out of device memory held in two maps, one of bits and one of words.
// For each request from the line, reply calls handle, which takes the next scripted fault and lets
// answer_for check the frame, read or write the memory and build the answer. The set and get
// methods reach the same maps from outside, so both paths lock mu_. Device codes go through one
// table first, which gives the kind of device, its number base and the area it shares.
constexpr char ENQ = 0x05;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

// Limits the points field in either unit. In word units on a bit device each point is 16 bits, so
// 960 points span 15360 device numbers.
constexpr long long MAX_POINTS = 960;

struct Device {
    const char* code;
    bool bit;       // a bit device (word units read 16 bits each)
    bool hex;       // numbers in hexadecimal
    const char* store;  // memory the code reaches (direct access shares X and Y)
};
// Codes are exactly two characters, because answer_for cuts two from the frame; one-letter names
// are padded with '*'. Two rows with the same store share memory: a bit written through DX is read
// back through X*.
const Device devices[] = {
    {"X*", true, true, "X*"},   {"Y*", true, true, "Y*"},   {"M*", true, false, "M*"},  {"L*", true, false, "L*"},
    {"F*", true, false, "F*"},  {"V*", true, false, "V*"},  {"B*", true, true, "B*"},   {"SM", true, false, "SM"},
    {"SB", true, true, "SB"},   {"S*", true, false, "S*"},  {"DX", true, true, "X*"},   {"DY", true, true, "Y*"},
    {"TS", true, false, "TS"},  {"TC", true, false, "TC"},  {"SS", true, false, "SS"},  {"SC", true, false, "SC"},
    {"CS", true, false, "CS"},  {"CC", true, false, "CC"},  {"TN", false, false, "TN"}, {"SN", false, false, "SN"},
    {"CN", false, false, "CN"}, {"D*", false, false, "D*"}, {"W*", false, true, "W*"},  {"SW", false, true, "SW"},
    {"Z*", false, false, "Z*"}, {"R*", false, false, "R*"}, {"ZR", false, true, "ZR"},  {"SD", false, false, "SD"},
};

// The pointer leads into the constant table and stays valid. An unknown code gives nullptr, which
// each caller tests before use.
const Device* find_device(const std::string& code) {
    for (const auto& d : devices)
        if (code == d.code) return &d;
    return nullptr;
}

// n digits in base 10 or 16 (upper case only: the protocol's own digits);
// -1 on error.
long long num(const std::string& s, size_t pos, size_t n, int base) {
    return plcsim::parse_digits(s, pos, n, base, false);
}

std::string hexstr(uint32_t v, int digits, bool lower) { return plcsim::hex_digits(v, digits, lower); }

// Adds the characters from "from" up to but not including "to", modulo 256: "F8" gives 0x46 + 0x38
// = 0x7E.
uint8_t sum_of(const std::string& s, size_t from, size_t to) {
    uint8_t sum = 0;
    for (size_t i = from; i < to; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(s[i]));
    return sum;
}

}  // namespace

// Ends the serving thread while the maps, the mutex and the listener it uses still exist.
Simulator::~Simulator() { stop(); }

bool Simulator::is_bit_device(const std::string& code) {
    const Device* d = find_device(code);
    return d != nullptr && d->bit;
}

void Simulator::set_word(const std::string& code, uint32_t number, uint16_t v) {
    const Device* d = find_device(code);
    if (d == nullptr) return;
    std::lock_guard<std::mutex> lk(mu_);
    if (d->bit) {
        // Bit 0 goes to the lowest number: value 5 at M*100 sets 100 and 102 and clears the other
        // fourteen up to 115. The start need not be a multiple of 16 here, unlike in a request
        // frame.
        for (uint32_t i = 0; i < 16; ++i) bits_[d->store][number + i] = (v >> i) & 1;
    } else {
        words_[d->store][number] = v;
    }
}
// Memory never written reads as 0. The lookups use find, since operator[] would add entries and
// cannot be used in a const method.
uint16_t Simulator::get_word(const std::string& code, uint32_t number) const {
    const Device* d = find_device(code);
    if (d == nullptr) return 0;
    std::lock_guard<std::mutex> lk(mu_);
    uint16_t v = 0;
    if (d->bit) {
        auto area = bits_.find(d->store);
        if (area == bits_.end()) return 0;
        for (uint32_t i = 0; i < 16; ++i) {
            auto it = area->second.find(number + i);
            if (it != area->second.end() && it->second) v = static_cast<uint16_t>(v | (1u << i));
        }
        return v;
    }
    auto area = words_.find(d->store);
    if (area == words_.end()) return 0;
    auto it = area->second.find(number);
    return it == area->second.end() ? 0 : it->second;
}
void Simulator::set_bit(const std::string& code, uint32_t number, bool on) {
    const Device* d = find_device(code);
    if (d == nullptr || !d->bit) return;
    std::lock_guard<std::mutex> lk(mu_);
    bits_[d->store][number] = on;
}
bool Simulator::get_bit(const std::string& code, uint32_t number) const {
    const Device* d = find_device(code);
    if (d == nullptr || !d->bit) return false;
    std::lock_guard<std::mutex> lk(mu_);
    auto area = bits_.find(d->store);
    if (area == bits_.end()) return false;
    auto it = area->second.find(number);
    return it != area->second.end() && it->second;
}

// Swapped under mu_, which answer_for also holds while it calls the listener, so a swap never
// meets a running call.
void Simulator::on_write(std::function<void(const std::string&)> listener) {
    std::lock_guard<std::mutex> lk(mu_);
    write_listener_ = std::move(listener);
}

void Simulator::push_fault(const Fault& f) { script_.push(f); }
std::vector<std::string> Simulator::requests() const { return script_.requests(); }
size_t Simulator::line_errors() const { return server_.line_errors(); }

// The script entry is taken before the frame is looked at, so a request that turns out to be for
// another station uses one up too.
std::string Simulator::handle(const std::string& request, Fault* used) {
    Fault f = script_.next(request);
    if (used != nullptr) *used = f;
    // Returns before answer_for runs, so a silenced write request leaves the memory unchanged.
    if (f.silence) return "";
    // Runs even when no_end will replace the answer: a write still takes effect, and a frame for
    // another station still gets nothing.
    std::string ans = answer_for(request, f);
    if (ans.empty()) return "";
    if (f.no_end) return std::string(1, STX) + std::string(2999, '0');
    return f.garbage + ans;
}

// The answer to one request, or "" when it is another station's.
std::string Simulator::answer_for(const std::string& req, const Fault& f) {
    // ENQ, 16 header characters, command, subcommand, device, head, points,
    // data, sum check, CR LF.
    if (req.size() < 41 || req[0] != ENQ || req.compare(req.size() - 2, 2, "\r\n") != 0) return "";
    // A station field with bad digits gives -1, which equals no station, so such a frame is left
    // unanswered rather than refused.
    if (num(req, 3, 2, 16) != station_) return "";
    const std::string header = req.substr(1, 16);
    const bool lower = f.lower_case;
    auto nak = [&](uint16_t code) { return std::string(1, NAK) + header + hexstr(code, 4, lower) + "\r\n"; };

    // The least frame of 41 characters puts the sum at 37, just behind the points field, so the
    // data length taken below cannot go negative.
    const size_t sum_pos = req.size() - 4;
    std::string sent_sum = req.substr(sum_pos, 2);
    // The sum covers everything after ENQ up to the sum itself and must come in upper case.
    if (sent_sum != hexstr(sum_of(req, 1, sum_pos), 2, false)) return nak(ERR_CHECK);
    // Placed after the station and sum checks, so a scripted code answers only an intact request
    // for this station, and before any memory is touched. Code 0 counts as a code; -1 means none.
    if (f.error_code >= 0) return nak(static_cast<uint16_t>(f.error_code));
    if (header.compare(0, 2, "F8") != 0 || header.compare(4, 12, "00FF03FF0000") != 0) return nak(ERR_FORMAT);

    const std::string cmd = req.substr(17, 4);
    const std::string sub = req.substr(21, 4);
    const Device* dev = find_device(req.substr(25, 2));
    if (dev == nullptr) return nak(ERR_DEVICE);
    // The digits "000010" mean 16 for X* but 10 for D*.
    long long head = num(req, 27, 6, dev->hex ? 16 : 10);
    long long pts = num(req, 33, 4, 16);
    if (head < 0 || pts < 0) return nak(ERR_FORMAT);
    if (pts == 0 || pts > MAX_POINTS) return nak(ERR_DEVICE);
    const std::string data = req.substr(37, sum_pos - 37);
    const bool words = sub == "0000";
    if (!words && sub != "0001") return nak(ERR_COMMAND);
    if (!words && !dev->bit) return nak(ERR_DEVICE);    // bit units reach bit devices only
    if (words && dev->bit && head % 16 != 0) return nak(ERR_DEVICE);  // words start at a word boundary

    std::lock_guard<std::mutex> lk(mu_);
    // References to map entries stay valid while others are added, so both can be held through the
    // whole request.
    auto& bits = bits_[dev->store];
    auto& wmem = words_[dev->store];
    // Word i of the request, counted from head. On a bit device with head 16, bit 3 of word 1 is
    // number 16 + 16 + 3 = 35.
    auto word_at = [&](long long i) -> uint16_t {
        if (!dev->bit) {
            auto it = wmem.find(static_cast<uint32_t>(head + i));
            return it == wmem.end() ? 0 : it->second;
        }
        uint16_t v = 0;
        for (int b = 0; b < 16; ++b) {
            auto it = bits.find(static_cast<uint32_t>(head + 16 * i + b));
            if (it != bits.end() && it->second) v = static_cast<uint16_t>(v | (1u << b));
        }
        return v;
    };

    if (cmd == "0401") {
        if (!data.empty()) return nak(ERR_FORMAT);
        std::string out;
        // Can reach zero or below when drop_words is large; the loop then adds nothing and the
        // answer carries no data. In bit units it drops single points.
        long long give = pts - static_cast<long long>(f.drop_words);
        for (long long i = 0; i < give; ++i) {
            if (words) {
                out += hexstr(word_at(i), 4, lower);
            } else {
                auto it = bits.find(static_cast<uint32_t>(head + i));
                out += (it != bits.end() && it->second) ? '1' : '0';
            }
        }
        std::string ans = std::string(1, STX) + header + out + ETX;
        // Taken over the finished text from behind STX through ETX, so a shortened answer still
        // has a matching sum.
        uint8_t sum = sum_of(ans, 1, ans.size());
        // XOR with a nonzero value always changes the sum: 0x41 becomes 0x1B.
        if (f.bad_check) sum ^= 0x5A;
        return ans + hexstr(sum, 2, f.lower_case_sum) + "\r\n";
    }
    if (cmd == "1401") {
        if (words) {
            if (data.size() != static_cast<size_t>(pts) * 4) return nak(ERR_FORMAT);
            for (long long i = 0; i < pts; ++i) {
                long long w = num(data, static_cast<size_t>(4 * i), 4, 16);
                if (w < 0) return nak(ERR_FORMAT);
                if (dev->bit) {
                    // Same bit order as word_at, so a word reads back as written: "0005" at M*16
                    // sets 16 and 18.
                    for (int b = 0; b < 16; ++b) bits[static_cast<uint32_t>(head + 16 * i + b)] = (w >> b) & 1;
                } else {
                    wmem[static_cast<uint32_t>(head + i)] = static_cast<uint16_t>(w);
                }
            }
        } else {
            if (data.size() != static_cast<size_t>(pts)) return nak(ERR_FORMAT);
            for (long long i = 0; i < pts; ++i) {
                char c = data[static_cast<size_t>(i)];
                if (c != '0' && c != '1') return nak(ERR_FORMAT);
                bits[static_cast<uint32_t>(head + i)] = c == '1';
            }
        }
        if (write_listener_) {
            char number[24];
            // Prints the number in the device's own base, as the request wrote it but without
            // leading zeros: X* number 16 shows as "10".
            std::snprintf(number, sizeof number, dev->hex ? "%llX" : "%lld", head);
            std::string line = "write " + req.substr(25, 2) + number + " " + std::to_string(pts) + ":";
            for (long long i = 0; i < pts; ++i)
                line += " " + (words ? data.substr(size_t(4 * i), 4) : data.substr(size_t(i), 1));
            // mu_ is still locked here and is not recursive, so a listener that called set_word or
            // get_word would lock it a second time.
            write_listener_(line);
        }
        return std::string(1, ACK) + header + "\r\n";
    }
    return nak(ERR_COMMAND);
}

// handle copies out the fault it used, so the delay and piece size sent along belong to this very
// answer.
plcsim::Reply Simulator::reply(const std::string& request) {
    Fault f;
    std::string ans = handle(request, &f);
    return plcsim::Reply{ans, f.delay_ms, f.split};
}

int Simulator::open_pty(std::string* slave_path, LineFormat fmt) {
    return server_.open_pty(slave_path, false, fmt.data_bits == 7);
}
void Simulator::stop() { server_.stop(); }

}  // namespace melqsim
