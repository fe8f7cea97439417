// Do-nothing stand-ins of the services the error box, the diagnostics and
// the drawing code call in the subsystems this program leaves out; the
// firmware update flag is the tests' (errbox_test.cpp).
#include "compiler/analysis_screendata.h"
#include "compiler/screendata_to_scantable.h"
#include "firmware/firm_update.h"
#include "kernel/change_screen.h"
#include "kernel/device_links.h"
#include "kernel/draw_display.h"
#include "kernel/event_mng.h"
#include "kernel/lcd.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/rtc.h"
#include "kernel/touch.h"
#include "logging/data_logging.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "parts/linegraph.h"
#include "plccom/plc_com.h"
#include "plccom/station_error.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_switch.h"
#include "sdcard/sd_drv.h"
#include "store/basic_com.h"
#include "store/data_address.h"
#include "store/own_config.h"
#include "store/true_type.h"
#include "sysscreens/plc_monitor.h"

// compiler
DWORD Analysis_BaseScreen(uchar*, BASESCREEN*, uchar*, int, BOOL, DWORD*) { return 0; }
// Finds nothing and leaves the output arguments unwritten, so a caller keeps whatever it had put
// in them.
uchar* SearchAddressBasebit(uchar*, COLOR_FACT*, uchar**, int*, int*) { return nullptr; }
// Like the other variables here without an initialiser, it has static storage and starts at zero
// until a test or the code under test writes it.
uchar compress_mode;
// firmware
int get_emmc_updated_flag() { return 0; }
// kernel/change_screen
int chgscr_for_redraw() { return 0; }
BOOL is_post_change_screen() { return FALSE; }
BOOL is_chgscr_for_redraw;
BOOL is_chgscr_redrawing;
// kernel/draw_display
void post_backlight_on(BOOL) {}
BOOL is_lcd_halfturn;
// kernel/event_mng
int post_event(int) { return 0; }
// kernel/lcd
void draw_booting() {}
void backlight_off() {}
// Reports success without touching hardware, so callers take their normal path.
STATUS set_backlight(uchar) { return OK; }
void lcd_halfturn_setting(BOOL, BOOL) {}
// kernel/mmap
void* get_mmap_address(int) { return nullptr; }
// kernel/panel_main
BOOL is_battery_error() { return FALSE; }
// kernel/rtc
uchar get_wday(int, int, int) { return 0; }
// kernel/touch_event
BOOL is_touch_on() { return FALSE; }
// Not the opposite of is_touch_on: both answer FALSE, so a loop waiting for either state would not
// end.
BOOL is_touch_off() { return FALSE; }
void set_systemmenu_point() {}
// logging (data_logging.h)
STATUS redraw_saving_log_file() { return OK; }
BOOL is_terminate_sd_forced;
SD_MSG_STATUS logging_write_msg_status;
// parts
void set_flow_draw_rect(void) {}
STATUS stop_draw_linegraph() { return OK; }
STATUS draw_alarmlist_guide() { return OK; }
STATUS draw_flowdisplay_main(int, int) { return OK; }
STATUS restart_draw_line_request() { return OK; }
// Set to TRUE by the erasing test while a guide rectangle lies under the box, and put back to
// FALSE by it.
BOOL alarmlist_guide_state;
// plccom/plc_ether
void ether_plc_timer() {}
// plccom/plc_port
void stop_plc_com() {}
// plccom/plc_serial
void sio0_timer() {}
void sio0_exit() {}
// plccom/read_cycle
int set_around_marking(void (*)(void)) { return 0; }
// Pairs with set_around_marking, which neither stores nor calls the function it is given; there is
// nothing to remove.
void clear_around_marking(int) {}
// scan
STATUS draw_switch(uchar*) { return OK; }
STATUS clear_over_keyboard() { return OK; }
uint8_t always_keyboard_num;
uint16_t inputting;
// Stays a null pointer unless assigned; no table is allocated behind it.
uchar* over_icon_key_table;
// sdcard
int init_sd_drv_(int) { return 0; }
// Answers no card, in agreement with is_initialized_sd, which starts at zero.
BOOL is_exist_sd_card() { return FALSE; }
STATUS draw_sd_reading_msg() { return OK; }
BOOL is_initialized_sd;
uint16_t msg_sd_read_status;
// store/basic_com
BOOL is_invalid_beep_touch_basic_com() { return FALSE; }
BOOL is_low_bat_flag_on;
// store/data_address
BYTE* get_screen_address(WORD) { return nullptr; }
// store/own_config
BYTE* get_font_data_address() { return nullptr; }
// store/true_type
BYTE get_true_type_data_info(WORD) { return 0; }
BYTE* get_true_type_pattern_addr(WORD, BYTE, BYTE*) { return nullptr; }
// A room of 0 matches the null pattern address above: no pattern bytes are available to read.
uint32_t get_true_type_pattern_room(WORD, const BYTE*) { return 0; }
// sysscreens/plc_monitor_model
MONI_DRAW_STAT moni_draw_stat;
// Starts at 0, not at the 0xFFFF the error box tests use for no pending monitor screen, so their
// SetUp assigns it before each test.
WORD plc_moni_next_scr;

