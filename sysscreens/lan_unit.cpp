// LAN unit search and IP setting: the screens over the LAN client, their
// handlers, the checks of an edited setting and the two waiting threads.
#include "sysscreens/lan_unit.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "kernel/change_screen.h"
#include "kernel/clock.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/main_turn.h"
#include "kernel/message.h"
#include "kernel/timer_mng.h"
#include "plccom/write_device.h"
#include "sysscreens/sysmenu.h"
#include "sysscreens/sysmenu_entry.h"
#include "sysscreens/sysscreen_func.h"

#if PANEL_HAS_ETHERNET

namespace {

// Searches for LAN units, lists them in pages and sends an edited IP setting to one of them. A
// search fills the client's unit list; a selected unit is copied to disp_unit, shown in
// system-menu words, and read back from them when a button is pressed. A changed setting is
// checked and sent, directly or after the user and password screen. Handlers start a thread for
// each wait: search_thread shows the found units, ipset_thread shows the response and then does
// the move or leave that the button asked for. Atomics carry the state between threads and
// handlers, and the threads touch screens and words only while they hold a MainTurn.
constexpr uint16_t SCREEN_PLC_MENU = 0xE032;
constexpr uint16_t SCREEN_SEARCH = 0xE034;
constexpr uint16_t SCREEN_UNET_1 = 0xE035;
constexpr uint16_t SCREEN_UNET_2 = 0xE036;
constexpr uint16_t SCREEN_UNET_OTHER = 0xE037;
constexpr uint16_t SCREEN_RESPONSE_OTHER = 0xE038;
constexpr uint16_t SCREEN_USER_PASS = 0xE039;
constexpr uint16_t SCREEN_NO_ANSWER = 0xE124;
constexpr uint8_t CMD_SEARCH = 64;
constexpr uint8_t CMD_SET_IP = 65;
constexpr int CODE_NO_ANSWER = 10;

// Words of the search screen.
constexpr DWORD W_SAVED_FIRST = 225;
// The saved range spans the words of both the search screen and the IP-setting screens, so one
// backup covers the whole visit.
constexpr DWORD W_SAVED_LAST = 359;
constexpr DWORD W_UNITS = 226;
constexpr DWORD W_ROWS_SHOWN = 227;
constexpr DWORD W_SEARCHING = 228;
constexpr DWORD W_ROW_DHCP = 230;
constexpr DWORD W_ROW_FIRST = 240;
// A row is the unit number, six MAC bytes and four address bytes, 11 words in all: row 0 uses
// words 240 to 250, row 3 words 273 to 283.
constexpr DWORD W_ROW_STEP = 11;
constexpr DWORD W_ROW_WORDS = 11;
// The select button of row r has device address 350 + r; push_search_plc_select gets the row back
// from it.
constexpr DWORD W_ROW_BUTTON = 350;
constexpr int SEARCH_ROWS = 4;
// Words of the IP-setting screens.
constexpr DWORD W_SHOW_PORT = 225;
constexpr DWORD W_SHOW_TEST_PORT = 226;
// Words 227 and 228 are also the rows-shown and searching words of the search screen, so they need
// a reset when the screens change over.
constexpr DWORD W_DHCP_SHOWN = 227;
constexpr DWORD W_DHCP_SELECTABLE = 228;
constexpr DWORD W_ANSWER = 229;
constexpr DWORD W_MAC = 230;
constexpr DWORD W_IP = 236;
constexpr DWORD W_MASK = 240;
constexpr DWORD W_GATEWAY = 244;
constexpr DWORD W_PORT = 248;
constexpr DWORD W_TEST_PORT = 249;
constexpr DWORD W_USER = 250;
constexpr DWORD W_PASSWORD = 258;
constexpr int NAME_WORDS = 8;
constexpr DWORD B_DHCP = 608;

// Indexed directly by the answer code, 0 to 6; the order of the entries matters.
constexpr uint16_t RESPONSE_SCREENS[] = {0xE11D, 0xE11E, 0xE11F, 0xE120, 0xE121, 0xE122, 0xE123};

// What the IP-set thread does after the answer.
enum SetMode : int { SET_MODE_LEAVE = 0, SET_MODE_PREVIOUS = 1, SET_MODE_NEXT = 2 };

// True while saved_words holds a backup that leaving the search screen has to restore.
bool enable_dev_eva = false;
// True once the IP-setting screen has been filled for the selected unit; later wake-ups then leave
// the edited words alone.
bool screen_startup = false;
// The button that sent the setting, kept for ipset_thread, which carries out the button's move or
// leave after the response.
std::atomic<int> unet_plc_set_mode{SET_MODE_LEAVE};
std::atomic<uint16_t> unet_scr_no{SCREEN_UNET_OTHER};
// The screen the request was sent from, taken before the IP-set thread
// starts: a thread that starts late must still see the operator leave it.
std::atomic<uint16_t> ipset_sent_from{0};
std::array<WORD, W_SAVED_LAST - W_SAVED_FIRST + 1> saved_words{};


// Ids from NETSET_MODEL_CODE_NUM up all use the extra last row, so an unknown model cannot index
// past the table.
const UNET_OPT& get_unet_opt(uint8_t model_id) { return unet_opt[std::min<int>(model_id, NETSET_MODEL_CODE_NUM)]; }
const NETSET_CMD_IPSET_OPT& get_ipset_opt(uint8_t model_id) {
    return netset_cmd_ipset_opt[std::min<int>(model_id, NETSET_MODEL_CODE_NUM)];
}

// A negative count from the client is treated as an empty list.
int get_unit_count() { return std::max(get_netset_client_unit_num(), 0); }

void backup_sysmenu_dev_network_plc() {
    for (DWORD a = W_SAVED_FIRST; a <= W_SAVED_LAST; ++a) saved_words[a - W_SAVED_FIRST] = sysmenu_word(a);
}
void restore_sysmenu_dev_network_plc() {
    for (DWORD a = W_SAVED_FIRST; a <= W_SAVED_LAST; ++a) set_sysmenu_word(a, saved_words[a - W_SAVED_FIRST]);
}

void clear_search_row(int r) {
    set_sysmenu_word(W_ROW_DHCP + DWORD(r), 0);
    for (DWORD i = 0; i < W_ROW_WORDS; ++i) set_sysmenu_word(W_ROW_FIRST + W_ROW_STEP * DWORD(r) + i, 0);
}
void init_sysmenu_dev_plc_search() {
    // Clears all four rows, even where a page shows only three.
    for (int r = 0; r < SEARCH_ROWS; ++r) clear_search_row(r);
    set_sysmenu_word(W_UNITS, 0);
    set_sysmenu_word(W_ROWS_SHOWN, 0);
}
// The user and password words never keep what was typed.
void clear_user_pass_words() {
    // User and password are adjacent, eight words each, so one loop clears words 250 to 265.
    for (DWORD a = W_USER; a < W_PASSWORD + NAME_WORDS; ++a) set_sysmenu_word(a, 0);
}
void init_sysmenu_dev_plc_unet() {
    set_sysmenu_word(W_DHCP_SHOWN, 0);
    set_sysmenu_word(W_DHCP_SELECTABLE, 0);
    for (DWORD a = W_MAC; a <= W_TEST_PORT; ++a) set_sysmenu_word(a, 0);
    set_sysmenu_bit(B_DHCP, 0);
}

void reflect_dev_search_plc() {
    const int n = get_unit_count();
    // When all units fit on one page, an offset left from a longer list would hide some of them.
    if (n <= UNET_PAGE_ROWS) top_index = 0;
    set_sysmenu_word(W_UNITS, WORD(n));
    // The last page may be short: with 9 units, top_index 8 and 4 rows a page, 1 row is shown.
    set_sysmenu_word(W_ROWS_SHOWN, WORD(std::clamp(n - top_index, 0, UNET_PAGE_ROWS)));
    for (int r = 0; r < UNET_PAGE_ROWS; ++r) {
        // Clearing first leaves no old unit in rows past the end of the list, and leaves the
        // address at zero for a unit that uses DHCP.
        clear_search_row(r);
        const int index = top_index + r;
        if (index >= n) continue;
        const NETSET_UNIT_NODE* u = get_netset_client_unit(index);
        if (u == nullptr) continue;
        const DWORD row = W_ROW_FIRST + W_ROW_STEP * DWORD(r);
        set_sysmenu_word(row, WORD(index + 1));
        for (DWORD i = 0; i < 6; ++i) set_sysmenu_word(row + 1 + i, u->mac_addr[i]);
        const bool dhcp = u->ipv4_dhcp == 1;
        if (!dhcp) {
            for (DWORD i = 0; i < 4; ++i) set_sysmenu_word(row + 7 + i, u->ipv4_addr[i]);
        }
        set_sysmenu_word(W_ROW_DHCP + DWORD(r), dhcp ? 1 : 0);
    }
    set_hmx_updated();
}

// Decides which port fields are shown. Pattern 1 needs both ports in use for the test port,
// pattern 2 only a nonzero test port, pattern 3 a used test port, and pattern 4 hides both when
// the port is 0. With port 8000 and test port 0xFFFF, pattern 1 hides the test port and pattern 2
// shows it.
void set_disp_port_pattern(const NETSET_UNIT_NODE& u) {
    const auto used = [](uint16_t p) { return p != 0 && p != 0xFFFF; };
    WORD port = 1, test = 0;
    switch (get_unet_opt(u.model_id).port_disp) {
        case 1: test = used(u.port_no) && used(u.test_port_no) ? 1 : 0; break;
        case 2: test = u.test_port_no != 0 ? 1 : 0; break;
        case 3: test = used(u.test_port_no) ? 1 : 0; break;
        case 4:
            port = u.port_no != 0 ? 1 : 0;
            test = u.port_no != 0 && u.test_port_no != 0 ? 1 : 0;
            break;
        default: port = 0; break;
    }
    set_sysmenu_word(W_SHOW_PORT, port);
    set_sysmenu_word(W_SHOW_TEST_PORT, test);
}

void reflect_dev_unet_plc() {
    // The exchange uses the flag up: it spares the edited values for one refresh, and the next one
    // reads from the list again.
    if (disp_dev_flag.exchange(false)) {
        // A failed setting: the values as edited stay on show.
    } else {
        const int index = disp_index.load();
        const NETSET_UNIT_NODE* u = index < get_unit_count() ? get_netset_client_unit(index) : nullptr;
        // With no unit at the index, the words and disp_unit stay as they were.
        if (u == nullptr) return;
        disp_unit = *u;
    }
    const NETSET_UNIT_NODE& u = disp_unit;
    set_sysmenu_word(W_DHCP_SELECTABLE, get_ipset_opt(u.model_id).dhcp ? 1 : 0);
    const BYTE dhcp = u.ipv4_dhcp == 1 ? 1 : 0;
    set_sysmenu_bit(B_DHCP, dhcp);
    set_sysmenu_word(W_DHCP_SHOWN, dhcp);
    for (DWORD i = 0; i < 6; ++i) set_sysmenu_word(W_MAC + i, u.mac_addr[i]);
    for (DWORD i = 0; i < 4; ++i) {
        set_sysmenu_word(W_IP + i, u.ipv4_addr[i]);
        set_sysmenu_word(W_MASK + i, u.ipv4_mask[i]);
        set_sysmenu_word(W_GATEWAY + i, u.ipv4_gw[i]);
    }
    set_sysmenu_word(W_PORT, u.port_no);
    set_sysmenu_word(W_TEST_PORT, u.test_port_no);
    set_disp_port_pattern(u);
    // What is now on show becomes the baseline against which same_setting looks for an edit.
    disp_unit_BK = disp_unit;
}

void change_screen_unet(uint8_t model_id) {
    const uint8_t kind = get_unet_opt(model_id).screen;
    const uint16_t scr = kind == 1 ? SCREEN_UNET_1 : kind == 2 ? SCREEN_UNET_2 : SCREEN_UNET_OTHER;
    unet_scr_no = scr;
    set_change_screen(scr);
}

// Leaves the IP-setting screens for a new search.
void leave_unet_screens() {
    init_sysmenu_dev_plc_unet();
    init_sysmenu_dev_plc_search();
    clear_user_pass_words();
    // The list goes before the new search. Clearing screen_startup makes the next IP-setting
    // wake-up fill its words from the unit selected then.
    release_netset_client_unit_list();
    screen_startup = false;
    disp_dev_flag = false;
    set_change_screen(SCREEN_SEARCH);
}

// The previous or next unit, wrapping.
void move_disp_index(int step) {
    const int n = get_unit_count();
    if (n <= 0) return;
    // Adding n keeps the sum from going negative: index 0, step -1 and 5 units give 4.
    disp_index = (disp_index.load() + step + n) % n;
}

// Callers count the thread in unet_threads_running beforehand and must take it out again when this
// returns false.
bool create_mini_thread(void* (*func)(void*)) {
    thread_t th;
    const int err = thread_create(&th, 1, THREAD_STACK_SIZE, func, nullptr);
    if (err != 0) {
        put_message("%s(): thread_create() - %s", "create_mini_thread", std::strerror(err));
        return false;
    }
    return true;
}

// Both threads do each poll while they hold the main loop's turn: they
// read the screen number, write system-menu words and request screens.
void* search_thread(void*) {
    for (;;) {
        {
            MainTurn turn;
            // When the operator has left the search screen, the thread ends without touching any
            // word.
            if (curr_screen.screen_no != SCREEN_SEARCH) break;
            if (get_netset_client_state() == NETSET_RECEIVED) {
                set_sysmenu_word(W_SEARCHING, 0);
                reflect_dev_search_plc();
                break;
            }
        }
        // Sleeps outside the block, after the turn is given back; sleeping inside would hold up
        // the main loop.
        sleep_ms(UNET_POLL_MS);
    }
    --unet_threads_running;
    return nullptr;
}

// Runs as four states: 0 waits for the answer, 1 for the response screen to appear, 2 for its time
// to pass or the operator to leave it, and 3 does the button's own action. Each poll handles one
// state in its own turn. A break only leaves the switch, so done ends the loop.
void* ipset_thread(void*) {
    const uint16_t started_on = ipset_sent_from.load();
    int state = 0;
    int code = 0;
    uint16_t response = 0;
    TIMER_COUNT answered_at = 0;
    bool done = false;
    while (!done) {
        {
            MainTurn turn;
            switch (state) {
                case 0:
                    // Leaving the sending screen drops the wait: no response screen is requested
                    // and the list is not updated.
                    if (curr_screen.screen_no != started_on) {
                        done = true;
                        break;
                    }
                    if (get_netset_client_state() != NETSET_RECEIVED) break;
                    // The display time counts from the answer, so the wait for the screen change
                    // is part of it.
                    answered_at = read_timer_clock();
                    code = get_netset_client_error_code();
                    set_sysmenu_word(W_ANSWER, WORD(code));
                    response = get_response_screen(code);
                    set_change_screen(response);
                    state = 1;
                    break;
                case 1:
                    // The screen change is only a request. Without this state, state 2 could still
                    // find the old screen and take it for the operator leaving.
                    if (curr_screen.screen_no == response) state = 2;
                    break;
                case 2:
                    // Leaving the response screen early ends the thread without updating the list
                    // and without the button's action.
                    if (curr_screen.screen_no != response) {
                        done = true;
                        break;
                    }
                    if (read_timer_clock() - answered_at < UNET_RESPONSE_MS) break;
                    // A failed setting keeps the edited values for the next refresh. A successful
                    // one is copied into the unit's list node, so that later refreshes show what
                    // was sent.
                    if (code != 0) {
                        disp_dev_flag = true;
                    } else {
                        const NETSET_CLIENT_SEND_INFO* info = get_netset_client_send_info();
                        // The index is checked against the present list, since a null or foreign
                        // node must not be written.
                        if (NETSET_UNIT_NODE* u = info->unit_index < get_unit_count()
                                                      ? get_netset_client_unit(info->unit_index)
                                                      : nullptr) {
                            // The list's links stay; only the unit's data changes.
                            NETSET_UNIT_NODE* next = u->next;
                            NETSET_UNIT_NODE* prev = u->prev;
                            *u = info->unit_data;
                            u->next = next;
                            u->prev = prev;
                        }
                        disp_dev_flag = false;
                    }
                    state = 3;
                    break;
                default: {
                    const int mode = unet_plc_set_mode.load();
                    if (mode == SET_MODE_PREVIOUS || mode == SET_MODE_NEXT) {
                        move_disp_index(mode == SET_MODE_PREVIOUS ? -1 : 1);
                        // With several units the move reaches another unit, whose values must be
                        // loaded from the list. With a single unit it wraps onto the same one, and
                        // the edits of a failed setting stay.
                        if (get_unit_count() > 1) disp_dev_flag = false;
                        reflect_dev_unet_plc();
                        change_screen_unet(disp_unit.model_id);
                    } else {
                        leave_unet_screens();
                    }
                    done = true;
                    break;
                }
            }
        }
        if (!done) sleep_ms(UNET_POLL_MS);
    }
    // Cleared on every way out of the loop; until then push_unet_plc_set takes no further edit.
    command_send_flag = false;
    --unet_threads_running;
    return nullptr;
}

void unet_send() {
    NETSET_CLIENT_SEND_INFO* info = get_netset_client_send_info();
    info->unit_data = disp_unit;
    info->unit_index = uint16_t(disp_index.load());
    init_netset_client();
    // Lets only one ipset_thread run at a time. Sending screen and thread count are set before the
    // thread is created, because it may run at once; a failed start undoes the count and the flag.
    if (!command_send_flag.exchange(true)) {
        ipset_sent_from = curr_screen.screen_no;
        ++unet_threads_running;
        if (!create_mini_thread(ipset_thread)) {
            --unet_threads_running;
            command_send_flag = false;
        }
    }
    netset_client_send_command(CMD_SET_IP);
    // The request was built when it was sent: the typed user and password
    // are kept no longer.
    std::memset(info->user, 0, sizeof info->user);
    std::memset(info->password, 0, sizeof info->password);
}

bool same_setting(const NETSET_UNIT_NODE& a, const NETSET_UNIT_NODE& b) {
    // Compares only the fields the operator can edit; MAC address and model play no part.
    return a.ipv4_dhcp == b.ipv4_dhcp && std::equal(a.ipv4_addr, a.ipv4_addr + 4, b.ipv4_addr) &&
           std::equal(a.ipv4_mask, a.ipv4_mask + 4, b.ipv4_mask) && std::equal(a.ipv4_gw, a.ipv4_gw + 4, b.ipv4_gw) &&
           a.port_no == b.port_no && a.test_port_no == b.test_port_no;
}

// Takes the edit; -1 when the button must do nothing more (a setting goes
// out, or the user and password screen comes first), 0 when it goes on
// with its own action.
int push_unet_plc_set(int mode) {
    // While a setting is on its way the words are not read, and the button just does its own
    // action.
    if (command_send_flag) return 0;
    for (DWORD i = 0; i < 4; ++i) {
        disp_unit.ipv4_addr[i] = sysmenu_word(W_IP + i);
        disp_unit.ipv4_mask[i] = sysmenu_word(W_MASK + i);
        disp_unit.ipv4_gw[i] = sysmenu_word(W_GATEWAY + i);
    }
    disp_unit.port_no = sysmenu_word(W_PORT);
    disp_unit.test_port_no = sysmenu_word(W_TEST_PORT);
    disp_unit.ipv4_dhcp = sysmenu_bit(B_DHCP) != 0 ? 1 : 0;
    // Without an edit nothing is sent, so paging through units causes no requests.
    if (same_setting(disp_unit, disp_unit_BK)) return 0;
    errcd_t error = 0;
    if (check_ipset_data(&disp_unit, &error) != 0) {
        put_sysmenu_error(error);
        // A setting that fails the checks is reported and not sent; the 0 lets the button go on
        // with its move or leave.
        return 0;
    }
    unet_plc_set_mode = mode;
    // Models with a nonzero pass_id are sent to at once; for the others the user and password are
    // asked first, and push_unet_plc_user_pass_set sends.
    if (get_ipset_opt(disp_unit.model_id).pass_id != 0) {
        unet_send();
    } else {
        // Each word starts as two blanks, which unet_dev_to_str drops, so positions left untyped
        // add nothing to the text.
        for (DWORD a = W_USER; a < W_PASSWORD + NAME_WORDS; ++a) set_sysmenu_word(a, 0x2020);
        set_change_screen(SCREEN_USER_PASS);
    }
    return -1;
}

// Octets are held in 16 bits because they come from whole words, so values above 255 are possible
// and must be refused.
bool is_octets_valid(const uint16_t* o) {
    return std::all_of(o, o + 4, [](uint16_t v) { return v <= 255; });
}
bool is_zero_address(const uint16_t* o) {
    return std::all_of(o, o + 4, [](uint16_t v) { return v == 0; });
}
uint32_t to_u32(const uint16_t* o) {
    return uint32_t(o[0]) << 24 | uint32_t(o[1]) << 16 | uint32_t(o[2]) << 8 | o[3];
}

bool check_ip_area(const NETSET_UNIT_NODE& u) {
    const uint16_t* a = u.ipv4_addr;
    if (!is_octets_valid(a)) return false;
    const uint8_t kind = get_unet_opt(u.model_id).ip_check;
    if (kind == 0) return true;
    if (kind > 3) return true;
    if (is_zero_address(a) || a[3] == 0 || a[3] == 255) return false;
    if (kind >= 2 && a[0] == 255) return false;
    if (kind >= 3 && a[0] == 0) return false;
    return true;
}

bool check_mask_area(const NETSET_UNIT_NODE& u) {
    const uint16_t* m = u.ipv4_mask;
    if (!is_octets_valid(m)) return false;
    const uint8_t kind = get_unet_opt(u.model_id).mask_check;
    if (kind != 1 && kind != 2) return true;
    if (is_zero_address(m)) return false;
    if (kind == 1) return true;
    const uint16_t first = u.ipv4_addr[0];
    const uint32_t least = first < 128 ? 0xFF000000u : first < 192 ? 0xFFFF0000u : 0xFFFFFF00u;
    return to_u32(m) >= least;
}

// Applies to each model alike; unlike address and mask, the gateway has no option in the row.
bool check_gw_area(const NETSET_UNIT_NODE& u) {
    const uint16_t* g = u.ipv4_gw;
    return is_octets_valid(g) && !is_zero_address(g) && g[3] != 0 && g[3] != 255;
}

bool check_port_no(const NETSET_UNIT_NODE& u) {
    if (get_unet_opt(u.model_id).port_check != 1) return true;
    // Accepts 1024 to 65534 except 9090.
    return !(u.port_no < 1024 || u.port_no == 0xFFFF || u.port_no == 9090);
}

}  // namespace

