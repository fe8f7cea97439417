// Decoder of the data-logging setting file (file code 0x30) and the walks
// over an area's device records, which stay in the data image and are read
// in place whenever data logging needs a device's type, size or name.
//
// Only what sampling needs is decoded here: the area table, the control
// device, the registration of continuously read devices, and the walks.
// The watch entries of the trigger, save and control devices are built by
// the data-logging watch builders. Main-loop thread only; one walk at a
// time (the walks share one position).
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

// One device record of an area, as the sampling reads it.
typedef struct _DEVICE_INFO {
    PLC_DEVICE dev;         // first device of the run
    uint8_t accumeration;   // 0 MOMENT, 1 DIFFERENCE
    uint16_t dev_byte;      // bytes of one value in a record
    uint8_t data_type;      // code_data
    uint8_t display_beams;  // digits, or characters of a text type
    uint16_t continue_num;  // consecutive devices
} DEVICE_INFO;

// Record bytes of one value of a data type; text types take the
// characters rounded up to even (ZB7ASC 2 more); unknown codes count as
// text.
uint16_t get_data_logging_data_byte(uint8_t data_type, uint8_t display_beams);
// Bytes of the device area of one value (text: the characters; ZB7ASC +2).
uint16_t get_data_device_byte(uint8_t data_type, uint8_t display_beams);

// Decodes the file at `stdata` into logging_config and data_ctrl_config.
// 0, or -1 for a trigger kind outside 0-4 or a file that ends inside a
// record (the areas decoded so far stay).
int AnalysisDataLogging(const uchar* stdata, uchar* StockAddress, void* analyzed);

int start_analysis_data_logging_device(int area_index);
// Fills the next device record of the walk; -1 when the area has no more
// records or the record passes the end of the file.
int get_analysis_data_logging_device(DEVICE_INFO* info);
int end_analysis_data_logging_device();

// Hands every device record of the area to set_data_logging_plc_device.
// -1 when a record could not be read or a device could not be registered.
int Analysis_DataLogging_Device(int area_index, uchar* StockAddress);

// Devices of an area (the sum of continue_num), for the load's check.
int get_data_logging_device_count(int area_index);
