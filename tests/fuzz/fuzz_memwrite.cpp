// Words written from outside into the panel's internal areas, then the
// main loop's sampling on them. The panel runs two alarm groups and two
// line groups (their watch words are internal registers) and two
// data-logging areas of internal registers (one with a DIFFERENCE column,
// one with valid flags). The input is a list of
// steps; the first byte of each picks it:
//   0-2  a "?" WMW write of 1-4 words into the history area (device 0xAA),
//        aimed at a block of a group or area (its headers first) or at the
//        area's ends, the word values from the input
//   3    a WDW write of 1-4 internal registers near the watched ones
//   4    a WRW write of 1-4 internal relay words
//   5    a byte, digit or bit write (BDW, BRW, DDW, DRW, SDW, SRW)
//   6    1-8 main-loop passes a second apart: each group and area sampled
//        on its own, then the data-logging check as the loop runs it, the
//        alarm list and the line graphs' reads of the groups, and the line
//        graphs' view of each logging area
//   7    the system-menu word 206 written as in the factory-settings mode
// and two passes end every input. Whatever the words, a frame changes only
// the words it addresses, a sampler only the block of its own group or
// area (nothing outside the history area's blocks, nothing behind it), the
// views change nothing, and AddressSanitizer sees no access outside memory.
// Every input starts from the same panel: the history area, the internal
// words and the histories' and areas' state as the start-up left them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/analysis_datalogging.h"
#include "compiler/scantable_build.h"
#include "fuzz_common.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/screen_links.h"
#include "logging/area_view.h"
#include "logging/data_logging.h"
#include "logging/datetime_calc.h"
#include "logging/logging_area.h"
#include "logging/logging_mng.h"
#include "logging/ring_buffer.h"
#include "logtrig/log_setting_file.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_hist.h"
#include "parts/alarmdata.h"
#include "parts/hist_mng.h"
#include "parts/line_ctrl.h"
#include "parts/line_hist.h"
#include "parts/linegraph_table.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "scan/scanning.h"
#include "store/data_address.h"
#include "store/machine_config.h"
#include "store/watch_segment.h"
#include "support/gp_frame.h"
#include "support/internal_device.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