// Rows by the LAN client's option rows: the maker's PLC and I/O units
// (type codes 1-32) on the short screen with the usual address checks, the
// panels (91, 92) on the full screen with every check and their port, the
// other network devices (93-95) on the plain screen with the address
// check only, and unknown units on the plain screen without checks.
namespace {
// The values follow the field order of UNET_OPT: this row means screen 0xE036, address check 1,
// mask check 1, no port check and port pattern 2.
constexpr UNET_OPT unit_row = {2, 1, 1, 0, 2};
constexpr UNET_OPT panel_row = {1, 3, 2, 1, 1};
constexpr UNET_OPT device_row = {3, 2, 0, 0, 3};
constexpr UNET_OPT unknown_row = {3, 0, 0, 0, 4};
}  // namespace
// Indexed by model_id, like netset_cmd_ipset_opt, so both tables need the same order. The unknown
// row has to stay last, at NETSET_MODEL_CODE_NUM, where get_unet_opt sends larger ids.
const UNET_OPT unet_opt[NETSET_MODEL_CODE_NUM + 1] = {
    unit_row,  unit_row,  unit_row,   unit_row,   unit_row,   unit_row, unit_row, unit_row,
    unit_row,  unit_row,  unit_row,   unit_row,   unit_row,   unit_row, unit_row, unit_row,
    unit_row,  unit_row,  unit_row,   unit_row,   unit_row,   unit_row, unit_row, unit_row,
    unit_row,  unit_row,  unit_row,   unit_row,   unit_row,   unit_row, unit_row, unit_row,
    panel_row, panel_row, device_row, device_row, device_row,
    unknown_row,  // every type code not in the list
};

