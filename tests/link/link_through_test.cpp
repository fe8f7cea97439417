// End to end: through mode on a multi-panel link. Two panelapp processes and
// the ZB PLC simulator share the line; the PC tool talks to the PLC through
// unit 1. A multi-frame exchange goes on the line only while unit 1 holds
// the link, the link stays with unit 1 between the frames (its own token
// goes round), and afterwards the token goes on to unit 2, which keeps
// reading.
#include <fcntl.h>

#include "board/board_net.h"
#include "link_line_fixture.h"
#include "support/pctool_client.h"

using namespace linktest;

namespace {

class LinkThrough : public LinkLine {
protected:
    int usb_fd = -1;

    void TearDown() override {
        LinkLine::TearDown();
        if (usb_fd >= 0) close(usb_fd);
    }

    // Unit 1 with the PC tool's end of its USB port, unit 2 without.
    void prepare_panels() {
        prepare(panels[0], 1);
        // The root just made is unit 1's: the port's link goes below it.
        usb_fd = board_pty_attach("/dev/g_vorn");
        ASSERT_GE(usb_fd, 0);
        // Until the panel opens its end the pty reports a hang-up that a
        // blocking read would wait out.
        ASSERT_EQ(fcntl(usb_fd, F_SETFL, fcntl(usb_fd, F_GETFL) | O_NONBLOCK), 0);
        prepare(panels[1], 2);
    }
};

TEST_F(LinkThrough, AMultiFrameExchangeHoldsTheLinkAndTheOtherPanelReadsOnAfterwards) {
    sim.set_word(zbsim::DATA_D, LINK_AREA, 0x0006);  // members: units 1 and 2
    std::string sim_path;
    ASSERT_GE(sim.open_pty(&sim_path), 0);
    prepare_panels();
    const int plc_end = hub.attach(sim_path);
    ASSERT_GE(plc_end, 0);
    hub.start();
    start(panels[0]);
    start(panels[1]);
    const int a = panels[0].end, b = panels[1].end;
    const std::string area_read = "#RDD0050000507";
    ASSERT_TRUE(wait_for({{a, "?EETCP0201F"}, {b, "?EETCP0102F"}, {a, area_read}, {b, area_read}})) << logs();

    // A general-memory write of 4 bytes at 0x10 in two frames: the request
    // continued ('&' before CR), then its data. The PLC acknowledges the
    // first with an empty answer and carries the write out on the second.
    const std::string first = pctool::zantocol("%01#3B0000001000000013", true);
    const std::string second = pctool::zantocol("%0111223344");
    // The simulator's own answers, from a second one.
    zbsim::Simulator reference{1};
    const std::string ack = reference.handle(first);
    const std::string done = reference.handle(second);
    ASSERT_EQ(ack, pctool::zantocol("%01$"));
    ASSERT_EQ(done, pctool::zantocol("%01$3B"));

    pctool::Link tool(usb_fd);
    hub.forget();
    // The frame waits for unit 1's turn on the link (up to 10 s).
    EXPECT_EQ(tool.through(first, 12000), ack) << logs();
    EXPECT_EQ(tool.through(second, 12000), done) << logs();
    // From the first frame until the PLC's last answer the link is unit 1's:
    // unit 2 sends nothing (whatever it sent came before unit 1 took the
    // token, or after unit 1 passed it on).
    EXPECT_EQ(hub.written_between(b, {a, first}, {plc_end, done}), "") << logs();
    EXPECT_EQ(sim.general_memory(0x10, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));

    // Unit 1 sent both frames unchanged and, between them, its own token.
    const std::string line_a = hub.written_by(a);
    const size_t at_first = line_a.find(first);
    ASSERT_NE(at_first, std::string::npos) << logs();
    const size_t at_own = line_a.find("?EETCP0101F", at_first);
    ASSERT_NE(at_own, std::string::npos) << logs();
    EXPECT_NE(line_a.find(second, at_own), std::string::npos) << logs();

    // The exchange over, the token goes on to unit 2, which reads again;
    // neither unit lost the other.
    hub.forget();
    EXPECT_TRUE(wait_for({{a, "?EETCP0201F"}, {b, "?EETCP0102F"}, {b, area_read}})) << logs();
    EXPECT_EQ(members_once(0x0006, 0x0006), 0x0006) << logs();
}

}  // namespace
