// The sample project's data files: byte for byte as written out by hand
// from the file formats, and screen 1 compiled into the scan entries of a
// lamp, a switch and a data display, in landscape and turned in portrait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/analysis_reader.h"
#include "compiler/analysis_screendata.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/font.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "sample_project.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/scan_fixture.h"
#include "store/machine_config.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bytes from hexadecimal text ("00 0F AD"; blanks and '|' ignored).
Bytes hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '|') continue;
        digits.push_back(c);
        if (digits.size() == 2) {
            out.push_back(uint8_t(std::strtoul(digits.c_str(), nullptr, 16)));
            digits.clear();
        }
    }
    return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes repeat(const Bytes& group, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out = out + group;
    return out;
}

// The machine configuration, 101 bytes, for panel model code `hmx`.
Bytes config_by_hand(uint8_t hmx) {
    return hex("00 00 00 61 | 00 00 00 5D | 02 04 | 00 00 00 00") +  // file header
           hex("1A 04 01 09 1E 00 | 03 09 | 00") +                   // date, version 777, no title
           hex("2A") + Bytes{hmx} +                                  // MC protocol, the panel model
           hex("00 00 00 00") +                                      // both ports serial
           hex("00 00 00 37 00 00 00 00") +                          // word area D0
           hex("00 00 00 22 00 00 00 00") +                          // bit area M0 as words
           hex("00 00 0A 81 00 03 01 02 00") +                       // COM port 115200 8O1, 3 x 1 s, error box option 2
           hex("00 00 0A 81 00 03 01 02 00") +                       // tool port the same
           hex("03 | 03 01 02 | 00 00 00 00 00 00 00 00") +          // Ethernet method 3
           hex("00 01 00 | 00 00 | 01 | 00 00 | 01 00 | 00 00 00") + // screen 1 at once .. no recipe control
           hex("00 00 00 00 00 | 00 00 00 00 00 | FF FF FF");        // no histories, end
}

// The 8x16 glyphs of `lines`, each line centred in the width of the widest,
// one bit a pixel (set: white ink), rows top to bottom back to back, the
// most significant bit leftmost: the form of a base bitmap drawn through a
// two-colour table.
Bytes text_bitmap(const std::vector<std::string>& lines) {
    size_t chars = 0;
    for (const std::string& l : lines) chars = std::max(chars, l.size());
    const size_t w = chars * 8;
    std::vector<bool> ink;
    for (const std::string& l : lines) {
        const size_t left = (w - l.size() * 8) / 2;
        for (size_t row = 0; row < 16; ++row)
            for (size_t x = 0; x < w; ++x) {
                const size_t i = (x - left) / 8;
                const bool in = x >= left && i < l.size();
                ink.push_back(in && (font_8x16[size_t(uint8_t(l[i]) - 0x20) * 16 + row] & (0x80 >> ((x - left) % 8))));
            }
    }
    Bytes out((ink.size() + 7) / 8, 0);
    for (size_t k = 0; k < ink.size(); ++k)
        if (ink[k]) out[k / 8] = uint8_t(out[k / 8] | (0x80 >> (k % 8)));
    return out;
}

