// LAN client of the network-setting protocol: the system menu's LAN
// screens search the LAN for units that speak it (other panels, network
// devices), and send a chosen unit a new address setting and unit name.
//
// One worker thread with one UDP socket broadcasts each request to port
// 9090 and collects the answers: a search for 2000 ms, an IP-set request
// until its answer or 5000 ms (the main loop's timer table times both).
// The main loop sends and resets; the worker writes the state, the result
// and the unit list; the screens read the list once the state is
// NETSET_RECEIVED. Names and passwords of a request go out in the clear by
// the protocol and are never logged. QV350 has no LAN client.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <cstddef>
#include <cstdint>

#if PANEL_HAS_ETHERNET

inline constexpr int NETSET_NAME_MAX = 64;
inline constexpr int NETSET_MODEL_CODE_NUM = 37;      // type codes known; the next row serves the rest
inline constexpr int NETSET_PASS_LIST_NUM = 11;
inline constexpr int NETSET_PASS_LEN = 10;            // 9 characters and a NUL
// Units a search lists at most: the search screen numbers its rows with
// two digits. Answers beyond it, and a unit's second answer (same MAC
// address), are not listed.
inline constexpr int NETSET_UNIT_MAX = 99;

// One unit found by a search (a node of a circular doubly linked list).
typedef struct _NETSET_UNIT_NODE {
    struct _NETSET_UNIT_NODE* next;
    struct _NETSET_UNIT_NODE* prev;
    uint8_t model_id;          // row of the option table
    uint8_t ipv4_dhcp;
    uint16_t ipv4_addr[4];     // one octet per element
    uint16_t ipv4_mask[4];
    uint16_t ipv4_gw[4];
    uint8_t mac_addr[6];
    uint8_t ver_minor;
    uint8_t ver_major;
    uint16_t port_no;
    uint16_t test_port_no;
    uint8_t model_type;
    uint8_t name_size;         // at most 64
    char unit_name[NETSET_NAME_MAX + 1];
} NETSET_UNIT_NODE;

// The IP-set request being edited.
typedef struct _NETSET_CLIENT_SEND_INFO {
    uint16_t unit_index;
    NETSET_UNIT_NODE unit_data;
    char user[NETSET_NAME_MAX + 1];
    char password[NETSET_NAME_MAX + 1];
} NETSET_CLIENT_SEND_INFO;

// One row of the option table, by model id.
typedef struct _NETSET_CMD_IPSET_OPT {
    BOOL edit;       // the screens may edit the unit
    uint8_t port;    // not 0: the request ends with the port number
    BOOL dhcp;       // the screens offer DHCP
    BOOL opt1;       // option byte 1
    BOOL opt2;       // a DHCP request carries no address bytes
    uint8_t pass_id; // not 0: name = unit name, password = this entry of the list
} NETSET_CMD_IPSET_OPT;

typedef enum {
    NETSET_INIT = 0,
    NETSET_IDLE = 1,
    NETSET_WAIT_RESPONSE = 2,
    NETSET_WAIT_SEACH_RESPONSE = 3,
    NETSET_RECEIVED = 4,
} NETSET_CLIENT_STATE;

// error_code values besides an answer's status byte.
inline constexpr int NETSET_ERR_NOT_ANSWER = -1;
inline constexpr int NETSET_ERR_NOT_FINISHED = 7;
inline constexpr int NETSET_ERR_OTHER_COMMAND = 5;
inline constexpr int NETSET_ERR_TIMEOUT = 10;
inline constexpr int NETSET_SEARCH_MS = 2000;
inline constexpr int NETSET_IPSET_MS = 5000;

extern const uint8_t NETSET_MODEL_CODE[NETSET_MODEL_CODE_NUM];
extern const NETSET_CMD_IPSET_OPT netset_cmd_ipset_opt[NETSET_MODEL_CODE_NUM + 1];
extern const char netset_cmd_ipset_pass_list[NETSET_PASS_LIST_NUM][NETSET_PASS_LEN];

// The first call starts the worker; every later call resets the client to
// NETSET_IDLE (result 0, answer timer stopped). 0.
int init_netset_client();
// Sends a search ('@') or the IP-set request ('A'); 0, or -1 when it
// could not be sent.
int netset_client_send_command(uint8_t command);
NETSET_CLIENT_STATE get_netset_client_state();
int get_netset_client_error_code();
int get_netset_client_unit_num();
// The unit at `index` (0: first found); the caller keeps it below the count.
NETSET_UNIT_NODE* get_netset_client_unit(int index);
void release_netset_client_unit_list();
NETSET_CLIENT_SEND_INFO* get_netset_client_send_info();
// Starts a new request for the unit at `index`.
void init_netset_client_send_info(int index);

// The option row of a type code.
uint8_t get_netset_model_id(uint8_t model_type);
// Builds the IP-set request of `info` into `packet` (at least 256 bytes);
// its length.
size_t make_netset_ipset_packet(const NETSET_CLIENT_SEND_INFO& info, uint8_t* packet);
// One received datagram as the worker thread takes it: checked as the
// answer to `command` (error_code set) and, for a search answer, the unit
// listed. Worker thread only; tests and the fuzz harness call it directly
// with no request out.
void check_netset_client_answer(uint8_t command, const uint8_t* data, size_t len);

#endif
