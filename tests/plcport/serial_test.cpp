// Serial PLC port through a pseudo-terminal: line settings from SIO_PARAM,
// refused settings, the automatic speed search, and framing of what arrives
// through the active driver's receive slot.
#include "port_fixture.h"

#include "kernel/main_wake.h"
#include "plccom/port_frame.h"
#include "support/task_threads.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace {

// Opens the serial port for the serial station with a setting, as the
// hand-over does before it starts the port thread.
int open_with(SIO_PARAM p) {
#if PANEL_HAS_ETHERNET
    set_req_plc_index(PLC_INFO_SERIAL);
#endif
    plc_speed = p;
    return open_plc_com();
}

class SerialLineTest : public PortTest {};

TEST_F(SerialLineTest, EachSettingGivesItsSpeedAndCharacterFormat) {
    const struct {
        SIO_PARAM p;
        uint32_t baud;
        speed_t speed;
        tcflag_t size;
        tcflag_t parity;  // PARENB/PARODD bits
        bool two_stop;
    } cases[] = {
        {{SIO_SPEED_57600, 0x81}, 57600, B57600, CS8, PARENB | PARODD, false},
        {{SIO_SPEED_9600, 0x02}, 9600, B9600, CS7, PARENB, false},
        {{SIO_SPEED_115200, 0xC0}, 115200, B115200, CS8, 0, true},
        {{SIO_SPEED_19200, 0x40}, 19200, B19200, CS7, 0, true},
        {{SIO_SPEED_38400, 0x82}, 38400, B38400, CS8, PARENB, false},
    };
    make_pty("/dev/ttymxc0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud);
        ASSERT_EQ(open_with(c.p), 0);
        ASSERT_NE(plc_fd, -1);
        termios t{};
        uint32_t baud = 0;
        ASSERT_TRUE(line("/dev/ttymxc0", &t, &baud));
        EXPECT_EQ(baud, c.baud);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parity);
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != 0);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(t.c_iflag & (IGNBRK | IGNPAR), static_cast<tcflag_t>(IGNBRK | IGNPAR));
        EXPECT_EQ(t.c_cflag & (CRTSCTS | 0x200000), 0u);
        // What the pseudo-terminal itself keeps of it.
        termios real{};
        ASSERT_EQ(tcgetattr(plc_fd, &real), 0);
        EXPECT_EQ(cfgetospeed(&real), c.speed);
        EXPECT_EQ((real.c_cflag & CSTOPB) != 0, c.two_stop);
        EXPECT_EQ(real.c_cc[VMIN], 1);
        EXPECT_EQ(real.c_lflag & (ICANON | ECHO), 0u);  // raw
    }
}

TEST_F(SerialLineTest, PortSelectorChoosesTheNodeAndTheBoardFlag) {
    const struct {
        int port;
        const char* node;
        tcflag_t flag;
    } cases[] = {{0, "/dev/ttymxc0", 0}, {1, "/dev/ttymxc1", 0}, {2, "/dev/ttymxc1", 0x200000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        sio0_shutdown();
        if (master >= 0) close(master);
        make_pty(c.node);
        sio0_port = c.port;
        ASSERT_EQ(open_with({SIO_SPEED_9600, 0x81}), 0);
        termios t{};
        uint32_t baud = 0;
        ASSERT_TRUE(line(c.node, &t, &baud));
        EXPECT_EQ(t.c_cflag & 0x200000, c.flag);
        // A user-mode emulator translates the terminal flags it knows and
        // drops the board's own bit, so only a native run can read it back.
        if (std::string(PANEL_TEST_EMULATOR).empty()) {
            termios real{};
            ASSERT_EQ(tcgetattr(plc_fd, &real), 0);
            EXPECT_EQ(real.c_cflag & 0x200000, c.flag);
        }
    }
}

TEST_F(SerialLineTest, HardwareFlowControlOnlyForGeneralModelsOnTheFirstNodeWithoutCsRs) {
    const struct {
        uint8_t model;
        int port;
        uint8_t csrs;
        bool rtscts;
    } cases[] = {
        {24, 0, 0, true}, {25, 0, 0, true}, {26, 0, 0, true}, {114, 0, 0, true},
        {24, 0, 1, false}, {24, 1, 0, false}, {6, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.model) << " port " << c.port << " csrs " << int(c.csrs));
        sio0_shutdown();
        if (master >= 0) close(master);
        const char* node = c.port == 0 ? "/dev/ttymxc0" : "/dev/ttymxc1";
        make_pty(node);
        sio0_port = c.port;
#if PANEL_HAS_ETHERNET
        machine_config.plc_model_config[0].model = c.model;
#else
        machine_config.basic_config.plc_model = c.model;
#endif
        machine_config.csrs_config.csrs = c.csrs;
        ASSERT_EQ(open_with({SIO_SPEED_9600, 0x81}), 0);
        termios t{};
        uint32_t baud = 0;
        ASSERT_TRUE(line(node, &t, &baud));
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts);
    }
}

