// Multi-panel token link.
#pragma once

#include "kernel/types.h"

// 10 token due, above 0 exchange running.
extern int token_mode;
// -1 none, 1 occupying.
extern int link_occupied;

int init_link_ctrl();
int check_sw_disable();
STATUS start_touch_occupied();

// The token is addressed to this panel; the link is held through a touch.
extern BOOL is_to_own_token;
extern BOOL touch_occupied;
// The link-area words; word 1 holds one running bit per unit 0-31.
extern uint32_t link_ctrl_value[4];

// No-communication time-out of the multi-panel link from the configuration
// and this panel's unit number.
STATUS set_noncom_time();
// ---- used by the send scheduler and the receive side ----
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
constexpr int OCCUPIED_NONE = -1;
constexpr int OCCUPIED_BEGIN = 0;
constexpr int OCCUPIED_NOW = 1;

// A link write is being sent; the token waits for it.
extern BOOL linking_writing;
// The no-communication wait of the link expired.
extern BOOL is_detect_non_com;
// The read request of the link control area.
extern READ_DENBUN link_ctrl_denbun;

// The token message to send (its text and length).
int get_token_message(DENBUN_MSG* msg);
int start_token_timer();
int stop_token_timer();
int is_timeup_token_recv();
int stop_non_com_timer();
int is_timeup_non_com_timer();
int change_link_occupied();
int token_response_process();
int receive_token();
int set_read_link_ctrl_value(DENBUN_MSG* res_msg);
#ifndef PLC_IFACE_OLD
uint8_t get_read_link_ctrl_model_index();
uint16_t get_read_link_ctrl_plc_index();
#else
uint16_t get_read_link_ctrl_unit_num();
#endif
