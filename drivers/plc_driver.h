// The driver plug-in interface: the descriptor every plug-in exports as
// "plc_driver_info", the 32 function slots and what each receives, and (on
// the panel side) the table of loaded drivers with its small helpers.
//
// A plug-in is built with PLC_DRIVER_PLUGIN defined, and with PLC_IFACE_OLD
// for the QV350 interface generation. It names the shared utility routines
// and port objects of plcutil/plcutil.h without linking them: the panel
// application that loads it exports them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "plccom/device_table.h"
#include "plccom/plc_device.h"
#include "plccom/plc_port.h"
#include "plcutil/plcutil.h"

// Generic slot entry; every call casts it back to the slot's own type.
typedef void (*PLC_DRV_FUNC)(void);

constexpr int PLC_DRV_FUNC_MAX = 32;
constexpr int PLC_DRV_SPEED_MAX = 8;
constexpr int PLC_DRV_NAME_MAX = 64;

typedef struct _PLC_DRIVER {
    uint8_t plc_model[4];      // [0] the driver's model code, rest 0
    uint16_t if_ver;           // 0x0100
    uint16_t drv_ver;
    char drv_name[PLC_DRV_NAME_MAX];
    PLC_DRV_FUNC func[PLC_DRV_FUNC_MAX];
    SIO_PARAM plc_speed[PLC_DRV_SPEED_MAX]; // automatic speed list, ended by 0xFF
    uint8_t byte_order;        // 1: bytes of each 16-bit word exchanged
    uint8_t word_order;        // 1: 16-bit halves of longer values exchanged
    uint8_t use_4k_buf;        // 1: receive into plc_recv_buff_4K
    uint8_t worddev_per_frame; // most word devices per read request; 0 = 8
} PACKED PLC_DRIVER;
static_assert(offsetof(PLC_DRIVER, if_ver) == 4 && offsetof(PLC_DRIVER, drv_ver) == 6);
static_assert(offsetof(PLC_DRIVER, drv_name) == 8 && offsetof(PLC_DRIVER, func) == 72);
static_assert(offsetof(PLC_DRIVER, plc_speed) == 72 + 32 * sizeof(void*));
static_assert(offsetof(PLC_DRIVER, byte_order) == 88 + 32 * sizeof(void*));
static_assert(sizeof(PLC_DRIVER) == 92 + 32 * sizeof(void*));

constexpr uint16_t PLC_DRV_IF_VER = 0x0100;

// Model codes of the shipped drivers.
constexpr uint8_t PLC_DRV_MODEL_ZB = 8;
constexpr uint8_t PLC_DRV_MODEL_ZB_LINK = 10;
constexpr uint8_t PLC_DRV_MODEL_ZB7 = 11;
constexpr uint8_t PLC_DRV_MODEL_ZB7_LINK = 12;
constexpr uint8_t PLC_DRV_MODEL_MELQ = 42;
constexpr uint8_t PLC_DRV_MODEL_OMRON = 58;

// Function slots.
enum PLC_DRV_SLOT : int {
    DRV_INIT_PLC_DRIVER = 0,
    DRV_PLC_DRV_SEND = 1,
    DRV_PLC_DRV_RECV = 2,
    DRV_PLC_DRV_TIMER = 3,
    DRV_MAKE_READ_DENBUN = 4,
    DRV_MAKE_WRITE_DENBUN = 5,
    DRV_DIFF_PLC_RESPONSE_VALUE = 6,
    DRV_GET_PLC_RESPONSE_VALUE = 7,
    DRV_IS_VALID_PLC_MESSAGE = 8,
    DRV_IS_ERROR_RESPONSE = 9,
    DRV_GET_RESPONSE_ERRCODE = 10,
    DRV_GET_PLC_ERRCODE = 11,
    DRV_IS_ONLY_BIT_DEVICE = 12,
    DRV_GET_DEVICE_ADDR_BITCNT = 13,
    DRV_MAKE_READ_DENBUN_V1_2 = 14,
    DRV_MAKE_WRITE_DENBUN_V1_2 = 15,
};

