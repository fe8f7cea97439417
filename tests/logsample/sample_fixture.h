// Logging areas decoded from a data-logging setting file that a builder
// writes in the file's own format (big-endian, device references in the
// screen-data form), sampled on the history suite's host board: internal
// word and relay devices, MRAM stand-in, injected clocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/screen_links.h"
#include "logging/log_fixture.h"
#include "logging/logging_add.h"
#include "logging/logging_mng.h"
#include "logging/logging_read.h"
#include "store/data_address.h"
#include "store/machine_config.h"

namespace logsample {

// One device record: `run` + 1 consecutive devices from `dev`.
struct LogDev {
    FileDev dev;
    uint8_t code = 0x01;   // US16
    uint8_t accum = 0;     // 0 MOMENT, 1 DIFFERENCE
    uint8_t beams = 5;
    uint8_t run = 0;
    // Column name and unit, decimal point (bit 7 set: shown), display style
    // and the group's device-name text.
    std::string name = "V";
    std::string unit = "";
    uint8_t dec = 0;
    uint8_t style = 0;
    std::string dev_text = "D,";
};

// The SD saving block of an area (absent while file_name is empty).
struct LogSave {
    std::string file_name;
    uint8_t setting = SAVE_SETTING_AUTO;
    uint8_t generation = 0;
};

// One area record.
struct LogArea {
    uint8_t area = 0;
    uint8_t trig = 0;
    std::vector<uint8_t> trig_block;  // the trigger block's bytes
    uint32_t total = 100;
    uint8_t format = 0x01;
    uint8_t full_action = 0;
    std::vector<LogDev> devs;
    LogSave save;
};

// Trigger blocks.
inline std::vector<uint8_t> interval_block(uint8_t unit, uint16_t every, uint8_t plc_read = 0,
                                           uint8_t commit_unit = 0, uint16_t commit_cnt = 1000,
                                           uint16_t commit_rec = 10) {
    ConfigFile f;
    f.u8(unit).u16(every).u8(plc_read).u8(commit_unit).u16(commit_cnt).u16(commit_rec);
    return f.bytes;
}
inline std::vector<uint8_t> recorder_block(uint8_t unit, uint16_t every, uint16_t after, uint8_t plc_read = 0,
                                           const FileDev& trigger = FileDev{0, 0, 0, 0x82, 900}) {
    ConfigFile f;
    f.u8(0).dev(trigger).u8(unit).u16(every).u16(500).u16(after).u8(plc_read);
    return f.bytes;
}

inline std::vector<uint8_t> high_block(uint16_t every_ms, uint16_t cnt, uint8_t plc_read = 2,
                                       const FileDev& trigger = FileDev{0, 0, 0, 0x82, 901}) {
    ConfigFile f;
    f.u8(0).dev(trigger).u8(0).u16(every_ms).u16(cnt).u8(plc_read);
    return f.bytes;
}

// The whole file: 14-byte file header (location 2, file code 0x30), date,
// two unread bytes, title, the control device (none unless given), the
// areas.
inline std::vector<uint8_t> setting_file(const std::vector<LogArea>& areas, const FileDev* ctrl = nullptr) {
    ConfigFile f;
    for (int i = 0; i < 14 + 6 + 2; ++i) f.u8(0);
    f.u8(3).raw({'L', 'O', 'G'});
    f.u8(ctrl != nullptr ? 1 : 0);
    if (ctrl != nullptr) f.dev(*ctrl);
    f.u8(unsigned(areas.size()));
    for (const LogArea& a : areas) {
        f.u8(a.area).u32(0).u8(2).raw({'A', 'R'}).u8(a.trig);
        f.bytes.insert(f.bytes.end(), a.trig_block.begin(), a.trig_block.end());
        f.u8(0).u32(a.total).u8(0).u8(a.format).u8(a.full_action);
        if (a.save.file_name.empty()) {
            f.u8(0);  // no SD saving block
        } else {
            f.u8(1).u8(unsigned(a.save.file_name.size()));
            f.bytes.insert(f.bytes.end(), a.save.file_name.begin(), a.save.file_name.end());
            f.u8(a.save.setting).u8(a.save.generation).u8(0);
        }
        f.u8(unsigned(a.devs.size() - 1));
        for (const LogDev& d : a.devs) {
            f.name(d.name);
            if (d.unit.empty())
                f.no_name();
            else
                f.name(d.unit);
            f.u8(d.accum).u8(d.code);
            const bool scaling_code = d.code == 0x01 || d.code == 0x11 || d.code == 0x81 || d.code == 0x91 ||
                                      d.code == 0x02 || d.code == 0x12;
            if (scaling_code && d.accum == 0) f.u8(0);
            if (d.code == 0x11 || d.code == 0x91) f.u8(0);
            f.u8(0).u8(d.beams).dev(d.dev).u8(d.dec).u8(d.style).u8(d.run).u16(unsigned(d.dev_text.size()));
            f.bytes.insert(f.bytes.end(), d.dev_text.begin(), d.dev_text.end());
        }
    }
    std::vector<uint8_t> b = f.bytes;
    const auto n = uint32_t(b.size());
    const uint32_t lens[2] = {n - 4, n - 8};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) b[size_t(4 * k + i)] = uint8_t(lens[k] >> (24 - 8 * i));
    b[8] = 2;
    b[9] = 0x30;
    return b;
}

