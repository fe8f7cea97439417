// The read cycle and the storing of read answers into the value cache.
#include "plccom/read_cycle.h"

#include <algorithm>
#include <cstring>

#include "drivers/plc_driver.h"
#include "kernel/change_screen.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "logging/data_logging.h"
#include "parts/linegraph.h"
#include "plccom/device_ref.h"
#include "plccom/device_value.h"
#include "plccom/hold_device.h"
#include "plccom/link_ctrl.h"
#include "plccom/station_error.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/write_device.h"
#include "scan/input_data_doc.h"
#include "store/machine_config.h"
#include "sysscreens/plc_monitor.h"

// Picks the next request for the PLC, hands out its bytes and station, and compares the answer
// with the stored one so that changed values reach the cache. next_read_denbun moves the shared
// cursor dentbl_curr; get_read_request and is_changed_read_devices then work on the entry it
// points at, so the cursor must stay put from request to answer. When a link area read is slipped
// in between table requests, the cursor rests on DENTBL_START_CYCLE and dentbl_next keeps the
// place to resume. check_around_read_denbun reports finished sections and rounds. curr_bak_high
// keeps the normal cursor while sampling borrows dentbl_curr.
READ_DENBUN* curr_bak_high = nullptr;

namespace {

// Work copies of the request being stored and of its previous answer.
DENBUN_MSG curr_req{};
// Holds only a length and a pointer into the entry's own answer buffer, so it changes as soon as
// set_read_response stores a new answer.
DENBUN_MSG last_res{};

bool link_configured() { return (machine_config.network_config.link_type & 0x01) != 0; }
bool is_sampling() { return data_logging_high_mode_status == HIGH_MODE_SAMPLING; }
bool is_moni_list_screen(uint16_t scr) { return scr == 0xE508 || scr == 0xE50A; }
// An index section that starts where the basic one starts is empty and counts as absent.
bool has_index_section() { return dentbl_index != nullptr && dentbl_index != dentbl_basic; }
// The table holds only a basic section.
bool only_basic_section() { return dentbl_basic == dentbl_global && dentbl_global != dentbl_end; }

// An index past the last area falls back to area 0, which keeps lookups in dentbl_log_highs inside
// the array.
int high_area() { return high_mode_area_index < DENTBL_LOG_AREA_NUM ? high_mode_area_index : 0; }

// Where the cycle starts again after its last request.
READ_DENBUN* cycle_start() { return is_sampling() ? dentbl_log_highs[high_area()] : dentbl_global; }

#ifndef PLC_IFACE_OLD
// Model index 0 is recorded as PLC_INFO_SERIAL whatever its PLC index; is_changed_read_devices
// accepts the same two forms when it decides whether an answer belongs to the entry's station.
void record_station(uint8_t model_index, uint16_t plc_index) {
    set_send_unit_num(model_index, plc_index);
    plc_info_table.req_plc_index = model_index == 0 ? PLC_INFO_SERIAL : static_cast<uint8_t>(plc_index & 0xFF);
}
#endif

}  // namespace

