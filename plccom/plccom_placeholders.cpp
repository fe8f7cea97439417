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
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"

STATUS init_plc_send() { return OK; }
int check_plc_send() { return -1; }
void clear_plc_send() {}

STATUS init_plc_recv() { return OK; }
STATUS init_plc_com_error() { return OK; }
int check_ev_change_device() { return 0; }
BOOL is_rounded_read_denbun() { return TRUE; }
BOOL is_finished_localtbl() { return FALSE; }
void log_high_denbun_send_res() {}

#ifndef PLC_IFACE_OLD
BOOL is_occured_com_error(uint8_t, uint16_t) { return FALSE; }
#else
BOOL is_occured_com_error(uint16_t) { return FALSE; }
#endif
// PLACEHOLDER (station error states): the addressed station is not kept.
#ifndef PLC_IFACE_OLD
void set_send_unit_num(uint8_t, uint16_t) {}
#else
void set_send_unit_num(uint16_t) {}
#endif
void set_init_send_unit_num() {}


int token_mode = 0;
int link_occupied = -1;
int init_link_ctrl() { return 0; }
int check_sw_disable() { return 0; }
STATUS start_touch_occupied() { return OK; }

#if PANEL_HAS_ETHERNET
void ether_plc_init() {}
void ether_plc_send(int) {}
#endif
void ether_plc_timer() {}


BOOL is_to_own_token = FALSE;
BOOL touch_occupied = FALSE;
uint32_t link_ctrl_value[4];
void clear_plc_recv() {}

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
BOOL is_retrying_send() { return FALSE; }
STATUS stop_retry_plc_com() { return OK; }
STATUS stop_retry_plc_com_no_timer() { return OK; }
STATUS check_reserve_retry_timer() { return OK; }
BOOL is_error_change_screen() { return FALSE; }
STATUS clear_error_in_change_screen() { return OK; }
STATUS check_hmx_dev_read_mng() { return OK; }
STATUS enable_plc_send() { return OK; }
// PLACEHOLDER of the bit write of the write queue: nothing is queued.
// PLACEHOLDER (serial PLC port): nothing is pending to discard.
