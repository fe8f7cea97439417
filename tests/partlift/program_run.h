// Runs a program built here (under the target's emulator in a cross build)
// and collects what it printed and how it ended. A program still running
// after the deadline is killed: a test sees a hang as a failure, never
// waits for ever.
#pragma once

#include "support/emulated.h"

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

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
