// The two run-time state records every module reads: the panel's state
// (machine_info) and the screen requested or shown (curr_screen). Only the
// main thread writes them, except machine_info.backlight_on, which the
// frame-buffer driver also clears when the supply fails; so the records are
// laid out with natural alignment (not packed) and every member is a
// single aligned 8-, 16- or 32-bit store.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

typedef struct _MACHINE_INFO {
    RUN_MODE run_mode;          // current run mode
    EVENT_ID event_id;          // the event the main loop handles in this pass
    BOOL showing_forced;        // the PLC holds the forced-screen bit on
    BOOL screen_changing;       // a screen change runs until its first read cycle is complete
    BOOL lang_changing;         // the new language still has to be reported to the PLC
    BOOL flow_lang_changing;    // the flowing messages must be rebuilt for the new language
    BOOL backlight_on;          // the backlight is lit (the frame-buffer driver clears it on power failure)
    int16_t screen_cnt;         // number of user screens in the data image
    uint16_t lang_no;           // language of the user screens, 0-15
    uint16_t menu_lang_no;      // language of the system menu
    BOOL plc_error;             // a PLC communication error is shown
    uint16_t err_retry_cnt;     // retries under way after receive time-outs
    uint8_t enable_sysmenu;     // the system-menu touch gesture is allowed
    DATETIME systime;           // the panel clock
    uint8_t security_level;     // level of the logged-in operator, 0 nobody
    uint16_t login_user_num;    // logged-in operator, 0xFFFF none
    BOOL is_batflag_on;         // the RTC battery was low at start-up
#if PANEL_HAS_ETHERNET
    uint8_t is_ether_disable;   // Ethernet switched off by the DIP switch
#endif
} MACHINE_INFO;

typedef struct _CURRENT_SCREEN {
    uint16_t screen_no;         // the screen requested last (shown once its change ended)
    uint16_t real_screen_no;    // the screen the last change really loaded
    uint8_t blink_on;           // blink phase, 1 lit, 0 dark
#if !PANEL_RGB565
    uint8_t backlightcolor;     // backlight colour of the screen, 0-3 (QV350 has one colour)
#endif
    BOOL backlightblink;        // the screen's backlight blinks with the blink phase
} CURRENT_SCREEN;

extern MACHINE_INFO machine_info;
extern CURRENT_SCREEN curr_screen;

// The run mode is also read by the PLC port and tool-port threads (they
// stop reading in transfer mode): the main loop sets it with one atomic
// store, the threads read it with get_run_mode.
inline void set_run_mode(RUN_MODE mode) { __atomic_store_n(&machine_info.run_mode, mode, __ATOMIC_RELEASE); }
inline RUN_MODE get_run_mode() { return __atomic_load_n(&machine_info.run_mode, __ATOMIC_ACQUIRE); }

// Start-up values of the flags, languages, counters, battery flag and
// login; the other members keep their values. Returns 0.
STATUS init_machine_info();
// Every member 0, then backlight colour 1. Returns 0.
STATUS init_curr_screen();
// The default clock (2014-01-01 00:00:00, a Wednesday) into
// machine_info.systime, used when the RTC is found stopped. Returns 0.
STATUS init_systime_values();
