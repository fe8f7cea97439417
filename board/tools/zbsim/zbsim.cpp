// ZB PLC simulator.
#include "zbsim.h"

#include <openssl/evp.h>
#include <termios.h>

#include <cstdlib>
#include <cstring>

namespace zbsim {

namespace {

// Folds the first n characters into one byte; n must not exceed the length of s. frame() uses it
// to make the block check and the request parsers use it to test one, so both sides agree by
// construction. "AB" gives 0x41 ^ 0x42 = 0x03.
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
    // For 0x1234 the digit order gives "1234" and the byte order gives "3412". word_of undoes
    // either one when it is told the same order.
    if (msd_first) return hexstr(w, 4, lower);
    return hexstr(w & 0xFF, 2, lower) + hexstr(w >> 8, 2, lower);
}
// Reads four hexadecimal characters at pos as one word. The result is wider than 16 bits so that
// -1 for a bad digit stays apart from the values 0 to 0xFFFF; callers must test for it before
// narrowing.
long word_of(const std::string& s, size_t pos, bool msd_first) {
    long a = num(s, pos, 2, 16), b = num(s, pos + 2, 2, 16);
    if (a < 0 || b < 0) return -1;
    // With "3412" at pos, a is 0x34 and b is 0x12: low byte first yields 0x1234, most significant
    // digit first yields 0x3412.
    return msd_first ? (a << 8 | b) : (b << 8 | a);
}

// The challenge key a ZB PLC shares with the panels that unlock it, and the
// session key this simulator hands out.
const std::vector<uint8_t> default_challenge_key = {0x51, 0x77, 0x50, 0x6D, 0x44, 0x34, 0x73, 0x58,
                                                    0x39, 0x63, 0x56, 0x32, 0x6E, 0x4C, 0x37, 0x65};
// The key the panels encipher the session key of a password setting with.
const std::vector<uint8_t> default_setting_key = {0x4A, 0x20, 0x6F, 0x59, 0x36, 0x71, 0x47, 0x2D,
                                                  0x62, 0x50, 0x61, 0x33, 0x78, 0x57, 0x6A, 0x25};
// Used as long as session_key_ is empty. It has to be 16 bytes in both of its roles: as an AES-128
// key, and as the single data block that is enciphered when the key itself is sent out.
const std::vector<uint8_t> default_session_key = {0x1F, 0x2E, 0x3D, 0x4C, 0x5B, 0x6A, 0x79, 0x88,
                                                  0x97, 0xA6, 0xB5, 0xC4, 0xD3, 0xE2, 0xF1, 0x00};

// AES-128, whole blocks, each on its own; false on failure.
bool aes_ecb(bool encrypt, const std::vector<uint8_t>& key, std::vector<uint8_t>* data) {
    // Padding is switched off below, so a length that is not a multiple of 16 could not be
    // finished. It is refused here, before a context exists that would have to be freed.
    if (key.size() != 16 || data->size() % 16 != 0) return false;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return false;
    // EVP_CipherUpdate may want up to one block more room than its input, hence the 16 spare
    // bytes; the resize below cuts them off again.
    std::vector<uint8_t> out(data->size() + 16);
    int n = 0, tail = 0;
    // The calls are chained so that the first failure skips the rest. *data is replaced only after
    // all have succeeded, so on failure the caller still holds its input.
    bool ok = EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &n, data->data(), static_cast<int>(data->size())) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return false;
    out.resize(static_cast<size_t>(n + tail));
    *data = out;
    return true;
}

// Maps a relay letter to its area, or to -1, which read_words and write_words turn into a refusal.
// The letter 'L' is also known to data_area but selects a different area there, so the two
// functions can't be merged.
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

// The last address is inclusive: device_answer refuses a word range whose end lies above it. The
// setters and getters of this class don't consult it.
void Simulator::set_area_last(Area a, long long last) {
    std::lock_guard<std::mutex> lk(mu_);
    area_last_[a] = last;
}

void Simulator::set_word(Area a, uint32_t addr, uint16_t v) {
    std::lock_guard<std::mutex> lk(mu_);
    words_[a][addr] = v;
}
// A word not yet stored starts as 0, because operator[] creates it. The cast back to 16 bits drops
// higher bits, so bit has to be 0 to 15 to have an effect.
void Simulator::set_word_bit(Area a, uint32_t addr, int bit, bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    uint16_t& w = words_[a][addr];
    w = static_cast<uint16_t>(on ? w | (1u << bit) : w & ~(1u << bit));
}
uint16_t Simulator::get_word(Area a, uint32_t addr) const {
    std::lock_guard<std::mutex> lk(mu_);
    // Looks the word up with find, not operator[], so a read adds no entry to the map; a word that
    // was not written reads as 0.
    auto it = words_[a].find(addr);
    return it == words_[a].end() ? 0 : it->second;
}
// Bits are numbered through the whole area, 16 to a word: bit address 35 is word 2 (35 / 16), bit
// 3 (35 % 16).
void Simulator::set_bit(Area a, uint32_t bit_addr, bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    uint16_t& w = words_[a][bit_addr / 16];
    uint16_t m = static_cast<uint16_t>(1u << (bit_addr % 16));
    w = on ? (w | m) : (w & ~m);
}
// Takes no lock itself, since get_word locks mu_ and a std::mutex can't be locked twice by one
// thread.
bool Simulator::get_bit(Area a, uint32_t bit_addr) const {
    return (get_word(a, bit_addr / 16) >> (bit_addr % 16)) & 1;
}
void Simulator::set_status(const std::string& hex16) {
    std::lock_guard<std::mutex> lk(mu_);
    status_ = hex16;
}

// Builds one complete frame. The block check covers the header, unit, kind and body; the '&' that
// announces more frames and the closing carriage return come after it and are not counted. With
// header '%', unit "01", kind '$' and body "RC" the check is 0x11, giving "%01$RC11" and the
// carriage return. A kind of 0 leaves that character out.
std::string Simulator::frame(const std::string& unit, char kind, const std::string& body, bool last, bool bad,
                             bool lower) {
    std::string f = std::string(1, head_) + unit;
    if (kind != 0) f += kind;
    f += body;
    uint8_t bcc = xor_of(f, f.size());
    // XOR with a nonzero constant can't give the same value back, so the check is certain to be
    // wrong: 0x11 becomes 0x4B.
    if (bad) bcc ^= 0x5A;
    f += hexstr(bcc, 2, lower);
    if (!last) f += '&';
    f += '\r';
    return f;
}