// List index of the first unit on the shown page; moves by whole pages.
int top_index = 0;
std::atomic<int> disp_index{0};
// The unit being edited; disp_unit_BK is the same unit as last shown, and a difference between the
// two means an edit.
NETSET_UNIT_NODE disp_unit{};
NETSET_UNIT_NODE disp_unit_BK{};
// True when the next wake-up of the search screen is to start a new search instead of only showing
// the page.
std::atomic<bool> enable_search{true};
// Set after a failed setting, so that the next refresh keeps disp_unit instead of reloading it
// from the list.
std::atomic<bool> disp_dev_flag{false};
std::atomic<bool> command_send_flag{false};
std::atomic<int> unet_threads_running{0};

// Leaves command_send_flag and unet_threads_running alone; a thread that still runs settles both
// itself when it ends.
STATUS init_lan_unit() {
    top_index = 0;
    disp_index = 0;
    disp_unit = NETSET_UNIT_NODE{};
    disp_unit_BK = NETSET_UNIT_NODE{};
    enable_search = true;
    enable_dev_eva = false;
    disp_dev_flag = false;
    screen_startup = false;
    unet_plc_set_mode = SET_MODE_LEAVE;
    unet_scr_no = SCREEN_UNET_OTHER;
    return OK;
}

int check_ipset_data(const NETSET_UNIT_NODE* unit, errcd_t* error) {
    *error = 0;
    // A unit on DHCP skips address, mask and gateway, but its port is still checked. The first
    // failing check decides the code.
    if (unit->ipv4_dhcp != 1) {
        if (!check_ip_area(*unit)) *error = UNET_ERR_ADDRESS;
        else if (!check_mask_area(*unit)) *error = UNET_ERR_MASK;
        else if (!check_gw_area(*unit)) *error = UNET_ERR_GATEWAY;
    }
    if (*error == 0 && !check_port_no(*unit)) *error = UNET_ERR_PORT;
    return *error;
}

