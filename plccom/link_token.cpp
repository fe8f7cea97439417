// Token passing of the multi-panel link and the token cycle statistics.
#include "plccom/link_token.h"

#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_send.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "toolcom/toolcom.h"

// Builds and takes in the tokens that pass the PLC line from panel to panel, and times how long a
// round takes. A received token goes through token_recv_process, which stops both waits, unpacks
// the link words into link_ctrl_value, prepares the answer and lets change_link_occupied decide
// what follows. Outgoing tokens are built in token_denbun by create_token and handed out by
// get_token_message. Two timers guard the exchange, one for a missing answer and one for a silent
// line; for both, id 0 means not waiting and a negative id counts as expired. init_token_ctrl must
// run before the rest.
int token_mode = TOKEN_INVALID;
TOKEN_DENBUN token_denbun{};
uint8_t next_unit_num = NO_NEXT_UNIT;
TIMER_ID token_tmid = 0;
TIMER_ID noncom_tmid = 0;
long noncom_time = 0;
errcd_t link_err_code = LINK_ERR_NONE;
TOKEN_CYCLE token_cycle{};
uint16_t token_min_cycle = 0xFFFF;
int id_all_cycle = -1;
int id_my_cycle = -1;
BOOL enabled_cycle = FALSE;
BOOL is_recv_my_token = FALSE;

namespace {

// Token positions.
constexpr int POS_DST = 6;
constexpr int POS_SRC = 8;
constexpr int POS_STATUS = 10;
constexpr int POS_VERSION = 11;
constexpr int POS_WORDS = 12;
// Four words of eight hex digits fill positions 12 to 43, the check characters take 44 and 45, and
// the end character at 46 makes 47 in all.
constexpr int POS_BCC = 44;
constexpr int POS_TERM = 46;
constexpr int RES_POS_BCC = 12;
constexpr int RES_POS_TERM = 14;
constexpr uint8_t TOKEN_STATUS = 15;
constexpr char LF = '\n';

const NETWORK_CONFIG& net() { return machine_config.network_config; }
bool link_on() { return (net().link_type & 0x01) != 0; }
bool cycle_setting() { return net().cycle_time.setting == 1; }
bool is_menu_run_mode() {
    const int m = machine_info.run_mode;
    return m >= RUNMODE_SYSMENU && m <= RUNMODE_SET_SHUKKA;
}
uint8_t own_unit() { return __atomic_load_n(&plc_str_sending, __ATOMIC_RELAXED); }
uint32_t own_bit() { return link_unit_bit(own_unit()); }
bool is_member() { return (link_ctrl_value[0] & own_bit()) != 0; }
// Every member runs (this unit counted as running).
bool all_members_running() { return link_ctrl_value[0] == (link_ctrl_value[1] | own_bit()); }

char hex_digit(unsigned v) { return "0123456789ABCDEF"[v & 0x0F]; }

// A digit as the panel reads it: a-f and A-F are 10-15, anything below '0'
// (and anything that is no digit) counts 0.
unsigned read_digit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

void put_dec2(uint8_t* p, uint8_t v) {
    // Unit numbers are 0-99 on the wire; dec_to_asc has one entry for each.
    const char* d = dec_to_asc[v % 100];
    p[0] = static_cast<uint8_t>(d[0]);
    p[1] = static_cast<uint8_t>(d[1]);
}

void put_hex8(uint8_t* p, uint32_t v) {
    // The highest digit goes first: the shift runs from 28 down to 0, so 0x29 is sent as 00000029.
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(hex_digit(v >> (28 - 4 * i)));
}

// Restarts a repeating timer, or takes one. -1 when the service has none
// free: the wait then counts as over at its next poll, so the link never
// stalls on a missing timer.
TIMER_ID restart_cyclic(TIMER_ID id, TIMER_COUNT ms) {
    // Reusing the timer keeps its slot; a new one is requested if there is none or the change
    // fails.
    if (id > 0 && change_timer_interval(id, ms) == OK) return id;
    return start_expire_timer(TIMER_CYCLIC, ms);
}

void stop_watch_of(int* id) {
    // Stop watch id 0 is valid and -1 means none, unlike timer ids, where 0 means none.
    if (*id >= 0) stop_stop_watch(*id);
    *id = -1;
}

}  // namespace

