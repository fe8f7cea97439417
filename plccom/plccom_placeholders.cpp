// PLACEHOLDERS of PLC communication services the start-up, the event
// manager and the port timer call; they do nothing (no driver, nothing to
// send, nothing received) and go away when the real code lands.
#include "kernel/screen_links.h"
#include "plccom/hold_device.h"
#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_config.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_com.h"
#include "plccom/plc_com_error.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/refer_device.h"
#include "plccom/station_error.h"
#include "plccom/write_device.h"


STATUS init_plc_com_error() { return OK; }
STATUS init_plc_recv() { return OK; }
int check_ev_change_device() { return 0; }
BOOL is_rounded_read_denbun() { return TRUE; }
BOOL is_finished_localtbl() { return FALSE; }
void log_high_denbun_send_res() {}

// PLACEHOLDER (read cycle): no round marker can be planted; a retry round
// ends at once.
int set_around_marking(void (*)(void)) { return -1; }
void clear_around_marking(int) {}


int token_mode = 0;
int link_occupied = -1;
int init_link_ctrl() { return 0; }
int check_sw_disable() { return 0; }
STATUS start_touch_occupied() { return OK; }



BOOL is_to_own_token = FALSE;
BOOL touch_occupied = FALSE;
uint32_t link_ctrl_value[4];

// PLACEHOLDER (multi-panel link time-out): nothing is set.
STATUS set_noncom_time() { return OK; }
// PLACEHOLDERS of link, retry and read-management services the screen
// change and the start-up steps call: no link error, no retry round, no
// one-shot read queued, nothing to send.
BOOL is_link_error() { return FALSE; }
STATUS cancel_occupying() { return OK; }
STATUS create_own_token() { return OK; }
STATUS clear_link_ctrl() { return OK; }
STATUS send_token_cycle() { return OK; }
STATUS start_non_com_timer_(long) { return OK; }
STATUS stop_retry_plc_com() { return OK; }
STATUS stop_retry_plc_com_no_timer() { return OK; }
STATUS check_reserve_retry_timer() { return OK; }
BOOL is_error_change_screen() { return FALSE; }
STATUS clear_error_in_change_screen() { return OK; }
STATUS clear_refer_devtable() { return OK; }
BOOL is_index_refdev_err_remained(int) { return FALSE; }
STATUS check_hmx_dev_read_mng() { return OK; }
STATUS enable_plc_send() { return OK; }
STATUS send_hold_value() { return OK; }
// PLACEHOLDER of the bit write of the write queue: nothing is queued.
// PLACEHOLDER (serial PLC port): nothing is pending to discard.

// PLACEHOLDER (port control): nothing to mark, nothing sent, no speed list.

// PLACEHOLDER (station error states): every station answers normally.
#ifndef PLC_IFACE_OLD
void set_send_unit_num(uint8_t, uint16_t) {}
uint8_t get_send_model_index() { return 0; }
uint16_t get_send_plc_index() { return 0; }
BOOL is_waiting_com_error(uint8_t, uint16_t) { return FALSE; }
BOOL is_retrying_com_unit(uint8_t, uint16_t) { return FALSE; }
BOOL is_temporary_com_unit(uint8_t, uint16_t) { return FALSE; }
#else
void set_send_unit_num(uint16_t) {}
uint16_t get_send_unit_num() { return 0; }
BOOL is_waiting_com_error(uint16_t) { return FALSE; }
BOOL is_retrying_com_unit(uint16_t) { return FALSE; }
BOOL is_temporary_com_unit(uint16_t) { return FALSE; }
#endif
void set_init_send_unit_num() {}
STATUS set_com_error_status_wait() { return OK; }
STATUS set_com_error_status_resume() { return OK; }
BOOL is_exist_error_temporary() { return FALSE; }
namespace {
BOOL forced_receive_placeholder = FALSE;
}
void set_forced_receive() { forced_receive_placeholder = TRUE; }
BOOL is_forced_receive() { return forced_receive_placeholder; }
void reset_forced_receive() { forced_receive_placeholder = FALSE; }
STATUS start_retry_timer() { return OK; }
STATUS check_expired_retry_timer() { return OK; }
STATUS check_comeback_plc() { return OK; }
BOOL is_retrying_send() { return FALSE; }
STATUS set_reserve_start_retry_timer() { return OK; }
STATUS set_error_in_change_screen() { return OK; }


// PLACEHOLDER (one-shot reads): none borrows the cursor.

// PLACEHOLDER (index-read error bits): none set.

// PLACEHOLDER (hold devices): no hold range.

// PLACEHOLDER (link): no link area, no token.
BOOL linking_writing = FALSE;
BOOL is_detect_non_com = FALSE;
READ_DENBUN link_ctrl_denbun{};
int get_token_message(DENBUN_MSG* msg) {
    if (msg != nullptr) msg->len = 0;
    return 0;
}
int start_token_timer() { return 0; }
int stop_token_timer() { return 0; }
int is_timeup_token_recv() { return 0; }
int stop_non_com_timer() { return 0; }
int is_timeup_non_com_timer() { return 0; }
int change_link_occupied() { return 0; }
int token_response_process() { return 0; }
int receive_token() { return 0; }
int set_read_link_ctrl_value(DENBUN_MSG*) {
    link_reading = FALSE;
    rdden_ing = FALSE;
    return 0;
}
#ifndef PLC_IFACE_OLD
uint8_t get_read_link_ctrl_model_index() { return 0; }
uint16_t get_read_link_ctrl_plc_index() { return 0; }
#else
uint16_t get_read_link_ctrl_unit_num() { return 0; }
#endif
