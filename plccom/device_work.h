// The device work list: every device range that screens, the configuration,
// data logging and the panel itself register, folded into entries and
// handed to the read side sorted in one of six orders. Entries registered
// as watched form a permanent prefix that survives screen changes.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

// One registered device range, in the word form of its device.
typedef struct _DEVICE_WORK {
    uint8_t keep;          // 1: permanent (watched, or panel-internal)
    uint8_t basic;         // 1: part of the basic communication area
    uint8_t inn_dev;       // 1: panel-internal device
    uint8_t is_logging;    // 1: registered for data logging
    uint8_t area_index;    // logging area; 255 for other registrants
    uint8_t is_index;      // 1: read through an index-register request
    int16_t rddbn_no;      // read request of an index device; -1 none
    uint16_t dst_unit;     // station (unit number)
    uint8_t ref_2word;     // 1: length a nonzero multiple of 4 (PLC only)
    uint8_t dev_type;      // type byte of the word form
    int8_t dev_size;       // element size of that type
    uint32_t dev_addr;     // first address, word form
    uint32_t end_addr;     // last address, word form, inclusive
    int32_t ref_bytes;     // registered length in bytes
#ifndef PLC_IFACE_OLD
    uint8_t model_index;   // driver slot (0 for internal devices)
    uint16_t plc_index;    // station index within the slot
#endif
} DEVICE_WORK;
#ifndef PLC_IFACE_OLD
static_assert(sizeof(DEVICE_WORK) == 32);
#else
static_assert(sizeof(DEVICE_WORK) == 28);
#endif

// Sort orders of get_device_work_address.
enum DEVICE_WORK_SORT : int {
    DEVWORK_SORT_TABLE = 0,    // device table; cutting the list
    DEVWORK_SORT_HIGH = 1,     // high-speed logging requests
    DEVWORK_SORT_GLOBAL = 2,   // watched requests (and every unknown order)
    DEVWORK_SORT_BASIC = 3,    // basic communication area requests
    DEVWORK_SORT_LOCAL = 4,    // the screen's own requests
    DEVWORK_SORT_INDEX = 5,    // index-register requests
};

// Binds the list to its memory-map area and empties it, the full flag
// included. OK.
STATUS init_device_work();
// The next registration belongs to the basic communication area. OK.
STATUS start_basic_device();
// Registers ref_bytes bytes from dev. OK when an entry was created or
// extended; NG for a PLC device whose driver slot is empty, a full list, or
// a range an entry already covers. An internal device's station byte is
// set to 0 in the caller's reference (QV350: a PLC device's station is the
// port's configured one unless the 1:N network is on).
STATUS set_plc_device_(PLC_DEVICE* dev, int32_t ref_bytes, uint8_t data_type, BOOL watching, BOOL is_logging,
                       uint8_t area_index, BOOL is_index, int16_t rddbn_no);
// The list overflowed (stays set until init_device_work).
BOOL is_device_work_full();
// Sorts the list in place; its first entry, null when it is empty.
DEVICE_WORK* get_device_work_address(int sort_type);
int get_device_work_count();
// Keeps only the permanent prefix (sorted in order 0). OK.
STATUS clear_device_work();