STATUS init_token_string() {
    std::memset(token_denbun.msg, '0', sizeof(token_denbun.msg));
    std::memcpy(token_denbun.msg, "?EETCP", 6);
    token_denbun.msg[POS_VERSION] = '0';
    token_denbun.msg[POS_TERM] = LF;
    token_denbun.len = TOKEN_LEN;
    token_mode = TOKEN_INVALID;
    return OK;
}

STATUS init_token_ctrl() {
    __atomic_store_n(&plc_receive_start, 0, __ATOMIC_RELAXED);
    token_tmid = 0;
    noncom_tmid = 0;
    link_err_code = LINK_ERR_NONE;
    is_to_own_token = FALSE;
    is_recv_my_token = FALSE;
    next_unit_num = NO_NEXT_UNIT;
    return init_token_string();
}

STATUS set_noncom_time() {
    // Each unit waits 1100 longer than the one before it, so panels with the same setting do not
    // all claim a silent line together. A time-out of 5 on unit 3 gives 5000 + 3300 = 8300.
    if (link_on()) noncom_time = long(net().non_com_timeout) * 1000 + long(own_unit()) * 1100;
    return OK;
}

int create_token_string(uint8_t dst_unit, uint8_t stat_code) {
    uint8_t* m = token_denbun.msg;
    put_dec2(m + POS_DST, dst_unit);
    put_dec2(m + POS_SRC, own_unit());
    // The words are copied as they are now; a later change of link_ctrl_value reaches the line
    // with the next token built.
    for (int k = 0; k < 4; ++k) put_hex8(m + POS_WORDS + 8 * k, link_ctrl_value[k]);
    m[POS_STATUS] = static_cast<uint8_t>(hex_digit(stat_code));
    token_mode = TOKEN_CREATED;
    // Has to follow every field before position 44, or the check characters would not match the
    // text.
    strcat_bcc(m, POS_BCC);
    m[POS_TERM] = LF;
    token_denbun.len = TOKEN_LEN;
    return TOKEN_LEN;
}

STATUS create_own_token() { return create_token_string(own_unit(), TOKEN_STATUS); }

int create_next_token() {
    const uint8_t u = search_next_unit();
    // Stored even when no unit was found. Otherwise the next search goes on from here, which gives
    // each member its turn.
    next_unit_num = u;
    if (u != NO_NEXT_UNIT) return create_token_string(u, TOKEN_STATUS);
    return is_member() ? create_own_token() : -1;
}

int create_token() {
    // A held momentary switch or this unit's PLC-occupied bit keeps the token here. A touch lock
    // does so too, but without setting the flag. An own token leaves next_unit_num alone, so the
    // round later resumes where it stopped.
    is_to_own_token = (moment_sw_stat == 1 || (link_ctrl_value[2] & own_bit()) != 0) ? TRUE : FALSE;
    if ((is_to_own_token || touch_occupied) && is_member()) return create_own_token();
    return create_next_token();
}

int get_token_message(DENBUN_MSG* msg) {
    if (msg == nullptr) return 0;
    msg->len = token_denbun.len;
    // Hands out the buffer itself, not a copy; building another token changes the text behind this
    // pointer.
    msg->msg = token_denbun.msg;
    return token_denbun.len;
}

uint8_t search_next_unit() {
    const uint8_t own = own_unit();
    const uint32_t members = link_ctrl_value[0];
    if ((members & ~own_bit()) == 0) {
        // Being alone also clears the link error, so this search is not free of side effects.
        change_i_am_alone();
        return NO_NEXT_UNIT;
    }
    unsigned u = next_unit_num == NO_NEXT_UNIT ? own : next_unit_num;
    // Thirty-two steps visit each unit once, the starting one last. With members 0, 3 and 5, own
    // unit 3 and no previous target, the result is 5; from 5 the search wraps to 0.
    for (int i = 0; i < LINK_UNIT_MAX; ++i) {
        u = (u + 1) % LINK_UNIT_MAX;
        if (u == own) continue;
        if (members & link_unit_bit(u)) return static_cast<uint8_t>(u);
    }
    return NO_NEXT_UNIT;
}

