// Trigger pulses, the blink phase and the flowing-message step clock: the
// three timed sources of main-loop events 22, 14 and 15.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"

typedef struct _TRIGGER {
    BOOL is_expired;   // the pulse time has run out; waits for trigger_off
    TIMER_ID tmid;     // the running pulse timer, -1 none
    PLC_DEVICE dev;    // the bit device pulsed
    uint16_t scr_num;  // screen and part that started the pulse
    uint16_t part_num;
} TRIGGER;

inline constexpr int TRIGGER_NUM = 5;
inline constexpr TIMER_COUNT BLINK_ON_MSEC = 550;
inline constexpr TIMER_COUNT BLINK_OFF_MSEC = 450;

extern TRIGGER trigger[TRIGGER_NUM];
extern BOOL is_trigfunc_running;
extern TIMER_ID blink_tmid;
extern TIMER_ID flow_tmid;

STATUS init_trigger_timer();
int set_trigger_device(PLC_DEVICE* dev, TIMER_COUNT msec, uint16_t scr_num, uint16_t part_num);
STATUS start_trigger_timer(int id, TIMER_COUNT msec);
STATUS kill_trigger_timer(int id);
BOOL is_trigger_timeup();
int trigger_off();

STATUS init_blink_timer();
STATUS start_blink_timer();
BOOL is_blink_timeup();

STATUS start_flow_timer();
BOOL is_flow_timeup();
