#include "board/board_exec.h"

#include "board/board_path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string_view>

extern char** environ;

namespace {
std::atomic<BOARD_RUNNER> runner{nullptr};
std::atomic<BOARD_WRITE_HOOK> write_hook{nullptr};
std::atomic<BOARD_INPUT_RUNNER> input_runner{nullptr};

// The real input runner. The input goes through a socket pair, not a pipe,
// so that a child that exits before reading it cannot raise SIGPIPE here.
int run_program_with_input(const std::vector<std::string>& argv, const std::string& input) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int sv[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sv[1]);
    if (err != 0) {
        ::close(sv[0]);
        errno = err;
        return -1;
    }
    size_t sent = 0;
    while (sent < input.size()) {
        ssize_t n = ::send(sv[0], input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(sv[0], SHUT_WR);
    ::close(sv[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
// The programs a host-board run may start: they work on files whose paths
// the caller mapped below the root (the firmware file's digest and
// archives) and touch nothing else of the PC.
constexpr std::array<std::string_view, 3> host_programs = {"md5sum", "tar", "tar_full"};

// Where the host board writes down the programs it does not run.
constexpr const char* host_program_record = "/run/programs";

bool runs_on_this_machine(const std::vector<std::string>& argv) {
    if (get_board_root().empty()) return true;
    return !argv.empty() && std::find(host_programs.begin(), host_programs.end(), argv[0]) != host_programs.end();
}

// On the host board every other program the board runs (the account
// programs adduser, deluser and passwd, kill, ...) would act on the PC
// itself: it is written to the root's record instead, one line a call,
// and counts as done. What it would have read on its standard input (a
// password) is never written, only its length.
int record_host_program(const std::vector<std::string>& argv, const std::string* input) {
    static std::mutex record_lock;
    std::lock_guard<std::mutex> hold(record_lock);
    make_board_dirs("/run");
    FILE* fp = std::fopen(board_path(host_program_record).c_str(), "a");
    if (fp == nullptr) return -1;
    for (size_t i = 0; i < argv.size(); ++i) std::fprintf(fp, "%s%s", i == 0 ? "" : " ", argv[i].c_str());
    if (input != nullptr) std::fprintf(fp, " < (%zu bytes of input, not recorded)", input->size());
    std::fputc('\n', fp);
    return std::fclose(fp) == 0 ? 0 : -1;
}
}  // namespace

int board_run_program(const std::vector<std::string>& argv, std::string* output) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipe_fd[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        output->clear();
        if (::pipe2(pipe_fd, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], 1);
    }
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) ::close(pipe_fd[1]);
    if (err != 0) {
        if (output != nullptr) ::close(pipe_fd[0]);
        errno = err;
        return -1;
    }
    if (output != nullptr) {
        char chunk[512];
        for (;;) {
            ssize_t n = ::read(pipe_fd[0], chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output->append(chunk, static_cast<size_t>(n));
        }
        ::close(pipe_fd[0]);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int board_run(const std::vector<std::string>& argv, std::string* output) {
    BOARD_RUNNER r = runner.load();
    if (r != nullptr) return r(argv, output);
    if (!runs_on_this_machine(argv)) {
        if (output != nullptr) output->clear();
        return record_host_program(argv, nullptr);
    }
    return board_run_program(argv, output);
}

BOARD_RUNNER board_set_runner(BOARD_RUNNER r) { return runner.exchange(r); }

int board_run_input(const std::vector<std::string>& argv, const std::string& input) {
    BOARD_INPUT_RUNNER r = input_runner.load();
    if (r != nullptr) return r(argv, input);
    if (!runs_on_this_machine(argv)) return record_host_program(argv, &input);
    return run_program_with_input(argv, input);
}

BOARD_INPUT_RUNNER board_set_input_runner(BOARD_INPUT_RUNNER r) { return input_runner.exchange(r); }

void board_set_write_hook(BOARD_WRITE_HOOK hook) { write_hook.store(hook); }

void board_before_write(const char* what) {
    BOARD_WRITE_HOOK hook = write_hook.load();
    if (hook != nullptr) hook(what);
}
