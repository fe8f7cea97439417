// The general-purpose "?" protocol engine and its reply paths (see
// memcom.h): checks, dispatch, error replies, the no-reply rules, the
// PLC-port reply with its turnaround wait, and the send functions every
// telegram of the general serial PLC models goes through.
#include "toolcom/memcom.h"

#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "plccom/link_token.h"
#include "plccom/plc_com.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/port_frame.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "toolcom/tool_frame.h"
#include "toolcom/tool_port.h"
#include "toolcom/toolcom.h"

#ifndef PLC_IFACE_OLD
#include "plccom/plc_info_table.h"
#endif

uint16_t memcom_set = 0;
uint32_t memcom_timer_id = 0;

namespace {

// The fourteen commands of the protocol.
constexpr const char* kCommands[] = {"WDR", "SRR", "PRR", "WRR", "WDW", "BDW", "DDW",
                                     "SDW", "WRW", "BRW", "DRW", "SRW", "WMW", "WMR"};

bool link_on() { return (machine_config.network_config.link_type & 0x01) != 0; }

bool is_link_token(const uint8_t* req) { return link_on() && std::memcmp(req + 3, "TCP", 3) == 0; }

int hex_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Sends plc_send_buff on the port of the current station.
void send_plc_buffer() {
#ifndef PLC_IFACE_OLD
    switch (get_cur_port_kind()) {
    case PLC_PORT_SERIAL: sio0_send(); break;
#if PANEL_HAS_ETHERNET
    case PLC_PORT_ETHER: ether_plc_send(get_cur_plc_index()); break;
#endif
    default:
        // No port can carry it: drop it rather than keep the line blocked.
        plc_rcv_processing = 0;
        break;
    }
#else
    sio0_send();
#endif
}

// The PLC model whose successful writes are not answered.
uint8_t current_plc_model() { return get_cur_plc_model(); }

// Checks, dispatch and the reply of one request; 0 for none.
int build_reply(uint8_t* res, const uint8_t* req, int len) {
    // A frame too short for its fixed fields would read them from stale
    // buffer bytes.
    if (len < MEM_MIN_LEN) {
        if (len < 3) return 0;  // not even a unit to echo
        uint8_t head[MEM_HEADER_LEN] = {'?', req[1], req[2], ' ', ' ', ' '};
        return make_error_response(res, head, MEMERR_DATA);
    }
    if (!is_valid_memcom_message(req, len)) return make_error_response(res, req, MEMERR_BCC);
    // The link token carries its own status and version characters, which
    // need not be hexadecimal digits; the token routine checks them.
    if (!is_link_token(req) && !is_valid_char(req, len)) return make_error_response(res, req, MEMERR_DATA);
    if (!is_supported_comm(req)) return make_error_response(res, req, MEMERR_COMMAND);
    return serve_memcom_request(res, req, len);
}

// The no-reply rules: unit "FF", and a successful write of model 25 on the
// PLC port.
bool no_reply(const uint8_t* req, int len, const uint8_t* res, int res_len, bool plc_port) {
    if (len >= 3 && req[1] == 'F' && req[2] == 'F') return true;
    if (res_len <= 0) return true;
    if (plc_port && current_plc_model() == 25 && len >= MEM_HEADER_LEN && req[5] == 'W' &&
        !(res_len >= 4 && res[3] == MEM_NAK))
        return true;
    return false;
}

}  // namespace

void raise_slave_error(int code) {
    err_code_table[ERR_CLASS_SLAVE] = static_cast<errcd_t>(code);
    raise_various_error(ERR_CLASS_SLAVE);
}

STATUS init_memcom() {
    memcom_timer_id = 0;
    return clear_memcom_send();
}

STATUS clear_memcom_send() {
    if (memcom_timer_id != 0) kill_timer(static_cast<TIMER_ID>(memcom_timer_id));
    memcom_timer_id = 0;
    memcom_set = 0;
    return OK;
}

void start_memcom_timer() {
    memcom_timer_id = 0;
    if (link_on()) return;
    const uint16_t w = machine_config.com_config.rs485.wait_msec;
    if (w == 0) return;
    const TIMER_ID id = start_expire_timer(TIMER_ONESHOT, static_cast<TIMER_COUNT>(w) + 1);
    // Without a free timer the reply goes on the next pass, unwaited.
    memcom_timer_id = id > 0 ? static_cast<uint32_t>(id) : 0;
}

