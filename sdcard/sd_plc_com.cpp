// SD-PLC transport and work memory.
#include "sdcard/sd_plc_com.h"

#include <cstring>

#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plcutil/plcutil.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_denbun.h"
#include "sdcard/sd_plc_genemem.h"
#include "store/own_config.h"
#include "sysscreens/sysmenu.h"

#if PANEL_HAS_ETHERNET
#include "plccom/plc_info_table.h"
#include "store/machine_config.h"
#endif

// Carries one request and its reply at a time between the main loop and the PLC port, and manages
// the work memory this needs. init_sd_plc_mem_mng must register the memory before
// init_sd_plc_com_mng can allocate the three buffers. A request leaves through send_sd_plc_msg;
// sd_recv_proc then waits, copies the reply out and lets CheckPLCResponse judge it. The monitor
// path skips the allocator and places its buffers in general work memory.
WORK_MEM_LIST_MNG sd_plc_memlist_mng;

namespace {

// One entry for each region that init_sd_plc_mem_mng adds; a further region needs a larger array
// and count.
WORK_MEM_LIST sd_plc_mem_list[2];

uint8_t* sd_send_buf = nullptr;
uint8_t* sd_recv_buf = nullptr;
uint8_t* sd_decode_buf = nullptr;
// Length of the reply last copied out, cut to SD_PLC_MSG_MAX; a time-out sets it to 0.
uint16_t sd_recv_len = 0;

// Only the kind is cleared: the length belongs to the port thread's next
// publication.
void clear_sd_plc_received() { __atomic_store_n(&plc_received, PLC_RECEIVED_NONE, __ATOMIC_RELEASE); }

}  // namespace

uint32_t sd_plc_release_protect_timeout_ms() { return PANEL_MODEL == MODEL_QV350 ? 30000 : 11000; }

uint8_t* get_sd_plc_send_buf() { return sd_send_buf; }
uint8_t* get_sd_plc_recv_buf() { return sd_recv_buf; }
uint8_t* get_sd_plc_decode_buf() { return sd_decode_buf; }
uint16_t get_sd_plc_recv_len() { return sd_recv_len; }

void send_sd_plc_msg(const uint8_t* msg, uint16_t len) {
    // Must come before the send: a leftover mark would pass for the reply to this request, and
    // clearing later could wipe out a quick reply.
    clear_sd_plc_received();
    if (len == 0 || len > SD_PLC_MSG_MAX) return;  // a refused message: the wait times out
    std::memcpy(plc_send_buff, msg, len);
    plc_send_len = len;
#if PANEL_HAS_ETHERNET
    // A model_idx of 0 selects the serial PLC. The request is made before change_plc_com, and the
    // index read back after it picks the port.
    set_req_plc_index(select_plc.model_idx != 0 ? static_cast<uint8_t>(select_plc.plc_idx & 0xFF) : PLC_INFO_SERIAL);
    change_plc_com();
    uint8_t cur = get_cur_plc_index();
    const PLC_INFO_DATA* st = get_plc_info(cur);
    // Keeps plc_num within the model table that it indexes below. Nothing is sent on this path, so
    // the wait that follows runs into its time-out.
    if (st == nullptr || st->plc_num >= PLC_MODEL_SLOT_MAX) return;
    switch (machine_config.plc_model_config[st->plc_num].port) {
        case PLC_PORT_SERIAL: sio0_send(); break;
        case PLC_PORT_ETHER: ether_plc_send(cur); break;
        default: break;  // nothing sent; the wait ends in its time-out
    }
#else
    sio0_send();
#endif
}

BOOL is_sd_plc_received() {
    // Other kinds do not count as a reply and leave the wait running.
    uint8_t kind = plc_take_received();
    return kind == PLC_RECEIVED_ANSWER || kind == PLC_RECEIVED_CONTINUE ? TRUE : FALSE;
}

uint16_t Get_sd_plc_rcvmsg(uint8_t* buf) {
    plc_take_received();  // orders the length after the kind
    uint16_t len = plc_recv_len;
    // A reply longer than the receive buffer is cut; its block check is
    // then lost and the check refuses it.
    if (len > SD_PLC_MSG_MAX) len = SD_PLC_MSG_MAX;
    // Copied before the mark is cleared, so the mark stands for as long as the shared buffer is
    // being read.
    std::memcpy(buf, is_zb7_mode ? plc_recv_buff_4K : plc_recv_buff, len);
    clear_sd_plc_received();
    sd_recv_len = len;
    return len;
}

uint8_t sd_recv_waitandcopy(uint8_t* buf, uint32_t ms) {
    const TIMER_COUNT start = read_timer_clock();
    while (!is_sd_plc_received()) {
        // The difference is cast back to TIMER_COUNT so that the elapsed time stays right when the
        // counter wraps during the wait.
        if (static_cast<TIMER_COUNT>(read_timer_clock() - start) >= ms) {
            sd_recv_len = 0;
            // Set here because no reply exists from which an error code could be taken; buf is
            // left as it was.
            sd_plc_errorcode = SD_PLC_NO_REPLY;
            return SD_PLC_NO_REPLY;
        }
        sleep_to_next_ms();
    }
    Get_sd_plc_rcvmsg(buf);
    return SD_PLC_OK;
}

