// CPU cost of an idle panel on the host board: a whole panelapp process of
// each model built (its main loop and every device thread: tick, port
// timer, touch sampling, power watch, the frame-buffer driver's stand-in,
// line graph), started on a fresh root from mkroot and left alone.
//
// After a settling time the process's own accounting is read at the start
// and the end of a window of wall time:
//   cpu_pct     CPU time of the whole process over wall time, in percent of
//               one core (clock_getcpuclockid of the process)
//   main_pct    the same for the main thread alone (its schedstat)
//   floor_pct   a thread of this benchmark that only sleeps to the next
//               whole millisecond and wakes, measured alone over a window
//               of the same length just before panelapp starts: what one
//               wake-up a millisecond costs on this machine now
//   threads     threads of the process
//   wakes_per_s voluntary context switches of all its threads per second
//               of the window: how often the process is woken
//   main_wakes_per_s   the same for the main thread alone
//   busy_threads       threads woken at least 500 times a second, the
//               ones a 1 ms duty keeps awake
//   tick_pct, touch_pct, power_pct, port_timer_pct   each device thread
//               alone (found by the name the host board gives it)
//   device_thread_cpus CPUs these four threads may run on together (1: the
//               host board keeps them on one CPU, as the panel's single
//               core does)
// Unpinned, the host board itself keeps the millisecond threads and the
// port-timer thread on one CPU (device_thread_cpus 1) and leaves the rest
// of the process on every CPU. Pin the benchmark with taskset to measure the whole process on one
// core as on the board; panelapp inherits the affinity.
#include "board/board_cpu.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kSettleSeconds = 3;
constexpr int kWindowSeconds = 10;

double now_of(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Runs a program to its end; true when it exited with 0.
bool run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Seconds of CPU the thread `tid` of process `pid` has had.
double thread_cpu(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long ns = 0;
    in >> ns;
    return double(ns) * 1e-9;
}

// Voluntary context switches of the thread `tid` of process `pid`.
long thread_wakes(pid_t pid, pid_t tid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::strtol(line.c_str() + 24, nullptr, 10);
    return 0;
}

// Voluntary context switches of every thread of process `pid`, by thread.
std::map<pid_t, long> wakes_by_thread(pid_t pid) {
    std::map<pid_t, long> wakes;
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (d == nullptr) return wakes;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') {
            const pid_t tid = pid_t(std::strtol(e->d_name, nullptr, 10));
            wakes[tid] = thread_wakes(pid, tid);
        }
    closedir(d);
    return wakes;
}

// Thread ids of process `pid` by thread name (the first of a name).
std::map<std::string, pid_t> threads_by_name(pid_t pid) {
    std::map<std::string, pid_t> out;
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (d == nullptr) return out;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') {
            std::string name;
            std::ifstream(std::string("/proc/") + std::to_string(pid) + "/task/" + e->d_name + "/comm") >> name;
            out.emplace(name, pid_t(std::strtol(e->d_name, nullptr, 10)));
        }
    closedir(d);
    return out;
}

