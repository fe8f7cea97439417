// Receive handling of the PLC line.
#include "plccom/plc_recv.h"

#include <semaphore.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "drivers/plc_driver.h"
#include "kernel/change_screen.h"
#include "kernel/clock.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "kernel/startup_screen.h"
#include "kernel/timer_mng.h"
#include "logging/data_logging.h"
#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_com.h"
#include "plccom/plc_info_table.h"
#include "plccom/station_error.h"
#include "plccom/plc_send.h"
#include "plccom/read_cycle.h"
#include "plccom/read_denbun.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "recipe/plc_file.h"
#include "scan/input_data_doc.h"
#include "store/machine_config.h"

namespace {

TIMER_ID plc_recv_timer_id = 0;
// The interval the answer timer runs with for the request outstanding.
TIMER_COUNT plc_recv_interval_ms = 0;
// A communication error has been raised and no answer came since.
BOOL retry = FALSE;
RES_DENBUN response{};
DENBUN_MSG res_msg{};

// Receive-failure classes of driver slot 11.
constexpr uint8_t RECV_CLASS_CHECK = 0;
constexpr uint8_t RECV_CLASS_LINE = 1;
constexpr uint8_t RECV_CLASS_LENGTH = 2;
constexpr uint8_t RECV_CLASS_TIMEOUT = 3;

constexpr uint8_t RECV_ERR_FRAMING = 0x04;
constexpr uint8_t RECV_ERR_PARITY = 0x08;
constexpr uint8_t RECV_ERR_LENGTH = 0x10;

bool link_configured() { return (machine_config.network_config.link_type & 0x01) != 0; }
bool one_to_many() { return machine_config.com_1n_config.is_ignore_error_unit; }
bool is_moni_list_screen(uint16_t scr) { return scr == 0xE508 || scr == 0xE50A; }

// Screens on which a failed station's parts are redrawn in place.
bool is_redraw_screen(uint16_t scr) {
    return is_user_screen(scr) || is_user_keyboard_screen(scr) || is_login_screen(scr);
}

// Screens that keep queued writes while a PLC error is pending.
bool keeps_writes_screen(uint16_t scr) {
    return is_redraw_screen(scr) || is_window_screen(scr);
}

const ON_ERROR* on_error_of(uint8_t port_kind) {
    if (port_kind == 1) return &machine_config.com_config.com_port.on_error;
#if PANEL_HAS_ETHERNET
    if (port_kind == 2) return &machine_config.com_config.ether_port.on_error;
#endif
    return nullptr;
}

// Port kind of the station the outstanding request addresses.
uint8_t addressed_port_kind() {
#ifndef PLC_IFACE_OLD
    const uint8_t slot = get_send_model_index();
    return slot < PLC_MODEL_SLOT_MAX ? machine_config.plc_model_config[slot].port : 0;
#else
    return 1;
#endif
}

bool addressed_retrying() {
#ifndef PLC_IFACE_OLD
    return is_retrying_com_unit(get_send_model_index(), get_send_plc_index());
#else
    return is_retrying_com_unit(get_send_unit_num());
#endif
}

bool addressed_temporary() {
#ifndef PLC_IFACE_OLD
    return is_temporary_com_unit(get_send_model_index(), get_send_plc_index());
#else
    return is_temporary_com_unit(get_send_unit_num());
#endif
}

#ifndef PLC_IFACE_OLD
// Stops the current station's port after it failed to answer. The wait for
// the port thread's confirmation is bounded: a thread that does not answer
// leaves the port stopped all the same.
void stop_current_station() {
    const uint8_t cur = get_cur_plc_index();
    if (cur >= PLC_INFO_MAX) return;
    const uint8_t slot = plc_info_table.plc_info[cur].plc_num;
    const uint8_t kind = slot < PLC_MODEL_SLOT_MAX ? machine_config.plc_model_config[slot].port : 0;
    if (kind == 0 || kind >= PLC_PORT_KINDS) return;
    // The port thread reads and writes the state and the current station:
    // atomics, as the hand-over uses them.
    if (get_plc_port_state(kind) == PLC_PORT_RUNNING) {
        set_plc_port_state(kind, PLC_PORT_STOP_ERROR);
        const timespec until = clock_deadline(2000);
        int rc;
        while ((rc = wait_sem_until(&plc_info_table.s_sem, until)) == EINTR) {
        }
        if (rc != 0) put_message("%s(): port stop not confirmed", __func__);
    } else {
        set_cur_plc_index(PLC_INFO_NONE);
        set_plc_port_state(kind, PLC_PORT_STOPPED);
    }
}
#endif

// The outstanding request ended without its answer (a time-out, a frame
// that was not its answer): that answer may still come, late, and must not
// answer another request.
void note_answer_owed() {
    const ON_ERROR* oe = on_error_of(addressed_port_kind());
    note_request_timed_out(plc_recv_interval_ms, oe != nullptr ? oe->retry_cnt : 0);
}

}  // namespace

