// A test of lamps, messages and condition chains: fresh scan and compiler
// service fakes, an empty scan table, user screen 1 shown, language 0.
#pragma once

#include <gtest/gtest.h>

#include "compiler/analysis_reader.h"
#include "compiler/analysis_screendata.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/part_runtime_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"

namespace sf = screenfile;

inline constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
inline constexpr bool kQV350 = PANEL_MODEL == MODEL_QV350;
// Bytes of a device reference, and the amount entries holding one shrink by on QV350.
inline constexpr long kDev = kQV350 ? 7 : 8;
inline constexpr long kShort = kQV350 ? 1 : 0;

class LampTest : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        is_version_NG = 0;
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_info.lang_no = 0;
    }
    void TearDown() override { clear_analysis_bound(); }

    int compile(const sf::ScreenFile& f, uint16_t scr = 1) {
        record = place_in_image(f.bytes());
        layout = f.layout();
        curr_screen.screen_no = scr;
        return ScreendataToScantable(record);
    }
    std::vector<ScanEntry> screen_entries() const { return read_scan_entries(get_screen_scantable()); }

    uchar* record = nullptr;
    sf::Layout layout;
};

inline sf::Dev test_dev(uint8_t type, uint32_t addr) {
    sf::Dev d;
    d.type = type;
    d.addr = addr;
    return d;
}
