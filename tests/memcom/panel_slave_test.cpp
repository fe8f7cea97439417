// End to end: panelapp on a host root with the test Modbus RTU framer in
// driver slot 0 (model 114 on the serial port). Its PLC port is one end of
// a socat pseudo-terminal pair; real masters stand on the other end: mbpoll
// and a libmodbus master. Values are cross-checked with "?" requests on the
// USB tool port, through the PC-tool client.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <modbus/modbus.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "memcom/memcom_fixture.h"
#include "scansupport/screen_file.h"
#include "support/emulated.h"
#include "support/programs.h"
#include "support/pctool_client.h"
#include "support/test_root.h"
#include "support/wait.h"

extern char** environ;

namespace {

constexpr int START_MS = 60000;
// A master's wait for a reply: generous, panelapp may run under an
// emulator on a busy machine.
constexpr int REPLY_S = 5;

FileDev internal_dev(uint8_t type, uint32_t addr) { return kOldForm ? FileDev{0, 0, 0, type, addr} : FileDev{0, 0, 0, type, addr}; }

// Slot 0 runs model 114 (the Modbus mode) on the serial port, unit 1.
std::vector<uint8_t> slave_config() {
    ConfigFile f;
    f.start();
    head::plc(f, 114);
    f.raw({0, 0, 0, 0});                                           // connection modes
    f.dev(internal_dev(0xA6, 1000)).dev(internal_dev(0xA2, 100));  // basic areas: panel-internal
    f.raw({1, 1, 10, 0x81, 0, 2, 1, 1, 0});                        // PLC port: unit 1, 115,200 baud
    f.raw({1, 1, 10, 0x81, 0, 2, 1, 1, 0});                        // tool port
    head::ether(f);
    f.u16(0).u8(0);  // start-up screen 0
    f.u16(0);        // no paging
    f.u8(0).u8(5).u8(0);
    f.u8(1).u8(0);   // own clock, no clock output
    f.u8(0).u8(0);
    f.u8(0);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    f.end();
    return f.finish();
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PanelSlave : public RootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        // The line: socat joins two pseudo-terminals; the panel's serial
        // node is one of them, the masters open the other.
        panel_end = root.dir() + "/line-panel";
        master_end = root.dir() + "/line-master";
        socat = spawn({"socat", "pty,raw,echo=0,link=" + panel_end, "pty,raw,echo=0,link=" + master_end},
                      root.dir() + "/socat.log");
        ASSERT_GT(socat, 0);
        ASSERT_TRUE(eventually([&] { return std::filesystem::exists(panel_end) && std::filesystem::exists(master_end); },
                               10000));
        const std::filesystem::path node = root.path("/dev/ttymxc0");
        std::filesystem::remove(node);
        std::filesystem::create_symlink(std::filesystem::read_symlink(panel_end), node);

        const std::string drv = std::string(PANEL_BUILD_DIR) + "/tests/memcom/" + (kOldForm ? "old" : "new") +
                                "/modbus_framer.so.1.0.0";
        const std::string bytes = slurp(drv);
        ASSERT_FALSE(bytes.empty()) << drv;
        root.write_file("/qv/data/system/01-51-00000000", std::vector<uint8_t>(bytes.begin(), bytes.end()));
        root.write_file("/qv/data/user/02-04-00000000", slave_config());
        constexpr auto form = PANEL_MODEL == MODEL_QV350 ? screenfile::DevForm::seven : screenfile::DevForm::eight;
        root.write_file("/qv/data/user/02-00-00000000", screenfile::ScreenFile(0, form).bytes());
        start_panel();
    }

    void TearDown() override {
        if (ctx != nullptr) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
        stop(pid);
        if (log_thread.joinable()) log_thread.join();
        stop(socat);
        if (usb_fd >= 0) close(usb_fd);
        if (HasFailure()) std::cerr << log << std::endl;
    }

    static void stop(pid_t& p) {
        if (p <= 0) return;
        kill(p, SIGTERM);
        waitpid(p, nullptr, 0);
        p = -1;
    }

