// The read cycle: the cursor over the read request table, the link-area
// interleave, high-speed sampling, storing of answers into the value cache
// and the full-cycle markers.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/device_table.h"
#include "plccom/read_denbun.h"

// The cursor saved while high-speed logging samples; null otherwise.
extern READ_DENBUN* curr_bak_high;

// Advances the cursor; NG when no cyclic read is due now.
STATUS next_read_denbun();
// The text of the request the cursor names (link area, entry or nothing).
STATUS get_read_request(DENBUN_MSG* denbun);
// Stores an answer of the current request; TRUE when values changed or a
// cycle milestone was reached.
BOOL is_changed_read_devices(DENBUN_MSG* curr_res, BOOL is_index_error);
void set_read_response(const DENBUN_MSG* denbun);
void get_read_response(DENBUN_MSG* denbun);
int16_t is_current_index_denbun();
BOOL is_current_basic_denbun();
void check_hmx_dev_read_mng();
STATUS set_linegraph_round_marking(int n);
BOOL is_linegraph_round_marking_num(int n);
// Slot number, or -1 when there is nothing to read or the slot is taken.
int set_around_marking(void (*callback)(void));
void clear_around_marking(int index);
int search_free_marking();
int search_next_marking(int from);
// The cycle check after every stored answer; OK at a cycle milestone.
STATUS check_around_read_denbun();
// The cursor names a request entry (not one of its marks).
inline bool is_denbun_entry(const READ_DENBUN* p) {
    return p != nullptr && p != DENTBL_NO_ENTRY && p != DENTBL_START_CYCLE && p != DENTBL_HMX_REFER;
}
