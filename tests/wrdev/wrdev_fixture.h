// Tests of the write-device rows, the flowing messages and the panel
// settings: fresh scan, compiler and settings fakes, an empty scan table,
// user screen 1 shown in the regular run mode; builders of the two data
// files in the stored layout.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/analysis_reader.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"
#include "scansupport/settings_service_fakes.h"
#include "scansupport/switch_service_fakes.h"
#include "store/machine_config.h"

namespace wsf = screenfile;

inline constexpr bool kWdQV350 = PANEL_MODEL == MODEL_QV350;
inline constexpr wsf::DevForm kWdForm = kWdQV350 ? wsf::DevForm::seven : wsf::DevForm::eight;
// Entries holding one device reference are a byte shorter on QV350.
inline constexpr long kWdShort = kWdQV350 ? 1 : 0;

inline wsf::Dev wd_dev(uint8_t type, uint32_t addr) {
    wsf::Dev d;
    d.type = type;
    d.addr = addr;
    return d;
}
inline PLC_DEVICE wd_plc(uint8_t type, uint32_t addr) { return make_test_device(type, addr); }

// A data file: the 14-byte head (whole length - 4, valid length - 8, location 2,
// the file code, number 0) in front of the body.
inline std::vector<uint8_t> wd_data_file(uint8_t code, const std::vector<uint8_t>& body) {
    wsf::Writer w(kWdForm);
    const uint32_t total = uint32_t(14 + body.size());
    w.u32(total - 4).u32(total - 8).u8(2).u8(code).u32(0).raw(body);
    return w.bytes();
}

// One write-device row.
struct WdRow {
    std::string name;
    uint8_t basespec = 0;  // 0 global, 1 screen
    uint16_t screen = 0;
    bool cond1 = false;
    wsf::Condition c1;
    bool cond2 = false;
    wsf::Condition c2;
    uint8_t code = 0x04;
    wsf::Bytes operands;  // in the writer's form
};

inline std::vector<uint8_t> wrdev_file(const std::vector<WdRow>& rows) {
    wsf::Writer w(kWdForm);
    w.fill(6).fill(2).u8(0).u16(uint16_t(rows.size()));
    for (const WdRow& r : rows) {
        w.u8(0).u8(uint8_t(r.name.size())).text(r.name).u8(0).u8(r.basespec);
        if (r.basespec != 0) w.u16(r.screen).u8(0);
        w.u8(r.cond1 ? 1 : 0);
        if (r.cond1) w.condition(r.c1);
        w.u8(r.cond2 ? 1 : 0);
        if (r.cond2) w.condition(r.c2);
        w.u8(r.code).raw(r.operands);
    }
    return wd_data_file(0x0C, w.bytes());
}

// Operand bytes of a row.
inline wsf::Bytes wd_ops_dev(const wsf::Dev& d) {
    wsf::Writer w(kWdForm);
    w.dev(d);
    return w.bytes();
}
inline wsf::Bytes wd_ops_word(const wsf::Dev& d, uint16_t v) {
    wsf::Writer w(kWdForm);
    w.dev(d).u16(v);
    return w.bytes();
}
inline wsf::Bytes wd_ops_word_origin(const wsf::Dev& d, uint16_t v, const wsf::Dev& origin) {
    wsf::Writer w(kWdForm);
    w.dev(d).u16(v).dev(origin);
    return w.bytes();
}
inline wsf::Bytes wd_ops_two(const wsf::Dev& d, const wsf::Dev& origin, const wsf::Dev& add) {
    wsf::Writer w(kWdForm);
    w.dev(d).dev(origin).dev(add);
    return w.bytes();
}

class WrdevTest : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_info.lang_no = 0;
    }
    void TearDown() override { clear_analysis_bound(); }

    uchar* place(const std::vector<uint8_t>& file) { return place_in_image(file); }

    // One device-change walk, then the task table: every queued task in
    // order, the one-shot reads answered from the cache after each.
    void walk() {
        scanning(SCAN_CHANGE_DEVICE, 0);
        run_tasks();
        scan_fakes.cache.clear_changes();
    }
    void run_tasks() {
        auto tasks = scan_fakes.tasks;
        scan_fakes.tasks.clear();
        for (const ScanTask& t : tasks) {
            run_scanfunc(t.func_code, t.entry);
            answer_refer_reads();
        }
    }
};