// Slot 11 queries.
enum PLC_DRV_QUERY : uint8_t {
    DRV_QUERY_CHECK_ERROR = 0,     // code for a failed check or an overlong answer
    DRV_QUERY_LINE_ERROR = 1,      // code for a framing or parity error
    DRV_QUERY_LENGTH_ERROR = 2,    // code for RCV_LENERR
    DRV_QUERY_TIMEOUT = 3,         // code for a response time-out
    DRV_QUERY_LONG_TIMEOUT = 4,    // needs the long default response time-out
    DRV_QUERY_EXTENDED_ADDR = 5,   // uses extended addressing
    DRV_QUERY_NEW_TABLES = 6,      // takes DEVICE_TABLE/WRITE_DEVICE (and V1_2)
};

// The exact type of each slot.
typedef STATUS (*PLC_INIT_FUNC)(void);
typedef void (*PLC_SEND_FUNC)(int fd, PLC_PACKET* pkt);
typedef RCV_STATUS (*PLC_RECV_FUNC)(int fd, PLC_PACKET* pkt);
typedef void (*PLC_TIMER_FUNC)(int fd, PLC_PACKET* pkt);
typedef int (*PLC_MAKE_READ_FUNC)(DEVICE_TABLE* rd_dev, uint8_t* denbun);
typedef int (*PLC_MAKE_READ_OLD_FUNC)(DEVICE_TABLE_OLD* rd_dev, uint8_t* denbun);
typedef int (*PLC_MAKE_WRITE_FUNC)(WRITE_DEVICE* wr_dev, uint8_t* denbun);
typedef int (*PLC_MAKE_WRITE_OLD_FUNC)(WRITE_DEVICE_OLD* wr_dev, uint8_t* denbun);
typedef BOOL (*PLC_DIFF_VALUE_FUNC)(DENBUN_MSG* req, DENBUN_MSG* last, DENBUN_MSG* curr, uint8_t dev_type,
                                    uint8_t dev_size, int res_idx);
typedef STATUS (*PLC_GET_VALUE_FUNC)(DENBUN_MSG* req, DENBUN_MSG* res, uint8_t dev_type, uint8_t dev_size,
                                     int res_idx, uint8_t* value);
typedef BOOL (*PLC_IS_VALID_FUNC)(uint8_t* msg, int len);
typedef BOOL (*PLC_IS_ERROR_FUNC)(uint8_t* res);
typedef errcd_t (*PLC_RES_ERRCODE_FUNC)(uint8_t* res);
typedef errcd_t (*PLC_GET_ERRCODE_FUNC)(uint8_t query);
typedef BOOL (*PLC_ONLY_BIT_FUNC)(PLC_DEVICE* dev);
typedef uint8_t (*PLC_ADDR_BITCNT_FUNC)(PLC_DEVICE* dev);
#ifndef PLC_IFACE_OLD
typedef int (*PLC_MAKE_READ_V1_2_FUNC)(DEVICE_TABLE_V1_2* rd_dev, uint8_t* denbun);
typedef int (*PLC_MAKE_READ_OLD_V1_2_FUNC)(DEVICE_TABLE_OLD_V1_2* rd_dev, uint8_t* denbun);
typedef int (*PLC_MAKE_WRITE_V1_2_FUNC)(WRITE_DEVICE_V1_2* wr_dev, uint8_t* denbun);
typedef int (*PLC_MAKE_WRITE_OLD_V1_2_FUNC)(WRITE_DEVICE_OLD_V1_2* wr_dev, uint8_t* denbun);
#endif

// Slot entry from a typed function, for descriptor initialisers.
#define PLC_DRV_ENTRY(f) reinterpret_cast<PLC_DRV_FUNC>(&(f))

