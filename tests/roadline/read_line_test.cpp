// The read road with nothing of the line stood in: the scheduler's
// requests go out through the serial port thread and the ZB plug-in to the
// simulator, whose answers the thread frames and publishes.
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "line_fixture.h"
#include "plccom/plc_recv.h"
#include "plccom/read_denbun.h"

namespace {


class ReadLine : public LineTest {
protected:
    // D100 holds `value` on the PLC and is the one device read.
    void read_d100(uint16_t value) {
        sim.set_word(zbsim::DATA_D, 100, value);
        watch(D, 100, 2);
        build_reads();
    }

    // The PLC's next `times` answers meet `fault`; then the first request
    // goes out.
    void start_with(const zbsim::Fault& fault, int times = 1) {
        for (int i = 0; i < times; ++i) sim.push_fault(fault);
        pass();
    }

    static zbsim::Fault silence() {
        zbsim::Fault quiet;
        quiet.silence = true;
        return quiet;
    }

    // The n-th request in all goes unanswered: once it is out, the clock
    // moves past the 1 s answer time-out and a pass follows.
    void time_out(size_t n) {
        ASSERT_TRUE(seen(n));
        advance(1001);
        pass();
    }

    // The answer to the request out is refused with `code` shown; D100
    // keeps its start value.
    void expect_refused(const char* code) {
        EXPECT_EQ(exchange(), 0);
        EXPECT_STREQ(err_msg, code);
        EXPECT_EQ(cached(D, 100), 0);
    }

    // The request goes out again and its answer `value` is stored.
    void expect_read_again(uint16_t value) {
        EXPECT_NE(exchange(), 0);
        EXPECT_EQ(cached(D, 100), value);
    }

