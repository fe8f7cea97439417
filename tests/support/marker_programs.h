// The PC's account programs (and kill) replaced by marker programs, for
// tests that prove the host board never runs them: each marker, when run,
// leaves "<marks>/<name>" and fails. The real programs are hidden in a
// child process's private mount namespace only; nothing of the PC changes.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The programs as a board's shell finds them.
inline const std::vector<std::string> account_programs = {"adduser", "deluser", "passwd", "kill"};

// A whole text file; "" when it cannot be read.
inline std::string marker_text_of(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct MarkerPrograms {
    std::string fakes;  // the marker programs
    std::string marks;  // what they leave when run

    // Makes the markers in the folder `dir`.
    void make(const std::string& dir) {
        namespace fs = std::filesystem;
        fakes = dir;
        marks = fakes + "/marks";
        fs::create_directories(marks);
        for (const std::string& name : account_programs) {
            const std::string path = fakes + "/" + name;
            std::ofstream out(path);
            out << "#!/bin/sh\necho \"$0 $*\" >> " << marks << "/" << name << "\nexit 1\n";
            out.close();
            fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        }
    }
    void remove() const {
        if (!fakes.empty()) std::filesystem::remove_all(fakes);
    }
    // "<name>: <what it was run with>" for each marker that ran.
    std::vector<std::string> left() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(marks))
            out.push_back(e.path().filename().string() + ": " + marker_text_of(e.path()));
        return out;
    }
    // The bind mounts that put each marker over the PC's program of its
    // name, made before a fork (the child then only makes system calls).
    std::vector<std::pair<std::string, std::string>> binds() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& name : account_programs)
            for (const char* dir : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"}) {
                const std::string real = std::string(dir) + "/" + name;
                struct stat st {};
                if (::lstat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.emplace_back(fakes + "/" + name, real);
            }
        return out;
    }
};

// In a forked child: a private mount namespace with the markers over the
// PC's programs. False when it cannot be made (the child must then run
// nothing).
inline bool hide_account_programs(const std::vector<std::pair<std::string, std::string>>& binds) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    for (const auto& [fake, real] : binds)
        if (::mount(fake.c_str(), real.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    return true;
}