// Unlike search_next_unit, this can return the own unit and changes no state. That is how the
// caller learns that its own turn follows base_unit.
uint8_t search_real_next_unit(uint8_t base_unit) {
    const uint8_t own = own_unit();
    const uint32_t members = link_ctrl_value[0];
    if ((members & ~own_bit()) == 0) return own;
    unsigned u = base_unit == NO_NEXT_UNIT ? own : base_unit;
    for (int i = 0; i < LINK_UNIT_MAX; ++i) {
        u = (u + 1) % LINK_UNIT_MAX;
        if (members & link_unit_bit(u)) return static_cast<uint8_t>(u);
    }
    return own;
}

STATUS change_i_am_alone() {
    next_unit_num = NO_NEXT_UNIT;
    clear_various_error(ERR_CLASS_LINK);
    link_err_code = LINK_ERR_NONE;
    return OK;
}

int create_response_token(uint8_t* res_buff, const uint8_t* recv_buff, uint8_t stat_code) {
    // Header, command and version are kept from the token. The three characters copied from its
    // first link word are overwritten below by the check and end characters.
    std::memcpy(res_buff, recv_buff, TOKEN_RES_LEN);
    // The answer goes back to the token's sender.
    std::memcpy(res_buff + POS_DST, recv_buff + POS_SRC, 2);
    std::memcpy(res_buff + POS_SRC, recv_buff + POS_DST, 2);
    res_buff[POS_STATUS] = static_cast<uint8_t>(hex_digit(stat_code));
    strcat_bcc(res_buff, RES_POS_BCC);
    res_buff[RES_POS_TERM] = LF;
    return TOKEN_RES_LEN;
}

int token_recv_process(uint8_t* res_buff, uint8_t* recv_buff, unsigned recv_len) {
    // Only a whole token is taken; anything shorter gets no answer.
    if (res_buff == nullptr || recv_buff == nullptr || recv_len < TOKEN_LEN) return -10;
    // Stopped only after the length check, so a fragment does not disturb a running wait.
    stop_token_timer();
    stop_non_com_timer();
    const unsigned sender = read_digit(recv_buff[POS_SRC]) * 10 + read_digit(recv_buff[POS_SRC + 1]);
    // Runs before the token's words are unpacked, so it compares with the previous copy.
    check_occupied();
    start_my_cycle_time();
    // Not yet OCCUPIED_NOW, so that change_link_occupied takes the link instead of passing the
    // token straight on.
    link_occupied = OCCUPIED_BEGIN;

    int result = 0;
    if (sender == own_unit()) {
        if (through_run_mode == THROUGH_MODE_TOKEN) is_recv_my_token = TRUE;
        token_mode = TOKEN_FROM_ME;
        enable_plc_send();
    } else {
        // Reads token_backup_buff rather than recv_buff, so that buffer must already hold this
        // token.
        receive_token();
        // Accepts a version digit whose two low bits are 0, such as 0, 4 or 8. The accepted one is
        // then used in this panel's own tokens.
        if ((read_digit(recv_buff[POS_VERSION]) & 0x03) != 0) return -10;
        token_denbun.msg[POS_VERSION] = recv_buff[POS_VERSION];
        token_mode = TOKEN_RESPONSING;
        result = create_response_token(res_buff, recv_buff, 0);
        clear_plc_send();
    }
    // NG comes back only when no driver is active; a detach counts as OK.
    if (change_link_occupied() != OK) {
        result = -9;
        start_non_com_timer_(0);
    }
    return result;
}

STATUS token_to_variable(uint32_t words[4]) {
    for (int k = 0; k < 4; ++k) {
        uint32_t v = 0;
        // Eight digits, highest first, each shifting the value by four bits: 0000002A gives 42. An
        // unreadable character counts as digit 0.
        for (int i = 0; i < 8; ++i) v = (v << 4) | read_digit(token_backup_buff[POS_WORDS + 8 * k + i]);
        words[k] = v;
    }
    return OK;
}

