// A test of clock and bar-graph parts: fresh scan and compiler service
// fakes, an empty scan table, user screen 1 shown, and builders of the two
// part records from their byte layouts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/analysis_reader.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/change_screen.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scan/scanning.h"
#include "scansupport/clock_bargraph_fakes.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/scan_entries.h"
#include "scansupport/scan_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"
#include "store/machine_config.h"

namespace sf = screenfile;

// The model is a compile-time constant, so tests can branch on this with if constexpr and the
// expected sizes below can be constants too.
inline constexpr bool kCbQV350 = PANEL_MODEL == MODEL_QV350;
inline constexpr sf::DevForm kCbForm = kCbQV350 ? sf::DevForm::seven : sf::DevForm::eight;
// The entries holding one device reference are a byte shorter on QV350.
inline constexpr long kCbShort = kCbQV350 ? 1 : 0;

// Station and slot default to 0, so a caller that only cares about type and address gets a device
// on station (0, 0).
inline sf::Dev cb_dev(uint8_t type, uint32_t addr, uint8_t station = 0, uint8_t slot = 0) {
    sf::Dev d;
    d.type = type;
    d.addr = addr;
    d.station = station;
    d.slot = slot;
    return d;
}

// A test changes the fields it is about and then calls bytes(); the defaults give a plain clock
// with a background colour, no frame and no conditional reverse.
struct ClockRecord {
    uint8_t kind = 5;
    uint8_t font = 1;
    uint8_t size = 0;
    uint8_t backflag = 1;
    uint8_t normal = 0;
    uint8_t cond_code = 0;
    sf::Condition cond;
    uint8_t security = 0;
    uint8_t frame = 0;
    uint16_t x = 100, y = 50;
    size_t extra = 0;  // bytes of a later format behind the fields

    sf::Bytes bytes() const {
        sf::Part p(39, kCbForm);
        p.u16(0).u8(2).text("CK").u8(0).u8(kind).u8(0);
        p.font(font, size);
        p.rgb({10, 20, 30}).u8(backflag);
        // The colour is present only with a nonzero flag, so every field behind it moves. The
        // frame colour further down works the same way, and a decoder has to follow both flags to
        // find x and y.
        if (backflag != 0) p.rgb({40, 50, 60});
        p.reverse_normal(normal).reverse_condition(cond_code, cond);
        p.u8(security).u8(0).u8(0).u8(frame);
        if (frame != 0) p.rgb({7, 8, 9}).u8(1);
        p.u16(x).u16(y).fill(extra, 0xEE);
        return p.end();
    }
};

// A bar-graph limit: kind 0 or 1 a device, 8 a 16-bit and 9 a 32-bit
// constant.
struct Limit {
    // The kind decides which of the two other fields is written: dev for 0 and 1, value for 8 and
    // 9. The unused one never reaches the record.
    uint8_t kind = 8;
    sf::Dev dev;
    uint32_t value = 0;
};

struct BarRecord {
    uint8_t type = 0;
    sf::Dev dev = cb_dev(0x21, 100);
    uint8_t format = 0x01;
    Limit max{8, {}, 1000};
    Limit min{8, {}, 0};
    uint8_t normal = 0;
    uint8_t cond_code = 0;
    sf::Condition cond;
    uint8_t value_display = 0;
    uint16_t text_x = 200, text_y = 120;
    uint8_t security = 0;
    uint8_t frame = 0;
    sf::Box box{10, 100, 110, 20};

    static void limit(sf::Part& p, const Limit& l) {
        p.u8(l.kind);
        if (l.kind == 0 || l.kind == 1) p.dev(l.dev);
        if (l.kind == 8) p.u16(l.value);
        if (l.kind == 9) p.u32(l.value);
    }
    // The order of the calls is the record's layout. The limits go in as maximum, then minimum,
    // and each has a length that depends on its kind.
    sf::Bytes bytes() const {
        sf::Part p(37, kCbForm);
        p.u16(0).u8(2).text("BG").u8(0).u8(type).dev(dev).u8(format);
        limit(p, max);
        limit(p, min);
        p.u8(0).u8(3).rgb({1, 1, 1}).rgb({2, 2, 2}).rgb({3, 3, 3});
        p.reverse_normal(normal).reverse_condition(cond_code, cond);
        p.u8(value_display);
        // The text block, with its font, colours and position, exists only when the value is
        // displayed; otherwise security follows directly.
        if (value_display != 0) {
            p.font(1, 0).rgb({4, 4, 4}).u8(1).rgb({5, 5, 5}).u8(0).u16(text_x).u16(text_y);
        }
        p.u8(security).u8(0).u8(frame);
        if (frame != 0) p.rgb({6, 6, 6}).u8(1);
        p.box(box);
        return p.end();
    }
};

class ClockBarTest : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_info.systime = DATETIME{};
        // Clearing the time leaves month and day at 0, so both are set to 1 to give a real date.
        machine_info.systime.tm_mon = 1;
        machine_info.systime.tm_mday = 1;
    }
    void TearDown() override { clear_analysis_bound(); }

    int compile(const std::vector<sf::Bytes>& records, uint16_t scr = 1) {
        sf::ScreenFile f(scr, kCbForm);
        for (const auto& r : records) f.add_part(r);
        uchar* image = place_in_image(f.bytes());
        // The current screen must carry the file's number before the compiler runs, since the
        // compiler is handed only the image.
        curr_screen.screen_no = scr;
        return ScreendataToScantable(image);
    }
    std::vector<ScanEntry> entries() const { return read_scan_entries(get_screen_scantable()); }
};
