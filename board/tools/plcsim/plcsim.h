// What the PLC simulators share: digit helpers, the script of faults and
// the request log, and the transports (a pseudo-terminal, a loopback TCP or
// UDP port) that cut requests out of the line and send the answers back.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plcsim {

// 0-15 for a hexadecimal digit of either case, -1 for anything else.
int hex_digit(char c);
// n digits in base 10 or 16 from pos; lower-case hexadecimal digits only
// when lower_ok. -1 when a digit is missing or not of the base.
long long parse_digits(const std::string& s, size_t pos, size_t n, int base, bool lower_ok);
// v as `digits` hexadecimal digits, most significant first.
std::string hex_digits(uint32_t v, int digits, bool lower);
void sleep_ms(int ms);
// A whole command-line number: base 16, or with base 0 decimal or
// hexadecimal after "0x". False for an empty text, any other character or
// a value above max.
bool parse_option_number(const std::string& s, int base, uint32_t max, uint32_t* v);

// The control input of a simulator run by hand (--control FIFO): lines
// "set <value as --set takes it>" written into a FIFO change devices while
// it serves. `apply` takes the text after "set " and says whether it was
// a valid value.
using SetValue = std::function<bool(const std::string& value)>;
// Lines "late MS SECONDS" make the simulator answer every request MS
// milliseconds after it came in, for the next SECONDS seconds (a PLC that
// answers later than the panel waits, then on time again); `late` takes
// the two numbers. A simulator without it refuses such lines.
using LateAnswer = std::function<void(int delay_ms, int for_ms)>;
// Makes the FIFO when nothing is at the path; anything else there (a file,
// a link) is refused, so that the simulator reads only its own FIFO. It is
// opened read-write, so that it never sees the end of input when a writer
// goes. Returns the descriptor, or -1 after a message naming `program`.
int open_control_fifo(const char* program, const std::string& path);
// Serves until *done is set (by a signal handler): waits for control lines
// on `control_fd` (-1: none) and applies each; a line taken is printed on
// standard output, one refused is named on standard error with the form
// `set_form` ("set D*:NUMBER=HEX"). With `each_turn`, that is also called
// every 50 ms (a simulator that reports its own changes).
void serve_until_done(const char* program, int control_fd, const volatile std::sig_atomic_t* done, const SetValue& apply,
                      const char* set_form, const std::function<void()>& each_turn = {}, const LateAnswer& late = {});

// The faults queued for the next answers (one per request, in order) and
// every request seen. Thread-safe.
template <class FAULT>
class FaultScript {
public:
    void push(const FAULT& f) {
        std::lock_guard<std::mutex> lk(mu_);
        faults_.push_back(f);
    }
    // Takes the fault of the next answer (none queued: no fault) and logs
    // the request it answers.
    FAULT next(const std::string& request) {
        std::lock_guard<std::mutex> lk(mu_);
        log_.push_back(request);
        if (faults_.empty()) return FAULT{};
        FAULT f = faults_.front();
        faults_.pop_front();
        return f;
    }
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lk(mu_);
        return log_;
    }

private:
    mutable std::mutex mu_;
    std::deque<FAULT> faults_;
    std::vector<std::string> log_;
};

// How requests are cut out of a byte stream: a request runs from its start
// character (line noise before it is skipped) to its end (CR, or CR LF).
struct StreamRule {
    char start;
    bool crlf;
    size_t buffer_max;  // bytes held without an end before they are dropped
    char start2 = 0;    // a second start character (0: none)
};

// The answer to one request and how it goes out.
struct Reply {
    std::string bytes;  // "" = no answer
    int delay_ms = 0;   // wait before answering
    size_t split = 0;   // deliver in pieces of this size (0 = at once)
};

// Serving threads over the transports; each transport opened starts one.
class Server {
public:
    using Handler = std::function<Reply(const std::string& request)>;
    Server(StreamRule rule, Handler handler) : rule_(rule), handler_(std::move(handler)) {}
    ~Server() { stop(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // A pseudo-terminal; returns the master descriptor. raw_slave sets the
    // slave side raw (CR and LF travel unchanged). With seven_bit a
    // character with bit 7 set cannot have been sent on the line: it counts
    // as a line error and the request it belongs to is dropped.
    int open_pty(std::string* slave_path, bool raw_slave, bool seven_bit);
    // 127.0.0.1 unless another IPv4 address (host order) is given; *port 0
    // = any free port, the port taken is written back.
    int listen_tcp(uint16_t* port, uint32_t addr = 0x7F000001);
    int listen_udp(uint16_t* port, size_t datagram_max, uint32_t addr = 0x7F000001);
    // Ends the serving threads and closes the transports; they can be
    // opened again afterwards.
    void stop();
    size_t line_errors() const { return line_errors_; }
    // From now on for for_ms milliseconds every answer goes out delay_ms
    // after its request came in, in the order of the requests; answers
    // already on their way keep their time. 0 for either: on time again.
    void answer_late(int delay_ms, int for_ms);

private:
    struct Due {
        std::chrono::steady_clock::time_point at;
        Reply reply;
    };
    // The delay of an answer to a request that comes in now (0 on time).
    int late_delay_now() const;
    // Sends the queued answers whose time has come; the milliseconds until
    // the next one (-1 none).
    int send_due(int fd, std::deque<Due>* due);
    void serve_stream(int fd, bool seven_bit);
    void serve_tcp(int lfd);
    void serve_udp(int fd, size_t datagram_max);
    void send_reply(int fd, const Reply& r);

    StreamRule rule_;
    Handler handler_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> line_errors_{0};
    std::atomic<int> late_ms_{0};
    std::atomic<int64_t> late_until_ns_{0};  // steady clock
    std::vector<std::thread> threads_;
    std::vector<int> fds_;
};

}  // namespace plcsim
