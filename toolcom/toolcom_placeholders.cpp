// PLACEHOLDERS of the PC-tool link and slave protocols; they do nothing and
// go away when the real code lands.
#include "kernel/screen_links.h"
#include "toolcom/toolcom.h"

STATUS init_tool_com() { return OK; }
STATUS init_write_firmware() { return OK; }
STATUS init_memcom() { return OK; }
STATUS init_tool_ether() { return OK; }
STATUS reset_ether() { return OK; }
int check_tool_com() { return 0; }
BOOL is_communicating_through() { return FALSE; }
int process_qvmem_com(int) { return 0; }
int process_modbus_rtu_com() { return 0; }
int check_memcom_send() { return 0; }
int toolcom_reset(int) { return 0; }
// PLACEHOLDERS of PC-tool link services that other work builds; each goes
// away when the real code lands. None of this is the feature.
#include "kernel/device_links.h"

// PLACEHOLDER (USB tool port): not opened.
STATUS init_usbc() { return 0; }
BOOL is_exist_plc_driver_file(WORD) { return FALSE; }

// PLACEHOLDER (transfer ban): the flag only, nothing consults it yet.
BOOL trans_ban_flag = 0;
// PLACEHOLDER: no transferred screen is being drawn.
BOOL is_draw_transferring() { return FALSE; }
// PLACEHOLDER: no transfer screen is shown.
#include "toolcom/toolcom.h"
#ifndef PLC_IFACE_OLD
int16_t make_gen_write_message(const WRITE_DEVICE_V1_2*, uint8_t* text) {
#else
int16_t make_gen_write_message(const WRITE_DEVICE*, uint8_t* text) {
#endif
    text[0] = 0;
    return 0;
}
// PLACEHOLDER (pass-through and general protocol): no pass-through, no reply path.
THROUGH_STAT through_run_mode = THROUGH_MODE_NONE;
int set_memcom_send_msg(const uint8_t*, int) { return -1; }
int add_memcom_send_msg(const uint8_t*, int) { return -1; }
