// A test of the screen compiler: fresh scan fakes, compiler service fakes
// and part fakes, an empty scan table, user screen 1 as the current screen.
// Screen files come from the screen-file builder in this model's forms.
#pragma once

#include <gtest/gtest.h>

#include "compiler/analysis_reader.h"
#include "compiler/analysis_screendata.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "part_fakes.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"

namespace sf = screenfile;

inline constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
inline constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;
inline constexpr size_t kDev = PANEL_MODEL == MODEL_QV350 ? 7 : 8;
inline constexpr int kPixelBytes = PANEL_RGB565 ? 2 : 1;

class CompilerTest : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        reset_part_fakes();
        is_version_NG = 0;
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
    }
    void TearDown() override { clear_analysis_bound(); }

    // Places the file in the data image and compiles it as screen `scr`.
    int compile(const sf::ScreenFile& f, uint16_t scr = 1) {
        record = place_in_image(f.bytes());
        layout = f.layout();
        curr_screen.screen_no = scr;
        return ScreendataToScantable(record);
    }
    // The entries of the screen segment.
    std::vector<ScanEntry> screen_entries() const { return read_scan_entries(get_screen_scantable()); }
    // The end mark lies right behind the screen segment's entries.
    bool ends_behind(const std::vector<ScanEntry>& entries) const {
        size_t at = scan_offset(get_screen_scantable());
        if (!entries.empty()) at = entries.back().offset + size_t(entries.back().tbl_bytes);
        return int16_t(entry_u16(scan_at(at), 0)) == -1;
    }

    uchar* record = nullptr;
    sf::Layout layout;
};

// A screen file of this model's device form.
inline sf::ScreenFile screen(uint16_t number = 1) { return sf::ScreenFile(number, kForm); }