void Simulator::push_fault(const Fault& f) { script_.push(f); }

void Simulator::set_ext_status(const std::string& text) {
    std::lock_guard<std::mutex> lk(mu_);
    ext_status_ = text;
}
void Simulator::set_change_types(const std::string& text) {
    std::lock_guard<std::mutex> lk(mu_);
    change_types_ = text;
}
void Simulator::set_master_memory(uint8_t v) {
    std::lock_guard<std::mutex> lk(mu_);
    master_memory_ = v;
}
// The remainder maps a non-negative area to 0, 1 or 2, the same numbers transfer_command uses for
// its program commands. A negative area must not be passed, as % keeps the sign.
void Simulator::set_program(int area, const std::vector<uint8_t>& image) {
    std::lock_guard<std::mutex> lk(mu_);
    program_[area % 3] = image;
}
std::vector<uint8_t> Simulator::program(int area) const {
    std::lock_guard<std::mutex> lk(mu_);
    return program_[area % 3];
}
void Simulator::set_program_header(int area, std::vector<uint16_t> words) {
    std::lock_guard<std::mutex> lk(mu_);
    program_header_[area % 3] = std::move(words);
}
void Simulator::set_project(const std::vector<uint8_t>& image) {
    std::lock_guard<std::mutex> lk(mu_);
    project_ = image;
}
std::vector<uint8_t> Simulator::project() const {
    std::lock_guard<std::mutex> lk(mu_);
    return project_;
}
void Simulator::set_sysreg(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lk(mu_);
    sysreg_ = bytes;
}
void Simulator::set_general_memory(uint32_t addr, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lk(mu_);
    // Bytes that would lie beyond the end of the memory are dropped; the memory does not grow.
    // general_memory stops at the same limit, so it may return fewer than n bytes.
    for (size_t i = 0; i < bytes.size() && addr + i < genemem_.size(); ++i) genemem_[addr + i] = bytes[i];
}
std::vector<uint8_t> Simulator::general_memory(uint32_t addr, size_t n) const {
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n && addr + i < genemem_.size(); ++i) out.push_back(genemem_[addr + i]);
    return out;
}
void Simulator::set_password(uint8_t kind, const std::string& text, bool locked) {
    std::lock_guard<std::mutex> lk(mu_);
    pass_kind_ = kind;
    password_ = text;
    // Kind 0 stands for no password, so it can't be locked whatever the caller asks for.
    set_pass_locked(locked && kind != 0);
}
// Expects mu_ to be held by the caller. Only a real change counts: locking twice in a row raises
// the counter once. Lock changes go through here so that password_lock_changes stays right.
void Simulator::set_pass_locked(bool locked) {
    if (locked != pass_locked_) ++pass_lock_changes_;
    pass_locked_ = locked;
}
// The key must be 16 bytes long, or aes_ecb refuses it and the key request is answered with a
// format error. An empty vector brings the default key back.
void Simulator::set_challenge_key(const std::vector<uint8_t>& key16) {
    std::lock_guard<std::mutex> lk(mu_);
    challenge_key_ = key16;
}
void Simulator::set_session_key(const std::vector<uint8_t>& key16) {
    std::lock_guard<std::mutex> lk(mu_);
    session_key_ = key16;
}
void Simulator::set_setting_key(const std::vector<uint8_t>& key16) {
    std::lock_guard<std::mutex> lk(mu_);
    setting_key_ = key16;
}
uint8_t Simulator::password_kind() const {
    std::lock_guard<std::mutex> lk(mu_);
    return pass_kind_;
}
std::string Simulator::password_text() const {
    std::lock_guard<std::mutex> lk(mu_);
    return password_;
}
void Simulator::set_protect_open_count(uint8_t n) {
    std::lock_guard<std::mutex> lk(mu_);
    open_count_ = n;
}
void Simulator::set_read_protect(bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    read_protect_ = on;
}
bool Simulator::read_protect() const {
    std::lock_guard<std::mutex> lk(mu_);
    return read_protect_;
}

// Tells whether unlock command c carries the stored password in the form that belongs to
// pass_kind_; a command of another kind fails even if its text would match. Changes nothing:
// transfer_command opens the lock on true. Expects mu_ to be held.
bool Simulator::unlock_matches(const std::string& c) const {
    auto bytes_at = [&c](size_t pos, size_t n, std::vector<uint8_t>* out) {
        // The length must fit exactly, with nothing after the last pair: "15A" with 8 bytes is 3 +
        // 16 = 19 characters, "EX0015009" with 32 bytes is 9 + 64 = 73.
        if (c.size() != pos + 2 * n) return false;
        for (size_t i = 0; i < n; ++i) {
            long long b = num(c, pos + 2 * i, 2, 16);
            if (b < 0) return false;
            out->push_back(static_cast<uint8_t>(b));
        }
        return true;
    };
    std::vector<uint8_t> got;
    if (c.rfind("152", 0) == 0) return pass_kind_ == 4 && c.size() == 7 && c.substr(3) == password_;
    if (c.rfind("15A", 0) == 0) {
        return pass_kind_ == 8 && bytes_at(3, 8, &got) && std::string(got.begin(), got.end()) == password_;
    }
    if (c.rfind("EX0015009", 0) == 0) {
        const auto& key = session_key_.empty() ? default_session_key : session_key_;
        // The 32 bytes are deciphered in place with the session key, the one transfer_answer
        // handed out when the request was opened. Then they are compared with password_ as they
        // stand, including any zero bytes.
        return pass_kind_ == 0x32 && bytes_at(9, 32, &got) && aes_ecb(false, key, &got) &&
               std::string(got.begin(), got.end()) == password_;
    }
    return false;
}
// Answers the opening frame of a 32-byte password setting: the session key, enciphered with the
// setting key, as 32 hexadecimal digits without a kind character. transfer_answer calls it with
// mu_ held, after it has marked the request as open.
std::string Simulator::setting_key_answer(const std::string& unit, const Fault& f) {
    auto refuse = [&](int code) {
        return frame(unit, '!', hexstr(static_cast<uint32_t>(code), 2, f.lower_case), true, f.bad_check,
                     f.lower_case);
    };
    if (pass_locked_) {
        // Closes the request again, so later data frames are not collected for a setting that has
        // just been refused.
        in_open_ = false;
        return refuse(ERR_SET_REFUSED);
    }
    // Works on a copy, because aes_ecb overwrites its data and session_key_ is still needed to
    // decipher the password that follows.
    std::vector<uint8_t> k = session_key_.empty() ? default_session_key : session_key_;
    if (!aes_ecb(true, setting_key_.empty() ? default_setting_key : setting_key_, &k)) return refuse(ERR_FORMAT);
    std::string hex;
    for (uint8_t b : k) hex += hexstr(b, 2, f.lower_case);
    return frame(unit, 0, hex, true, f.bad_check, f.lower_case);
}

