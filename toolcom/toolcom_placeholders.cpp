// PLACEHOLDERS of the PC-tool link and slave protocols; they do nothing and
// go away when the real code lands.
#include "kernel/screen_links.h"
#include "plcutil/plcutil.h"
#include "toolcom/toolcom.h"

STATUS init_write_firmware() { return OK; }
STATUS init_memcom() { return OK; }
BOOL is_communicating_through() { return FALSE; }
int process_modbus_rtu_com() { return 0; }
// PLACEHOLDER (through mode): a PLC-protocol frame from the tool port is
// dropped unanswered; no multi-panel exchange runs.
void init_tool_through() {}
int through_plc() {
    uint8_t kind = tool_take_received();
    if (kind >= 2 && kind <= 4) tool_release_frame();
    return 0;
}
int is_multi_through_timeup() { return 0; }
int check_memcom_send() { return 0; }
// PLACEHOLDERS of PC-tool link services that other work builds; each goes
// away when the real code lands. None of this is the feature.
#include "kernel/device_links.h"

BOOL is_exist_plc_driver_file(WORD) { return FALSE; }
// PLACEHOLDER (general-output messages): empty.
#ifndef PLC_IFACE_OLD
int16_t make_gen_write_message(const WRITE_DEVICE_V1_2*, uint8_t* text) {
#else
int16_t make_gen_write_message(const WRITE_DEVICE*, uint8_t* text) {
#endif
    text[0] = 0;
    return 0;
}
// PLACEHOLDER (pass-through and general protocol): no pass-through, no reply path.
THROUGH_STAT through_run_mode = THROUGH_MODE_NONE;
int set_memcom_send_msg(const uint8_t*, int) { return -1; }
int add_memcom_send_msg(const uint8_t*, int) { return -1; }

// PLACEHOLDER wiring of the multi-panel link until the general-protocol
// receiver lands: a whole "TCP" token for this panel with a good block check
// goes to the token receiver and its answer onto the PLC port; every other
// general-protocol request is dropped unanswered.
#include <cstring>

#include "plccom/link_ctrl.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/port_frame.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

int process_qvmem_com(int port) {
    if (port != 0) {
        // A request from the tool port is dropped unanswered.
        tool_release_frame();
        return 0;
    }
    uint8_t req[TOKEN_LEN];
    const unsigned len = __atomic_load_n(&plc_recv_len, __ATOMIC_ACQUIRE);
    // The frame lies where the active driver framed it (the ZB7 link
    // plug-in frames into the large buffer).
    const uint8_t* frame = port_recv_buffer();
    const bool token = (machine_config.network_config.link_type & 0x01) != 0 && len >= TOKEN_LEN &&
                       std::memcmp(frame + 3, "TCP", 3) == 0;
    if (token) std::memcpy(req, frame, TOKEN_LEN);
    clear_plc_recv();
    if (!token) return 0;
    const uint8_t got[2] = {req[44], req[45]};
    strcat_bcc(req, 44);
    if (std::memcmp(got, req + 44, 2) != 0) return 0;
    uint8_t res[TOKEN_RES_LEN];
    const int n = token_recv_process(res, req, TOKEN_LEN);
    if (n > 0) {
        __atomic_store_n(&plc_receive_start, 0, __ATOMIC_RELAXED);
        set_plc_send_msg(res, n);
        clear_plc_send();
        if (token_mode == TOKEN_RESPONSING) token_mode = TOKEN_INVALID;
    }
    return 0;
}
