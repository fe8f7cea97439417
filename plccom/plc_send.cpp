// Send scheduler of the PLC line.
#include "plccom/plc_send.h"
#include "plccom/index_refdev.h"

#include <cstring>
#include <string>

#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/timer_mng.h"
#include "logging/data_logging.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_com.h"
#include "plccom/plc_info_table.h"
#include "plccom/station_error.h"
#include "plccom/plc_recv.h"
#include "plccom/read_cycle.h"
#include "plccom/read_denbun.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "recipe/plc_file.h"
#include "sdcard/sd_drv.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/toolcom.h"

BOOL plc_send_waitting = FALSE;

namespace {

TIMER_ID plc_wait_timer_id = 0;
BOOL is_read_denbun = FALSE;
DENBUN_MSG req_msg{};
BOOL req_made = FALSE;

// The request that timed out and the station it went to, while its late
// answers may still come (late_timer_id runs until then; 0: none owed).
std::string late_request;
uint16_t late_station = 0;
TIMER_ID late_timer_id = 0;
TIMER_COUNT late_window_ms = 0;

uint16_t send_station() {
#ifndef PLC_IFACE_OLD
    return static_cast<uint16_t>((get_send_model_index() << 8) ^ get_send_plc_index());
#else
    return get_send_unit_num();
#endif
}

std::string text_of(const DENBUN_MSG& m) {
    return m.msg == nullptr || m.len <= 0 ? std::string() : std::string(reinterpret_cast<const char*>(m.msg), size_t(m.len));
}

void forget_late_request() {
    if (late_timer_id != 0) kill_timer(late_timer_id);
    late_timer_id = 0;
    late_request.clear();
}

void start_late_window() {
    if (late_timer_id != 0) kill_timer(late_timer_id);
    late_timer_id = 0;
    if (late_window_ms == 0) return;
    const TIMER_ID id = start_expire_timer(TIMER_ONESHOT, late_window_ms);
    late_timer_id = id > 0 ? id : 0;
}

// True while the chosen request must wait: another request to the station
// whose timed-out request may still be answered.
bool waits_for_late_answer() {
    if (late_timer_id == 0) return false;
    if (is_expired_timer(late_timer_id)) {
        late_timer_id = 0;
        forget_late_request();
        return false;
    }
    return send_station() == late_station && text_of(req_msg) != late_request;
}

bool link_configured() { return (machine_config.network_config.link_type & 0x01) != 0; }

bool is_menu_run_mode(RUN_MODE m) {
    return m == RUNMODE_SYSMENU || m == RUNMODE_SET_SHUKKA || m == RUNMODE_SD_MENU || m == RUNMODE_SET_ENV;
}

// This panel's own bit in the first link control word (the link's members).
bool own_link_bit() { return plc_str_sending < 32 && ((link_ctrl_value[0] >> plc_str_sending) & 1u) != 0; }

// The link-area read: advances the cycle when no cyclic read is in progress.
void take_link_read() {
    if (rdden_max == 0 || !rdden_ing) next_read_denbun();
    get_read_request(&req_msg);
}

// The request of the oldest queued write. A write its driver refuses is
// dropped with its error (create_write_denbun) and the scheduler goes on
// with the rest of its choice, so the read cycle never stops behind it;
// the next queued write is taken on the next call.
bool take_write_request() {
    if (wrden_ing == 0 && create_write_denbun() != OK) return false;
    return get_write_request(&req_msg) == OK;
}

enum Choice { CHOSEN, NOTHING, BLOCKED };

Choice choose_request(bool no_read_in_flight) {
    bool chosen = false;
    if (token_mode == TOKEN_CREATED) {
        if (linking_writing) {
            linking_writing = FALSE;
        } else {
            get_token_message(&req_msg);
            token_mode = TOKEN_SENDING;
            chosen = true;
        }
    }
    if (chosen) return CHOSEN;
    if (through_run_mode == THROUGH_MODE_TOKEN) return BLOCKED;
    if (link_configured() && !own_link_bit()) {
        if (!link_reading) return BLOCKED;
        take_link_read();
        return CHOSEN;
    }
    if (wrden_max != 0 && (machine_info.plc_error || machine_info.err_retry_cnt != 0)) {
        get_write_request(&req_msg);
    } else if (is_exist_read_recipe()) {
        next_read_recipe_denbun();
        get_read_recipe_denbun(&req_msg);
    } else if (is_exist_refer_device()) {
        if (rdden_max == 0 || !rdden_ing) find_refer_denbun();
        get_read_request(&req_msg);
    } else if (machine_info.run_mode > RUNMODE_CHECK_NETWORK && is_exist_write_device() && no_read_in_flight &&
               take_write_request()) {
        // req_msg holds the write
    } else if (link_reading) {
        take_link_read();
    } else if (data_log_rdden_max != 0) {
        if (data_log_rdden_ing == 0) next_data_logging_read_denbun();
        get_data_logging_read_request(&req_msg);
    } else {
        if ((rdden_max == 0 || !rdden_ing) && next_read_denbun() != OK) return NOTHING;
        get_read_request(&req_msg);
        is_read_denbun = TRUE;
    }
    return CHOSEN;
}

#ifndef PLC_IFACE_OLD
// Model slot of the current station; -1 when no station is current.
int cur_model_slot() {
    const uint8_t cur = get_cur_plc_index();
    if (cur >= PLC_INFO_MAX) return -1;
    const uint8_t slot = plc_info_table.plc_info[cur].plc_num;
    return slot < PLC_MODEL_SLOT_MAX ? slot : -1;
}
#endif

}  // namespace