// Handles the commands that set or delete the password. Returns false, with *out untouched, when c
// is none of them, so that transfer_command goes on to its next handler; true means *out holds the
// answer, which may be an error. Expects mu_ to be held.
bool Simulator::password_setting(const std::string& c, const std::string& unit, const Fault& f, std::string* out) {
    const bool set4 = c.rfind("150", 0) == 0, set8 = c.rfind("158", 0) == 0, set32 = c.rfind("EX0015008", 0) == 0;
    const bool del = c == "151" || c == "159" || c == "EX0015001";
    if (!set4 && !set8 && !set32 && !del) return false;
    auto answer = [&](char kind, const std::string& body) {
        *out = frame(unit, kind, body, true, f.bad_check, f.lower_case);
        return true;
    };
    auto error = [&](int code) { return answer('!', hexstr(static_cast<uint32_t>(code), 2, f.lower_case)); };
    // A scripted error is answered before anything is stored, so the password and its lock stay as
    // they were.
    if (f.error_code >= 0) return error(f.error_code);
    const std::string echo = c.substr(0, 2);
    if (del) {
        // Deleting and setting are both refused while locked, but with different codes:
        // ERR_PROTECTED here, ERR_SET_REFUSED for a setting.
        if (pass_locked_) return error(ERR_PROTECTED);
        pass_kind_ = 0;
        password_.clear();
        return answer('$', echo);
    }
    if (pass_locked_) return error(ERR_SET_REFUSED);
    // Where the password starts and how many characters it takes: 4 plain digits, 8 bytes as 16
    // hexadecimal digits, or 32 bytes as 64. A 32-byte setting is thus 9 + 64 = 73 characters long
    // in total.
    const size_t pos = set32 ? 9 : 3;
    const size_t digits = set4 ? 4 : set8 ? 16 : 64;
    if (c.size() != pos + digits) return error(ERR_FORMAT);
    std::string text;
    if (set4) {
        text = c.substr(pos);
        for (char d : text) {
            if (d < '0' || d > '9') return error(ERR_FORMAT);
        }
    } else {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < digits; i += 2) {
            long long b = num(c, pos + i, 2, 16);
            if (b < 0) return error(ERR_FORMAT);
            bytes.push_back(static_cast<uint8_t>(b));
        }
        // The 32 bytes are two AES blocks and arrive enciphered with the session key. password_
        // keeps the deciphered bytes, which is what unlock_matches compares with.
        if (set32 && !aes_ecb(false, session_key_.empty() ? default_session_key : session_key_, &bytes)) {
            return error(ERR_FORMAT);
        }
        text.assign(bytes.begin(), bytes.end());
    }
    // Nothing has been stored up to this point, so a setting refused for its length or a bad digit
    // leaves the old password in force.
    pass_kind_ = set4 ? 4 : set8 ? 8 : 0x32;
    password_ = text;
    set_pass_locked(false);
    return answer('$', echo);
}

bool Simulator::password_locked() const {
    std::lock_guard<std::mutex> lk(mu_);
    return pass_locked_;
}
uint32_t Simulator::password_lock_changes() const {
    std::lock_guard<std::mutex> lk(mu_);
    return pass_lock_changes_;
}
bool Simulator::run_mode() const {
    std::lock_guard<std::mutex> lk(mu_);
    return run_;
}
void Simulator::set_run_mode(bool run) {
    std::lock_guard<std::mutex> lk(mu_);
    run_ = run;
}
void Simulator::set_frame_bytes(size_t n) {
    std::lock_guard<std::mutex> lk(mu_);
    // Zero is raised to 1 because frames_of steps through the data by a size derived from this
    // one; a step of zero would never reach the end.
    frame_bytes_ = n == 0 ? 1 : n;
}
void Simulator::set_answer_frame_bytes(size_t n) {
    std::lock_guard<std::mutex> lk(mu_);
    // Zero means no separate size for answers: frames_of then falls back on frame_bytes_.
    answer_frame_bytes_ = n;
}
void Simulator::set_line_speed(unsigned speed) {
    std::lock_guard<std::mutex> lk(mu_);
    // Compared as it is with the result of cfgetospeed, so it has to be a termios speed constant
    // such as B9600. Zero switches the comparison off.
    line_speed_ = speed;
}
std::vector<unsigned> Simulator::line_speeds() const {
    std::lock_guard<std::mutex> lk(mu_);
    return speeds_;
}
// handle() copies the hook and calls it after releasing mu_, so the hook may call methods of the
// simulator that lock.
void Simulator::on_silence(std::function<void()> hook) {
    std::lock_guard<std::mutex> lk(mu_);
    silence_hook_ = std::move(hook);
}

// An answer of several frames when the data is longer than the frame
// size: the first goes now, the others wait for continuation requests.
std::string Simulator::frames_of(const std::string& unit, const std::string& echo, const std::string& data,
                                 const Fault& f, size_t chunk) {
    // Sizes here count characters of data, not bytes. Example: with answer_frame_bytes_ 8, echo
    // "01" and 40 characters of data, chunk is 16 and first is 14, so the frames carry 14, 16 and
    // 10 characters. A chunk passed by the caller is used unchanged, with no room taken off for
    // the echo.
    size_t first = chunk;
    if (chunk == 0) {
        // Two hexadecimal digits stand for one byte, hence the factor 2.
        chunk = 2 * (answer_frame_bytes_ != 0 ? answer_frame_bytes_ : frame_bytes_);
        // With fixed-length frames the echo takes its room from the first one.
        first = answer_frame_bytes_ != 0 && chunk > echo.size() ? chunk - echo.size() : chunk;
    }
    if (data.size() <= first) return frame(unit, '$', echo + data, true, f.bad_check, f.lower_case);
    // The later frames are built now, with the header and the fault of the first request, and
    // transfer_answer only hands them out. They carry neither kind nor echo, and the one that
    // reaches the end of the data is marked as last.
    for (size_t p = first; p < data.size(); p += chunk) {
        pending_.push_back(frame(unit, 0, data.substr(p, chunk), p + chunk >= data.size(), f.bad_check, f.lower_case));
    }
    return frame(unit, '$', echo + data.substr(0, first), false, f.bad_check, f.lower_case);
}

