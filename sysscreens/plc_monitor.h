// PLC monitor state other subsystems read.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"

// The monitor screen being moved to; 0xFFFF none.
extern WORD plc_moni_next_scr;
// The PLC monitor has a telegram for the PLC waiting to go through the
// tool link's pass-through.
BOOL is_req_moni_den_send();
// The waiting telegram into buff (room for PLC_SEND_BUFF_SIZE bytes) and
// its length; 0, or -1 when there is none.
int get_through_monitor_denbun(uint8_t* buff, int* len);
// The PLC's answer to the monitor's telegram.
void recv_through_monitor_response(const uint8_t* buff, int len);
// The monitor's telegram got no answer in time.
void timeout_through_monitor();
// The monitor goes on with a further telegram.
BOOL is_req_moni_continue();

// While set (PLC monitor), internal-device writes do not ask the screens to
// refresh.
extern BOOL is_moni_no_update;

// Drawing state of the PLC monitor.
typedef enum _MONI_DRAW_STAT : int32_t {
    STAT_MONI_DRAW_NORMAL = 0,
    STAT_MONI_DENBUN_RESET = 1,  // a redraw was asked
    STAT_MONI_DENBUN_WAIT = 2,   // its read cycle runs
    STAT_MONI_SHOW_SCREEN = 3,   // a read cycle is complete
} MONI_DRAW_STAT;
extern MONI_DRAW_STAT moni_draw_stat;

// The built-in PLC monitor serves the selected PLC and its screen exists.
BOOL is_plc_monitor();
// Changes to the monitor screen 0xE500 and starts the monitor.
int change_plc_monitor_screen();
// On the monitor's screens: a switch's placeholder bit becomes the device
// of its monitor row.
void change_monitor_switch_dev(PLC_DEVICE* dev);

// ---- password and forced-I/O state the SD-PLC message builders read ----

// The monitor's view of the connected PLC's program password: it has one,
// of eight characters, of 32 characters.
extern BOOL is_plc_set_pass;
extern BOOL is_plc_8digit;
extern BOOL is_plc_32digit;

// State of one forced I/O entry (32-bit).
typedef enum _FORCED_STATUS : int32_t {
    FORCED_OFF = 0,
    FORCED_ON = 1,
    FORCED_FREE = 2,
    FORCED_NONE = 3,  // state not known
    FORCED_ADD = 4,   // empty slot
} FORCED_STATUS;

typedef struct _FORCED_DEVICE {
    PLC_DEVICE dev;
    FORCED_STATUS stat;
} PACKED FORCED_DEVICE;
static_assert(sizeof(FORCED_DEVICE) == sizeof(PLC_DEVICE) + 4);

constexpr int FORCED_DEVICE_MAX = 16;
typedef struct _FORCED_BITS {
    uint8_t forced_num;  // entries in use
    FORCED_DEVICE forced_device[FORCED_DEVICE_MAX];
} PACKED FORCED_BITS;
static_assert(sizeof(FORCED_BITS) == 1 + FORCED_DEVICE_MAX * sizeof(FORCED_DEVICE));

// The forced I/O list of the PLC monitor.
extern FORCED_BITS forced_bits;

// ---- password text helpers (also used by the SD-PLC password unlock) ----

// Every space within the first length characters becomes '0'. 0.
int spc_to_zero(int length, char* text);
// When the text starts with fill bytes 0x01, the rest moves to the front
// and the end is filled with spaces, all within length characters. 0.
int right_to_left_01_space(int length, char* text);
