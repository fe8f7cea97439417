/*
 * Drives the read road over a scripted line. A small text protocol is put into the fake driver's
 * entries: an answer is a leading '!' or 'E' followed by groups of four hex digits. Sent frames
 * are recorded in fk, answer() places a reply in the receive buffer, and pass() lets the road take
 * it and send what follows. The functions at the end stand in for the line's neighbours and share
 * fk with the tests, which set its flags and read its records.
 */
#include "road_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/change_screen.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "parts/linegraph.h"
#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_com.h"
#include "plccom/station_error.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/read_cycle.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "recipe/plc_file.h"
#include "store/machine_config.h"
#include "support/line_state.h"

namespace road {

Fakes fk;

namespace {

// Item i of an answer: four digits after the leading character.
bool item_text(const DENBUN_MSG* m, int i, std::string* out) {
    // "!00010002" is 9 long: item 1 starts at 5 and ends exactly there, while item 2 would need 13
    // and is refused.
    const int at = 1 + 4 * i;
    if (m == nullptr || m->msg == nullptr || m->len < at + 4) return false;
    out->assign(reinterpret_cast<const char*>(m->msg) + at, 4);
    return true;
}

BOOL test_diff(DENBUN_MSG*, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t, uint8_t, int i) {
    std::string a, b;
    // Without a stored last item the current one counts as changed, so a first answer is reported;
    // a missing current item never does.
    const bool has_last = item_text(last, i, &a);
    if (!item_text(curr, i, &b)) return FALSE;
    return !has_last || a != b ? TRUE : FALSE;
}

STATUS test_value(DENBUN_MSG*, DENBUN_MSG* res, uint8_t, uint8_t, int i, uint8_t* value) {
    std::string t;
    if (!item_text(res, i, &t)) return NG;
    const auto v = static_cast<uint16_t>(std::strtoul(t.c_str(), nullptr, 16));
    // Low byte first: "1234" is stored as 0x34, 0x12.
    value[0] = static_cast<uint8_t>(v & 0xFF);
    value[1] = static_cast<uint8_t>(v >> 8);
    return OK;
}

BOOL test_valid(uint8_t* msg, int len) { return len > 0 && (msg[0] == '!' || msg[0] == 'E') ? TRUE : FALSE; }
BOOL test_is_error(uint8_t* res) { return res[0] == 'E' ? TRUE : FALSE; }
errcd_t test_errcode(uint8_t* res) {
    // The fifth byte stays zero and ends the string for strtoul: "E0012" gives 0x12. The answer
    // must hold at least five bytes.
    char d[5] = {};
    std::memcpy(d, res + 1, 4);
    return static_cast<errcd_t>(std::strtoul(d, nullptr, 16));
}
// The failure codes every driver of this system gives.
errcd_t test_query(uint8_t q) {
    switch (q) {
    case 0: return 0;
    case 1: return 6;
    case 2: return 4;
    case 3: return 0xFF;
    // Read from fk at each call, so a test can change it after SetUp.
    case 4: return fk.long_timeout;
    default: return 0;
    }
}

}  // namespace

void RoadTest::SetUp() {
    DevTableTest::SetUp();
    // fk is global: what an earlier test recorded or switched on is dropped here.
    fk = Fakes{};
    PLC_DRIVER& d = fakedrv::descriptor(0);
    d.func[DRV_DIFF_PLC_RESPONSE_VALUE] = PLC_DRV_ENTRY(test_diff);
    d.func[DRV_GET_PLC_RESPONSE_VALUE] = PLC_DRV_ENTRY(test_value);
    d.func[DRV_IS_VALID_PLC_MESSAGE] = PLC_DRV_ENTRY(test_valid);
    d.func[DRV_IS_ERROR_RESPONSE] = PLC_DRV_ENTRY(test_is_error);
    d.func[DRV_GET_RESPONSE_ERRCODE] = PLC_DRV_ENTRY(test_errcode);
    d.func[DRV_GET_PLC_ERRCODE] = PLC_DRV_ENTRY(test_query);

    for (auto& t : timer_table) t = TIMER_TABLE{};
    app_timer_cnt.store(100000);
    power_on = 1;
    machine_config.network_config.link_type &= static_cast<uint8_t>(~0x01u);
    machine_config.network_config.link_mode = 0;
    machine_config.com_config.rs485.wait_msec = 0;
    machine_config.com_config.com_port.on_error = ON_ERROR{2, 1, 1};
    machine_config.com_1n_config = COM_1N_CONFIG{};
    machine_config.hold_device.plc.hold = 0;
#ifndef PLC_IFACE_OLD
    // Every entry is reset first, then entry 0 is filled in; the other order would wipe it.
    for (auto& m : machine_config.plc_model_config) m = PLC_MODEL_CONFIG{255, 0};
    machine_config.plc_model_config[0] = PLC_MODEL_CONFIG{6, 1};
    plc_info_table.cur_plc_index = 64;
    plc_info_table.req_plc_index = 255;
    plc_info_table.plc_info[64].plc_num = 0;
    plc_info_table.plc_info[64].status = 0;
#else
    machine_config.basic_config.plc_model = 6;
#endif
    // The road is initialised last, so whatever it takes from the driver entries, clock or
    // configuration is what was set above.
    clear_received_frame();
    reset_scheduler_state();
    init_plc_send();
    init_plc_recv();
    reset_forced_receive();
}

void RoadTest::TearDown() {
    clear_plc_recv();
    clear_plc_send();
    DevTableTest::TearDown();
}

void RoadTest::advance(uint32_t ms) { app_timer_cnt.store(app_timer_cnt.load() + ms); }

void RoadTest::answer(const std::string& frame, uint8_t kind) {
    // The bytes must be in the buffer before their length is published. The frame has to fit, as
    // its size is not checked.
    std::memcpy(plc_recv_buff, frame.data(), frame.size());
    plc_publish_received(static_cast<uint16_t>(frame.size()), kind);
}

int RoadTest::pass() {
    // The answer is handled before the send check, so the next request can leave in the same pass.
    // With no answer waiting, as right after build(), the pass serves to send the first request.
    const int changed = check_ev_change_device();
    check_plc_send();
    return changed;
}

void RoadTest::build(const std::vector<std::pair<uint32_t, int>>& ranges) {
    // The second number counts words: {100, 1} registers two bytes at D100. A failed assertion
    // leaves only this function, and the test itself runs on.
    for (const auto& r : ranges) ASSERT_EQ(devtest::reg(devtest::device(D, r.first), {.bytes = 2 * r.second}), OK);
    ASSERT_EQ(create_read_denbun(), OK);
}

uint16_t RoadTest::value_of(uint32_t addr) {
    PLC_DEVICE dev = devtest::device(D, addr);
    // Preset to a value unlike zero, so a failed read is not mistaken for a device that holds 0.
    uint16_t v = 0xFFFF;
    EXPECT_EQ(get_device_value(&dev, &v, 2, 1, 0), OK) << addr;
    return v;
}

}  // namespace road