BOOL is_ready_memcom_send() {
    if (active_port_driver() == nullptr) return FALSE;
    if (memcom_timer_id != 0) {
        if (!is_expired_timer(static_cast<TIMER_ID>(memcom_timer_id))) return FALSE;
        memcom_timer_id = 0;
    }
    return memcom_set != 0 ? TRUE : FALSE;
}

int make_error_response(uint8_t* res, const uint8_t* req, int code) {
    static constexpr char hex[] = "0123456789ABCDEF";
    res[0] = req[0];
    res[1] = req[1];
    res[2] = req[2];
    res[3] = MEM_NAK;
    res[4] = static_cast<uint8_t>(hex[(code >> 4) & 0x0F]);
    res[5] = static_cast<uint8_t>(hex[code & 0x0F]);
    strcat_bcc(res, MEM_HEADER_LEN);
    res[8] = '\r';
    if (!(machine_info.run_mode == RUNMODE_SET_SHUKKA && code == MEMERR_PROTECTED)) raise_slave_error(code);
    return MEM_MIN_LEN;
}

int get_msg_bcc(const uint8_t* msg, int pos) {
    const int hi = hex_digit(msg[pos]);
    const int lo = hex_digit(msg[pos + 1]);
    if (hi < 0 || lo < 0) return -1;
    return hi * 16 + lo;
}

BOOL is_valid_memcom_message(const uint8_t* msg, int len) {
    if (len < MEM_MIN_LEN) return FALSE;
    const int pos = len - 3;
    if (msg[pos] == '*' && msg[pos + 1] == '*') return TRUE;
    const int got = get_msg_bcc(msg, pos);
    return got >= 0 && got == calc_bcc(msg, pos) ? TRUE : FALSE;
}

BOOL is_valid_char(const uint8_t* recv_buff, int recv_len) {
    for (int i = MEM_HEADER_LEN; i < recv_len - 3; ++i)
        if (hex_digit(recv_buff[i]) < 0) return FALSE;
    return TRUE;
}

BOOL is_supported_comm(const uint8_t* recv_buff) {
    for (const char* c : kCommands)
        if (std::memcmp(recv_buff + 3, c, 3) == 0) return TRUE;
    return link_on() && std::memcmp(recv_buff + 3, "TCP", 3) == 0 ? TRUE : FALSE;
}

int serve_memcom_request(uint8_t* res, const uint8_t* req, int len) {
    switch (req[5]) {
    case 'R': return qvmem_read_process(res, req, len);
    case 'W': return qvmem_write_process(res, req, len);
    default: break;
    }
    // The multi-panel link token: only a whole token is handed on.
    if (len < TOKEN_LEN) return 0;
    uint8_t token[TOKEN_LEN];
    std::memcpy(token, req, TOKEN_LEN);
    const int n = token_recv_process(res, token, TOKEN_LEN);
    if (n <= 0) return 0;
    __atomic_store_n(&plc_receive_start, uint8_t{0}, __ATOMIC_RELAXED);
    return n;
}