// A slot of a descriptor as its own type; null for no driver or an empty slot.
template <typename F>
inline F plc_drv_slot(const PLC_DRIVER* drv, int slot) {
    if (drv == nullptr || slot < 0 || slot >= PLC_DRV_FUNC_MAX) return nullptr;
    return reinterpret_cast<F>(drv->func[slot]);
}

// Slot 11 of a driver, tested in its low 16 bits as the panel does; 0 for no
// driver or an empty slot.
inline errcd_t plc_drv_query(const PLC_DRIVER* drv, uint8_t query) {
    auto f = plc_drv_slot<PLC_GET_ERRCODE_FUNC>(drv, DRV_GET_PLC_ERRCODE);
    return f == nullptr ? 0 : f(query);
}

#ifndef PLC_DRIVER_PLUGIN
// ---- panel side: the table of loaded drivers ----
#ifndef PLC_IFACE_OLD
constexpr int PLC_DRV_SLOTS = 6;     // 0-3 downloaded, 4 built-in ZB, 5 built-in ZB7
constexpr int PLC_DRV_SLOT_ZB = 4;
constexpr int PLC_DRV_SLOT_ZB7 = 5;
#else
constexpr int PLC_DRV_SLOTS = 3;     // 0 downloaded, 1 built-in ZB, 2 built-in ZB7
constexpr int PLC_DRV_SLOT_ZB = 1;
constexpr int PLC_DRV_SLOT_ZB7 = 2;
#endif

extern "C" {
// One descriptor pointer per driver slot, null when empty. Exported under
// the name every plug-in gives its own descriptor; inside the panel the
// name always means this table.
extern const PLC_DRIVER* plc_driver_info[PLC_DRV_SLOTS];
// Library handles parallel to plc_driver_info.
extern void* dl_handle[PLC_DRV_SLOTS];
}
// The active driver slot; 0 at start.
extern int plc_drv_idx;
// Driver modes from capability queries 5 and 6 of the active driver.
extern BOOL is_zb7_mode;
extern BOOL is_device_table_new;

// The descriptor in a slot; null for an empty or unknown slot.
inline const PLC_DRIVER* get_plc_driver(int slot) {
    if (slot < 0 || slot >= PLC_DRV_SLOTS) return nullptr;
    return plc_driver_info[slot];
}
// The active slot: the PLC-port test of the factory self-test switches it
// from its own thread while the main loop and the port threads read it, so
// it is read and stored atomically (as the slot table is).
inline int get_active_plc_slot() { return __atomic_load_n(&plc_drv_idx, __ATOMIC_ACQUIRE); }
inline const PLC_DRIVER* get_active_plc_driver() {
    const int slot = get_active_plc_slot();
    if (slot < 0 || slot >= PLC_DRV_SLOTS) return nullptr;
    return __atomic_load_n(&plc_driver_info[slot], __ATOMIC_ACQUIRE);
}

// Configuration model number of the driver in a slot: its model code, but
// 8 (ZB) gives 6 and 10 (ZB link) gives 7; 255 for an empty slot.
inline uint8_t plc_drv_model_of(const PLC_DRIVER* drv) {
    if (drv == nullptr) return 255;
    uint8_t code = drv->plc_model[0];
    if (code == PLC_DRV_MODEL_ZB) return 6;
    if (code == PLC_DRV_MODEL_ZB_LINK) return 7;
    return code;
}
#ifndef PLC_IFACE_OLD
inline uint8_t get_plc_drv_model_idx(uint8_t idx) { return plc_drv_model_of(get_plc_driver(idx)); }
#endif
inline uint8_t get_plc_drv_model() { return plc_drv_model_of(get_active_plc_driver()); }

// Most word devices per read request of the active driver (8 when it says
// 0 or no driver is active).
inline int get_plc_max_dev_per_frame() {
    const PLC_DRIVER* drv = get_active_plc_driver();
    if (drv == nullptr || drv->worddev_per_frame == 0) return 8;
    return drv->worddev_per_frame;
}
#endif  // PLC_DRIVER_PLUGIN