// Screen 1, 4786 bytes. Bitmaps are 64-colour bitmaps: four pixels in
// three bytes (24-bit little-endian groups), rows on the canvas's 4-pixel
// grid: the lamp (canvas x 28..67) 10 groups a row, the switch (108..167)
// 15. The texts are base areas drawn through colour table 0 (black, white),
// each named by a text record (code 1: its rectangle, its lines).
Bytes screen_by_hand() {
    const Bytes grey = hex("AA AA AA"), green = hex("0C C3 30"), blue = hex("C3 30 0C");
    return hex("00 00 12 AE | 00 00 12 AA | 02 00 | 00 00 00 01") +   // file header: user screen 1
           hex("00 00 12 9C | 00") +                                  // information block at 4786 - 22, flags
           hex("00 01 | 00 00 00 04 | 0002 00 3F") +                  // colour table 0: black, white
           hex("00 04 | 00 00 02 50") +                               // 4 base areas, 592 bytes
           // one variant each, language 0, not packed, table 0: the title
           // 144 x 16 at (20, 1), the labels 72, 48 and 32 x 16 at y 64
           // centred under the lamp (x 20..59), the switch (100..159) and
           // the value (200..239)
           hex("01 0001 0000 0000 | 00000120 | 0014 0010 00A3 0001") +
           hex("01 0001 0000 0000 | 00000090 | 0004 004F 004B 0040") +
           hex("01 0001 0000 0000 | 00000060 | 006A 004F 0099 0040") +
           hex("01 0001 0000 0000 | 00000040 | 00CC 004F 00EB 0040") +
           hex("00 03 | 00 00 0E A6") +                               // 3 directory rows, 3750 bytes
           hex("20 0001 00 01 | 0001 0000 0000 000000 FFFF | 000004B0") +
           hex("20 0001 01 01 | 0001 0000 0000 000000 FFFF | 000004B0") +
           hex("22 0002 00 01 | 0001 0000 0000 000000 FFFF | 00000546") +
           text_bitmap({"Sample screen (MC)"}) + text_bitmap({"Lamp M100"}) + text_bitmap({"Switch"}) +
           text_bitmap({"D100"}) +
           repeat(grey, 400) + repeat(green, 400) + repeat(blue, 450) +
           // attribute: a 0, b 267 - 4, version 1040, no name, black
           hex("00000000 00000107 | 00 00 00 00 00 00 00 00 00 00 | 0410 | 00 | 00 | 000000 000000 | 00 | 00 | 00") +
           // the texts: rectangle, 1 line, its length and characters
           hex("01 0000001C 0014 0010 00A3 0001 01 12") + text("Sample screen (MC)") +
           hex("01 00000013 0004 004F 004B 0040 01 09") + text("Lamp M100") +
           hex("01 00000010 006A 004F 0099 0040 01 06") + text("Switch") +
           hex("01 0000000E 00CC 004F 00EB 0040 01 04") + text("D100") +
           // lamp: on/off by M100, area x 20, bottom y 59, 39 x 39
           hex("20 00000024 0001 00 00 01 | 00 00 00 02 00000064 | 00 | 00 00 00 00 00 |"
               " 00 0014 003B 0027 0027 000004B0 000004B0") +
           // switch: momentary on M100, touch (100,20)-(159,49), area x 100, bottom y 49
           hex("22 0000002B 0002 00 00 | 02 | 00 00 00 02 00000064 | 00 | 01 0064 0014 009F 0031 | 00 | 00 | 00 |"
               " 00 00 | 00 00 | 00 0064 0031 003B 001D 00000546") +
           // data display: 5 digits of D100, 8x16 font, zero suppression, US16, white, at (200, 59)
           hex("21 00000028 0003 00 00 05 00 00 00 | 01 00 | 00 80 01 00 | 00 00 00 37 00000064 | 00 | 00 00 3F |"
               " 01 00 00 00 | 00 00 00 00 00 00 | 00C8 003B") +
           hex("FF 00 00 00 00");
}

const sample::Model& model_named(const char* name) { return *sample::find_model(name); }
const sample::Plc& plc_named(const char* name) { return *sample::find_plc(name); }

// The QV350 machine configuration for ZB unit 1, 87 bytes: 7-byte device
// references {port, unit, type, address} and no Ethernet block.
Bytes qv350_zb_config_by_hand() {
    return hex("00 00 00 53 | 00 00 00 4F | 02 04 | 00 00 00 00") +  // file header
           hex("1A 04 01 09 1E 00 | 03 09 | 00") +                   // date, version 777, no title
           hex("06 31") +                                            // ZB (model 6), QV350 (49)
           hex("00 00 00 00") +                                      // both ports serial
           hex("00 01 26 00 00 00 00") +                             // word area D0 of unit 1
           hex("00 01 22 00 00 00 00") +                             // bit area R0 as words
           hex("00 01 0A 81 00 03 01 02 00") +                       // COM port: unit 1, 115200 8O1
           hex("00 01 0A 81 00 03 01 02 00") +                       // tool port the same
           hex("00 01 00 | 00 00 | 01 | 00 00 | 01 00 | 00 00 00") + // screen 1 at once .. no recipe control
           hex("00 00 00 00 00 | 00 00 00 00 00 | FF FF FF");        // no histories, end
}

