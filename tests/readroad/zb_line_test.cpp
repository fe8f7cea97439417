// The read road end to end: the ZANTOCOL plug-in builds the requests,
// frames and checks the answers, and the ZB PLC simulator answers on the
// other end of a pseudo-terminal. The test stands in for the port thread:
// it puts each telegram on the line with the plug-in's send slot and frames
// what comes back with its receive slot, publishing length before kind.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "drvsupport/drv_plugin.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/read_cycle.h"
#include "plcutil/plcutil.h"
#include "road_fixture.h"
#include "store/machine_config.h"
#include "zbsim.h"

using namespace road;

namespace {

class ZbLine : public RoadTest {
protected:
    zbsim::Simulator sim{0};
    DrvPlugin zb{"zb"};
    TestPacket tp;
    int fd = -1;

    void SetUp() override {
        RoadTest::SetUp();
        ASSERT_NE(zb.drv, nullptr);
        plc_driver_info[0] = zb.drv;
        is_zb7_mode = zb.query(DRV_QUERY_EXTENDED_ADDR) != 0;
        is_device_table_new = zb.query(DRV_QUERY_NEW_TABLES) != 0;
        std::string path;
        ASSERT_GE(sim.open_pty(&path), 0);
        fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        fk.line = [this] {
            tp.reset_frame();
            tp.set_send(plc_send_buff, plc_send_len);
            zb.send(fd, &tp.pkt);
        };
    }
    void TearDown() override {
        fk.line = nullptr;
        sim.stop();
        if (fd >= 0) close(fd);
        RoadTest::TearDown();
    }

    // Frames what the line brings until a frame for the main loop is
    // complete (published as the port thread does) or the line stays quiet.
    bool pump(int wait_ms = 3000) {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, wait_ms) <= 0) return false;
            ssize_t n = read(fd, tp.recv + tp.pkt.recv_cnt, sizeof(tp.recv) - tp.pkt.recv_cnt);
            if (n <= 0) return false;
            tp.pkt.recv_cnt += static_cast<uint32_t>(n);
            const RCV_STATUS st = zb.recv(fd, &tp.pkt);
            if (st == RCV_ADD) continue;
            if (st == RCV_END && tp.pkt.received != 0) {
                std::memcpy(plc_recv_buff, tp.recv, tp.pkt.recv_len);
                plc_publish_received(static_cast<uint16_t>(tp.pkt.recv_len), tp.pkt.received);
                return true;
            }
            tp.reset_frame();
        }
    }
    // One exchange: the answer to the outstanding request, then a pass.
    int exchange() {
        EXPECT_TRUE(pump());
        return pass();
    }
};

}  // namespace

TEST_F(ZbLine, RegisteredDevicesAreReadContinuouslyAndChangesRaiseTheEvent) {
    sim.set_word(zbsim::DATA_D, 100, 0x1234);
    sim.set_word(zbsim::DATA_D, 101, 0x0005);
    sim.set_word(zbsim::DATA_D, 200, 0x0000);
    build({{100, 2}, {200, 1}});
    ASSERT_EQ(rdden_max, 2);

    pass();
    ASSERT_EQ(fk.sent.size(), 1u);
    // The first turn: D100 and D101 change, D200 stays 0 (one event).
    int events = exchange() != 0;
    events += exchange() != 0;
    EXPECT_EQ(events, 1);
    EXPECT_EQ(value_of(100), 0x1234);
    EXPECT_EQ(value_of(101), 0x0005);
    EXPECT_TRUE(is_rounded_read_denbun());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(exchange(), 0) << i;  // nothing changes
    // A request is already out (and may be answered) when the value
    // changes: the change is read within the next full turn, one event.
    sim.set_word(zbsim::DATA_D, 200, 0x00AB);
    events = 0;
    for (int i = 0; i < 3; ++i) events += exchange() != 0;
    EXPECT_EQ(events, 1);
    EXPECT_EQ(value_of(200), 0x00AB);
    // One request outstanding at a time: the tenth request's answer is the
    // only thing on the line, and the simulator saw exactly what was sent.
    EXPECT_EQ(fk.sent.size(), 10u);
    EXPECT_TRUE(pump());
    EXPECT_FALSE(pump(100));
    EXPECT_EQ(sim.requests(), fk.sent);
    EXPECT_TRUE(fk.errors.empty());
}

TEST_F(ZbLine, PlcErrorAnswerIsShownWithItsCodeAndStoresNothing) {
    sim.set_word(zbsim::DATA_D, 100, 0x0011);
    build({{100, 1}});
    zbsim::Fault f;
    f.error_code = zbsim::ERR_ADDRESS;
    sim.push_fault(f);
    pass();
    EXPECT_EQ(exchange(), 0);
    ASSERT_EQ(fk.errors.size(), 1u);
    EXPECT_EQ(fk.errors[0], std::make_pair(uint16_t{zbsim::ERR_ADDRESS}, 0));
    EXPECT_STREQ(err_msg, "ER0061");
    EXPECT_EQ(value_of(100), 0);
    EXPECT_EQ(dentbl_local->res_msg.len, 0);
    EXPECT_NE(exchange(), 0);  // asked again, answered normally
    EXPECT_EQ(value_of(100), 0x0011);
    ASSERT_EQ(fk.sent.size(), 3u);
    EXPECT_EQ(fk.sent[0], fk.sent[1]);
}

TEST_F(ZbLine, BadBlockCheckIsRefusedWithTheCheckCode) {
    sim.set_word(zbsim::DATA_D, 100, 0x0011);
    build({{100, 1}});
    zbsim::Fault f;
    f.bad_check = true;
    sim.push_fault(f);
    pass();
    EXPECT_EQ(exchange(), 0);
    ASSERT_EQ(fk.errors.size(), 1u);
    EXPECT_EQ(fk.errors[0], std::make_pair(uint16_t{0x0000}, 1));
    EXPECT_STREQ(err_msg, "**0000");
    EXPECT_EQ(value_of(100), 0);
    EXPECT_NE(exchange(), 0);
    EXPECT_EQ(value_of(100), 0x0011);
}

TEST_F(ZbLine, SilenceGivesRetryCountPlusOneSendsThenTheTimeOutCode) {
    sim.set_word(zbsim::DATA_D, 100, 0x0011);
    build({{100, 1}});
    zbsim::Fault quiet;
    quiet.silence = true;
    for (int i = 0; i < 3; ++i) sim.push_fault(quiet);
    pass();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(pump(200));
        advance(1001);
        pass();
    }
    // retry_cnt 2: three sends, then "**00FF" and the next speed.
    ASSERT_EQ(fk.errors.size(), 1u);
    EXPECT_EQ(fk.errors[0], std::make_pair(uint16_t{0x00FF}, 1));
    EXPECT_STREQ(err_msg, "**00FF");
    EXPECT_EQ(fk.speed_changes, 1);
    ASSERT_EQ(fk.sent.size(), 4u);  // the fourth is answered again
    for (const std::string& t : fk.sent) EXPECT_EQ(t, fk.sent[0]);
    EXPECT_NE(exchange(), 0);
    EXPECT_EQ(value_of(100), 0x0011);
    EXPECT_FALSE(machine_info.plc_error);
}