uint8_t get_cur_plc_model() {
#ifndef PLC_IFACE_OLD
    const int slot = cur_model_slot();
    return slot < 0 ? 255 : machine_config.plc_model_config[slot].model;
#else
    return machine_config.basic_config.plc_model;
#endif
}

uint8_t get_cur_port_kind() {
#ifndef PLC_IFACE_OLD
    const int slot = cur_model_slot();
    return slot < 0 ? 0 : machine_config.plc_model_config[slot].port;
#else
    return 1;  // the serial port only
#endif
}

STATUS init_plc_send() {
    plc_wait_timer_id = 0;
    clear_plc_send();
    is_read_denbun = FALSE;
    req_made = FALSE;
    req_msg = DENBUN_MSG{};
    plc_send_waitting = FALSE;
    late_timer_id = 0;
    late_request.clear();
    return OK;
}

int check_plc_send() {
    // Gates.
    if (get_active_plc_driver() == nullptr) return -1;
    if (plc_sent != 0) return -1;
    if (plc_sndcnt != 0 && link_configured()) return -1;
    if (is_running_plc_wait_timer()) {
        attach_plc_com();
        plc_send_waitting = TRUE;
        return -1;
    }
    plc_send_waitting = FALSE;
    if (is_menu_run_mode(machine_info.run_mode) && is_disable_send_plc_setting()) {
        // The system menu holds the line: the link token waits meanwhile.
        token_mode = TOKEN_STANDBY;
        return -1;
    }
#ifndef PLC_IFACE_OLD
    {
        const uint8_t model = get_cur_plc_model();
        const uint8_t cur = get_cur_plc_index();
        if (is_general_serial_model(model) && cur < PLC_INFO_MAX &&
            get_plc_info_status(&plc_info_table.plc_info[cur]) == 1)
            return -1;
    }
#endif
    check_expired_retry_timer();

    const bool no_read_in_flight = data_log_rdden_ing == 0 && !(rdden_max != 0 && rdden_ing);
    if (link_configured() && !link_reading && link_occupied == OCCUPIED_NONE) return -1;

    int result = 0;
    bool counting = false;
    if (!req_made) {
        req_msg.len = 0;
        is_read_denbun = FALSE;
        const Choice c = choose_request(no_read_in_flight);
        if (c == BLOCKED) return -1;
        if (c == NOTHING) goto finish;
    }

    req_made = TRUE;
    // Kept chosen: sent as soon as no late answer can take its place.
    if (waits_for_late_answer()) return -1;
    if (is_plcfile_write_denbun_set()) {
        set_plcfile_write_denbun_cnt(get_write_device_count() + 1);
        set_plcfile_write_count_on();
    }

    {
#ifndef PLC_IFACE_OLD
        const bool waiting = is_waiting_com_error(get_send_model_index(), get_send_plc_index());
#else
        const bool waiting = is_waiting_com_error(get_send_unit_num());
#endif
        if (waiting && !is_sending_basic_denbun()) {
            // The station failed: skip its request without traffic.
            set_forced_receive();
            result = 0;
        } else {
            clear_plc_recv();
#ifndef PLC_IFACE_OLD
            const int handed = change_plc_com();
#else
            const int handed = 0;
#endif
            result = set_send_message(req_msg.msg, req_msg.len);
            if (handed == -1) goto finish;
        }
    }

    if (result < 0) return -1;  // still outstanding: the same request next time
    counting = is_plcfile_write_count_on();
    if (counting) {
        const int left = get_plcfile_write_denbun_cnt() - 1;
        set_plcfile_write_denbun_cnt(left);
        if (left <= 0) {
            set_plcfile_write_count_off();
            set_write_plcfile_continue();
        }
    }

finish:
    req_made = FALSE;
    if (result > 0) {
        if (token_mode == TOKEN_SENDING) {
            start_token_timer();
        } else {
            start_recv_timer();
        }
        attach_plc_com();
    } else if (is_plc_monitor_screen(curr_screen.screen_no) && req_msg.len == 1) {
        // The monitor's placeholder request is answered without traffic.
        set_forced_receive();
    }
    return 0;
}

