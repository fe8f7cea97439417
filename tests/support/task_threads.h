// The threads of a process as the kernel lists them (/proc/<pid>/task):
// each one's name, the CPUs it may run on, how often it has slept and the
// CPU time it has used, for tests of where the panel's threads run, how
// often they wake and what they cost.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

struct TaskThread {
    pid_t tid = 0;
    cpu_set_t cpus{};
    long wakes = 0;  // voluntary context switches so far
    long cpu_ticks = 0;  // user and system time so far, in clock ticks
};

// The user and system time of one thread so far, in clock ticks (fields 14
// and 15 of its stat line, after the name in parentheses); -1 when it has
// ended.
inline long thread_cpu_ticks(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));  // from field 3, the state
    std::string f;
    long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> f; ++n) {
        if (n == 14) utime = std::stol(f);
        if (n == 15) stime = std::stol(f);
    }
    return utime + stime;
}

// Clock ticks a second, for thread_cpu_ticks.
inline long cpu_ticks_per_second() { return ::sysconf(_SC_CLK_TCK); }

// The threads of `pid` by name; of threads sharing a name the first one
// listed is kept.
inline std::map<std::string, TaskThread> task_threads(pid_t pid) {
    std::map<std::string, TaskThread> out;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
        std::string name;
        std::ifstream(entry.path() / "comm") >> name;
        TaskThread t;
        t.tid = static_cast<pid_t>(std::stol(entry.path().filename().string()));
        CPU_ZERO(&t.cpus);
        if (sched_getaffinity(t.tid, sizeof t.cpus, &t.cpus) != 0) continue;  // ended meanwhile
        std::ifstream status(entry.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) t.wakes = std::stol(line.substr(24));
        t.cpu_ticks = thread_cpu_ticks(pid, t.tid);
        out.emplace(name, t);
    }
    return out;
}
