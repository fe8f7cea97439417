// General-output messages of internal-device writes and the send path of
// the general serial PLC models: messages worked out by hand, appending
// behind a waiting reply, and the buffer limit.
#include <cstring>
#include <string>

#include "memcom/memcom_fixture.h"
#include "plccom/device_ref.h"
#include "plccom/plc_send.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

using namespace memtest;

namespace {

#ifndef PLC_IFACE_OLD
using WriteRec = WRITE_DEVICE_V1_2;
#else
using WriteRec = WRITE_DEVICE;
#endif

// end is the last address and len the data size in bytes, so words 7 and 8 together take len 4.
WriteRec record(uint8_t type, uint32_t bgn, uint32_t end, int8_t len) {
    WriteRec w{};
    w.dev.dev_type = type;
    w.dev.bgn_addr = bgn;
    w.dev.end_addr = end;
    w.len = len;
    return w;
}

std::string message(const WriteRec& w) {
    uint8_t text[512] = {};
    const int n = make_gen_write_message(&w, text);
    // A result of zero or less becomes an empty string, which the tests below read as a refused
    // write.
    return std::string(reinterpret_cast<char*>(text), n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

TEST_F(MemcomTest, GeneralOutputMessages) {
    WriteRec w = record(0xA6, 100, 100, 2);
    w.val.hold[0] = 0x1234;
    // After the command come address 0100, word count 0001 and the data 1234.
    EXPECT_EQ(message(w), "?01WDR010000011234" + bcc("?01WDR010000011234") + "\r");

    WriteRec r = record(0xA2, 7, 8, 4);
    r.val.hold[0] = 0x00FF;
    r.val.hold[1] = 0xA5A5;
    EXPECT_EQ(message(r), "?01WRR0007000200FFA5A5" + bcc("?01WRR0007000200FFA5A5") + "\r");

    WriteRec b = record(0x82, 0x2F, 0x2F, 1);
    b.val.byte = 1;
    // The bit address goes out in hexadecimal, 0x2F as 002F, while word 100 above went out as
    // decimal 0100.
    EXPECT_EQ(message(b), "?01SRR002F01" + bcc("?01SRR002F01") + "\r");

    // Refusals are reported on stdout, so it is captured around them and released before the texts
    // are compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(message(record(0x82, 0x20, 0x23, 1)), "");
    // Addresses 0 to 40 make 41 words, which is 82 bytes.
    WriteRec big = record(0xA6, 0, 40, 82);
    EXPECT_EQ(message(big), "") << "more words than a record holds";
    EXPECT_EQ(message(record(0x26, 5, 5, 2)), "");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WCP / WCC not supported."), std::string::npos);
    EXPECT_NE(out.find("make_gen_write : type=26(0x5)"), std::string::npos);
}

TEST_F(MemcomTest, TelegramsOfGeneralModelsGoOutAtOnceOrBehindAWaitingReply) {
    set_plc_model(26);
    const std::string msg = "?01WDR010000011234" + bcc("?01WDR010000011234") + "\r";
    EXPECT_EQ(set_send_message(reinterpret_cast<const uint8_t*>(msg.data()), static_cast<int>(msg.size())),
              static_cast<int>(msg.size()));
    EXPECT_EQ(sent(), msg);
    clear_plc_send();

    // A reply waiting for its turnaround time takes the message along.
    machine_config.com_config.rs485.wait_msec = 5;
    at(3000000);
    publish(frame("01", "WDR", "01000001"), 6);
    process_qvmem_com(0);
    EXPECT_EQ(set_send_message(reinterpret_cast<const uint8_t*>(msg.data()), static_cast<int>(msg.size())),
              static_cast<int>(msg.size()));
    // The 5 ms turnaround time has not passed, so the accepted message waits with the reply.
    EXPECT_EQ(sent(), "");
    at(3000006);
    EXPECT_EQ(check_memcom_send(), 0);
    // 6 ms on, both go out, the reply first.
    EXPECT_EQ(sent(), frame("01", "WDR", "0000") + msg);
}

TEST_F(MemcomTest, AppendingStaysWithinTheSendBuffer) {
    plc_send_len = PLC_SEND_BUFF_SIZE - 10;
    // The ten r characters past the fill level show whether the append really reaches the last
    // byte: a 9 must replace the final one.
    std::memset(plc_send_buff + PLC_SEND_BUFF_SIZE - 10, 'r', 10);
    const uint8_t ten[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(add_memcom_send_msg(ten, 10), 0);
    EXPECT_EQ(plc_send_len, PLC_SEND_BUFF_SIZE);
    EXPECT_EQ(plc_send_buff[PLC_SEND_BUFF_SIZE - 1], '9');
    // The result is 0 although the byte is dropped, so only the unchanged length tells a caller
    // about it.
    EXPECT_EQ(add_memcom_send_msg(ten, 1), 0) << "dropped: no room";
    EXPECT_EQ(plc_send_len, PLC_SEND_BUFF_SIZE);
    plc_send_len = 0;
}

TEST_F(MemcomTest, InternalWritesOfAGeneralModelQueueTheirMessages) {
    // A screen part's writes (marked for general output) on a model 26
    // station: the write queue turns them into the messages.
    set_plc_model(26);
    ASSERT_EQ(init_write_device(), OK);
    ASSERT_EQ(init_write_denbun(), OK);
#ifndef PLC_IFACE_OLD
    PLC_DEVICE reg100 = make_plc_device(0, 0xA6, 100, 0, 0);
    PLC_DEVICE relay2 = make_plc_device(0, 0xA2, 2, 0, 0);
#else
    PLC_DEVICE reg100 = make_plc_device(0, 0xA6, 100);
    PLC_DEVICE relay2 = make_plc_device(0, 0xA2, 2);
#endif
    const uint16_t v = 0x1234;
    ASSERT_EQ(set_write_device_(&reg100, 2, 0, &v, TRUE, FALSE), OK);
    EXPECT_EQ(reg(100), 0x1234) << "applied at once";
    // Bit 15 of word 2 is bit 2 x 16 + 15 = 47 = 0x2F, which is why the second message names 002F.
    ASSERT_EQ(set_write_bit_device_(&relay2, 0, 15, 1, TRUE), OK);
    EXPECT_EQ(relay(2), 0x8000);

    const std::string want[] = {"?01WDR010000011234" + bcc("?01WDR010000011234") + "\r",
                                "?01SRR002F01" + bcc("?01SRR002F01") + "\r"};
    // Messages come out in the order of the writes, one for each round of create, fetch and
    // delete. The round ends with delete_write_denbun() so that the next one yields the second
    // write.
    for (const std::string& w : want) {
        ASSERT_EQ(create_write_denbun(), OK);
        DENBUN_MSG msg{};
        ASSERT_EQ(get_write_request(&msg), OK);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(msg.msg), static_cast<size_t>(msg.len)), w);
        ASSERT_EQ(delete_write_denbun(), OK);
    }
    // Two writes, two messages: nothing may be left over.
    EXPECT_FALSE(is_exist_write_device());
}
