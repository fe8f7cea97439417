// The tool port of a running panelapp on the host board, through the
// PC-tool client on both ends: the USB end is the test's side of the pty
// linked at "/dev/g_vorn", the TCP end the server on 127.0.0.1 at a port
// given with "--tool-port". Commands that restart the panel and transfer
// mode (which never returns to the main loop) are only driven here.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "config/config_file.h"
#include "kernel/endian.h"
#include "kernel/model.h"
#include "store_data/store_test_util.h"
#include "support/programs.h"
#include "support/pctool_client.h"
#include "support/test_root.h"
#include "support/wait.h"

namespace {
using pctool::Bytes;

class AppTest : public RootTest {
protected:
    void SetUp() override { ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false)); }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (log_thread.joinable()) log_thread.join();
        if (usb_fd >= 0) close(usb_fd);
    }

    // Starts panelapp and waits until its main loop runs.
    void start() {
        if (log_thread.joinable()) log_thread.join();
        if (usb_fd >= 0) close(usb_fd);
        running = false;
        usb_fd = board_pty_attach("/dev/g_vorn");
        ASSERT_GE(usb_fd, 0);
        int err_fd = -1;
        pid = start_program_piped(panelapp_path(), panelapp_args(root.dir(), {"--trace-startup", "-p", "7"}), &err_fd);
        ASSERT_GT(pid, 0);
        log_thread = std::thread([this, fd = err_fd] {
            std::string buf;
            char chunk[512];
            for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
                buf.append(chunk, size_t(n));
                if (!running && buf.find("startup: main_loop") != std::string::npos) {
                    trace = buf;
                    running = true;
                }
            }
            close(fd);
        });
        ASSERT_TRUE(eventually([this] { return running.load(); }, 60000));
        if (PANEL_HAS_ETHERNET) {
            port = tool_port_of(root.dir());
            ASSERT_NE(port, 0);
        }
    }

    std::unique_ptr<pctool::Link> tcp() {
        std::unique_ptr<pctool::Link> link;
        eventually([&] {
            link = std::make_unique<pctool::Link>(pctool::Link::tcp(port).release_fd(), true);
            return link->valid();
        });
        return link;
    }

    // The exit status once panelapp ended within `ms`, else -1.
    int exit_status(int ms = 60000) {
        int status = 0;
        bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
        if (!ended) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    static Bytes file_ref(uint8_t code, uint32_t number) {
        return {0x00, code, uint8_t(number >> 24), uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number)};
    }

    pid_t pid = -1;
    int usb_fd = -1;
    std::string trace;  // the start-up trace up to the main loop
    uint16_t port = 0;
    std::atomic<bool> running{false};
    std::thread log_thread;
};

void basic_commands(pctool::Link& link, const char* end) {
    SCOPED_TRACE(end);
    auto unknown = link.exchange(pctool::request(0xC7, 0x0405));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code, 64);
    EXPECT_EQ(unknown->cmd, 0xC7);
    EXPECT_EQ(unknown->block, 0x0405);
    EXPECT_TRUE(unknown->bcc_ok);
    auto two = link.exchange(pctool::request(16, 1, {2}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->code, 64);
    auto star = link.exchange(pctool::request(16, 2, {1}, '*'));
    ASSERT_TRUE(star);
    EXPECT_EQ(star->code, 0);
    auto wrong = link.exchange(pctool::request(16, 3, {1}, 0x00));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->code, 1);
    EXPECT_EQ(wrong->block, 3);
}

