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
#include "plccom/refer_device.h"
#include "plccom/station_error.h"
#include "plccom/write_device.h"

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
