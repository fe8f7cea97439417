// The whole road on a running panelapp: the PC tool sends a firmware file
// with command 128, the panel receives, checks and installs it while its
// tool port answers the update-status check with 17, then 0; the restart
// that follows reboots.
#include "fw_fixture.h"

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "kernel/diag.h"
#include "support/emulated.h"
#include "support/programs.h"
#include "support/pctool_client.h"
#include "support/wait.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace fwtest {
namespace {

// Runs panelapp as a child process with a pseudo-terminal as its USB port, while a thread reads
// its standard error. The test drives the child through that port, and looks at the raw device
// contents after it has exited.
class AppUpdate : public FwTest {
protected:
    void SetUp() override {
        FwTest::SetUp();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        // tar takes a second to unpack, so that the update is seen running.
        root.write_text("/tmp/bin/tar", "#!/bin/sh\nsleep 1\nPATH=${PATH#*:} exec tar \"$@\"\n");
        ::chmod(root.path("/tmp/bin/tar").c_str(), 0755);
    }
    void TearDown() override {
        // The child must die before the join below: its end of the error pipe closes with it, and
        // that ends the log thread's read loop. pid is -1 before the fork and after exit_status
        // has reaped the child; kill with -1 would signal every process within reach.
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (log_thread.joinable()) log_thread.join();
        if (usb_fd >= 0) close(usb_fd);
        FwTest::TearDown();
    }

    void start() {
        usb_fd = board_pty_attach("/dev/g_vorn");
        ASSERT_GE(usb_fd, 0);
        int err_pipe[2];
        ASSERT_EQ(pipe(err_pipe), 0);
        const std::string app = std::string(PANEL_BUILD_DIR) + "/" + PANEL_MODEL_NAME + "/panelapp";
        const std::string path = root.path("/tmp/bin") + ":" + std::getenv("PATH");
        pid = fork();
        if (pid == 0) {
            dup2(err_pipe[1], 2);
            close(err_pipe[0]);
            close(err_pipe[1]);
            // The wrapper is found first; it runs the real tar by the old path.
            setenv("PATH", path.c_str(), 1);
            std::vector<std::string> args = emulated_command(app, panelapp_args(root.dir(), {"--trace-startup", "-p", "7"}));
            std::vector<char*> argv = argv_of(args);
            execvp(argv[0], argv.data());
            // Reached only when the exec fails; _exit keeps the forked copy from running the test
            // program's own exit handlers.
            _exit(127);
        }
        // With this write end left open in the parent, the log thread would get no end of file
        // when the child exits, and the join in TearDown would hang.
        close(err_pipe[1]);
        log_thread = std::thread([this, fd = err_pipe[0]] {
            std::string buf;
            char chunk[512];
            // The text is gathered because one read may end in the middle of the marker. Reading
            // goes on after the marker is found, so that the child does not block on a full pipe.
            for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
                buf.append(chunk, size_t(n));
                if (buf.find("startup: main_loop") != std::string::npos) running = true;
            }
            close(fd);
        });
        ASSERT_TRUE(eventually([this] { return running.load(); }, 60000));
    }

    // Returns the exit code, 128 plus the signal number for a child ended by a signal (SIGKILL, 9,
    // gives 137), or -1 if it still runs after ms. In that last case pid stays set, so that
    // TearDown kills the child.
    int exit_status(int ms) {
        int status = 0;
        if (!eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    pid_t pid = -1;
    int usb_fd = -1;
    std::atomic<bool> running{false};
    std::thread log_thread;
};

TEST_F(AppUpdate, AFirmwareFileFromThePcToolIsInstalledAndTheRestartReboots) {
    FirmImages im = new_images();
    const Bytes file = build_file(im, 0x0230);
    start();
    pctool::Link usb(usb_fd);
    const size_t size = 16376;
    // Rounded up: a file of 40000 bytes makes 3 packets, of 16376, 16376 and 7248 bytes, with the
    // block numbers counting down 3, 2, 1.
    const size_t packets = (file.size() + size - 1) / size;
    for (size_t i = 0; i < packets; ++i) {
        const uint16_t block = uint16_t(packets - i);
        const size_t pos = i * size, n = std::min(size, file.size() - pos);
        auto a = usb.exchange(pctool::request(128, block, Bytes(file.begin() + long(pos), file.begin() + long(pos + n))),
                              i == 0 ? 60000 : 10000);
        ASSERT_TRUE(a);
        ASSERT_EQ(a->code, 0) << i;
        ASSERT_EQ(a->block, block);
    }
    // The update runs now; the port answers the status check itself.
    auto busy = usb.exchange(pctool::update_status_check(1));
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->code, 17);
    std::optional<pctool::Answer> idle;
    EXPECT_TRUE(eventually(
        [&] {
            // A missing answer counts as not ready yet, and the poll goes on.
            idle = usb.exchange(pctool::update_status_check(2));
            return idle && idle->code == 0;
        },
        60000));
    auto done = usb.exchange(pctool::request(32, 1));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->code, 0);
    EXPECT_EQ(exit_status(20000), RESTART_REBOOT_STATUS);

    EXPECT_EQ(raw_byte(BOOT_FLAG_ACTIVE), 0xC7);
    EXPECT_EQ(raw_byte(BOOT_FLAG_PENDING), 0x00);
    const uint16_t hw = own_hw_code();
    // The device holds both codes low byte first, so version 0x0230 reads 30 02; the file's header
    // has them high byte first.
    EXPECT_EQ(raw(EMMC_FIRM_VERSION_B_OFFSET, 4), (Bytes{0x30, 0x02, uint8_t(hw), uint8_t(hw >> 8)}));
    EXPECT_TRUE(kernel_slot_valid(EMMC_KERNEL_B_OFFSET));
    EXPECT_EQ(raw(EMMC_KERNEL_B_OFFSET, im.kernel.bytes.size()), im.kernel.bytes);
    EXPECT_TRUE(holds_tree("/dev/mmcblk0p2", new_rfs));
    EXPECT_TRUE(holds_tree("/dev/mmcblk0p6", new_apl));
    EXPECT_FALSE(any_work_file());
}

}  // namespace
}  // namespace fwtest
