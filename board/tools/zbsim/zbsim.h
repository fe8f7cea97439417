// A ZB PLC simulator for tests and for running the panel by hand: it keeps
// a device memory per area, answers ZANTOCOL requests (with block check,
// error answers and '&' continuation frames), and can be told to misbehave
// for the next answers. It serves a pseudo-terminal, a TCP or a UDP port.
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

// What to do with the next answer (one entry per request, in order).
struct Fault {
    bool silence = false;       // no answer at all
    bool bad_check = false;     // answer with a wrong block check
    int error_code = -1;        // answer with this error code instead
    size_t split = 0;           // deliver the answer in pieces of this size
    std::string garbage;        // bytes sent before the answer
    bool overlong = false;      // '%' and 2999 more bytes without CR instead of the answer
    int delay_ms = 0;           // wait before answering
    size_t continuation = 0;    // data characters per frame, '&' between frames
    bool lower_case = false;    // hexadecimal digits in lower case
};

class Simulator {
public:
    explicit Simulator(uint8_t unit = 1) : unit_(unit) {}
    ~Simulator();

    uint8_t unit() const { return unit_; }

    // Device memory (thread-safe).
    void set_word(Area a, uint32_t addr, uint16_t v);
    uint16_t get_word(Area a, uint32_t addr) const;
    void set_bit(Area a, uint32_t bit_addr, bool on);     // relay areas and contacts
    bool get_bit(Area a, uint32_t bit_addr) const;
    void set_status(const std::string& hex16);            // the data of an "RT" answer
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

private:
    std::string answer_for(const std::string& req, const Fault& f);
    plcsim::Reply reply(const std::string& request);
    std::string frame(const std::string& unit, char kind, const std::string& body, bool last, bool bad, bool lower);

    uint8_t unit_;
    mutable std::mutex mu_;
    std::map<uint32_t, uint16_t> words_[AREA_COUNT];
    std::string status_ = "0000000000000000";
    plcsim::FaultScript<Fault> script_;
    // Last member: its threads stop before anything they use goes.
    plcsim::Server server_{plcsim::StreamRule{'%', false, 4096},
                           [this](const std::string& r) { return reply(r); }};
};

}  // namespace zbsim
