// PLACEHOLDERS of PLC communication services the start-up, the event
// manager and the port timer call; they do nothing (no driver, nothing to
// send, nothing received) and go away when the real code lands.
#include "plccom/device_work.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_config.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_com.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"

int wrden_max = 0;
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

int hmx_updated = 0;
STATUS init_device_work() { return OK; }
STATUS init_read_device() { return OK; }
STATUS init_read_denbun() { return OK; }
STATUS init_write_device() { return OK; }
STATUS init_write_denbun() { return OK; }
STATUS init_refer_device() { return OK; }
STATUS init_hold_device() { return OK; }
STATUS init_hold_device_value() { return OK; }
STATUS set_plc_device_(PLC_DEVICE*, int, int, int, int, int, int, int) { return OK; }
int create_read_denbun() { return 0; }
void clear_device_changed() {}
PLC_DEVICE make_plc_device(int, uint8_t dev_type, uint32_t dev_addr, int, int) {
    PLC_DEVICE dev{};
    dev.dev_type = dev_type;
    dev.dev_addr_org = dev_addr;
    return dev;
}
STATUS clear_hmx_device(PLC_DEVICE*) { return OK; }
STATUS copy_hold_value() { return OK; }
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