TEST_F(SerialLineTest, InvalidSettingsLeaveThePortClosed) {
    make_pty("/dev/ttymxc0");
    const SIO_PARAM bad[] = {{4, 0x81}, {9, 0x81}, {0, 0x81}, {SIO_SPEED_END, 0x81}, {SIO_SPEED_9600, 0x83},
                             {SIO_SPEED_9600, 0x8F}};
    for (const auto& p : bad) {
        SCOPED_TRACE(testing::Message() << int(p.baudrate) << "/" << int(p.character));
        EXPECT_EQ(open_with(p), -1);
        EXPECT_EQ(plc_fd, -1);
#if PANEL_HAS_ETHERNET
        EXPECT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_CLOSED);
        EXPECT_EQ(plc_info_table.plc_info[PLC_INFO_SERIAL].fd, -1);
#endif
    }
    EXPECT_FALSE(root.exists("/dev/ttymxc0.line"));  // never opened
}

TEST_F(SerialLineTest, InvalidSettingsKeepThePreviousOnes) {
    make_pty("/dev/ttymxc0");
    ASSERT_EQ(open_with({SIO_SPEED_57600, 0x81}), 0);
    for (SIO_PARAM p : {SIO_PARAM{SIO_SPEED_9600, 0x03}, SIO_PARAM{9, 0x80}}) {
        plc_speed = p;
        sio0_init();  // refused inside as well
        termios t{};
        uint32_t baud = 0;
        ASSERT_TRUE(line("/dev/ttymxc0", &t, &baud));
        EXPECT_EQ(baud, 57600u);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB | PARODD));
    }
}

TEST_F(SerialLineTest, PortSelectorAboveTwoOpensNothing) {
    make_pty("/dev/ttymxc0");
    for (int port : {3, 4, 7}) {
        sio0_port = port;
        EXPECT_EQ(open_with({SIO_SPEED_9600, 0x81}), 0);
        EXPECT_EQ(plc_fd, -1);
    }
    EXPECT_FALSE(root.exists("/dev/ttymxc0.line"));
}

TEST_F(SerialLineTest, AnUnopenableNodeIsReportedAndTriedAgainLater) {
    // A link to a simulator's terminal that has gone.
    std::filesystem::create_directories(root.path("/dev"));
    std::filesystem::create_symlink("/dev/pts/no-such-terminal", root.path("/dev/ttymxc0"));
    EXPECT_EQ(open_with({SIO_SPEED_9600, 0x81}), 0);
    EXPECT_EQ(plc_fd, -1);
    make_pty("/dev/ttymxc0");
    EXPECT_EQ(open_with({SIO_SPEED_9600, 0x81}), 0);
    EXPECT_NE(plc_fd, -1);
}

TEST_F(SerialLineTest, WithNothingAtTheNodeThePanelOpensItsOwnTerminal) {
    EXPECT_EQ(open_with({SIO_SPEED_9600, 0x81}), 0);
    ASSERT_NE(plc_fd, -1);
    termios t{};
    uint32_t baud = 0;
    ASSERT_TRUE(line("/dev/ttymxc0", &t, &baud));
    EXPECT_EQ(baud, 9600u);
    EXPECT_TRUE(std::filesystem::is_symlink(root.path("/dev/ttymxc0.peer")));
}

