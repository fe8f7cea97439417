// A two-wire line joining several pseudo-terminals: every byte one end
// writes reaches every other end and, as on a shared RS-485 pair, comes
// back to the writer too (unless the echo is turned off). Panels open the
// slave side of an end the hub creates; a simulator that serves its own
// pseudo-terminal is attached by its slave path.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace linktest {

class LineHub {
public:
    explicit LineHub(bool echo = true) : echo_(echo) {}
    ~LineHub();
    LineHub(const LineHub&) = delete;
    LineHub& operator=(const LineHub&) = delete;

    // A new end: the slave path a panel opens; its number in *end.
    std::string create_end(int* end = nullptr);
    // Joins an existing terminal (opened raw); its end number, -1 on failure.
    int attach(const std::string& path);
    // Starts and stops carrying bytes.
    void start();
    void stop();
    // Everything end `end` has written so far.
    std::string written_by(int end) const;
    // Drops what was recorded.
    void forget();

private:
    struct End {
        int fd = -1;        // what the hub reads and writes
        int keep = -1;      // the slave held open so the master never hangs up
        std::string log;
    };
    void pump();

    bool echo_;
    std::vector<End> ends_;
    mutable std::mutex lock_;
    std::atomic<bool> run_{false};
    std::thread thread_;
};

}  // namespace linktest
