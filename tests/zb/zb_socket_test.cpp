// The plain plug-in and the simulator over loopback TCP and UDP: UDP
// stations are sent to their own address.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "drvsupport/line_exchange.h"
#include "zb_plugin.h"
#include "zbsim.h"

namespace {

// Sends a fixed request text instead of one made by the plug-in, so these tests cover its sending
// and receiving alone.
std::string answer_over(const ZbPlugin& zb, TestPacket& tp, int fd) {
    const std::string req = "%01#RDD001000010257\r";  // D100-D102
    return exchange_on_line(zb, tp, fd, reinterpret_cast<const uint8_t*>(req.data()), static_cast<int>(req.size()), 3000,
                            false)
        .frame;
}

}  // namespace

TEST(ZbSocket, Tcp) {
    zbsim::Simulator sim(1);
    sim.set_word(zbsim::DATA_D, 101, 0x1234);
    uint16_t port = 0;
    // Fills in port, so it has to come before the connect.
    ASSERT_GE(sim.listen_tcp(&port), 0);
    int fd = connect_loopback_tcp(port);
    ASSERT_GE(fd, 0);
    ZbPlugin zb("zb");
    TestPacket tp;
    std::string f = answer_over(zb, tp, fd);
    // "%01$RD" + "0000" "3412" "0000" + check.
    EXPECT_EQ(f.substr(0, 18), "%01$RD000034120000");
    EXPECT_TRUE(zb.valid(f));
    close(fd);
    sim.stop();
}

#ifndef PLC_IFACE_OLD
TEST(ZbSocket, UdpStationGetsItsOwnAddress) {
    zbsim::Simulator sim(1);
    sim.set_word(zbsim::DATA_D, 102, 0xBEEF);
    uint16_t port = 0;
    ASSERT_GE(sim.listen_udp(&port), 0);
    // Taken before the changes below, because st refers straight into the global table. There is
    // no fixture to restore it, so the test does so at the end.
    PLC_INFO_TABLE saved = plc_info_table;
    PLC_INFO_DATA& st = plc_info_table.plc_info[3];
    st.plc_num = 1;
    st.method = PLC_METHOD_UDP;
    st.dst_sock.sin_family = AF_INET;
    st.dst_sock.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    st.dst_sock.sin_port = htons(port);
    plc_info_table.port[1] = PLC_PORT_ETHER;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);  // not connected: only sendto reaches the station
    ZbPlugin zb("zb");
    TestPacket tp;
    // Must name the same entry as plc_info[3] above, which holds the simulator's address.
    tp.pkt.plc_info_index = 3;
    std::string f = answer_over(zb, tp, fd);
    // D100 and D101 were not set and read as 0000; D102 is 0xBEEF, sent low byte first as "EFBE".
    EXPECT_EQ(f.substr(0, 18), "%01$RD00000000EFBE");
    EXPECT_TRUE(zb.valid(f));
    close(fd);
    plc_info_table = saved;
    sim.stop();
}
#endif
