// Records the PLC port shares with the driver plug-ins: the link settings
// that com_config points to, the framing state of a port handed to driver
// slots 1-3, the result of the receive slot, and the station table.
// Plug-ins read these in the layout of the interface generation they were
// built for (PLC_IFACE_OLD for the QV350 one).
#pragma once

#include <cstddef>
#include <cstdint>

#include "plccom/plc_device.h"

#ifndef PLC_IFACE_OLD
#include <netinet/in.h>
#include <semaphore.h>
#endif

// Serial speed and character format.
typedef struct _SIO_PARAM {
    uint8_t baudrate;   // 3 9600, 5 19200, 7 38400, 8 57600, 10 115200; 0xFF ends a speed list
    uint8_t character;  // bits 0-3 parity (0 none, 1 odd, 2 even); bit 7 set: 8 data bits
} PACKED SIO_PARAM;
static_assert(sizeof(SIO_PARAM) == 2);

constexpr uint8_t SIO_SPEED_9600 = 3;
constexpr uint8_t SIO_SPEED_19200 = 5;
constexpr uint8_t SIO_SPEED_38400 = 7;
constexpr uint8_t SIO_SPEED_57600 = 8;
constexpr uint8_t SIO_SPEED_115200 = 10;
constexpr uint8_t SIO_SPEED_END = 0xFF;

typedef struct _ON_ERROR_PARAM {
    uint8_t retry_cnt;
    uint8_t wait_sec;      // response wait time in seconds; 0 = driver default
    uint8_t disp_errcode;  // show the error code
} PACKED ON_ERROR_PARAM;

typedef struct _PORT_PARAM {
    uint8_t src_unit;      // this panel's unit number
    uint16_t dst_unit;     // destination unit (station) number
    SIO_PARAM speed;
    uint8_t wait_msec;     // turn-around wait
    ON_ERROR_PARAM on_error;
    uint16_t thr_unit;     // pass-through unit
} PACKED PORT_PARAM;
static_assert(sizeof(PORT_PARAM) == 11);

typedef struct _CONNECT_MODE {
    uint8_t mode;
    uint8_t reserved;
} PACKED CONNECT_MODE;

typedef struct _BASIC_COM_AREA {
    PLC_DEVICE word_area;
    PLC_DEVICE bit_area;
} PACKED BASIC_COM_AREA;

typedef struct _BASIC_INFO {
    uint8_t plc_model;     // configured PLC model
    uint8_t hmx_model;     // panel model code
    CONNECT_MODE com_connect;   // PLC port connection kind
    CONNECT_MODE tool_connect;  // tool port connection kind
    BASIC_COM_AREA basic_com;
} PACKED BASIC_INFO;

typedef struct _PLC_CONFIG {
    BASIC_INFO basic_info;
    PORT_PARAM com_port;
    PORT_PARAM tool_port;
} PACKED PLC_CONFIG;

#ifndef PLC_IFACE_OLD
static_assert(sizeof(BASIC_INFO) == 22);
static_assert(sizeof(PLC_CONFIG) == 44);
static_assert(offsetof(PLC_CONFIG, com_port) == 22 && offsetof(PLC_CONFIG, tool_port) == 33);
#else
static_assert(sizeof(BASIC_INFO) == 20);
static_assert(sizeof(PLC_CONFIG) == 42);
static_assert(offsetof(PLC_CONFIG, com_port) == 20 && offsetof(PLC_CONFIG, tool_port) == 31);
#endif
static_assert(offsetof(PLC_CONFIG, basic_info.com_connect.mode) == 2);
static_assert(offsetof(PORT_PARAM, dst_unit) == 1 && offsetof(PORT_PARAM, speed) == 3);
static_assert(offsetof(PORT_PARAM, on_error) == 6 && offsetof(PORT_PARAM, thr_unit) == 9);

// Connection modes that address every ZB request to the unit "EE"/"EEE".
constexpr uint8_t COM_CONNECT_MODE_ALL_EE1 = 16;
constexpr uint8_t COM_CONNECT_MODE_ALL_EE2 = 17;