STATUS init_plc_recv() {
    plc_recv_timer_id = 0;
    retry = FALSE;
    clear_plc_recv();
    return OK;
}

void clear_plc_recv() {
    // The port threads write the length and the error bits: atomics.
    __atomic_store_n(&plc_recv_len, 0, __ATOMIC_RELAXED);
    plc_recv_timeout = 0;
    __atomic_store_n(&plc_recv_error, 0, __ATOMIC_RELAXED);
    plc_recv_check = 0;
    __atomic_store_n(&plc_received, 0, __ATOMIC_RELEASE);
    if (plc_recv_timer_id != 0) {
        kill_timer(plc_recv_timer_id);
        plc_recv_timer_id = 0;
    }
}

int start_recv_timer() {
    // The port thread may have given up the current station (its peer
    // closed the connection) before the timer starts; the request's own
    // station then tells the port, so that the missing answer still times
    // out instead of holding the line for good.
    uint8_t kind = get_cur_port_kind();
    if (kind == 0) kind = addressed_port_kind();
    const ON_ERROR* oe = on_error_of(kind);
    if (oe == nullptr) return -1;
    TIMER_COUNT ms;
    if (oe->wait_sec == 0) {
        ms = plc_drv_query(get_active_plc_driver(), DRV_QUERY_LONG_TIMEOUT) != 0 ? 1000 : 50;
    } else if (one_to_many() && (addressed_retrying() || addressed_temporary()) && !is_sending_basic_denbun()) {
        ms = static_cast<TIMER_COUNT>(machine_config.com_1n_config.timeout) * 100;
    } else {
        ms = static_cast<TIMER_COUNT>(oe->wait_sec) * 1000;
    }
    plc_recv_interval_ms = ms;
    if (plc_recv_timer_id != 0) {
        change_timer_interval(plc_recv_timer_id, ms);
    } else {
        const TIMER_ID id = start_expire_timer(TIMER_CYCLIC, ms);
        plc_recv_timer_id = id > 0 ? id : 0;
    }
    return 0;
}

int is_timeup_plc_recv() {
    if (plc_recv_timeout == 255) return 1;
    if (plc_recv_timer_id != 0 && is_expired_timer(plc_recv_timer_id)) {
        plc_recv_timeout = 1;
        return 1;
    }
    return 0;
}

int is_timeup_plc_recv_check() {
    if (plc_recv_timeout == 255) return 1;
    return plc_recv_timer_id != 0 && is_expired_timer_check(plc_recv_timer_id) ? 1 : 0;
}

void wait_plc_telegram_answer() {
    // The port thread completes the answer; look again each millisecond
    // rather than spinning on a core for the whole receive time.
    while (__atomic_load_n(&plc_sent, __ATOMIC_ACQUIRE) && !plc_take_received() && !is_timeup_plc_recv_check()) {
        sleep_ms(1);
    }
}