int process_qvmem_com(int port) {
    if (port == 1 && machine_info.run_mode == RUNMODE_TRANSFER && tool_take_received() == TOOL_KIND_GENERAL)
        clear_plc_recv();
    const bool plc_port = port == 0 && plc_take_received() == 6;
    // A waiting PLC-port reply holds plc_send_buff. A tool-port request
    // builds its reply apart and is served at once: left waiting, the
    // transfer-mode loop would offer it again without end.
    if (plc_port && plc_rcv_processing != 0) return -1;
    if (plc_port) {
        if (link_on() && machine_info.run_mode >= RUNMODE_SYSMENU && machine_info.run_mode <= RUNMODE_SET_SHUKKA &&
            is_disable_send_plc_setting())
            return -1;
    } else if (tool_take_received() != TOOL_KIND_GENERAL) {
        return 0;
    }

    if (plc_port) {
        const uint8_t* req = port_recv_buffer();
        const int cap = req == plc_recv_buff ? PLC_RECV_BUFF_SIZE : PLC_RECV_BUFF_4K_SIZE;
        int len = __atomic_load_n(&plc_recv_len, __ATOMIC_ACQUIRE);
        if (len > cap) len = cap;
        uint8_t* res = plc_send_buff;
        int res_len = 0;
        const uint8_t err = plc_recv_error;
        if ((err & 0x1C) != 0) {
            err_code_table[ERR_CLASS_SLAVE] = get_plc_recv_errcode();
            raise_various_error(ERR_CLASS_SLAVE);
            clear_plc_recv();
            return 0;
        }
        if ((err & 0x01) != 0 && len >= 3) {
            res_len = make_error_response(res, req, MEMERR_RECEIVE);
        } else {
            res_len = build_reply(res, req, len);
        }
        if (no_reply(req, len, res, res_len, true)) {
            clear_plc_recv();
            return 0;
        }
        plc_rcv_processing = 1;
        plc_send_len = static_cast<uint16_t>(res_len);
        start_memcom_timer();
        memcom_set = 1;
        // The token's answer has no turnaround wait: it leaves at once, so
        // the link passes the token on without a main-loop pass between.
        if (is_link_token(req) && res_len > 0 && res[3] != MEM_NAK) check_memcom_send();
        return 0;
    }

    // The tool port: answered at once; the request leaves no state.
    const uint8_t tport = __atomic_load_n(&tool_input_port, __ATOMIC_RELAXED);
    uint32_t len32 = __atomic_load_n(&tool_recv_len, __ATOMIC_ACQUIRE);
    if (len32 > TOOL_BUFF_SIZE) len32 = TOOL_BUFF_SIZE;
    const int len = static_cast<int>(len32);
    // Built apart from tool_send_buff: a reply never overlaps a frame the
    // other end still writes.
    static uint8_t res[TOOL_BUFF_SIZE];
    int res_len;
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        if ((plc_recv_error & 0x1C) != 0) {
            err_code_table[ERR_CLASS_SLAVE] = get_plc_recv_errcode();
            raise_various_error(ERR_CLASS_SLAVE);
            tool_release_frame();
            return 0;
        }
    }
    if (PANEL_MODEL == MODEL_QV350 && (plc_recv_error & 0x01) != 0 && len >= 3) {
        res_len = make_error_response(res, tool_recv_buff, MEMERR_RECEIVE);
    } else {
        res_len = build_reply(res, tool_recv_buff, len);
    }
    if (!no_reply(tool_recv_buff, len, res, res_len, false)) {
        std::memcpy(tool_send_buff, res, static_cast<size_t>(res_len));
        tool_send_len = static_cast<uint32_t>(res_len);
#if PANEL_HAS_ETHERNET
        if (tport == 2) {
            ether_send();
        } else {
            usb_send();
        }
#else
        (void)tport;
        usb_send();
#endif
    }
    tool_release_frame();
    return 0;
}

int check_memcom_send() {
    if (!is_ready_memcom_send()) return -1;
    // The served request is cleared before its answer leaves: a master
    // sends its next request as soon as the answer is in, and the port
    // thread may have taken it before a clear that came after the send.
    __atomic_store_n(&plc_receive_start, uint8_t{0}, __ATOMIC_RELAXED);
    clear_plc_recv();
    send_plc_buffer();
    clear_memcom_send();
    if (token_mode == TOKEN_RESPONSING) token_mode = TOKEN_INVALID;
    return 0;
}

int set_memcom_send_msg(const uint8_t* buff, int len) {
    if (buff == nullptr || len < 0 || len > PLC_SEND_BUFF_SIZE) return -1;
    std::memcpy(plc_send_buff, buff, static_cast<size_t>(len));
    plc_send_len = static_cast<uint16_t>(len);
    plc_rcv_processing = 1;
    send_plc_buffer();
    plc_sent = 1;
    return 0;
}

int add_memcom_send_msg(const uint8_t* buff, int len) {
    if (buff == nullptr || len < 0) return 0;
    if (static_cast<int>(plc_send_len) + len <= PLC_SEND_BUFF_SIZE) {
        std::memcpy(plc_send_buff + plc_send_len, buff, static_cast<size_t>(len));
        plc_send_len = static_cast<uint16_t>(plc_send_len + len);
        plc_sent = 1;
    }
    return 0;
}
