// The threads of a process as the kernel lists them (/proc/<pid>/task):
// each one's name, the CPUs it may run on and how often it has slept, for
// tests of where the panel's threads run and how often they wake.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

struct TaskThread {
    pid_t tid = 0;
    cpu_set_t cpus{};
    long wakes = 0;  // voluntary context switches so far
};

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
        out.emplace(name, t);
    }
    return out;
}