// ---- automatic speed search ----

TEST_F(SerialLineTest, SpeedSearchStepsThroughTheDriverListThenTheConfiguredSetting) {
    place(DRV0, shipped_plugin("zb"));
    setup_plc_drv(DRV0);
    ASSERT_NE(get_active_plc_driver(), nullptr);
    const SIO_PARAM* configured = &machine_config.com_config.com_port.speed;
    // The shipped drivers list 9600, 19200, 38400, 57600 and 115200 baud.
    const uint8_t list[] = {SIO_SPEED_9600, SIO_SPEED_19200, SIO_SPEED_38400, SIO_SPEED_57600, SIO_SPEED_115200};
    for (int round = 0; round < 2; ++round) {
        for (uint8_t code : list) {
            const SIO_PARAM* p = get_next_baudrate();
            EXPECT_NE(p, configured);
            EXPECT_EQ(p->baudrate, code);
        }
        EXPECT_EQ(get_next_baudrate(), configured);
    }
    // Link mode: always the configured setting.
    machine_config.network_config.link_type = 0x01;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(get_next_baudrate(), configured);
}

TEST_F(SerialLineTest, RetryReopensThePortWithTheNextSpeed) {
    make_pty("/dev/ttymxc0");
    place(DRV0, test_plugin("fake"));  // list: 19200 7E1, 115200 8O2
    setup_plc_drv(DRV0);
    machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_38400, 0x80};
    ASSERT_EQ(open_with({SIO_SPEED_9600, 0x81}), 0);
    const struct {
        uint32_t baud;
        tcflag_t size;
        tcflag_t parity;
        bool two_stop;
    } expect[] = {
        {19200, CS7, PARENB, false},
        {115200, CS8, PARENB | PARODD, true},
        {38400, CS8, 0, false},  // the configured setting
        {19200, CS7, PARENB, false},
    };
    for (const auto& e : expect) {
        EXPECT_EQ(retry_plc_connect(), 0);
        termios t{};
        uint32_t baud = 0;
        ASSERT_TRUE(line("/dev/ttymxc0", &t, &baud));
        EXPECT_EQ(baud, e.baud);
        EXPECT_EQ(t.c_cflag & CSIZE, e.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD), e.parity);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, e.two_stop);
    }
}

TEST_F(SerialLineTest, InUseMark) {
    EXPECT_EQ(is_in_use_plc_com(), FALSE);
    machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_19200, 0x02};
    EXPECT_EQ(init_plc_com(), 0);
    EXPECT_EQ(is_in_use_plc_com(), TRUE);
    EXPECT_EQ(plc_speed.baudrate, SIO_SPEED_19200);
    EXPECT_EQ(plc_speed.character, 0x02);
    detach_plc_com();
    EXPECT_EQ(is_in_use_plc_com(), FALSE);
    attach_plc_com();
    EXPECT_EQ(is_in_use_plc_com(), TRUE);
}

// ---- framing ----

class SerialFrameTest : public PortTest {
protected:
    int* calls = nullptr;
    uint32_t* last_cnt = nullptr;

    // The serial station running with a test driver active.
    void start(const char* plugin = "fake", uint8_t model = 99) {
        make_pty("/dev/ttymxc0");
        place(DRV0, test_plugin(plugin));
        ASSERT_EQ(setup_plc_drv(DRV0), OK);
        calls = static_cast<int*>(dlsym(dl_handle[0], "fake_recv_calls"));
        last_cnt = static_cast<uint32_t*>(dlsym(dl_handle[0], "fake_last_recv_cnt"));
        ASSERT_NE(calls, nullptr);
        *calls = 0;
        *last_cnt = 0;
        machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_9600, 0x81};
        init_plc_com();
#if PANEL_HAS_ETHERNET
        machine_config.plc_model_config[0].model = model;
        set_req_plc_index(PLC_INFO_SERIAL);
        ASSERT_EQ(change_plc_com(), 0);
        ASSERT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_RUNNING);
#else
        machine_config.basic_config.plc_model = model;
        ASSERT_EQ(open_with({SIO_SPEED_9600, 0x81}), 0);
