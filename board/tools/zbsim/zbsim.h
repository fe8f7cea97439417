// A ZB PLC simulator for tests and for running the panel by hand: it keeps
// a device memory per area, answers ZANTOCOL requests (with block check,
// error answers and '&' continuation frames), and can be told to misbehave
// for the next answers. It serves a pseudo-terminal, a TCP or a UDP port.
//
// Written from the protocol as the panel's documentation describes it, and
// independently of the panel's own driver code.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plcsim.h"

namespace zbsim {

// Device areas, by the command that reaches them.
enum Area : int {
    RELAY_X, RELAY_Y, RELAY_R, RELAY_L,  // "RCC"/"WCC" words, "RCS"/"WCS" bits
    CONTACT_T, CONTACT_C,                // "RCS" contacts
    DATA_D, DATA_L, DATA_F,              // "RD"/"WD"
    AREA_S,                              // "RS"/"WS"
    AREA_K,                              // "RK"/"WK"
    AREA_37,                             // "37F"/"38F", structured 28-bit address
    AREA_RR,                             // "RR0"/"WR0"
    AREA_22,                             // "22"/"23", 32-bit address
    AREA_COUNT
};

// Error codes this simulator answers with.
constexpr int ERR_CHECK = 0x40;    // block check wrong
constexpr int ERR_FORMAT = 0x41;   // request malformed
constexpr int ERR_COMMAND = 0x42;  // command not known
constexpr int ERR_ADDRESS = 0x61;  // address or count out of range
constexpr int ERR_PROTECTED = 0x65;  // the program is protected by its password
constexpr int ERR_SET_REFUSED = 0x62;  // a locked password cannot be replaced

// Size of the general memory.
constexpr uint32_t GENERAL_MEMORY_BYTES = 0x10000;
constexpr uint32_t ZOR_CONFIG_WORDS = 2000;

// What to do with the next answer (one entry per request, in order).
struct Fault {
    bool silence = false;       // no answer at all
    bool bad_check = false;     // answer with a wrong block check
    int error_code = -1;        // answer with this error code instead
    size_t split = 0;           // deliver the answer in pieces of this size
    std::string garbage;        // bytes sent before the answer
    bool overlong = false;      // '%' and 2999 more bytes without CR instead of the answer
    int delay_ms = 0;           // wait before answering
    size_t continuation = 0;    // data characters per answer frame; each further frame for a continuation request
    bool lower_case = false;    // hexadecimal digits in lower case
    size_t extra_bytes = 0;     // a transfer read answers this many bytes more than asked
};

class Simulator {
public:
    explicit Simulator(uint8_t unit = 1) : unit_(unit) {}
    ~Simulator();

    uint8_t unit() const { return unit_; }

    // Device memory (thread-safe).
    void set_word(Area a, uint32_t addr, uint16_t v);
    uint16_t get_word(Area a, uint32_t addr) const;
    // One bit of a word, changed in one step with respect to the panel's
    // writes (as a PLC program sets its own bit).
    void set_word_bit(Area a, uint32_t addr, int bit, bool on);
    void set_bit(Area a, uint32_t bit_addr, bool on);     // relay areas and contacts
    bool get_bit(Area a, uint32_t bit_addr) const;
    // Last word address of an area this PLC has (-1: none); reads and
    // writes reaching past it answer ERR_ADDRESS. Unlimited by default.
    void set_area_last(Area a, long long last);
    void set_status(const std::string& hex16);            // the data of an "RT" answer