namespace {

constexpr uint8_t REG = 0xA6, RELAY = 0xA2, HIST = 0xAA, SYSMENU_F = 0xAF;
constexpr uint32_t ALARM_WATCH[2] = {100, 140};
constexpr uint32_t LINE_WATCH[2] = {300, 320};
constexpr uint32_t LOG_WORDS[2] = {500, 520};
constexpr int AREAS = 2;
const DATETIME START{0, 0, 10, 31, 1, 24, 3};  // 2024-01-31 10:00:00

struct Range {
    size_t from, size;
};

// The bytes of an internal area in the value cache.
uint8_t* area_bytes(uint8_t type) {
    PLC_DEVICE d = internal_device(type, 0);
    return get_device_value_address(&d);
}
size_t area_size(uint8_t type) {
    switch (type) {
    case REG: return 4096;
    case RELAY: return 512;
    case HIST: return size_t(get_mmap_length(MMAP_ID_HISTORY));
    default: return SYSMENU_DEV_WORDS_F_NUM * 2;
    }
}

std::vector<uint8_t> setting;                  // the data-logging setting file
std::vector<uint8_t> start_image[4];           // history, registers, relays, system-menu words at start
const uint8_t kTypes[4] = {HIST, REG, RELAY, SYSMENU_F};
std::vector<Range> blocks;                     // alarm 0-1, line 0-1, logging 0-1 (history offsets)
std::vector<uint32_t> targets;                 // word addresses the history writes aim at
DATETIME now;

uint8_t* hist() { return area_bytes(HIST); }

// What memory held after the last step: the history area, the 4 KB the
// memory map puts behind it, and the internal areas. Each check compares
// memory with it and then takes over the bytes the step was allowed to
// change, so that it is never copied whole while an input runs.
struct Image {
    std::vector<uint8_t> bytes[4];
    std::vector<uint8_t> behind;
};
Image image;

void take_image() {
    for (int k = 0; k < 4; ++k)
        image.bytes[k].assign(area_bytes(kTypes[k]), area_bytes(kTypes[k]) + area_size(kTypes[k]));
    const uint8_t* end = hist() + area_size(HIST);
    image.behind.assign(end, end + 4096);
}

// Whether `a` and `b` (n bytes) are equal outside the ranges given (compared
// a whole stretch at a time: the harness's own checks would otherwise cost
// most of the run).
bool same_outside(const uint8_t* a, const uint8_t* b, size_t n, std::vector<Range> skip) {
    std::sort(skip.begin(), skip.end(), [](const Range& x, const Range& y) { return x.from < y.from; });
    size_t at = 0;
    for (const Range& r : skip) {
        const size_t to = std::min(r.from, n);
        if (to > at && std::memcmp(a + at, b + at, to - at) != 0) return false;
        at = std::max(at, std::min(r.from + r.size, n));
    }
    return at >= n || std::memcmp(a + at, b + at, n - at) == 0;
}

// After a step: aborts when a byte of area k changed outside `allowed`
// (offsets in that area), another area changed, or memory behind the
// history area changed; then the image takes over the allowed bytes.
void expect_only(int k, const std::vector<Range>& allowed) {
    for (int j = 0; j < 4; ++j) {
        const uint8_t* now_bytes = area_bytes(kTypes[j]);
        if (!same_outside(image.bytes[j].data(), now_bytes, image.bytes[j].size(),
                          j == k ? allowed : std::vector<Range>{})) {
            std::fprintf(stderr, "area 0x%02X changed outside the written range\n", kTypes[j]);
            std::abort();
        }
    }
    // Behind the history area the memory map puts the value cache: bytes
    // of the internal areas are checked above with their area.
    const uint8_t* end = hist() + area_size(HIST);
    std::vector<Range> areas;
    for (int j = 1; j < 4; ++j) {
        const uint8_t* p = area_bytes(kTypes[j]);
        if (p + area_size(kTypes[j]) > end && p < end + image.behind.size())
            areas.push_back({size_t(std::max(p, end) - end), size_t(p + area_size(kTypes[j]) - std::max(p, end))});
    }
    if (!same_outside(image.behind.data(), end, image.behind.size(), areas)) {
        std::fprintf(stderr, "memory behind the history area changed\n");
        std::abort();
    }
    const uint8_t* from = area_bytes(kTypes[k]);
    for (const Range& r : allowed) {
        const size_t to = std::min(r.from + r.size, image.bytes[k].size());
        if (r.from < to) std::memcpy(image.bytes[k].data() + r.from, from + r.from, to - r.from);
    }
    std::memcpy(image.behind.data(), end, image.behind.size());
}

// A "?" request served as the tool port's dispatcher serves it.
void ask(const std::string& req) {
    uint8_t res[64];
    qvmem_write_process(res, reinterpret_cast<const uint8_t*>(req.data()), int(req.size()));
}

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t u8() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint16_t u16() { return uint16_t(u8() | u8() << 8); }
};

std::string words_of(Input& in, unsigned count) {
    std::string s;
    char w[8];
    for (unsigned i = 0; i < count; ++i) {
        std::snprintf(w, sizeof w, "%04X", unsigned(in.u16()));
        s += w;
    }
    return s;
}

void write_history(Input& in) {
    const uint32_t base = targets[in.u8() % targets.size()];
    const uint32_t last = uint32_t(area_size(HIST) / 2) - 1;
    const uint32_t word = std::min(base + in.u8() % 48, last);
    const unsigned count = std::min<unsigned>(1 + in.u8() % 4, last - word + 1);
    ask(gp::history_write(word, count, words_of(in, count)));
    expect_only(0, {{size_t(word) * 2, size_t(count) * 2}});
}