// Returns NG when nothing may be sent now. While link_reading is still set the selection is
// skipped, so the cursor stays and the link read is offered again.
STATUS next_read_denbun() {
    if (!link_reading) {
        const bool link_on = link_configured();
        if (rdden_max == 0) {
            if (!link_on) return NG;
            link_reading = TRUE;
            goto read;
        }
        if (changing_phase2) return NG;

        READ_DENBUN* end = dentbl_end;
        if (is_sampling()) {
            READ_DENBUN* start = dentbl_log_highs[high_area()];
            if (start == nullptr) return NG;
            if (curr_bak_high == nullptr) {
                // The normal cursor is parked only on the first pass of sampling; a later pass
                // would overwrite it with a cursor inside the sampling area.
                curr_bak_high = dentbl_curr;
                dentbl_curr = start;
            }
            end = dentbl_end_highs[high_area()];
        } else if (curr_bak_high != nullptr) {
            dentbl_curr = curr_bak_high;
            curr_bak_high = nullptr;
        }

        if (!is_denbun_entry(dentbl_curr)) {
            // The start-of-cycle mark (a cursor left on another mark is
            // treated alike: it names no request to advance from).
            if (machine_info.run_mode <= RUNMODE_WRITE_INIT_DEVICE) return NG;
            // With only a basic section there is nothing else to read during a screen change, so
            // the cycle waits.
            if (machine_info.screen_changing && only_basic_section()) return NG;
            if (!is_denbun_entry(dentbl_next)) return NG;
            dentbl_curr = dentbl_next;
            if (machine_info.screen_changing && is_chgscr_need_check_comeback_plc) {
                is_chgscr_need_check_comeback_plc = FALSE;
                if (is_exist_error_temporary()) check_comeback_plc();
            }
            goto read;
        }

        // The cursor wraps from the last entry: with five entries, index 4 gives 5 >= 5. A monitor
        // reset forces the same wrap from any position.
        if (dentbl_curr + 1 >= end || moni_draw_stat == STAT_MONI_DENBUN_RESET) {
            if (moni_draw_stat == STAT_MONI_DENBUN_RESET) {
                moni_draw_stat = STAT_MONI_DENBUN_WAIT;
            } else if (moni_draw_stat != STAT_MONI_DRAW_NORMAL) {
                moni_draw_stat = STAT_MONI_SHOW_SCREEN;
            }
            if (link_on) {
                // The table's restart point is parked here because the link area read takes this
                // turn; the next selection resumes from it.
                dentbl_next = is_sampling() ? dentbl_log_high : dentbl_global;
                link_reading = TRUE;
                dentbl_curr = DENTBL_START_CYCLE;
            } else {
                dentbl_curr = cycle_start();
            }
            goto read;
        }

        ++dentbl_curr;
        if (has_index_section()) {
            if (dentbl_curr >= dentbl_index && dentbl_curr < dentbl_basic) {
                // Counts from -1, so the first index entry gets 0 and is_current_index_denbun
                // reports it as 1. Leaving the section restores -1, which is reported as 0.
                ++IndexRefdevReadingNo;
            } else {
                IndexRefdevReadingNo = -1;
            }
        }
        if (link_on && machine_config.network_config.link_mode == 0 && machine_info.run_mode == RUNMODE_REGULAR &&
            dentbl_curr <= dentbl_basic) {
            // Link mode 0: every request up to the first basic one follows
            // a read of the link area.
            dentbl_next = dentbl_curr;
            link_reading = TRUE;
            dentbl_curr = DENTBL_START_CYCLE;
        }
    }
read:
    // An entry with an empty request on these screens is accepted without setting rdden_ing, as no
    // read is under way.
    if (is_moni_list_screen(curr_screen.screen_no) && is_denbun_entry(dentbl_curr) && dentbl_curr->req_msg.len == 0)
        return OK;
    rdden_ing = TRUE;
    return OK;
}

// Hands out pointers into the link or table request, not copies, and records the destination
// station along with them.
STATUS get_read_request(DENBUN_MSG* denbun) {
    if (link_reading) {
        denbun->len = link_ctrl_denbun.req_msg.len;
        denbun->msg = link_ctrl_denbun.req_msg.msg;
#ifndef PLC_IFACE_OLD
        record_station(get_read_link_ctrl_model_index(), get_read_link_ctrl_plc_index());
#else
        set_send_unit_num(get_read_link_ctrl_unit_num());
#endif
    } else if (is_denbun_entry(dentbl_curr)) {
        denbun->len = dentbl_curr->req_msg.len;
        denbun->msg = dentbl_curr->req_msg.msg;
#ifndef PLC_IFACE_OLD
        record_station(dentbl_curr->dev_tbl.model_index, dentbl_curr->dev_tbl.plc_index);
#else
        set_send_unit_num(dentbl_curr->dev_tbl.dst_unit);
#endif
    } else {
        // The internal one-shot mark (or no request at all): nothing to send.
        if (dentbl_curr == DENTBL_HMX_REFER) set_init_send_unit_num();
        denbun->len = 0;
        denbun->msg = nullptr;
    }
    return OK;
}

// Does nothing unless the cursor is on a real entry. A null message is stored as an empty answer.
void set_read_response(const DENBUN_MSG* denbun) {
    if (!is_denbun_entry(dentbl_curr)) return;
    RES_DENBUN& r = dentbl_curr->res_msg;
    // The stored copy never runs past its buffer: a full-length answer
    // keeps its characters and its length, without the closing zero.
    const int n = denbun->msg == nullptr ? 0 : std::clamp<int>(denbun->len, 0, RES_DENBUN_MAX);
    // memmove allows the source to overlap the stored answer, since get_read_response gives out
    // pointers into that same buffer.
    if (n > 0) std::memmove(r.msg, denbun->msg, static_cast<size_t>(n));
    if (n < RES_DENBUN_MAX) r.msg[n] = 0;
    r.len = static_cast<int16_t>(n);
}

void get_read_response(DENBUN_MSG* denbun) {
    if (!is_denbun_entry(dentbl_curr)) {
        denbun->len = 0;
        denbun->msg = nullptr;
        return;
    }
    denbun->len = dentbl_curr->res_msg.len;
    denbun->msg = dentbl_curr->res_msg.msg;
}

