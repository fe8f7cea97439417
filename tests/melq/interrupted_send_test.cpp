// Every serial plug-in writes a telegram again, whole, when a signal
// interrupts its write before any byte went out: the panel's signals (a
// stop, a child program's end) reach the port threads too, and must not
// fail a request. Real time and real signals on purpose: what is checked is
// how a blocked write meets a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "drvsupport/drv_plugin.h"

namespace {

void on_signal(int) {}

// A pseudo-terminal pair whose panel end is raw and holds as many bytes as
// the line takes: a further write there waits for the other end to read.
struct FullLine {
    int master = -1;
    int slave = -1;
    size_t filled = 0;

    FullLine() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
        fcntl(slave, F_SETFL, O_NONBLOCK);
        const std::string junk(256, 'x');
        for (ssize_t n; (n = write(slave, junk.data(), junk.size())) > 0;) filled += static_cast<size_t>(n);
        fcntl(slave, F_SETFL, 0);
    }
    ~FullLine() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    // Everything the line holds, read from the other end until `want`
    // bytes came or nothing more comes for 2 s.
    std::string drain(size_t want) const {
        std::string got;
        char buf[4096];
        while (got.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) break;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
};

class InterruptedSend : public ::testing::TestWithParam<const char*> {};

TEST_P(InterruptedSend, TheWholeTelegramGoesOutOnceTheLineTakesIt) {
    DrvPlugin plugin(GetParam());
    ASSERT_NE(plugin.drv, nullptr);
    auto* send = plugin.sym<void(int, PLC_PACKET*)>("plc_drv_send");
    ASSERT_NE(send, nullptr);
    FullLine line;
    ASSERT_GE(line.slave, 0);
    ASSERT_GT(line.filled, 0u);

    struct sigaction sa {}, old {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the write returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

    const std::string telegram = "@00RD0100000151*\r";
    TestPacket tp;
    tp.set_send(telegram);
    std::atomic<bool> done{false};
    testing::internal::CaptureStdout();
    std::thread sender([&] {
        send(line.slave, &tp.pkt);
        done = true;
    });
    // Signals while the write waits for room on the line.
    for (int i = 0; i < 20 && !done; ++i) {
        pthread_kill(sender.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string got = line.drain(line.filled + telegram.size());
    sender.join();
    const std::string printed = testing::internal::GetCapturedStdout();
    sigaction(SIGUSR1, &old, nullptr);

    ASSERT_EQ(got.size(), line.filled + telegram.size()) << printed;
    EXPECT_EQ(got.substr(line.filled), telegram);
    EXPECT_EQ(printed.find("write()"), std::string::npos) << printed;
}

INSTANTIATE_TEST_SUITE_P(Plugins, InterruptedSend, ::testing::Values("zb", "zb7", "melq", "omron"));

}  // namespace
