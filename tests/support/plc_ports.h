// Setting the PLC side of the panel back to its start between tests: the
// loaded driver plug-ins, the Ethernet station table and its semaphores, and
// the stations of driver slot 1 a test configures.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <semaphore.h>

#include <cstdint>

#include "drivers/plc_driver.h"
#include "kernel/model.h"
#include "plccom/plc_drv.h"
#include "plcutil/plcutil.h"

#if PANEL_HAS_ETHERNET
#include "plccom/plc_info_table.h"
#include "store/machine_config.h"
#endif

// Unloads every driver plug-in and forgets the active one.
inline void unload_all_drivers() {
    for (int i = 0; i < PLC_DRV_SLOTS; ++i) {
        if (dl_handle[i] != nullptr) dlclose(dl_handle[i]);
        dl_handle[i] = nullptr;
        plc_driver_info[i] = nullptr;
    }
    plc_drv_idx = 0;
    is_zb7_mode = FALSE;
    is_device_table_new = FALSE;
}

// Takes every pending post of a semaphore.
inline void drain_semaphore(sem_t* s) {
    while (sem_trywait(s) == 0) {
    }
}

#if PANEL_HAS_ETHERNET
// An IPv4 address in host order.
inline uint32_t ip(int a, int b, int c, int d) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(b) << 16 | static_cast<uint32_t>(c) << 8 |
           static_cast<uint32_t>(d);
}

// The station table and the Ethernet port as at start-up: no station
// configured, none selected or requested, every port closed, no pending
// hand-over and no connection. NG when the table could not be built.
inline STATUS reset_station_table() {
    machine_config.plc_station_config.info_cnt = 0;
    if (init_plc_info_table() != OK) return NG;
    set_cur_plc_index(PLC_INFO_NONE);
    set_req_plc_index(PLC_INFO_NONE);
    for (int k = 0; k < PLC_PORT_KINDS; ++k) plc_info_table.status[k] = PLC_PORT_CLOSED;
    drain_semaphore(&plc_info_table.s_sem);
    for (auto& s : plc_info_table.r_sem) drain_semaphore(&s);
    for (auto& st : plc_info_table.plc_info) {
        st.fd = -1;
        st.status = 0;
    }
    return OK;
}

// Configures a station of driver slot 1 (unit 01 both ways) and rebuilds
// the station table.
inline void add_station(uint16_t idx, uint8_t method, uint32_t addr, uint16_t port) {
    auto& cfg = machine_config.plc_station_config;
    PLC_STA_INFO& s = cfg.plc_sta_info[cfg.info_cnt++];
    s = PLC_STA_INFO{};
    s.info_idx = idx;
    s.model_idx = 1;
    s.dst_unit = 1;
    s.src_unit = 1;
    s.method = method;
    s.ipaddr.ipv4_addr = addr;
    s.port_no = port;
    ASSERT_EQ(init_plc_info_table(), OK);
}
#endif
