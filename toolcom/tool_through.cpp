// Through mode (see tool_through.h).
#include "toolcom/tool_through.h"

#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/clock.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "plccom/link_token.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_frame.h"
#include "toolcom/toolcom.h"

#if PANEL_HAS_ETHERNET
#include "plccom/plc_info_table.h"
#endif

THROUGH_STAT through_run_mode = THROUGH_MODE_IDLE;

namespace {
TIMER_ID through_timer = -1;
TIMER_ID reservation_timer = -1;
THROUGH_STAT through_run_mode_bak = THROUGH_MODE_IDLE;
// The telegram on the line is the monitor's.
BOOL sending_monitor = FALSE;
// The station that held the PLC line before the exchange took it; given
// back when the exchange ends.
int held_station = -1;

void stop_timer(TIMER_ID* id) {
    if (*id >= 0) kill_timer(*id);
    *id = -1;
}

bool is_link_configured() { return (machine_config.network_config.link_type & 0x01) != 0; }

// The driver slot whose model decides: the selected target PLC's, else
// the active one (QV350: always the active one).
int through_driver_slot() {
    if constexpr (model::has_ethernet) {
        if (select_plc.model_idx != 255) return select_plc.model_idx;
    }
    return plc_drv_idx;
}

#if PANEL_HAS_ETHERNET
// The station a through telegram goes to: a LAN target's station record;
// a target on the COM slot is reached through the serial station (its
// number is the unit on the line, not a station record), as with no
// target.
int through_station() {
    if (select_plc.model_idx != 255 && select_plc.model_idx != 0) return select_plc.plc_idx;
    return PLC_INFO_SERIAL;
}
#endif

// QV350 relays a frame only to its through unit (characters 1-2 in
// hexadecimal), or any frame when that unit is 0.
bool is_through_unit(const uint8_t* frame, uint32_t len) {
    if constexpr (model::has_ethernet) {
        return true;
    } else {
        const uint16_t unit = com_config != nullptr ? com_config->com_port.thr_unit : 0;
        if (unit == 0) return true;
        if (len < 3) return false;
        auto hex = [](uint8_t c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        const int hi = hex(frame[1]);
        const int lo = hex(frame[2]);
        return hi >= 0 && lo >= 0 && hi * 16 + lo == unit;
    }
}

// Hands the PLC line back to the station that held it before.
void give_back_station() {
#if PANEL_HAS_ETHERNET
    if (held_station >= 0 && held_station != PLC_INFO_NONE && get_cur_plc_index() != held_station) {
        set_req_plc_index(static_cast<uint8_t>(held_station));
        if (change_plc_com() != 0) put_message("through mode: PLC line not given back to station %d", held_station);
    }
#endif
    held_station = -1;
}

// Every end of an exchange: state 0, the line back to its station.
void end_through() {
    through_run_mode = THROUGH_MODE_IDLE;
    sending_monitor = FALSE;
    stop_timer(&through_timer);
    give_back_station();
}

bool is_tool_through_frame() {
    const uint8_t kind = tool_take_received();
    return kind == TOOL_KIND_THROUGH || kind == TOOL_KIND_THROUGH_CONT || kind == TOOL_KIND_THROUGH_END;
}

void drop_tool_frame() {
    if (is_tool_through_frame()) tool_release_frame();
}
}  // namespace

bool is_through_plc_model(int m) {
    if constexpr (model::has_ethernet) {
        return m == 6 || m == 7 || m == 9 || m == 11 || m == 12 || m == 40 || m == 41;
    } else {
        return m == 6 || m == 9 || m == 11 || m == 12 || m == 40 || m == 41;
    }
}

void init_tool_through() {
    stop_timer(&through_timer);
    stop_timer(&reservation_timer);
    through_run_mode = THROUGH_MODE_IDLE;
    through_run_mode_bak = THROUGH_MODE_IDLE;
    is_recv_my_token = FALSE;
    sending_monitor = FALSE;
    held_station = -1;
}

BOOL is_communicating_through() {
    if (through_run_mode == THROUGH_MODE_IDLE) return FALSE;
    if (through_run_mode == THROUGH_MODE_TOKEN) {
        return token_mode != TOKEN_CREATED && token_mode != TOKEN_WAITING ? TRUE : FALSE;
    }
    return TRUE;
}

BOOL is_reservation_through() { return reservation_timer >= 0 ? TRUE : FALSE; }

void kill_reservation_timer() { stop_timer(&reservation_timer); }

void start_through_timer() {
    stop_timer(&through_timer);
    through_timer = start_expire_timer(TIMER_ONESHOT, THROUGH_TIMEOUT_MS);
}

int check_through_send_plc() {
    if (!is_through_plc_model(get_plc_drv_model_idx(through_driver_slot()))) return THROUGH_DROP;
    if (is_draw_transferring()) return THROUGH_DROP;
    const int run_mode = machine_info.run_mode;
    if (run_mode == RUNMODE_INITIAL || run_mode == RUNMODE_START_NETWORK || run_mode == RUNMODE_CHECK_NETWORK ||
        run_mode == RUNMODE_WRITE_INIT_DEVICE)
        return THROUGH_DROP;
    if (run_mode != RUNMODE_SHOW_STARTUP && !is_in_use_plc_com() &&
        (!is_link_configured() || link_occupied == OCCUPIED_NOW)) {
        const bool awaiting_answer =
            through_run_mode == THROUGH_MODE_WAIT_RES || through_run_mode == THROUGH_MODE_WAIT_MONI;
        if (is_running_plc_wait_timer() && !awaiting_answer) {
            through_run_mode = THROUGH_MODE_WAIT_SEND;
        } else if (through_run_mode != THROUGH_MODE_IDLE || (!is_exist_write_device() && wrden_max == 0)) {
            kill_reservation_timer();
            return THROUGH_GO;
        }
    }
    // The frame waits for the line, but not for ever.
    if (reservation_timer < 0) {
        reservation_timer = start_expire_timer(TIMER_ONESHOT, RESERVATION_TIMEOUT_MS);
        return THROUGH_WAIT;
    }
    if (!is_expired_timer_no_restart(reservation_timer)) return THROUGH_WAIT;
    kill_reservation_timer();
    return THROUGH_DROP;
}

int send_through_plc(BOOL monitor) {
    plc_send_timeout = 0;
    plc_send_error = 0;
    if (monitor) {
        int len = 0;
        if (get_through_monitor_denbun(plc_send_buff, &len) != 0 || len <= 0 || len > PLC_SEND_BUFF_SIZE) return -1;
        plc_send_len = static_cast<uint16_t>(len);
    } else {
        if (tool_recv_len == 0 || tool_recv_len > PLC_SEND_BUFF_SIZE) return -1;
        std::memcpy(plc_send_buff, tool_recv_buff, tool_recv_len);
        plc_send_len = static_cast<uint16_t>(tool_recv_len);
    }
    clear_plc_recv();

    if constexpr (model::has_ethernet) {
#if PANEL_HAS_ETHERNET
        const int station = through_station();
        if (held_station < 0) held_station = get_cur_plc_index();
        set_req_plc_index(static_cast<uint8_t>(station));
        if (change_plc_com() != 0) return -1;
        switch (get_plc_info_port_kind(static_cast<unsigned>(station))) {
        case PLC_PORT_SERIAL: sio0_send(); break;
        case PLC_PORT_ETHER: ether_plc_send(station); break;
        default: return -1;
        }
#endif
    } else {
        // One PLC port: the telegram always goes on the serial line.
        sio0_send();
    }
    start_through_timer();
    return 0;
}

int send_through_tool() {
    const uint16_t len = plc_recv_len;
    const uint8_t* from = is_zb7_mode ? plc_recv_buff_4K : plc_recv_buff;
    const uint32_t room = is_zb7_mode ? PLC_RECV_BUFF_4K_SIZE : PLC_RECV_BUFF_SIZE;
    tool_send_len = len <= room && len <= TOOL_BUFF_SIZE ? len : 0;
    if (tool_send_len != 0) {
        std::memcpy(tool_send_buff, from, tool_send_len);
        send_tool_data();
    }
    tool_release_frame();
    return 0;
}

int check_plc_through() {
    const uint8_t answer = plc_take_received();
    if (answer != 0) {
        stop_timer(&through_timer);
        start_send_timer();
        bool continued = false;
        if (through_run_mode == THROUGH_MODE_WAIT_MONI) {
            recv_through_monitor_response(is_zb7_mode ? plc_recv_buff_4K : plc_recv_buff, plc_recv_len);
            through_run_mode = is_req_moni_continue() ? THROUGH_MODE_CONTI_MONI : THROUGH_MODE_IDLE;
        } else {
            const bool tool_continues = tool_take_received() == TOOL_KIND_THROUGH_CONT;
            send_through_tool();
            continued = tool_continues || answer == 3;
        }
        clear_plc_recv();
        if (continued) {
            through_run_mode = THROUGH_MODE_MULTI;
            start_through_timer();
            if (is_link_configured()) {
                // The link stays with this panel while its own token goes
                // round.
                create_own_token();
                is_recv_my_token = FALSE;
                through_run_mode_bak = THROUGH_MODE_MULTI;
                through_run_mode = THROUGH_MODE_TOKEN;
            }
        } else if (through_run_mode != THROUGH_MODE_CONTI_MONI) {
            end_through();
        }
        return 0;
    }
    if (through_timer >= 0 && !is_expired_timer_no_restart(through_timer)) return 0;
    // No answer in time (or the timer could not be had).
    drop_tool_frame();
    if (through_run_mode == THROUGH_MODE_WAIT_MONI) timeout_through_monitor();
    end_through();
    return 0;
}

int through_plc() {
    const BOOL monitor = is_req_moni_den_send();
    if (!monitor && !is_tool_through_frame() && through_run_mode != THROUGH_MODE_TOKEN) return 0;
    if (!monitor && is_tool_through_frame() && through_run_mode != THROUGH_MODE_WAIT_RES &&
        !is_through_unit(tool_recv_buff, tool_recv_len)) {
        tool_release_frame();
        return 0;
    }
    switch (check_through_send_plc()) {
    case THROUGH_WAIT: return 0;
    case THROUGH_DROP:
        drop_tool_frame();
        kill_reservation_timer();
        end_through();
        return -1;
    default: break;
    }

    switch (through_run_mode) {
    case THROUGH_MODE_IDLE:
    case THROUGH_MODE_WAIT_SEND:
    case THROUGH_MODE_MULTI:
    case THROUGH_MODE_CONTI_MONI: {
        const bool ending = !monitor && tool_take_received() == TOOL_KIND_THROUGH_END;
        if (!monitor && !is_tool_through_frame()) return 0;
        if (send_through_plc(monitor) != 0) {
            // Nothing went on the line: the frame is dropped.
            drop_tool_frame();
            end_through();
            return -1;
        }
        if (ending) {
            tool_release_frame();
            end_through();
            sleep_ms(THROUGH_END_PAUSE_MS);
        } else {
            sending_monitor = monitor;
            through_run_mode = monitor ? THROUGH_MODE_WAIT_MONI : THROUGH_MODE_WAIT_RES;
        }
        return 0;
    }
    case THROUGH_MODE_WAIT_RES:
    case THROUGH_MODE_WAIT_MONI: return check_plc_through();
    case THROUGH_MODE_TOKEN:
        if (is_recv_my_token) through_run_mode = through_run_mode_bak;
        return 0;
    default: return 0;
    }
}

int is_multi_through_timeup() {
    // The own token back: the exchange waits for the tool's next frame
    // again, under the same time limit. (Without this a tool that gives up
    // during the token's round would hold the panel in state 4 for ever.)
    if (through_run_mode == THROUGH_MODE_TOKEN && is_recv_my_token) through_run_mode = through_run_mode_bak;
    // The same limit holds while the own token is out: another panel's
    // token can overtake it (a panel that took this one for gone), and the
    // own token then never comes back. Without the limit the exchange would
    // keep the panel off the PLC line for ever.
    if (through_run_mode != THROUGH_MODE_MULTI && through_run_mode != THROUGH_MODE_TOKEN) return 0;
    if (through_timer >= 0 && !is_expired_timer_no_restart(through_timer)) return 0;
    drop_tool_frame();
    end_through();
    return 1;
}
