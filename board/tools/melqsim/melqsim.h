// A MELSEC Q compatible PLC simulator for tests and for running the panel
// by hand: it keeps bit and word device memory, answers MC protocol 4C
// frames in ASCII format 4 (batch read and write in word and bit units,
// with sum check, NAK error answers and the station number), and can be
// told to misbehave for the next answers. It serves a pseudo-terminal set
// to a given character format.
//
// Written from the protocol as the panel's documentation describes it, and
// independently of the panel's own driver code.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plcsim.h"

namespace melqsim {

// Error codes this simulator answers with.
constexpr uint16_t ERR_CHECK = 0x7E40;    // sum check wrong
constexpr uint16_t ERR_FORMAT = 0xC051;   // frame or field malformed
constexpr uint16_t ERR_COMMAND = 0xC059;  // command or subcommand not known
constexpr uint16_t ERR_DEVICE = 0x4031;   // device code, number or count out of range

// Character format of the line.
struct LineFormat {
    int data_bits = 8;  // 7 or 8
    char parity = 'O';  // 'N', 'O' or 'E'
};

// What to do with the next answer (one entry per request, in order).
struct Fault {
    bool silence = false;        // no answer at all
    bool bad_check = false;      // read answer with a wrong sum check
    bool lower_case_sum = false; // read answer's sum check in lower case
    bool lower_case = false;     // data digits in lower case
    int error_code = -1;         // NAK with this code instead
    size_t drop_words = 0;       // read answer with this many words fewer (right sum check)
    size_t split = 0;            // deliver the answer in pieces of this size
    std::string garbage;         // bytes sent before the answer
    bool no_end = false;         // STX and 2999 more characters without LF instead of the answer
    int delay_ms = 0;            // wait before answering
};

class Simulator {
public:
    explicit Simulator(uint8_t station = 0) : station_(station) {}
    ~Simulator();

    uint8_t station() const { return station_; }

    // Device memory (thread-safe). code is the two-character device code
    // ("D*", "X*", "SM", ...); bit devices hold bits, word devices words.
    static bool is_bit_device(const std::string& code);
    void set_word(const std::string& code, uint32_t number, uint16_t v);
    uint16_t get_word(const std::string& code, uint32_t number) const;
    void set_bit(const std::string& code, uint32_t number, bool on);
    bool get_bit(const std::string& code, uint32_t number) const;

    // Called with one line for every write request the simulator takes
    // ("write M*100 1: 1", "write D*100 2: 002A 0001": device, point count,
    // values, bits as 0/1 and words as 4 hexadecimal digits). It runs on
    // the serving thread and must not call back into the simulator.
    void on_write(std::function<void(const std::string&)> listener);

    void push_fault(const Fault& f);
    std::vector<std::string> requests() const;  // every request seen, in order
    size_t line_errors() const;                 // characters the line format cannot carry

    // One request (ENQ ... CR LF) to the answer bytes ("" = no answer).
    std::string handle(const std::string& request, Fault* used = nullptr);

    // Serves a pseudo-terminal whose slave side is set to fmt; returns the
    // master descriptor. stop() ends the serving thread.
    int open_pty(std::string* slave_path, LineFormat fmt = LineFormat{});
    void stop();
    // Answers every request delay_ms after it came in, for the next for_ms
    // milliseconds (then on time again).
    void answer_late(int delay_ms, int for_ms) { server_.answer_late(delay_ms, for_ms); }

private:
    std::string answer_for(const std::string& req, const Fault& f);
    plcsim::Reply reply(const std::string& request);

    uint8_t station_;
    mutable std::mutex mu_;
    std::map<std::string, std::map<uint32_t, uint16_t>> words_;
    std::map<std::string, std::map<uint32_t, bool>> bits_;
    plcsim::FaultScript<Fault> script_;
    std::function<void(const std::string&)> write_listener_;
    // Last member: its threads stop before anything they use goes.
    plcsim::Server server_{plcsim::StreamRule{'\x05', true, 4096},
                           [this](const std::string& r) { return reply(r); }};
};

}  // namespace melqsim
