// A 1 MiB data file downloaded with command 128 through the tool port's USB
// end into a running panelapp, packet by packet as the PC tool sends it
// (16376 data bytes a packet, each answered before the next goes), beside a
// raw copy of the same bytes into the same data folder (written in 64 KiB
// pieces and synced, as a plain copy and sync would).
//
// panelapp runs as a child process on a fresh root; the benchmark speaks to
// the test's end of the pseudo-terminal linked at "/dev/g_vorn". The first
// download (which waits for the transfer screen) is made before timing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "kernel/model.h"
#include "support/emulated.h"
#include "support/pctool_client.h"
#include "support/test_root.h"

namespace {
constexpr size_t FILE_SIZE = 1 << 20;
constexpr size_t PACKET = 16376;
constexpr size_t COPY_PIECE = 65536;

// A screen data file of FILE_SIZE bytes (location 2, code 0, number 1).
std::vector<uint8_t> make_file() {
    std::vector<uint8_t> f(FILE_SIZE);
    const uint32_t whole = FILE_SIZE - 4, valid = FILE_SIZE - 8;
    for (int i = 0; i < 4; ++i) {
        f[i] = uint8_t(whole >> (24 - 8 * i));
        f[4 + i] = uint8_t(valid >> (24 - 8 * i));
    }
    f[8] = 2;
    f[13] = 1;
    for (size_t i = 14; i < f.size(); ++i) f[i] = uint8_t(i * 7 + 3);
    return f;
}

class Panel {
public:
    bool start() {
        if (!board_create_devices(*board_model_of(PANEL_MODEL), false)) return false;
        usb_fd_ = board_pty_attach("/dev/g_vorn");
        if (usb_fd_ < 0) return false;
        int err_pipe[2];
        if (pipe(err_pipe) != 0) return false;
        const std::string app = std::string(PANEL_BUILD_DIR) + "/" + PANEL_MODEL_NAME + "/panelapp";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(err_pipe[1], 2);
            int null_fd = ::open("/dev/null", O_WRONLY);
            if (null_fd >= 0) dup2(null_fd, 1);
            close(err_pipe[0]);
            close(err_pipe[1]);
            std::vector<std::string> args =
                emulated_command(app, {"--root", root_.dir(), "--tool-port", "0", "--trace-startup", "-p", "7"});
            std::vector<char*> argv = argv_of(args);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(err_pipe[1]);
        err_fd_ = err_pipe[0];
        // Until the main loop runs.
        std::string trace;
        char chunk[512];
        for (;;) {
            pollfd p{err_fd_, POLLIN, 0};
            if (::poll(&p, 1, 60000) <= 0) return false;
            ssize_t n = ::read(err_fd_, chunk, sizeof chunk);
            if (n <= 0) return false;
            trace.append(chunk, size_t(n));
            if (trace.find("startup: main_loop") != std::string::npos) break;
        }
        link_ = std::make_unique<pctool::Link>(usb_fd_);
        return true;
    }
    ~Panel() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_fd_ >= 0) close(err_fd_);
        if (usb_fd_ >= 0) close(usb_fd_);
    }

    // One whole download; false when an answer is missing or not code 0.
    bool download(const std::vector<uint8_t>& file, int first_wait_ms) {
        const size_t packets = (file.size() + PACKET - 1) / PACKET;
        for (size_t i = 0; i < packets; ++i) {
            const uint16_t block = uint16_t(packets - i);
            const size_t pos = i * PACKET, n = std::min(PACKET, file.size() - pos);
            pctool::Bytes data(file.begin() + long(pos), file.begin() + long(pos + n));
            auto a = link_->exchange(pctool::request(128, block, data), i == 0 ? first_wait_ms : 10000);
            if (!a || a->code != 0 || a->block != block) return false;
            drain_stderr();
        }
        return true;
    }
    const TestRoot& root() const { return root_; }

private:
    // The child's diagnostics must not fill the pipe and hold it.
    void drain_stderr() {
        char chunk[512];
        pollfd p{err_fd_, POLLIN, 0};
        while (::poll(&p, 1, 0) > 0 && ::read(err_fd_, chunk, sizeof chunk) > 0) {
        }
    }

    TestRoot root_;
    pid_t pid_ = -1;
    int usb_fd_ = -1;
    int err_fd_ = -1;
    std::unique_ptr<pctool::Link> link_;
};

void BM_ToolPortDownload1MiB(benchmark::State& state) {
    const std::vector<uint8_t> file = make_file();
    Panel panel;
    if (!panel.start() || !panel.download(file, 60000)) {
        state.SkipWithError("panelapp did not take the first download");
        return;
    }
    for (auto _ : state) {
        if (!panel.download(file, 10000)) {
            state.SkipWithError("a packet was not answered with code 0");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}
BENCHMARK(BM_ToolPortDownload1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawCopy1MiB(benchmark::State& state) {
    const std::vector<uint8_t> file = make_file();
    TestRoot root;
    root.write_file("/qv/data/user/.keep", {});
    const std::string path = root.path("/qv/data/user/02-00-00000001");
    for (auto _ : state) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            state.SkipWithError("cannot create the copy");
            break;
        }
        for (size_t pos = 0; pos < file.size(); pos += COPY_PIECE) {
            const size_t n = std::min(COPY_PIECE, file.size() - pos);
            if (::write(fd, file.data() + pos, n) != ssize_t(n)) state.SkipWithError("short write");
        }
        if (::fsync(fd) != 0) state.SkipWithError("fsync failed");
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FILE_SIZE));
}
BENCHMARK(BM_RawCopy1MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
