// Run-time state records: machine_info (run mode, event of the pass,
// screen-change flags, backlight, languages, PLC error, clock, security)
// and curr_screen (the requested or shown screen).
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

typedef struct _MACHINE_INFO {
    RUN_MODE run_mode;
    EVENT_ID event_id;
    BOOL showing_forced;
    BOOL screen_changing;
    BOOL lang_changing;
    BOOL flow_lang_changing;
    BOOL backlight_on;
    int16_t screen_cnt;
    uint16_t lang_no;
    uint16_t menu_lang_no;
    BOOL plc_error;
    uint16_t err_retry_cnt;
    uint8_t enable_sysmenu;
    DATETIME systime;
    uint8_t security_level;
    uint16_t login_user_num;
    BOOL is_batflag_on;
#if PANEL_HAS_ETHERNET
    uint8_t is_ether_disable;
#endif
} MACHINE_INFO;

typedef struct _CURRENT_SCREEN {
    uint16_t screen_no;
    uint16_t real_screen_no;
    uint8_t blink_on;
#if PANEL_MODEL != MODEL_QV350
    uint8_t backlightcolor;
#endif
    BOOL backlightblink;
} CURRENT_SCREEN;

extern MACHINE_INFO machine_info;
extern CURRENT_SCREEN curr_screen;

STATUS init_machine_info();
STATUS init_curr_screen();
STATUS init_systime_values();
