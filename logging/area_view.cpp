// Read-only view of one column of a logging area's ring buffer (see
// area_view.h).
#include "logging/area_view.h"

#include <array>
#include <vector>

#include "compiler/analysis_datalogging.h"
#include "compiler/analysis_reader.h"
#include "kernel/endian.h"
#include "logging/data_logging.h"
#include "logging/logging_add.h"
#include "logging/logging_area.h"
#include "logging/ring_buffer.h"
#include "store/data_file.h"

namespace {

// Works out the byte layout of each valid logging area's columns once, then uses it to decode
// single values from raw ring-buffer records. analyze_sampling_data_info copies one column's
// layout into a view and puts its cursor, next_data, on the head record. Each successful
// get_sampling_record decodes the record under the cursor and moves it on by one.
// init_area_view_columns has to run first, because column lookups fail while the layouts are
// empty.
constexpr uint8_t ACCUM_DIFFERENCE = 1;

// Column layouts per area, filled in the main loop before the line-graph
// thread starts and only read afterwards.
std::array<std::vector<AREA_VIEW_COLUMN>, DATA_LOG_AREA_MAX> area_columns;

bool is_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }

// Assembles a little-endian value from its top byte down: bytes 34 12 (hex) give 0x1234. The
// result is not sign-extended.
uint32_t read_value(const uint8_t* p, uint8_t bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

// Walking the configuration moves the analysis reader's bank and binding, which other code shares,
// so both are saved here and put back at the end.
int init_area_view_columns() {
    const BYTE bank_before = get_from_curr_bank();
    const RECORD_READER bound_before = *get_analysis_bound();
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) {
        std::vector<AREA_VIEW_COLUMN>& cols = area_columns[size_t(area)];
        cols.clear();
        if (!logging_config[area].is_valid) continue;
        start_analysis_data_logging_device(area);
        uint32_t offset = 4;  // after the record time
        DEVICE_INFO_DETAIL d;
        for (int g = 0; g < logging_config[area].data_group_cnt; ++g) {
            // A failed read ends this area's list but keeps the columns gathered so far.
            if (get_analysis_data_logging_dev_detail(&d, nullptr) != 0) break;
            // Each consecutive device becomes a column of its own, so column numbers run on across
            // groups: three 2-byte devices take offsets 4, 6 and 8, and the next group starts at
            // 10.
            for (int k = 0; k < d.continue_num; ++k) {
                cols.push_back(AREA_VIEW_COLUMN{offset, uint8_t(d.dev_byte), d.data_format.code_data, d.accumeration,
                                                d.display_beams, d.attribute_decimal_point});
                offset += d.dev_byte;
            }
        }
        end_analysis_data_logging_device();
    }
    if (get_from_curr_bank() != bank_before) from_bank_enabled(bank_before);
    set_analysis_bound(&bound_before);
    return 0;
}

int get_area_view_column(int area, int column, AREA_VIEW_COLUMN* out) {
    if (!is_area(area) || column < 0 || size_t(column) >= area_columns[size_t(area)].size()) return -1;
    *out = area_columns[size_t(area)][size_t(column)];
    return 0;
}

BOOL is_exist_sampling_data(int area) {
    return is_area(area) && get_ring_buffer_now_record_num(area) > 0 ? TRUE : FALSE;
}

int get_sampling_head_date(int area, DATETIME* date) {
    if (!is_exist_sampling_data(area)) return -1;
    const uint8_t* head = get_ring_buffer_head_record_addr(area);
    if (head == nullptr) return -1;
    *date = decode_log_date(get_le32(head));
    return 0;
}

// On -1 neither the view nor the count is written. An empty buffer is no failure here: it answers
// 0 with a count of 0.
int analyze_sampling_data_info(int area, int column, long* data_num, AREA_VIEW_MNG* view) {
    AREA_VIEW_COLUMN c;
    if (get_area_view_column(area, column, &c) != 0) return -1;
    // A text column holds no number to plot.
    if (c.dev_byte == 0 || c.dev_byte > AREA_VIEW_VALUE_MAX) return -1;
    view->area_index = area;
    view->group_index = column;
    view->head_data = view->next_data = get_ring_buffer_head_record_addr(area);
    view->data_num = get_ring_buffer_now_record_num(area);
    *data_num = long(view->data_num);
    view->to_target_data = c.offset;
    view->dev_byte = c.dev_byte;
    view->data_type = c.data_type;
    view->accumeration = c.accumeration;
    view->display_beams = c.display_beams;
    return 0;
}

// Rewinds to the head and count noted by analyze_sampling_data_info; the ring buffer is not asked
// again.
int reset_sampling_data_info(long* data_num, AREA_VIEW_MNG* view) {
    view->next_data = view->head_data;
    *data_num = long(view->data_num);
    return 0;
}

// Does not check next_data, which must not be null; get_sampling_record tests it beforehand.
int get_sampling_record_group(const AREA_VIEW_MNG* view, uint32_t* value) {
    *value = read_value(view->next_data + view->to_target_data, view->dev_byte);
    return 0;
}

// Reads the value before the cursor without moving it. The difference record is decoded with the
// same column offset as a ring record.
int get_prev_sampling_record_group(const AREA_VIEW_MNG* view, uint32_t* value) {
    const uint8_t* prev = nullptr;
    if (view->next_data == view->head_data) {
        // Before the first record of the walk lies the difference record,
        // set while its time's month is not 0.
        const uint8_t* diff = get_data_diff_record(view->area_index);
        if (diff == nullptr || decode_log_date(get_le32(diff)).tm_mon == 0) return -1;
        prev = diff;
    } else {
        prev = get_ring_buffer_record_prev(view->area_index, view->next_data);
        if (prev == nullptr) return -1;
    }
    *value = read_value(prev + view->to_target_data, view->dev_byte);
    return 0;
}

// With no predecessor to subtract, the answer is -1 and the value 0, yet the date is set and the
// cursor advances. An empty buffer or null cursor also answers -1, but leaves both alone.
int get_sampling_record(DATETIME* date, uint32_t* value, AREA_VIEW_MNG* view) {
    *value = 0;
    if (!is_exist_sampling_data(view->area_index) || view->next_data == nullptr) return -1;
    *date = decode_log_date(get_le32(view->next_data));
    get_sampling_record_group(view, value);
    int result = 0;
    if (view->accumeration == ACCUM_DIFFERENCE) {
        uint32_t prev = 0;
        if (get_prev_sampling_record_group(view, &prev) != 0) {
            *value = 0;
            result = -1;
        } else {
            uint32_t diff = 0;
            get_datalogging_difference(view->display_beams, prev, *value, &diff);
            *value = diff;
        }
    }
    // Moves on even after a failed difference, so the walk can continue with the following record.
    view->next_data = get_ring_buffer_record_next(view->area_index, view->next_data);
    return result;
}