errcd_t get_plc_recv_errcode() {
    uint8_t cls = RECV_CLASS_LINE;
    if (plc_recv_timeout != 0) {
        cls = RECV_CLASS_TIMEOUT;
    } else if (plc_recv_check != 0) {
        cls = RECV_CLASS_CHECK;
    } else if (__atomic_load_n(&plc_recv_error, __ATOMIC_RELAXED) & RECV_ERR_LENGTH) {
        cls = RECV_CLASS_LENGTH;
    }
    return plc_drv_query(get_active_plc_driver(), cls) & 0xFFFF;
}

int get_plc_recv_msg(uint8_t* buff) {
    const uint8_t line_error = __atomic_load_n(&plc_recv_error, __ATOMIC_RELAXED);
    if (plc_recv_timeout != 0 || (line_error & (RECV_ERR_LENGTH | RECV_ERR_PARITY | RECV_ERR_FRAMING))) return -1;
    const uint16_t len = __atomic_load_n(&plc_recv_len, __ATOMIC_ACQUIRE);
    // Never more than the answer buffer holds.
    if (len > RES_DENBUN_MAX) {
        plc_recv_check = 1;
        return -1;
    }
    std::memcpy(buff, is_zb7_mode ? plc_recv_buff_4K : plc_recv_buff, len);
    auto valid = plc_drv_slot<PLC_IS_VALID_FUNC>(get_active_plc_driver(), DRV_IS_VALID_PLC_MESSAGE);
    if (valid != nullptr && !valid(buff, len)) {
        plc_recv_check = 1;
        return -1;
    }
    clear_plc_recv();
    return len;
}

int check_plc_received() {
    const uint8_t kind = addressed_port_kind();
    if (kind != 1 && kind != 2) return -1;
    if (link_configured() && plc_sndcnt != 0) return -1;
    const bool retrying = addressed_retrying();
    const bool temporary = addressed_temporary();

    if (plc_take_received() == PLC_RECEIVED_ANSWER && plc_sent == 0) {
        // No request is out: an answer now is a late one of a request given
        // up on, and answers nothing the panel waits for.
        __atomic_store_n(&plc_recv_len, 0, __ATOMIC_RELAXED);
        __atomic_store_n(&plc_received, 0, __ATOMIC_RELEASE);
        return -1;
    }
    if (plc_take_received() == PLC_RECEIVED_ANSWER) {
        retry = FALSE;
        if (one_to_many() && retrying) set_com_error_status_resume();
        return 0;
    }
    if (!is_forced_receive()) {
        if (!is_timeup_plc_recv()) return -1;
        enable_plc_send();
        if (plc_recv_timeout == 255) {
            plc_recv_timeout = 0;
            return -1;
        }
        plc_recv_timeout = 0;
        __atomic_store_n(&plc_recv_error, 0, __ATOMIC_RELAXED);
        const ON_ERROR* oe = on_error_of(kind);
        const unsigned retry_cnt = oe != nullptr ? oe->retry_cnt : 0;
        note_answer_owed();
        const bool basic = is_sending_basic_denbun() != 0;
        if (!((retrying || temporary) && !basic)) {
            ++machine_info.err_retry_cnt;
            if (!retry && machine_info.err_retry_cnt <= retry_cnt) return -1;
            if (!(one_to_many() && !basic)) {
                // The PLC stays silent: raise the error and try the next speed.
                retry = TRUE;
                retry_plc_connect();
                if (get_active_plc_driver() != nullptr) {
                    put_plc_error(plc_drv_query(get_active_plc_driver(), RECV_CLASS_TIMEOUT) & 0xFFFF, 1);
                }
                clear_plc_recv();
                machine_info.err_retry_cnt = 0;
                return -1;
            }
        }
        // Station failure in one-to-many operation.
#ifndef PLC_IFACE_OLD
        stop_current_station();
#endif
        set_com_error_status_wait();
        if (!retrying && !temporary && is_sending_read_denbun() && !machine_info.screen_changing &&
            is_redraw_screen(curr_screen.screen_no)) {
            chgscr_for_redraw();
        }
    }

    // Dummy answer: the owner of the skipped or failed request is told.
    plc_recv_timeout = 0;
    if (is_moni_list_screen(curr_screen.screen_no)) {
        const int16_t n = is_current_index_denbun();
        if (n != 0) {
            set_errflag_pos(n - 1, 0, 0);
            if (!is_index_refdev_err_remained(0) && switch_error_denbun == nullptr) clear_error_code();
        }
    }
    RES_DENBUN empty{};
    DENBUN_MSG dummy{0, empty.msg};
    check_ev_change_device_core(&dummy, 1, TRUE);
    machine_info.err_retry_cnt = 0;
    enable_plc_send();
    if (!is_forced_receive()) {
        const bool reserve = (retrying && is_retrying_send()) || (!retrying && machine_info.screen_changing);
        if (reserve) {
            set_reserve_start_retry_timer();
        } else {
            start_retry_timer();
        }
        if (machine_info.screen_changing) set_error_in_change_screen();
    }
    reset_forced_receive();
    return -1;
}

