// A ZB7 PLC simulator for tests and for running the panel by hand: it keeps
// a device memory per bank and device code, answers ZANTOCOL7 "MMRD" and
// "MMWT" requests (with CRC-16, error answers and '&' continuation frames),
// and can be told to misbehave for the next answers. It serves a
// pseudo-terminal, a TCP or a UDP port.
//
// Written from the protocol as the panel's documentation describes it, and
// independently of the panel's own driver code.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plcsim.h"

namespace zb7sim {

// Error codes this simulator answers with.
constexpr int ERR_CRC = 0x41;      // CRC field wrong
constexpr int ERR_FORMAT = 0x42;   // request malformed
constexpr int ERR_COMMAND = 0x43;  // command not known
constexpr int ERR_DEVICE = 0x50;   // device code not known, or the wrong size for it
constexpr int ERR_ADDRESS = 0x61;  // address or count out of range

// What to do with the next answer (one entry per request, in order).
struct Fault {
    bool silence = false;       // no answer at all
    bool bad_crc = false;       // answer with a wrong CRC field
    int error_code = -1;        // answer with this error code instead
    size_t split = 0;           // deliver the answer in pieces of this size
    std::string garbage;        // bytes sent before the answer
    bool overlong = false;      // '<' and 4999 more bytes without CR instead of the answer
    int delay_ms = 0;           // wait before answering
    size_t continuation = 0;    // data characters per frame, '&' before the CR of all but the last
    bool lower_case = false;    // hexadecimal digits (data and CRC) in lower case
};

// CRC-16 of the frame check: reflected polynomial 0x1021, initial value
// 0xFFFF, no final XOR (bit by bit).
uint16_t crc16(const std::string& s, size_t n);

// The width in bits (16 or 32) of the values of a data code ("DT", "TS",
// ...) in a bank ("G", "L205", "U03"); 0 when set_value holds none there
// (not a word or double-word code, or one the bank does not have).
int value_bits(const std::string& bank, const std::string& code);

class Simulator {
public:
    explicit Simulator(int station = 1) : station_(station) {}
    ~Simulator();

    int station() const { return station_; }

    // Device memory (thread-safe). A bank is "G", 'L' and three digits
    // ("L205") or 'U' and two digits ("U03"); a code is a data code of the
    // protocol ("WX", "DT", "TS", ...) or a contact code ("T0", "C0", "P0",
    // "E0"). Bit codes of word areas ("X0", "DN", ...) reach the bits of
    // their word area ("WX", "DT", ...).
    void set_value(const std::string& bank, const std::string& code, uint32_t addr, uint32_t v);
    uint32_t get_value(const std::string& bank, const std::string& code, uint32_t addr) const;
    // addr: for "T0", "C0", "E0" the contact's number; for every other bit
    // code the word number times 16 plus the bit.
    void set_bit(const std::string& bank, const std::string& code, uint32_t addr, bool on);
    bool get_bit(const std::string& bank, const std::string& code, uint32_t addr) const;
    void push_fault(const Fault& f);
    std::vector<std::string> requests() const;  // every request seen, in order

    // One request text (with CR) to the answer bytes ("" = no answer).
    // The faults that change what is sent (not when) apply here too.
    std::string handle(const std::string& request, Fault* used = nullptr);

    // Transports. Each starts a serving thread; stop() ends them.
    int open_pty(std::string* slave_path);  // returns the master descriptor
    int listen_tcp(uint16_t* port);         // 127.0.0.1, 0 = any free port
    int listen_udp(uint16_t* port);
    void stop();
    // Answers every request delay_ms after it came in, for the next for_ms
    // milliseconds (then on time again).
    void answer_late(int delay_ms, int for_ms) { server_.answer_late(delay_ms, for_ms); }

private:
    std::string answer_for(const std::string& req, const Fault& f);
    plcsim::Reply reply(const std::string& request);
    // Under mu_.
    uint32_t& cell(const std::string& bank, const std::string& code, uint32_t addr);
    uint32_t peek(const std::string& bank, const std::string& code, uint32_t addr) const;
    bool read_bit(const std::string& bank, const std::string& code, uint32_t addr) const;
    void write_bit(const std::string& bank, const std::string& code, uint32_t addr, bool on);

    int station_;
    mutable std::mutex mu_;
    std::map<std::string, std::map<uint32_t, uint32_t>> memory_;  // "bank/code" to address to value
    plcsim::FaultScript<Fault> script_;
    // Last member: its threads stop before anything they use goes.
    plcsim::Server server_{plcsim::StreamRule{'>', false, 8192},
                           [this](const std::string& r) { return reply(r); }};
};

}  // namespace zb7sim