STATUS check_receive_token(const uint32_t words[4]) {
    const uint32_t own = own_bit();
    if ((words[0] & own) == 0) {
        put_link_error(LINK_ERR_NOT_MEMBER, own_unit());
    } else if (words[0] != (words[1] | own)) {
        put_link_error(LINK_ERR_NOT_RUNNING, own_unit());
    }
    return OK;
}

int receive_token() {
    token_to_variable(link_ctrl_value);
    check_receive_token(link_ctrl_value);
    return OK;
}

int token_response_process() {
    stop_token_timer();
    stop_non_com_timer();
    clear_link_error(LINK_ERR_NOT_RUNNING);
    // The token was accepted, so the next round starts its search from the own unit again.
    next_unit_num = NO_NEXT_UNIT;
    link_occupied = OCCUPIED_NONE;
    start_non_com_timer_(0);
    return OK;
}

int start_token_timer() {
    token_tmid = restart_cyclic(token_tmid, static_cast<TIMER_COUNT>(net().token_timeout) * 1000);
    token_mode = TOKEN_WAITING;
    return OK;
}

int stop_token_timer() {
    if (token_tmid > 0) kill_timer(token_tmid);
    token_tmid = 0;
    return OK;
}

int is_timeup_token_recv() {
    // Zero means no answer is awaited; -1 skips the poll and times out at once. TOKEN_TIMEOUT then
    // makes change_link_occupied treat next_unit_num as lost.
    if (token_tmid == 0) return FALSE;
    if (token_tmid > 0 && !is_expired_timer(token_tmid)) return FALSE;
    token_mode = TOKEN_TIMEOUT;
    return TRUE;
}

// Also stops sending and goes to standby, whereas restart_non_com_timer_ only renews the wait. In
// both, 0 stands for noncom_time.
STATUS start_non_com_timer_(long ms) {
    clear_plc_send();
    token_mode = TOKEN_STANDBY;
    return restart_non_com_timer_(ms);
}

STATUS restart_non_com_timer_(long ms) {
    if (ms == 0) ms = noncom_time;
    noncom_tmid = restart_cyclic(noncom_tmid, static_cast<TIMER_COUNT>(ms));
    return OK;
}

int stop_non_com_timer() {
    if (noncom_tmid > 0) kill_timer(noncom_tmid);
    noncom_tmid = 0;
    return OK;
}

int is_timeup_non_com_timer() {
    if (noncom_tmid == 0) return FALSE;
    // Tested before the timer, so traffic from other panels renews the wait even when it has just
    // run out or no timer was free.
    if (__atomic_load_n(&plc_receive_start, __ATOMIC_RELAXED) & LINK_RECV_OTHER_UNIT) {
        // Other panels are passing the token: the line is alive.
        __atomic_and_fetch(&plc_receive_start, LINK_RECV_OWN_TOKEN, __ATOMIC_RELAXED);
        restart_non_com_timer_(noncom_time);
        return FALSE;
    }
    if (noncom_tmid < 0) return TRUE;
    return is_expired_timer(noncom_tmid);
}

STATUS put_link_error(errcd_t code, uint8_t) {
    if (is_menu_run_mode()) return OK;
    // Comes before the repeat test, so an error already on show still stops the measurement.
    disable_token_cycle();
    if (code == link_err_code) return OK;
    link_err_code = code;
    err_code_table[ERR_CLASS_LINK] = code;
    alarming_error = WORD(alarming_error | word_mask_pattern[ERR_CLASS_LINK]);
    put_various_error();
    return OK;
}

STATUS clear_link_error(errcd_t code) {
    if (!is_menu_run_mode()) {
        // The code only decides whether running members are checked. Once past that check,
        // whichever link error is shown is cleared. Menu modes skip the check.
        const bool not_running = code == LINK_ERR_NOT_RUNNING ||
                                 (code == LINK_ERR_ANY && link_err_code == LINK_ERR_NOT_RUNNING);
        // A member that is still not running keeps its error on show.
        if (not_running && !all_members_running()) return OK;
    }
    clear_various_error(ERR_CLASS_LINK);
    link_err_code = LINK_ERR_NONE;
    return OK;
}