// Codes 0 to 6 pick from the table and 10 means no answer; others, such as 7 or a negative code,
// get the general screen.
uint16_t get_response_screen(int code) {
    if (code >= 0 && code < int(std::size(RESPONSE_SCREENS))) return RESPONSE_SCREENS[code];
    if (code == CODE_NO_ANSWER) return SCREEN_NO_ANSWER;
    return SCREEN_RESPONSE_OTHER;
}

// With two words, 0x4320 at addr and 0x4142 after it, the text is "ABC": the later word comes
// first and the blank is dropped. A zero byte is not dropped and would end the string early.
int unet_dev_to_str(DWORD addr, char* text, int words) {
    int n = 0;
    for (int w = words - 1; w >= 0; --w) {
        const WORD v = sysmenu_word(addr + DWORD(w));
        for (const auto c : {char(v >> 8), char(v & 0xFF)}) {
            if (c != ' ') text[n++] = c;
        }
    }
    text[n] = 0;
    return n;
}

// ---- search screen ------------------------------------------------------------------------

STATUS push_plc_menu_search(uchar*) {
    // The backup must come before the init, which clears words inside the saved range.
    backup_sysmenu_dev_network_plc();
    enable_dev_eva = true;
    init_sysmenu_dev_plc_search();
    set_change_screen(SCREEN_SEARCH);
    return OK;
}