// Handles requests of one or more frames and requests for further answer frames. Returns true when
// *out is final, where an empty *out means no answer; false leaves the request to answer_for,
// which tries it as a device command. mu_ is released on return, so answer_for can lock it again.
bool Simulator::transfer_answer(const std::string& req, const Fault& f, std::string* out) {
    std::lock_guard<std::mutex> lk(mu_);
    const size_t len = req.size();
    // An '&' before the carriage return says that more belongs to this request or, in a frame
    // without data, asks for the next answer frame. The index is valid because answer_for has
    // refused anything shorter than 6 characters.
    const bool more = req[len - 2] == '&';
    const size_t check = len - (more ? 4 : 3);  // position of the block check
    if (check < 3) return false;
    size_t hash = req.find('#');
    size_t w;
    // The place of '#' tells how wide the unit is: in "%01#" it is at 3, so two characters; in
    // "%001#" at 4, so three.
    if (hash == 3 || hash == 4) {
        w = hash - 1;
    } else if (in_open_) {
        // Data frames of an open request have no '#', so the width found in its first frame is
        // used.
        w = in_unit_w_;
    } else if (check - 1 == 2 || check - 1 == 3) {
        w = check - 1;  // a continuation request: header, unit, check
    } else {
        w = 2;  // data with no request open: refused below
    }
    if (w != 2 && w != 3) return false;
    std::string unit = req.substr(1, w);
    // The unit number in both widths, zero-filled: unit 7 is "07" and "007".
    char own2[3] = {static_cast<char>('0' + unit_ / 10 % 10), static_cast<char>('0' + unit_ % 10), 0};
    char own3[4] = {static_cast<char>('0' + unit_ / 100 % 10), own2[0], own2[1], 0};
    bool broadcast = unit == "EE" || unit == "EEE";
    // A frame for another unit is taken as dealt with and gets no answer. This comes before any
    // change to the open request or the waiting frames, which therefore survive it.
    if (!broadcast && unit != (w == 2 ? own2 : own3)) {
        *out = "";
        return true;
    }
    // Answers always carry a two-character unit.
    std::string reply_unit = broadcast ? "EE" : own2;
    auto error = [&](int code) {
        return frame(reply_unit, '!', hexstr(static_cast<uint32_t>(code), 2, f.lower_case), true, f.bad_check,
                     f.lower_case);
    };
    long long sent = num(req, check, 2, 16);
    // Also tested before any transfer state changes: a damaged frame costs an error answer, but
    // the request being collected and the frames still waiting are kept.
    if (sent < 0 || sent != xor_of(req, check)) {
        *out = error(ERR_CHECK);
        return true;
    }
    const std::string ack = frame(reply_unit, '$', "", true, f.bad_check, f.lower_case);
    if (hash == 1 + w) {
        std::string c = req.substr(hash + 1, check - hash - 1);
        // The first frame of a longer request: its text starts in_cmd_, later frames are appended,
        // and the command runs when a frame without '&' arrives. Answer frames left from before
        // are dropped.
        if (more) {
            pending_.clear();
            in_cmd_ = c;
            in_open_ = true;
            in_unit_w_ = w;
            *out = f.error_code >= 0 ? error(f.error_code) : ack;
            // The request stays open after this answer. The next frames append the enciphered
            // password to "EX0015009", and the joined text is what unlock_matches examines in the
            // end. "EX0015008" below works the same way and ends in password_setting.
            if (f.error_code < 0 && c == "EX0015009") {
                // The key request is answered by the session key itself,
                // enciphered with the challenge key, in a frame without '$'.
                std::vector<uint8_t> k = session_key_.empty() ? default_session_key : session_key_;
                if (!aes_ecb(true, challenge_key_.empty() ? default_challenge_key : challenge_key_, &k)) {
                    *out = error(ERR_FORMAT);
                    return true;
                }
                std::string hex;
                for (uint8_t b : k) hex += hexstr(b, 2, f.lower_case);
                *out = frame(reply_unit, 0, hex, true, f.bad_check, f.lower_case);
            }
            if (f.error_code < 0 && c == "EX0015008") *out = setting_key_answer(reply_unit, f);
            return true;
        }
        std::deque<std::string> keep;
        keep.swap(pending_);  // a new request ends an open answer
        in_open_ = false;     // and a request left open
        // False means the text is no transfer command; answer_for then passes it to device_answer.
        if (transfer_command(c, reply_unit, f, out)) return true;
        return false;
    }
    std::string data = req.substr(1 + w, check - 1 - w);
    if (in_open_) {
        in_cmd_ += data;
        if (more) {
            *out = f.error_code >= 0 ? error(f.error_code) : ack;
            return true;
        }
        // Closed before the command runs. A joined request may also be a device command, such as a
        // long register write, so device_answer gets whatever transfer_command doesn't know.
        in_open_ = false;
        if (!transfer_command(in_cmd_, reply_unit, f, out)) *out = device_answer(in_cmd_, reply_unit, f);
        return true;
    }
    // A frame with no data and '&' fetches the next waiting frame. On a scripted error the frame
    // stays at the front, so the same request can be repeated; a frame that was handed out is
    // removed and can't be fetched again.
    if (data.empty() && more) {
        if (f.error_code >= 0) {
            *out = error(f.error_code);
        } else if (pending_.empty()) {
            *out = error(ERR_FORMAT);
        } else {
            *out = pending_.front();
            pending_.pop_front();
        }
        return true;
    }
    *out = error(ERR_FORMAT);
    return true;
}

