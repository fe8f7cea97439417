// Running the panel's programs (panelapp, panelsim, fbdump, mkroot, ...) as
// processes from a test: always an argument vector, never a shell, and in a
// cross build under the target's emulator (support/emulated.h).
#pragma once

#include "support/emulated.h"
#include "support/wait.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The pseudo-terminal a PLC simulator started with --pty says it serves
// ("... on /dev/pts/N" then a space or the line's end) in its log `log`;
// "" until that line is there whole.
inline std::string simulator_pty(const std::string& log) {
    const size_t at = log.find(" on /dev/");
    if (at == std::string::npos) return "";
    const size_t end = log.find_first_of(" \n", at + 4);
    return end == std::string::npos ? "" : log.substr(at + 4, end - at - 4);
}

// Starts `program` with `args`, its standard output and error appended to
// `log` ("/dev/null" drops them). The child's pid, or -1.
inline pid_t start_program(const std::string& program, const std::vector<std::string>& args,
                           const std::string& log = "/dev/null") {
    std::vector<std::string> all = emulated_command(program, args);
    std::vector<char*> argv = argv_of(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Starts `program` with `args`, its standard error into a pipe whose read
// end goes to *err_fd (the caller closes it). The child's pid, or -1.
inline pid_t start_program_piped(const std::string& program, const std::vector<std::string>& args, int* err_fd) {
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return -1;
    std::vector<std::string> all = emulated_command(program, args);
    std::vector<char*> argv = argv_of(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, err_pipe[1]);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(err_pipe[1]);
    if (rc != 0) {
        close(err_pipe[0]);
        return -1;
    }
    *err_fd = err_pipe[0];
    return pid;
}

// Waits for a started program: its exit status, -1 when it did not exit
// by itself (a signal) or did not start.
inline int wait_program(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end and collects what it printed and how it
// ended. A program still running after the deadline is killed: a test sees
// a hang as a failure, never waits for ever.
struct ProgramRun {
    std::string out;
    std::string err;
    int status = -1;
    bool timed_out = false;
    // The exit status, or -1 when it did not exit.
    int exit_code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
};

inline ProgramRun run_program(const std::string& program, const std::vector<std::string>& args, int deadline_ms = 20000) {
    ProgramRun run;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0) return run;
    if (pipe(err_pipe) != 0) return run;
    std::vector<std::string> words = emulated_command(program, args);
    std::vector<char*> argv = argv_of(words);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    struct timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open_ends = 2;
    while (open_ends > 0) {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left = deadline_ms - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        if (left <= 0 || poll(fds, 2, int(left)) <= 0) {
            run.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[512];
            ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, size_t(n));
            } else {
                fds[i].fd = -1;
                --open_ends;
            }
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

// The arguments of a panelapp under test on `root`, then `extra`: its tool
// port's TCP end on a port the system chooses ("--tool-port 0"), so that
// panels of tests that ctest runs side by side never meet on one port;
// tool_port_of tells which port it got.
inline std::vector<std::string> panelapp_args(const std::string& root, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"--root", root, "--tool-port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// The TCP port on which the panelapp of `root` listens for the PC tool, as
// it writes it into "<root>/run/tool-port" once it listens; 0 when it did
// not within `ms`.
inline uint16_t tool_port_of(const std::string& root, int ms = 30000) {
    unsigned long port = 0;
    eventually(
        [&] {
            port = 0;
            std::ifstream in(root + "/run/tool-port");
            return in >> port && port > 0 && port <= 65535;
        },
        ms);
    return port <= 65535 ? static_cast<uint16_t>(port) : 0;
}

#ifdef PANEL_BUILD_DIR
// Suites that run panelapp are built with the build folder and model.
// The panelapp of the model under test.
inline std::string panelapp_path() { return std::string(PANEL_BUILD_DIR) + "/" + PANEL_MODEL_NAME + "/panelapp"; }

struct PanelRun {
    std::vector<std::string> steps;  // the start-up trace, "startup: " cut off
    std::string output;              // everything it wrote to standard error
    int status = -1;                 // as waitpid gives it
    bool reached_loop = false;
};

// Runs panelapp on `root` with the start-up trace and `extra` arguments.
// Once its main loop runs, `at_loop` (when given) is called with the
// running process, then `sig` ends it; a panelapp that ends by itself is
// waited for. Whatever happens, it is stopped after 30 s without output.
inline PanelRun run_panelapp(const std::string& root, int sig = SIGTERM, const std::vector<std::string>& extra = {},
                             const std::function<void(pid_t)>& at_loop = {}) {
    PanelRun run;
    std::vector<std::string> args = panelapp_args(root, {"--trace-startup"});
    args.insert(args.end(), extra.begin(), extra.end());
    int err_fd = -1;
    pid_t pid = start_program_piped(panelapp_path(), args, &err_fd);
    if (pid < 0) return run;
    std::string buf;
    for (;;) {
        struct pollfd p = {err_fd, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0) break;
        char chunk[512];
        ssize_t n = read(err_fd, chunk, sizeof chunk);
        if (n <= 0) break;
        run.output.append(chunk, size_t(n));
        buf.append(chunk, size_t(n));
        for (size_t nl; (nl = buf.find('\n')) != std::string::npos; buf.erase(0, nl + 1)) {
            std::string line = buf.substr(0, nl);
            if (line.rfind("startup: ", 0) != 0) continue;
            run.steps.push_back(line.substr(9));
            if (run.steps.back() == "main_loop" && !run.reached_loop) {
                run.reached_loop = true;
                if (at_loop) at_loop(pid);
                kill(pid, sig);
            }
        }
    }
    close(err_fd);
    if (!run.reached_loop) kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
    return run;
}
#endif
