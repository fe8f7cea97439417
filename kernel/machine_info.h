// The two run-time state records every module reads: the panel's state
// (machine_info) and the screen requested or shown (curr_screen).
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
#if !PANEL_RGB565
    uint8_t backlightcolor;
#endif
    BOOL backlightblink;
} CURRENT_SCREEN;

extern MACHINE_INFO machine_info;
extern CURRENT_SCREEN curr_screen;