STATUS wakeup_search_plc(uchar*) {
    // Paging requests this same screen again; with enable_search false, such a wake-up keeps the
    // found list and starts no search.
    if (!enable_search) return OK;
    reflect_dev_search_plc();
    init_netset_client();
    enable_search = false;
    ++unet_threads_running;
    if (!create_mini_thread(search_thread)) --unet_threads_running;
    // Shows an empty list with the searching mark until search_thread fills in the result.
    set_sysmenu_word(W_UNITS, 0);
    set_sysmenu_word(W_ROWS_SHOWN, 0);
    set_sysmenu_word(W_SEARCHING, 1);
    netset_client_send_command(CMD_SEARCH);
    return OK;
}

STATUS push_search_plc_up(uchar*) {
    top_index = std::max(top_index - UNET_PAGE_ROWS, 0);
    reflect_dev_search_plc();
    set_change_screen(SCREEN_SEARCH);
    return OK;
}

STATUS push_search_plc_down(uchar*) {
    // Moves only when units follow this page: with 4 rows and top_index 4, 8 units stay put and 9
    // units go to 8.
    if (top_index + UNET_PAGE_ROWS < get_unit_count()) top_index += UNET_PAGE_ROWS;
    reflect_dev_search_plc();
    set_change_screen(SCREEN_SEARCH);
    return OK;
}