uint8_t sd_recv_proc(uint8_t* buf, uint32_t ms) {
    uint8_t r = sd_recv_waitandcopy(buf, ms);
    if (r != SD_PLC_OK) return r;
    return CheckPLCResponse(buf, sd_recv_len);
}

uint8_t sd_recv_register(uint8_t* buf, uint32_t ms) { return sd_recv_proc(buf, ms); }

uint8_t moni_recv_proc(uint8_t** out, uint16_t* len) {
    // Neither waits nor clears the received mark, so it must be called once a reply is there. out
    // and len are written only when the check passes.
    uint16_t n = plc_recv_len;
    if (n > SD_PLC_MSG_MAX) n = SD_PLC_MSG_MAX;
    std::memcpy(sd_recv_buf, is_zb7_mode ? plc_recv_buff_4K : plc_recv_buff, n);
    sd_recv_len = n;
    uint8_t r = CheckPLCResponse(sd_recv_buf, n);
    if (r != SD_PLC_OK) return r;
    *out = sd_recv_buf;
    *len = n;
    return SD_PLC_OK;
}

STATUS init_sd_plc_com_mng() {
    sd_send_buf = static_cast<uint8_t*>(sd_plc_mem_alloc(SD_PLC_MSG_MAX));
    sd_recv_buf = static_cast<uint8_t*>(sd_plc_mem_alloc(SD_PLC_MSG_MAX));
    sd_decode_buf = static_cast<uint8_t*>(sd_plc_mem_alloc(SD_PLC_DECODE_BUF_SIZE));
    sd_recv_len = 0;
    // All three allocations are tried first and judged together; a single null gives NG.
    return sd_send_buf != nullptr && sd_recv_buf != nullptr && sd_decode_buf != nullptr ? OK : NG;
}

STATUS init_sd_plc_com_mng_monitor() {
    auto* area = static_cast<uint8_t*>(get_mmap_address(MMAP_ID_GENERAL_WORK));
    // The layout is the status record, the send buffer, the receive buffer and the decode buffer,
    // in that order. This sum must match the offsets below, which leave the head free for the
    // record.
    const int32_t need = static_cast<int32_t>(sizeof(PLC_STATUS)) + 2 * SD_PLC_MSG_MAX + SD_PLC_DECODE_BUF_SIZE;
    if (area == nullptr || get_mmap_length(MMAP_ID_GENERAL_WORK) < need) return NG;
    sd_send_buf = area + sizeof(PLC_STATUS);
    sd_recv_buf = sd_send_buf + SD_PLC_MSG_MAX;
    sd_decode_buf = sd_recv_buf + SD_PLC_MSG_MAX;
    sd_recv_len = 0;
    return OK;
}

STATUS init_sd_plc_com_monitor() { return OK; }

STATUS init_sd_plc_mem_mng() {
    new_work_mem_list(&sd_plc_memlist_mng, sd_plc_mem_list, 2);
    void* area6 = get_mmap_address(MMAP_ID_SHARED_WORK);
    // A missing or short area is passed over and the result is still OK; allocations then have
    // only the sound buffer to draw on and may return null sooner.
    if (area6 != nullptr && get_mmap_length(MMAP_ID_SHARED_WORK) >= static_cast<int32_t>(SD_PLC_AREA6_BYTES)) {
        addlist_work_mem(&sd_plc_memlist_mng, area6, SD_PLC_AREA6_BYTES);
    }
    // Stops the build if the length registered below no longer matches the real buffer.
    static_assert(SOUND_DATA_BUF_SIZE == SD_PLC_SOUND_BUF_BYTES);
    addlist_work_mem(&sd_plc_memlist_mng, sound_data_buf, SD_PLC_SOUND_BUF_BYTES);
    return OK;
}

void* sd_plc_mem_alloc(uint32_t size) { return work_mem_alloc(&sd_plc_memlist_mng, size); }

void* sd_plc_mem_alloc_record(uint32_t size) {
    constexpr uintptr_t align = 8;
    // Seven spare bytes leave room to move up to the next multiple of 8. An address with remainder
    // 3 skips 5; with remainder 0 the outer modulo turns 8 into 0.
    auto* p = static_cast<uint8_t*>(sd_plc_mem_alloc(size + align - 1));
    if (p == nullptr) return nullptr;
    const uintptr_t skip = (align - reinterpret_cast<uintptr_t>(p) % align) % align;
    return p + skip;
}

void* sd_plc_mem_alloc_special(uint32_t* size) {
    DWORD n = 0;
    void* p = work_mem_alloc_special(&sd_plc_memlist_mng, &n);
    *size = n;
    return p;
}

STATUS init_sd_plc_common_modules() { return init_sd_plc_mem_mng(); }

STATUS init_sd_plc_com_modules() {
    // Stops at the first failure and returns its status. The work memory must already be set up by
    // init_sd_plc_common_modules, since the buffers are allocated from it.
    STATUS st = init_sd_plc_connect_mng();
    if (st == OK) st = init_sd_plc_com_mng();
    if (st == OK) st = init_sd_plc_genemem_info();
    return st;
}
