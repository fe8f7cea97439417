// Running a program built for the panel from a test: natively it runs as it
// is; in a cross build under the target's emulator (PANEL_TEST_EMULATOR, the
// emulator's command words separated by spaces).
#pragma once

#include <sstream>
#include <string>
#include <vector>

// The argument vector that runs `program` with `args`.
inline std::vector<std::string> emulated_command(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all;
    std::istringstream emulator(PANEL_TEST_EMULATOR);
    for (std::string word; emulator >> word;) all.push_back(word);
    all.push_back(program);
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// The null-terminated pointer array of an argument vector (for exec and
// spawn calls); valid while `words` lives unchanged.
inline std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}
