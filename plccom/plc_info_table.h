// Station table shared with the port threads and the driver plug-ins.
//
// The main loop and the port threads meet in cur_plc_index, req_plc_index,
// the port states and the stations' status and fd; use the accessors below
// for them: a writer stores with release before it posts a semaphore, a
// reader loads with acquire after its wait returns.
#pragma once

#include <atomic>

#include "kernel/model.h"
#include "kernel/types.h"
#include "plccom/plc_port.h"

#ifndef PLC_IFACE_OLD
inline constexpr int PLC_INFO_NUM = PLC_INFO_MAX;

// Port states (plc_info_table.status[kind]).
enum PLC_PORT_STATE : int32_t {
    PLC_PORT_CLOSED = 0,      // no port thread runs
    PLC_PORT_START = 1,       // start requested (main loop)
    PLC_PORT_RUNNING = 2,     // the thread reads frames for cur_plc_index
    PLC_PORT_STOP = 3,        // stop requested (main loop)
    PLC_PORT_STOPPED = 4,     // the thread is idle and waits for a request
    PLC_PORT_STOP_ERROR = 5,  // stop after a receive failure
};

// Sets the table to its initial contents on the first call (semaphores,
// no station current or requested, every port closed, no descriptors) and
// copies the configured stations, the serial station 64 and the port kind
// of the four driver slots from machine_config. Later calls refresh only
// the configured fields and keep the ports, states and semaphores.
STATUS init_plc_info_table();

// The port kind (1 serial, 2 Ethernet) of the current station, for the
// port-timer thread: read under machine_config_lock, under which the main
// loop clears and fills the stations' configured fields and the slots'
// port kinds (store/machine_config.h). 0 while no station is current or it
// has no driver slot.
int get_cur_plc_port_kind();

// A station record; null for an index out of range (no station).
inline PLC_INFO_DATA* get_plc_info(unsigned idx) {
    return idx < static_cast<unsigned>(PLC_INFO_MAX) ? &plc_info_table.plc_info[idx] : nullptr;
}
// Driver slot 0-3 of a station; 255 for no station or no slot.
inline uint8_t get_plc_info_slot(unsigned idx) {
    const PLC_INFO_DATA* st = get_plc_info(idx);
    return st != nullptr && st->plc_num < 4 ? st->plc_num : 255;
}
// Port kind (1 serial, 2 Ethernet) of a station; 0 for none.
inline int get_plc_info_port_kind(unsigned idx) {
    uint8_t slot = get_plc_info_slot(idx);
    if (slot == 255) return 0;
    uint8_t kind = plc_info_table.port[slot];
    return kind == PLC_PORT_SERIAL || kind == PLC_PORT_ETHER ? kind : 0;
}

inline uint8_t get_cur_plc_index() {
    return std::atomic_ref<uint8_t>(plc_info_table.cur_plc_index).load(std::memory_order_acquire);
}
inline void set_cur_plc_index(uint8_t idx) {
    std::atomic_ref<uint8_t>(plc_info_table.cur_plc_index).store(idx, std::memory_order_release);
}
inline uint8_t get_req_plc_index() {
    return std::atomic_ref<uint8_t>(plc_info_table.req_plc_index).load(std::memory_order_acquire);
}
inline void set_req_plc_index(uint8_t idx) {
    std::atomic_ref<uint8_t>(plc_info_table.req_plc_index).store(idx, std::memory_order_release);
}
// Port state of a port kind (1 or 2); other kinds read as closed and are
// never written.
inline int32_t get_plc_port_state(int kind) {
    if (kind <= 0 || kind >= PLC_PORT_KINDS) return PLC_PORT_CLOSED;
    return std::atomic_ref<int32_t>(plc_info_table.status[kind]).load(std::memory_order_acquire);
}
inline void set_plc_port_state(int kind, int32_t state) {
    if (kind <= 0 || kind >= PLC_PORT_KINDS) return;
    std::atomic_ref<int32_t>(plc_info_table.status[kind]).store(state, std::memory_order_release);
}
// A station's "bytes arrived while idle" flag and descriptor.
inline int32_t get_plc_info_status(PLC_INFO_DATA* st) {
    return std::atomic_ref<int32_t>(st->status).load(std::memory_order_acquire);
}
inline void set_plc_info_status(PLC_INFO_DATA* st, int32_t v) {
    std::atomic_ref<int32_t>(st->status).store(v, std::memory_order_release);
}
inline int32_t get_plc_info_fd(PLC_INFO_DATA* st) {
    return std::atomic_ref<int32_t>(st->fd).load(std::memory_order_acquire);
}
inline void set_plc_info_fd(PLC_INFO_DATA* st, int32_t fd) {
    std::atomic_ref<int32_t>(st->fd).store(fd, std::memory_order_release);
}
#endif
