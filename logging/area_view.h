// Read-only view of one column of a data-logging area's ring buffer, for
// the line graphs that plot logged data: the records still held, from the
// oldest, each with its time and the column's value (for a DIFFERENCE
// column the difference to the record before, across the counter's
// roll-over). The view never changes the ring.
//
// The column layout of every area (offset within a record, value bytes,
// data type, accumulation, digits, decimal point) is taken from the
// data-logging setting once, in the main loop, when the logging graph is
// set up (init_area_view_columns): the setting's device walk switches the
// data image's bank, which the line-graph thread must not do.
//
// Threads: init_area_view_columns in the main loop at start-up; everything
// else in the line-graph thread, with the SD writer kept off the area
// (lock_write_logging_data) while records are read. The main loop may add
// records meanwhile; a view reads the records held when it was set up.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Values of a column a view serves: numeric, at most 4 bytes.
inline constexpr uint8_t AREA_VIEW_VALUE_MAX = 4;

typedef struct _AREA_VIEW_COLUMN {
    uint32_t offset;         // byte offset within a record (4 for the first column, after the time)
    uint8_t dev_byte;        // bytes of one value
    uint8_t data_type;       // data-logging type code
    uint8_t accumeration;    // 0 MOMENT, 1 DIFFERENCE
    uint8_t display_beams;   // digits
    uint8_t decimal_point;   // decimal-point attribute of the CSV text
} AREA_VIEW_COLUMN;

typedef struct _AREA_VIEW_MNG {
    int area_index;
    int group_index;             // column within a record, counted from 0
    const uint8_t* head_data;    // oldest record when the view was set up
    const uint8_t* next_data;    // record the next read returns
    uint32_t data_num;           // records held when the view was set up
    uint32_t to_target_data;     // byte offset of the column within a record
    uint8_t dev_byte;
    uint8_t data_type;
    uint8_t accumeration;
    uint8_t display_beams;
} AREA_VIEW_MNG;

// Main loop, after the data-logging setting was loaded: the column layout
// of every configured area. 0.
int init_area_view_columns();
// The layout of one column; 0, or -1 when the area has no such column.
int get_area_view_column(int area, int column, AREA_VIEW_COLUMN* out);

// The area's ring holds at least one record.
BOOL is_exist_sampling_data(int area);
// Time of the oldest record; 0, or -1 when the ring is empty.
int get_sampling_head_date(int area, DATETIME* date);
// Sets the view up on the oldest record of the area; *data_num := records
// held. 0, or -1 when the column does not exist or is not numeric.
int analyze_sampling_data_info(int area, int column, long* data_num, AREA_VIEW_MNG* view);
// Back to the oldest record of the set-up; *data_num := its record count. 0.
int reset_sampling_data_info(long* data_num, AREA_VIEW_MNG* view);
// The record at next_data (time and value), then one slot forward. 0, or
// -1 for an empty ring (value 0) and for a DIFFERENCE value without a
// record before it (value 0; the view still advances).
int get_sampling_record(DATETIME* date, uint32_t* value, AREA_VIEW_MNG* view);
// The column's value at next_data. 0.
int get_sampling_record_group(const AREA_VIEW_MNG* view, uint32_t* value);
// The column's value of the record before next_data: at the view's first
// record the area's difference record (when it is set). 0, or -1 when there
// is none.
int get_prev_sampling_record_group(const AREA_VIEW_MNG* view, uint32_t* value);
