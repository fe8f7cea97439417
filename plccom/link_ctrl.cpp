// Multi-panel link control: the link control area, occupation and the
// touch lock.
#include "plccom/link_ctrl.h"

#include <cstring>

#include "drivers/plc_driver.h"
#include "graphics/screen_message.h"
#include "kernel/endian.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/timer_mng.h"
#include "plccom/device_ref.h"
#include "plccom/plc_com.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"

// Decides when this panel may use the shared PLC line and keeps a local copy of the link control
// area. The bit setters queue writes to the PLC and leave the copy alone; a read answer or a
// received token later refreshes it, so a decision can still see old bits. change_link_occupied
// turns the copy, token_mode and link_occupied into one outcome: pass the token, take the link, or
// detach and wait. Touches add a lock, which check_occupied mirrors into this unit's occupying
// bit. init_link_ctrl has to run first, since it resets this state and prepares the read request.
int link_occupied = OCCUPIED_NONE;
uint32_t link_ctrl_value[4];
READ_DENBUN link_ctrl_denbun{};
BOOL touch_occupied = FALSE;
BOOL cancel_occupied = FALSE;
TIMER_ID touch_tmid = 0;
int touching_stat = 0;
unsigned touch_count = 0;
int moment_sw_stat = 0;
BOOL is_to_own_token = FALSE;
BOOL linking_writing = FALSE;
BOOL is_detect_non_com = FALSE;

namespace {

// Words of the link control area.
constexpr int LINK_WORD_MEMBER = 0;
constexpr int LINK_WORD_RUNNING = 1;
constexpr int LINK_WORD_PLC_OCCUPIED = 2;
constexpr int LINK_WORD_OCCUPYING = 3;
constexpr int LINK_AREA_BYTES = 16;
constexpr int LINK_AREA_ELEMENTS = 8;

const NETWORK_CONFIG& net() { return machine_config.network_config; }
bool link_on() { return (net().link_type & 0x01) != 0; }
bool lock_by_touch() { return (net().lock_mode & 0x02) != 0; }
bool is_menu_run_mode() {
    const int m = machine_info.run_mode;
    return m >= RUNMODE_SYSMENU && m <= RUNMODE_SET_SHUKKA;
}
uint8_t own_unit() { return __atomic_load_n(&plc_str_sending, __ATOMIC_RELAXED); }
uint32_t own_bit() { return link_unit_bit(own_unit()); }
bool is_member() { return (link_ctrl_value[LINK_WORD_MEMBER] & own_bit()) != 0; }

// Queues a write of one unit's bit in 32-bit word k of the area. The bit is
// addressed within its own 16-bit PLC word so that a driver with the other
// byte order gets it in the right byte.
STATUS write_link_bit(int k, uint8_t unit, uint8_t flag) {
    // A unit from 32 up would land in the next 32-bit word of the area, because 32 / 16 adds two
    // to the word offset.
    if (unit >= LINK_UNIT_MAX) return NG;
    PLC_DEVICE dev = net().link_ctrl.device;
    // Unit 20 in word 1 becomes 16-bit word 2 * 1 + 20 / 16 = 3, bit 4.
    set_write_bit_device_(&dev, 2 * k + unit / 16, unit % 16, flag ? 1 : 0, FALSE);
    return OK;
}

void stop_lock_timer() {
    if (touch_tmid > 0) kill_timer(touch_tmid);
    touch_tmid = 0;
}

// Takes the link: this unit runs, other units' stale bits are cleared.
STATUS take_link() {
    // Drops a leftover TOKEN_TIMEOUT, which would send the next change_link_occupied down the
    // lost-unit branch again.
    token_mode = TOKEN_INVALID;
    link_occupied = OCCUPIED_NOW;
    set_link_running(own_unit(), 1);
    clear_others_link_ctrl();
    return OK;
}

// Gives the link up after an error and waits for traffic.
STATUS detach_link() {
    put_link_error(LINK_ERR_NOT_MEMBER, own_unit());
    attach_plc_com();
    link_occupied = OCCUPIED_NONE;
    // Zero selects noncom_time as the wait. The OK below means that a detach is not a failure to
    // the caller of change_link_occupied.
    start_non_com_timer_(0);
    return OK;
}

}  // namespace