#endif
    }
    int call_count() const { return __atomic_load_n(calls, __ATOMIC_ACQUIRE); }
    // Feeds bytes and waits until the driver has seen a frame of n bytes.
    void feed_until(const std::string& bytes, uint32_t n) {
        feed(bytes);
        ASSERT_TRUE(eventually([&] { return __atomic_load_n(last_cnt, __ATOMIC_ACQUIRE) == n; })) << bytes;
    }
    bool frame_published() {
        return eventually([] { return plc_take_received() != 0; });
    }
};

TEST_F(SerialFrameTest, ByteByByteUntilTheDriverEndsTheFrame) {
    start();
    const std::string frame = "R01,data\n";
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
        feed_until(frame.substr(i, 1), static_cast<uint32_t>(i + 1));
        EXPECT_EQ(plc_take_received(), 0) << i;
    }
    const uint32_t wakes = main_wake_seq.load();
    feed(frame.substr(frame.size() - 1));
    ASSERT_TRUE(frame_published());
    // The frame also wakes a napping main loop.
    EXPECT_TRUE(eventually([&] { return main_wake_seq.load() != wakes; }));
    EXPECT_EQ(plc_take_received(), 1);
    EXPECT_EQ(shared_load(plc_recv_len), frame.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff), frame.size()), frame);
    EXPECT_EQ(call_count(), static_cast<int>(frame.size()));
    EXPECT_EQ(shared_load(plc_recv_error), 0);
    EXPECT_EQ(shared_load(plc_receive_start), 0);
}

TEST_F(SerialFrameTest, LinkClassBitsArePublishedWithTheFrame) {
    start();
    shared_store(general_port, 9);
    feed("T-token\n");
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(plc_take_received(), 6);
    EXPECT_EQ(shared_load(plc_recv_len), 8);
    EXPECT_EQ(shared_load(plc_receive_start), 1);
    EXPECT_EQ(shared_load(general_port), 0);
}

TEST_F(SerialFrameTest, FrameConsumedByTheDriverPublishesNothing) {
    start();
    shared_store(plc_recv_len, 77);
    shared_store(plc_receive_start, 4);
    feed_until("abc#", 4);
    EXPECT_EQ(plc_take_received(), 0);
    EXPECT_EQ(shared_load(plc_recv_len), 77);
    EXPECT_EQ(shared_load(plc_receive_start), 4);
    // The next frame starts at the head of the buffer.
    feed("ok\n");
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(shared_load(plc_recv_len), 3);
}

TEST_F(SerialFrameTest, LengthErrorMarksTheErrorAndTheNextFrameStartsClean) {
    start();
    feed("abc");
    // The driver has seen the '!' and the thread has emptied the line by
    // the time the mark shows: only then does the next frame go out.
    feed_until("!", 4);
    ASSERT_TRUE(eventually([] { return (shared_load(plc_recv_error) & 0x10) != 0; }));
    EXPECT_EQ(plc_take_received(), 0);
    feed("xy\n");
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(shared_load(plc_recv_len), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff), 3), "xy\n");
}

TEST_F(SerialFrameTest, BytesWhileAFrameWaitsToBeTakenLeaveTheFrameIntact) {
    start();
    feed("good answer\n");
    ASSERT_TRUE(frame_published());
    const uint32_t before = board_serial_rx_count("/dev/ttymxc0");
    // A stray byte while the main loop has not copied the frame yet.
    ASSERT_EQ(write(master, "Z", 1), 1);
    eventually([&] { return board_serial_rx_count("/dev/ttymxc0") != before; }, 300);
    EXPECT_EQ(plc_take_received(), 1);
    EXPECT_EQ(shared_load(plc_recv_len), 12);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff), 12), "good answer\n");
}

