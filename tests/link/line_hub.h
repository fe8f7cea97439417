// A two-wire line joining several pseudo-terminals: every byte one end
// writes reaches every other end and, as on a shared RS-485 pair, comes
// back to the writer too (unless the echo is turned off). Panels open the
// slave side of an end the hub creates; a simulator that serves its own
// pseudo-terminal is attached by its slave path.
//
// A pseudo-terminal has no line time: what three senders write in a
// millisecond would wait in a panel's input as one read, where a line at
// 115,200 baud brings it frame by frame. A panel's end is therefore fed a
// frame (up to its CR or LF) at a time, once the panel has read the one
// before and that frame's time on the line has passed. A panel that reads
// nothing for 20 ms (starting, stopped) gets all that waits at once, as
// its port would have kept it.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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
    // What end `who` wrote on the line after end `after.first` had written
    // all of `after.second` and before end `until.first` had written all of
    // `until.second` (or up to now when that never happened).
    std::string written_between(int who, const std::pair<int, std::string>& after,
                                const std::pair<int, std::string>& until) const;
    // The line since the last forget, a line of text per write: the
    // milliseconds since then, the writing end and its bytes.
    std::string timeline() const;
    // Drops what was recorded.
    void forget();

private:
    struct End {
        int fd = -1;        // what the hub reads and writes
        int keep = -1;      // the slave held open so the master never hangs up
        std::string log;
        std::string pending;  // bytes on their way to a panel's end
        std::chrono::steady_clock::time_point free_at{};  // its last frame's line time over
        std::chrono::steady_clock::time_point held_since{};  // bytes wait since, with nothing fed
    };
    // Feeds each panel's end its next frame when it is ready for it; true
    // while bytes are still on their way.
    bool deliver();
    void pump();

    bool echo_;
    std::vector<End> ends_;
    struct Write {
        int end;
        std::string bytes;
        std::chrono::steady_clock::time_point at;
    };
    // Every end's writes in the order they went on the line.
    std::vector<Write> line_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    mutable std::mutex lock_;
    std::atomic<bool> run_{false};
    std::thread thread_;
};

}  // namespace linktest