int init_link_ctrl() {
    std::memset(link_ctrl_value, 0, sizeof(link_ctrl_value));
    link_ctrl_denbun = READ_DENBUN{};
    moment_sw_stat = 0;
    cancel_occupied = FALSE;
    touch_occupied = FALSE;
    touching_stat = 0;
    touch_count = 0;
    touch_tmid = 0;
    linking_writing = FALSE;
    is_detect_non_com = FALSE;
    link_occupied = OCCUPIED_NONE;
    if (init_token_ctrl() != OK) return NG;
    if (init_token_cycle() != OK) return NG;
    if (!link_on()) {
        // With the link off no area is read, so this unit is entered as the sole member;
        // is_member() then holds and searches find no other unit.
        link_ctrl_value[LINK_WORD_MEMBER] = own_bit();
        return OK;
    }
    return create_link_ctrl_denbun();
}

STATUS create_link_ctrl_denbun() {
    PLC_DEVICE dev = net().link_ctrl.device;
    // The area is read as 16-bit words: a panel-internal device or one of
    // another access size cannot hold it.
    if ((dev.dev_type & DEVTYPE_INTERNAL) != 0) return NG;
    if ((dev.dev_type & DEVTYPE_SIZE_MASK) != DEVTYPE_SIZE_WORD) return NG;
    link_ctrl_denbun = READ_DENBUN{};
    link_ctrl_denbun.dev_tbl = conv_device_table(&dev, LINK_AREA_BYTES, 0);
    make_read_denbun_text(&link_ctrl_denbun);
    return OK;
}

#ifndef PLC_IFACE_OLD
uint8_t get_read_link_ctrl_model_index() { return link_ctrl_denbun.dev_tbl.model_index; }
uint16_t get_read_link_ctrl_plc_index() { return link_ctrl_denbun.dev_tbl.plc_index; }
#else
uint16_t get_read_link_ctrl_unit_num() { return link_ctrl_denbun.dev_tbl.dst_unit; }
#endif

// Both reading flags are cleared even when the answer cannot be used, so a failed read does not
// leave them set. If an element fails, the ones before it are already stored and the rest keep
// their old values.
int set_read_link_ctrl_value(DENBUN_MSG* res_msg) {
    rdden_ing = FALSE;
    const PLC_DRIVER* drv = get_active_plc_driver();
    auto extract = plc_drv_slot<PLC_GET_VALUE_FUNC>(drv, DRV_GET_PLC_RESPONSE_VALUE);
    if (is_power_on() && extract != nullptr && res_msg != nullptr) {
        DENBUN_MSG req{link_ctrl_denbun.req_msg.len, link_ctrl_denbun.req_msg.msg};
        const uint8_t type = link_ctrl_denbun.dev_tbl.dev_type;
        for (int i = 0; i < LINK_AREA_ELEMENTS; ++i) {
            uint8_t value[4] = {};
            if (extract(&req, res_msg, type, 2, i, value) != OK) break;
            // Word pair 2k, 2k+1 is 32-bit word k, the first word low.
            const uint32_t word = get_le16(value);
            const int shift = (i % 2) * 16;
            uint32_t& w = link_ctrl_value[i / 2];
            // Replaces one half and keeps the other: element 3 goes to word 1 with shift 16, its
            // upper half.
            w = (w & ~(0xFFFFu << shift)) | (word << shift);
        }
    }
    link_reading = FALSE;
    return OK;
}