TEST(PortFrame, FrameWithoutKindKeepsAnAnswerWaitingToBeTaken) {
    clear_received_frame();
    plc_publish_received(9, PLC_RECEIVED_ANSWER);
    shared_store(plc_receive_start, 0);
    // The end of a bit write, a '?' frame for another unit, or link traffic
    // between other units: complete frames that are no answer.
    PLC_PACKET p{};
    p.recv_len = 21;
    p.received = PLC_RECEIVED_NONE;
    p.plc_receive_start = LINK_RECV_OTHER_UNIT;
    publish_port_frame(&p);
    EXPECT_EQ(plc_take_received(), PLC_RECEIVED_ANSWER);
    EXPECT_EQ(shared_load(plc_recv_len), 9);
    EXPECT_EQ(shared_load(plc_receive_start), LINK_RECV_OTHER_UNIT);  // the link still learns of it
    p.plc_receive_start = 0;
    publish_port_frame(&p);
    EXPECT_EQ(plc_take_received(), PLC_RECEIVED_ANSWER);
    EXPECT_EQ(shared_load(plc_recv_len), 9);
    // An answer is published as ever.
    plc_publish_received(0, PLC_RECEIVED_NONE);
    p.recv_len = 5;
    p.received = PLC_RECEIVED_ANSWER;
    publish_port_frame(&p);
    EXPECT_EQ(plc_take_received(), PLC_RECEIVED_ANSWER);
    EXPECT_EQ(shared_load(plc_recv_len), 5);
    EXPECT_EQ(shared_load(plc_receive_start), 0);
    clear_received_frame();
}

// The link bits an earlier frame published (traffic between other panels, a
// token's answer) stay for the main loop: the refused frame is dropped, not
// what came before it.
TEST_F(SerialFrameTest, UnsupportedAndDriverErrorsDropTheFrameWithoutLengthError) {
    start();
    for (const char* bad : {"zz?", "qq$"}) {
        shared_store(plc_receive_start, LINK_RECV_OTHER_UNIT | LINK_RECV_TOKEN_ANSWER);
        const uint32_t wakes = main_wake_seq.load();
        feed_until(bad, 3);
        // The thread wakes the main loop once the line is dropped.
        ASSERT_TRUE(eventually([&] { return main_wake_seq.load() != wakes; })) << bad;
        EXPECT_EQ(shared_load(plc_receive_start), LINK_RECV_OTHER_UNIT | LINK_RECV_TOKEN_ANSWER) << bad;
        EXPECT_EQ(plc_take_received(), 0) << bad;
        feed("ok\n");
        ASSERT_TRUE(frame_published()) << bad;
        EXPECT_EQ(shared_load(plc_recv_len), 3) << bad;
        EXPECT_EQ(shared_load(plc_recv_error) & 0x10, 0) << bad;
        frame_taken();
    }
}

TEST_F(SerialFrameTest, LineErrorsDuringAFrameAreReported) {
    start();
    feed_until("a", 1);  // the first reading of the counters
    ASSERT_TRUE(board_serial_add_errors("/dev/ttymxc0", 0, 1));
    feed("b\n");
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(shared_load(plc_recv_error), 0x08);  // parity
    frame_taken();
    shared_store(plc_recv_error, 0);
    ASSERT_TRUE(board_serial_add_errors("/dev/ttymxc0", 1, 0));
    feed("c\n");
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(shared_load(plc_recv_error), 0x04);  // framing
}

TEST_F(SerialFrameTest, LargeBufferDriverFramesIntoTheLargeBuffer) {
    start("fake7", 98);
    std::memset(plc_recv_buff, 0, 8);
    feed("big\n");
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff_4K), 4), "big\n");
    EXPECT_EQ(plc_recv_buff[0], 0);
}

TEST_F(SerialFrameTest, TimerDoesNotPublishATakenFrameAgain) {
    start();
    feed("a\n");
    ASSERT_TRUE(frame_published());
    frame_taken();  // the main loop took it
    sio0_timer();
    EXPECT_EQ(plc_take_received(), 0);
}

TEST_F(SerialFrameTest, SendGoesThroughTheDriversSendSlot) {
    start();
    std::memcpy(plc_send_buff, "REQ\r", 4);
    plc_send_len = 4;
    plc_rcv_processing = 1;
    shared_store(plc_receive_start, 4);
    sio0_send();
    EXPECT_EQ(drain_master(), "REQ\r");
    EXPECT_EQ(plc_rcv_processing, 0);
    EXPECT_EQ(shared_load(plc_receive_start), 0);
}

