// Token passing of the multi-panel link: the 47-character token with the
// command "TCP" and its 15-character answer, the choice of the next unit,
// the token and no-communication time-outs, the link errors and the token
// cycle statistics in five panel-internal words.
#pragma once

#include "kernel/types.h"
#include "plccom/device_table.h"

constexpr int TOKEN_LEN = 47;
constexpr int TOKEN_RES_LEN = 15;
constexpr uint8_t NO_NEXT_UNIT = 99;

// Positions 0-11, common to the token and its answer.
typedef struct _MEM_PACKET_HEADER {
    char header;
    char unit_no[2];
    char command[3];
} PACKED MEM_PACKET_HEADER;
static_assert(sizeof(MEM_PACKET_HEADER) == 6);

typedef struct _TOKEN_COMMON {
    MEM_PACKET_HEADER header;
    char dst_unit[2];
    char src_unit[2];
    char status;
    char version;
} PACKED TOKEN_COMMON;
static_assert(sizeof(TOKEN_COMMON) == 12);

typedef struct _TOKEN_PACKET {
    TOKEN_COMMON common;
    char link_word[4][8];
    char bcc[2];
    char term;
} PACKED TOKEN_PACKET;
static_assert(sizeof(TOKEN_PACKET) == TOKEN_LEN);

typedef struct _TOKEN_PACKET_RES {
    TOKEN_COMMON common;
    char bcc[2];
    char term;
} PACKED TOKEN_PACKET_RES;
static_assert(sizeof(TOKEN_PACKET_RES) == TOKEN_RES_LEN);

typedef struct _TOKEN_DENBUN {
    int16_t len;
    uint8_t msg[TOKEN_LEN];
} TOKEN_DENBUN;

// Token cycle statistics as written to the cycle device: five unsigned
// 16-bit values, low byte first, in milliseconds.
typedef struct _TOKEN_CYCLE {
    uint8_t all_cycle[2];
    uint8_t bak_cycle[2];
    uint8_t min_cycle[2];
    uint8_t max_cycle[2];
    uint8_t my_cycle[2];
} PACKED TOKEN_CYCLE;
static_assert(sizeof(TOKEN_CYCLE) == 10);

extern TOKEN_DENBUN token_denbun;
extern uint8_t next_unit_num;
extern TIMER_ID token_tmid;
extern TIMER_ID noncom_tmid;
extern long noncom_time;
extern errcd_t link_err_code;
extern TOKEN_CYCLE token_cycle;
extern uint16_t token_min_cycle;
extern int id_all_cycle;
extern int id_my_cycle;
extern BOOL enabled_cycle;
extern BOOL is_recv_my_token;

STATUS init_token_ctrl();
STATUS init_token_string();
STATUS init_token_cycle();
STATUS set_noncom_time();

// Token building: the length (47) or -1.
int create_token();
int create_next_token();
STATUS create_own_token();
int create_token_string(uint8_t dst_unit, uint8_t stat_code);
int create_response_token(uint8_t* res_buff, const uint8_t* recv_buff, uint8_t stat_code);
// The token to send (its text and length); the length.
int get_token_message(DENBUN_MSG* msg);

uint8_t search_next_unit();
uint8_t search_real_next_unit(uint8_t base_unit);
STATUS change_i_am_alone();

// A "TCP" frame addressed to this panel: the answer length (15), 0 for the
// own token, -10 refused, -9 the decision failed.
int token_recv_process(uint8_t* res_buff, uint8_t* recv_buff, unsigned recv_len);
int token_response_process();
int receive_token();
STATUS token_to_variable(uint32_t words[4]);
STATUS check_receive_token(const uint32_t words[4]);

int start_token_timer();
int stop_token_timer();
int is_timeup_token_recv();
STATUS start_non_com_timer_(long ms);
STATUS restart_non_com_timer_(long ms);
int stop_non_com_timer();
int is_timeup_non_com_timer();

STATUS put_link_error(errcd_t code, uint8_t unit);
STATUS clear_link_error(errcd_t code);
BOOL is_link_error();

STATUS send_token_cycle();
STATUS start_my_cycle_time();
STATUS stop_my_cycle_time();
STATUS start_token_cycle_time();
STATUS stop_token_cycle_time();
STATUS write_token_cycle_time();
// A touch lock or a link error: measurement off, both stop watches freed.
STATUS disable_token_cycle();