STATUS set_link_running(uint8_t unit, uint8_t flag) {
    if (unit >= LINK_UNIT_MAX) return NG;
    // The range check above has to come first, as shifting a 32-bit value by 32 or more is
    // undefined. Comparing with the copy lets the caller tell from OK that a write was really
    // queued.
    const uint8_t now = (link_ctrl_value[LINK_WORD_RUNNING] >> unit) & 1u;
    if (now == (flag ? 1 : 0)) return NG;
    return write_link_bit(LINK_WORD_RUNNING, unit, flag);
}

STATUS set_link_plc_occupied(uint8_t unit, uint8_t flag) { return write_link_bit(LINK_WORD_PLC_OCCUPIED, unit, flag); }

STATUS set_link_occupying(uint8_t unit, uint8_t flag) { return write_link_bit(LINK_WORD_OCCUPYING, unit, flag); }

STATUS set_link_ctrl_dword(int pos, const uint32_t* value) {
    PLC_DEVICE dev = net().link_ctrl.device;
    // pos counts 32-bit words but the address counts 16-bit ones, so pos 3 moves it by 6.
    set_dev_addr(&dev, get_dev_addr(&dev) + static_cast<uint32_t>(2 * pos));
    set_write_device_(&dev, 4, 0, value, FALSE, FALSE);
    return OK;
}

STATUS clear_link_ctrl() {
    // While other members exist and no silence was detected, their bits must survive, so just this
    // unit's occupying bit is dropped. Otherwise words 1 to 3 are zeroed in the copy and in the
    // PLC; the member word stays.
    if (!is_detect_non_com && (link_ctrl_value[LINK_WORD_MEMBER] & ~own_bit()) != 0) {
        set_link_occupying(own_unit(), 0);
        return OK;
    }
    for (int k = LINK_WORD_RUNNING; k <= LINK_WORD_OCCUPYING; ++k) {
        link_ctrl_value[k] = 0;
        set_link_ctrl_dword(k, &link_ctrl_value[k]);
    }
    is_detect_non_com = FALSE;
    return OK;
}

STATUS clear_others_link_ctrl() {
    const uint8_t own = own_unit();
    for (uint8_t u = 0; u < LINK_UNIT_MAX; ++u) {
        if (u == own) continue;
        const uint32_t bit = link_unit_bit(u);
        // A unit that is no member loses all three bits. A member loses its occupying bit alone,
        // because it may still be running while this panel holds the link.
        if ((link_ctrl_value[LINK_WORD_MEMBER] & bit) == 0) {
            if (link_ctrl_value[LINK_WORD_PLC_OCCUPIED] & bit) set_link_plc_occupied(u, 0);
            if (link_ctrl_value[LINK_WORD_OCCUPYING] & bit) set_link_occupying(u, 0);
            if (link_ctrl_value[LINK_WORD_RUNNING] & bit) set_link_running(u, 0);
        } else if (link_ctrl_value[LINK_WORD_OCCUPYING] & bit) {
            set_link_occupying(u, 0);
        }
    }
    return OK;
}

int check_sw_disable() {
    if (touch_count == 0) return OK;
    // Stays at 1 rather than 0, so further touches keep being refused until change_link_occupied
    // resets the count.
    touch_count = 1;
    draw_sw_disable();
    return NG;
}

STATUS set_touch_occupied_(BOOL is_control_touch) {
    if (!link_on() || is_menu_run_mode()) return OK;
    if (link_occupied == OCCUPIED_NONE) {
        // The first touch without the link still passes. Its release raises touch_count to 1, and
        // the next touch is refused by the check below.
        if (is_control_touch) touching_stat = 1;
        if (check_sw_disable() != OK) return NG;
    }
    if (!lock_by_touch()) return OK;
    // The time-out must not run during a touch; start_touch_occupied starts it afresh on release.
    stop_lock_timer();
    if (!touch_occupied) set_link_occupying(own_unit(), 1);
    touch_occupied = TRUE;
    disable_token_cycle();
    return OK;
}