// Runs one complete command, already joined from its frames and stripped of header, unit and
// check. Returns false for a command that is not a transfer command, and true once *out is set.
// Expects mu_ to be held.
bool Simulator::transfer_command(const std::string& c, const std::string& unit, const Fault& f, std::string* out) {
    const bool lower = f.lower_case;
    auto error = [&](int code) {
        *out = frame(unit, '!', hexstr(static_cast<uint32_t>(code), 2, lower), true, f.bad_check, lower);
        return true;
    };
    auto ok = [&](const std::string& echo, const std::string& data) {
        *out = frames_of(unit, echo, data, f);
        return true;
    };
    auto hex_of = [&](const std::vector<uint8_t>& v, size_t from, size_t n) {
        std::string t;
        for (size_t i = from; i < from + n && i < v.size(); ++i) t += hexstr(v[i], 2, lower);
        return t;
    };
    // Hexadecimal byte pairs from pos to the end; false on a bad digit.
    auto bytes_of = [&](size_t pos, std::vector<uint8_t>* v) {
        // pos must not lie beyond the end of c, or the unsigned difference wraps; the callers have
        // matched a prefix or checked a length that ensures this. An odd number of digits is
        // refused.
        if ((c.size() - pos) % 2 != 0) return false;
        for (size_t p = pos; p < c.size(); p += 2) {
            long long b = num(c, p, 2, 16);
            if (b < 0) return false;
            v->push_back(static_cast<uint8_t>(b));
        }
        return true;
    };
    auto le_text = [&](uint16_t w) { return hexstr(w & 0xFF, 2, lower) + hexstr(w >> 8, 2, lower); };
    // Decides which commands belong here. A prefix added to the list needs a branch of its own
    // further down, before the general memory part, because that part takes whatever no earlier
    // branch has answered.
    auto is_transfer = [&] {
        for (const char* p : {"EX00RT", "RMP", "RMR", "TC", "1D4", "1D5", "SS0001", "152", "153", "15A", "15B",
                              "EX0015", "010", "EX0001", "020", "EX0002", "3A", "3B", "22", "23"}) {
            if (c.rfind(p, 0) == 0) return true;
        }
        return false;
    };
    // The password settings "150", "158", "151" and "159" are not in the list above, so they must
    // be tried first. monitor_command comes next because it has to see the mode and error clear
    // commands, which it usually passes on to the branches below.
    if (password_setting(c, unit, f, out)) return true;
    if (monitor_command(c, unit, f, out)) return true;
    if (!is_transfer()) return false;
    if (f.error_code >= 0) return error(f.error_code);

    if (c == "EX00RT00") {
        // Its mode byte (characters 8-9) follows the mode as the status
        // byte of "RT" does once mode changes from outside are allowed.
        std::string status = ext_status_;
        // Patches a copy, so ext_status_ keeps the text it was given. The byte is 81 in run mode
        // and 80 otherwise; a status shorter than 10 characters has no room for it and is left
        // alone.
        if (remote_ && status.size() >= 10) status.replace(8, 2, hexstr((run_ ? 0x01u : 0u) | 0x80u, 2, lower));
        return ok(c + status, "");
    }
    if (c == "EX00RT01") return ok(c + change_types_, "");
    if (c == "EX00RT20") {
        // Four bytes follow the echo: read protection, password kind, lock state and open count.
        // They are passed as part of the echo with no data, so frames_of puts them into a single
        // frame whatever frame size is set.
        return ok(c + (read_protect_ ? "01" : "00") + hexstr(pass_kind_, 2, lower) + (pass_locked_ ? "01" : "00") +
                      hexstr(open_count_, 2, lower),
                  "");
    }
    if (c == "EX00RT21") return ok(c + hexstr(master_memory_, 2, lower), "");
    if (c == "RMP" || c == "RMR") {
        run_ = c == "RMR";
        return ok("RM", "");
    }
    // The two hexadecimal digits are checked but not stored.
    if (c.rfind("TC", 0) == 0) return c.size() == 4 && num(c, 2, 2, 16) >= 0 ? ok("TC", "") : error(ERR_FORMAT);
    if (c == "1D5") return ok("1D", "");
    if (c == "1D4") return ok("1D", hex_of(sysreg_, 0, sysreg_.size()));
    if (c == "SS000100" || c == "SS0001FF") {
        // "00" at the end switches read protection on and "FF" switches it off. It stops the
        // program reads below; the program writes look only at the password lock.
        read_protect_ = c == "SS000100";
        return ok("SS", "");
    }
    if (c.rfind("152", 0) == 0 || c.rfind("15A", 0) == 0 || c.rfind("EX0015009", 0) == 0) {
        if (!unlock_matches(c)) return error(ERR_PROTECTED);
        set_pass_locked(false);
        return ok(c.substr(0, 2), "");
    }
    if (c == "153" || c == "15B" || c == "EX0015003") {
        // Without a password the command is still acknowledged, but nothing gets locked.
        set_pass_locked(pass_kind_ != 0);
        return ok(c.substr(0, 2), "");
    }
    // Program memory.
    int read_area = c == "010" ? 0 : c == "EX0001010" ? 1 : c == "EX0001020" ? 2 : -1;
    if (read_area >= 0) {
        if (pass_locked_ || read_protect_) return error(ERR_PROTECTED);
        std::vector<uint16_t> h = program_header_[read_area];
        // The header is cut or filled with zeros to one word for area 0 and three for the others,
        // so the echo has the same length whatever set_program_header was given.
        h.resize(read_area == 0 ? 1 : 3, 0);
        // Leaves out the character at position 6: "EX0001010" is echoed as "EX000110" and
        // "EX0001020" as "EX000120".
        std::string echo = read_area == 0 ? "01" : c.substr(0, 6) + c.substr(7, 2);
        for (uint16_t w : h) echo += le_text(w);
        const auto& img = program_[read_area];
        std::string data = hex_of(img, 0, img.size());
        // Lengthens the answer beyond the stored image with filler bytes, as the fault asks; the
        // image itself is not changed.
        for (size_t i = 0; i < f.extra_bytes; ++i) data += hexstr(0xEE, 2, lower);
        return ok(echo, data);
    }
    if (c == "EX0001000") {
        std::string data;
        // Two stored bytes, low byte first, become one word written with its most significant
        // digit first: 34 12 is sent as "1234". A single byte left at the end is not sent. The
        // loop tests i + 1 so that an empty project needs no special case.
        for (size_t i = 0; i + 1 < project_.size(); i += 2) {
            data += hexstr(static_cast<uint32_t>(project_[i] | project_[i + 1] << 8), 4, lower);
        }
        return ok("EX000100", data);
    }
    int write_area = c.rfind("020", 0) == 0 ? 0 : c.rfind("EX0002010", 0) == 0 ? 1 : c.rfind("EX0002020", 0) == 0 ? 2 : -1;
    if (write_area >= 0) {
        if (pass_locked_) return error(ERR_PROTECTED);
        std::vector<uint8_t> img;
        // The data starts after "020" (3 characters) or after "EX0002010" or "EX0002020" (9). The
        // whole image is replaced, and only once all digits have been read without error.
        if (!bytes_of(write_area == 0 ? 3 : 9, &img)) return error(ERR_FORMAT);
        program_[write_area] = img;
        return ok(write_area == 0 ? "02" : "EX0002", "");
    }
    if (c.rfind("EX0002000", 0) == 0) {
        if ((c.size() - 9) % 4 != 0) return error(ERR_FORMAT);
        std::vector<uint8_t> img;
        for (size_t p = 9; p < c.size(); p += 4) {
            long long w = num(c, p, 4, 16);
            if (w < 0) return error(ERR_FORMAT);
            // Low byte first, the order the project read above expects, so an image written here
            // reads back as the same text.
            img.push_back(static_cast<uint8_t>(w & 0xFF));
            img.push_back(static_cast<uint8_t>(w >> 8));
        }
        project_ = img;
        return ok("EX0002", "");
    }
    // Positioning configuration.
    if (c.rfind("22", 0) == 0 || c.rfind("23", 0) == 0) {
        if (c.size() < 18) return error(ERR_FORMAT);
        long long zs = num(c, 2, 8, 16), ze = num(c, 10, 8, 16);
        // The range includes both ends. A bad digit in ze gives -1, which is below any valid zs,
        // so the second test catches it too.
        if (zs < 0 || ze < zs || ze - zs >= static_cast<long long>(ZOR_CONFIG_WORDS)) return error(ERR_ADDRESS);
        std::map<uint32_t, uint16_t>& words = words_[AREA_22];
        if (c[1] == '2') {
            if (c.size() != 18) return error(ERR_FORMAT);
            std::string data;
            // The counter is wider than 32 bits, so a range that ends at 0xFFFFFFFF still comes to
            // an end. Words not yet stored are sent as 0.
            for (long long a = zs; a <= ze; ++a) {
                auto it = words.find(static_cast<uint32_t>(a));
                data += hexstr(it == words.end() ? 0 : it->second, 4, lower);
            }
            return ok("22", data);
        }
        // Fewer words than the range announces are accepted, more are not. This is looser than
        // write_words, which wants the exact number.
        if ((c.size() - 18) % 4 != 0 || static_cast<long long>((c.size() - 18) / 4) > ze - zs + 1) {
            return error(ERR_FORMAT);
        }
        for (size_t p = 18, a = static_cast<size_t>(zs); p < c.size(); p += 4, ++a) {
            long long w = num(c, p, 4, 16);
            if (w < 0) return error(ERR_FORMAT);
            words[static_cast<uint32_t>(a)] = static_cast<uint16_t>(w);
        }
        return ok("23", "");
    }
    // General memory.
    if (c.size() < 18) return error(ERR_FORMAT);
    long long s = num(c, 2, 8, 16), e = num(c, 10, 8, 16);
    // The end is inclusive and must lie inside the memory. The copy below relies on this together
    // with its own check of the data length.
    if (s < 0 || e < s || e >= static_cast<long long>(genemem_.size())) return error(ERR_ADDRESS);
    if (c.rfind("3A", 0) == 0) {
        if (c.size() != 18) return error(ERR_FORMAT);
        // Both ends count: 0x10 to 0x13 is 4 bytes, sent as 8 digits.
        std::string data = hex_of(genemem_, static_cast<size_t>(s), static_cast<size_t>(e - s + 1));
        for (size_t i = 0; i < f.extra_bytes; ++i) data += hexstr(0xEE, 2, lower);
        return ok("3A", data);
    }
    std::vector<uint8_t> data;
    if (!bytes_of(18, &data)) return error(ERR_FORMAT);
    // The data may stop short of e but not pass it: from address 16, four bytes reach 19.
    if (s + static_cast<long long>(data.size()) - 1 > e) return error(ERR_ADDRESS);
    std::copy(data.begin(), data.end(), genemem_.begin() + s);
    return ok("3B", "");
}
std::vector<uint16_t> Simulator::zor_config(uint32_t start, size_t n) const {
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<uint16_t> out;
    for (size_t i = 0; i < n; ++i) {
        auto it = words_[AREA_22].find(start + static_cast<uint32_t>(i));
        out.push_back(it == words_[AREA_22].end() ? 0 : it->second);
    }
    return out;
}
std::vector<std::string> Simulator::requests() const { return script_.requests(); }