void write_words(Input& in, bool registers) {
    const uint32_t bases[] = {ALARM_WATCH[0], ALARM_WATCH[1], LINE_WATCH[0], LINE_WATCH[1], LOG_WORDS[0], LOG_WORDS[1], 0};
    const uint32_t word =
        registers ? bases[in.u8() % 7] + in.u8() % 24 : uint32_t(in.u8());  // relay words 0-255
    const unsigned count = std::min<unsigned>(1 + in.u8() % 4, (registers ? 2048u : 256u) - word);
    char head[16];
    std::snprintf(head, sizeof head, "%04u%04u", unsigned(word), count);
    ask(gp::frame("01", registers ? "WDW" : "WRW", head + words_of(in, count)));
    expect_only(registers ? 1 : 2, {{size_t(word) * 2, size_t(count) * 2}});
}

void write_part(Input& in) {
    const uint8_t how = in.u8();
    const bool registers = (how & 1) == 0;
    const uint32_t word = registers ? ALARM_WATCH[(how >> 1) & 1] + in.u8() % 16 : uint32_t(in.u8());
    const uint8_t v = in.u8();
    char data[32];
    std::string cmd;
    switch ((how >> 2) % 3) {
    case 0:
        cmd = registers ? "BDW" : "BRW";
        std::snprintf(data, sizeof data, "%04u%02u%02X", unsigned(word), unsigned(v & 1), unsigned(in.u8()));
        break;
    case 1:
        cmd = registers ? "DDW" : "DRW";
        std::snprintf(data, sizeof data, "%04u%u%X", unsigned(word), unsigned(v & 3), unsigned(v >> 4));
        break;
    default:
        cmd = registers ? "SDW" : "SRW";
        if (registers)
            std::snprintf(data, sizeof data, "%04u%X%u", unsigned(word), unsigned(v & 15), unsigned(v >> 7));
        else
            std::snprintf(data, sizeof data, "%03u%X%u", unsigned(word), unsigned(v & 15), unsigned(v >> 7));
        break;
    }
    ask(gp::frame("01", cmd, data));
    expect_only(registers ? 1 : 2, {{size_t(word) * 2, 2}});
}

void write_sysmenu_word(Input& in) {
    const RUN_MODE mode = machine_info.run_mode;
    machine_info.run_mode = RUNMODE_SET_SHUKKA;
    ask(gp::frame("01", "WDW", "02060001" + words_of(in, 1)));
    machine_info.run_mode = mode;
    expect_only(3, {{206 * 2, 2}});
}

// What the line graphs read on their thread: read only.
void read_views() {
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k <= get_linedata_tailidx(g); ++k) get_linedata_hist(g, 0, k, 0);
    for (int a = 0; a < AREAS; ++a) {
        long count = 0;
        AREA_VIEW_MNG view{};
        if (analyze_sampling_data_info(a, 0, &count, &view) != 0) continue;
        DATETIME d{};
        uint32_t v = 0;
        for (long i = 0; i < count; ++i) get_sampling_record(&d, &v, &view);
        get_sampling_head_date(a, &d);
    }
}

void pass() {
    now = *add_datetime(&now, DATETIME_UNIT_SEC, 1);
    machine_info.systime = now;
    for (int g = 0; g < 2; ++g) {
        check_alarm_device(g);
        // The alarm list's count (it checks the header as the sampler does).
        int16_t count = 0;
        get_alarm_hist_curr_rec(g, &count);
        if (count < 0 || count > machine_config.alarm_history.group[g].rec_cnt) std::abort();
        expect_only(0, {blocks[size_t(g)]});
        get_line_sampling_value(g);
        expect_only(0, {blocks[size_t(2 + g)]});
    }
    for (int a = 0; a < AREAS; ++a) {
            add_data_logging_record_data(a, 0, &now);
        expect_only(0, {blocks[size_t(4 + a)]});
    }
    check_data_logging();
    expect_only(0, {blocks[4], blocks[5]});
    read_views();
    expect_only(0, {});
}

// The panel's start-up over the history area and internal words as they
// are now (the first time: fresh; then: as the first start left them).
void start_up() {
    init_hist_mng();
    for (int g = 0; g < 2; ++g) {
        set_alarm_hist_count(g, machine_config.alarm_history.group[g].rec_cnt);
        const LINE_GROUP& grp = machine_config.line_history.group[g];
        set_line_hist_count(g, grp.data_type, grp.ch_cnt, grp.rec_cnt);
    }
    NexttableAddress = nullptr;
    init_scanning();
    init_global_scantable();
    init_history_modules();
    set_data_log_address(setting.data());
    load_data_logging_config();
    MachineconfToScantable();
    now = START;
    machine_info.systime = now;
    init_data_logging_mng();
    system_started();
    machine_info.run_mode = RUNMODE_REGULAR;
    start_data_logging_timers();
}