// Framing state of one port, handed to driver slots 1, 2 and 3.
typedef struct _PLC_PACKET {
    uint8_t mode;              // 0 at frame start, then the frame's first byte
    uint8_t* recv_buf;
    uint32_t recv_buf_size;
    uint32_t recv_cnt;         // bytes of the current frame so far
    uint8_t* send_buf;
    uint32_t send_buf_size;
    uint32_t send_len;
    uint8_t received;          // kind of the completed frame
    uint32_t recv_len;         // its length
    uint8_t plc_receive_start; // link class bits of the completed frame
#ifndef PLC_IFACE_OLD
    uint8_t plc_info_index;    // station served: 0-63 Ethernet, 64 serial
#endif
} PLC_PACKET;

// The PC-tool port's framing state has the same shape (no plug-in sees it).
typedef PLC_PACKET TOOL_PACKET;

// First byte of the frame being received.
inline uint8_t getmode(const PLC_PACKET* pkt) { return pkt->recv_buf[0]; }

// Result of the receive slot. Every value but RCV_ADD ends the frame.
typedef enum _RCV_STATUS : int32_t {
    RCV_END = 0,           // a complete frame starts at recv_buf[0]
    RCV_ADD = 1,           // not complete yet
    RCV_LENERR = 2,        // no end within the driver's limit
    RCV_NOSUP = 3,         // not a frame for this driver, or none awaited
    RCV_DRVERR = 4,        // driver error
    RCV_INTERNAL_END = 5,  // consumed by the driver; nothing to publish
} RCV_STATUS;

// Kinds of a published frame (plc_received).
constexpr uint8_t PLC_RECEIVED_NONE = 0;
constexpr uint8_t PLC_RECEIVED_ANSWER = 1;
constexpr uint8_t PLC_RECEIVED_CONTINUE = 3;
constexpr uint8_t PLC_RECEIVED_GENERAL = 6;
constexpr uint8_t PLC_RECEIVED_MODBUS = 7;

// Link class bits (plc_receive_start).
constexpr uint8_t LINK_RECV_OWN_TOKEN = 1;
constexpr uint8_t LINK_RECV_OTHER_UNIT = 2;
constexpr uint8_t LINK_RECV_TOKEN_ANSWER = 4;

// Sizes of the port buffers.
constexpr int PLC_SEND_BUFF_SIZE = 16384;
constexpr int PLC_RECV_BUFF_SIZE = 16384;
constexpr int PLC_RECV_BUFF_4K_SIZE = 32768;
constexpr int TOOL_BUFF_SIZE = 32768;
constexpr int TOKEN_BACKUP_BUFF_SIZE = 128;

#ifndef PLC_IFACE_OLD
// Station table (QV310/QV320 only): one station owns the line at a time.
constexpr int PLC_INFO_MAX = 65;          // stations 0-63 Ethernet, 64 serial
constexpr uint8_t PLC_INFO_SERIAL = 64;
constexpr uint8_t PLC_INFO_NONE = 255;
constexpr int PLC_PORT_KINDS = 3;         // index 1 serial, 2 Ethernet
constexpr uint8_t PLC_PORT_SERIAL = 1;
constexpr uint8_t PLC_PORT_ETHER = 2;
constexpr uint8_t PLC_METHOD_TCP = 0;
constexpr uint8_t PLC_METHOD_UDP = 1;

typedef struct _PLC_INFO_DATA {
    uint8_t plc_num;       // driver slot 0-3; 255 no station
    int32_t fd;            // port descriptor; -1 none
    int32_t status;        // 1 bytes arrived while the port was idle
    uint8_t src_unit;      // this panel's unit toward the station
    uint16_t dst_unit;     // the station's unit
    uint8_t method;        // 0 TCP, 1 UDP
    uint8_t ipaddr[16];    // IPv4 in the first four bytes, most significant first
    uint16_t port_no;
    struct sockaddr_in dst_sock;
} PLC_INFO_DATA;

typedef struct _PLC_INFO_TABLE {
    uint8_t cur_plc_index;   // station that owns the line; 255 none
    uint8_t req_plc_index;   // station the next request addresses; 255 none
    sem_t s_sem;             // answer semaphore
    sem_t r_sem[PLC_PORT_KINDS];
    int32_t status[PLC_PORT_KINDS];
    uint8_t port[4];         // port kind of driver slots 0-3
    PLC_INFO_DATA plc_info[PLC_INFO_MAX];
} PLC_INFO_TABLE;

// The panel's station table; the plug-ins read it by this name.
extern "C" PLC_INFO_TABLE plc_info_table;
#endif
