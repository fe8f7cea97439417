// Outside programs of the firmware work (tar, md5sum) and the write hook of
// the update's storage.
//
// A program runs from an argument vector, never through a shell, so that a
// file name reaches it as one argument whatever it holds. Paths in the
// vector are host paths (board_path) chosen by the caller. Tests may put a
// runner of their own in place.
//
// On the host board (a root is set) only md5sum, tar and tar_full run:
// their file arguments lie below the root. Any other program (adduser,
// deluser, passwd, kill, ...) is not run on the PC: it is appended as one
// line to "/run/programs" in the root (with the length of its standard
// input, never the input) and counts as having succeeded.
//
// Every write that changes the eMMC device, a partition or an update work
// file announces itself to the write hook first; a test can end the process
// there to cut the power at exactly that write. Any thread.
#pragma once

#include <string>
#include <vector>

// Runs argv[0] (searched on PATH) with the arguments; its standard output
// goes into `output` when given, else to the panel's standard output. The
// exit status, or -1 when it could not run or was killed.
typedef int (*BOARD_RUNNER)(const std::vector<std::string>& argv, std::string* output);
int board_run(const std::vector<std::string>& argv, std::string* output);
// The runner that board_run uses (nullptr: the real one); the previous one.
BOARD_RUNNER board_set_runner(BOARD_RUNNER runner);
// The real runner, for a test's runner that passes calls on.
int board_run_program(const std::vector<std::string>& argv, std::string* output);

// Runs a program as board_run does, with `input` on its standard input
// (closed after it) and its output to the panel's. For secrets that must
// not appear in an argument vector (a password for passwd). Tests may put
// a runner of their own in place; it sees the argument vector and input.
typedef int (*BOARD_INPUT_RUNNER)(const std::vector<std::string>& argv, const std::string& input);
int board_run_input(const std::vector<std::string>& argv, const std::string& input);
BOARD_INPUT_RUNNER board_set_input_runner(BOARD_INPUT_RUNNER runner);

// Called before each write with a short name of what is written ("emmc",
// "boot loader", "active flag", "pending flag", "mkfs", "tar", "work file",
// "unlink").
typedef void (*BOARD_WRITE_HOOK)(const char* what);
void board_set_write_hook(BOARD_WRITE_HOOK hook);
void board_before_write(const char* what);
