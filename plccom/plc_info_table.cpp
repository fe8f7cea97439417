// The station table the PLC port, the send side and the plug-ins share.
#include "plccom/plc_info_table.h"

#ifndef PLC_IFACE_OLD
#include <arpa/inet.h>

#include <cstring>

#include "kernel/endian.h"
#include "store/machine_config.h"

extern "C" {
PLC_INFO_TABLE plc_info_table{};
}

namespace {

// Set only once both semaphore loops and the state setup have succeeded, so a later call cannot
// reset a semaphore or forget an open descriptor.
bool table_initialised = false;

// Leaves fd and status alone, because a refresh of the configuration must not lose a socket that
// is still open. Slot 255 makes get_plc_info_port_kind return 0.
void clear_station_config(PLC_INFO_DATA* st) {
    st->plc_num = 255;
    st->src_unit = 0;
    st->dst_unit = 0;
    st->method = 0;
    std::memset(st->ipaddr, 0, sizeof(st->ipaddr));
    st->port_no = 0;
    std::memset(&st->dst_sock, 0, sizeof(st->dst_sock));
}

void fill_dst_sock(PLC_INFO_DATA* st) {
    std::memset(&st->dst_sock, 0, sizeof(st->dst_sock));
    st->dst_sock.sin_family = AF_INET;
    std::memcpy(&st->dst_sock.sin_addr, st->ipaddr, 4);  // most significant byte first: network order
    st->dst_sock.sin_port = htons(st->port_no);
}

void copy_station(const PLC_STA_INFO& sta) {
    PLC_INFO_DATA* st = get_plc_info(sta.info_idx);
    if (st == nullptr) return;  // an index out of range is no station
    // A model index past the last slot becomes 255, so the station counts as having no driver and
    // never indexes port[].
    st->plc_num = sta.model_idx < PLC_MODEL_SLOT_MAX ? sta.model_idx : 255;
    st->dst_unit = sta.dst_unit;
    st->src_unit = sta.src_unit;
    st->method = sta.method;
    st->port_no = sta.port_no;
    if (sta.method == PLC_METHOD_TCP || sta.method == PLC_METHOD_UDP) {
        std::memset(st->ipaddr, 0, sizeof(st->ipaddr));
        // Address 0xC0A8000A is stored as the bytes 192, 168, 0, 10, which fill_dst_sock can copy
        // unchanged.
        put_be32(st->ipaddr, sta.ipaddr.ipv4_addr);
    } else {
        std::memcpy(st->ipaddr, sta.ipaddr.ipv6_addr, sizeof(st->ipaddr));
    }
    fill_dst_sock(st);
}

}  // namespace

STATUS init_plc_info_table() {
    if (!table_initialised) {
        set_cur_plc_index(PLC_INFO_NONE);
        set_req_plc_index(PLC_INFO_NONE);
        if (sem_init(&plc_info_table.s_sem, 0, 0) != 0) return NG;
        for (auto& s : plc_info_table.r_sem) {
            if (sem_init(&s, 0, 0) != 0) return NG;
        }
        // Written directly because set_plc_port_state ignores kind 0.
        for (int k = 0; k < PLC_PORT_KINDS; ++k) plc_info_table.status[k] = PLC_PORT_CLOSED;
        for (auto& st : plc_info_table.plc_info) {
            set_plc_info_fd(&st, -1);
            set_plc_info_status(&st, 0);
        }
        table_initialised = true;
    }
    std::lock_guard<std::mutex> hold(machine_config_lock);
    // Clearing every record first keeps a station that was dropped from the configuration from
    // surviving a refresh.
    for (auto& st : plc_info_table.plc_info) clear_station_config(&st);
    const PLC_STATION_CONFIG& cfg = machine_config.plc_station_config;
    int count = cfg.info_cnt <= PLC_STATION_MAX ? cfg.info_cnt : PLC_STATION_MAX;
    for (int i = 0; i < count; ++i) copy_station(cfg.plc_sta_info[i]);
    // Set after the copy loop, so these values win over a configured entry with index 64.
    PLC_INFO_DATA* serial = &plc_info_table.plc_info[PLC_INFO_SERIAL];
    serial->plc_num = 0;
    serial->dst_unit = 0;
    serial->src_unit = machine_config.com_config.com_port.src_unit;
    for (int slot = 0; slot < PLC_MODEL_SLOT_MAX; ++slot) plc_info_table.port[slot] = machine_config.plc_model_config[slot].port;
    return OK;
}

int get_cur_plc_port_kind() {
    // The mutex is not recursive: a caller must not already hold machine_config_lock.
    std::lock_guard<std::mutex> hold(machine_config_lock);
    return get_plc_info_port_kind(get_cur_plc_index());
}
#endif
