/*
 * Drives a host-side panel for the history tests: settings go into the global machine_config,
 * boot() builds the memory map, device cache and scan table from them, and started() switches to
 * regular running. From then on tests change internal words in the device cache, let the history
 * code react, and compare its records in the mapped area with the bytes of the chip file under
 * root. Group settings must be in place before boot(), because the history sizes are registered
 * there. Time comes from two sources: the millisecond clock behind at(), and the calendar time
 * `now`, which boot() and scan() copy into machine_info.
 */
#include "history/hist_fixture.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <ostream>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "compiler/scantable_build.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/timer_mng.h"
#include "parts/alarm_ctrl.h"
#include "parts/line_ctrl.h"
#include "parts/hist_mng.h"
#include "parts/line_hist.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"
#include "scan/scanning.h"
#include "store/machine_config.h"
#include "store/mram.h"
#include "store/watch_segment.h"
#include "support/internal_area_sizes.h"
#include "support/internal_device.h"
#include "sysscreens/sysmenu.h"

namespace hist {

PLC_DEVICE internal(uint8_t type, uint32_t addr) { return internal_device(type, addr); }

std::ostream& operator<<(std::ostream& os, const Rec& r) { return os << "{bit " << r.bit << ", status " << r.status << "}"; }

}  // namespace hist

using namespace hist;

namespace {

// The millisecond clock the panel's timers read while a test runs.
std::atomic<uint64_t> clock_ms{1000000};

// Splits the milliseconds into the timespec fields: 1,234,567 ms becomes 1,234 s and 567,000,000
// ns. The clock stands still between calls of at(). It is atomic because the tick threads may read
// it while a test sets it.
int test_clock(struct timespec* ts) {
    const uint64_t ms = clock_ms.load();
    ts->tv_sec = static_cast<time_t>(ms / 1000);
    ts->tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    return 0;
}

}  // namespace

// The new time is stored first, so whatever set_app_timer_cnt() reads through test_clock is
// already the new value.
void HistTest::at(uint64_t ms) {
    clock_ms.store(ms);
    set_app_timer_cnt();
}

void HistTest::SetUp() {
    // The start-up's clock and tick threads run as on the panel, on the
    // test's clock; their signals stay blocked in every thread.
    ASSERT_EQ(init_signal(), OK);
    // The test clock is installed before at() first refreshes the timer count, so that count does
    // not start from real time.
    set_timer_clock(test_clock);
    at(1000000);
    exit_mmap();
    ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
    // The group helpers only OR bits into the settings; without this, groups enabled by an earlier
    // test would stay enabled.
    clear_machine_config();
}

void HistTest::TearDown() {
    set_mram_io(nullptr, nullptr);
    NexttableAddress = nullptr;
    exit_mmap();
    init_device_work();
    init_read_device();
    init_read_denbun();
}

// Bit g of the setting enables the group, and boot() skips groups whose bit is clear. Group 1 sets
// 0x02 and watches from word 140. ALARM_WATCH has two entries, so g must be 0 or 1.
void HistTest::alarm_group(int g, uint16_t rec_cnt, uint8_t level, uint8_t record_info, int16_t watch_cnt) {
    ALARM_HISTORY& ah = machine_config.alarm_history;
    ah.setting = static_cast<uint8_t>(ah.setting | (1u << g));
    ALARM_GROUP& grp = ah.group[g];
    grp.watch_device = internal(REG, ALARM_WATCH[g]);
    grp.watch_cnt = watch_cnt;
    grp.device_level = level;
    grp.record_info = record_info;
    grp.rec_cnt = rec_cnt;
}

// Bit 7 lies apart from the group bits, so control can be switched on before or after the groups
// are configured.
void HistTest::alarm_ctrl_on() {
    machine_config.alarm_history.setting |= 0x80;
    machine_config.alarm_history.ctrl_dev = internal(REG, ALARM_CTRL);
}

// Each group samples from its own stretch of 20 words: group 0 from 300, group 1 from 320.
void HistTest::line_timer_group(int g, uint16_t rec_cnt, int16_t sec, uint8_t data_type, int ch_cnt) {
    LINE_HISTORY& lh = machine_config.line_history;
    lh.setting = static_cast<uint8_t>(lh.setting | (1u << g));
    LINE_GROUP& grp = lh.group[g];
    grp.watch_device = internal(REG, LINE_WATCH + 20 * static_cast<uint32_t>(g));
    grp.ch_cnt = static_cast<char>(ch_cnt);
    grp.data_type = data_type;
    grp.trigger_joken = 0;
    grp.trigger.sampling_sec = sec;
    grp.rec_cnt = rec_cnt;
}