TEST(SampleFiles, TheGeneratedFilesAreTheFilesWrittenOutByHand) {
    const sample::Plc& mc = plc_named("MC");
    EXPECT_EQ(sample::configuration(mc, model_named("QV320"), sample::HMX_QV320), config_by_hand(73));
    EXPECT_EQ(sample::configuration(mc, model_named("QV310"), sample::HMX_QV310), config_by_hand(58));
    EXPECT_EQ(config_by_hand(73).size(), 101u);
    const Bytes screen = screen_by_hand();
    EXPECT_EQ(screen.size(), 4786u);
    EXPECT_EQ(sample::screen_1(mc, model_named("QV320")), screen);
    EXPECT_EQ(sample::screen_1(mc, model_named("QV310")), screen);
    const Bytes qv350 = qv350_zb_config_by_hand();
    EXPECT_EQ(qv350.size(), 87u);
    EXPECT_EQ(sample::configuration(plc_named("ZB"), model_named("QV350"), sample::HMX_QV350), qv350);
}

// QV350 screen 1 for ZB unit 1: RGB565 pictures (two bytes a pixel) and
// 7-byte device references naming unit 1; the parts as on QV320 otherwise.
TEST(SampleFiles, TheQV350ScreenHoldsRgb565PicturesAndUnitDevices) {
    const Bytes f = sample::screen_1(plc_named("ZB"), model_named("QV350"));
    // Header, head (flags, the texts' colour table of two RGB565 colours,
    // 4 base areas of 19 bytes), 3 rows of 2 x 40 x 40, 2 x 40 x 40 and
    // 2 x 60 x 30 bytes.
    ASSERT_GT(f.size(), 120u);
    EXPECT_EQ(Bytes(f.begin() + 8, f.begin() + 14), hex("02 00 00 00 00 01"));
    EXPECT_EQ(Bytes(f.begin() + 19, f.begin() + 31), hex("00 01 00 00 00 06 0002 0000 FFFF"));
    EXPECT_EQ(Bytes(f.begin() + 113, f.begin() + 119), hex("00 03 00 00 27 10"));  // 3 rows, 10000 bytes
    // Grey, green and blue pixels, little-endian as the LCD holds them.
    const Bytes grey = hex("55 AD"), green = hex("E0 07"), blue = hex("1F 00");
    auto find = [&](const Bytes& b) { return std::search(f.begin(), f.end(), b.begin(), b.end()) != f.end(); };
    EXPECT_TRUE(find(repeat(grey, 1600)));
    EXPECT_TRUE(find(repeat(green, 1600)));
    EXPECT_TRUE(find(repeat(blue, 1800)));
    // The lamp's device: unit 1, R bit 160 (R0100); the data display's:
    // unit 1, D100.
    EXPECT_TRUE(find(hex("00 01 02 000000A0")));
    EXPECT_TRUE(find(hex("00 01 26 00000064")));
}

