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

int wrden_max = 0;
STATUS init_plc_send() { return OK; }
int check_plc_send() { return -1; }
void clear_plc_send() {}

STATUS init_plc_recv() { return OK; }
int check_ev_change_device() { return 0; }
BOOL is_rounded_read_denbun() { return TRUE; }
BOOL is_finished_localtbl() { return FALSE; }
void log_high_denbun_send_res() {}

// PLACEHOLDER (read cycle): no round marker can be planted; a retry round
// ends at once.
int set_around_marking(void (*)(void)) { return -1; }
void clear_around_marking(int) {}

int hmx_updated = 0;
int written_device_cnt = 0;
STATUS init_write_device() { return OK; }
STATUS init_write_denbun() { return OK; }
REFER_DEVICE refer_dev{};
STATUS init_refer_device() { return OK; }
STATUS init_hold_device() { return OK; }
STATUS init_hold_device_value() { return OK; }
STATUS copy_hold_value() { return OK; }
void clear_index_refdev_err() {}
namespace {
WORD hold_value_placeholder[24];
}
WORD* get_hold_value_addr() { return hold_value_placeholder; }  // a 48-byte record for the held words
STATUS set_writing_alarm_sd(BOOL) { return OK; }
STATUS set_alarm_sd_group_no(BYTE) { return OK; }
STATUS set_write_device_(PLC_DEVICE*, int, int, const void*, BOOL, BOOL) { return OK; }
BOOL is_exist_write_device() { return FALSE; }
BOOL is_exist_refer_device() { return FALSE; }

int token_mode = 0;
int link_occupied = -1;
int init_link_ctrl() { return 0; }
int check_sw_disable() { return 0; }
STATUS start_touch_occupied() { return OK; }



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
STATUS clear_refer_devtable() { return OK; }
BOOL is_index_refdev_err_remained(int) { return FALSE; }
STATUS check_hmx_dev_read_mng() { return OK; }
STATUS enable_plc_send() { return OK; }
STATUS send_hold_value() { return OK; }
// PLACEHOLDER of the bit write of the write queue: nothing is queued.
STATUS set_write_bit_device_(PLC_DEVICE*, int, int, int, BOOL) { return OK; }
// PLACEHOLDER (serial PLC port): nothing is pending to discard.