int thread_count(pid_t pid) {
    DIR* d = opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (d == nullptr) return 0;
    int n = 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

// A thread that wakes on every whole millisecond and does nothing else.
class OneMsSleeper {
public:
    OneMsSleeper() : thread_([this] { loop(); }) {
        while (!ready_.load()) std::this_thread::yield();
    }
    ~OneMsSleeper() {
        stop_ = true;
        thread_.join();
    }
    double cpu() const { return now_of(clock_); }

private:
    void loop() {
        pthread_getcpuclockid(pthread_self(), &clock_);
        ready_ = true;
        while (!stop_.load()) {
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            t.tv_nsec = (t.tv_nsec / 1000000L + 1) * 1000000L;
            if (t.tv_nsec >= 1000000000L) {
                t.tv_sec += 1;
                t.tv_nsec -= 1000000000L;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
        }
    }
    clockid_t clock_{};
    std::atomic<bool> ready_{false}, stop_{false};
    std::thread thread_;
};

void BM_IdlePanelapp(benchmark::State& state, const std::string& model) {
    const std::string build = PANEL_BUILD_DIR;
    char tmpl[] = "/tmp/idle-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string root = tmpl;
    if (!run({build + "/board/tools/mkroot", "--model", model, "--root", root})) {
        state.SkipWithError("mkroot failed");
        return;
    }
    const std::string app = build + "/" + model + "/panelapp";
    for (auto _ : state) {
        double floor_pct = 0;
        {
            OneMsSleeper floor;
            const double wall0 = now_of(CLOCK_MONOTONIC), cpu0 = floor.cpu();
            sleep(kWindowSeconds);
            floor_pct = 100.0 * (floor.cpu() - cpu0) / (now_of(CLOCK_MONOTONIC) - wall0);
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> argv = {app, "--root", root, "--tool-port", "0"};
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        const int err = posix_spawn(&pid, app.c_str(), &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (err != 0) {
            state.SkipWithError("panelapp did not start");
            break;
        }
        clockid_t process_clock{};
        sleep(kSettleSeconds);
        if (waitpid(pid, nullptr, WNOHANG) != 0 || clock_getcpuclockid(pid, &process_clock) != 0) {
            state.SkipWithError("panelapp ended by itself");
            break;
        }
        const double wall0 = now_of(CLOCK_MONOTONIC), cpu0 = now_of(process_clock);
        const double main0 = thread_cpu(pid, pid);
        const std::map<pid_t, long> wakes0 = wakes_by_thread(pid);
        const std::map<std::string, pid_t> named = threads_by_name(pid);
        const std::pair<const char*, const char*> device_threads[] = {
            {BOARD_TICK_THREAD, "tick_pct"},
            {BOARD_TOUCH_THREAD, "touch_pct"},
            {BOARD_POWER_THREAD, "power_pct"},
            {BOARD_PORT_TIMER_THREAD, "port_timer_pct"}};
        std::map<std::string, double> ms_cpu0;
        for (const auto& [name, counter] : device_threads)
            if (named.count(name) != 0) ms_cpu0[name] = thread_cpu(pid, named.at(name));
        sleep(kWindowSeconds);
        const double wall1 = now_of(CLOCK_MONOTONIC), cpu1 = now_of(process_clock);
        const double main1 = thread_cpu(pid, pid);
        const std::map<pid_t, long> wakes1 = wakes_by_thread(pid);
        const int threads = thread_count(pid);
        std::map<std::string, double> ms_cpu1;
        cpu_set_t device_cpus;
        CPU_ZERO(&device_cpus);
        for (const auto& [name, counter] : device_threads) {
            if (named.count(name) == 0) continue;
            ms_cpu1[name] = thread_cpu(pid, named.at(name));
            cpu_set_t cpus;
            CPU_ZERO(&cpus);
            if (sched_getaffinity(named.at(name), sizeof cpus, &cpus) == 0) CPU_OR(&device_cpus, &device_cpus, &cpus);
        }
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        const double wall = wall1 - wall0;
        state.SetIterationTime(wall);
        state.counters["cpu_pct"] = 100.0 * (cpu1 - cpu0) / wall;
        state.counters["main_pct"] = 100.0 * (main1 - main0) / wall;
        state.counters["floor_pct"] = floor_pct;
        state.counters["threads"] = threads;
        double wakes = 0, main_wakes = 0;
        int busy = 0;
        for (const auto& [tid, n1] : wakes1) {
            const auto it = wakes0.find(tid);
            const double per_s = double(n1 - (it == wakes0.end() ? 0 : it->second)) / wall;
            wakes += per_s;
            if (tid == pid) main_wakes = per_s;
            if (per_s >= 500) ++busy;
        }
        state.counters["wakes_per_s"] = wakes;
        state.counters["main_wakes_per_s"] = main_wakes;
        state.counters["busy_threads"] = busy;
        for (const auto& [name, counter] : device_threads)
            if (ms_cpu0.count(name) != 0) state.counters[counter] = 100.0 * (ms_cpu1[name] - ms_cpu0[name]) / wall;
        state.counters["device_thread_cpus"] = CPU_COUNT(&device_cpus);
    }
    run({"/bin/rm", "-rf", root});
}

const bool registered = [] {
    for (const char* model : {"QV310", "QV320", "QV350"}) {
        const std::string app = std::string(PANEL_BUILD_DIR) + "/" + model + "/panelapp";
        if (access(app.c_str(), X_OK) != 0) continue;
        benchmark::RegisterBenchmark((std::string("BM_IdlePanelapp/") + model).c_str(), BM_IdlePanelapp,
                                     std::string(model))
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    return true;
}();

}  // namespace
