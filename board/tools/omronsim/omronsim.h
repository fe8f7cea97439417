// An OMRON CS/CJ/CP style PLC simulator for tests and for running the panel
// by hand: it keeps the memory areas, answers Host Link frames ("@" unit
// ... FCS "*" CR) carrying FINS memory-area reads and writes ("FA" frames,
// "0101" and "0102") and the C-mode LR commands "RL" and "WL", and can be
// told to misbehave for the next answers. It serves a pseudo-terminal and,
// like the PLC's 7-bit serial port, treats a character with bit 7 set as
// a line error.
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

namespace omronsim {

// Memory areas. Word areas hold 16-bit words (IR 32-bit registers); the
// flag areas hold 0 or 1 per number.
enum Area : int {
    CIO, WR, HR, AR, DM, EM_CURRENT,
    TIMER_PV, COUNTER_PV,
    TIMER_FLAG, COUNTER_FLAG, TASK_FLAG,
    LR,
    IR,
    EM_BANK0,
    AREA_COUNT = EM_BANK0 + 25
};
inline Area em_bank(int n) { return static_cast<Area>(EM_BANK0 + n); }

// End codes this simulator answers with. FINS:
constexpr uint16_t FINS_ERR_COMMAND = 0x0401;  // command not supported
constexpr uint16_t FINS_ERR_FORMAT = 0x1001;   // command too long or too short
constexpr uint16_t FINS_ERR_AREA = 0x1101;     // no such memory area
constexpr uint16_t FINS_ERR_ADDRESS = 0x1103;  // address or bit position out of range
constexpr uint16_t FINS_ERR_DATA = 0x110C;     // data not valid for the area
// C-mode (and Host Link level):
constexpr int CMODE_ERR_FCS = 0x13;
constexpr int CMODE_ERR_FORMAT = 0x14;
constexpr int CMODE_ERR_RANGE = 0x15;
constexpr int CMODE_ERR_COMMAND = 0x16;

constexpr uint32_t LR_WORDS = 200;

// Character format of the line.
struct LineFormat {
    int data_bits = 7;  // 7 or 8
    char parity = 'E';  // 'N', 'O' or 'E'
};

// What to do with the next answer (one entry per request, in order).
struct Fault {
    bool silence = false;       // no answer at all
    bool bad_check = false;     // answer with a wrong FCS
    int error_code = -1;        // FINS end code, or C-mode end code, instead of the answer
    uint16_t endcode_flags = 0; // ORed into a normal FINS end code
    size_t drop_chars = 0;      // data characters left out (FCS right)
    size_t split = 0;           // deliver the answer in pieces of this size
    std::string garbage;        // bytes sent before the answer
    bool no_end = false;        // "@" and 2999 more characters without CR instead of the answer
    bool no_star = false;       // the character before CR is not "*"
    int delay_ms = 0;           // wait before answering
    bool lower_case = false;    // data digits in lower case
};

class Simulator {
public:
    explicit Simulator(uint8_t unit = 0) : unit_(unit) {}
    ~Simulator();

    uint8_t unit() const { return unit_; }

    // Memory (thread-safe). A counter's number is given without bit 15.
    void set_word(Area a, uint32_t addr, uint32_t v);
    uint32_t get_word(Area a, uint32_t addr) const;
    void set_bit(Area a, uint32_t word, int bit, bool on);
    bool get_bit(Area a, uint32_t word, int bit) const;

    void push_fault(const Fault& f);
    std::vector<std::string> requests() const;  // every request seen, in order
    size_t line_errors() const;

    // One request (with CR) to the answer bytes ("" = no answer).
    std::string handle(const std::string& request, Fault* used = nullptr);

    // Serves a pseudo-terminal with the PLC's port set to fmt; returns the
    // master descriptor. stop() ends the serving thread.
    int open_pty(std::string* slave_path, LineFormat fmt = LineFormat{});
    void stop();
    // Answers every request delay_ms after it came in, for the next for_ms
    // milliseconds (then on time again).
    void answer_late(int delay_ms, int for_ms) { server_.answer_late(delay_ms, for_ms); }

private:
    std::string answer_for(const std::string& req, const Fault& f);
    plcsim::Reply reply(const std::string& request);
    std::string fins(const std::string& req, const Fault& f, uint16_t* endcode);
    std::string cmode(const std::string& req, const std::string& cmd, const Fault& f, int* endcode);

    uint8_t unit_;
    mutable std::mutex mu_;
    std::map<uint32_t, uint32_t> mem_[AREA_COUNT];
    plcsim::FaultScript<Fault> script_;
    // Last member: its threads stop before anything they use goes.
    plcsim::Server server_{plcsim::StreamRule{'@', false, 4096},
                           [this](const std::string& r) { return reply(r); }};
};

}  // namespace omronsim