BOOL is_link_error() { return link_err_code != LINK_ERR_NONE ? TRUE : FALSE; }

STATUS init_token_cycle() {
    token_cycle = TOKEN_CYCLE{};
    id_all_cycle = -1;
    id_my_cycle = -1;
    // Starts at the top so that the first steady cycle becomes the minimum; the stored min_cycle
    // starts at 0 and could not serve for that comparison.
    token_min_cycle = 0xFFFF;
    enabled_cycle = TRUE;
    if (!link_on() || !cycle_setting()) return OK;
    // The statistics live in panel-internal words only.
    if ((net().cycle_time.device.dev_type & 0x80) == 0) return NG;
    PLC_DEVICE dev = net().cycle_time.device;
    set_write_device_(&dev, sizeof(token_cycle), 0, &token_cycle, FALSE, FALSE);
    return OK;
}

STATUS disable_token_cycle() {
    if (!enabled_cycle) return OK;
    enabled_cycle = FALSE;
    // The running times are thrown away, so a cycle disturbed by a lock or an error never reaches
    // the statistics.
    stop_watch_of(&id_all_cycle);
    stop_watch_of(&id_my_cycle);
    return OK;
}

STATUS send_token_cycle() {
    if (!cycle_setting()) return OK;
    // Both times must be taken before the write, and the new cycle starts after it. The write also
    // turns measuring back on, so a disturbed cycle is dropped and the next one can count.
    stop_token_cycle_time();
    stop_my_cycle_time();
    write_token_cycle_time();
    start_token_cycle_time();
    return OK;
}

STATUS start_my_cycle_time() {
    // A watch already running is kept, so a repeated start does not shorten the measured time.
    if (cycle_setting() && id_my_cycle < 0) id_my_cycle = start_stop_watch();
    return OK;
}

STATUS start_token_cycle_time() {
    if (cycle_setting() && id_all_cycle < 0) id_all_cycle = start_stop_watch();
    return OK;
}

STATUS stop_my_cycle_time() {
    if (id_my_cycle < 0) return OK;
    const TIMER_COUNT t = stop_stop_watch(id_my_cycle);
    id_my_cycle = -1;
    put_le16(token_cycle.my_cycle, static_cast<uint16_t>(t & 0xFFFF));
    return OK;
}

STATUS stop_token_cycle_time() {
    if (id_all_cycle < 0) return OK;
    // Stopped before the steady test, so the watch is released even if its time is not used.
    TIMER_COUNT t = stop_stop_watch(id_all_cycle);
    id_all_cycle = -1;
    if (t > 0xFFFF) t = 0xFFFF;
    const bool steady = enabled_cycle && !is_link_error() && !machine_info.plc_error &&
                        machine_info.err_retry_cnt == 0 && all_members_running() && is_member() &&
                        link_ctrl_value[3] == 0 && machine_info.run_mode == RUNMODE_REGULAR;
    if (!steady) return OK;
    const auto v = static_cast<uint16_t>(t);
    // The last value is saved before it is replaced. With 120 as the last, 100 as minimum and 150
    // as maximum, a new 90 gives last 90, previous 120, minimum 90 and maximum 150.
    std::memcpy(token_cycle.bak_cycle, token_cycle.all_cycle, 2);
    put_le16(token_cycle.all_cycle, v);
    if (v > get_le16(token_cycle.max_cycle)) put_le16(token_cycle.max_cycle, v);
    if (v < token_min_cycle) token_min_cycle = v;
    put_le16(token_cycle.min_cycle, token_min_cycle);
    return OK;
}

STATUS write_token_cycle_time() {
    PLC_DEVICE dev = net().cycle_time.device;
    set_write_device_(&dev, sizeof(token_cycle), 0, &token_cycle, FALSE, FALSE);
    enabled_cycle = TRUE;
    return OK;
}