// Entry point for one request: takes the next fault from the script, notes the line speed, and
// then stays silent, sends an overlong answer or lets answer_for work. In the first two cases the
// request is not carried out, so the simulated PLC keeps its state.
std::string Simulator::handle(const std::string& request, Fault* used) {
    Fault f = script_.next(request);
    if (used != nullptr) *used = f;
    bool wrong_speed = false;
    std::function<void()> hook;
    {
        // The block ends the lock before the hook and answer_for run. answer_for locks mu_ again,
        // so holding it across that call would deadlock.
        std::lock_guard<std::mutex> lk(mu_);
        termios t{};
        // Over TCP or UDP alone there is no terminal, pty_fd_ is negative, and neither the speed
        // record nor the speed check applies.
        if (pty_fd_ >= 0 && ::tcgetattr(pty_fd_, &t) == 0) {
            unsigned sp = static_cast<unsigned>(::cfgetospeed(&t));
            speeds_.push_back(sp);
            // At another speed the PLC sees only garbled characters.
            wrong_speed = line_speed_ != 0 && sp != line_speed_;
        }
        hook = silence_hook_;
    }
    if (f.silence || wrong_speed) {
        if (hook) hook();
        return "";
    }
    // 3000 characters with neither a block check nor a carriage return, so a reader waiting for
    // the end of the frame doesn't find one.
    if (f.overlong) return "%" + std::string(2999, '0');
    return f.garbage + answer_for(request, f);
}

