// Do-nothing stand-ins of the services the read road's modules (and the
// error box, the host board and the configuration records linked with
// them) call in modules this program leaves out: drawing, data logging,
// line graphs, recipes, hold devices, index reads, the PC-tool link and
// the system screens. The line's direct neighbours are recorded or driven
// by road_fixture.cpp, the memory map and the backup memory by the
// device-table fixture.
#include "compiler/make_scantable_data_main.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/mark.h"
#include "graphics/screen_message.h"
#include "graphics/text_draw.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/draw_display.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/panel_main.h"
#include "kernel/rtc.h"
#include "kernel/screen_links.h"
#include "kernel/startup_screen.h"
#include "kernel/touch.h"
#include "logging/data_logging.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "parts/linegraph.h"
#include "plccom/hold_device.h"
#include "plccom/index_refdev.h"
#include "plccom/plc_com.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "recipe/plc_file.h"
#include "scan/input_data_doc.h"
#include "sdcard/sd_drv.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/toolcom.h"

// compiler
int16_t No_Datapart_UseIndexRef;
// graphics/bitmap_draw
STATUS make_rect_bitmap_core(const RECT*, const RECT*, const RGB*, uchar*) { return OK; }
// graphics/canvas
STATUS add_canvas_(const RECT*, BOOL) { return OK; }
STATUS set_key_table(uchar*) { return OK; }
int get_top_rect_index(TOP_AREA_ID) { return 0; }
uint16_t is_draw_guide;
TOP_RECT top_rects[TOP_RECT_MAX];
// graphics/mark
STATUS set_default_icon_rect() { return OK; }
// graphics/screen_message
STATUS draw_sw_disable() { return OK; }
STATUS clear_sw_disable() { return OK; }
// graphics/text_draw
RECT* draw_text_core(uchar*, uchar, uchar, const RGB*, const POINT*, const RECT*, uchar*) { return nullptr; }
RECT* draw_text_core_vertical(uchar*, uchar, uchar, const RGB*, const POINT*, const POINT*, const RECT*, uchar*) { return nullptr; }
uchar check_ASCII;
// kernel/change_screen
BOOL changing_phase2;
// kernel/diag
void set_put_rect() {}
// kernel/draw_display
void post_backlight_on(BOOL) {}
// kernel/hardware
volatile uint8_t power_on;
// kernel/panel_main
BOOL is_battery_error() { return FALSE; }
// kernel/rtc
uchar get_wday(int, int, int) { return 0; }
// kernel/startup_screen
int startup_device_cnt;
// kernel/touch_event
void set_systemmenu_point() {}
// logging (data_logging.h)
void show_data_logging_file() {}
BOOL is_data_logging_starting(int) { return FALSE; }
void set_read_data_logging_value(DENBUN_MSG*) {}
STATUS check_data_logging_time_high(int) { return OK; }
void get_data_logging_read_request(DENBUN_MSG*) {}
int next_data_logging_read_denbun() { return 0; }
uint16_t data_log_rdden_ing;
uint16_t data_log_rdden_max;
HIGH_MODE_STATUS data_logging_high_mode_status;
uint8_t high_mode_area_index;
SD_WRITE_BIT_STATUS sd_write_area_bit_stat;
SD_WRITE_BIT_STATUS sd_write_area_bit_status[DATA_LOG_AREA_MAX];
SD_WRITE_BIT_STATUS sd_write_flag_status;
// parts
void set_flow_draw_rect(void) {}
void restart_draw_line_request_num(int) {}
BOOL alarmlist_guide_state;
// plccom/hold_device
BOOL is_hold_device(const PLC_DEVICE*) { return FALSE; }
STATUS set_hold_value(const PLC_DEVICE*, const void*, int) { return OK; }
// plccom/index_refdev
void set_errflag_pos(int, int, int) {}
STATUS return_read_denbun() { return OK; }
BOOL is_exist_refer_denbun() { return FALSE; }
void clear_index_refdev_err() {}
BOOL is_exist_hmx_refer_denbun() { return FALSE; }
BOOL is_index_refdev_err_remained(int) { return FALSE; }
READ_DENBUN* switch_error_denbun;
// plccom/plc_port
int open_plc_com(int) { return 0; }
int attach_plc_com() { return 0; }
int detach_plc_com() { return 0; }
// plccom/plc_serial
void sio0_timer() {}
// plccom/refer_device
REFER_DEVICE refer_dev;
// plccom/write_device
STATUS set_write_device_(PLC_DEVICE*, int, int, const void*, BOOL, BOOL) { return OK; }
STATUS clear_write_denbun() { return OK; }
STATUS clear_write_devtable() { return OK; }
STATUS set_write_bit_device_(const PLC_DEVICE*, int, int, uint8_t, BOOL) { return OK; }
int get_write_device_count() { return 0; }
BOOL is_exist_hmx_write_denbun() { return FALSE; }
void forget_answered_words(const READ_DENBUN*) {}
int hmx_updated;
int wrden_ing;
int wrden_max;
int written_device_cnt;
// recipe
void delete_write_recipe() {}
BOOL is_exist_write_recipe() { return FALSE; }
void set_read_recipe_value(DENBUN_MSG*) {}
int next_read_recipe_denbun() { return 0; }
BOOL is_plcfile_write_count_on() { return FALSE; }
void set_plcfile_write_count_on() {}
void set_write_plcfile_continue() {}
BOOL is_exist_read_recipe_denbun() { return FALSE; }
BOOL is_plcfile_write_denbun_set() { return FALSE; }
void set_plcfile_write_count_off() {}
int get_plcfile_write_denbun_cnt() { return 0; }
void set_plcfile_write_denbun_cnt(int) {}
BOOL is_exist_hmx_read_recipe_denbun() { return FALSE; }
// scan
uint16_t inputted_data_buff_num;
// sdcard
BOOL is_sd_function_running;
// sysscreens/menu
BOOL is_enable_sysmenu_com;
// sysscreens/plc_monitor_model
MONI_DRAW_STAT moni_draw_stat;
WORD plc_moni_next_scr;
// toolcom
int add_memcom_send_msg(const uint8_t*, int) { return 0; }
int set_memcom_send_msg(const uint8_t*, int) { return 0; }
BOOL is_communicating_through() { return FALSE; }
THROUGH_STAT through_run_mode;
// Screen orientation and the Ethernet port.
BOOL is_lcd_halfturn;
void lcd_halfturn_setting(BOOL, BOOL) {}
void ether_plc_timer() {}
#if PANEL_HAS_ETHERNET
void ether_plc_send(int) {}
void ether_plc_send_request(int) {}
#endif
