// Stand-ins of the services the device-table modules (and the host board
// and configuration records linked with them) call in modules this program
// leaves out: the station error states come from the fixture's world, the
// rest do nothing. The memory map, the backup memory and the start-up
// state are the fixture's (fixture.cpp).
#include "fixture.h"
#include "compiler/make_scantable_data_main.h"
#include "graphics/mark.h"
#include "kernel/diag.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "kernel/rtc.h"
#include "kernel/touch.h"
#include "logging/data_logging.h"
#include "parts/flowdisplay.h"
#include "plccom/index_refdev.h"
#include "kernel/draw_display.h"
#include "kernel/lcd.h"
#include "plccom/plc_com.h"
#include "plccom/refer_device.h"
#include "plccom/station_error.h"
#include "plccom/write_device.h"
#include "scan/input_data_doc.h"

// Screen layout of the configuration records.
STATUS set_default_icon_rect() { return OK; }
void set_put_rect() {}
void set_error_rect(void) {}
void set_systemmenu_point() {}
void set_flow_draw_rect(void) {}
BOOL is_lcd_halfturn = FALSE;
void lcd_halfturn_setting(BOOL, BOOL) {}

// Start-up state and clock.
BOOL is_battery_error() { return FALSE; }
uchar get_wday(int, int, int) { return 0; }

// Records of other subsystems.
int16_t No_Datapart_UseIndexRef;
HIGH_MODE_STATUS data_logging_high_mode_status;
uint8_t high_mode_area_index;
uint16_t inputted_data_buff_num;
REFER_DEVICE refer_dev;
int written_device_cnt;
void forget_answered_words(const READ_DENBUN*) {}

// PLC line.
void clear_index_refdev_err() {}
int open_plc_com(int) { return 0; }
void sio0_timer() {}
void ether_plc_timer() {}

// Station error states.
#ifndef PLC_IFACE_OLD
BOOL is_occured_com_error(uint8_t slot, uint16_t station) {
    return devtest::world.com_errors.count({slot, station}) ? TRUE : FALSE;
}
#else
BOOL is_occured_com_error(uint16_t unit) { return devtest::world.com_errors.count({unit, -1}) ? TRUE : FALSE; }
#endif
