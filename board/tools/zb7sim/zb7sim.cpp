// ZB7 PLC simulator.
#include "zb7sim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zb7sim {

namespace {

// n digits of base 10 or 16 at pos; -1 on error.
long long num(const std::string& s, size_t pos, size_t n, int base) {
    return plcsim::parse_digits(s, pos, n, base, true);
}

std::string hexstr(uint32_t v, int digits, bool lower) { return plcsim::hex_digits(v, digits, lower); }

bool one_of(const std::string& code, std::initializer_list<const char*> list) {
    for (const char* c : list)
        if (code == c) return true;
    return false;
}

// Data codes by value width.
bool is_word_code(const std::string& c) {
    return one_of(c, {"WX", "WY", "WR", "WL", "WS", "WI", "WO", "LD", "DT", "SD", "UM"});
}
bool is_dword_code(const std::string& c) { return one_of(c, {"TS", "TE", "CS", "CE", "IX"}); }
// Contacts kept one by one, addressed by their number.
bool is_counted_contact(const std::string& c) { return one_of(c, {"T0", "C0", "E0"}); }

// Word area a bit code reaches; "" for a code that is no bit code.
std::string word_area_of_bit(const std::string& c) {
    // "P0" maps to itself: its contacts are packed sixteen to a word under their own name, and as
    // it is no word code, 'D' requests refuse it.
    static const char* pairs[][2] = {{"X0", "WX"}, {"Y0", "WY"}, {"R0", "WR"}, {"L0", "WL"}, {"S0", "WS"},
                                     {"IN", "WI"}, {"OT", "WO"}, {"LN", "LD"}, {"DN", "DT"}, {"UN", "UM"},
                                     {"P0", "P0"}};
    for (const auto& p : pairs)
        if (c == p[0]) return p[1];
    return "";
}
bool is_bit_code(const std::string& c) { return is_counted_contact(c) || !word_area_of_bit(c).empty(); }

// Banks: the 'U' codes only in a 'U' bank, the global-only codes only in 'G'.
bool bank_fits(char letter, const std::string& code) {
    // For example "DT" fits "G" and "L205" but not "U03", "SD" fits only "G", and "UM" fits only a
    // 'U' bank.
    bool u_code = one_of(code, {"WI", "WO", "UM", "IN", "OT", "UN"});
    bool g_only = one_of(code, {"WS", "SD", "IX", "E0", "S0"});
    if (u_code) return letter == 'U';
    if (letter == 'U') return false;
    return !g_only || letter == 'G';
}

// Bank letter and its digits at p; advances p. "" when malformed.
std::string parse_bank(const std::string& s, size_t* p, char letter) {
    // On failure *p stays where it was. With "L205", letter 'L' and *p at 1, the result is "L205"
    // and *p becomes 4.
    int digits = letter == 'G' ? 0 : letter == 'L' ? 3 : letter == 'U' ? 2 : -1;
    if (digits < 0 || num(s, *p, static_cast<size_t>(digits), 10) < 0) return "";
    std::string bank = std::string(1, letter) + s.substr(*p, static_cast<size_t>(digits));
    *p += static_cast<size_t>(digits);
    return bank;
}

}  // namespace

int value_bits(const std::string& bank, const std::string& code) {
    if (bank.empty()) return 0;
    size_t p = 1;
    // Comparing the rebuilt bank with the whole string rejects trailing characters such as
    // "L205X". "DT" in "L205" gives 16, "TS" in "G" gives 32, and "DT" in "U03" gives 0.
    if (parse_bank(bank, &p, bank[0]) != bank || p != bank.size() || !bank_fits(bank[0], code)) return 0;
    return is_dword_code(code) ? 32 : is_word_code(code) ? 16 : 0;
}