// The timer helper runs first because it sets trigger_joken to 0; called afterwards it would undo
// the trigger condition. Group 1 is triggered by relay bit 804.
void HistTest::line_trigger_group(int g, uint16_t rec_cnt, uint8_t joken, uint8_t data_type, int ch_cnt) {
    line_timer_group(g, rec_cnt, 0, data_type, ch_cnt);
    LINE_GROUP& grp = machine_config.line_history.group[g];
    grp.trigger_joken = joken;
    grp.trigger.device = internal(RELAY_BIT, LINE_TRIGGER_BIT + static_cast<uint32_t>(g));
}

void HistTest::line_ctrl_on() {
    machine_config.line_history.setting |= 0x80;
    machine_config.line_history.ctrl_dev = internal(REG, LINE_CTRL);
}

// An ASSERT that fails here ends boot() but not its caller, which carries on with a half-built
// panel and a recorded failure.
void HistTest::boot() {
    ASSERT_EQ(init_mmap(), OK);
    ASSERT_EQ(init_system(), OK);
    machine_info.run_mode = RUNMODE_SHOW_STARTUP;
    machine_info.systime = now;
    init_device_work();
    init_read_device();
    init_read_denbun();
    init_write_device();
    for (auto [type, bytes] : internal_area_sizes()) {
        PLC_DEVICE d = internal(type, 0);
        ASSERT_EQ(set_plc_device_(&d, bytes, 0, TRUE, FALSE, 255, FALSE, -1), OK);
    }
    for (auto& [dev, bytes] : read_devices) ASSERT_EQ(set_plc_device_(&dev, bytes, 0, TRUE, FALSE, 255, FALSE, -1), OK);
    ASSERT_EQ(create_read_denbun(), OK);

    init_hist_mng();
    // Sizes are registered for enabled groups only, and before init_history_modules() starts the
    // histories.
    for (int g = 0; g < ALARM_GROUP_MAX; ++g)
        if (machine_config.alarm_history.setting & (1u << g))
            set_alarm_hist_count(g, machine_config.alarm_history.group[g].rec_cnt);
    for (int g = 0; g < LINE_GROUP_MAX; ++g) {
        const LINE_GROUP& grp = machine_config.line_history.group[g];
        if (machine_config.line_history.setting & (1u << g))
            set_line_hist_count(g, grp.data_type, grp.ch_cnt, grp.rec_cnt);
    }
    init_scanning();
    init_global_scantable();
    init_history_modules();
    ASSERT_EQ(MachineconfToScantable(), nullptr);
    set_init_alarm_ctrl_device();
    set_init_line_ctrl_device();
}

void HistTest::started() {
    system_started();
    machine_info.run_mode = RUNMODE_REGULAR;
}

// The board devices are not created again as in SetUp(), so the chip file keeps its bytes and the
// histories can be restored from it. The caller must call started() again afterwards.
void HistTest::restart() {
    NexttableAddress = nullptr;
    exit_mmap();
    boot();
}

// The flags are cleared only after the walk; clearing them earlier would hide the changes from it.
// Changing `now` beforehand sets the time this pass sees.
void HistTest::scan() {
    machine_info.systime = now;
    scanning(SCAN_CHANGE_DEVICE, 0);
    clear_device_changed();
}

// Storing the value is not enough: the change mark is what lets a later scan() notice it.
void HistTest::set_word(uint32_t addr, uint16_t v) {
    PLC_DEVICE d = internal(REG, addr);
    set_device_value(&d, &v, 2, 0);
    set_device_changed(&d, 1);
}

// A failed read is recorded as a test failure and yields 0, without stopping the test.
uint16_t HistTest::word(uint32_t addr) {
    PLC_DEVICE d = internal(REG, addr);
    uint16_t v = 0;
    EXPECT_EQ(get_device_value(&d, &v, 2, 1, 0), OK);
    return v;
}

void HistTest::set_relay(uint32_t bit_addr, bool on) {
    PLC_DEVICE d = internal(RELAY_BIT, bit_addr);
    const uint8_t v = on ? 1 : 0;
    set_device_value(&d, &v, 0, 0);
    set_device_changed(&d, 1);
}

// Reads, alters and rewrites the whole word, so its other 15 bits keep their state. Bit 19 of
// group 0 is mask 0x0008 in word 101.
void HistTest::set_alarm_bit(int g, int b, bool on) {
    const uint32_t addr = ALARM_WATCH[g] + static_cast<uint32_t>(b / 16);
    const uint16_t mask = static_cast<uint16_t>(1u << (b % 16));
    const uint16_t w = word(addr);
    set_word(addr, static_cast<uint16_t>(on ? w | mask : w & ~mask));
}

