/*
 * Puts the link code into a known state for each test and catches what it sends out. SetUp
 * installs a small driver and a fixed configuration, runs the link's own initialisation and then
 * empties the records; the test changes the clock or the link words and calls the link functions.
 * Their device writes, notices and attach calls end in the __wrap_ functions at the bottom, which
 * note them in the shared rec instead of carrying them out.
 */
#include "link_fixture.h"

#include <cstdio>
#include <cstring>

#include "drivers/plc_driver.h"
#include "graphics/screen_message.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "plccom/device_ref.h"
#include "plccom/plc_com.h"
#include "plccom/plc_send.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

namespace linktest {

Records rec;

namespace {

// The test driver: a read request "RD" and the first address; an answer
// carries four hexadecimal digits per word, most significant first.
int make_read(DEVICE_TABLE* t, uint8_t* out) {
    // The return value is the request's length: address 1000 gives "RD1000" and 6.
    return std::snprintf(reinterpret_cast<char*>(out), 72, "RD%u", static_cast<unsigned>(t->bgn_addr));
}
STATUS get_value(DENBUN_MSG*, DENBUN_MSG* res, uint8_t, uint8_t, int i, uint8_t* value) {
    // Element i takes characters 4i to 4i + 3, so a 12-character answer has elements 0 to 2 and
    // asking for element 3 fails.
    if (res == nullptr || res->len < 4 * (i + 1)) return NG;
    char d[5] = {};
    std::memcpy(d, res->msg + 4 * i, 4);
    const auto v = static_cast<uint16_t>(std::strtoul(d, nullptr, 16));
    // Low byte first: the digits "0028" become 0x28, 0x00.
    value[0] = static_cast<uint8_t>(v & 0xFF);
    value[1] = static_cast<uint8_t>(v >> 8);
    return OK;
}
errcd_t query(uint8_t q) { return q == DRV_QUERY_NEW_TABLES ? 1 : 0; }

PLC_DRIVER test_driver() {
    PLC_DRIVER d{};
    d.plc_model[0] = 10;
    d.if_ver = PLC_DRV_IF_VER;
    d.func[DRV_MAKE_READ_DENBUN] = PLC_DRV_ENTRY(make_read);
    d.func[DRV_GET_PLC_RESPONSE_VALUE] = PLC_DRV_ENTRY(get_value);
    d.func[DRV_GET_PLC_ERRCODE] = PLC_DRV_ENTRY(query);
    return d;
}
// Has static storage because the driver slot keeps a pointer to it for the length of a test.
PLC_DRIVER driver = test_driver();
const PLC_DRIVER* saved_slot0 = nullptr;

}  // namespace

void LinkTest::SetUp() {
    rec = Records{};
    for (auto& t : timer_table) t = TIMER_TABLE{};
    for (auto& s : stop_watch) s = STOP_WATCH{};
    app_timer_cnt.store(100000);
    power_on = 1;
    saved_slot0 = plc_driver_info[0];
    // The driver has to be in its slot before init_link_ctrl runs below, as that builds the read
    // request through it.
    plc_driver_info[0] = &driver;
    plc_drv_idx = 0;
    is_device_table_new = TRUE;
    NETWORK_CONFIG& n = machine_config.network_config;
    n = NETWORK_CONFIG{};
    n.link_type = 0x01;
    n.lock_mode = 0x02;
    n.token_timeout = 2;
    n.non_com_timeout = 3;
    n.non_com_timeout_wakeup = 5;
    n.is_show_waiting = 1;
    n.link_ctrl.device = make_plc_device(0, WORD_D, LINK_ADDR
#ifndef PLC_IFACE_OLD
                                         , 0, 64
#endif
    );
    machine_info.run_mode = RUNMODE_REGULAR;
    machine_info.plc_error = FALSE;
    machine_info.err_retry_cnt = 0;
    alarming_error = 0;
    for (auto& e : err_code_table) e = 0;
    // The tests count on unit 3: its bit is 1u << 3 in the link words, and its tokens carry source
    // 03.
    plc_str_sending = 3;
    plc_receive_start = 0;
    std::memset(token_backup_buff, 0, sizeof(token_backup_buff));
    ASSERT_EQ(init_link_ctrl(), OK);
    set_noncom_time();
    // Cleared a second time, so that whatever the initialisation itself recorded does not count in
    // the test.
    rec = Records{};
}

void LinkTest::TearDown() {
    stop_token_timer();
    stop_non_com_timer();
    plc_driver_info[0] = saved_slot0;
    machine_config.network_config = NETWORK_CONFIG{};
    plc_str_sending = 0;
}

void LinkTest::advance(uint32_t ms) { app_timer_cnt.store(app_timer_cnt.load() + ms); }

// Changes the local copy and queues nothing, so it acts like a finished read of the area.
void LinkTest::words(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    link_ctrl_value[0] = w0;
    link_ctrl_value[1] = w1;
    link_ctrl_value[2] = w2;
    link_ctrl_value[3] = w3;
}

std::string LinkTest::token_text() const {
    return std::string(reinterpret_cast<const char*>(token_denbun.msg), static_cast<size_t>(token_denbun.len));
}

void LinkTest::heard(const std::string& text) {
    // Zeroed first so that a shorter message leaves no tail of a longer one. The text has to fit
    // the buffer, as its length is not checked here.
    std::memset(token_backup_buff, 0, sizeof(token_backup_buff));
    std::memcpy(token_backup_buff, text.data(), text.size());
}

std::string bcc(const std::string& s) {
    unsigned x = 0;
    // For "AB" this is 0x41 ^ 0x42 = 0x03, printed as "03".
    for (unsigned char c : s) x ^= c;
    char d[3];
    std::snprintf(d, sizeof(d), "%02X", x & 0xFF);
    return d;
}

std::string make_token(int dst, int src, char status, char version, uint32_t w0, uint32_t w1, uint32_t w2,
                       uint32_t w3) {
    char head[64];
    std::snprintf(head, sizeof(head), "?EETCP%02d%02d%c%c%08X%08X%08X%08X", dst, src, status, version, w0, w1, w2,
                  w3);
    const std::string t = head;
    // The check covers everything from the question mark to the last word digit, 44 characters for
    // two-digit units, but not the line feed. The whole token is then 44 + 2 + 1 = 47 characters.
    return t + bcc(t) + "\n";
}

}  // namespace linktest