// Internal word register n (type 0xA6) and relay bit n (0x82) as file
// references.
inline FileDev reg(uint32_t n) { return FileDev{0, 0, 0, hist::REG, n}; }
inline FileDev relay(uint32_t n) { return FileDev{0, 0, 0, hist::RELAY_BIT, n}; }

// The record time at the start of every record: year - 2000, month, day,
// hour, minute, second in bits 31-26, 25-22, 21-17, 16-12, 11-6, 5-0.
inline uint32_t log_date(int y, int mo, int d, int h, int mi, int s) {
    return uint32_t(y - 2000) << 26 | uint32_t(mo) << 22 | uint32_t(d) << 17 | uint32_t(h) << 12 |
           uint32_t(mi) << 6 | uint32_t(s);
}

}  // namespace logsample

class SampleTest : public LogTest {
protected:
    void TearDown() override {
        init_data_log_addr();
        machine_config.clock_config.refer.setting = 0;
        LogTest::TearDown();
    }
    // The start-up: board, the setting file decoded, the areas laid out,
    // the clock-driven areas started at `start`.
    void boot_with(const std::vector<logsample::LogArea>& areas, const DATETIME& start) {
        file = logsample::setting_file(areas);
        boot();
        set_data_log_address(file.data());
        ASSERT_EQ(load_data_logging_config(), OK);
        now = start;
        machine_info.systime = start;
        init_data_logging_mng();
        started();
        ASSERT_EQ(start_data_logging_timers(), OK);
    }
    // One main-loop pass of the logging check at `t`.
    void pass_at(const DATETIME& t) {
        machine_info.systime = t;
        check_data_logging();
    }
    // The area's records as MRAM holds them, oldest first: each record's
    // bytes (time and values) in the history area's backup copy.
    std::vector<std::vector<uint8_t>> mram_records(int a) {
        std::vector<std::vector<uint8_t>> out;
        const std::vector<uint8_t> chip = mram_history();
        const uint32_t size = logging_config[a].record_data_size;
        uint8_t* r = get_ring_buffer_record_first(a);
        for (uint32_t i = 0; i < get_ring_buffer_now_record_num(a); ++i) {
            const uint32_t at = pos(r);
            out.emplace_back(chip.begin() + at, chip.begin() + at + size);
            r = get_ring_buffer_record_next(a, r);
        }
        return out;
    }
    // A record worked out: the time, then 16-bit little-endian values.
    static std::vector<uint8_t> rec16(uint32_t date, std::initializer_list<uint16_t> values) {
        std::vector<uint8_t> v(4);
        put_le32(v.data(), date);
        for (uint16_t x : values) {
            v.push_back(uint8_t(x));
            v.push_back(uint8_t(x >> 8));
        }
        return v;
    }
    std::vector<uint8_t> file;
};
