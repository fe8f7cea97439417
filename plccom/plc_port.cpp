// PLC port control: opening the port with the right settings, the
// automatic speed search, the in-use mark and the hand-over of the line from
// station to station through the station table.
#include <atomic>
#include <cerrno>
#include <ctime>

#include <semaphore.h>

#include "drivers/plc_driver.h"
#include "kernel/clock.h"
#include "kernel/message.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_ether.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_serial.h"
#include "plccom/port_frame.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

namespace {

// Position in the active driver's automatic speed list.
int last_idx = 0;
// The port is in use by an exchange.
BOOL plc_com_in_use = FALSE;

const SIO_PARAM* configured_speed() { return &machine_config.com_config.com_port.speed; }

// Speed codes 3, 5, 7, 8, 10; parity nibble 0 (none), 1 (odd), 2 (even).
bool is_valid_sio_param(const SIO_PARAM& p) {
    switch (p.baudrate) {
    case SIO_SPEED_9600:
    case SIO_SPEED_19200:
    case SIO_SPEED_38400:
    case SIO_SPEED_57600:
    case SIO_SPEED_115200:
        break;
    default:
        return false;
    }
    return (p.character & 0x0F) <= 2;
}

int open_serial_port() {
    if (!is_valid_sio_param(plc_speed)) return -1;
    sio0_init();
    return 0;
}

#if PANEL_HAS_ETHERNET

// Takes back answers that came after their request had given up, so that
// the next wait sees only the answer to its own request.
void drop_stale_answers() {
    while (sem_trywait(&plc_info_table.s_sem) == 0) {
    }
}

// Waits for a port thread's answer, at most plc_com_answer_wait_ms.
bool wait_port_answer() {
    const timespec deadline = clock_deadline(plc_com_answer_wait_ms);
    int rc;
    while ((rc = wait_sem_until(&plc_info_table.s_sem, deadline)) == EINTR) {
    }
    return rc == 0;
}

// A port thread that does not answer is reported; its port counts as
// closed, so that the next use opens it (and starts its thread) again.
int fail_no_answer(int kind, uint8_t idx) {
    put_message("%s(): port %d gave no answer for station %d", "change_plc_com", kind, idx);
    // Withdraw a start request the thread has not taken, so that it cannot
    // be taken later for a request that was never made.
    while (sem_trywait(&plc_info_table.r_sem[kind]) == 0) {
    }
    set_plc_port_state(kind, PLC_PORT_CLOSED);
    return -1;
}

#endif

}  // namespace

#if PANEL_HAS_ETHERNET
int plc_com_answer_wait_ms = 2000;
#endif

int attach_plc_com() {
    std::atomic_ref<BOOL>(plc_com_in_use).store(TRUE, std::memory_order_release);
    return 0;
}

int detach_plc_com() {
    std::atomic_ref<BOOL>(plc_com_in_use).store(FALSE, std::memory_order_release);
    return 0;
}

BOOL is_in_use_plc_com() { return std::atomic_ref<BOOL>(plc_com_in_use).load(std::memory_order_acquire); }

int init_plc_com() {
    attach_plc_com();
    plc_speed = *configured_speed();
    return 0;
}

const SIO_PARAM* get_next_baudrate() {
    if (machine_config.network_config.link_type & 0x01) return configured_speed();
    const PLC_DRIVER* drv = get_active_plc_driver();
    if (drv == nullptr || last_idx < 0 || last_idx >= PLC_DRV_SPEED_MAX ||
        drv->plc_speed[last_idx].baudrate == SIO_SPEED_END) {
        last_idx = 0;
        return configured_speed();
    }
    return &drv->plc_speed[last_idx++];
}

int retry_plc_connect() {
    plc_speed = *get_next_baudrate();
    open_plc_com();
    return 0;
}

#if PANEL_HAS_ETHERNET

int open_plc_com(int) {
    uint8_t idx = get_cur_plc_index();
    if (idx == PLC_INFO_NONE) idx = get_req_plc_index();
    switch (get_plc_info_port_kind(idx)) {
    case PLC_PORT_ETHER:
        ether_plc_init();
        return 0;
    case PLC_PORT_SERIAL:
        return open_serial_port();
    default:
        return -1;  // no station, or a station without driver slot
    }
}

int change_plc_com() {
    uint8_t req = get_req_plc_index();
    if (req == PLC_INFO_NONE) return 0;
    uint8_t cur = get_cur_plc_index();
    if (cur != PLC_INFO_NONE) {
        int cur_kind = get_plc_info_port_kind(cur);
        if (cur_kind != 0 && get_plc_port_state(cur_kind) == PLC_PORT_RUNNING) {
            if (cur == req) return 0;
            drop_stale_answers();
            set_plc_port_state(cur_kind, PLC_PORT_STOP);
            if (!wait_port_answer()) return fail_no_answer(cur_kind, cur);
            if (get_plc_port_state(cur_kind) != PLC_PORT_STOPPED) return -1;
        } else {
            PLC_INFO_DATA* st = get_plc_info(cur);
            if (st == nullptr || get_plc_info_fd(st) == -1) set_cur_plc_index(PLC_INFO_NONE);
        }
    }
    // A station without driver slot has no port kind to start; it never
    // indexes the model configuration.
    int kind = get_plc_info_port_kind(req);
    if (kind == 0) {
        put_message("%s(): req_index=%d, plc_num is INVALID", "change_plc_com", req);
        return -1;
    }
    if (get_plc_port_state(kind) == PLC_PORT_CLOSED && open_plc_com() == -1) return -1;
    drop_stale_answers();
    set_plc_port_state(kind, PLC_PORT_START);
    sem_post(&plc_info_table.r_sem[kind]);
    if (!wait_port_answer()) return fail_no_answer(kind, req);
    if (get_plc_port_state(kind) != PLC_PORT_RUNNING) return -1;
    change_plc_drv(get_plc_info_slot(req));
    return get_active_plc_driver() == nullptr ? -1 : 0;
}

int check_plc_com() {
    for (unsigned i = 0; i < static_cast<unsigned>(PLC_INFO_MAX); ++i) {
        if (get_plc_info_status(&plc_info_table.plc_info[i]) == 1) {
            set_req_plc_index(static_cast<uint8_t>(i));
            change_plc_com();
            break;
        }
    }
    return 0;
}

#else  // QV350: one serial port, no station table

int open_plc_com(int) { return open_serial_port(); }
int change_plc_com() { return 0; }
int check_plc_com() { return 0; }

#endif

void stop_plc_com() {
    sio0_shutdown();
#if PANEL_HAS_ETHERNET
    ether_plc_shutdown();
#endif
}
