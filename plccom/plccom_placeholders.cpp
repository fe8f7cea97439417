// PLACEHOLDERS of PLC communication services the start-up, the event
// manager and the port timer call; they do nothing (no driver, nothing to
// send, nothing received) and go away when the real code lands.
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
int check_plc_com() { return 0; }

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

STATUS init_plc_info_table() { return OK; }

void sio0_timer() {}
void ether_plc_timer() {}
int init_plc_com() { return 0; }
int change_plc_com() { return 0; }
int open_plc_com(int) { return 0; }

int setup_plc_drv(const char*) { return 0; }
int get_plc_drv_model_idx(int) { return 255; }
int call_init_plc_driver(int) { return 0; }
int call_get_plc_errcode(int, int) { return 0; }


BOOL is_to_own_token = FALSE;
BOOL touch_occupied = FALSE;
uint32_t link_ctrl_value[4];
void clear_plc_recv() {}
