// The serial port with the shipped ZB driver against the ZB PLC simulator:
// a read request goes out through the port and the answer, delivered one
// byte at a time, comes back as one published frame.
#include "port_fixture.h"

#include <cstring>

#include "zbsim.h"

namespace {

// The fixture makes the simulator look like the panel's serial device, installs the shipped driver
// as the system plug-in and opens the port. Each step in SetUp relies on the one before it, so
// keep their order when adding to it.
class ZbSimPort : public PortTest {
protected:
    zbsim::Simulator sim{1};

    void SetUp() override {
        PortTest::SetUp();
        std::string slave;
        ASSERT_GE(sim.open_pty(&slave), 0);
        std::filesystem::path node = root.path("/dev/ttymxc0");
        std::filesystem::create_directories(node.parent_path());
        // The link puts the simulator's pseudo-terminal at the device path under the test root. It
        // has to exist before the port is opened below.
        std::filesystem::create_symlink(slave, node);
        place("/qv/data/system/01-51-00000000", shipped_plugin("zb"));
        ASSERT_EQ(setup_plc_drv("/qv/data/system/01-51-00000000"), OK);
        machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_9600, 0x81};
        init_plc_com();
#if PANEL_HAS_ETHERNET
        set_req_plc_index(PLC_INFO_SERIAL);
        ASSERT_EQ(change_plc_com(), 0);
#else
        ASSERT_EQ(open_plc_com(), 0);
#endif
    }
    void TearDown() override {
        // The port closes first, while the other end of the pseudo-terminal still exists; only
        // then does the simulator stop.
        sio0_shutdown();
        sim.stop();
        PortTest::TearDown();
    }
};

TEST_F(ZbSimPort, ReadAnswerArrivingByteByByteIsOneFrame) {
    sim.set_word(zbsim::DATA_D, 100, 0x1234);
    zbsim::Fault f;
    f.split = 1;
    sim.push_fault(f);

    DEVICE_TABLE_OLD rd{};
    rd.dev_type = 0x26;  // data register, word access
    rd.dst_unit = 1;
    rd.bgn_addr = rd.end_addr = 100;
    const PLC_DRIVER* drv = get_active_plc_driver();
    ASSERT_NE(drv, nullptr);
    int n = plc_drv_slot<PLC_MAKE_READ_OLD_FUNC>(drv, DRV_MAKE_READ_DENBUN)(&rd, plc_send_buff);
    ASSERT_GT(n, 0);
    plc_send_len = static_cast<uint16_t>(n);
    sio0_send();

    ASSERT_TRUE(eventually([] { return plc_take_received() != 0; }));
    // The poll above has already called this once with a nonzero result, so the check also needs
    // the answer to be still reported on a second call.
    EXPECT_EQ(plc_take_received(), PLC_RECEIVED_ANSWER);
    std::string frame(reinterpret_cast<char*>(plc_recv_buff), plc_recv_len);
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.front(), '%');
    EXPECT_EQ(frame.back(), '\r');
    EXPECT_NE(plc_drv_slot<PLC_IS_VALID_FUNC>(drv, DRV_IS_VALID_PLC_MESSAGE)(
                  reinterpret_cast<uint8_t*>(frame.data()), static_cast<int>(frame.size())),
              0);
    // The request is passed empty, so the value has to come from the answer alone.
    DENBUN_MSG req{0, nullptr};
    DENBUN_MSG res{static_cast<int16_t>(frame.size()), reinterpret_cast<uint8_t*>(frame.data())};
    uint8_t v[2] = {0, 0};
    ASSERT_EQ(plc_drv_slot<PLC_GET_VALUE_FUNC>(drv, DRV_GET_PLC_RESPONSE_VALUE)(&req, &res, 0x26, 2, 0, v), OK);
    // The low byte comes first: 0x34 | 0x12 << 8 gives 0x1234.
    EXPECT_EQ(v[0] | (v[1] << 8), 0x1234);
    EXPECT_EQ(plc_recv_error, 0);
    // The simulator saw exactly the request text.
    auto seen = sim.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::string(reinterpret_cast<char*>(plc_send_buff), static_cast<size_t>(n)));
}

}  // namespace
