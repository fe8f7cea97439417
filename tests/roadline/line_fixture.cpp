/*
 * Sets up a bench on which tests drive the panel's line scheduler against a simulated PLC. SetUp
 * brings up the board, memory map, plug-in, global panel state and serial port in that order, and
 * TearDown takes them down. A test registers ranges with watch, turns them into requests with
 * build_reads, sends the first with pass, and then lets exchange wait for each answer and run the
 * next pass. The panel state is global, so SetUp resets it for every test.
 */
#include "line_fixture.h"

#include <cstdio>
#include <cstring>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/read_cycle.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/refer_device.h"
#include "plccom/station_error.h"
#include "plccom/write_device.h"
#include "store/mram.h"
#include "support/line_state.h"

PLC_DEVICE zb_device(uint8_t type, uint32_t addr) {
#ifndef PLC_IFACE_OLD
    return make_plc_device(0, type, addr, 0, 0);
#else
    return make_plc_device(0, type, addr);
#endif
}

// The '%' is prepended before the loop, so it counts in the check: body "A" gives 0x25 ^ 0x41 =
// 0x64, hence "%A64" and CR.
std::string zb_frame(const std::string& body) {
    std::string t = "%" + body;
    unsigned x = 0;
    // The cast stops a character above 0x7F from being sign-extended, which would push x past two
    // digits.
    for (char c : t) x ^= static_cast<uint8_t>(c);
    char check[3];
    std::snprintf(check, sizeof check, "%02X", x);
    return t + check + "\r";
}

void LineTest::SetUp() {
    PortTest::SetUp();
    close_mram_backup();
    exit_mmap();
    ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
    ASSERT_EQ(init_mmap(), OK);

    // The simulator's end of the line is the panel's first serial port.
    std::string slave;
    ASSERT_GE(sim.open_pty(&slave), 0);
    // The port's path now leads to the simulator, so this has to come before the port is opened
    // below.
    place("/dev/ttymxc0", slave);
    place("/qv/data/system/01-51-00000000", shipped_plugin("zb"));
    ASSERT_EQ(setup_plc_drv("/qv/data/system/01-51-00000000"), OK);

    // Configured speed 38400: the automatic search starts at the head of
    // the driver's list (9600), so a change is visible on the line.
    machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_38400, 0x81};
    machine_config.com_config.com_port.on_error = ON_ERROR{2, 1, 1};  // 2 retries, 1 s, code shown
    machine_config.com_config.com_port.dst_unit = 0;
    machine_config.com_config.rs485.wait_msec = 0;
    machine_config.com_1n_config = COM_1N_CONFIG{};
    machine_config.network_config.link_type = 0x02;  // QV350: stations are the devices' own
    machine_config.network_config.link_mode = 0;
    machine_config.hold_device = HOLD_DEVICE{};

    machine_info = MACHINE_INFO{};
    machine_info.run_mode = RUNMODE_REGULAR;
    curr_screen = CURRENT_SCREEN{};
    curr_screen.screen_no = 1;
    std::memset(err_code_table, 0, sizeof err_code_table);
    std::memset(err_msg, 0, sizeof err_msg);
    alarming_error = 0;
    for (auto& t : timer_table) t = TIMER_TABLE{};
    app_timer_cnt.store(100000);
    power_on = 1;

    reset_scheduler_state();

    init_device_work();
    init_read_device();
    init_read_denbun();
    ASSERT_EQ(init_write_device(), OK);
    ASSERT_EQ(init_write_denbun(), OK);
    ASSERT_EQ(init_refer_device(), OK);
    clear_refer_devtable();
    dev_write_force = FALSE;

    init_plc_com();
#if PANEL_HAS_ETHERNET
    // With Ethernet the serial station is requested first and change_plc_com() opens it; otherwise
    // the port is opened directly.
    set_req_plc_index(PLC_INFO_SERIAL);
    ASSERT_EQ(change_plc_com(), 0);
#else
    ASSERT_EQ(open_plc_com(), 0);
#endif
    init_plc_send();
    init_plc_recv();
    reset_forced_receive();
    uint32_t baud = 0;
    termios t{};
    ASSERT_TRUE(line("/dev/ttymxc0", &t, &baud));
    ASSERT_EQ(baud, 38400u);
}

// The port closes before the simulator at its other end stops. One write test calls TearDown and
// SetUp again on the same object, so the pair must stay repeatable.
void LineTest::TearDown() {
    sio0_shutdown();
    sim.stop();
    clear_plc_recv();
    clear_plc_send();
    close_mram_backup();
    exit_mmap();
    init_device_work();
    init_read_device();
    init_read_denbun();
    machine_config.hold_device = HOLD_DEVICE{};
    machine_config.network_config.link_type = 0;
    PortTest::TearDown();
}

int LineTest::pass() {
    // The answer is taken before sending, because the next request waits for the outstanding one
    // to be answered.
    const int changed = check_ev_change_device();
    check_plc_send();
    return changed;
}

int LineTest::exchange() {
    // A missing answer is recorded as a failure without leaving the function, so the pass below
    // still runs.
    EXPECT_TRUE(eventually([] { return plc_take_received() == PLC_RECEIVED_ANSWER; }))
        << "no answer; the simulator saw " << sim.requests().size() << " requests";
    return pass();
}

bool LineTest::exchange_until(const std::function<bool()>& cond, int limit) {
    // cond is tested before each exchange, so one that already holds costs none.
    for (int i = 0; i < limit && !cond(); ++i) exchange();
    return cond();
}

// From the start value 100000, advance(1001) gives 101001, past the 1 s answer time-out; the tests
// follow it with pass() so that the scheduler acts on it.
void LineTest::advance(uint32_t ms) { app_timer_cnt.store(app_timer_cnt.load() + ms); }

void LineTest::watch(uint8_t type, uint32_t addr, int bytes) {
    PLC_DEVICE d = zb_device(type, addr);
    ASSERT_EQ(set_plc_device_(&d, bytes, 0, FALSE, FALSE, 255, FALSE, -1), OK);
}

void LineTest::build_reads() { ASSERT_EQ(create_read_denbun(), OK); }

uint16_t LineTest::cached(uint8_t type, uint32_t addr) {
    PLC_DEVICE d = zb_device(type, addr);
    // Differs from the 0 expected of a device not yet read, so a failed lookup cannot pass for
    // one.
    uint16_t v = 0xFFFF;
    EXPECT_EQ(get_device_value(&d, &v, 2, 1, 0), OK) << addr;
    return v;
}