// Every family's screen, on each model it runs on, is titled with the
// family and labels its parts with the family's devices, each label centred
// under its part; a lamp label wider than 9 characters takes two lines.
TEST(SampleFiles, TheScreenIsTitledAndItsPartsLabelledWithTheFamilysDevices) {
    struct Case {
        const char* plc;
        const char* model;
        std::vector<std::string> lamp;
        const char* value;
        Bytes lamp_rect;   // left-bottom x, y, right-top x, y
        Bytes value_rect;
        Bytes colours;     // colour table 0: black, white
    } cases[] = {
        {"MC", "QV310", {"Lamp M100"}, "D100", hex("0004 004F 004B 0040"), hex("00CC 004F 00EB 0040"), hex("00 3F")},
        {"FINS", "QV320", {"Lamp", "CIO 10.00"}, "DM100", hex("0004 005F 004B 0040"), hex("00C8 004F 00EF 0040"),
         hex("00 3F")},
        {"ZB", "QV350", {"Lamp", "R0100"}, "D100", hex("0014 005F 003B 0040"), hex("00CC 004F 00EB 0040"),
         hex("0000 FFFF")},
        {"ZB7", "QV320", {"Lamp", "R0100 (G)"}, "DT100 (G)", hex("0004 005F 004B 0040"),
         hex("00B8 004F 00FF 0040"), hex("00 3F")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plc) + " on " + c.model);
        const Bytes f = sample::screen_1(plc_named(c.plc), model_named(c.model));
        auto find = [&](const Bytes& b) { return std::search(f.begin(), f.end(), b.begin(), b.end()) != f.end(); };
        // One colour table of two colours, four base areas.
        ASSERT_GT(f.size(), 27u);
        EXPECT_EQ(Bytes(f.begin() + 19, f.begin() + 25), hex("00 01 00 00 00") + Bytes{uint8_t(2 + c.colours.size())});
        EXPECT_EQ(Bytes(f.begin() + 25, f.begin() + 27 + long(c.colours.size())), hex("00 02") + c.colours);
        const size_t areas = 27 + c.colours.size();
        EXPECT_EQ(Bytes(f.begin() + long(areas), f.begin() + long(areas) + 2), hex("00 04"));

        const std::string title = std::string("Sample screen (") + c.plc + ")";
        const Bytes title_rect = hex("0014 0010") + Bytes{0, uint8_t(20 + 8 * title.size() - 1)} + hex("0001");
        EXPECT_TRUE(find(title_rect));
        EXPECT_TRUE(find(hex("006A 004F 0099 0040")));  // "Switch"
        EXPECT_TRUE(find(c.lamp_rect));
        EXPECT_TRUE(find(c.value_rect));
        for (const std::vector<std::string>& lines : {std::vector<std::string>{title}, c.lamp,
                                                      std::vector<std::string>{"Switch"},
                                                      std::vector<std::string>{c.value}}) {
            EXPECT_TRUE(find(text_bitmap(lines))) << lines.at(0);
            // Its text record: the lines, each behind its length.
            Bytes named{uint8_t(lines.size())};
            for (const std::string& l : lines) named = named + Bytes{uint8_t(l.size())} + text(l);
            EXPECT_TRUE(find(named)) << lines.at(0);
        }
    }
}