STATUS push_search_plc_select(uchar* entry) {
    // With top_index 4, the button at address 352 selects index 6. Buttons of empty rows fall
    // outside the list and do nothing.
    const int s = top_index + int(get_entry_device(entry).device.dev_addr_org) - int(W_ROW_BUTTON);
    if (s < 0 || s >= get_unit_count()) return OK;
    const NETSET_UNIT_NODE* u = get_netset_client_unit(s);
    if (u == nullptr) return OK;
    // Hands the index to wakeup_unet_plc, which reads it back as unit_index. Setting enable_search
    // means that a return to the search screen searches anew.
    init_netset_client_send_info(s);
    enable_search = true;
    init_sysmenu_dev_plc_unet();
    change_screen_unet(u->model_id);
    return OK;
}

STATUS push_search_plc_esc(uchar*) {
    enable_search = true;
    top_index = 0;
    if (get_unit_count() > 0) release_netset_client_unit_list();
    // The words are restored only when push_plc_menu_search saved them; otherwise saved_words
    // could overwrite them with old values.
    if (enable_dev_eva) {
        restore_sysmenu_dev_network_plc();
        enable_dev_eva = false;
    }
    set_change_screen(SCREEN_PLC_MENU);
    return OK;
}

// ---- IP-setting screens ------------------------------------------------------------------