int set_send_message(const uint8_t* buff, int len) {
    if (len == 0) return 0;
    if (is_plc_monitor_screen(curr_screen.screen_no) && len == 1) return 0;
    if (plc_sent != 0) return -1;
    if (is_general_model(get_cur_plc_model())) {
        // The general protocol's reply path carries the telegram. It does
        // not wait for plc_str_sending to clear: nothing would clear it.
        if (plc_rcv_processing != 0 && plc_str_sending == 0) {
            add_memcom_send_msg(buff, len);
        } else {
            set_memcom_send_msg(buff, len);
        }
    } else {
        set_plc_send_msg(buff, len);
    }
    return len;
}

int set_plc_send_msg(const uint8_t* buff, int len) {
    clear_plc_send();
    if (buff == nullptr || len < 0 || len > PLC_SEND_BUFF_SIZE) return -1;
    std::memcpy(plc_send_buff, buff, static_cast<size_t>(len));
    plc_send_len = static_cast<uint16_t>(len);
#ifndef PLC_IFACE_OLD
    switch (get_cur_port_kind()) {
    case PLC_PORT_SERIAL: sio0_send_request(); break;
    case PLC_PORT_ETHER: ether_plc_send_request(get_cur_plc_index()); break;
    default: return -1;
    }
#else
    sio0_send_request();
#endif
    plc_sent = 1;
    return 0;
}

void clear_plc_send() {
    if (!is_general_model(get_cur_plc_model()) && !is_communicating_through()) {
        plc_send_timeout = 0;
        plc_send_error = 0;
    }
    if (plc_wait_timer_id != 0) {
        kill_timer(plc_wait_timer_id);
        plc_wait_timer_id = 0;
    }
    if (data_logging_high_mode_status == HIGH_MODE_WAITING) data_logging_high_mode_status = HIGH_MODE_SAMPLING;
    plc_sent = 0;
}

int enable_plc_send() {
    clear_plc_send();
    detach_plc_com();
    return 0;
}

int start_send_timer() {
    const uint16_t wait = machine_config.com_config.rs485.wait_msec;
    if (wait == 0) return 0;
    if (plc_wait_timer_id != 0) kill_timer(plc_wait_timer_id);
    const TIMER_ID id = start_expire_timer(TIMER_ONESHOT, static_cast<TIMER_COUNT>(wait) + 1);
    plc_wait_timer_id = id > 0 ? id : 0;
    return 0;
}

int is_running_plc_wait_timer() {
    if (plc_wait_timer_id == 0) return 0;
    if (is_expired_timer(plc_wait_timer_id)) {
        plc_wait_timer_id = 0;
        return 0;
    }
    return 1;
}

void note_request_timed_out(uint32_t answer_ms, unsigned retries) {
    late_request = text_of(req_msg);
    late_station = send_station();
    late_window_ms = static_cast<TIMER_COUNT>(answer_ms * (retries > 0 ? retries : 1));
    start_late_window();
}

void note_request_answered() {
    // The copy just answered may have been an earlier one: the one sent
    // last may still be answered later.
    if (late_timer_id != 0 && text_of(req_msg) == late_request) start_late_window();
}

int is_ready_plc_send() { return plc_sent == 0 ? 1 : 0; }

int is_disable_send_plc_setting() { return !is_sd_function_running && is_enable_sysmenu_com ? 0 : 1; }

int is_sending_basic_denbun() { return is_read_denbun && is_current_basic_denbun() ? 1 : 0; }

BOOL is_sending_read_denbun() { return is_read_denbun; }
