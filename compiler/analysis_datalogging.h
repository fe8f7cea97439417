// Decoder of the data-logging setting file (file code 0x30) and the walks
// over an area's device records, which stay in the data image and are read
// in place whenever data logging needs a device's type, size or name.
//
// Decoded here: the area table, the control device, the registration of
// continuously read devices, and the watch entries of the trigger, save
// and control devices (compiler/make_scantable_datalogging.h), appended to
// the watch segment. Main-loop thread only; one device walk at a time (the
// walks share one position; the logging-graph queries keep their own).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "logging/data_logging.h"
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

// A device record in full, for the CSV header and the logging graph.
typedef struct _LOG_DATA_FORMAT {
    uint8_t code_data;
    uint8_t scaling;      // 0 none
    int32_t maxinput;     // 16-bit limits in the low half
    int32_t mininput;
    int32_t maxdisplay;
    int32_t mindisplay;
    uint8_t data_minus;
} LOG_DATA_FORMAT;
typedef struct _DEVICE_INFO_DETAIL {
    PLC_DEVICE dev;
    uint16_t dev_byte;
    LOG_DATA_FORMAT data_format;
    uint16_t continue_num;
    uint8_t byte_name;  // characters in name
    char name[128];
    uint8_t byte_unit;  // characters in unit
    char unit[16];
    uint8_t accumeration;
    uint8_t rank_datareference;
    uint8_t display_beams;
    uint8_t attribute_decimal_point;
    uint8_t style_display;
    uint16_t byte_character;
    const uchar* Address_refdevinf_char;  // the device names of the run, in the image
    uint8_t Bank_refdevinf_char;
} DEVICE_INFO_DETAIL;
typedef struct _DEVICE_INFO_GRAPH {
    uint8_t code_data;
    uint8_t attribute_decimal_point;
} DEVICE_INFO_GRAPH;

// Decodes the file at `stdata` into logging_config and data_ctrl_config
// and appends the areas' watch entries behind NexttableAddress (ending the
// watch segment behind them). 0, or -1 for an area number above 15, a
// trigger kind outside 0-4 or a file that ends inside a record (the areas
// decoded before stay; the failing one is not valid).
int AnalysisDataLogging(const uchar* stdata, uchar* StockAddress, void* analyzed);
// Areas that commit 64 or more records at a time keep 64 records and commit
// all 64 (interval, time-of-day and device-triggered areas). 0.
int ReviseDataLoggingConfig(PLC_DATA_LOGGING_CONFIG* plc_data);
int ReviseDataLoggingRecord(PLC_DATA_LOGGING_CONFIG* plc_data);

int start_analysis_data_logging_device(int area_index);
// Fills the next device record of the walk; -1 when the area has no more
// records or the record passes the end of the file.
int get_analysis_data_logging_device(DEVICE_INFO* info);
// The same with every field of the record; -1 as above.
int get_analysis_data_logging_dev_detail(DEVICE_INFO_DETAIL* info, uchar* StockAddress);
int end_analysis_data_logging_device();

// The device names of one record (its character data): one name per call.
int start_device_ascii_name(uint16_t string_len, const uchar* dev_name, uint8_t dev_bank);
// Copies the next name with its comma (no terminator) to `output`, at most
// `size` characters; the count copied, 0 when nothing is left.
int get_device_ascii_name(char* work_dev_str, char* output, size_t size);
int end_device_ascii_name();

// Type and decimal places of value `num` of the area (values counted over
// the records, continue_num each); 0, or -1 when the area is not valid or
// has fewer values.
int get_analysis_logging_graph_dev(DEVICE_INFO_GRAPH* device_info, uchar* StockAddress, int area_index, int num);
// The value index of record `num`'s first value into *group_index; 0, or -1
// (and 0 stored) when the area is not valid or has no record `num`.
int get_analysis_logging_graph_continue(int area_index, int num, int* group_index);

// Hands every device record of the area to set_data_logging_plc_device.
// -1 when a record could not be read or a device could not be registered.
int Analysis_DataLogging_Device(int area_index, uchar* StockAddress);

// Devices of an area (the sum of continue_num), for the load's check.
int get_data_logging_device_count(int area_index);