// The answer to one request, or "" when it is not addressed to this unit.
std::string Simulator::answer_for(const std::string& req, const Fault& f) {
    // Six characters are the least a frame can have: header, two for the unit, two for the check,
    // and the carriage return.
    if (req.size() < 6 || (req[0] != '%' && req[0] != '<') || req.back() != '\r') return "";
    // Must be set before an answer is built, because frame() starts it with this character; a
    // request with '<' is thus answered with '<'.
    head_ = req[0];
    std::string transfer;
    if (transfer_answer(req, f, &transfer)) return transfer;
    // Nine characters leave room for a command of at least two, the part device_answer echoes.
    if (req.size() < 9 || req[3] != '#') return "";
    std::string unit = req.substr(1, 2);
    char own[3] = {static_cast<char>('0' + unit_ / 10 % 10), static_cast<char>('0' + unit_ % 10), 0};
    if (unit != own && unit != "EE") return "";

    auto error = [&](int code) { return frame(unit, '!', hexstr(static_cast<uint32_t>(code), 2, f.lower_case), true, f.bad_check, f.lower_case); };
    size_t n = req.size() - 3;  // characters before the check
    long long sent = num(req, n, 2, 16);
    if (sent < 0 || sent != xor_of(req, n)) return error(ERR_CHECK);
    // Locked only now, since transfer_answer above takes and releases mu_ itself and device_answer
    // expects it to be held.
    std::lock_guard<std::mutex> lk(mu_);
    return device_answer(req.substr(4, n - 4), unit, f);
}

// Carries out one register or contact command. c is the bare command text and mu_ must be held by
// the caller. Reads collect their text in data and report failure through ok; writes set err. Both
// meet at the end, where either an error frame or the echo with the data is built.
std::string Simulator::device_answer(const std::string& c, const std::string& unit, const Fault& f) {
    if (f.error_code >= 0) {
        return frame(unit, '!', hexstr(static_cast<uint32_t>(f.error_code), 2, f.lower_case), true, f.bad_check,
                     f.lower_case);
    }
    std::string data;  // answer data
    std::string cmd2 = c.substr(0, 2);
    bool lower = f.lower_case;

    auto read_words = [&](int area, long long s, long long e, bool msd) -> bool {
        // Refuses a missing area, an empty or reversed range and the -1 that num gives for bad
        // digits. Both ends count, so at most 2001 words are read at once.
        if (area < 0 || s < 0 || e < s || e - s > 2000 || e > area_last_[area]) return false;
        for (long long a = s; a <= e; ++a) {
            auto it = words_[area].find(static_cast<uint32_t>(a));
            data += word_text(it == words_[area].end() ? 0 : it->second, msd, lower);
        }
        return true;
    };
    // Returns 0 or the error code to send. The data must hold exactly the words of the range: a
    // "WD" command for two words is 13 + 2 * 4 = 21 characters long.
    auto write_words = [&](int area, long long s, long long e, size_t pos, bool msd) -> int {
        if (area < 0 || s < 0 || e < s || e > area_last_[area]) return ERR_ADDRESS;
        size_t count = static_cast<size_t>(e - s + 1);
        if (c.size() != pos + count * 4) return ERR_FORMAT;
        for (size_t i = 0; i < count; ++i) {
            long w = word_of(c, pos + 4 * i, msd);
            if (w < 0) return ERR_FORMAT;
            words_[area][static_cast<uint32_t>(s + static_cast<long long>(i))] = static_cast<uint16_t>(w);
        }
        return 0;
    };
    // Splits twelve characters into a start and an end that share their upper digits: two, two,
    // '0', three for the start, '0', three for the end. "01020010001F" gives 0x102010 to 0x10201F.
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
        // The && matters: s and e are not set when structured fails, and read_words must not see
        // them then.
        ok = structured(3, &s, &e) && read_words(AREA_37, s, e, false);
    } else if (c == "RT") {
        data = status_;
    } else if (c.rfind("RR0", 0) == 0 && c.size() == 9) {
        ok = read_words(AREA_RR, num(c, 3, 3, 10), num(c, 6, 3, 10), false);
    } else if (cmd2 == "22" && c.size() == 18) {
        ok = read_words(AREA_22, num(c, 2, 8, 16), num(c, 10, 8, 16), true);
    } else if (c.rfind("WCS", 0) == 0 && c.size() == 9) {
        int area = relay_area(c[3]);
        // Three decimal digits for the word, one hexadecimal digit for the bit and one for the
        // state: "WCSR001A1" switches on bit 10 of word 1 in area R.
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
    // Reads have no code of their own, so any failed read is reported as an address error.
    if (!ok) err = ERR_ADDRESS;
    if (err != 0) {
        return frame(unit, '!', hexstr(static_cast<uint32_t>(err), 2, lower), true, f.bad_check, lower);
    }
    // Several frames: the first carries the command, the others only data
    // and wait for continuation requests.
    const size_t per_frame = f.continuation != 0 ? f.continuation : register_frame_chars_;
    if (per_frame == 0 || data.size() <= per_frame) return frame(unit, '$', cmd2 + data, true, f.bad_check, lower);
    return frames_of(unit, cmd2, data, f, per_frame);
}

void Simulator::set_register_frame_chars(size_t n) {
    std::lock_guard<std::mutex> lk(mu_);
    register_frame_chars_ = n;
}

void Simulator::set_remote_mode(bool allowed) {
    std::lock_guard<std::mutex> lk(mu_);
    // Switching the permission off leaves the status text as it is, because put_status_byte
    // returns early then.
    remote_ = allowed;
    put_status_byte();
}
void Simulator::set_plc_error(bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    plc_error_ = on;
}
bool Simulator::plc_error() const {
    std::lock_guard<std::mutex> lk(mu_);
    return plc_error_;
}
int Simulator::error_clears() const {
    std::lock_guard<std::mutex> lk(mu_);
    return error_clears_;
}
std::vector<std::string> Simulator::forced_list() const {
    std::lock_guard<std::mutex> lk(mu_);
    return forced_list_;
}
std::string Simulator::forced_states() const {
    std::lock_guard<std::mutex> lk(mu_);
    return forced_states_;
}
// R9029 is word 902, bit 9, so its bit address is 902 * 16 + 9 = 14441. apply_forcing keeps it up
// to date.
bool Simulator::forcing() const { return get_bit(RELAY_R, 902 * 16 + 9); }
// Applies to the mode, error clear and forcing commands. Silence goes before the error code, and a
// negative code means no error.
void Simulator::set_monitor_answer(bool silent, int error_code) {
    std::lock_guard<std::mutex> lk(mu_);
    monitor_silent_ = silent;
    monitor_error_ = error_code;
}