    // Program-transfer side (ZANTOCOL extended requests). Every answer of
    // these is: header (that of the request), two-character unit, '$', an
    // echo of the command, then its data; a read longer than the frame
    // size goes in frames ending with '&', each further frame sent for a
    // continuation request (header, unit, check, '&'). A request that ends
    // with '&' is continued by data frames; each is acknowledged with an
    // empty '$' answer and the last one carries out the whole request.
    // Any new '#' request ends an open multi-frame answer.
    //
    // Status ("#EX00RT00"): the answer's characters from position 12.
    void set_ext_status(const std::string& text);
    // Types the PLC can change to ("#EX00RT01"), characters from 12.
    void set_change_types(const std::string& text);
    // Master-memory byte of "#EX00RT21" (position 12-13).
    void set_master_memory(uint8_t v);
    // Program memory of an area (0, 1, 2) and the header words of its
    // first read answer: area 0 one word (the total, positions 6-9), areas
    // 1 and 2 three words (positions 12-23); low byte first on the line.
    void set_program(int area, const std::vector<uint8_t>& image);
    std::vector<uint8_t> program(int area) const;
    void set_program_header(int area, std::vector<uint16_t> words);
    // Project image ("#EX0001000"/"#EX0002000"; little-endian words).
    void set_project(const std::vector<uint8_t>& image);
    std::vector<uint8_t> project() const;
    // System-register header of "#1D4".
    void set_sysreg(const std::vector<uint8_t>& bytes);
    // Positioning configuration: n words from start of the 32-bit-addressed
    // area that "#22" reads and "#23" writes (addresses of eight hexadecimal
    // digits, at most ZOR_CONFIG_WORDS words a request; four digits per
    // word, most significant first).
    std::vector<uint16_t> zor_config(uint32_t start, size_t n) const;
    // General memory ("#3A"/"#3B"), GENERAL_MEMORY_BYTES bytes.
    void set_general_memory(uint32_t addr, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> general_memory(uint32_t addr, size_t n) const;
    // Program password: kind 0 none, 4 four digits, 8 eight characters,
    // 0x32 32 characters (`text` holds exactly those characters); while
    // locked, program reads and writes answer ERR_PROTECTED. Unlock: "#152"
    // and the 4 digits, "#15A" and the 16 hexadecimal digits of the 8
    // characters, or "#EX0015009" with '&' (answered, without '$', by the
    // 32 digits of the session key enciphered with the challenge key)
    // followed by a frame of the 64 digits of the 32 characters enciphered
    // with the session key. A wrong password answers ERR_PROTECTED. Lock:
    // "#153", "#15B" or "#EX0015003". AES-128 on whole blocks (ECB).
    void set_password(uint8_t kind, const std::string& text, bool locked);
    bool password_locked() const;
    // How many times the lock changed (locked to unlocked or back) since
    // the start: an unlock and a lock in quick succession are two changes.
    uint32_t password_lock_changes() const;
    void set_challenge_key(const std::vector<uint8_t>& key16);
    void set_session_key(const std::vector<uint8_t>& key16);
    // Setting a password: "#150" and 4 digits, "#158" and the 16 digits of
    // 8 characters, or "#EX0015008" with '&' (answered, without '$', by the
    // session key enciphered with the setting key) followed by a frame of
    // the 64 digits of the 32 characters enciphered with the session key.
    // The new password is unlocked; while one is locked, setting answers
    // ERR_SET_REFUSED. Deleting ("#151", "#159", "#EX0015001") needs it
    // unlocked (else ERR_PROTECTED) and leaves kind 0.
    void set_setting_key(const std::vector<uint8_t>& key16);
    uint8_t password_kind() const;
    std::string password_text() const;
    // Protect-open count of the "#EX00RT20" answer (positions 18-19): 0
    // means the PLC takes no unlock.
    void set_protect_open_count(uint8_t n);
    // Read protection ("#SS000100" sets, "#SS0001FF" releases): program
    // reads answer ERR_PROTECTED; "#EX00RT20" reports it at 12-13.
    void set_read_protect(bool on);
    bool read_protect() const;
    // RUN (true) or PROG mode, set by "#RMR"/"#RMP"; set_run_mode puts the
    // PLC in a mode as its own key switch does (a PLC found in PROG).
    bool run_mode() const;
    void set_run_mode(bool run);

    // The built-in monitor's commands. The status byte of the "RT" answer
    // (data characters 6-7) follows the mode once remote mode changes are
    // allowed: bit 0 RUN, bit 7 mode changes from outside allowed.
    void set_remote_mode(bool allowed);
    // A PLC error pending until "#1D5" clears it; how many clears came.
    void set_plc_error(bool on);
    bool plc_error() const;
    int error_clears() const;
    // Forced I/O: "#17" and 5-character devices ("X0010", "T0005", ...)
    // sets the list (at most 16), "#18" and 16 digits ('0' off, '1' on,
    // '2' free) forces the listed devices, "#19" releases all forcing.
    // While a listed device is forced the PLC's forcing flag R9029 is on.
    std::vector<std::string> forced_list() const;
    std::string forced_states() const;
    bool forcing() const;
    // The mode, error-clear and forced I/O commands get no answer (silent)
    // or an error answer with this code (-1: answered normally); device
    // reads and writes are not affected.
    void set_monitor_answer(bool silent, int error_code = -1);
    // Data bytes per answer frame of a multi-frame read.
    void set_frame_bytes(size_t n);
    // Data characters per answer frame of the register reads ("RCC",
    // "RD", "RS", "RK"; 0, the default: one frame whatever the length). A
    // longer answer goes in frames ending with '&', each further one sent
    // for a continuation request. A register write may come in several
    // frames too: the first with the command and '&', the others data
    // only; the last one carries out the whole write.
    void set_register_frame_chars(size_t n);
    // Answer frames of a fixed length instead, as the PLC sends them: the
    // command echo and the data of a frame together fill at most 2n
    // characters, so a first frame carries the data of n bytes less the
    // echo's and every later frame n bytes (0: set_frame_bytes rules).
    void set_answer_frame_bytes(size_t n);
    // Answers only while the line runs at this speed (B9600, ...); 0 any.
    // The speed of every request seen is logged (pseudo-terminal only).
    void set_line_speed(unsigned speed);
    std::vector<unsigned> line_speeds() const;
    // Called (on the serving thread) each time a request gets no answer.
    void on_silence(std::function<void()> hook);
    void push_fault(const Fault& f);
    std::vector<std::string> requests() const;            // every request seen, in order

    // One request text (with CR) to the answer bytes ("" = no answer).
    // The faults that change what is sent (not when) apply here too.
    std::string handle(const std::string& request, Fault* used = nullptr);

    // Transports. Each starts a serving thread; stop() ends them.
    int open_pty(std::string* slave_path);   // returns the master descriptor
    // 127.0.0.1 unless another IPv4 address (host order) is given; *port
    // 0 = any free port.
    int listen_tcp(uint16_t* port, uint32_t addr = 0x7F000001);
    int listen_udp(uint16_t* port, uint32_t addr = 0x7F000001);
    void stop();
    // Answers every request delay_ms after it came in, for the next for_ms
    // milliseconds (then on time again).
    void answer_late(int delay_ms, int for_ms) { server_.answer_late(delay_ms, for_ms); }

private:
    std::string answer_for(const std::string& req, const Fault& f);
    plcsim::Reply reply(const std::string& request);
    std::string frame(const std::string& unit, char kind, const std::string& body, bool last, bool bad, bool lower);
    // Program-transfer requests; true when `req` was one of them (answer
    // in *out, "" for none).
    bool transfer_answer(const std::string& req, const Fault& f, std::string* out);
    // The answer to one whole transfer command c (after '#').
    bool transfer_command(const std::string& c, const std::string& unit, const Fault& f, std::string* out);
    // chunk: data characters per frame, 0 for the transfer frame size.
    std::string frames_of(const std::string& unit, const std::string& echo, const std::string& data, const Fault& f,
                          size_t chunk = 0);
    // The answer to one whole device-memory command c (after '#'); mu_ held.
    std::string device_answer(const std::string& c, const std::string& unit, const Fault& f);
    // Unlock with the password part of an unlock command; true when right.
    bool unlock_matches(const std::string& c) const;
    // Password setting and deleting; true when `c` was one of them.
    bool password_setting(const std::string& c, const std::string& unit, const Fault& f, std::string* out);
    // The answer to the key request of a 32-character setting.
    std::string setting_key_answer(const std::string& unit, const Fault& f);
    // The monitor's own commands (forced I/O) and the state the mode and
    // error-clear commands change; true when `c` was answered here.
    bool monitor_command(const std::string& c, const std::string& unit, const Fault& f, std::string* out);
    void put_status_byte();
    void apply_forcing();

    uint8_t unit_;
    mutable std::mutex mu_;
    std::map<uint32_t, uint16_t> words_[AREA_COUNT];
    long long area_last_[AREA_COUNT] = {LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX,
                                        LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX, LLONG_MAX};
    std::string status_ = "0000000000000000";
    char head_ = '%';
    std::string ext_status_ = std::string(52, '0');
    std::string change_types_ = "0";
    uint8_t master_memory_ = 0xFF;
    std::vector<uint8_t> program_[3];
    std::vector<uint16_t> program_header_[3];
    std::vector<uint8_t> project_;
    std::vector<uint8_t> sysreg_;
    std::vector<uint8_t> genemem_ = std::vector<uint8_t>(GENERAL_MEMORY_BYTES, 0);
    uint8_t pass_kind_ = 0;
    std::string password_;
    bool pass_locked_ = false;
    uint32_t pass_lock_changes_ = 0;
    void set_pass_locked(bool locked);  // under mu_
    uint8_t open_count_ = 3;
    std::vector<uint8_t> challenge_key_;
    std::vector<uint8_t> session_key_;
    std::vector<uint8_t> setting_key_;
    bool run_ = true;
    bool remote_ = false;
    bool plc_error_ = false;
    int error_clears_ = 0;
    std::vector<std::string> forced_list_;
    std::string forced_states_;
    bool monitor_silent_ = false;
    int monitor_error_ = -1;
    bool read_protect_ = false;
    size_t frame_bytes_ = 256;
    size_t register_frame_chars_ = 0;
    size_t answer_frame_bytes_ = 0;
    std::deque<std::string> pending_;  // further frames of an open answer
    std::string in_cmd_;               // a request continued by data frames
    bool in_open_ = false;
    size_t in_unit_w_ = 2;
    unsigned line_speed_ = 0;
    int pty_fd_ = -1;
    std::vector<unsigned> speeds_;
    std::function<void()> silence_hook_;
    plcsim::FaultScript<Fault> script_;
    // Last member: its threads stop before anything they use goes.
    plcsim::Server server_{plcsim::StreamRule{'%', false, 4096, '<'},
                           [this](const std::string& r) { return reply(r); }};
};

}  // namespace zbsim