using linktest::rec;

extern "C" {
// Declared from the functions themselves: a stand-in whose signature
// drifts from its function fails to compile.
decltype(set_write_bit_device_) __wrap_set_write_bit_device_;
// The __wrap_ prefix is the linker's --wrap convention: calls to the plain name from other object
// files land here. C linkage keeps the names unmangled so that they match.
decltype(set_write_device_) __wrap_set_write_device_;
decltype(put_various_error) __wrap_put_various_error;
decltype(clear_various_error) __wrap_clear_various_error;
decltype(draw_sw_disable) __wrap_draw_sw_disable;
decltype(clear_sw_disable) __wrap_clear_sw_disable;
decltype(attach_plc_com) __wrap_attach_plc_com;
decltype(detach_plc_com) __wrap_detach_plc_com;
STATUS __wrap_set_write_bit_device_(const PLC_DEVICE* org, int word_idx, int bit_idx,
                                                           uint8_t flag, BOOL) {
    // The address is checked here rather than recorded, so a bit write to another device fails
    // whichever test caused it.
    EXPECT_EQ(get_dev_addr(org), linktest::LINK_ADDR);
    rec.bits.push_back({word_idx, bit_idx, flag});
    return OK;
}
STATUS __wrap_set_write_device_(PLC_DEVICE* dev, int bytes, int, const void* value, BOOL,
                                                         BOOL) {
    const auto* p = static_cast<const uint8_t*>(value);
    // The bytes are copied, because the caller's buffer need not outlive the call.
    rec.words.push_back({get_dev_addr(dev), bytes, std::vector<uint8_t>(p, p + bytes),
                         (dev->dev_type & DEVTYPE_INTERNAL) != 0});
    return OK;
}
STATUS __wrap_put_various_error() {
    ++rec.put_various;
    return OK;
}
STATUS __wrap_clear_various_error(int c) {
    if (c == ERR_CLASS_LINK) ++rec.cleared_class3;
    // Besides counting, this drops the class's bit from alarming_error, so code that looks at the
    // alarm state afterwards sees the error gone.
    alarming_error = WORD(alarming_error & ~word_mask_pattern[c]);
    return OK;
}
STATUS __wrap_draw_sw_disable() {
    ++rec.notices;
    return OK;
}
STATUS __wrap_clear_sw_disable() {
    ++rec.notice_clears;
    return OK;
}
int __wrap_attach_plc_com() {
    ++rec.attaches;
    return 0;
}
int __wrap_detach_plc_com() { return 0; }
}