// ---- a line whose other end hangs up ----

class SerialHangUpTest : public SerialFrameTest {
protected:
    // The device behind the panel's port descriptor (looked up by its
    // entry in /proc: the test does not use the port thread's descriptor).
    static dev_t port_device() {
        struct stat st {};
        const std::string entry = "/proc/self/fd/" + std::to_string(shared_load(plc_fd));
        return stat(entry.c_str(), &st) == 0 ? st.st_rdev : 0;
    }
    // The ids of this process's threads now.
    static std::set<pid_t> thread_ids() {
        std::set<pid_t> ids;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec))
            ids.insert(static_cast<pid_t>(std::stol(e.path().filename().string())));
        return ids;
    }
    // The CPU time of the threads started since `earlier` was taken (the
    // port thread, and whatever else the port's start began) over `ms` of
    // real time, in per cent of it; -1 when there is none. They are not
    // looked up by name: the panel's own build (armhf, run under qemu-arm)
    // names no thread; nor are the threads of the test program itself (a
    // sanitizer's or an emulator's) counted. Real time on purpose: what
    // counts is what they do while the port waits on a dead line, which no
    // steered clock can show.
    static double new_threads_load(const std::set<pid_t>& earlier, int ms) {
        auto ticks = [&] {
            std::map<pid_t, long> t;
            for (pid_t tid : thread_ids()) {
                const long used = earlier.count(tid) != 0 ? -1 : thread_cpu_ticks(getpid(), tid);
                if (used >= 0) t[tid] = used;
            }
            return t;
        };
        const auto before = ticks();
        if (before.empty()) return -1;
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        const auto after = ticks();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        long used = 0;
        for (const auto& [tid, t] : after) {
            const auto b = before.find(tid);
            used += t - (b == before.end() ? 0 : b->second);
        }
        return 100.0 * double(used) / double(cpu_ticks_per_second()) / s;
    }

    // The simulator on the line ends; later a new one is linked at the node
    // with a pseudo-terminal in its first (not raw) settings.
    void hang_up_and_come_back(const char* plugin, uint8_t model) {
        const std::set<pid_t> test_threads = thread_ids();
        start(plugin, model);
        feed("one\n");
        ASSERT_TRUE(frame_published());
        frame_taken();
        const dev_t first = port_device();
        ASSERT_NE(first, 0u);
        close(master);
        master = -1;
        const double load = new_threads_load(test_threads, 500);
        EXPECT_GE(load, 0.0) << "no port thread";
        EXPECT_LT(load, 10.0) << "the port thread spins on the dead line";
        EXPECT_EQ(shared_load(plc_recv_error), 0) << "a hang-up is no line error";
        EXPECT_EQ(plc_take_received(), 0);
        // The dead terminal is kept while nothing else is at the node: its
        // number goes to no other program meanwhile.
        EXPECT_EQ(port_device(), first);

        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slave = ptsname(master);
        struct stat fresh {};
        ASSERT_EQ(stat(slave.c_str(), &fresh), 0);
        std::filesystem::remove(root.path("/dev/ttymxc0"));
        std::filesystem::create_symlink(slave, root.path("/dev/ttymxc0"));
        ASSERT_TRUE(eventually([&] { return port_device() == fresh.st_rdev; })) << "the new line is not taken up";
        // It has the settings the panel gave the port: raw, 9600 baud.
        termios t{};
        ASSERT_EQ(tcgetattr(master, &t), 0);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(cfgetospeed(&t), B9600);
        feed("two\n");
        ASSERT_TRUE(frame_published());
        EXPECT_EQ(shared_load(plc_recv_len), 4);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff), 4), "two\n");
        EXPECT_EQ(shared_load(plc_recv_error), 0);
    }
};

TEST_F(SerialHangUpTest, DeadLineIsWaitedOutWithoutErrorAndANewLineAtTheNodeIsTakenUp) {
    hang_up_and_come_back("fake", 99);
}

TEST_F(SerialHangUpTest, SoInTheGeneralPurposeRing) { hang_up_and_come_back("fake", 24); }

