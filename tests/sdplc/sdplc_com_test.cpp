// The SD-PLC work memory and the reply path, in-process: the port's shared
// reply objects are set as a port thread would publish them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/mmap.h"
#include "kernel/timer_mng.h"
#include "plccom/plc_drv.h"
#include "plcutil/plcutil.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_denbun.h"
#include "store/own_config.h"

namespace {

std::string com_checked(const std::string& body) {
    unsigned x = 0;
    for (unsigned char c : body) x ^= c;
    char d[3];
    std::snprintf(d, sizeof d, "%02X", x);
    return body + d + "\r";
}

// Publishes a reply as the port thread does: length first, kind last.
void com_publish(const std::string& reply, uint8_t* into, uint8_t kind = PLC_RECEIVED_ANSWER) {
    std::memcpy(into, reply.data(), reply.size());
    plc_publish_received(static_cast<uint16_t>(reply.size()), kind);
}

// A clock that moves 1 ms at each reading and publishes a reply at the
// reading that makes it `arrive_at` ms past its first reading.
int64_t com_clock_reads = 0;
int64_t com_arrive_at = -1;
std::string com_arrival;
int com_stepping_clock(struct timespec* ts) {
    const int64_t ms = com_clock_reads++;
    if (ms == com_arrive_at) {
        std::memcpy(plc_recv_buff, com_arrival.data(), com_arrival.size());
        plc_publish_received(static_cast<uint16_t>(com_arrival.size()), PLC_RECEIVED_ANSWER);
    }
    ts->tv_sec = static_cast<time_t>(1000 + ms / 1000);
    ts->tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    return 0;
}

class SdPlcCom : public ::testing::Test {
protected:
    void SetUp() override {
        is_zb7_mode = FALSE;
        plc_publish_received(0, PLC_RECEIVED_NONE);
        ASSERT_EQ(init_sd_plc_common_modules(), OK);
        ASSERT_EQ(init_sd_plc_com_modules(), OK);
    }
    void TearDown() override {
        is_zb7_mode = FALSE;
        plc_publish_received(0, PLC_RECEIVED_NONE);
    }
};

TEST_F(SdPlcCom, SetUpsRebuildTheSameLayout) {
    uint8_t* send = get_sd_plc_send_buf();
    uint8_t* recv = get_sd_plc_recv_buf();
    uint8_t* dec = get_sd_plc_decode_buf();
    PLC_STATUS* st = get_plc_status_info();
    // The buffers follow the status record, back to back, in this order.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(st) + sizeof(PLC_STATUS), send);
    EXPECT_EQ(send + SD_PLC_MSG_MAX, recv);
    EXPECT_EQ(recv + SD_PLC_MSG_MAX, dec);
    ASSERT_EQ(init_sd_plc_common_modules(), OK);
    ASSERT_EQ(init_sd_plc_com_modules(), OK);
    EXPECT_EQ(get_plc_status_info(), st);
    EXPECT_EQ(get_sd_plc_send_buf(), send);
    EXPECT_EQ(get_sd_plc_recv_buf(), recv);
    EXPECT_EQ(get_sd_plc_decode_buf(), dec);
}

TEST_F(SdPlcCom, WorkMemoryTakesFirstFitAndTheLargestRemainder) {
    ASSERT_EQ(init_sd_plc_mem_mng(), OK);
    if (get_mmap_address(MMAP_ID_SHARED_WORK) != nullptr) GTEST_SKIP() << "the memory map is laid out";
    // Without memory-map area 6 only the 64 KiB buffer is in the list.
    void* a = sd_plc_mem_alloc(1000);
    void* b = sd_plc_mem_alloc(24);
    ASSERT_EQ(a, static_cast<void*>(sound_data_buf));
    EXPECT_EQ(static_cast<uint8_t*>(a) + 1000, b);  // sizes are not rounded
    uint32_t rest = 0;
    void* r = sd_plc_mem_alloc_special(&rest);
    EXPECT_EQ(r, static_cast<uint8_t*>(b) + 24);
    EXPECT_EQ(rest, SD_PLC_SOUND_BUF_BYTES - 1024);
    uint32_t none = 7;
    // Everything left is taken: nothing more.
    while (sd_plc_mem_alloc_special(&none) != nullptr) {
    }
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(sd_plc_mem_alloc(1), nullptr);
}

TEST_F(SdPlcCom, ReplyCopiedFromTheBufferOfTheDriverMode) {
    std::string reply = com_checked("%01$RD1234");
    com_publish(reply, plc_recv_buff);
    ASSERT_TRUE(is_sd_plc_received());
    EXPECT_EQ(sd_recv_proc(get_sd_plc_recv_buf(), 10), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(get_sd_plc_recv_buf()), get_sd_plc_recv_len()), reply);
    EXPECT_EQ(plc_take_received(), PLC_RECEIVED_NONE);  // the copy took it

