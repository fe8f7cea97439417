// CPU cost of panelview beside an idle panel: panelapp (QV320, or the first
// model built) on a fresh root from mkroot, Xvfb as the display and
// panelview's window on it, all left alone. After a settling time the
// processes' own accounting is read at the start and the end of a window
// of wall time:
//   cpu_pct    CPU time of the whole panelview process over wall time, in
//              percent of one core (the target: at most 1)
//   xvfb_pct   the same for the X server (a window drawn again and again
//              would show here too)
//   panel_pct  the same for panelapp, for comparison
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kSettleSeconds = 3;
constexpr int kWindowSeconds = 10;

double seconds_of(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Starts a program with its output to `out` and the environment `env`
// (null: this one); its pid, or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& out, char** env = nullptr) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env != nullptr ? env : environ);
    posix_spawn_file_actions_destroy(&fa);
    return err == 0 ? pid : -1;
}

bool run(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv, "/dev/null");
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Processes {
    std::vector<pid_t> pids;
    ~Processes() {
        for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
            kill(*it, SIGTERM);
            waitpid(*it, nullptr, 0);
        }
    }
};

double cpu_of(pid_t pid) {
    clockid_t c{};
    return clock_getcpuclockid(pid, &c) == 0 ? seconds_of(c) : -1;
}

void BM_IdlePanelview(benchmark::State& state, const std::string& model) {
    const std::string build = PANEL_BUILD_DIR;
    char tmpl[] = "/tmp/panelview-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string root = tmpl;
    if (!run({build + "/board/tools/mkroot", "--model", model, "--root", root})) {
        state.SkipWithError("mkroot failed");
        return;
    }
    for (auto _ : state) {
        Processes p;
        // Xvfb picks a free display and writes its number, a line of its
        // own, to its output (beside complaints about displays in use).
        const std::string xlog = root + "/xvfb.out";
        p.pids.push_back(spawn({XVFB_PATH, "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, xlog));
        std::string display;
        for (int i = 0; i < 300 && display.empty(); ++i) {
            const std::string text = read_text(xlog);
            for (size_t at = 0, end; display.empty() && (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
                const std::string line = text.substr(at, end - at);
                if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) display = line;
            }
            if (display.empty()) usleep(100000);
        }
        if (display.empty()) {
            state.SkipWithError("Xvfb did not start");
            break;
        }
        p.pids.push_back(spawn({build + "/" + model + "/panelapp", "--root", root, "--tool-port", "0"}, "/dev/null"));
        std::vector<std::string> env_text;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env_text.emplace_back(*e);
        env_text.push_back("DISPLAY=:" + display);
        std::vector<char*> env;
        for (std::string& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        const pid_t view = spawn({PANELVIEW_PATH, "--root", root}, "/dev/null", env.data());
        p.pids.push_back(view);
        sleep(kSettleSeconds);
        if (view <= 0 || waitpid(view, nullptr, WNOHANG) != 0) {
            state.SkipWithError("panelview ended by itself");
            break;
        }
        const pid_t xvfb = p.pids[0], panel = p.pids[1];
        const double wall0 = seconds_of(CLOCK_MONOTONIC);
        const double v0 = cpu_of(view), x0 = cpu_of(xvfb), a0 = cpu_of(panel);
        sleep(kWindowSeconds);
        const double wall = seconds_of(CLOCK_MONOTONIC) - wall0;
        state.SetIterationTime(wall);
        state.counters["cpu_pct"] = 100.0 * (cpu_of(view) - v0) / wall;
        state.counters["xvfb_pct"] = 100.0 * (cpu_of(xvfb) - x0) / wall;
        state.counters["panel_pct"] = 100.0 * (cpu_of(panel) - a0) / wall;
    }
    run({"/bin/rm", "-rf", root});
}

const bool registered = [] {
    for (const char* model : {"QV320", "QV350", "QV310"}) {
        const std::string app = std::string(PANEL_BUILD_DIR) + "/" + model + "/panelapp";
        if (access(app.c_str(), X_OK) != 0) continue;
        benchmark::RegisterBenchmark((std::string("BM_IdlePanelview/") + model).c_str(), BM_IdlePanelview,
                                     std::string(model))
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
        break;
    }
    return true;
}();

}  // namespace