TEST_F(AppTest, BasicCommandsOnBothEndsThenCompleteRestarts) {
    start();
    pctool::Link usb(usb_fd);
    basic_commands(usb, "USB");
    if (PANEL_HAS_ETHERNET) {
        auto link = tcp();
        ASSERT_TRUE(link && link->valid());
        basic_commands(*link, "TCP");
    }
    auto done = usb.exchange(pctool::request(32, 0x0102));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->code, 0);
    EXPECT_EQ(done->block, 0x0102);
    // The host board's restart ends the process with status 0.
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(AppTest, StoredPasswordLocksTransfersUntilCommand16) {
    // A password file (file number 0xEE00): header lengths, location 1, code 0.
    Bytes pw(80, 0);
    pw[3] = 80 - 4;
    pw[7] = 80 - 8;
    pw[8] = 1;
    pw[12] = 0xEE;
    root.write_file("/qv/data/system/01-00-0000EE00", pw);
    start();
    pctool::Link usb(usb_fd);
    for (uint8_t cmd : {128, 134}) {
        auto a = usb.exchange(pctool::request(cmd, 1, file_ref(0, 1)));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->code, 96) << int(cmd);
    }
    for (uint8_t cmd : {18, 33, 39}) {
        auto a = usb.exchange(pctool::request(cmd, 1));
        ASSERT_TRUE(a);
        EXPECT_NE(a->code, 96) << int(cmd);
    }
    ASSERT_TRUE(usb.exchange(pctool::request(16, 1, {1})));
    // Unlocked, the delete is served: a file that is not stored answers 0.
    auto a = usb.exchange(pctool::request(134, 1, file_ref(0, 1)));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, 0);
    EXPECT_TRUE(root.exists("/qv/data/system/01-00-0000EE00"));
    kill(pid, SIGTERM);
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(AppTest, TransferCommandIsAnsweredOnceInTransferModeAndTheOtherEndIsIgnored) {
    start();
    pctool::Link usb(usb_fd);
    // The file write is answered (64 until it is built here) only after the
    // transfer screen has put the panel into transfer mode: the answer is
    // that of the same frame.
    auto first = usb.exchange(pctool::request(128, 0x0777, file_ref(0, 1)), 60000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->cmd, 128);
    EXPECT_EQ(first->block, 0x0777);
    if (PANEL_HAS_ETHERNET) {
        auto other = tcp();
        ASSERT_TRUE(other && other->valid());
        ASSERT_TRUE(other->send(pctool::request(16, 9, {1})));
        EXPECT_TRUE(other->silent_for(1500));
    }
    // Frames no transfer serves are released, never left to block the port.
    // (Each goes in a read of its own: bytes behind a frame in the same read
    // are dropped.)
    ASSERT_TRUE(usb.send({'S', '1', '0', '3', '0', '0', '0', '0', 'F', 'C'}));
    EXPECT_TRUE(usb.silent_for(300));
    if (PANEL_HAS_ETHERNET) {
        ASSERT_TRUE(usb.send({0x88, 0x01, 0x02, 0x03}));
        EXPECT_TRUE(usb.silent_for(300));
    }
    auto more = usb.exchange(pctool::request(16, 5, {1}));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->block, 5);
    auto done = usb.exchange(pctool::request(32, 6));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->code, 0);
    EXPECT_EQ(exit_status(), 0);
}

#if PANEL_HAS_ETHERNET
TEST_F(AppTest, TcpClientLostInTransferModeMayReconnect) {
    start();
    auto link = tcp();
    ASSERT_TRUE(link && link->valid());
    auto first = link->exchange(pctool::request(131, 1, file_ref(0, 1)), 60000);
    ASSERT_TRUE(first);
    link.reset();  // the tool's connection drops
    auto again = tcp();
    ASSERT_TRUE(again && again->valid());
    auto a = again->exchange(pctool::request(16, 2, {1}));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->block, 2);
    // USB frames are not served while TCP holds the transfer.
    pctool::Link usb(usb_fd);
    ASSERT_TRUE(usb.send(pctool::request(16, 3, {1})));
    EXPECT_TRUE(usb.silent_for(1500));
    kill(pid, SIGTERM);
    EXPECT_EQ(exit_status(), 0);
}
#endif

// The md5sum of a file, from the md5sum program.
std::string md5_of(const std::string& path) {
    std::string cmd = "md5sum '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return {};
    char line[128] = {};
    std::string out = fgets(line, sizeof line, p) != nullptr ? std::string(line, 32) : std::string();
    pclose(p);
    return out;
}