using road::fk;

// The line's neighbours this program leaves out: the serial port, the
// port hand-over, the screen, line graphs, the write queue, recipes and
// one-shot reads, recorded or driven by the fixture.
void sio0_send() {
    // The frame is copied and recorded before the hook runs, so the hook can look at
    // fk.sent.back().
    fk.sent.emplace_back(reinterpret_cast<const char*>(plc_send_buff), plc_send_len);
    if (fk.line) fk.line();
}
void sio0_send_request() { sio0_send(); }
int retry_plc_connect() {
    ++fk.speed_changes;
    return 0;
}
int change_plc_com() { return 0; }
int chgscr_for_redraw() {
    ++fk.redraws;
    return 0;
}
void set_linegraph_do_draw(int part, int flag) { fk.graph_draw.emplace_back(part, flag); }

STATUS get_write_request(DENBUN_MSG* out) {
    // Static because the message points into it after the return; it holds until the next call,
    // even if the test changes fk.write_text meanwhile.
    static std::string text;
    if (wrden_max == 0) {
        out->len = 0;
        return NG;
    }
    text = fk.write_text;
    out->len = static_cast<int16_t>(text.size());
    out->msg = reinterpret_cast<uint8_t*>(text.data());
    return OK;
}
BOOL is_exist_write_device() { return fk.write_queued ? TRUE : FALSE; }
STATUS create_write_denbun() {
    ++fk.creates;
    // The queued flag becomes one outstanding request: get_write_request() hands out its text
    // until delete_write_denbun() sets the count back to 0.
    fk.write_queued = false;
    wrden_max = 1;
    wrden_ing = 1;
    return OK;
}
STATUS delete_write_denbun() {
    wrden_max = 0;
    wrden_ing = 0;
    return OK;
}
BOOL is_exist_read_recipe() { return fk.recipe ? TRUE : FALSE; }
void get_read_recipe_denbun(DENBUN_MSG* out) {
    out->len = static_cast<int16_t>(fk.recipe_text.size());
    // Points straight into fk, so the test must leave recipe_text alone while the message is in
    // use. The recipe flag is not cleared here.
    out->msg = reinterpret_cast<uint8_t*>(fk.recipe_text.data());
}
BOOL is_exist_refer_device() { return fk.refer ? TRUE : FALSE; }
STATUS find_refer_denbun() {
    // Cleared at once, so each refer request is served a single time.
    fk.refer = false;
    // The cursor is saved before it moves to the refer entry; in the other order the place to
    // return to would be lost.
    dentbl_back = dentbl_curr;
    dentbl_curr = fk.refer_entry;
    rdden_ing = TRUE;
    return OK;
}
// The error box and the station error states run for real; the linker
// sends these calls of theirs here instead (CMakeLists.txt): errors are
// recorded and then shown, the addressed station's state is the fixture's.
extern "C" {
int __real_put_plc_error(errcd_t code, uchar category);
int __wrap_put_plc_error(errcd_t code, uchar category) {
    // Recorded first, then passed on with the real function's result returned.
    fk.errors.emplace_back(code, category);
    return __real_put_plc_error(code, category);
}
#ifndef PLC_IFACE_OLD
BOOL __wrap_is_waiting_com_error(uint8_t, uint16_t) { return fk.station_waiting ? TRUE : FALSE; }
BOOL __wrap_is_retrying_com_unit(uint8_t, uint16_t) { return fk.station_retrying ? TRUE : FALSE; }
#else
BOOL __wrap_is_waiting_com_error(uint16_t) { return fk.station_waiting ? TRUE : FALSE; }
BOOL __wrap_is_retrying_com_unit(uint16_t) { return fk.station_retrying ? TRUE : FALSE; }
#endif
STATUS __wrap_set_com_error_status_wait() {
    ++fk.set_waits;
    // Moves the fixture's station from retrying to waiting, which the two state queries above then
    // report.
    fk.station_retrying = false;
    fk.station_waiting = true;
    return OK;
}
STATUS __wrap_start_retry_timer() {
    // Only counted: no timer starts, and the station's state changes when the test sets it.
    ++fk.retry_timers;
    return OK;
}
}
