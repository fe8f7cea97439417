// The ZB PLC simulator's monitor commands, in-process: requests written by
// hand (header, unit, '#', command, block check, CR) and the answers and
// state the simulator keeps.
#include <gtest/gtest.h>

#include <string>

#include "support/pctool_client.h"
#include "zbsim.h"

namespace {

// Requests and answers of unit 01, framed with their block check.
std::string request(const std::string& body) { return pctool::zantocol("%01#" + body); }
std::string answer(const std::string& body) { return pctool::zantocol("%01" + body); }

TEST(ZbsimMonitor, ModeChangesShowInTheStatusByte) {
    zbsim::Simulator sim{1};
    sim.set_remote_mode(true);
    // RUN and remote mode changes allowed: 0x81 at data characters 6-7.
    EXPECT_EQ(sim.handle(request("RT")), answer("$RT00000081" + std::string(8, '0')));
    EXPECT_EQ(sim.handle(request("RMP")), answer("$RM"));
    EXPECT_FALSE(sim.run_mode());
    EXPECT_EQ(sim.handle(request("RT")), answer("$RT00000080" + std::string(8, '0')));
    EXPECT_EQ(sim.handle(request("RMR")), answer("$RM"));
    EXPECT_TRUE(sim.run_mode());
}

TEST(ZbsimMonitor, ErrorClearEndsThePendingError) {
    zbsim::Simulator sim{1};
    sim.set_plc_error(true);
    EXPECT_EQ(sim.handle(request("1D5")), answer("$1D"));
    EXPECT_FALSE(sim.plc_error());
    EXPECT_EQ(sim.error_clears(), 1);
}

TEST(ZbsimMonitor, ForcedListExecuteAndRelease) {
    zbsim::Simulator sim{1};
    // Y12 bit 3 ("Y0123") on, T5 off, R9029 free.
    EXPECT_EQ(sim.handle(request("17Y0123T0005R9029")), answer("$17"));
    EXPECT_EQ(sim.forced_list(), (std::vector<std::string>{"Y0123", "T0005", "R9029"}));
    sim.set_bit(zbsim::CONTACT_T, 5, true);
    EXPECT_EQ(sim.handle(request("18102" + std::string(13, '2'))), answer("$18"));
    EXPECT_TRUE(sim.get_bit(zbsim::RELAY_Y, 12 * 16 + 3));
    EXPECT_FALSE(sim.get_bit(zbsim::CONTACT_T, 5));
    EXPECT_TRUE(sim.forcing());  // R9029
    EXPECT_EQ(sim.handle(request("19")), answer("$19"));
    EXPECT_TRUE(sim.forced_list().empty());
    EXPECT_FALSE(sim.forcing());
}

TEST(ZbsimMonitor, MalformedForcedRequestsAreRefused) {
    zbsim::Simulator sim{1};
    for (const char* body : {"17Z0001", "17X00", "18012", "180000000000000003", "17T00A1"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(sim.handle(request(body)), answer("!41"));
    }
}

TEST(ZbsimMonitor, MonitorCommandsCanBeSilentOrRefused) {
    zbsim::Simulator sim{1};
    sim.set_monitor_answer(false, 0x42);
    EXPECT_EQ(sim.handle(request("RMP")), answer("!42"));
    EXPECT_TRUE(sim.run_mode());
    sim.set_monitor_answer(true);
    EXPECT_EQ(sim.handle(request("1D5")), "");
    // Device reads are still answered.
    EXPECT_EQ(sim.handle(request("RDD0010000100")), answer("$RD0000"));
}

}  // namespace