void HistTest::set_alarm_ctrl(int word_idx, int bit, bool on) {
    const uint32_t addr = ALARM_CTRL + static_cast<uint32_t>(word_idx);
    const uint16_t w = word(addr);
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    set_word(addr, static_cast<uint16_t>(on ? w | mask : w & ~mask));
}

bool HistTest::alarm_ctrl(int word_idx, int bit) {
    return (word(ALARM_CTRL + static_cast<uint32_t>(word_idx)) >> bit) & 1u;
}

void HistTest::set_line_ctrl(int word_idx, int bit, bool on) {
    const uint32_t addr = LINE_CTRL + static_cast<uint32_t>(word_idx);
    const uint16_t w = word(addr);
    const uint16_t mask = static_cast<uint16_t>(1u << bit);
    set_word(addr, static_cast<uint16_t>(on ? w | mask : w & ~mask));
}

bool HistTest::line_ctrl(int word_idx, int bit) {
    return (word(LINE_CTRL + static_cast<uint32_t>(word_idx)) >> bit) & 1u;
}

// Returns a snapshot that later records do not alter. A group without a header gives all zeros,
// which records() treats as empty.
ALARM_HIST_HEADER HistTest::header(int g) {
    ALARM_HIST_HEADER h{};
    const ALARM_HIST_HEADER* p = get_alarm_hist_header(g);
    if (p != nullptr) std::memcpy(&h, p, sizeof h);
    return h;
}

std::vector<Rec> HistTest::records(int g) {
    std::vector<Rec> out;
    const ALARM_HIST_HEADER h = header(g);
    const ALARM_HIST_RECORD* r = get_alarm_hist_record(g);
    if (r == nullptr || h.total_rec <= 0) return out;
    // Steps back from the newest slot to the oldest; adding total_rec keeps a negative remainder
    // in range. With 5 slots, newest 1 and 4 held: 1 - 4 + 1 = -2, which becomes 3, so the order
    // is 3, 4, 0, 1.
    int slot = ((h.curr_idx - h.curr_rec + 1) % h.total_rec + h.total_rec) % h.total_rec;
    for (int i = 0; i < h.curr_rec; ++i) {
        out.push_back({r[slot].dev_bit, r[slot].status});
        slot = (slot + 1) % h.total_rec;
    }
    return out;
}

// Reads the chip file afresh on each call; a missing or short file gives an empty vector.
std::vector<uint8_t> HistTest::mram_history() {
    std::vector<uint8_t> chip = root.read_file("/dev/mtd0");
    if (chip.size() < static_cast<size_t>(MRAM_HISTORY + MRAM_HISTORY_SIZE)) return {};
    return std::vector<uint8_t>(chip.begin() + MRAM_HISTORY, chip.begin() + MRAM_HISTORY + MRAM_HISTORY_SIZE);
}

const uint8_t* HistTest::area() const { return static_cast<const uint8_t*>(get_mmap_address(MMAP_ID_HISTORY)); }

std::vector<uint8_t> HistTest::ram_image() const {
    const size_t len = size_t(get_mmap_length(MMAP_ID_HISTORY));
    return std::vector<uint8_t>(area(), area() + len + 64);
}

// The exempt range is half open: from 16 with size 8 leaves out bytes 16 to 23 and still compares
// 15 and 24. `before` must be at least as long as `image`, whose length bounds the loop.
std::string HistTest::changed_outside(const std::vector<uint8_t>& before, const std::vector<uint8_t>& image,
                                      size_t from, size_t size) {
    for (size_t i = 0; i < image.size(); ++i)
        if ((i < from || i >= from + size) && image[i] != before[i])
            return "offset " + std::to_string(i) + ": " + std::to_string(before[i]) + " -> " + std::to_string(image[i]);
    return "";
}

::testing::AssertionResult HistTest::mirrored() {
    // An empty image has to fail explicitly, since the loop below would otherwise compare nothing
    // and report success.
    std::vector<uint8_t> chip = mram_history();
    if (chip.empty()) return ::testing::AssertionFailure() << "no MRAM image";
    for (size_t i = 0; i < chip.size(); ++i) {
        if (chip[i] != area()[i])
            return ::testing::AssertionFailure() << "MRAM differs from the area at offset " << i << ": "
                                                 << int(chip[i]) << " != " << int(area()[i]);
    }
    return ::testing::AssertionSuccess();
}
