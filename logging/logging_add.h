// Adding a sample to an area's ring: one filler record for missed periods,
// the record's time and values in the order of the area's device groups,
// the difference base of DIFFERENCE columns (rebased by the first value
// after start-up), valid flags, the communication-error rule, and the
// after-care that raises SD write requests and decides full, write and
// close. Every byte changed in the history area is written through to
// MRAM. Main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

typedef enum _ADD_STATUS : int32_t {
    ADD_OK = 0,
    ADD_SD_ERROR = 1,
    ADD_CNT_COMPLETE = 2,  // the run or window is complete, or a file is full
} ADD_STATUS;

ADD_STATUS add_data_logging_record_(const DATETIME* date, int area, int loss_cnt, BOOL is_diff_first);
int add_data_logging_group(const PLC_DEVICE* dev, int len, uint8_t data_type, uint8_t accumeration, int area,
                           const uint8_t* prev_val, int device_index, int device_offset, uint8_t* val);
ADD_STATUS after_care_regist_record(int area, uint8_t* rec, const DATETIME* date, BOOL is_write);
uint32_t get_not_registerd_record(int area);
int data_logging_area_full(int area);
int set_resume_receive(int area, int index);
BOOL is_resume_receive(int area, int index);
int init_data_logging_area_add();
// The difference of two raw counter values of a column of `display_beams`
// digits, across its roll-over.
int get_datalogging_difference(int display_beams, uint32_t prev, uint32_t curr, uint32_t* diff);
