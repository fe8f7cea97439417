// A test of line graphs and alarm lists: fresh scan, compiler and graph
// service fakes, the widget stand-ins' log empty, the alarm list data
// model emptied, an empty scan table,
// user screen 1 shown in landscape, every line-history group and both
// alarm groups enabled, no operator security.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/alarm_list.h"
#include "compiler/analysis_reader.h"
#include "compiler/custom_linegraph.h"
#include "compiler/screendata_to_scantable.h"
#include "compiler/self_built_parts.h"
#include "parts/alarmdata.h"
#include "parts/alarmlist.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scansupport/clock_bargraph_fakes.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/graph_service_fakes.h"
#include "scansupport/part_runtime_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"
#include "scansupport/switch_service_fakes.h"
#include "store/machine_config.h"

namespace sf = screenfile;

#include "support/widget_recorder.h"

// The suite's logging queries (graph_fakes.cpp).
struct GraphFilterFakes {
    uint16_t logging_first = 0;  // first column of every logging record
};
extern GraphFilterFakes graph_filter;

inline constexpr bool kGrQV350 = PANEL_MODEL == MODEL_QV350;
inline constexpr sf::DevForm kGrForm = kGrQV350 ? sf::DevForm::seven : sf::DevForm::eight;
// The bytes an entry holding a device reference is shorter by on QV350.
inline constexpr int kGrShort = kGrQV350 ? 1 : 0;

inline sf::Dev gr_dev(uint8_t type, uint32_t addr) {
    sf::Dev d;
    d.type = type;
    d.addr = addr;
    return d;
}
inline PLC_DEVICE gr_plc(const sf::Dev& d) { return make_test_device(d.type, d.addr, d.station, d.slot); }

// The text the widget stand-ins record for a device reference.
std::string dev_text(const sf::Dev& d);
inline std::string no_dev_text() { return dev_text(sf::Dev{}); }

// Widget calls whose name starts with one of the prefixes.
std::vector<std::string> calls_named(const std::vector<std::string>& prefixes);

class GraphTest : public ScanTest {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        reset_graph_service_fakes();
        reset_widget_recorder();
        clear_alarmdata();
        graph_filter = GraphFilterFakes{};
        machine_config.com_1n_config.is_ignore_error_unit = 0;
        is_version_NG = 0;
        curr_screen.screen_no = 1;
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_info.lang_no = 0;
        machine_info.security_level = 0;
        machine_config.various_config.flags = 0;
        machine_config.security_config.setting = 0;
        machine_config.line_history.setting = 0x1F;
        machine_config.alarm_history.setting = 0x03;
    }
    void TearDown() override { clear_analysis_bound(); }

    // A screen with `rows` directory rows (code, number i, one bitmap each)
    // and the given parts.
    int compile(const std::vector<sf::Bytes>& parts, uint16_t scr = 1, int rows = 16, uint8_t row_code = 36) {
        sf::ScreenFile f(scr, kGrForm);
        for (int i = 0; i < rows; ++i) {
            sf::DirectoryRow d;
            d.code = row_code;
            d.number = uint16_t(i);
            d.variants.push_back(sf::Variant{0, sf::Bytes(8, uint8_t(i + 1)), {}});
            f.add_row(d);
        }
        for (const auto& p : parts) f.add_part(p);
        record = place_in_image(f.bytes());
        curr_screen.screen_no = scr;
        return ScreendataToScantable(record);
    }
    // One part record placed in the image with the decoders' bound on it,
    // for calling a decoder directly.
    void place_and_bound(const sf::Bytes& rec) {
        bounded = place_in_image(rec);
        bound_ = RECORD_READER{bounded, bounded + rec.size(), false};
        set_analysis_bound(&bound_);
    }
    std::vector<ScanEntry> screen_entries() const { return read_scan_entries(get_screen_scantable()); }
    uchar* entry_at(const ScanEntry& e) const { return scan_at(e.offset); }

    uchar* record = nullptr;
    uchar* bounded = nullptr;
    RECORD_READER bound_{};
    BASESCREEN basescreen_{};
};

// ---- line graph records ----------------------------------------------------------------

struct Limit {
    uint8_t kind = 16;
    uint32_t value = 0;   // constant of kinds 8 and 9
    sf::Dev dev;          // device of the device kinds
};

struct Line {
    std::string comment = "c";
    uint8_t kind = 1;
    sf::Rgb color{1, 2, 3};
    uint8_t mark = 5;
    // bar lines
    uint8_t ptrn = 7;
    sf::Rgb ptrn_color{4, 5, 6};
    sf::Rgb bar_color{7, 8, 9};
    uint8_t bar_frame = 0;
    sf::Rgb frame_color{10, 11, 12};
    sf::Dev dev = gr_dev(0x21, 100);
    uint8_t area = 0, group = 0, column = 0, show = 0;
    uint8_t format = 1;
    Limit max;
    Limit min;
    uint8_t normal = 0;
    uint8_t cond_code = 0;
    sf::Condition cond;
};

struct Graph {
    uint8_t source = 1;           // dataforgraph
    uint8_t group = 0;            // history group
    uint8_t typegraph = 0;
    uint8_t scroll = 3;
    uint8_t direction = 1;
    uint8_t stop = 0;
    sf::Dev mode_dev = gr_dev(0x21, 500);
    uint16_t plots = 50;
    uint16_t interval = 4;
    uint8_t frame = 0;
    uint8_t security = 0;
    uint8_t setting = 0;
    int16_t x = 20, y = 220, w = 300, h = 200;
    uint8_t bar_cnt = 6;
    uint16_t bar_width = 9, marge = 2;
    uint8_t term = 1;
    sf::Bytes extra;
    std::vector<Line> lines{Line{}};
};

sf::Bytes line_graph(const Graph& g);

// ---- alarm list records ----------------------------------------------------------------

struct Alarm {
    int16_t w = 120, h = 16;
    std::vector<std::string> messages{"m"};
    std::vector<std::string> guides{"g"};
    bool guide_mask = true;   // a guide language count of 0 writes none
};

struct AlarmList {
    uint8_t mode = 0;
    uint8_t group = 0;
    uint8_t date = 1, time = 2;
    uint8_t events = 7;
    int16_t ev_w = 40, ev_h = 16;
    uint8_t ev_langs = 1;
    uint8_t stop = 0;
    sf::Dev stop_dev = gr_dev(0x01, 30);
    uint8_t display_format = 3;
    sf::Dev watch = gr_dev(0x01, 200);
    uint8_t level = 1;
    uint8_t rows = 5;
    uint8_t security = 0;
    uint8_t frame = 1;
    int16_t x = 10, y = 200, w = 100, h = 50;
    uint8_t guidance = 0;
    uint8_t guide_frame = 1;
    int16_t gx = 300, gy = 150, gw = 120, gh = 60;
    uint16_t offset_screen = 40;
    std::vector<Alarm> alarms{Alarm{}};
    uint16_t count = 0xFFFF;  // number_of_viewalarm; 0xFFFF: alarms.size()
    uint16_t part_no = 0;
};

sf::Bytes alarm_list(const AlarmList& a);