int get_plc_response(RES_DENBUN* resp, uint16_t* is_index_error) {
    const bool link_on = link_configured();
    if (link_on) {
        const uint8_t start = __atomic_load_n(&plc_receive_start, __ATOMIC_RELAXED);
        bool token = (start & LINK_RECV_TOKEN_ANSWER) != 0;
        if (!token && (start & LINK_RECV_OTHER_UNIT) != 0) {
            receive_token();
            token = link_occupied == OCCUPIED_NOW;
        }
        if (token) {
            token_response_process();
            __atomic_and_fetch(&plc_receive_start, LINK_RECV_OWN_TOKEN, __ATOMIC_RELAXED);
            return -1;
        }
    }

    const bool internal = is_exist_hmx_refer_denbun() || is_exist_hmx_write_denbun() || is_exist_hmx_read_recipe_denbun();
    if (is_exist_hmx_read_recipe_denbun() && plc_send_waitting) return -1;
    if (!internal && rdden_max == 0 && wrden_max == 0 && !is_exist_write_device() && !link_on) return -1;
    const bool expect = link_reading || !internal;

    switch (token_mode) {
    case TOKEN_WAITING:
        if (is_timeup_token_recv()) {
            stop_token_timer();
            enable_plc_send();
            change_link_occupied();
        }
        return -1;
    case TOKEN_STANDBY:
        if (is_timeup_non_com_timer()) {
            stop_non_com_timer();
            token_mode = TOKEN_INVALID;
            is_detect_non_com = TRUE;
            link_reading = TRUE;
            enable_plc_send();
            return -1;
        }
        break;
    case TOKEN_RESPONSING: return -1;
    default: break;
    }

    if (expect && check_plc_received() != 0) return -1;
    machine_info.err_retry_cnt = 0;
    enable_plc_send();

    if (expect) {
        resp->len = static_cast<int16_t>(get_plc_recv_msg(resp->msg));
        if (resp->len <= 0) {
            // A frame that is not its answer (another request's, late, or
            // spoilt): the request's own answer may still come.
            note_answer_owed();
            const bool timed_out = plc_recv_timeout != 0;
            if (!(one_to_many() && timed_out && !is_sending_basic_denbun())) put_plc_error(get_plc_recv_errcode(), 1);
            clear_plc_recv();
            resp->len = 0;
            return -1;
        }
        note_request_answered();
        const PLC_DRIVER* drv = get_active_plc_driver();
        auto is_error = plc_drv_slot<PLC_IS_ERROR_FUNC>(drv, DRV_IS_ERROR_RESPONSE);
        const int16_t n = is_current_index_denbun();
        if (is_error != nullptr && is_error(resp->msg)) {
            auto code = plc_drv_slot<PLC_RES_ERRCODE_FUNC>(drv, DRV_GET_RESPONSE_ERRCODE);
            put_plc_error(code != nullptr ? code(resp->msg) & 0xFFFF : 0, 0);
            if (n != 0) {
                *is_index_error = 1;
                set_errflag_pos(n - 1, 1, 0);
            } else if (!is_moni_list_screen(curr_screen.screen_no)) {
                // Dropped: the same request goes out again.
                clear_plc_recv();
                return -1;
            } else if (!is_invalid_denbun_table()) {
                *is_index_error = 1;
                switch_error_denbun = dentbl_curr;
            }
        } else if (n != 0) {
            set_errflag_pos(n - 1, 0, 0);
        } else if (switch_error_denbun != nullptr && switch_error_denbun == dentbl_curr) {
            switch_error_denbun = nullptr;
        }
    } else {
        resp->len = 0;
    }

    if (!is_general_model(get_cur_plc_model())) start_send_timer();
    if (is_index_refdev_err_remained(0) || switch_error_denbun != nullptr) {
        clear_plc_error();
    } else {
        clear_error_code();
        if (is_plc_monitor_screen(curr_screen.screen_no) && err_code_table[8] == 0xFF) clear_various_error(8);
    }
    return 0;
}

