// The line hub: what one end writes reaches all others and echoes back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "line_hub.h"

using linktest::LineHub;

namespace {

int open_raw(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Reads until `want` bytes came or the line stays quiet for a while.
std::string read_some(int fd, size_t want, int quiet_ms = 2000) {
    std::string got;
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quiet_ms) <= 0) break;
        char b[256];
        const ssize_t n = ::read(fd, b, sizeof(b));
        if (n <= 0) break;
        got.append(b, static_cast<size_t>(n));
    }
    return got;
}

TEST(LineHub, EveryEndHearsEveryByteTheWriterToo) {
    LineHub hub;
    int fds[3];
    for (int& fd : fds) fd = open_raw(hub.create_end());
    hub.start();
    ASSERT_EQ(::write(fds[1], "?EETCP0201F0\n", 13), 13);
    for (int fd : fds) EXPECT_EQ(read_some(fd, 13), "?EETCP0201F0\n");
    EXPECT_EQ(hub.written_by(1), "?EETCP0201F0\n");
    EXPECT_EQ(hub.written_by(0), "");
    hub.stop();
    for (int fd : fds) ::close(fd);
}

// What one end wrote between two others' frames, in the order the bytes went
// on the line: each write is heard by the others before the next is made.
TEST(LineHub, WhatAnEndWroteBetweenTwoFramesOfOthers) {
    LineHub hub(false);
    int fds[3];
    for (int& fd : fds) fd = open_raw(hub.create_end());
    hub.start();
    auto say = [&](int from, const std::string& text) {
        ASSERT_EQ(::write(fds[from], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        for (int other = 0; other < 3; ++other) {
            if (other != from) {
                ASSERT_EQ(read_some(fds[other], text.size()), text);
            }
        }
    };
    say(1, "before");
    say(0, "fir");
    say(1, "-split-");  // the first frame is not whole yet
    say(0, "st\n");
    say(1, "inside");
    say(2, "done\n");
    say(1, "after");
    EXPECT_EQ(hub.written_between(1, {0, "first\n"}, {2, "done\n"}), "inside");
    EXPECT_EQ(hub.written_between(1, {0, "first\n"}, {2, "never"}), "insideafter");
    EXPECT_EQ(hub.written_between(1, {0, "never"}, {2, "done\n"}), "");
    hub.forget();
    EXPECT_EQ(hub.written_between(1, {0, "first\n"}, {2, "never"}), "");
    hub.stop();
    for (int fd : fds) ::close(fd);
}

TEST(LineHub, WithoutEchoTheWriterHearsNothingBack) {
    LineHub hub(false);
    const int a = open_raw(hub.create_end());
    // A terminal of someone else's, joined by its path.
    LineHub other(false);
    const int b = open_raw(other.create_end());
    int end = -1;
    const std::string far = other.create_end(&end);
    ASSERT_GE(hub.attach(far), 0);
    other.start();
    hub.start();
    ASSERT_EQ(::write(a, "%01#RDD0010000100", 17), 17);
    EXPECT_EQ(read_some(b, 17), "%01#RDD0010000100");
    EXPECT_EQ(read_some(a, 1, 200), "");
    hub.stop();
    other.stop();
    ::close(a);
    ::close(b);
}

}  // namespace