STATUS start_touch_occupied() {
    if (!link_on()) return OK;
    if (link_occupied == OCCUPIED_NONE && touching_stat == 1) {
        touching_stat = 2;
        ++touch_count;
    }
    // With lock_timeout 0 no timer is started, and the lock lasts until it is cancelled.
    if (touch_occupied && net().lock_timeout != 0) {
        stop_lock_timer();
        // Without a free timer the lock ends at the next check.
        touch_tmid = start_expire_timer(TIMER_ONESHOT, static_cast<TIMER_COUNT>(net().lock_timeout) * 1000);
    }
    return OK;
}

BOOL check_touch_occupied() {
    const uint32_t own = own_bit();
    if (lock_by_touch() && !touch_occupied && touch_tmid == 0 && (link_ctrl_value[LINK_WORD_OCCUPYING] & own) != 0) {
        link_ctrl_value[LINK_WORD_PLC_OCCUPIED] &= ~own;
        touch_occupied = FALSE;
        return FALSE;
    }
    if (!touch_occupied) return FALSE;
    if (cancel_occupied) {
        stop_lock_timer();
        touch_occupied = FALSE;
        return FALSE;
    }
    // Zero means that a touch is still held or no time-out is set, so the lock stands. A negative
    // id skips the poll below and ends it.
    if (touch_tmid == 0) return TRUE;
    if (touch_tmid > 0 && !is_expired_timer(touch_tmid)) return TRUE;
    // A one-shot timer frees its slot when it reports expiry.
    touch_tmid = 0;
    touch_occupied = FALSE;
    return FALSE;
}

STATUS check_occupied() {
    const bool set = (link_ctrl_value[LINK_WORD_OCCUPYING] & own_bit()) != 0;
    if (is_to_own_token || check_touch_occupied()) {
        // Writes are queued just when the copy differs from the wanted state, which saves a write
        // on every call.
        if (!set) set_link_occupying(own_unit(), 1);
    } else if (set) {
        set_link_occupying(own_unit(), 0);
    }
    return OK;
}

STATUS cancel_occupying() {
    // The flag is up for this one check, which drops the lock and queues the clearing of the
    // occupying bit at once.
    cancel_occupied = TRUE;
    check_occupied();
    cancel_occupied = FALSE;
    return OK;
}

// The order of the tests matters: membership first, then a lost unit, then a held link. What
// remains is a token that has just arrived or a line that fell silent, and both lead to taking the
// link.
int change_link_occupied() {
    if (get_active_plc_driver() == nullptr) return NG;
    if (machine_info.run_mode != RUNMODE_REGULAR && !is_member()) return detach_link();

    if (token_mode == TOKEN_TIMEOUT) {
        const uint8_t lost = next_unit_num;
        put_link_error(LINK_ERR_NOT_RUNNING, lost);
        // Set when the lost unit's running bit was really queued for clearing; an NG means there
        // is no write to wait for.
        if (set_link_running(lost, 0) == OK && lost != own_unit()) linking_writing = TRUE;
        // With members 0, 1 and 2 and this unit 0, losing unit 2 leads round to 0, so this panel
        // takes the link. Losing unit 1 leads to 2, and a token is made for it.
        if (search_real_next_unit(lost) == own_unit()) return take_link();
        if (create_token() < 0) return detach_link();
        return OK;
    }
    if (link_occupied == OCCUPIED_NOW) {
        // create_token fails only when there is no other member and this unit is not one either.
        if (create_token() < 0) return detach_link();
        send_token_cycle();
        return OK;
    }
    if (is_detect_non_com) {
        is_detect_non_com = FALSE;
        if (!is_member()) return detach_link();
    }
    clear_link_error(LINK_ERR_ANY);
    // A new hold starts with a clean count, so the notice from the waiting time does not refuse
    // its touches.
    touching_stat = 0;
    touch_count = 0;
    clear_sw_disable();
    return take_link();
}
