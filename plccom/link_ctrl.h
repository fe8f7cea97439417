// Multi-panel link: up to 32 panels (units 0-31) share one PLC line. The
// link control area in the PLC (four 32-bit words: members, running units,
// PLC-occupied units, occupying units; bit n = unit n), this panel's copy of
// it, its occupation state and the touch lock that keeps the link while an
// operator works a screen. The token itself is in plccom/link_token.h.
#pragma once

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "plccom/read_denbun.h"

// States of token_mode.
constexpr int TOKEN_TIMEOUT = -2;
constexpr int TOKEN_INVALID = -1;
constexpr int TOKEN_STANDBY = 0;
constexpr int TOKEN_CREATED = 10;
constexpr int TOKEN_SENDING = 11;
constexpr int TOKEN_WAITING = 12;
constexpr int TOKEN_RECEIVED = 20;
constexpr int TOKEN_RESPONSING = 21;
constexpr int TOKEN_FROM_ME = 22;
// States of link_occupied.
constexpr int OCCUPIED_NONE = -1;   // this panel does not hold the link
constexpr int OCCUPIED_BEGIN = 0;   // a token for this panel has just arrived
constexpr int OCCUPIED_NOW = 1;     // this panel holds the link

// Link errors (error class 3).
constexpr errcd_t LINK_ERR_NOT_RUNNING = 0x20FF;  // a token went unanswered, or a member is not running
constexpr errcd_t LINK_ERR_NOT_MEMBER = 0x2000;   // this unit is not a member
constexpr errcd_t LINK_ERR_ANY = 0x2FFF;          // clear whichever is shown
constexpr errcd_t LINK_ERR_NONE = 0xFFFF;

// Units of the link; a unit number outside 0-31 owns no bit.
constexpr int LINK_UNIT_MAX = 32;
constexpr uint32_t link_unit_bit(unsigned unit) { return unit < LINK_UNIT_MAX ? (1u << unit) : 0u; }

// State of the token exchange (link_token.cpp) and of the occupation.
extern int token_mode;
extern int link_occupied;
// The local copy of the link control area.
extern uint32_t link_ctrl_value[4];
// The read request of the link control area.
extern READ_DENBUN link_ctrl_denbun;
// The link is locked by a touch; a lock is being cancelled.
extern BOOL touch_occupied;
extern BOOL cancel_occupied;
// Lock time-out (0 none, -1 the timer service had no free timer: expired).
extern TIMER_ID touch_tmid;
// Switches-disabled notice: 0 idle, 1 a control part was touched while
// waiting for the link, 2 that touch was released; releases counted.
extern int touching_stat;
extern unsigned touch_count;
// 1 while a momentary switch is held (set by the switch handlers).
extern int moment_sw_stat;
// The next token goes to this panel itself.
extern BOOL is_to_own_token;
// A running-bit write must go out before the next token.
extern BOOL linking_writing;
// The no-communication wait of the link expired.
extern BOOL is_detect_non_com;

// Start-up (the active driver slot holds a driver). NG when the token
// cycle device or the link device is unusable (start screen 0xE106).
int init_link_ctrl();
STATUS create_link_ctrl_denbun();
#ifndef PLC_IFACE_OLD
uint8_t get_read_link_ctrl_model_index();
uint16_t get_read_link_ctrl_plc_index();
#else
uint16_t get_read_link_ctrl_unit_num();
#endif
// Stores an answer to the link-area read. OK.
int set_read_link_ctrl_value(DENBUN_MSG* res_msg);

// One bit write into words 1, 2, 3 of the PLC's area. set_link_running is
// NG (nothing queued) when the local copy already holds flag.
STATUS set_link_running(uint8_t unit, uint8_t flag);
STATUS set_link_plc_occupied(uint8_t unit, uint8_t flag);
STATUS set_link_occupying(uint8_t unit, uint8_t flag);
// Writes 32-bit word pos of the area. OK.
STATUS set_link_ctrl_dword(int pos, const uint32_t* value);
STATUS clear_link_ctrl();
STATUS clear_others_link_ctrl();

// Touch lock and the switches-disabled notice.
int check_sw_disable();
STATUS set_touch_occupied_(BOOL is_control_touch);
STATUS start_touch_occupied();
BOOL check_touch_occupied();
STATUS check_occupied();
STATUS cancel_occupying();

// The decision after every link-area read, received token and token
// time-out: pass the token, take the link, or report and wait.
int change_link_occupied();

#include "plccom/link_token.h"
