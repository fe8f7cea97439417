// The own PLC read of a data-logging area whose values are not read
// continuously: its devices gathered into a device work table, merged into
// ranges per kind and station, cut into telegrams of at most the driver's
// devices per frame, their answers stored into value buffers, and the
// value lookup of the record writer. Only one area's telegrams exist at a
// time. The send scheduler steps through the telegrams
// (next_data_logging_read_denbun, get_data_logging_read_request) and the
// receive handling stores each answer (set_read_data_logging_value);
// after the last answer the sample is completed. Main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/device_table.h"
#include "plccom/plc_device.h"

// One registered device range (word form).
typedef struct _DATA_LOG_DEVICE_WORK {
    uint8_t inn_dev;     // 1 panel-internal
    uint16_t dst_unit;
    uint8_t ref_2word;   // read as double words
    uint8_t dev_type;
    int8_t dev_size;     // bytes per address (0 bit)
    uint32_t dev_addr;
    uint32_t end_addr;
    int32_t ref_bytes;
    uint8_t model_index;
    uint16_t plc_index;
} DATA_LOG_DEVICE_WORK;

// One read telegram.
typedef struct _DATA_LOG_READ_DEVICE {
    uint8_t dev_type;
    uint8_t dev_size;
    uint16_t dev_len;    // bytes this telegram reads
    uint16_t total_len;  // bytes from its first address to its range's end
    uint16_t unit_no;
    uint32_t bgn_addr;
    uint8_t* bgn_ptr;
    uint32_t end_addr;
    uint8_t* end_ptr;
    uint8_t model_index;
    uint16_t plc_index;
} DATA_LOG_READ_DEVICE;

int init_data_logging_device_work();
int clear_data_logging_device_work();
int set_data_logging_device_work(void* addr, uint32_t length);
DATA_LOG_DEVICE_WORK* get_data_logging_device_work_address();
int get_data_logging_device_work_count();

int init_data_logging_read_denbun();
int clear_data_logging_read_denbun();
// Builds the telegrams of the registered devices. NG when not all of them
// could be built (value buffers or telegram table full).
STATUS create_data_logging_read_denbun();
// No telegram was built: every device of the area is panel-internal.
BOOL is_inn_dev();
// The table could not hold every device of the area (a driver slot with no
// driver, value buffers or telegram table full): its sample must not be
// stored. Cleared with the tables.
BOOL is_data_logging_read_incomplete();

// The telegrams built (tests and the benchmark).
const DATA_LOG_READ_DEVICE* get_data_logging_read_device(int index);

// One value from the value buffers, or from the internal devices. NG when
// no telegram holds it.
STATUS get_data_logging_device_value(const PLC_DEVICE* dev, void* out, int size, int count, uint8_t type);
