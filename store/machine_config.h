// Machine configuration record (the members the start-up and the main loop
// read). The full record with every member replaces this one.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

inline constexpr int PLC_MODEL_CONFIG_NUM = 4;

typedef struct _BASIC_INFO {
    uint8_t plc_model;
    uint8_t hmx_model;
    struct {
        uint8_t mode;
        uint8_t reserved;
    } PACKED com_connect, tool_connect;
    struct {
        PLC_DEVICE word_area;
        PLC_DEVICE bit_area;
    } PACKED basic_com;
} PACKED BASIC_INFO;
static_assert(sizeof(BASIC_INFO) == 6 + 2 * sizeof(PLC_DEVICE));

typedef struct _PORT_PARAM {
    uint8_t src_unit;
    uint16_t dst_unit;
    struct {
        uint8_t baudrate;
        uint8_t character;
    } PACKED speed;
    uint8_t wait_msec;
    struct {
        uint8_t retry_cnt;
        uint8_t wait_sec;
        uint8_t disp_errcode;
    } PACKED on_error;
    uint16_t thr_unit;
} PACKED PORT_PARAM;
static_assert(sizeof(PORT_PARAM) == 11);

typedef struct _COM_CONFIG {
    PORT_PARAM com_port;
    PORT_PARAM tool_port;
} COM_CONFIG;

typedef struct _STARTUP_SCREEN {
    uint16_t screen_no;
    uint8_t delay_sec;
} STARTUP_SCREEN;

typedef struct _HOLD_DEVICE {
    struct {
        uint8_t hold;
        PLC_DEVICE regist;
        PLC_DEVICE relay;
    } inn;
    struct {
        uint8_t hold;
        PLC_DEVICE device;
        uint8_t words;
    } plc;
} HOLD_DEVICE;

typedef struct _FTP_CONFIG {
    uint8_t server_enabled;
    uint16_t port;
    uint8_t ssl3_enabled;
    uint8_t anonymous;
    uint16_t timeout;
    char size_user;
    char name_user[65];
    char size_pass;
    char name_pass[65];
} FTP_CONFIG;

typedef struct _PLC_MODEL_CONFIG {
    uint8_t model;
    uint8_t port;
} PLC_MODEL_CONFIG;

typedef struct _MACHINE_CONFIG {
    BASIC_INFO basic_config;
    COM_CONFIG com_config;
    STARTUP_SCREEN startup_screen;
    HOLD_DEVICE hold_device;
    struct {
        uint8_t setting;
    } alarm_history;
    struct {
        uint8_t link_type;
    } network_config;
    struct {
        bool is_ignore_error_unit;
    } com_1n_config;
    struct {
        uint8_t attribute_momentary_off;
    } attribute_momentary_off_config;
    struct {
        uint8_t setting;
    } halfturn_config;
#if PANEL_HAS_ETHERNET
    PLC_MODEL_CONFIG plc_model_config[PLC_MODEL_CONFIG_NUM];
    FTP_CONFIG ftp_config;
#endif
} MACHINE_CONFIG;

extern MACHINE_CONFIG machine_config;