STATUS wakeup_unet_plc(uchar*) {
    if (!screen_startup) {
        disp_index = get_netset_client_send_info()->unit_index;
        reflect_dev_unet_plc();
        screen_startup = true;
    } else {
        // On later wake-ups only the DHCP display word follows its bit; reloading here would lose
        // the operator's edits.
        set_sysmenu_word(W_DHCP_SHOWN, sysmenu_bit(B_DHCP));
    }
    return OK;
}

STATUS push_unet_plc_up(uchar*) {
    // When the edit is sent or a password is needed, the move is left to ipset_thread, which does
    // it after the response.
    if (push_unet_plc_set(SET_MODE_PREVIOUS) != 0) return OK;
    if (get_unit_count() <= 0) return OK;
    move_disp_index(-1);
    reflect_dev_unet_plc();
    change_screen_unet(disp_unit.model_id);
    return OK;
}

STATUS push_unet_plc_down(uchar*) {
    if (push_unet_plc_set(SET_MODE_NEXT) != 0) return OK;
    if (get_unit_count() <= 0) return OK;
    move_disp_index(1);
    reflect_dev_unet_plc();
    change_screen_unet(disp_unit.model_id);
    return OK;
}

STATUS push_unet_plc_esc(uchar*) {
    // An edit is sent before leaving; ipset_thread then calls leave_unet_screens itself.
    if (push_unet_plc_set(SET_MODE_LEAVE) != 0) return OK;
    leave_unet_screens();
    return OK;
}

