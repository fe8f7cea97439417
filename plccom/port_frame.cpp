#include "plccom/port_frame.h"

#include <atomic>

#include "kernel/main_wake.h"
#include "plccom/plc_drv.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

const PLC_DRIVER* active_port_driver() {
    int idx = std::atomic_ref<int>(plc_drv_idx).load(std::memory_order_acquire);
    if (idx < 0 || idx >= PLC_DRV_SLOTS) return nullptr;
    return std::atomic_ref<const PLC_DRIVER*>(plc_driver_info[idx]).load(std::memory_order_acquire);
}

void select_port_recv_buffer(PLC_PACKET* p) {
    const PLC_DRIVER* drv = active_port_driver();
    if (drv != nullptr && drv->use_4k_buf == 1) {
        std::atomic_ref<uint8_t*>(p->recv_buf).store(plc_recv_buff_4K, std::memory_order_release);
        std::atomic_ref<uint32_t>(p->recv_buf_size).store(PLC_RECV_BUFF_4K_SIZE, std::memory_order_release);
    } else {
        std::atomic_ref<uint32_t>(p->recv_buf_size).store(PLC_RECV_BUFF_SIZE, std::memory_order_release);
        std::atomic_ref<uint8_t*>(p->recv_buf).store(plc_recv_buff, std::memory_order_release);
    }
}

const uint8_t* port_recv_buffer() {
    const PLC_DRIVER* drv = active_port_driver();
    return drv != nullptr && drv->use_4k_buf == 1 ? plc_recv_buff_4K : plc_recv_buff;
}

void publish_port_frame(const PLC_PACKET* p) {
    if (p->received == PLC_RECEIVED_NONE) {
        // A frame without a kind (link traffic between other units, a '?'
        // frame for another unit, the end of a bit write) is no answer: it
        // must not replace or wipe one the main loop has not taken yet.
        // Only its link class bits are added for the link's receive side.
        if (p->plc_receive_start != 0) __atomic_fetch_or(&plc_receive_start, p->plc_receive_start, __ATOMIC_RELAXED);
        return;
    }
    __atomic_store_n(&general_port, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&plc_receive_start, p->plc_receive_start, __ATOMIC_RELAXED);
    plc_publish_received(static_cast<uint16_t>(p->recv_len & 0xFFFF), p->received);
}

void run_port_timer(int fd, PLC_PACKET* p) {
    auto f = plc_drv_slot<PLC_TIMER_FUNC>(active_port_driver(), DRV_PLC_DRV_TIMER);
    if (f == nullptr) return;
    // The packet still holds the kind of the last frame the thread
    // published, which the main loop may have taken already.
    uint8_t before = p->received;
    f(fd, p);
    if (p->received == before || p->received == 0) return;
    publish_port_frame(p);
    // The driver's timer ended an exchange: the main loop takes it at once.
    wake_main_loop();
}

bool may_drop_stale_input() { return (machine_config.network_config.link_type & 0x01) == 0; }

void drop_stale_frame(PLC_PACKET* p) {
    p->recv_cnt = 0;
    p->mode = 0;
    uint8_t answer = PLC_RECEIVED_ANSWER;
    __atomic_compare_exchange_n(&plc_received, &answer, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}