// Returns TRUE when a cached value changed or when the read reached a point that
// check_around_read_denbun reports.
BOOL is_changed_read_devices(DENBUN_MSG* curr_res, BOOL is_index_error) {
    rdden_ing = FALSE;
    if (!is_denbun_entry(dentbl_curr)) {
        enable_plc_send();
        return FALSE;
    }
    // With an index error no values are taken from the answer and the stored one is kept; only the
    // progress of the cycle is updated.
    if (is_index_error) return check_around_read_denbun() == OK ? TRUE : FALSE;

    READ_DENBUN* d = dentbl_curr;
    curr_req.len = d->req_msg.len;
    curr_req.msg = d->req_msg.msg;
    get_read_response(&last_res);
    if (!is_power_on()) return FALSE;

    const int s = get_devsize(d->dev_tbl.dev_type);
    // One answer carries several values: a dev_len of 10 with a size of 2 gives 5. A size of 0
    // counts as a single value.
    const int n = s != 0 ? d->dev_tbl.dev_len / s : 1;
    const uint8_t type = d->dev_tbl.dev_type;
    const PLC_DRIVER* drv = get_active_plc_driver();
    auto diff = plc_drv_slot<PLC_DIFF_VALUE_FUNC>(drv, DRV_DIFF_PLC_RESPONSE_VALUE);
    auto extract = plc_drv_slot<PLC_GET_VALUE_FUNC>(drv, DRV_GET_PLC_RESPONSE_VALUE);
    BOOL changed = FALSE;

#ifndef PLC_IFACE_OLD
    const uint8_t cur = plc_info_table.cur_plc_index;
    const bool own_station =
        cur == d->dev_tbl.plc_index || (d->dev_tbl.model_index == 0 && cur == PLC_INFO_SERIAL);
#else
    const bool own_station = true;
#endif
    const bool hold_on = machine_config.hold_device.plc.hold != 0;
    // On these screens a previous answer of length 1 makes each differing value count as changed,
    // even if the cache already held it.
    const bool redraw_mark = is_moni_list_screen(curr_screen.screen_no) && last_res.len == 1;

    for (int i = 0; i < n && extract != nullptr; ++i) {
        uint8_t value[4] = {};
        // Sampling stores every value without comparing it and sets no changed marks.
        if (is_sampling()) {
            extract(&curr_req, curr_res, type, static_cast<uint8_t>(s), i, value);
            set_curr_device_value(d, i, value, s);
            continue;
        }
        if (!own_station || diff == nullptr) continue;
        if (!diff(&curr_req, &last_res, curr_res, type, static_cast<uint8_t>(s), i)) continue;
        extract(&curr_req, curr_res, type, static_cast<uint8_t>(s), i, value);
        const PLC_DEVICE dev = conv_plc_device(&d->dev_tbl, static_cast<uint8_t>(s), i);
        if (set_curr_device_value(d, i, value, s) || redraw_mark) {
            set_curr_device_changed(d, i, 1);
            changed = TRUE;
        }
        if (hold_on && is_hold_device(&dev)) set_hold_value(&dev, value, s);
    }

    // This must follow the loop: last_res points into the buffer overwritten here, so storing
    // earlier would compare the new answer with itself.
    set_read_response(curr_res);
    // The cache now holds what the PLC has after any bit write answered
    // before this read.
    if (own_station) forget_answered_words(d);
    if (check_around_read_denbun() == OK) changed = TRUE;
    return changed;
}

// Pending writes make this FALSE first. Otherwise it is TRUE when there is nothing before the
// basic section to wait for, or once the entry just before that section has been answered.
BOOL is_rounded_read_denbun() {
    if (is_exist_write_device() || wrden_max != 0) return FALSE;
    if (rdden_max == 0) return TRUE;
    if (only_basic_section()) return TRUE;
    return rdden_received;
}

// TRUE while the cursor is on the last entry before the index section.
BOOL is_finished_localtbl() {
    return has_index_section() && is_denbun_entry(dentbl_curr) && dentbl_curr + 1 == dentbl_index ? TRUE : FALSE;
}

int16_t is_current_index_denbun() {
    if (!has_index_section() || !is_denbun_entry(dentbl_curr)) return 0;
    if (dentbl_curr < dentbl_index || dentbl_curr > dentbl_basic) return 0;
    return static_cast<int16_t>(IndexRefdevReadingNo + 1);
}