// Sends a data file with command 128 in packets of at most `size` bytes,
// block numbers counting down to 1; false when an answer is missing or not
// code 0. The first packet may wait for the transfer screen.
bool download(pctool::Link& link, const std::vector<uint8_t>& file, size_t size) {
    const size_t packets = (file.size() + size - 1) / size;
    for (size_t i = 0; i < packets; ++i) {
        const uint16_t block = uint16_t(packets - i);
        const size_t pos = i * size, n = std::min(size, file.size() - pos);
        auto a = link.exchange(pctool::request(128, block, Bytes(file.begin() + long(pos), file.begin() + long(pos + n))),
                               i == 0 ? 60000 : 10000);
        if (!a || a->code != 0 || a->block != block || !a->bcc_ok) return false;
    }
    return true;
}

// A screen file of `size` bytes: its information block at offset
// 100 + 22 holds a date and the title "Start".
std::vector<uint8_t> screen_file(uint32_t number, size_t size, uint8_t seed) {
    std::vector<uint8_t> f = data_file(2, 0x00, number, size, 0, seed);
    put_be32(f.data() + 14, 100);
    const uint8_t block[] = {0, 0, 0, 30, 0, 0, 0, 0, 0x20, 0x24, 1, 2, 3, 4, 0, 0, 5, 'S', 't', 'a', 'r', 't'};
    std::copy(std::begin(block), std::end(block), f.begin() + 122);
    return f;
}

TEST_F(AppTest, DownloadedProjectIsLoadedReadBackAndReplaced) {
    const auto screen = screen_file(1, 2 * 16376 + 1000, 1);
    const auto config = head::minimal().end().finish();
    start();
    pctool::Link usb(usb_fd);
    ASSERT_TRUE(download(usb, screen, 16376));
    ASSERT_TRUE(download(usb, config, config.size() / 3 + 1));
    auto done = usb.exchange(pctool::request(32, 1));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->code, 0);
    ASSERT_EQ(exit_status(), 0);
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000001"), screen);
    EXPECT_EQ(root.read_file("/qv/data/user/02-04-00000000"), config);

    // The next start loads them.
    start();
    EXPECT_NE(trace.find("startup: project screens=1 configuration=1\n"), std::string::npos) << trace;
    pctool::Link usb2(usb_fd);
    auto status = usb2.exchange(pctool::request(18, 1));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->data.at(2), 6);  // the configured PLC model
    EXPECT_EQ(status->data.at(8), 0);  // a project is stored
    auto info = usb2.exchange(pctool::request(132, 1, file_ref(0, 1)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->data, (Bytes{1, 0x20, 0x24, 1, 2, 3, 4, 5, 'S', 't', 'a', 'r', 't', 0}));

    // Read back: three blocks whose joined data has the stored file's md5sum.
    Bytes joined;
    auto a = usb2.exchange(pctool::request(131, 1, file_ref(0, 1)), 60000);
    for (int guard = 0; a && guard < 10; ++guard) {
        ASSERT_EQ(a->code, 0);
        joined.insert(joined.end(), a->data.begin(), a->data.end());
        if (a->block == 1) break;
        a = usb2.exchange(pctool::request(131, a->block));
    }
    ASSERT_TRUE(a);
    root.write_file("/read_back", joined);
    const std::string stored_md5 = md5_of(root.path("/qv/data/user/02-00-00000001"));
    EXPECT_EQ(stored_md5.size(), 32u);
    EXPECT_EQ(md5_of(root.path("/read_back")), stored_md5);

    // A second download of the same screen replaces it.
    const auto again = screen_file(1, 5000, 2);
    ASSERT_TRUE(download(usb2, again, 2000));
    ASSERT_TRUE(usb2.exchange(pctool::request(32, 1)));
    ASSERT_EQ(exit_status(), 0);
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000001"), again);
}

TEST_F(AppTest, CancelRestartsWithoutAnswer) {
    start();
    pctool::Link usb(usb_fd);
    ASSERT_TRUE(usb.send(pctool::request(6, 1)));
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(usb.silent_for(200));
}
}  // namespace
