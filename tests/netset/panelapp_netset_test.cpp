// panelapp's side of the network setting, running as a program on the host
// board: the search and Set-IP packets on the USB end of the tool port
// (through the PC-tool client's link), a 0x88 frame on the TCP end, and the
// takeover of a new IP setting by the main loop's status step.
#include "netset_peer.h"

#include "board/board_devices.h"
#include "board/board_emmc.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "board/board_path.h"
#include "config/config_file.h"
#include "firmware/emmc_record.h"
#include "kernel/diag.h"
#include "kernel/model.h"
#include "support/pctool_client.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {
using netset::Bytes;
using netset::Mac;

const Mac eth0_mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};  // the stand-in's own address
const Mac record_mac = {0x02, 0x51, 0x56, 0xC1, 0x00, 0x07};
constexpr uint8_t type_code = PANEL_MODEL == MODEL_QV310 ? 91 : 92;

std::string text_of(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

bool contains(const std::vector<uint8_t>& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

class PanelappNetset : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        ASSERT_TRUE(make_board_dirs("/dev/shm"));
        ASSERT_TRUE(make_board_dirs("/usr/local/bin"));
        // A MAC record is stored, so that the start does not write the
        // default one and reboot.
        ASSERT_EQ(emmc_macaddr_set(record_mac.data()), OK);
        set_emmc_updated_flag(0);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (log_thread.joinable()) log_thread.join();
        if (usb_fd >= 0) close(usb_fd);
        set_emmc_updated_flag(0);
    }

    // Starts panelapp and waits until its main loop runs.
    void start() {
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
                if (!running && buf.find("startup: main_loop") != std::string::npos) running = true;
            }
            close(fd);
        });
        ASSERT_TRUE(eventually([this] { return running.load(); }, 60000));
    }

    // The exit status once panelapp ended within `ms`, else -1.
    int exit_status(int ms = 60000) {
        int status = 0;
        bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
        if (!ended) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // One network-setting answer of `want` bytes on the USB end.
    Bytes answer(pctool::Link& usb, size_t want) { return usb.read_for(10000, want); }

    // The search answer worked out from the protocol's layout: "eth0" now
    // (the stand-in: 127.0.0.1/255.0.0.0, its own MAC address), no gateway,
    // the setting file's DHCP flag and port, the shared record's values.
    static Bytes search_answer(uint16_t port1, const std::string& name) {
        Bytes a = {0x88, 0xC0, 0x00, 0, 127, 0, 0, 1, 255, 0, 0, 0, 0, 0, 0, 0};
        a.insert(a.end(), eth0_mac.begin(), eth0_mac.end());
        a.insert(a.end(), {0x00, 0x00, uint8_t(port1 >> 8), uint8_t(port1), 0, type_code, 0, 0, 0});
        a.push_back(static_cast<uint8_t>(name.size()));
        a.insert(a.end(), name.begin(), name.end());
        a.insert(a.end(), {0, 0, 0, 0});
        return a;
    }

    // The IP record's text for 10.0.0.5/255.0.0.0/10.0.0.1, port 9100.
    static std::string new_record_text() {
        return "IPADDR0=\"10.0.0.5\"\nIPADDRS=\"10.0.0.5\"\nNETMASK0=\"255.0.0.0\"\nGATEWAY0=\"10.0.0.1\"\nPORT=9100\n";
    }
    Bytes set_ip() const {
        return netset::request('A', eth0_mac, "Press 7", "",
                               netset::fixed_ip({10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 9100));
    }

    TestRoot root{"/dev/shm"};
    pid_t pid = -1;
    int usb_fd = -1;
    uint16_t port = 0;
    std::atomic<bool> running{false};
    std::thread log_thread;
};

TEST_F(PanelappNetset, UsbSearchIsAnsweredAndSetIpIsTakenIntoTheEmmcRecord) {
    start();
    // The Ethernet set-up handed the setting (the defaults of a missing IP
    // record) and the MAC record to netsetd's file.
    EXPECT_EQ(text_of(root.read_file("/dev/shm/ipsetting.dat")),
              "0\n192.168.1.10\n255.255.255.0\n192.168.1.1\n9094\n02\n51\n56\nC1\n00\n07\n");
    pctool::Link usb(usb_fd);
    ASSERT_TRUE(usb.send(netset::search()));
    EXPECT_EQ(answer(usb, 36), search_answer(9094, ""));

    // Set-MAC is netsetd's alone; another target MAC is not this panel.
    ASSERT_TRUE(usb.send(netset::request('B', eth0_mac, "vosk", "plinth", {0, 1, 2, 3, 4, 5})));
    EXPECT_TRUE(usb.silent_for(500));
    ASSERT_TRUE(usb.send(netset::request('A', record_mac, "", "",
                                         netset::fixed_ip({10, 0, 0, 5}, {255, 0, 0, 0}, {10, 0, 0, 1}, 9100))));
    EXPECT_TRUE(usb.silent_for(500));
    // Still served after the dropped frames.
    root.write_text("/usr/local/bin/username.dat", "Line 4\n");
    ASSERT_TRUE(usb.send(netset::search()));
    EXPECT_EQ(answer(usb, 42), search_answer(9094, "Line 4"));

    // A new IP setting: answered, then taken over by the status step into
    // the eMMC record (the Ethernet-setting switch is off), and the
    // application restarts with a reboot.
    ASSERT_TRUE(usb.send(set_ip()));
    EXPECT_EQ(answer(usb, 3), (Bytes{0x88, 0xC1, 0x00}));
    EXPECT_EQ(exit_status(), RESTART_REBOOT_STATUS);
    std::vector<uint8_t> rec(258);
    ASSERT_TRUE(board_emmc_read(0x7D7A00, rec.data(), rec.size()));
    std::string want = new_record_text();
    EXPECT_EQ(std::string(rec.begin(), rec.begin() + long(want.size())), want);
    SET_IPV4 s{};
    ASSERT_EQ(emmc_etherset_get(&s), OK);
    EXPECT_EQ(s.port_no, 9100);
    EXPECT_EQ(text_of(root.read_file("/usr/local/bin/username.dat")), "Press 7\n");
}

TEST_F(PanelappNetset, WithTheEthernetSettingSwitchOnTheConfigurationIsRewritten) {
    ConfigFile f = head::minimal();
    f.section(28, {0x00, 0x01});  // the Ethernet setting is kept in the configuration
    const std::vector<uint8_t> config = f.end().finish();
    root.write_file("/qv/data/user/02-04-00000000", config);
    const Bytes old_address = {0xC0, 0xA8, 0x01, 0x0A};
    ASSERT_TRUE(contains(config, old_address));
    start();
    pctool::Link usb(usb_fd);
    ASSERT_TRUE(usb.send(set_ip()));
    EXPECT_EQ(answer(usb, 3), (Bytes{0x88, 0xC1, 0x00}));
    EXPECT_EQ(exit_status(), RESTART_REBOOT_STATUS);
    std::vector<uint8_t> rewritten = root.read_file("/qv/data/user/02-04-00000000");
    EXPECT_NE(rewritten, config);
    EXPECT_FALSE(contains(rewritten, old_address));
    // The reloaded configuration carries the new setting into the record.
    SET_IPV4 s{};
    ASSERT_EQ(emmc_etherset_get(&s), OK);
    EXPECT_EQ(s.ip_address, 0x0A000005u);
    EXPECT_EQ(s.port_no, 9100);
}

TEST_F(PanelappNetset, PacketOnTheTcpEndIsDroppedAndTheLoopRunsOn) {
    start();
    port = tool_port_of(root.dir());
    ASSERT_NE(port, 0);
    std::unique_ptr<pctool::Link> tcp;
    ASSERT_TRUE(eventually([&] {
        tcp = std::make_unique<pctool::Link>(pctool::Link::tcp(port).release_fd(), true);
        return tcp->valid();
    }));
    ASSERT_TRUE(tcp->send(netset::search()));
    EXPECT_TRUE(tcp->silent_for(500));
    // The main loop did not stop for it: the USB end is answered.
    pctool::Link usb(usb_fd);
    ASSERT_TRUE(usb.send(netset::search()));
    EXPECT_EQ(answer(usb, 36), search_answer(9094, ""));
}

}  // namespace