void configure() {
    ALARM_HISTORY& ah = machine_config.alarm_history;
    LINE_HISTORY& lh = machine_config.line_history;
    for (int g = 0; g < 2; ++g) {
        ah.setting = uint8_t(ah.setting | (1u << g));
        ALARM_GROUP& a = ah.group[g];
        a.watch_device = internal_device(REG, ALARM_WATCH[g]);
        a.watch_cnt = 32;
        a.device_level = 1;
        a.record_info = 0x03;
        a.rec_cnt = uint16_t(20 + 13 * g);
        lh.setting = uint8_t(lh.setting | (1u << g));
        LINE_GROUP& l = lh.group[g];
        l.watch_device = internal_device(REG, LINE_WATCH[g]);
        l.ch_cnt = char(2 + g);
        l.data_type = uint8_t(1 + g);
        l.trigger.sampling_sec = 1;
        l.rec_cnt = uint16_t(16 + 9 * g);
    }
    logcfgtest::Area a;
    a.trig_block = logcfgtest::interval_block(10, 1);  // every second, values from the cache
    a.total = 8;
    a.devs = {logcfgtest::rec(0x01, LOG_WORDS[0], 1), logcfgtest::rec(0x81, LOG_WORDS[0] + 4, 0, 1)};
    logcfgtest::Area b = a;
    b.area = 1;
    b.total = 5;
    b.format = 0x03;  // with valid flags
    b.devs = {logcfgtest::rec(0x01, LOG_WORDS[1], 2)};
    setting = logcfgtest::setting_file({a, b});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel_memory();
    machine_config.com_config.tool_port.src_unit = 1;
    init_memcom();
    configure();
    start_up();
    init_area_view_columns();
    for (int g = 0; g < 2; ++g)
        blocks.push_back({size_t(get_hist_offset(get_alarm_hist_address(g))), size_t(get_alarm_hist_size(g))});
    for (int g = 0; g < 2; ++g)
        blocks.push_back({size_t(get_hist_offset(get_line_hist_address(g))), size_t(get_line_hist_size(g))});
    for (int a = 0; a < AREAS; ++a) {
        uint8_t* ring = get_ring_buffer_header_addr(a);
        if (ring == nullptr) std::abort();  // the areas must be laid out
        blocks.push_back({size_t(get_hist_offset(ring)) - 40, size_t(get_data_logging_hist_size(a))});
    }
    for (const Range& r : blocks) {
        targets.push_back(uint32_t(r.from / 2));
        targets.push_back(uint32_t((r.from + r.size) / 2) - 8);
    }
    for (int a = 0; a < AREAS; ++a) targets.push_back(uint32_t(get_hist_offset(get_data_log_sram_info(a)) / 2));
    targets.push_back(0);
    targets.push_back(uint32_t(area_size(HIST) / 2) - 8);
    for (int k = 0; k < 4; ++k)
        start_image[k].assign(area_bytes(kTypes[k]), area_bytes(kTypes[k]) + area_size(kTypes[k]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int k = 0; k < 4; ++k) std::memcpy(area_bytes(kTypes[k]), start_image[k].data(), start_image[k].size());
    start_up();
    take_image();
    Input in{data, size};
    for (int steps = 0; in.n > 0 && steps < 64; ++steps) {
        switch (in.u8() % 8) {
        case 0:
        case 1:
        case 2: write_history(in); break;
        case 3: write_words(in, true); break;
        case 4: write_words(in, false); break;
        case 5: write_part(in); break;
        case 6:
            for (int i = 1 + in.u8() % 8; i > 0; --i) pass();
            break;
        default: write_sysmenu_word(in); break;
        }
    }
    pass();
    pass();
    return 0;
}
