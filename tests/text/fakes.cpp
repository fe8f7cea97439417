// Do-nothing stand-ins of the services the drawing code and the TrueType
// and data-address records call in the subsystems this program leaves out.
#include "compiler/analysis_screendata.h"
#include "compiler/screendata_to_scantable.h"
#include "firmware/firm_update.h"
#include "kernel/change_screen.h"
#include "kernel/device_links.h"
#include "kernel/diag.h"
#include "kernel/draw_display.h"
#include "kernel/event_mng.h"
#include "kernel/lcd.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "kernel/touch.h"
#include "kernel/utils.h"
#include "logging/data_logging.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "parts/linegraph.h"
#include "plccom/plc_com.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "sdcard/sd_drv.h"
#include "store/basic_com.h"
#include "store/data_area.h"
#include "store/data_sector.h"
#include "store/file_write.h"
#include "sysscreens/plc_monitor.h"
#include "sysscreens/sysmenu.h"

// compiler
DWORD Analysis_BaseScreen(uchar*, BASESCREEN*, uchar*, int, BOOL, DWORD*) { return 0; }
// Returns null without writing through its pointer arguments, so the caller's pointer and two ints
// keep whatever they held before the call.
uchar* SearchAddressBasebit(uchar*, COLOR_FACT*, uchar**, int*, int*) { return nullptr; }
// Static storage starts this at zero, and no function here changes it. A test that sets it must
// put it back, or the value carries over into the next test of the same process.
uchar compress_mode;
// firmware
int data_area_is_mounted() { return 0; }
// kernel/change_screen
BOOL is_post_change_screen() { return FALSE; }
BOOL is_chgscr_for_redraw;
BOOL is_chgscr_redrawing;
// kernel/diag
void set_put_rect() {}
// kernel/draw_display
BOOL is_lcd_halfturn;
// kernel/event_mng
int post_event(int) { return 0; }
// kernel/lcd
void lcd_halfturn_setting(BOOL, BOOL) {}
// kernel/mmap
void* get_mmap_address(int) { return nullptr; }
// kernel/panel_main
BOOL is_battery_error() { return FALSE; }
// kernel/qv_error
void set_error_rect(void) {}
// OK lets a caller that checks the status carry on, although nothing has been drawn.
STATUS redraw_error_code() { return OK; }
// Zeroed corners are not an empty area: both corners belong to a RECT, so 0,0 to 0,0 covers the
// one pixel at the origin.
RECT err_rect;
RECT verr_rect;
// kernel/rtc
uchar get_wday(int, int, int) { return 0; }
// kernel/touch_event
void set_systemmenu_point() {}
// kernel/utils
BOOL pc_isdir(const char*) { return FALSE; }
// Fails like pc_isdir above, so code that looks for a directory and then tries to create it gets
// FALSE twice, and the disk stays untouched.
BOOL pc_mkdir(const char*) { return FALSE; }
// logging (data_logging.h)
STATUS redraw_saving_log_file() { return OK; }
BOOL is_terminate_sd_forced;
SD_MSG_STATUS logging_write_msg_status;
// parts
void set_flow_draw_rect(void) {}
STATUS stop_draw_linegraph() { return OK; }
STATUS draw_alarmlist_guide() { return OK; }
// Both arguments are ignored; any pair of values gives OK.
STATUS draw_flowdisplay_main(int, int) { return OK; }
STATUS restart_draw_line_request() { return OK; }
BOOL alarmlist_guide_state;
// plccom/plc_ether
void ether_plc_timer() {}
// plccom/plc_serial
void sio0_timer() {}
// scan
STATUS draw_switch(uchar*) { return OK; }
STATUS clear_over_keyboard() { return OK; }
uint8_t always_keyboard_num;
uint16_t inputting;
// Null until a test points it at a buffer, which must then outlive every read through it.
uchar* over_icon_key_table;
// sdcard
STATUS draw_sd_reading_msg() { return OK; }
uint16_t msg_sd_read_status;
// store/basic_com
BOOL is_low_bat_flag_on;
// store/data_area
void init_from_data() {}
// store/data_sector
void set_system_copy(WORD) {}
// The result is null for every code and number, not an empty string, so it must be tested before
// it is read.
const char* get_stored_filename(BYTE, WORD) { return nullptr; }
// The empty braces value-initialise the bool, which gives false for every name, null included.
bool is_from_write_work_name(const char*) { return {}; }
void remove_from_write_leftovers() {}
// store/file_write
WORD get_writefile_src_num() { return 0; }
BYTE get_writefile_filecode() { return 0; }
// Zero here agrees with the source number of 0: no bytes are on offer.
uint32_t get_writefile_validsize() { return 0; }
BYTE get_writefile_location_code() { return 0; }
// sysscreens/security_file
void remove_security_work_file() {}
// sysscreens/plc_monitor_model
MONI_DRAW_STAT moni_draw_stat;

