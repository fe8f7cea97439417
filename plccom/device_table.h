// Range and write records: a run of devices, or one queued write, as the
// panel hands it to a driver plug-in. Four layouts exist because drivers of
// two interface generations read them; the fields keep their natural
// alignment (they hold pointers), and the panel and the plug-ins share these
// definitions. The QV310/QV320 panel works in the V1_2 forms; the QV350
// interface has no V1_2 forms at all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plccom/plc_device.h"

// One change flag per cached device; nonzero = changed.
typedef uint8_t updflg_t;

typedef struct _DEVICE_TABLE {
    uint8_t dev_type;
    int8_t dev_size;       // 0 bit, 1 byte, 2 word, 4 double word
    uint16_t dev_len;      // bytes covered by the range
    uint16_t total_len;    // bytes of value area covered from bgn_ptr
    uint8_t data_type;
    uint16_t dst_unit;
    uint32_t bgn_addr;     // first device, inclusive
    uint8_t* bgn_ptr;
    updflg_t* bgn_chg;
    uint32_t end_addr;     // last device, inclusive
    uint8_t* end_ptr;
    updflg_t* end_chg;
} DEVICE_TABLE;

typedef struct _DEVICE_TABLE_OLD {
    uint8_t dev_type;
    int8_t dev_size;
    uint32_t dev_len;
    uint32_t total_len;
    uint8_t data_type;
    uint8_t dst_unit;
    uint32_t bgn_addr;
    uint8_t* bgn_ptr;
    updflg_t* bgn_chg;
    uint32_t end_addr;
    uint8_t* end_ptr;
    updflg_t* end_chg;
} DEVICE_TABLE_OLD;

#ifndef PLC_IFACE_OLD
typedef struct _DEVICE_TABLE_V1_2 {
    uint8_t dev_type;
    int8_t dev_size;
    uint16_t dev_len;
    uint16_t total_len;
    uint8_t data_type;
    uint16_t dst_unit;
    uint32_t bgn_addr;
    uint8_t* bgn_ptr;
    updflg_t* bgn_chg;
    uint32_t end_addr;
    uint8_t* end_ptr;
    updflg_t* end_chg;
    uint8_t model_index;   // driver slot
    uint16_t plc_index;    // station within the driver slot
} DEVICE_TABLE_V1_2;

typedef struct _DEVICE_TABLE_OLD_V1_2 {
    uint8_t dev_type;
    int8_t dev_size;
    uint32_t dev_len;
    uint32_t total_len;
    uint8_t data_type;
    uint8_t dst_unit;
    uint32_t bgn_addr;
    uint8_t* bgn_ptr;
    updflg_t* bgn_chg;
    uint32_t end_addr;
    uint8_t* end_ptr;
    updflg_t* end_chg;
    uint8_t model_index;
    uint16_t plc_index;
} DEVICE_TABLE_OLD_V1_2;

// The read tables' name for the panel's working form.
typedef DEVICE_TABLE_V1_2 READ_DEVICE_V1_2;
#else
typedef DEVICE_TABLE READ_DEVICE;
#endif