    pid_t spawn(std::vector<std::string> args, const std::string& out) {
        std::vector<char*> argv = argv_of(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t child = -1;
        const int rc = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? child : -1;
    }

    void start_panel() {
        usb_fd = board_pty_attach("/dev/g_vorn");
        ASSERT_GE(usb_fd, 0);
        int err_pipe[2];
        ASSERT_EQ(pipe(err_pipe), 0);
        const std::string app = std::string(PANEL_BUILD_DIR) + "/" + PANEL_MODEL_NAME + "/panelapp";
        std::vector<std::string> args = emulated_command(app, panelapp_args(root.dir(), {"--trace-startup", "-p", "0"}));
        std::vector<char*> argv = argv_of(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
        posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
        ASSERT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(err_pipe[1]);
        log_thread = std::thread([this, fd = err_pipe[0]] {
            char chunk[512];
            for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
                std::lock_guard<std::mutex> hold(log_lock);
                log.append(chunk, size_t(n));
                if (log.find("startup: main_loop") != std::string::npos) running = true;
            }
            close(fd);
        });
        ASSERT_TRUE(eventually([this] { return running.load(); }, START_MS));
    }

    // mbpoll against the panel (slave 1, 0-based references), writing
    // `writes` when given; its exit status and output.
    int mbpoll(const std::vector<std::string>& args, std::string* out, const std::vector<std::string>& writes = {}) {
        std::vector<std::string> all = {"mbpoll", "-m", "rtu", "-a", "1", "-b", "115200", "-P", "none", "-0", "-1",
                                        "-o", std::to_string(REPLY_S)};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(master_end);
        all.insert(all.end(), writes.begin(), writes.end());
        const std::string file = root.dir() + "/mbpoll.out";
        pid_t child = spawn(all, file);
        int status = -1;
        if (child > 0) waitpid(child, &status, 0);
        *out = slurp(file);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The values mbpoll printed, "[ref]: value" lines in order.
    static std::vector<long> values(const std::string& out) {
        std::vector<long> v;
        static const std::regex line(R"(\[\d+\]:\s+(-?\d+))");
        for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) v.push_back(std::stol((*it)[1]));
        return v;
    }

    // A "?" request on the USB tool port and its reply.
    std::string ask_tool(const std::string& req) {
        pctool::Link usb(usb_fd);
        EXPECT_TRUE(usb.send(pctool::Bytes(req.begin(), req.end())));
        std::string got;
        eventually([&] {
            pctool::Bytes b = usb.read_for(200);
            got.append(b.begin(), b.end());
            return !got.empty() && got.back() == '\r';
        }, REPLY_S * 1000);
        return got;
    }

    modbus_t* master(int slave) {
        if (ctx == nullptr) {
            ctx = modbus_new_rtu(master_end.c_str(), 115200, 'N', 8, 1);
            EXPECT_NE(ctx, nullptr);
            EXPECT_EQ(modbus_connect(ctx), 0) << modbus_strerror(errno);
            modbus_set_response_timeout(ctx, REPLY_S, 0);
        }
        modbus_set_slave(ctx, slave);
        return ctx;
    }

    std::string panel_end, master_end;
    pid_t socat = -1;
    pid_t pid = -1;
    int usb_fd = -1;
    modbus_t* ctx = nullptr;
    std::thread log_thread;
    std::mutex log_lock;
    std::string log;
    std::atomic<bool> running{false};
};

using memtest::frame;

TEST_F(PanelSlave, MbpollReadsAndWritesRegistersAndCoils) {
    std::string out;
    ASSERT_EQ(mbpoll({"-t", "4", "-r", "100"}, &out, {"4660", "43981"}), 0) << out;  // 0x1234, 0xABCD
    EXPECT_EQ(ask_tool(frame("01", "WDR", "01000002")), frame("01", "WDR", "1234ABCD"));
    ASSERT_EQ(mbpoll({"-t", "4", "-r", "100", "-c", "2"}, &out), 0) << out;
    EXPECT_EQ(values(out), (std::vector<long>{4660, 43981}));
    ASSERT_EQ(mbpoll({"-t", "3", "-r", "101", "-c", "1"}, &out), 0) << out;
    EXPECT_EQ(values(out), (std::vector<long>{43981}));

    // A "?" write read back by the master.
    EXPECT_EQ(ask_tool(frame("01", "WDW", "020000010042")), frame("01", "WDW", ""));
    ASSERT_EQ(mbpoll({"-t", "4", "-r", "200", "-c", "1"}, &out), 0) << out;
    EXPECT_EQ(values(out), (std::vector<long>{66}));

    // Coils: 33 on, then read 32-35; relay word 2 holds bit 1.
    ASSERT_EQ(mbpoll({"-t", "0", "-r", "33"}, &out, {"1"}), 0) << out;
    ASSERT_EQ(mbpoll({"-t", "0", "-r", "32", "-c", "4"}, &out), 0) << out;
    EXPECT_EQ(values(out), (std::vector<long>{0, 1, 0, 0}));
    EXPECT_EQ(ask_tool(frame("01", "WRR", "00020001")), frame("01", "WRR", "0002"));
    EXPECT_EQ(ask_tool(frame("01", "SRR", "0021")), frame("01", "SRR", "01"));
}

TEST_F(PanelSlave, LibmodbusMasterWritesBroadcastsAndExceptions) {
    modbus_t* m = master(1);
    // 0x0F: 10 coils from 20, then 0x05 clears coil 21.
    const uint8_t bits[10] = {1, 1, 0, 1, 0, 0, 0, 0, 1, 1};
    ASSERT_EQ(modbus_write_bits(m, 20, 10, bits), 10) << modbus_strerror(errno);
    ASSERT_EQ(modbus_write_bit(m, 21, 0), 1) << modbus_strerror(errno);
    uint8_t back[10] = {};
    ASSERT_EQ(modbus_read_bits(m, 20, 10, back), 10) << modbus_strerror(errno);
    const uint8_t want[10] = {1, 0, 0, 1, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(0, std::memcmp(back, want, 10));
    // Coils 20-29 are bits 4-13 of relay word 1: 20, 23, 28 and 29 on.
    EXPECT_EQ(ask_tool(frame("01", "WRR", "00010001")), frame("01", "WRR", "3090"));

    // Broadcast: carried out, no reply.
    master(0);
    modbus_set_response_timeout(m, 1, 0);
    const uint8_t bcast[] = {0, 0x06, 0x01, 0x2C, 0x42, 0x42};  // register 300 = 0x4242
    ASSERT_GT(modbus_send_raw_request(m, bcast, sizeof bcast), 0);
    uint8_t none[MODBUS_RTU_MAX_ADU_LENGTH];
    EXPECT_EQ(modbus_receive_confirmation(m, none), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    // Nothing answers a broadcast, so nothing says when the port thread has
    // carried it out: the tool port is asked until the value shows (the
    // panel may run under an emulator on a busy machine).
    std::string seen;
    EXPECT_TRUE(eventually([&] {
        seen = ask_tool(frame("01", "WDR", "03000001"));
        return seen == frame("01", "WDR", "4242");
    }, REPLY_S * 1000)) << seen;
    modbus_set_response_timeout(m, REPLY_S, 0);

    // Exceptions as libmodbus reports them.
    master(1);
    uint8_t in[4];
    EXPECT_EQ(modbus_read_input_bits(m, 0, 4, in), -1);
    EXPECT_EQ(errno, EMBXILFUN);
    uint16_t regs[4];
    EXPECT_EQ(modbus_read_registers(m, 2048, 1, regs), -1);
    EXPECT_EQ(errno, EMBXILADD);
    EXPECT_EQ(modbus_read_registers(m, 2047, 2, regs), -1);
    EXPECT_EQ(errno, EMBXILVAL);
    // 128 registers: beyond what libmodbus itself asks for, sent raw.
    const uint8_t raw[] = {1, 0x03, 0x00, 0x00, 0x00, 0x80};
    ASSERT_GT(modbus_send_raw_request(m, raw, sizeof raw), 0);
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    // A raw request gets the reply unchecked: the exception frame itself.
    EXPECT_EQ(modbus_receive_confirmation(m, rsp), 5);
    EXPECT_EQ(rsp[0], 1);
    EXPECT_EQ(rsp[1], 0x83);
    EXPECT_EQ(rsp[2], 3);
}

TEST_F(PanelSlave, DamagedFramesAndOtherStationsGetNoReplyAndChangeNothing) {
    modbus_t* m = master(1);
    ASSERT_EQ(modbus_write_register(m, 400, 7), 1) << modbus_strerror(errno);
    modbus_set_response_timeout(m, 1, 0);

    // One CRC bit flipped: written straight to the line.
    uint8_t req[8] = {1, 0x06, 0x01, 0x90, 0x00, 0x09};
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < 6; ++i) {
        crc ^= req[i];
        for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    req[6] = static_cast<uint8_t>(crc & 0xFF);
    req[7] = static_cast<uint8_t>((crc >> 8) ^ 0x04);
    const int fd = modbus_get_socket(m);
    ASSERT_EQ(write(fd, req, sizeof req), static_cast<ssize_t>(sizeof req));
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    EXPECT_EQ(modbus_receive_confirmation(m, rsp), -1);
    EXPECT_EQ(errno, ETIMEDOUT);

    // A request for station 2.
    master(2);
    EXPECT_EQ(modbus_write_register(m, 400, 9), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(ask_tool(frame("01", "WDR", "04000001")), frame("01", "WDR", "0007"));

    // The slave goes on answering.
    master(1);
    uint16_t v = 0;
    ASSERT_EQ(modbus_read_registers(m, 400, 1, &v), 1) << modbus_strerror(errno);
    EXPECT_EQ(v, 7);
}

}  // namespace