BOOL is_current_basic_denbun() {
    return is_denbun_entry(dentbl_curr) && dentbl_basic != nullptr && dentbl_curr >= dentbl_basic &&
                   dentbl_curr < dentbl_end
               ? TRUE
               : FALSE;
}

void check_hmx_dev_read_mng() {
    const RUN_MODE m = machine_info.run_mode;
    if (m == RUNMODE_SYSMENU || m == RUNMODE_SD_MENU || m == RUNMODE_SET_ENV || m == RUNMODE_SET_SHUKKA) return;
    // An empty basic section has to be finished here: its end equals its start, so
    // check_around_read_denbun takes its first branch and never reaches BASIC_RECEIVED.
    if (dentbl_basic == dentbl_end) basic_reading = BASIC_DONE;
}

// Remembers the current entry so that the graph is drawn when that entry is next checked after an
// answer. Without read requests no round would come, so drawing is requested at once and NG is
// returned, as it is for a bad number.
STATUS set_linegraph_round_marking(int n) {
    if (n < 0 || n >= LINEGRAPH_MARKING_NUM) return NG;
    if (rdden_max != 0) {
        linegraph_marking[n] = dentbl_curr;
        return OK;
    }
    set_linegraph_do_draw(n, 1);
    return NG;
}

BOOL is_linegraph_round_marking_num(int n) {
    return n >= 0 && n < LINEGRAPH_MARKING_NUM && linegraph_marking[n] != nullptr ? TRUE : FALSE;
}

// Offers slot 0 alone, the one check_around_read_denbun tests; -1 means it is taken.
int search_free_marking() { return marking_setting[0].marking == nullptr ? 0 : -1; }

// Finds the first used slot at or after from; a negative start counts as 0.
int search_next_marking(int from) {
    for (int i = std::max(from, 0); i < static_cast<int>(std::size(marking_setting)); ++i)
        if (marking_setting[i].marking != nullptr) return i;
    return -1;
}

// Returns the slot, which clear_around_marking takes to cancel, or -1 when there are no reads or
// the slot is taken.
int set_around_marking(void (*callback)(void)) {
    if (rdden_max == 0) return -1;
    const int slot = search_free_marking();
    if (slot < 0) return -1;
    READ_DENBUN* mark = dentbl_curr;
    // The start-of-cycle mark is no table entry, so the callback is tied to dentbl_back or,
    // failing that, to the last entry of the table.
    if (mark == DENTBL_START_CYCLE) {
        if (dentbl_back != DENTBL_NO_ENTRY) {
            mark = dentbl_back;
        } else {
            mark = dentbl_end > dentbl_global ? dentbl_end - 1 : dentbl_end;
        }
    }
    marking_setting[slot].callback = callback;
    marking_setting[slot].marking = mark;
    return slot;
}

void clear_around_marking(int index) {
    if (index >= 0 && index < static_cast<int>(std::size(marking_setting))) marking_setting[index] = MARKING_SETTING{};
}

STATUS check_around_read_denbun() {
    STATUS result = NG;
    // Runs before the section test, so BASIC_RECEIVED lasts until the next call and the end of the
    // basic section is reported once.
    if (basic_reading == BASIC_RECEIVED) basic_reading = BASIC_DONE;
    if (is_denbun_entry(dentbl_curr)) {
        if (dentbl_curr + 1 == dentbl_basic) {
            rdden_received = TRUE;
        } else if (dentbl_curr + 1 == dentbl_end && basic_reading != BASIC_DONE) {
            basic_reading = BASIC_RECEIVED;
            result = OK;
        }
    }
    for (int n = 0; n < LINEGRAPH_MARKING_NUM; ++n) {
        if (linegraph_marking[n] != nullptr && linegraph_marking[n] == dentbl_curr) {
            set_linegraph_do_draw(n, 1);
            restart_draw_line_request_num(n);
            linegraph_marking[n] = nullptr;
        }
    }
    if (marking_setting[0].marking != nullptr && marking_setting[0].marking == dentbl_curr) {
        // The slot is freed only after the callback, so a callback that calls set_around_marking
        // gets -1.
        if (marking_setting[0].callback != nullptr) marking_setting[0].callback();
        clear_around_marking(0);
    }
    if (rdden_cnt >= 0) {
        // With rdden_max at 3 the third call clears the input buffer count and returns OK. The
        // fourth clears written_device_cnt and makes the counter negative, which stops the
        // counting.
        ++rdden_cnt;
        if (rdden_cnt == rdden_max) {
            inputted_data_buff_num = 0;
            result = OK;
        } else if (rdden_cnt > rdden_max) {
            rdden_cnt = -2;
            written_device_cnt = 0;
        }
    }
    return result;
}