uint16_t crc16(const std::string& s, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n && i < s.size(); ++i) {
        crc ^= static_cast<uint8_t>(s[i]);
        // 0x8408 is 0x1021 with its bits reversed, which goes with shifting right and testing the
        // lowest bit.
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

Simulator::~Simulator() { stop(); }

uint32_t& Simulator::cell(const std::string& bank, const std::string& code, uint32_t addr) {
    // Creates a missing entry as 0, so reads go through peek instead, which reports 0 without
    // growing the map.
    return memory_[bank + "/" + code][addr];
}
uint32_t Simulator::peek(const std::string& bank, const std::string& code, uint32_t addr) const {
    auto a = memory_.find(bank + "/" + code);
    if (a == memory_.end()) return 0;
    auto v = a->second.find(addr);
    return v == a->second.end() ? 0 : v->second;
}
bool Simulator::read_bit(const std::string& bank, const std::string& code, uint32_t addr) const {
    if (is_counted_contact(code)) return peek(bank, code, addr) != 0;
    // Bit address 163 of "DN" is bit 3 of word 10 in "DT" (163 = 10 * 16 + 3).
    return (peek(bank, word_area_of_bit(code), addr / 16) >> (addr % 16)) & 1u;
}
void Simulator::write_bit(const std::string& bank, const std::string& code, uint32_t addr, bool on) {
    if (is_counted_contact(code)) {
        cell(bank, code, addr) = on ? 1 : 0;
        return;
    }
    // Changes one bit of the shared word and keeps the other fifteen, so word requests see bit
    // writes and the other way round.
    uint32_t& w = cell(bank, word_area_of_bit(code), addr / 16);
    uint32_t m = 1u << (addr % 16);
    w = on ? (w | m) : (w & ~m);
}

void Simulator::set_value(const std::string& bank, const std::string& code, uint32_t addr, uint32_t v) {
    std::lock_guard<std::mutex> lk(mu_);
    // Anything but a double-word code keeps only its low 16 bits: 0x12345 is stored as 0x2345.
    cell(bank, code, addr) = is_dword_code(code) ? v : (v & 0xFFFFu);
}
uint32_t Simulator::get_value(const std::string& bank, const std::string& code, uint32_t addr) const {
    std::lock_guard<std::mutex> lk(mu_);
    return peek(bank, code, addr);
}
void Simulator::set_bit(const std::string& bank, const std::string& code, uint32_t addr, bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    write_bit(bank, code, addr, on);
}
bool Simulator::get_bit(const std::string& bank, const std::string& code, uint32_t addr) const {
    std::lock_guard<std::mutex> lk(mu_);
    return read_bit(bank, code, addr);
}

void Simulator::push_fault(const Fault& f) { script_.push(f); }
std::vector<std::string> Simulator::requests() const { return script_.requests(); }

std::string Simulator::handle(const std::string& request, Fault* used) {
    Fault f = script_.next(request);
    // Copied before the early returns, so reply gets the delay and split even when the answer is
    // silence or overlong.
    if (used != nullptr) *used = f;
    // Silence wins over overlong, and both are decided before the station is looked at, so an
    // overlong answer goes out even for a request to another station.
    if (f.silence) return "";
    if (f.overlong) return "<" + std::string(4999, '0');
    std::string ans = answer_for(request, f);
    return ans.empty() ? "" : f.garbage + ans;
}

// The answer to one request, or "" when it is not addressed to this station.
// Request: '>' '@' station(3) "00" '#' "00"/"01" "MMRD"/"MMWT" body CRC(4) CR.
// Answer: '<' '@' station(3) "00" '$' (or '!') the same two digits and
// command, data (or two digits of the error code), CRC(4), CR.
std::string Simulator::answer_for(const std::string& req, const Fault& f) {
    // 19 is the 14 characters up to the end of the command plus four CRC digits and CR. This
    // minimum keeps the fixed offsets below inside the string; broken framing gets no answer
    // rather than an error.
    if (req.size() < 19 || req[0] != '>' || req[1] != '@' || req.back() != '\r') return "";
    char own[8];
    std::snprintf(own, sizeof(own), "%03d", station_ % 1000);
    std::string st = req.substr(2, 3);
    // "EEE" is accepted whatever the station number, and the answer then carries this station's
    // own number.
    if (st != own && st != "EEE") return "";

    bool lower = f.lower_case;
    std::string cmd = req.substr(10, 4);
    auto frame = [&](char mark, const std::string& data, bool last) {
        std::string s = std::string("<@") + own + "00" + mark + req.substr(8, 2) + cmd + data;
        // The CRC runs from '<' to the end of the data; the '&' and CR are added after it and are
        // not covered.
        uint16_t c = crc16(s, s.size());
        if (f.bad_crc) c ^= 0x5A5A;
        s += hexstr(c, 4, lower);
        if (!last) s += '&';
        return s + '\r';
    };
    auto error = [&](int code) { return frame('!', hexstr(static_cast<uint32_t>(code), 2, lower), true); };

    size_t n = req.size() - 5;  // characters before the CRC field
    long long sent = num(req, n, 4, 16);
    // The CRC check comes before the forced error code, so a damaged request is answered with
    // ERR_CRC even when a fault asks for another code. Either way memory is untouched.
    if (sent < 0 || sent != crc16(req, n)) return error(ERR_CRC);
    if (f.error_code >= 0) return error(f.error_code);
    if (req.compare(5, 2, "00") != 0 || req[7] != '#') return error(ERR_FORMAT);
    bool read = cmd == "MMRD";
    if (!read && cmd != "MMWT") return error(ERR_COMMAND);
    if (req.compare(8, 2, read ? "00" : "01") != 0) return error(ERR_FORMAT);
    std::string b = req.substr(14, n - 14);  // the request's body
    if (b.empty()) return error(ERR_FORMAT);

    std::string data;
    // Held until the return, so a request over several addresses is not mixed with set_value or
    // set_bit from another thread. The mutex is not recursive: code below must use peek, cell,
    // read_bit and write_bit, not the public accessors, which lock it again.
    std::lock_guard<std::mutex> lk(mu_);
    if (b[0] == 'D') {
        // 'D', bank letter, size ('2' words, '4' double words), bank digits,
        // code, six-digit address, "000", four-digit count, values (write).
        if (b.size() < 3) return error(ERR_FORMAT);
        size_t p = 3;
        char size = b[2];
        std::string bank = parse_bank(b, &p, b[1]);
        if (bank.empty() || (size != '2' && size != '4')) return error(ERR_FORMAT);
        std::string code = b.substr(p, 2);
        p += 2;
        bool dword = is_dword_code(code);
        // The size character must agree with the code: '2' with "DT", '4' with "TS". A mismatch
        // counts as a device error, not a format error.
        if ((!dword && !is_word_code(code)) || dword != (size == '4') || !bank_fits(bank[0], code))
            return error(ERR_DEVICE);
        long long addr = num(b, p, 6, 10);
        long long count = num(b, p + 9, 4, 10);
        // The count is tested before the compare because its field lies further on; compare throws
        // when its start is past the end of the string.
        if (addr < 0 || count < 0 || b.compare(p + 6, 3, "000") != 0) return error(ERR_FORMAT);
        p += 13;
        // The last address counts, not only the first: address 999990 with count 10 ends at 999999
        // and passes, while count 11 is refused.
        if (count < 1 || addr + count - 1 > 999999) return error(ERR_ADDRESS);
        size_t digits = dword ? 8 : 4;
        if (read) {
            // A read ends right after the count. "DG2DT0001000000002" asks for two words from
            // address 100 and is 18 characters long, which is also where p stands.
            if (b.size() != p) return error(ERR_FORMAT);
            for (long long i = 0; i < count; ++i)
                data += hexstr(peek(bank, code, static_cast<uint32_t>(addr + i)), static_cast<int>(digits), lower);
        } else {
            if (b.size() != p + static_cast<size_t>(count) * digits) return error(ERR_FORMAT);
            // All values are parsed before the first is stored, so a bad digit late in the request
            // leaves memory unchanged.
            std::vector<uint32_t> values;
            for (long long i = 0; i < count; ++i) {
                long long v = num(b, p + static_cast<size_t>(i) * digits, digits, 16);
                if (v < 0) return error(ERR_FORMAT);
                values.push_back(static_cast<uint32_t>(v));
            }
            for (long long i = 0; i < count; ++i) cell(bank, code, static_cast<uint32_t>(addr + i)) = values[static_cast<size_t>(i)];
        }
    } else if (b[0] == 'C') {
        // 'C', "001", bank letter and digits, code, seven-character address
        // ('0' and the number, or the word number and a hexadecimal bit),
        // and for a write the value '0' or '1'.
        if (b.size() < 5 || b.compare(1, 3, "001") != 0) return error(ERR_FORMAT);
        size_t p = 5;
        std::string bank = parse_bank(b, &p, b[4]);
        if (bank.empty()) return error(ERR_FORMAT);
        std::string code = b.substr(p, 2);
        p += 2;
        if (!is_bit_code(code) || !bank_fits(bank[0], code)) return error(ERR_DEVICE);
        long long addr;
        if (is_counted_contact(code)) {
            addr = p < b.size() && b[p] == '0' ? num(b, p + 1, 6, 10) : -1;
        } else {
            // "000010A" is word 10, bit 10, giving address 170, the form that read_bit and
            // write_bit take apart again.
            long long word = num(b, p, 6, 10), bit = num(b, p + 6, 1, 16);
            addr = word < 0 || bit < 0 ? -1 : word * 16 + bit;
        }
        if (addr < 0) return error(ERR_FORMAT);
        p += 7;
        if (read) {
            if (b.size() != p) return error(ERR_FORMAT);
            data = std::string("C") + (read_bit(bank, code, static_cast<uint32_t>(addr)) ? "1" : "0");
        } else {
            if (b.size() != p + 1 || (b[p] != '0' && b[p] != '1')) return error(ERR_FORMAT);
            write_bit(bank, code, static_cast<uint32_t>(addr), b[p] == '1');
        }
    } else {
        return error(ERR_FORMAT);
    }
    // Errors have returned before this point, so only normal answers are split. A write has empty
    // data and always gets one frame.
    if (f.continuation == 0 || data.size() <= f.continuation) return frame('$', data, true);
    // Several frames, each with its own header and CRC.
    std::string out;
    // Ten characters at four per frame give pieces of 4, 4 and 2, with '&' on the first two. The
    // cut ignores value boundaries, so a value can span two frames.
    for (size_t p = 0; p < data.size(); p += f.continuation) {
        bool last = p + f.continuation >= data.size();
        out += frame('$', data.substr(p, f.continuation), last);
    }
    return out;
}

// handle only builds the bytes; the delay and the piece size travel in the Reply for the server to
// apply.
plcsim::Reply Simulator::reply(const std::string& request) {
    Fault f;
    std::string ans = handle(request, &f);
    return plcsim::Reply{ans, f.delay_ms, f.split};
}

int Simulator::open_pty(std::string* slave_path) { return server_.open_pty(slave_path, true, false); }
int Simulator::listen_tcp(uint16_t* port) { return server_.listen_tcp(port); }
int Simulator::listen_udp(uint16_t* port) { return server_.listen_udp(port, 8192); }
void Simulator::stop() { server_.stop(); }

}  // namespace zb7sim
