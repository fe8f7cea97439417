// LAN unit screens: the search screen 0xE034 lists the units the LAN
// client of the network-setting protocol (firmware/netset_client.h) finds,
// a page at a time; the IP-setting screens 0xE035-0xE037 (one per kind of
// unit model) edit a found unit's address, mask, gateway, ports and DHCP
// use, with the user and password screen 0xE039 for models that need them,
// and send the setting. The values travel in system-menu words 225-265
// (area 0xAF) and bit 608 (area 0x8E).
//
// Two short-lived detached threads wait for the client's answers: the
// search thread (while 0xE034 is shown) and the IP-set thread (the answer,
// then 3000 ms of the response screen on the panel's timer clock). They
// only poll; the flags they share with the main loop are atomics. The
// handlers run on the main loop. QV350 has no LAN: its handlers do nothing
// and are never dispatched.
#pragma once

#include <atomic>
#include <cstdint>

#include "kernel/model.h"
#include "kernel/types.h"

#if PANEL_HAS_ETHERNET
#include "firmware/netset_client.h"

// Per unit-model options of these screens, a row per option row of the
// LAN client (netset_cmd_ipset_opt, by a found unit's model_id).
typedef struct _UNET_OPT {
    uint8_t screen;      // 1: screen 0xE035, 2: 0xE036, other: 0xE037
    uint8_t ip_check;    // address check kind 0-3
    uint8_t mask_check;  // mask check kind 0-2
    uint8_t port_check;  // 1: the port number is checked
    uint8_t port_disp;   // port display pattern 1-4
} UNET_OPT;
static_assert(sizeof(UNET_OPT) == 5);
extern const UNET_OPT unet_opt[NETSET_MODEL_CODE_NUM + 1];

// Units a page of the search screen shows.
inline constexpr int UNET_PAGE_ROWS = PANEL_MODEL == MODEL_QV310 ? 3 : 4;
// How often the waiting threads look at the client and the screen.
inline constexpr long UNET_POLL_MS = 10;
// How long a response screen stays.
inline constexpr TIMER_COUNT UNET_RESPONSE_MS = 3000;

// Error codes of the checks (error class 8).
inline constexpr errcd_t UNET_ERR_ADDRESS = 0x1100;
inline constexpr errcd_t UNET_ERR_MASK = 0x1101;
inline constexpr errcd_t UNET_ERR_GATEWAY = 0x1102;
inline constexpr errcd_t UNET_ERR_PORT = 0x1103;

// Module state; the tests read it.
extern int top_index;
extern std::atomic<int> disp_index;
extern NETSET_UNIT_NODE disp_unit;
extern NETSET_UNIT_NODE disp_unit_BK;
extern std::atomic<bool> enable_search;
extern std::atomic<bool> disp_dev_flag;
extern std::atomic<bool> command_send_flag;
// The waiting threads that run now (a test waits for them to end).
extern std::atomic<int> unet_threads_running;

// 0 when the unit passes the checks of its model, else the error code.
int check_ipset_data(const NETSET_UNIT_NODE* unit, errcd_t* error);
// The response screen of an answer code.
uint16_t get_response_screen(int code);
// Characters of `words` words from `addr` on, last word first, in each the
// high byte first, blanks dropped, into text (2 * words + 1 bytes); the
// count.
int unet_dev_to_str(DWORD addr, char* text, int words);
#endif

// Start-up state of the LAN screens.
STATUS init_lan_unit();
