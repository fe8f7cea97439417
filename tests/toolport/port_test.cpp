// The receive threads on the host stand-ins, in-process: the USB end on a
// pseudo-terminal linked at "/dev/g_vorn" and the TCP end on loopback. The
// test plays the main loop (check_tool_com) and the PC tool (pctool::Link).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "firmware/firm_update.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "support/internal_areas.h"
#include "support/pctool_client.h"
#include "support/test_root.h"
#include "support/wait.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_frame.h"
#include "toolcom/tool_port.h"

namespace {
using pctool::Bytes;

#if PANEL_HAS_ETHERNET
std::atomic<long long> fake_ms{1000000};
int read_fake_clock(struct timespec* ts) {
    long long ms = fake_ms.load();
    ts->tv_sec = ms / 1000;
    ts->tv_nsec = (ms % 1000) * 1000000;
    return 0;
}
#endif

class PortTest : public RootTest {
protected:
    void SetUp() override {
        machine_info.run_mode = RUNMODE_REGULAR;
        set_updating_flag(UPDATING_IDLE);
        init_tool_com();
        master = board_pty_attach("/dev/g_vorn");
        ASSERT_GE(master, 0);
        ASSERT_EQ(init_usbc(), OK);
    }
    void TearDown() override {
        stop_tool_port();
        tool_release_frame();
        set_updating_flag(UPDATING_IDLE);
        set_timer_clock(nullptr);
        close(master);
    }

    // The main loop's pass once a frame waits.
    bool serve_waiting_frame(uint8_t port) {
        if (!eventually([] { return tool_take_received() != TOOL_KIND_NONE; })) return false;
        EXPECT_EQ(tool_input_port, port);
        check_tool_com();
        return tool_take_received() == TOOL_KIND_NONE;
    }

    int master = -1;
};

TEST_F(PortTest, UsbFrameIsPublishedAndAnswered) {
    pctool::Link usb(master);
    ASSERT_TRUE(usb.send(pctool::request(0xC3, 0x0102)));
    ASSERT_TRUE(serve_waiting_frame(TOOL_PORT_USB));
    auto a = usb.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->cmd, 0xC3);
    EXPECT_EQ(a->code, TOOL_RES_UNKNOWN);
    EXPECT_EQ(a->block, 0x0102);
    EXPECT_TRUE(a->bcc_ok);
}

TEST_F(PortTest, UpdateStatusIsAnsweredWhileTheMainLoopIsHeld) {
    // Nothing serves frames here: the thread alone answers.
    pctool::Link usb(master);
    struct {
        int flag;
        uint8_t code;
    } flags[] = {{UPDATING_RUNNING, 17}, {UPDATING_IDLE, 0}, {UPDATING_FAILED, 32}};
    for (auto f : flags) {
        set_updating_flag(f.flag);
        auto a = usb.exchange(pctool::update_status_check(9));
        ASSERT_TRUE(a) << f.flag;
        EXPECT_EQ(a->code, f.code);
        EXPECT_EQ(a->block, 9);
    }
    auto bad = usb.exchange(pctool::update_status_check(9, 0xEE));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->code, 1);
    EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE);
}

TEST_F(PortTest, BadLengthIsDrainedWithoutAnswer) {
    pctool::Link usb(master);
    ASSERT_TRUE(usb.send({0x7E, 0x01, 0x00, 0x02, 0x10, 0x00, 0x01, 0x00, 0x7E, 0x01}));
    EXPECT_TRUE(usb.silent_for(300));
    EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE);
    ASSERT_TRUE(usb.send(pctool::request(16, 3, {1})));
    ASSERT_TRUE(serve_waiting_frame(TOOL_PORT_USB));
    auto a = usb.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, 0);
}

TEST_F(PortTest, UsbPaddingFollowsTheExpectedTransferSize) {
    pctool::Link usb(master);
    auto send_answer = [](uint8_t cmd, size_t len) {
        std::memset(tool_send_buff, 0x11, len);
        tool_send_buff[0] = 0x7E;
        tool_send_buff[4] = cmd;
        tool_send_len = static_cast<uint32_t>(len);
        tool_input_port = TOOL_PORT_USB;
        send_tool_data();
    };
    send_answer(0x20, 128);
    Bytes got = usb.read_for(2000, 129);
    ASSERT_EQ(got.size(), 129u);
    EXPECT_EQ(got.back(), 0x00);
    EXPECT_EQ(sndendflg1, 1);
    EXPECT_TRUE(usb.silent_for(100));

    // More than the pseudo-terminal holds: the main loop's write goes on
    // while the tool reads.
    std::thread main_loop([&] { send_answer(0x82, 16384); });
    got = usb.read_for(5000, 16384);
    main_loop.join();
    EXPECT_EQ(sndendflg1, 1);
    EXPECT_EQ(got.size(), 16384u);
    EXPECT_TRUE(usb.silent_for(200));  // no padding byte
    tool_input_port = 0;
}

