// A logged-data line graph on the host board: logging areas decoded from a
// setting file (the logging-sample builder), records put into their rings
// by hand, CSV files written onto the card stand-in, and line graph part 0
// of screen 1 set up as the screen compiler would, read in the test's own
// thread.
//
// Part 0 lies at LCD (20, 230) with a plotting area 100 wide and 200 high,
// growing up: a value v of a line with minimum 0 and maximum 200 is stored
// as the value-axis coordinate BOTTOM - v.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "graphics/canvas_area.h"
#include "kernel/machine_info.h"
#include "kernel/panel_main.h"
#include "logging/area_view.h"
#include "logging/logging_graph.h"
#include "logsample/sample_fixture.h"
#include "parts/hist_mng.h"
#include "parts/linegraph_table.h"

namespace lgr {

constexpr uint32_t DATE_WORDS = 1200;  // start date of line n at DATE_WORDS + 10 n
constexpr int BOTTOM = 238;
constexpr uint32_t AXIS_MAX = 200;
constexpr int16_t OFF = LINE_OFF_GRAPH;
const std::string AR = "/mnt/card/qv_log/AR/";
const std::string BC = "/mnt/card/qv_log/BC/";

inline int16_t y_at(uint32_t v) { return int16_t(BOTTOM - int(v)); }

// Area 0 "AR": interval area of one US16 column (internal word 100);
// area 1 "BC": one BCD column of 4 digits (word 110).
inline std::vector<logsample::LogArea> areas() {
    logsample::LogArea ar;
    ar.area = 0;
    ar.trig = TRIG_TYPE_INTERVAL;
    ar.trig_block = logsample::interval_block(0, 10);
    ar.total = 20;
    ar.devs = {logsample::LogDev{logsample::reg(100)}};
    ar.save.file_name = "AR";
    logsample::LogArea bc = ar;
    bc.area = 1;
    bc.devs = {logsample::LogDev{logsample::reg(110), 0x20, 0, 4}};
    bc.save.file_name = "BC";
    return {ar, bc};
}

}  // namespace lgr

class LogGraphTest : public SampleTest {
protected:
    void TearDown() override {
        init_linegraph_use();
        init_canvas_areas(nullptr, nullptr, nullptr, nullptr, nullptr);
        SampleTest::TearDown();
    }

    // Start-up with the areas, the logging graph set up, screen 1 shown and
    // the line-graph thread working for it.
    void boot_graph(const std::vector<logsample::LogArea>& a = lgr::areas()) {
        boot_with(a, logt::dt(2024, 1, 31, 8));
        init_logging_graph_mng();
        init_canvas_areas_from_mmap();
        curr_screen.screen_no = 1;
        linegraph_scr_num = 1;
        is_set_scr_num = FALSE;
        init_linegraph_use();
    }
    // Part 0: a logged-data graph of `term` with plot_num points a pixel apart.
    void graph(uint8_t term, int plot_num, int lines = 1) {
        const PLC_DEVICE reload = hist::internal(hist::REG, 1190);
        COLORTBL no_ctbl{};
        ASSERT_EQ(init_linegraph(0, nullptr, FALSE, 0, FALSE, &no_ctbl, POINT{20, 230}, SIZE{100, 200},
                                 uint16_t(plot_num), 1, 0, 0, DIRECTION_UP, 0, 0, uint8_t(lines), 0, &reload, 0, 0,
                                 0, TRUE, FALSE, term),
                  0);
    }
    // Line ln of part 0: area and column, value kind, maximum kind.
    void line(int ln, int area, int column, uint8_t kind, uint8_t max_type = 0, uint8_t type = 1) {
        const PLC_DEVICE max_dev = hist::internal(hist::REG, 1300 + uint32_t(ln));
        const PLC_DEVICE date = hist::internal(hist::REG, lgr::DATE_WORDS + 10 * uint32_t(ln));
        const RGB red{31, 0, 0};
        // A BCD line's maximum is given in BCD.
        const uint32_t max = is_graph_binary(type) ? lgr::AXIS_MAX : 0x200;
        ASSERT_EQ(init_linegraph_line(0, ln, type, 0, &red, 0, max_type, max, &max_dev, 0, &date,
                                      uint8_t(area), uint16_t(column), kind, FALSE, &red, &red, &red, 0, 0),
                  0);
    }
    // The start-date words of line ln (BCD: year 0x0023 is 2023).
    void start_date(int ln, std::vector<uint16_t> words) {
        for (size_t k = 0; k < words.size(); ++k) set_word(lgr::DATE_WORDS + 10 * uint32_t(ln) + uint32_t(k), words[k]);
    }
    void reload(uint16_t mask) { linegraph[0].reloaded = mask; }
    int16_t entry(int ln, int i) const {
        return linegraph[0].dispdata[size_t(ln) * size_t(linegraph[0].plot_num) + size_t(i)];
    }
    std::vector<int16_t> entries(int ln) const {
        std::vector<int16_t> out;
        for (int i = 0; i < linegraph[0].plot_num; ++i) out.push_back(entry(ln, i));
        return out;
    }
    // A record of `area` in its ring: time and 16-bit values.
    void ring(int area, const DATETIME& when, std::vector<uint16_t> values) {
        uint8_t* r = get_ring_buffer_next_record_addr(area);
        ASSERT_NE(r, nullptr);
        uint8_t* v = set_record_date(&when, r);
        for (uint16_t x : values) {
            put_le16(v, x);
            v += 2;
        }
        write_history_area(r, get_hist_offset(r), int(logging_config[area].record_data_size));
        add_ring_buffer_record_num(area);
    }
};
