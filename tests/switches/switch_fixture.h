// A test of switches: fresh scan and compiler service fakes, an empty scan
// table, user screen 1 shown, language 0, no touch beep configured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/analysis_reader.h"
#include "compiler/analysis_screendata.h"
#include "compiler/custom_switch.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/part_runtime_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"
#include "scansupport/switch_service_fakes.h"
#include "store/machine_config.h"

namespace sf = screenfile;

inline constexpr sf::DevForm kSwForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
inline constexpr bool kSwQV350 = PANEL_MODEL == MODEL_QV350;
// Bytes of a device reference, and the amount entries holding one shrink by on QV350.
inline constexpr long kSwDev = kSwQV350 ? 7 : 8;
inline constexpr long kSwShort = kSwQV350 ? 1 : 0;

inline sf::Dev sw_dev(uint8_t type, uint32_t addr) {
    sf::Dev d;
    d.type = type;
    d.addr = addr;
    return d;
}

// One switch record of part code 34 (or 51-53): name, no picture selector,
// the action bytes as given, touch area, display area.
struct SwitchRecord {
    uint8_t code = 34;
    std::string name = "SW";
    sf::Bytes actions;             // from the action head on
    uint8_t interlock = 0;
    sf::Condition interlock_cond;
    sf::Box touch{100, 20, 159, 49};
    uint8_t show = 0;
    sf::Condition show_cond;
    uint8_t reverse_on_touch = 0;
    uint8_t sound = 0;
    uint8_t normal = 0;
    uint8_t cond_code = 0;
    sf::Condition reverse_cond;
    uint8_t security = 0;
    uint8_t denial = 0;
    uint8_t replace_mode = 0;
    sf::Bytes replace_block;       // the bytes behind replace_mode
    sf::Box area{100, 49, 59, 29};
    uint32_t display_bytes = 16;
};

inline sf::Bytes switch_record(const SwitchRecord& r) {
    sf::Part p(r.code, kSwForm);
    p.u16(0).u8(uint8_t(r.name.size())).text(r.name).u8(r.replace_mode).raw(r.replace_block);
    if (r.code == 52 || r.code == 53) p.u8(0);  // no lamp block rows
    if (r.code != 53) {
        p.raw(r.actions);
        p.u8(r.interlock);
        if (r.interlock != 0) p.condition(r.interlock_cond);
        p.u8(1).u16(uint16_t(r.touch.x1)).u16(uint16_t(r.touch.y1)).u16(uint16_t(r.touch.x2)).u16(uint16_t(r.touch.y2));
    }
    p.u8(r.show ? 0x80 : 0);
    if (r.show) p.condition(r.show_cond);
    if (r.code != 53) {
        p.u8(r.reverse_on_touch);
        if (r.reverse_on_touch != 0) p.fill(6).u16(0).u16(0).u16(0).u16(0);
        p.u8(r.sound);
    }
    p.reverse_normal(r.normal).reverse_condition(r.cond_code, r.reverse_cond);
    p.u8(r.security);
    if (r.code != 53) p.u8(r.denial);
    if ((r.replace_mode & 0x81) == 0x01 && (r.replace_mode & 0x06) == 0) {
        p.display_onoff(0, r.area, r.display_bytes, r.display_bytes);
    } else {
        p.display_not(0, r.area, r.display_bytes);
    }
    return p.end();
}

// Action bytes.
inline sf::Bytes bit_action(uint8_t code, const sf::Dev& d) {
    sf::Writer w(kSwForm);
    w.u8(code).dev(d);
    return w.bytes();
}

class SwitchTest : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        is_version_NG = 0;
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_info.lang_no = 0;
        machine_config.various_config.flags = 0;
    }
    void TearDown() override { clear_analysis_bound(); }

    // A screen of one directory row per picture and the given parts.
    int compile_parts(const std::vector<sf::Bytes>& parts, uint16_t scr = 1, int rows = 2, int16_t version = 0x0400) {
        sf::ScreenFile f(scr, kSwForm);
        f.attribute.version = version;
        for (int i = 0; i < rows; ++i) {
            sf::DirectoryRow d;
            d.code = 34;
            d.number = uint16_t(i);
            d.variants.push_back(sf::Variant{0, sf::Bytes(16, uint8_t(i + 1)), {}});
            f.add_row(d);
        }
        for (const auto& p : parts) f.add_part(p);
        record = place_in_image(f.bytes());
        curr_screen.screen_no = scr;
        return ScreendataToScantable(record);
    }
    std::vector<ScanEntry> screen_entries() const { return read_scan_entries(get_screen_scantable()); }

    uchar* record = nullptr;
};