TEST_F(PortTest, FramesWithoutConsumerAreReleasedAndThePortGoesOn) {
    pctool::Link usb(master);
    // An S-record line, an 'O' frame no through exchange takes and
    // (QV310/QV320) a network-setting packet. (A general-protocol request
    // has its consumer: the panel-memory protocol answers it.)
    std::vector<Bytes> frames = {
        {'S', '1', '0', '3', '0', '0', '0', '0', 'F', 'C'},
        {'O', 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00},
    };
    if (PANEL_HAS_ETHERNET) frames.push_back({0x88, 0x01, 0x02, 0x03});
    for (const Bytes& f : frames) {
        ASSERT_TRUE(usb.send(f));
        ASSERT_TRUE(serve_waiting_frame(TOOL_PORT_USB)) << int(f[0]);
        EXPECT_TRUE(usb.silent_for(100));
    }
    ASSERT_TRUE(usb.send(pctool::request(16, 4, {1})));
    ASSERT_TRUE(serve_waiting_frame(TOOL_PORT_USB));
    auto a = usb.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->block, 4);
}

// Whether a descriptor of this process is open on `path`.
bool holds_open(const std::string& path) {
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == path) return true;
    }
    return false;
}

// The PC tool's end of the USB link goes away (its stand-in ends) and a new
// one is linked at the node: the port takes it up and serves it.
TEST_F(PortTest, ToolThatHangsUpAndComesBackAtTheNodeIsServedAgain) {
    close(master);
    master = board_pty_attach("/dev/g_vorn");
    ASSERT_GE(master, 0);
    const std::string slave = ptsname(master);
    ASSERT_TRUE(eventually([&] { return holds_open(slave); })) << "the port did not take up " << slave;
    pctool::Link usb(master);
    ASSERT_TRUE(usb.send(pctool::request(16, 7, {1})));
    ASSERT_TRUE(serve_waiting_frame(TOOL_PORT_USB));
    auto a = usb.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->block, 7);
}

TEST_F(PortTest, NetworkSettingPacketsOnlyWithEthernet) {
    pctool::Link usb(master);
    ASSERT_TRUE(usb.send({0x88, 0x01, 0x02, 0x03}));
    if (PANEL_HAS_ETHERNET) {
        ASSERT_TRUE(eventually([] { return tool_take_received() == TOOL_KIND_NETSET; }));
        check_tool_com();
    } else {
        // Not a frame of this model: drained, nothing published.
        EXPECT_TRUE(usb.silent_for(300));
        EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE);
    }
    // The receive thread gives the claim back after the frame.
    EXPECT_TRUE(eventually([] { return tool_port_claim() == 0; }));
}

// The port with the memory map and the panel's internal device areas, as
// a running panel has them when the system menu is shown.
class MenuPortTest : public PortTest {
protected:
    void SetUp() override {
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        ASSERT_EQ(init_mmap(), OK);
        PortTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(register_internal_areas());
        saved_screen = curr_screen.screen_no;
        saved_config = machine_config;
    }
    void TearDown() override {
        // Command 112 writes the MAC address into the configuration in
        // memory: the later tests see the configuration as it was.
        machine_config = saved_config;
        curr_screen.screen_no = saved_screen;
        ether_ver = 0;
        release_internal_areas();
        PortTest::TearDown();
        exit_mmap();
    }
    // Words 150-159 of the system menu as text.
    static std::string version_words() {
        std::string t(20, '?');
        get_dev_sysmenu(SYSMENU_DEV_WORDS_F, 150, 20, 5, t.data());
        return t;
    }

    uint16_t saved_screen = 0;
    MACHINE_CONFIG saved_config{};
};