// Natural-alignment layout as both sides compile it (W: 64-bit host).
namespace device_table_layout {
constexpr bool W = sizeof(void*) == 8;
static_assert(offsetof(DEVICE_TABLE, dst_unit) == 8 && offsetof(DEVICE_TABLE, bgn_addr) == 12);
static_assert(offsetof(DEVICE_TABLE, bgn_ptr) == 16 && offsetof(DEVICE_TABLE, end_addr) == (W ? 32 : 24));
static_assert(offsetof(DEVICE_TABLE, end_chg) == (W ? 48 : 32) && sizeof(DEVICE_TABLE) == (W ? 56 : 36));
static_assert(offsetof(DEVICE_TABLE_OLD, dev_len) == 4 && offsetof(DEVICE_TABLE_OLD, data_type) == 12);
static_assert(offsetof(DEVICE_TABLE_OLD, dst_unit) == 13 && offsetof(DEVICE_TABLE_OLD, bgn_addr) == 16);
static_assert(offsetof(DEVICE_TABLE_OLD, end_addr) == (W ? 40 : 28) && sizeof(DEVICE_TABLE_OLD) == (W ? 64 : 40));
#ifndef PLC_IFACE_OLD
static_assert(offsetof(DEVICE_TABLE_V1_2, model_index) == (W ? 56 : 36));
static_assert(offsetof(DEVICE_TABLE_V1_2, plc_index) == (W ? 58 : 38) && sizeof(DEVICE_TABLE_V1_2) == (W ? 64 : 40));
static_assert(offsetof(DEVICE_TABLE_OLD_V1_2, model_index) == (W ? 64 : 40));
static_assert(offsetof(DEVICE_TABLE_OLD_V1_2, plc_index) == (W ? 66 : 42) && sizeof(DEVICE_TABLE_OLD_V1_2) == (W ? 72 : 44));
#endif
}  // namespace device_table_layout

// A queued value in the driver's byte and word order.
typedef union _WRITE_VALUE {
    uint16_t word;
    uint32_t dword;
    char ascii[20];
    uint8_t byte;
    uint16_t hold[26];
} WRITE_VALUE;
static_assert(sizeof(WRITE_VALUE) == 52);
constexpr int WRITE_VALUE_MAX = 52;

typedef struct _WRITE_DEVICE {
    DEVICE_TABLE dev;
    uint8_t data_type;
    int8_t len;            // value length in bytes
    WRITE_VALUE val;
    bool gen_output;       // also wanted on the general-protocol output
    bool check_written;    // goes into the written-device list
} WRITE_DEVICE;

typedef struct _WRITE_DEVICE_OLD {
    DEVICE_TABLE_OLD dev;
    uint8_t data_type;
    int8_t len;
    WRITE_VALUE val;
    bool gen_output;
    bool check_written;
} WRITE_DEVICE_OLD;

#ifndef PLC_IFACE_OLD
typedef struct _WRITE_DEVICE_V1_2 {
    DEVICE_TABLE_V1_2 dev;
    uint8_t data_type;
    int8_t len;
    WRITE_VALUE val;
    bool gen_output;
    bool check_written;
} WRITE_DEVICE_V1_2;

typedef struct _WRITE_DEVICE_OLD_V1_2 {
    DEVICE_TABLE_OLD_V1_2 dev;
    uint8_t data_type;
    int8_t len;
    WRITE_VALUE val;
    bool gen_output;
    bool check_written;
} WRITE_DEVICE_OLD_V1_2;
#endif

namespace device_table_layout {
static_assert(offsetof(WRITE_DEVICE, val) == (W ? 60 : 40) && offsetof(WRITE_DEVICE, gen_output) == (W ? 112 : 92));
static_assert(offsetof(WRITE_DEVICE_OLD, val) == (W ? 68 : 44) && offsetof(WRITE_DEVICE_OLD, check_written) == (W ? 121 : 97));
#ifndef PLC_IFACE_OLD
static_assert(offsetof(WRITE_DEVICE_V1_2, val) == (W ? 68 : 44));
static_assert(offsetof(WRITE_DEVICE_OLD_V1_2, val) == (W ? 76 : 48));
#endif
}  // namespace device_table_layout

// Request and answer texts of one read request.
constexpr int RREQ_DENBUN_MAX = 72;
constexpr int RES_DENBUN_MAX = 128;
typedef struct _RREQ_DENBUN {
    int16_t len;
    uint8_t msg[RREQ_DENBUN_MAX];
} RREQ_DENBUN;
typedef struct _RES_DENBUN {
    int16_t len;
    uint8_t msg[RES_DENBUN_MAX];
} RES_DENBUN;

// A telegram as the read and write code hands it around: a length and the
// characters in their owner's storage.
typedef struct _DENBUN_MSG {
    int16_t len;
    uint8_t* msg;
} DENBUN_MSG;