// Called with mu_ held.
void Simulator::put_status_byte() {
    if (!remote_) return;
    // Fills a short status with '0' so that characters 6 and 7 exist to be replaced; a longer one
    // keeps its length.
    if (status_.size() < 8) status_.resize(8, '0');
    const unsigned b = (run_ ? 0x01u : 0u) | 0x80u;
    status_.replace(6, 2, hexstr(b, 2, false));
}

// Called with mu_ held: the listed devices take their forced states, and
// the forcing flag R9029 shows whether any is forced.
void Simulator::apply_forcing() {
    bool any = false;
    // Devices and states are paired by position, and the shorter list ends the loop, so surplus
    // states have no effect.
    for (size_t i = 0; i < forced_list_.size() && i < forced_states_.size(); ++i) {
        const char st = forced_states_[i];
        // Any other state, such as '2', leaves the device as it is and doesn't count as forced.
        if (st != '0' && st != '1') continue;
        any = true;
        const std::string& d = forced_list_[i];
        uint32_t bit_addr;
        int area;
        if (d[0] == 'T' || d[0] == 'C') {
            area = d[0] == 'T' ? CONTACT_T : CONTACT_C;
            // Timer and counter contacts have four decimal digits that are the bit address itself:
            // "T0020" is bit 20.
            bit_addr = static_cast<uint32_t>(num(d, 1, 4, 10));
        } else {
            area = d[0] == 'X' ? RELAY_X : d[0] == 'Y' ? RELAY_Y : d[0] == 'R' ? RELAY_R : RELAY_L;
            // Relays have three decimal digits for the word and one hexadecimal digit for the bit:
            // "R010A" is 10 * 16 + 10 = 170. num can't return -1 here, because monitor_command
            // refuses malformed devices before it stores the list.
            bit_addr = static_cast<uint32_t>(num(d, 1, 3, 10) * 16 + num(d, 4, 1, 16));
        }
        uint16_t& w = words_[area][bit_addr / 16];
        const uint16_t m = static_cast<uint16_t>(1u << (bit_addr % 16));
        w = st == '1' ? (w | m) : (w & ~m);
    }
    uint16_t& flag = words_[RELAY_R][902];
    // Written on each call, so clearing the list and calling this again is enough to switch the
    // flag off.
    flag = any ? (flag | (1u << 9)) : (flag & ~(1u << 9));
}

// Handles the forcing commands completely and returns true for them. For mode and error clear it
// returns false after updating the state, so that transfer_command writes the answer, unless
// silence or an error has been set for them. Expects mu_ to be held.
bool Simulator::monitor_command(const std::string& c, const std::string& unit, const Fault& f, std::string* out) {
    const bool lower = f.lower_case;
    auto error = [&](int code) {
        *out = frame(unit, '!', hexstr(static_cast<uint32_t>(code), 2, lower), true, f.bad_check, lower);
        return true;
    };
    const bool mode_or_clear = c == "RMP" || c == "RMR" || c == "1D5";
    const bool forced = c == "19" || c.rfind("17", 0) == 0 || c.rfind("18", 0) == 0;
    if ((mode_or_clear || forced) && monitor_silent_) {
        *out = "";
        return true;
    }
    if ((mode_or_clear || forced) && monitor_error_ >= 0) return error(monitor_error_);
    // Mode and error clear are answered by the transfer commands; only
    // their effect on the monitor's state is kept here.
    if (mode_or_clear) {
        // transfer_command will answer with the scripted error, so the mode, the error flag and
        // the counter must stay unchanged.
        if (f.error_code >= 0) return false;
        if (c == "1D5") {
            plc_error_ = false;
            ++error_clears_;
        } else {
            // The mode is set first, because put_status_byte derives the status byte from run_.
            run_ = c == "RMR";
            put_status_byte();
        }
        return false;
    }
    if (!forced) return false;
    if (f.error_code >= 0) return error(f.error_code);
    if (c == "19") {
        // The list must be empty before apply_forcing runs, so that it finds nothing forced and
        // clears R9029. The devices keep the values they were last forced to.
        forced_list_.clear();
        forced_states_.clear();
        apply_forcing();
        *out = frames_of(unit, "19", "", f);
        return true;
    }
    if (c[1] == '7') {
        // A device takes five characters and at most 16 are allowed, the number of states that the
        // "18" command carries.
        if ((c.size() - 2) % 5 != 0 || (c.size() - 2) / 5 > 16) return error(ERR_FORMAT);
        std::vector<std::string> list;
        for (size_t p = 2; p < c.size(); p += 5) {
            const std::string d = c.substr(p, 5);
            const bool bit_word = d[0] == 'X' || d[0] == 'Y' || d[0] == 'R' || d[0] == 'L';
            const bool contact = d[0] == 'T' || d[0] == 'C';
            if (!bit_word && !contact) return error(ERR_FORMAT);
            if (contact ? num(d, 1, 4, 10) < 0 : num(d, 1, 3, 10) < 0 || num(d, 4, 1, 16) < 0) return error(ERR_FORMAT);
            list.push_back(d);
        }
        // Stored only after all devices have passed, so a refused command leaves the old list. The
        // new list takes effect with the next "18", which calls apply_forcing.
        forced_list_ = list;
        *out = frames_of(unit, "17", "", f);
        return true;
    }
    // Sixteen states are required even when fewer devices are listed.
    if (c.size() != 2 + 16 || c.find_first_not_of("012", 2) != std::string::npos) return error(ERR_FORMAT);
    forced_states_ = c.substr(2);
    apply_forcing();
    *out = frames_of(unit, "18", "", f);
    return true;
}

// handle() fills f before any of its early returns, so the delay and split of the scripted fault
// also reach the server with an empty or overlong answer.
plcsim::Reply Simulator::reply(const std::string& request) {
    Fault f;
    std::string ans = handle(request, &f);
    return plcsim::Reply{ans, f.delay_ms, f.split};
}

int Simulator::open_pty(std::string* slave_path) {
    int m = server_.open_pty(slave_path, true, false);
    std::lock_guard<std::mutex> lk(mu_);
    // Kept only on success, so that handle() can ask the terminal for the speed the other side has
    // set; on failure the negative result just goes back to the caller.
    if (m >= 0) pty_fd_ = m;
    return m;
}
int Simulator::listen_tcp(uint16_t* port, uint32_t addr) { return server_.listen_tcp(port, addr); }
int Simulator::listen_udp(uint16_t* port, uint32_t addr) { return server_.listen_udp(port, 4096, addr); }
void Simulator::stop() { server_.stop(); }

}  // namespace zbsim
