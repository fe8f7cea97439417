// Do-nothing stand-ins of the services the link's modules and the error box
// call in the subsystems this program leaves out (drawing, the read road,
// the PC-tool link).
#include "compiler/make_scantable_data_main.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "graphics/mark.h"
#include "graphics/text_draw.h"
#include "kernel/diag.h"
#include "kernel/draw_display.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/rtc.h"
#include "kernel/screen_links.h"
#include "kernel/touch.h"
#include "logging/data_logging.h"
#include "parts/alarmlist.h"
#include "parts/flowdisplay.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/index_refdev.h"
#include "plccom/plc_com.h"
#include "plccom/plc_send.h"
#include "plccom/read_device.h"
#include "plccom/refer_device.h"
#include "plccom/station_error.h"
#include "plccom/write_device.h"
#include "scan/input_data_doc.h"
#include "sysscreens/plc_monitor.h"
#include "toolcom/toolcom.h"

// compiler/compiler_placeholders
int16_t No_Datapart_UseIndexRef;
// graphics/bitmap_draw
STATUS make_rect_bitmap_core(const RECT*, const RECT*, const RGB*, uchar*) { return OK; }
// graphics/canvas
STATUS add_canvas_(const RECT*, BOOL) { return OK; }
// Reports success without looking at the table, so a caller that checks the status carries on.
STATUS set_key_table(uchar*) { return OK; }
// Answers 0 for every area, which is a valid index into top_rects below, so a lookup with it stays
// in bounds.
int get_top_rect_index(TOP_AREA_ID) { return 0; }
uint16_t is_draw_guide;
TOP_RECT top_rects[TOP_RECT_MAX];
// graphics/mark
STATUS set_default_icon_rect() { return OK; }
// graphics/text_draw
RECT* draw_text_core(uchar*, uchar, uchar, const RGB*, const POINT*, const RECT*, uchar*) { return nullptr; }
// Like the horizontal version it returns null, so a caller has no text rectangle to read from.
RECT* draw_text_core_vertical(uchar*, uchar, uchar, const RGB*, const POINT*, const POINT*, const RECT*, uchar*) { return nullptr; }
uchar check_ASCII;
// kernel/diag
void set_put_rect() {}
// kernel/draw_display
void post_backlight_on(BOOL) {}
// Starts as FALSE, and lcd_halfturn_setting() below leaves it alone; it changes only when other
// code assigns it.
BOOL is_lcd_halfturn;
// kernel/hardware
volatile uint8_t power_on;
// kernel/lcd
void lcd_halfturn_setting(BOOL, BOOL) {}
// kernel/mmap
int32_t get_mmap_length(int) { return 0; }
// Null goes together with the length of 0 above: no area is mapped, whatever index is asked for.
void* get_mmap_address(int) { return nullptr; }
// kernel/panel_main
BOOL is_battery_error() { return FALSE; }
// kernel/rtc
uchar get_wday(int, int, int) { return 0; }
// kernel/touch_event
void set_systemmenu_point() {}
// logging/logging_placeholders
HIGH_MODE_STATUS data_logging_high_mode_status;
// parts/parts_placeholders
void set_flow_draw_rect(void) {}
BOOL alarmlist_guide_state;
// plccom/device_value
int16_t IndexRefdevSerialNo;
// Zero-initialized to FALSE, as is the monitor flag after it. The value lasts for the whole
// process, so a test that sets one has to put it back.
BOOL UseIndexReference;
BOOL UseIndexReferenceMoni;
// plccom/device_work
STATUS clear_device_work() { return OK; }
// With a count of 0, a loop from 0 up to the count makes no pass and so never asks for the null
// address below.
int get_device_work_count() { return 0; }
DEVICE_WORK* get_device_work_address(int) { return nullptr; }
// plccom/index_refdev
void clear_index_refdev_err() {}
// plccom/plc_ether
void ether_plc_timer() {}
// plccom/plc_send
void clear_plc_send() {}
// OK here means only that the call returned; no sending is switched on and no state records it.
STATUS enable_plc_send() { return OK; }
// plccom/plc_serial
void sio0_timer() {}
// plccom/read_device
STATUS create_device_table() { return OK; }
// No row exists for any index, so the result must be checked for null before use.
READ_DEVICE_ROW* get_device_table_address_for_index(int) { return nullptr; }
// Stays null even after create_device_table() has returned OK, since that call builds nothing.
// Code that reads rows needs a table assigned here first.
READ_DEVICE_ROW* device_tbl;
// Also null from the start and independent of device_tbl: assigning one does not set the other.
READ_DEVICE_ROW* p_IndexBgnAddr;
// plccom/refer_device
REFER_DEVICE refer_dev;
// plccom/station_error
uint8_t get_send_model_index() { return 0; }
// plccom/write_device
int written_device_cnt;
// scan/scan_placeholders
uint16_t inputted_data_buff_num;
// sysscreens/sysscreens_placeholders
WORD plc_moni_next_scr;
// toolcom/toolcom_placeholders
THROUGH_STAT through_run_mode;