STATUS push_unet_plc_user_pass_set(uchar*) {
    NETSET_CLIENT_SEND_INFO* info = get_netset_client_send_info();
    unet_dev_to_str(W_USER, info->user, NAME_WORDS);
    unet_dev_to_str(W_PASSWORD, info->password, NAME_WORDS);
    // The typed words are cleared once copied into the send info, which unet_send needs filled
    // before it sends.
    clear_user_pass_words();
    unet_send();
    return OK;
}

STATUS push_unet_plc_user_pass_esc(uchar*) {
    clear_user_pass_words();
    // Returns to the unit's screen with nothing sent; screen_startup is still true, so the edited
    // words stay as typed.
    change_screen_unet(disp_unit.model_id);
    return OK;
}

#else

// Without Ethernet the same handlers exist but change no word, screen or state, so their callers
// need no separate case.
STATUS init_lan_unit() { return OK; }
STATUS push_plc_menu_search(uchar*) { return OK; }
STATUS wakeup_search_plc(uchar*) { return OK; }
STATUS push_search_plc_up(uchar*) { return OK; }
STATUS push_search_plc_down(uchar*) { return OK; }
STATUS push_search_plc_select(uchar*) { return OK; }
STATUS push_search_plc_esc(uchar*) { return OK; }
STATUS wakeup_unet_plc(uchar*) { return OK; }
STATUS push_unet_plc_up(uchar*) { return OK; }
STATUS push_unet_plc_down(uchar*) { return OK; }
STATUS push_unet_plc_esc(uchar*) { return OK; }
STATUS push_unet_plc_user_pass_set(uchar*) { return OK; }
STATUS push_unet_plc_user_pass_esc(uchar*) { return OK; }

#endif
