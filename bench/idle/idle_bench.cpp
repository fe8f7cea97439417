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
//
// The start of a panel (BM_StartPanelapp): panelapp of each model started
// with its start-up trace on a root that has run once before, read up to
// the trace line that opens the main loop, then stopped. At that line:
//   cpu_ms       CPU time of the whole process since its start (all its
//                threads), also the time reported
//   main_cpu_ms  the same for the main thread alone, which runs the start-up
//   peak_rss_mb  the process's peak resident memory so far (VmHWM), MiB
// Measured on the 8-core build machine under a load of about 35, mean of
// three repetitions of a default run, before and after start-up stopped
// filling the whole 40 MiB data image with 0xFF (it now sets the end mark
// and the erased fixed areas only; "before" is the same build with that
// fill put back):
//            cpu_ms before / after   peak_rss_mb before / after
//   QV310        932 / 160               49.4 / 10.4
//   QV320        757 / 154               50.1 / 11.0
//   QV350        991 / 180               53.8 / 14.8
// Peak memory is lower by the untouched 39 MiB of the image. The QV350 row
// of that table was measured with a smaller system-menu file than the one
// mkmenu now makes (14.7 MB for QV350, 1.8 MB for QV310 and 2.8 MB for
// QV320): read whole into a zero-filled buffer, that file made QV350 peak
// at 26.0 MiB and took more than half its start-up CPU. The menu file is
// now mapped read-only and only the pages the start touches are brought in.
// Same machine under a load of about 37, mean of three repetitions, before
// and after the mapping:
//            cpu_ms before / after   peak_rss_mb before / after
//   QV310         17.3 / 14.0             11.2 / 11.2
//   QV320         19.7 / 14.8             12.4 / 12.5
//   QV350         41.3 / 16.2             26.0 / 15.7
// (this machine is faster than the one of the first table).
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
#include <poll.h>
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

// Peak resident memory of process `pid` so far, KiB (-1 when unknown).
long peak_rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// Starts panelapp on `root` with its start-up trace on a pipe, waits (at
// most 60 s) for the line that opens the main loop and then reads the
// process's CPU seconds and peak memory; the process is stopped either way.
// false when the line did not come.
bool start_to_main_loop(const std::string& app, const std::string& root, double* cpu_s, double* main_s,
                        long* peak_kib) {
    int trace[2];
    if (pipe2(trace, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, trace[1], 2);
    std::vector<std::string> argv = {app, "--root", root, "--trace-startup"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, app.c_str(), &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(trace[1]);
    if (err != 0) {
        close(trace[0]);
        return false;
    }
    const std::string mark = "startup: main_loop\n";
    std::string text;
    bool reached = false;
    const double end = now_of(CLOCK_MONOTONIC) + 60;
    while (!reached) {
        const double left = end - now_of(CLOCK_MONOTONIC);
        pollfd p{trace[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, int(left * 1000) + 1) <= 0) break;
        char buf[4096];
        const ssize_t n = read(trace[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, size_t(n));
        reached = text.find(mark) != std::string::npos;
    }
    clockid_t clock{};
    if (reached && clock_getcpuclockid(pid, &clock) == 0) {
        *cpu_s = now_of(clock);
        *main_s = thread_cpu(pid, pid);
        *peak_kib = peak_rss_kib(pid);
    } else {
        reached = false;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(trace[0]);
    return reached && *peak_kib > 0;
}

void BM_StartPanelapp(benchmark::State& state, const std::string& model) {
    const std::string build = PANEL_BUILD_DIR;
    char tmpl[] = "/tmp/start-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string root = tmpl;
    const std::string app = build + "/" + model + "/panelapp";
    double cpu_s = 0, main_s = 0;
    long peak_kib = 0;
    // The first start of a new root sets up what a panel keeps; the starts
    // measured are the ones after it.
    if (!run({build + "/board/tools/mkroot", "--model", model, "--root", root})) {
        state.SkipWithError("mkroot failed");
    } else if (!start_to_main_loop(app, root, &cpu_s, &main_s, &peak_kib)) {
        state.SkipWithError("panelapp did not reach its main loop");
    } else {
        double cpu_ms = 0, main_ms = 0, peak_mb = 0;
        for (auto _ : state) {
            if (!start_to_main_loop(app, root, &cpu_s, &main_s, &peak_kib)) {
                state.SkipWithError("panelapp did not reach its main loop");
                break;
            }
            state.SetIterationTime(cpu_s);
            cpu_ms += cpu_s * 1e3;
            main_ms += main_s * 1e3;
            peak_mb += double(peak_kib) / 1024.0;
        }
        state.counters["cpu_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
        state.counters["main_cpu_ms"] = benchmark::Counter(main_ms, benchmark::Counter::kAvgIterations);
        state.counters["peak_rss_mb"] = benchmark::Counter(peak_mb, benchmark::Counter::kAvgIterations);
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
        benchmark::RegisterBenchmark((std::string("BM_StartPanelapp/") + model).c_str(), BM_StartPanelapp,
                                     std::string(model))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
