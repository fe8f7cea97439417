/*
 * Gives each write, hold-device and one-shot test a fresh memory map, default settings and fake
 * drivers, and builds the device tables the tests work on. SetUp registers the panel-internal
 * devices first; build() then adds a test's PLC ranges and creates the read requests again. Writes
 * queued by the code under test can be taken out as records with drain(), or turned into
 * telegrams, in which case the fake writer notes its text in built. Much of the state is global to
 * the process, so SetUp resets it and TearDown puts back what later tests could trip over.
 */
#include "fixture.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/startup_screen.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/task_table.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/hold_device.h"
#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_port.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/refer_device.h"
#include "store/machine_config.h"
#include "store/mram.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

namespace wtest {

// Grows with each call of the fake writer until SetUp empties it.
std::vector<std::string> built;

namespace {

// Texts: the layout tag (A WRITE_DEVICE, B WRITE_DEVICE_OLD, C V1_2,
// D OLD_V1_2; R a read range), type, first-last and length.
int put_write(int n, const fakedrv::Given& w, uint8_t* out) {
    char text[64];
    int len = std::snprintf(text, sizeof text, "%c%02X %u-%u l%d", w.layout, w.dev_type, w.bgn_addr, w.end_addr, w.len);
    // The full text is kept before write_len can shorten or pad the output, so a test can still
    // see which record the driver was given.
    built.emplace_back(text, static_cast<size_t>(len));
    // A write_len of 0 or more forces the telegram's length. The text "A20 1-1 l2" becomes "A20"
    // for 3 and "A20 1-1 l2xx" for 12; a negative value leaves the natural length.
    if (caps[n].write_len >= 0) {
        len = caps[n].write_len;
        std::memset(out, 'x', static_cast<size_t>(len));
        if (len > 0) std::memcpy(out, text, std::min<size_t>(std::strlen(text), static_cast<size_t>(len)));
    } else {
        std::memcpy(out, text, static_cast<size_t>(len));
    }
    // The terminator lies behind the counted bytes, so out needs room for len + 1.
    out[len] = 0;
    return len;
}

int put_read(int, const fakedrv::Given& r, uint8_t* out) {
    // The number after n is in bytes, not words: words 100 to 103 give "R20 100-103 n8".
    return std::snprintf(reinterpret_cast<char*>(out), RREQ_DENBUN_MAX, "R%02X %u-%u n%u", r.dev_type, r.bgn_addr,
                         r.end_addr, static_cast<unsigned>(r.dev_len));
}

constexpr fakedrv::Writers kWriters{put_read, put_write, false};

}  // namespace

void load_fake_driver(int slot) { fakedrv::load_fake_driver(slot, kWriters); }

// Copies the value as it lies in memory, without turning bytes; n must not exceed the size of val.
std::vector<uint8_t> val_bytes(const WRITE_DEVICE_REC& w, int n) {
    auto p = reinterpret_cast<const uint8_t*>(&w.val);
    return std::vector<uint8_t>(p, p + n);
}

void WriteTest::SetUp() {
    // A map left from before is closed first, and the board's devices must exist before
    // init_mmap() opens them.
    exit_mmap();
    ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
    ASSERT_EQ(init_mmap(), OK);
    built.clear();
    drivers_.install(4, kWriters);

    machine_config.hold_device = HOLD_DEVICE{};
    machine_config.network_config.is_show_waiting = 0;
    machine_config.network_config.link_type = 0x02;  // QV350: stations are the devices' own
    machine_config.basic_config.plc_model = 0;
#if PANEL_HAS_ETHERNET
    for (auto& m : machine_config.plc_model_config) m = PLC_MODEL_CONFIG{0, 0};
    plc_info_table.cur_plc_index = PLC_INFO_SERIAL;
    plc_info_table.req_plc_index = PLC_INFO_NONE;
    plc_info_table.plc_info[PLC_INFO_SERIAL].plc_num = 0;
#endif
    machine_info = MACHINE_INFO{};
    curr_screen = CURRENT_SCREEN{};
    curr_screen.screen_no = 1;
    link_occupied = -1;
    is_moni_no_update = FALSE;
    startup_device_cnt = 0;
    exec_task = FALSE;
    std::memset(err_code_table, 0, sizeof err_code_table);
    alarming_error = 0;
    hmx_updated = 0;

    // The tables are emptied before anything is registered, so ranges of an earlier test cannot
    // reach the requests created below.
    init_device_work();
    init_read_device();
    init_read_denbun();
    ASSERT_EQ(init_write_device(), OK);
    ASSERT_EQ(init_write_denbun(), OK);
    ASSERT_EQ(init_refer_device(), OK);
    clear_refer_devtable();
    dev_write_force = FALSE;

    // The internal devices, as the start-up registers them.
    machine_info.run_mode = RUNMODE_INITIAL;
    // The order fixes the offsets in the value area: 0xA2 at 0, 0xA6 at 512, 0xAE at 512 + 4096 =
    // 4608. The OFF_ constants of the header depend on it.
    const std::pair<uint8_t, int32_t> kinds[] = {{0xA2, 512}, {0xA6, 4096}, {0xAE, SYSMENU_DEV_WORDS_E_NUM * 2}, {0xAF, SYSMENU_DEV_WORDS_F_NUM * 2}};
    for (auto [type, bytes] : kinds) {
        PLC_DEVICE d = device(type, 0);
        ASSERT_EQ(set_plc_device_(&d, bytes, 0, TRUE, FALSE, 255, FALSE, -1), OK);
    }
    ASSERT_EQ(create_read_denbun(), OK);
    // Regular mode starts after the requests exist; registration itself runs in the initial mode.
    machine_info.run_mode = RUNMODE_REGULAR;
}

void WriteTest::TearDown() {
    exit_mmap();
    init_device_work();
    init_read_device();
    init_read_denbun();
    drivers_.restore();
    machine_config.hold_device = HOLD_DEVICE{};
    machine_config.network_config.link_type = 0;
    link_occupied = -1;
}

// Ranges are added to the internal devices already registered, and the requests are created once,
// after the last range.
void WriteTest::build(const std::vector<Range>& ranges) {
    int16_t row = 0;
    for (const Range& r : ranges) {
        PLC_DEVICE d = r.dev;
        // Rows are counted over index ranges alone: index, plain, index gives rows 0, -1, 1.
        ASSERT_EQ(set_plc_device_(&d, r.bytes, 0, FALSE, FALSE, 255, r.index ? TRUE : FALSE,
                                  r.index ? row++ : static_cast<int16_t>(-1)),
                  OK);
    }
    ASSERT_EQ(create_read_denbun(), OK);
}

// Empties the queue without building telegrams, so built gets no entries from it.
std::vector<WRITE_DEVICE_REC> WriteTest::drain() {
    std::vector<WRITE_DEVICE_REC> v;
    WRITE_DEVICE_REC w{};
    while (is_exist_write_device()) {
        EXPECT_EQ(get_write_device(&w), OK);
        v.push_back(w);
    }
    return v;
}

uint8_t* WriteTest::values() const { return static_cast<uint8_t*>(get_mmap_address(MMAP_ID_DEVICE_VALUE)); }

void WriteTest::set_current_model(uint8_t model) {
#if PANEL_HAS_ETHERNET
    // SetUp gives the serial line PLC number 0, hence entry 0.
    machine_config.plc_model_config[0].model = model;
#else
    machine_config.basic_config.plc_model = model;
#endif
}

}  // namespace wtest
