// The logged-data source of line graphs: for the lines of a part that the
// PLC asked to reload, the plot points are read from the line's
// data-logging area (its CSV files and ring buffer, logging/logging_graph.h)
// from the start date in the line's PLC words; automatic maxima are shared
// by the lines of a maximum group and can be written back to the PLC. The
// SD writer is kept off every area read until the part is done.
// Line-graph thread.
#include <atomic>

#include "kernel/clock.h"
#include "kernel/main_turn.h"
#include "kernel/qv_error.h"
#include "kernel/task_table.h"
#include "logging/logging_graph.h"
#include "logging/logging_sd.h"
#include "parts/linegraph_table.h"
#include "plccom/write_device.h"
#include "store/data_address.h"

namespace {

constexpr int ERR_CLASS_LINEGRAPH = 12;
constexpr errcd_t ERR_GRAPH_DATE = 0x1080;
// Poll of the SD writer while it finishes an area.
constexpr long WRITER_POLL_MS = 10;

bool is_auto_max(uint8_t max_type) { return max_type >= 16 && max_type <= 35; }
int max_group_of(uint8_t max_type) { return (max_type & 0x20) != 0 ? 1 : 0; }

LOGGING_GRAPH_LINE graph_line(int part, int line) {
    const LINEGRAPH_COMMON& g = linegraph[part];
    const LINE_SETTING& l = g.line[line];
    return LOGGING_GRAPH_LINE{part, line, g.plot_num, g.term_type, l.area_index, l.group_num, l.data_show_type,
                              l.data_type};
}

// Word k of the start date: four BCD digits; `bad` for a word that is no
// four-digit number.
uint32_t date_word(const LINE_SETTING& l, int k, uint32_t bad) {
    const uint32_t v = decode_graph_bcd(get_linedata_lump(&l.dev, GRAPH_BCD4, k) & 0xFFFF);
    return v > 9999 ? bad : v;
}

uint32_t to_bcd8(uint32_t v) {
    uint32_t out = 0;
    for (int k = 0; k < 8; ++k, v /= 10) out |= (v % 10) << (4 * k);
    return out;
}

void write_maximum(LINE_SETTING& l, uint32_t maximum) {
    const uint8_t t = l.max_type;
    if (t != 18 && t != 19 && t != 34 && t != 35) return;
    const uint32_t v = is_graph_binary(l.data_type) ? maximum : to_bcd8(maximum);
    const int bytes = t == 18 || t == 34 ? 2 : 4;
    if (bytes == 2) {
        const auto w = uint16_t(v);
        set_write_device_(&l.max_dev, 2, 0, &w, TRUE, FALSE);
    } else {
        set_write_device_(&l.max_dev, 4, 0, &v, TRUE, FALSE);
    }
}

}  // namespace

int lock_logging_area_write(int area) {
    if (area < 0 || area >= DATA_LOG_AREA_MAX) return 0;
    // The bit first, then the look at the writer: a writer that chose the
    // area meanwhile sees the bit and puts its request back, one that was
    // writing it already finishes the area and is waited for. The
    // sequentially consistent read-modify-write orders the look after the
    // bit (a separate fence is not supported by the thread sanitizer).
    is_lock_write_logging.fetch_or(uint16_t(0x8000u >> area));
    while (is_writing_sd_logging_index(area)) {
        task_dispatch();
        // The writer moves on in the main loop's passes.
        wait_without_main_turn([] { sleep_ms(WRITER_POLL_MS); });
    }
    return 0;
}

int get_graph_head_datetime(int part, int line, DATETIME* date) {
    const LINEGRAPH_COMMON& g = linegraph[part];
    const LINE_SETTING& l = g.line[line];
    *date = DATETIME{};
    date->tm_year = uint8_t(date_word(l, 0, 100) & 0xFF);
    date->tm_mon = 1;
    date->tm_mday = 1;
    if (g.term_type != 0) {
        date->tm_mon = uint8_t(date_word(l, 1, 13));
        if (g.term_type != 1) {
            date->tm_mday = uint8_t(date_word(l, 2, 32));
            if (g.term_type == 3) date->tm_hour = uint8_t(date_word(l, 3, 24));
        }
    }
    return is_date_invalid(date) ? -1 : 0;
}

