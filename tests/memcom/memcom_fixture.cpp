/*
 * Drives the serial reply code without a real line: tests hand it request bytes, set the clock by
 * hand and read back what was sent. SetUp() builds a fresh panel state and then puts record_send()
 * in the driver's send entry, where it collects the bytes of each packet in line. ask() runs a
 * whole round: publish() fills the receive buffer, process_qvmem_com() handles the request,
 * check_memcom_send() releases the reply, and sent() hands over the record and empties it. The
 * register and relay helpers reach the internal devices directly, past the protocol.
 */
#include "memcom/memcom_fixture.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/plc_recv.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "store/mram.h"
#include "support/gp_frame.h"
#include "support/internal_area_sizes.h"
#include "support/internal_device.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

#ifndef PLC_IFACE_OLD
#include "plccom/plc_info_table.h"
#endif

namespace memtest {

std::string bcc(const std::string& s) { return gp::bcc(s); }

std::string frame(const std::string& unit, const std::string& cmd, const std::string& data) {
    return gp::frame(unit, cmd, data);
}

// Builds a refusal: question mark, unit, the NAK character 0x15 and the code as two upper-case
// digits. Code 0x1A gives 1A; higher bits are dropped.
std::string nak(const std::string& unit, int code) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const std::string body = "?" + unit + "\x15" + std::string{hex[(code >> 4) & 15], hex[code & 15]};
    return body + bcc(body) + "\r";
}

std::string ack(const std::string& unit, const std::string& cmd) { return frame(unit, cmd, ""); }

}  // namespace memtest

namespace {

std::atomic<uint64_t> clock_ms{1000000};

int test_clock(struct timespec* ts) {
    const uint64_t ms = clock_ms.load();
    ts->tv_sec = static_cast<time_t>(ms / 1000);
    ts->tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    return 0;
}

std::mutex line_lock;
std::string line;

std::function<void()> while_sending;

void record_send(int, PLC_PACKET* p) {
    {
        // The inner block gives up the lock before the hook runs; a hook that calls sent() takes
        // the same lock and would otherwise lock up.
        std::lock_guard<std::mutex> hold(line_lock);
        line.append(reinterpret_cast<const char*>(plc_send_buff), p->send_len);
    }
    // The hook is taken out before it is called, so it runs once even if it causes another send.
    if (while_sending) std::exchange(while_sending, nullptr)();
}

int no_text(int, const fakedrv::Given&, uint8_t*) { return 0; }
constexpr fakedrv::Writers kWriters{no_text, nullptr, false};

PLC_DEVICE internal(uint8_t type, uint32_t addr) { return internal_device(type, addr); }

}  // namespace

void MemcomTest::SetUp() {
    ASSERT_EQ(init_signal(), OK);
    set_timer_clock(test_clock);
    at(1000000);
    exit_mmap();
    ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
    clear_machine_config();
    ASSERT_EQ(init_mmap(), OK);
    ASSERT_EQ(init_system(), OK);
    machine_info.run_mode = RUNMODE_REGULAR;
    init_device_work();
    init_read_device();
    init_read_denbun();
    init_write_device();
    for (auto [type, bytes] : internal_area_sizes()) {
        PLC_DEVICE d = internal(type, 0);
        ASSERT_EQ(set_plc_device_(&d, bytes, 0, TRUE, FALSE, 255, FALSE, -1), OK);
    }
    ASSERT_EQ(create_read_denbun(), OK);

    drivers_.install(4, kWriters);
    fakedrv::descriptor(0).func[DRV_PLC_DRV_SEND] = reinterpret_cast<PLC_DRV_FUNC>(&record_send);
    machine_config.com_config.com_port.src_unit = 1;
    // Copied after src_unit is set, so both configurations carry unit 1.
    plc_com_config.com_port = machine_config.com_config.com_port;
    com_config = &plc_com_config;
    set_plc_model(24);
    init_memcom();
    clear_plc_recv();
    plc_rcv_processing = 0;
    plc_send_len = 0;
    alarming_error = 0;
    err_code_table[ERR_CLASS_SLAVE] = 0;
    // Empties the record, so a test's first sent() shows only its own bytes.
    sent();
}

void MemcomTest::TearDown() {
    while_sending = nullptr;
    clear_memcom_send();
    clear_plc_recv();
    plc_rcv_processing = 0;
    drivers_.restore();
    set_mram_io(nullptr, nullptr);
    exit_mmap();
    init_device_work();
    init_read_device();
    init_read_denbun();
}

void MemcomTest::set_plc_model(uint8_t model) {
#ifndef PLC_IFACE_OLD
    // All slots are marked 255 first, leaving slot 0 as the single model; the table is built from
    // this configuration and so comes after it.
    for (auto& m : machine_config.plc_model_config) m = PLC_MODEL_CONFIG{255, 0};
    machine_config.plc_model_config[0] = PLC_MODEL_CONFIG{model, 1};
    machine_config.plc_station_config.info_cnt = 0;
    ASSERT_EQ(init_plc_info_table(), OK);
    set_cur_plc_index(PLC_INFO_SERIAL);
#else
    machine_config.basic_config.plc_model = model;
#endif
}

void MemcomTest::at(uint64_t ms) {
    clock_ms.store(ms);
    // Setting clock_ms alone is not enough: the timer count has to be brought up to the new time.
    set_app_timer_cnt();
}

void MemcomTest::publish(const std::string& bytes, uint8_t kind) {
    std::memcpy(plc_recv_buff, bytes.data(), bytes.size());
    plc_publish_received(static_cast<uint16_t>(bytes.size()), kind);
}

// Fits replies that are due at once: the clock does not move in between, so one held back for a
// turnaround time is not in the result.
std::string MemcomTest::ask(const std::string& req) {
    publish(req, 6);
    process_qvmem_com(0);
    check_memcom_send();
    return sent();
}

void MemcomTest::on_next_send(std::function<void()> what) { while_sending = std::move(what); }

std::string MemcomTest::sent() {
    std::lock_guard<std::mutex> hold(line_lock);
    std::string s;
    s.swap(line);
    return s;
}

uint16_t MemcomTest::reg(uint32_t addr) { return get_internal_word(0xA6, addr); }
void MemcomTest::set_reg(uint32_t addr, uint16_t v) { set_internal_word(0xA6, addr, v); }
uint16_t MemcomTest::relay(uint32_t word) { return get_internal_word(0xA2, word); }
void MemcomTest::set_relay(uint32_t word, uint16_t v) { set_internal_word(0xA2, word, v); }
uint16_t MemcomTest::hist(uint32_t word) { return get_internal_word(0xAA, word); }

uint16_t MemcomTest::mram_word(int pos) {
    const std::vector<uint8_t> chip = root.read_file("/dev/mtd0");
    // 0xDEAD stands for a chip file too short to hold both bytes.
    if (chip.size() < static_cast<size_t>(pos) + 2) return 0xDEAD;
    // The low byte comes first: 0x34, 0x12 is 0x1234.
    return static_cast<uint16_t>(chip[static_cast<size_t>(pos)] | chip[static_cast<size_t>(pos) + 1] << 8);
}

bool MemcomTest::slave_error(int code) {
    // The code alone could be left from an earlier error, so the class bit must be set as well.
    return (alarming_error & word_mask_pattern[ERR_CLASS_SLAVE]) != 0 && err_code_table[ERR_CLASS_SLAVE] == code;
}

bool MemcomTest::no_slave_error() { return (alarming_error & word_mask_pattern[ERR_CLASS_SLAVE]) == 0; }