    // The serial port's current setting.
    uint32_t port_baud(termios* t) {
        uint32_t baud = 0;
        EXPECT_TRUE(line("/dev/ttymxc0", t, &baud));
        return baud;
    }
};

TEST_F(ReadLine, RegisteredDevicesAreReadContinuouslyOneRequestAtATime) {
    sim.set_word(zbsim::DATA_D, 100, 0x1234);
    sim.set_word(zbsim::DATA_D, 101, 0x0005);
    watch(D, 100, 4);
    watch(D, 200, 2);
    build_reads();
    ASSERT_EQ(rdden_max, 2);

    // Unit 00, "RD", the letter, first and last address in five digits.
    const std::string first = zb_frame("00#RDD0010000101");
    const std::string second = zb_frame("00#RDD0020000200");

    pass();
    ASSERT_TRUE(seen(1));
    // First turn: D100/D101 change (one event), D200 stays 0 (none).
    int events = 0;
    for (int i = 0; i < 2; ++i) {
        events += exchange() != 0;
        // One request outstanding: the next goes out only after the answer.
        ASSERT_TRUE(seen(static_cast<size_t>(i + 2)));
        EXPECT_EQ(sim.requests().size(), static_cast<size_t>(i + 2));
    }
    EXPECT_EQ(events, 1);
    EXPECT_EQ(cached(D, 100), 0x1234);
    EXPECT_EQ(cached(D, 101), 0x0005);
    EXPECT_EQ(cached(D, 200), 0x0000);
    EXPECT_TRUE(is_rounded_read_denbun());

    for (int i = 0; i < 4; ++i) EXPECT_EQ(exchange(), 0) << "unchanged answer " << i;
    // A request is already out when the value changes: the changed value
    // is read within the next full turn, and raises one event.
    sim.set_word(zbsim::DATA_D, 200, 0x00AB);
    events = 0;
    for (int i = 0; i < 3; ++i) events += exchange() != 0;
    EXPECT_EQ(events, 1);
    EXPECT_EQ(cached(D, 200), 0x00AB);
    EXPECT_EQ(cached(D, 100), 0x1234);

    ASSERT_TRUE(seen(10));
    const auto req = sim.requests();
    ASSERT_EQ(req.size(), 10u);
    // The two requests take turns (the table's order decides which leads).
    ASSERT_TRUE(req[0] == first || req[0] == second) << req[0];
    const std::string& other = req[0] == first ? second : first;
    for (size_t i = 0; i < req.size(); ++i) EXPECT_EQ(req[i], i % 2 == 0 ? req[0] : other) << i;
    EXPECT_FALSE(machine_info.plc_error);
}

TEST_F(ReadLine, PlcErrorAnswerIsShownAndStoresNothing) {
    read_d100(0x0011);
    zbsim::Fault f;
    f.error_code = zbsim::ERR_ADDRESS;
    start_with(f);
    expect_refused("ER0061");
    EXPECT_TRUE(machine_info.plc_error);
    // The same request goes out again and its answer is stored.
    expect_read_again(0x0011);
    const auto req = sim.requests();
    ASSERT_GE(req.size(), 2u);
    EXPECT_EQ(req[0], req[1]);
    EXPECT_FALSE(machine_info.plc_error);
}

TEST_F(ReadLine, BadBlockCheckShowsTheCheckCodeAndStoresNothing) {
    read_d100(0x0011);
    zbsim::Fault f;
    f.bad_check = true;
    start_with(f);
    // A check failure is the panel's own communication error: the ZB
    // plug-in's check code 0.
    expect_refused("**0000");
    expect_read_again(0x0011);
}

TEST_F(ReadLine, SilenceRetriesThenShowsTheTimeOutAndReopensAtTheNextSpeed) {
    read_d100(0x0022);
    start_with(silence(), 3);
    // retry_cnt 2: the request and two retries, each given up after 1 s.
    for (size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(err_msg[0], '\0') << "shown before the retries are spent: " << err_msg;
        ASSERT_NO_FATAL_FAILURE(time_out(i));
    }
    EXPECT_STREQ(err_msg, "**00FF");
    EXPECT_TRUE(machine_info.plc_error);
    // The port was set again at the head of the driver's speed list.
    termios t{};
    EXPECT_EQ(port_baud(&t), 9600u);
    // The list's character setting 0x81: eight data bits, odd parity.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB | PARODD));

    // Reading resumes on the reopened port.
    expect_read_again(0x0022);
    EXPECT_FALSE(machine_info.plc_error);
    const auto req = sim.requests();
    ASSERT_GE(req.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(req[i], zb_frame("00#RDD0010000100")) << i;
}

TEST_F(ReadLine, AnAnswerAfterTwoTimeOutsRaisesNothing) {
    read_d100(0x0033);
    start_with(silence(), 2);
    for (size_t i = 1; i <= 2; ++i) ASSERT_NO_FATAL_FAILURE(time_out(i));
    EXPECT_EQ(machine_info.err_retry_cnt, 2);
    expect_read_again(0x0033);
    EXPECT_EQ(machine_info.err_retry_cnt, 0);
    EXPECT_FALSE(machine_info.plc_error);
    EXPECT_EQ(err_msg[0], '\0');
    termios t{};
    EXPECT_EQ(port_baud(&t), 38400u);  // no speed change
}

TEST_F(ReadLine, AfterTheErrorEachFurtherTimeOutTriesTheNextSpeedAtOnce) {
    read_d100(0x0044);
    start_with(silence(), 5);
    // Three time-outs raise the error (9600); then every single time-out
    // moves on through the driver's list: 19200, 38400.
    const uint32_t expect[] = {38400, 38400, 9600, 19200, 38400};
    for (size_t i = 1; i <= 5; ++i) {
        ASSERT_NO_FATAL_FAILURE(time_out(i));
        termios t{};
        EXPECT_EQ(port_baud(&t), expect[i - 1]) << "time-out " << i;
    }
    EXPECT_STREQ(err_msg, "**00FF");
    expect_read_again(0x0044);
    EXPECT_FALSE(machine_info.plc_error);
}

TEST_F(ReadLine, AnswerLongerThanTheAnswerBufferIsRefused) {
    read_d100(0x0055);
    // 126 bytes before the 13-byte answer, all one frame up to its CR:
    // 139 bytes, more than the 128 an answer may have.
    zbsim::Fault f;
    f.garbage = "%" + std::string(125, '0');
    start_with(f);
    expect_refused("**0000");
    expect_read_again(0x0055);
}

TEST_F(ReadLine, EndlessAnswerIsDroppedByThePortAndTheRequestRetried) {
    read_d100(0x0066);
    zbsim::Fault f;
    f.overlong = true;  // '%' and 2999 more bytes, never a CR
    start_with(f);
    // The port gives up on the frame at its framing limit (a length error)
    // and drops the rest.
    ASSERT_TRUE(eventually([] { return board_serial_rx_count("/dev/ttymxc0") >= 3000; }));
    ASSERT_TRUE(eventually([] { return (__atomic_load_n(&plc_recv_error, __ATOMIC_ACQUIRE) & 0x10) != 0; }));
    EXPECT_EQ(plc_take_received(), 0) << "nothing of it reaches the main loop";
    EXPECT_EQ(pass(), 0);
    EXPECT_EQ(cached(D, 100), 0);
    // The answer time-out ends the wait; the request goes out again and
    // its answer is stored. One time-out is below the retry count.
    advance(1001);
    pass();
    ASSERT_TRUE(seen(2));
    expect_read_again(0x0066);
    EXPECT_EQ(err_msg[0], '\0') << err_msg;
    EXPECT_FALSE(machine_info.plc_error);
}

}  // namespace