TEST(SerialNoDriver, SendAndTimerDoNothingWithoutADriver) {
    unload_all_drivers();
    plc_rcv_processing = 1;
    frame_taken();
    sio0_send();
    sio0_timer();
    EXPECT_EQ(plc_rcv_processing, 1);
    EXPECT_EQ(plc_received, 0);
}

#if PANEL_HAS_ETHERNET
TEST_F(SerialFrameTest, TransferModeDiscardsEverything) {
    start();
    __atomic_store_n(&machine_info.run_mode, RUNMODE_TRANSFER, __ATOMIC_RELAXED);
    feed("abc\n");
    EXPECT_EQ(call_count(), 0);
    EXPECT_EQ(plc_take_received(), 0);
    __atomic_store_n(&machine_info.run_mode, RUNMODE_REGULAR, __ATOMIC_RELAXED);
    feed("d\n");
    // The thread may still be inside the clearing step it began in transfer
    // mode and take these bytes with it; the next ones are framed.
    if (!eventually([] { return plc_take_received() != 0; }, 500)) feed("d\n");
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(shared_load(plc_recv_len), 2);
}
#endif

// ---- the general-purpose ring ----

TEST_F(SerialFrameTest, RingHoldsBlocksWhileAFrameWaitsToBeTaken) {
    start("fake", 24);
    feed("ab\n");
    ASSERT_TRUE(frame_published());
    int seen = call_count();
    feed("cd\n");  // stays in the ring: the previous frame is not taken
    EXPECT_EQ(call_count(), seen);
    frame_taken();
    feed("e");  // this read hands the waiting block to the driver
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(shared_load(plc_recv_len), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff), 3), "cd\n");
}

TEST_F(SerialFrameTest, FullRingIsEmptiedWithALengthError) {
    start("fake", 24);
    feed("ab\n");
    ASSERT_TRUE(frame_published());
    // 62 reads that are not taken fill the ring; no error yet.
    for (int i = 0; i < 62; ++i) feed("x");
    EXPECT_EQ(shared_load(plc_recv_error) & 0x10, 0);
    feed("y");  // the ring is full: emptied
    ASSERT_TRUE(eventually([] { return (shared_load(plc_recv_error) & 0x10) != 0; }));
    frame_taken();
    feed("z\n");  // an emptied ring starts again with this block
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(shared_load(plc_recv_len), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff), 2), "z\n");
}

}  // namespace

namespace {

TEST_F(SerialFrameTest, RingKeepsAwayFromTheFrameInTheLargeBuffer) {
    std::memset(plc_recv_buff_4K, 0, sizeof(plc_recv_buff_4K));
    start("fake7", 24);
    feed("ab\n");
    ASSERT_TRUE(frame_published());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff_4K), 3), "ab\n");
    // While the frame waits to be taken, reads go into the ring; neither the
    // frame nor the rest of the large buffer is touched by them.
    feed("XYZW");
    feed("QRST");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff_4K), 3), "ab\n");
    EXPECT_EQ(shared_load(plc_recv_len), 3);
    std::string all(reinterpret_cast<char*>(plc_recv_buff_4K), sizeof(plc_recv_buff_4K));
    EXPECT_EQ(all.find("XYZW"), std::string::npos);
    EXPECT_EQ(all.find("QRST"), std::string::npos);
    // Taken, the next read hands the first waiting block on.
    frame_taken();
    feed("\n");
    // A loaded machine may have read the bytes in other pieces, and the
    // thread may still have been between reading "QRST" and keeping it when
    // the frame was taken: that read then hands "XYZW" on and the newline's
    // read hands "QRST". Either way the blocks come in the order read.
    ASSERT_TRUE(eventually([&] { return __atomic_load_n(last_cnt, __ATOMIC_ACQUIRE) != 3; }));
    uint32_t n = __atomic_load_n(last_cnt, __ATOMIC_ACQUIRE);
    ASSERT_GE(n, 1u);
    ASSERT_LE(n, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plc_recv_buff_4K), n), std::string("XYZWQRST").substr(0, n));
}

}  // namespace