    // ZB7 mode: from the large buffer; a continuation frame counts too.
    is_zb7_mode = TRUE;
    std::string more = "%01$RD" + std::string(8, '5');
    more = more + "00&\r";
    com_publish(com_checked("%01!42"), plc_recv_buff);  // not this one
    com_publish(more, plc_recv_buff_4K, PLC_RECEIVED_CONTINUE);
    ASSERT_EQ(sd_recv_waitandcopy(get_sd_plc_recv_buf(), 10), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(get_sd_plc_recv_buf()), get_sd_plc_recv_len()), more);
}

TEST_F(SdPlcCom, ReplyArrivingInTheLastMillisecondIsAccepted) {
    com_arrival = com_checked("%01$RMR");
    set_timer_clock(com_stepping_clock);
    // Arrives while the wait still runs (before its 50th millisecond)...
    com_clock_reads = 0;
    com_arrive_at = 49;
    EXPECT_EQ(sd_recv_waitandcopy(get_sd_plc_recv_buf(), 50), 0);
    EXPECT_EQ(com_clock_reads, 50);  // the start and 49 more
    // ... or once it has ended: too late.
    plc_publish_received(0, PLC_RECEIVED_NONE);
    com_clock_reads = 0;
    com_arrive_at = 50;
    EXPECT_EQ(sd_recv_waitandcopy(get_sd_plc_recv_buf(), 50), SD_PLC_NO_REPLY);
    EXPECT_EQ(sd_plc_errorcode, 255);
    set_timer_clock(nullptr);
}

TEST_F(SdPlcCom, OtherFrameKindsAreNotReplies) {
    com_publish(com_checked("%01#RD"), plc_recv_buff, PLC_RECEIVED_GENERAL);
    EXPECT_FALSE(is_sd_plc_received());
}

TEST_F(SdPlcCom, ReplyLongerThanTheBufferIsCutAndRefused) {
    std::string huge = "%01$RD" + std::string(3000, '0') + "00\r";
    com_publish(huge, plc_recv_buff);
    std::memset(get_sd_plc_decode_buf(), 0x77, 16);  // follows the receive buffer
    EXPECT_EQ(sd_recv_proc(get_sd_plc_recv_buf(), 10), SD_PLC_BCC_ERROR);
    EXPECT_EQ(get_sd_plc_recv_len(), SD_PLC_MSG_MAX);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(get_sd_plc_decode_buf()[i], 0x77) << i;
}

TEST_F(SdPlcCom, MonitorReplyPathChecksWithoutTakingTheFrame) {
    std::string reply = com_checked("%01$RMR");
    com_publish(reply, plc_recv_buff);
    uint8_t* out = nullptr;
    uint16_t len = 0;
    ASSERT_EQ(moni_recv_proc(&out, &len), 0);
    EXPECT_EQ(out, get_sd_plc_recv_buf());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len), reply);
    EXPECT_EQ(plc_take_received(), PLC_RECEIVED_ANSWER);
    com_publish(com_checked("%01!65"), plc_recv_buff);
    EXPECT_EQ(moni_recv_proc(&out, &len), 0x65);
    EXPECT_EQ(init_sd_plc_com_monitor(), OK);
    EXPECT_EQ(init_sd_plc_denbun_mng_monitor(), OK);
}

}  // namespace
