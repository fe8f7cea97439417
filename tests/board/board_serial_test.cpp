// The serial ports' stand-in: with nothing at a node below the root, the
// panel's open makes a pseudo-terminal whose other end a tool takes at
// "<node>.peer"; bytes travel both ways, the settings and line errors are
// kept as for a simulator's terminal, and closing the port removes the link.
#include "board/board_path.h"
#include "board/board_serial.h"
#include "support/test_root.h"
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// What arrives on a descriptor within the wait.
std::string read_within(int fd, size_t want, int wait_ms = 2000) {
    std::string out;
    pollfd p{fd, POLLIN, 0};
    while (out.size() < want && poll(&p, 1, wait_ms) > 0) {
        char b[64];
        ssize_t n = read(fd, b, sizeof b);
        if (n <= 0) break;
        out.append(b, static_cast<size_t>(n));
    }
    return out;
}

class SerialStandIn : public RootTest {
protected:
    void SetUp() override { std::filesystem::create_directories(root.path("/dev")); }
};

}  // namespace

TEST_F(SerialStandIn, AMissingNodeGetsAPseudoTerminalWithAPeerForTools) {
    int fd = board_serial_open("/dev/ttymxc1", O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_FALSE(root.exists("/dev/ttymxc1"));  // the node stays the user's
    std::string peer_path = root.path(board_serial_peer_path("/dev/ttymxc1"));
    ASSERT_TRUE(std::filesystem::is_symlink(peer_path));
    int peer = open(peer_path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(peer, 0) << std::strerror(errno);

    ASSERT_EQ(write(peer, "\x02" "00RD\r", 6), 6);
    EXPECT_EQ(read_within(fd, 6), "\x02" "00RD\r");
    ASSERT_EQ(write(fd, "ANS\r\n", 5), 5);
    EXPECT_EQ(read_within(peer, 5), "ANS\r\n");  // raw: CR and LF unchanged

    // A tool that lets go does not hang the panel's line up.
    close(peer);
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0);

    termios t{};
    ASSERT_EQ(tcgetattr(fd, &t), 0);
    cfmakeraw(&t);
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    ASSERT_EQ(board_serial_tcsetattr(fd, TCSANOW, &t), 0);
    termios seen{};
    uint32_t baud = 0;
    ASSERT_TRUE(board_serial_get_line("/dev/ttymxc1", &seen, &baud));
    EXPECT_EQ(baud, 19200u);
    ASSERT_TRUE(board_serial_add_errors("/dev/ttymxc1", 2, 1));
    BOARD_SERIAL_ICOUNT count{};
    ASSERT_EQ(board_serial_icount(fd, &count), 0);
    EXPECT_EQ(count.frame, 2u);
    EXPECT_EQ(count.parity, 1u);

    EXPECT_EQ(board_serial_close(fd), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(peer_path)));
}

TEST_F(SerialStandIn, ANodeThatIsThereIsOpenedAsItIs) {
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m, 0);
    ASSERT_EQ(grantpt(m), 0);
    ASSERT_EQ(unlockpt(m), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(m, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(m, TCSANOW, &raw), 0);
    std::filesystem::create_symlink(ptsname(m), root.path("/dev/ttymxc0"));
    int fd = board_serial_open("/dev/ttymxc0", O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(root.exists(board_serial_peer_path("/dev/ttymxc0")));
    ASSERT_EQ(write(m, "x", 1), 1);
    EXPECT_EQ(read_within(fd, 1), "x");
    board_serial_close(fd);

    // A link whose terminal is gone is the user's to mend: not replaced.
    close(m);
    std::filesystem::remove(root.path("/dev/ttymxc0"));
    std::filesystem::create_symlink("/dev/pts/no-such-terminal", root.path("/dev/ttymxc0"));
    EXPECT_LT(board_serial_open("/dev/ttymxc0", O_RDWR | O_NOCTTY | O_NONBLOCK), 0);
    EXPECT_EQ(errno, ENOENT);
}