// Which family runs on which model, and the model codes, by name in any
// case.
TEST(SampleFiles, QV350RunsOnlyTheFamiliesOfItsInterface) {
    struct Case {
        const char* model;
        uint8_t hmx;
        bool mc, fins, zb, zb7;
        const char* plain;
    } cases[] = {
        {"QV310", 58, true, true, true, true, "MC"},
        {"qv320", 73, true, true, true, true, "MC"},
        {"QV350", 49, false, false, true, true, "ZB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(sample::hmx_code_of(c.model), std::optional<uint8_t>(c.hmx));
        const sample::Model& m = *sample::find_model(c.model);
        EXPECT_EQ(sample::runs_on(plc_named("MC"), m), c.mc);
        EXPECT_EQ(sample::runs_on(plc_named("fins"), m), c.fins);
        EXPECT_EQ(sample::runs_on(plc_named("ZB"), m), c.zb);
        EXPECT_EQ(sample::runs_on(plc_named("zb7"), m), c.zb7);
        EXPECT_STREQ(sample::default_plc(m).name, c.plain);
    }
    EXPECT_EQ(sample::plc_names_for(model_named("QV350")), "ZB or ZB7");
    EXPECT_FALSE(sample::hmx_code_of("QV330").has_value());
    EXPECT_EQ(sample::find_plc("MODBUS"), nullptr);
}

// Screen 1 compiled as the panel compiles it.
class SampleCompile : public ScanTest {
protected:
    void SetUp() override {
        if (PANEL_MODEL == MODEL_QV350) GTEST_SKIP() << "the sample is made for QV310 and QV320";
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        is_version_NG = 0;
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_info.lang_no = 0;
    }
    void TearDown() override {
        compiler_services.vertical_model = false;
        is_vertical_type = FALSE;
        clear_analysis_bound();
    }
    std::vector<ScanEntry> compile() {
        EXPECT_EQ(ScreendataToScantable(place_in_image(sample::screen_1(*sample::find_plc("MC"), *sample::find_model(PANEL_MODEL_NAME)))), 0);
        return read_scan_entries(get_screen_scantable());
    }
    // A RECT (left-bottom x, y, right-top x, y) or a touch area (start x,
    // y, end x, y) of four 16-bit fields at `off` of the entry.
    static std::vector<int> four_at(const ScanEntry& e, size_t off) {
        const uchar* p = scan_at(e.offset);
        return {int16_t(entry_u16(p, off)), int16_t(entry_u16(p, off + 2)), int16_t(entry_u16(p, off + 4)),
                int16_t(entry_u16(p, off + 6))};
    }
    static std::vector<ScanEntry> with_code(const std::vector<ScanEntry>& all, uint16_t code) {
        std::vector<ScanEntry> out;
        for (const ScanEntry& e : all)
            if (e.func_code == code) out.push_back(e);
        return out;
    }
};

TEST_F(SampleCompile, TheScreenSegmentHoldsTheEntriesOfLampSwitchAndData) {
    const std::vector<ScanEntry> entries = compile();
    struct Head {
        int bytes, attr, code;
    };
    const Head want[] = {
        {19, 0x90, 0x42}, {26, 0x88, 0x10}, {67, 0x01, 0xA3},                                        // lamp
        {19, 0x90, 0x42}, {54, 0x81, 0x86}, {28, 0x82, 0x02}, {28, 0x84, 0x03}, {34, 0x01, 0x89},  // switch
        {34, 0x01, 0x88},
        {14, 0xC0, 0x3C}, {19, 0x90, 0x42}, {14, 0xC0, 0x3C}, {31, 0x88, 0x13}, {83, 0x01, 0x8C},  // data
    };
    ASSERT_EQ(entries.size(), std::size(want)) << ::testing::PrintToString(entries);
    size_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].tbl_bytes, want[i].bytes) << i;
        EXPECT_EQ(entries[i].tbl_attr, want[i].attr) << i;
        EXPECT_EQ(entries[i].func_code, want[i].code) << i;
        total += size_t(entries[i].tbl_bytes);
    }
    EXPECT_EQ(total, 470u);
    // The end mark right behind.
    EXPECT_EQ(int16_t(entry_u16(scan_at(entries.back().offset + size_t(entries.back().tbl_bytes)), 0)), -1);

    // Canvas coordinates (LCD + 8): the lamp's picture (28..67, 28..67);
    // the switch drawn at (108..167, 28..57) and touched at x 108..166,
    // y 28..56 (one pixel smaller on the right and at the bottom).
    EXPECT_EQ(four_at(with_code(entries, 0xA3).at(0), 6), (std::vector<int>{28, 67, 67, 28}));
    EXPECT_EQ(four_at(with_code(entries, 0x86).at(0), 13), (std::vector<int>{108, 57, 167, 28}));
    EXPECT_EQ(four_at(with_code(entries, 0x02).at(0), 6), (std::vector<int>{108, 28, 166, 56}));
    EXPECT_EQ(four_at(with_code(entries, 0x03).at(0), 6), (std::vector<int>{108, 28, 166, 56}));
}

TEST_F(SampleCompile, InPortraitTheRectanglesAreTurned) {
    // A vertical-mount panel model code (type_hmx 201 on QV320) makes the
    // compiler turn every user screen.
    compiler_services.vertical_model = true;
    const std::vector<ScanEntry> entries = compile();
    ASSERT_EQ(entries.size(), 14u);
    const int w1 = model::lcd_width - 1;  // 639 on QV320, 479 on QV310
    // Lamp: area (20, 59) 39 x 39 turns to (w1 - 59, 20 + 39) 39 x 39.
    EXPECT_EQ(four_at(with_code(entries, 0xA3).at(0), 6),
              (std::vector<int>{w1 - 59 + 8, 59 + 8, w1 - 59 + 39 + 8, 59 - 39 + 8}));
    // Switch picture: area (100, 49) 59 x 29 turns to (w1 - 49, 100 + 59)
    // 29 x 59.
    EXPECT_EQ(four_at(with_code(entries, 0x86).at(0), 13),
              (std::vector<int>{w1 - 49 + 8, 159 + 8, w1 - 49 + 29 + 8, 159 - 59 + 8}));
    // Switch touch area: start (w1 - 20, 100), end (w1 - 49, 159); as a
    // rectangle x w1-49..w1-20, y 100..159, +8, the end lowered by 1.
    const std::vector<int> touch{w1 - 49 + 8, 100 + 8, w1 - 20 + 8 - 1, 159 + 8 - 1};
    EXPECT_EQ(four_at(with_code(entries, 0x02).at(0), 6), touch);
    EXPECT_EQ(four_at(with_code(entries, 0x03).at(0), 6), touch);
}

}  // namespace