// The PC tool reports the Ethernet interface version (command 112, bytes
// 13-14) over the USB end while the system menu's top screen is shown: the
// menu's words 150-159 show "2.105" (0x2105 as a version) padded with NULs
// before the next fill of the menu, where they showed 20 "*" (no version
// yet). Without a configured Ethernet port (QV350 has none) they stay 20
// blanks.
TEST_F(MenuPortTest, EthernetVersionOfCommand112ReachesTheShownMenu) {
#if PANEL_HAS_ETHERNET
    machine_config.com_config.ether_port.setting = 1;
#endif
    ether_ver = 0;
    curr_screen.screen_no = 0xE000;
    ASSERT_EQ(init_sysmenu_dev(), OK);
    const std::string before = PANEL_HAS_ETHERNET ? std::string(20, '*') : std::string(20, ' ');
    EXPECT_EQ(version_words(), before);

    pctool::Link usb(master);
    ASSERT_TRUE(usb.send(pctool::request(112, 5, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x21, 0x05})));
    ASSERT_TRUE(serve_waiting_frame(TOOL_PORT_USB));
    auto a = usb.answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->cmd, 112);
    EXPECT_EQ(a->code, TOOL_RES_OK);
    EXPECT_EQ(ether_ver, 0x2105);
    std::string shown = "2.105";
    shown.resize(20, '\0');
    EXPECT_EQ(version_words(), PANEL_HAS_ETHERNET ? shown : before);
}

#if PANEL_HAS_ETHERNET
class TcpPortTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        ASSERT_TRUE(board_net_create(false));
        // A port the system chooses, taken up once the server listens.
        board_set_tool_tcp_port(0);
        set_timer_clock(read_fake_clock);
        ASSERT_EQ(init_tool_ether(), OK);
        ASSERT_TRUE(eventually([&] { return (port = board_tool_tcp_port(0)) != 0; }));
    }

    // A client once the server listens.
    std::unique_ptr<pctool::Link> connect() {
        std::unique_ptr<pctool::Link> link;
        eventually([&] {
            link = std::make_unique<pctool::Link>(pctool::Link::tcp(port).release_fd(), true);
            return link->valid();
        });
        return link;
    }

    uint16_t port = 0;
};

TEST_F(TcpPortTest, TcpFrameIsAnsweredAndPadded) {
    auto tcp = connect();
    ASSERT_TRUE(tcp && tcp->valid());
    ASSERT_TRUE(tcp->send(pctool::request(16, 0x0203, {1})));
    ASSERT_TRUE(serve_waiting_frame(TOOL_PORT_TCP));
    auto a = tcp->answer();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, 0);
    EXPECT_EQ(a->block, 0x0203);

    std::memset(tool_send_buff, 0x22, 2048);
    tool_send_len = 2048;
    tool_input_port = TOOL_PORT_TCP;
    send_tool_data();
    EXPECT_EQ(tcp->read_for(2000, 2049).size(), 2049u);
    tool_input_port = 0;
}

TEST_F(TcpPortTest, MissingMacRecordTakesTheDefaultAndGoesOn) {
    // No MAC record can be stored here: the default address is kept and the
    // server runs instead of restarting again and again.
    const uint8_t want[6] = {0x02, 0x51, 0x56, 0xC1, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(machine_config.com_config.ether_port.mac_addr, want, 6));
    auto link = connect();
    EXPECT_TRUE(link && link->valid());
}

TEST_F(TcpPortTest, BadLengthClosesTheConnection) {
    auto tcp = connect();
    ASSERT_TRUE(tcp && tcp->valid());
    ASSERT_TRUE(tcp->send({0x7E, 0x01, 0x3F, 0xFC, 0x10, 0x00, 0x01, 0x00}));
    EXPECT_TRUE(tcp->closed_within(3000));
    EXPECT_EQ(tool_take_received(), TOOL_KIND_NONE);
}

TEST_F(TcpPortTest, IdleClientIsClosedAfter31Seconds) {
    auto tcp = connect();
    ASSERT_TRUE(tcp && tcp->valid());
    // The server has taken the client once a frame goes through.
    ASSERT_TRUE(tcp->send(pctool::request(16, 1, {1})));
    ASSERT_TRUE(serve_waiting_frame(TOOL_PORT_TCP));
    ASSERT_TRUE(tcp->answer());
    fake_ms += 30000;
    EXPECT_FALSE(tcp->closed_within(1500));
    fake_ms += 1000;
    EXPECT_TRUE(tcp->closed_within(3000));
}

TEST_F(TcpPortTest, DisabledEthernetTakesTheInterfaceDown) {
    stop_tool_port();
    machine_info.is_ether_disable = 1;
    ASSERT_EQ(init_tool_ether(), OK);
    machine_info.is_ether_disable = 0;
    uint16_t flags = 0;
    ASSERT_TRUE(board_net_get_flags(&flags));
    EXPECT_EQ(flags & IFF_UP, 0);
    ASSERT_EQ(init_usbc(), OK);
}
#endif
}  // namespace