int read_plot_sd(int part, int line) {
    const LINE_SETTING& l = linegraph[part].line[line];
    lock_logging_area_write(l.area_index);
    DATETIME start;
    if (get_graph_head_datetime(part, line, &start) != 0) {
        err_code_table[ERR_CLASS_LINEGRAPH] = ERR_GRAPH_DATE;
        alarming_error = WORD(alarming_error | word_mask_pattern[ERR_CLASS_LINEGRAPH]);
        put_various_error();
        return -1;
    }
    const LOGGING_GRAPH_LINE gl = graph_line(part, line);
    return check_logging_graph_csvfile(&start, &gl);
}

int read_max_plot_sd(int part, int line, int* group) {
    LINEGRAPH_COMMON& g = linegraph[part];
    const int grp = max_group_of(g.line[line].max_type);
    *group = grp;
    auto in_group = [&](int i) { return is_auto_max(g.line[i].max_type) && max_group_of(g.line[i].max_type) == grp; };
    line_value_maximum = 0;
    is_max_read_mode = TRUE;
    for (int i = 0; i < g.line_cnt; ++i) {
        if (in_group(i) && read_plot_sd(part, i) != 0) {
            is_max_read_mode = FALSE;
            return -1;
        }
    }
    calc_value_maximum(g.line[line].data_type);
    for (int i = 0; i < g.line_cnt; ++i) {
        if (!in_group(i)) continue;
        g.line[i].max = line_value_maximum;
        write_maximum(g.line[i], line_value_maximum);
    }
    is_max_read_mode = FALSE;
    const uint16_t reload = uint16_t(g.reloaded.load() & 0xFF);
    for (int i = 0; i < g.line_cnt; ++i) {
        if (!in_group(i) || (reload & (1u << i)) == 0) continue;
        if (read_plot_sd(part, i) != 0) return -1;
        g.set_dispdata = uchar(g.set_dispdata | (0x80 >> i));
    }
    return 0;
}

int get_plot_info_from_sd(int part) {
    if (!data_log_addr.valid) return -1;
    LINEGRAPH_COMMON& g = linegraph[part];
    const uint16_t reload = uint16_t(g.reloaded.load() & 0xFF);
    bool done[2] = {false, false};
    int result = 0;
    for (int i = 0; i < g.line_cnt && result == 0; ++i) {
        const LINE_SETTING& l = g.line[i];
        if ((reload & (1u << i)) == 0) continue;
        if (l.area_index < 0 || l.area_index >= DATA_LOG_AREA_MAX || !logging_config[l.area_index].is_valid) continue;
        if (!is_auto_max(l.max_type)) {
            if (read_plot_sd(part, i) != 0) {
                result = -1;
                break;
            }
            clear_various_error(ERR_CLASS_LINEGRAPH);
            g.set_dispdata = uchar(g.set_dispdata | (0x80 >> i));
        } else if (!done[max_group_of(l.max_type)]) {
            int grp = 0;
            if (read_max_plot_sd(part, i, &grp) != 0) {
                result = -1;
                break;
            }
            clear_various_error(ERR_CLASS_LINEGRAPH);
            done[grp] = true;
        }
    }
    unlock_all_write_logging_data();
    return result;
}

int set_graph_plot_point(int plot, int part, int line, BOOL valid, const uint32_t* value) {
    // The maximum scan only looks at the values.
    if (is_max_read_mode) return 0;
    if (part < 0 || part >= LINEGRAPH_MAX || plot < 0 || plot >= linegraph[part].plot_num) return 0;
    POINT p{LINE_OFF_GRAPH, LINE_OFF_GRAPH};
    if (valid) get_chg_value_to_pos(part, line, plot, value, &p);
    return set_graph_plot_pos(part, line, plot, &p);
}