int check_ev_change_device_core(DENBUN_MSG* msg, uint16_t is_index_error, BOOL is_dummy_receive) {
    int result = 0;
    if (wrden_max != 0) {
        delete_write_denbun();
        if (is_exist_write_recipe()) delete_write_recipe();
        if (sd_write_flag_status == WRITE_BIT_ON_TRY && wrden_max == 0) sd_write_flag_status = WRITE_BIT_ON_COMPLETE;
        if (sd_write_area_bit_stat == WRITE_BIT_ON_TRY) {
            for (auto& s : sd_write_area_bit_status)
                if (s == WRITE_BIT_ON_TRY) s = WRITE_BIT_ON_IDLE;
            sd_write_area_bit_stat = WRITE_BIT_ON_IDLE;
        }
    } else if (link_reading) {
        if (!is_dummy_receive) {
            set_read_link_ctrl_value(msg);
            change_link_occupied();
        }
        return 0;
    } else if (is_exist_read_recipe_denbun()) {
        set_read_recipe_value(msg);
        return 0;
    } else if (data_log_rdden_ing != 0) {
        set_read_data_logging_value(msg);
        return 0;
    } else {
        if (msg->len > 0 || is_dummy_receive) result = is_changed_read_devices(msg, is_index_error != 0);
        if (is_exist_refer_denbun()) {
            return_read_denbun();
            result = 1;
        }
    }
    if (machine_info.run_mode == RUNMODE_WRITE_INIT_DEVICE && startup_device_cnt > 0) --startup_device_cnt;
    return result;
}

int check_ev_change_device() {
    if (hmx_updated == 1 || hmx_updated == 2) {
        if (rdden_cnt == -2) inputted_data_buff_num = 0;
        const bool refresh = hmx_updated == 2;
        hmx_updated = 0;
        if (!is_system_started()) return 1;
        if (refresh && !machine_info.screen_changing) return 1;
    }
    uint16_t is_index_error = 0;
    if (get_plc_response(&response, &is_index_error) != 0) {
        // The start-up writes are kept while the PLC fails to answer, as a
        // read is: they go out again until it answers, and only their
        // answers end the start-up's write step (dropped, they would hold
        // the start-up in that step for good).
        const bool startup_writes = machine_info.run_mode == RUNMODE_WRITE_INIT_DEVICE;
        if ((machine_info.plc_error || machine_info.err_retry_cnt != 0) && !keeps_writes_screen(curr_screen.screen_no) &&
            !startup_writes) {
            clear_write_denbun();
            clear_write_devtable();
        }
        return 0;
    }
    res_msg.len = response.len;
    res_msg.msg = response.msg;
    return check_ev_change_device_core(&res_msg, is_index_error, FALSE);
}

void log_high_denbun_send_res() {
    const int area = high_mode_area_index;
    show_data_logging_file();
    while (is_data_logging_starting(area)) {
        check_data_logging_time_high(area);
        check_plc_send();
        uint16_t is_index_error = 0;
        if (get_plc_response(&response, &is_index_error) == 0 && response.len > 0) {
            res_msg.len = response.len;
            res_msg.msg = response.msg;
            is_changed_read_devices(&res_msg, FALSE);
        }
    }
}
