// The read request table: the device-table ranges cut to the active
// driver's frame size, each entry with the request text its driver built,
// windows into the value cache and the last answer, in six sections that
// the read cycle walks: panel-internal, high-speed logging, global (kept
// devices), local (the screen's), index-register and basic communication.
// The first three are built once per run, the rest at every build.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/device_table.h"
#include "plccom/read_device.h"

// A second window over another device-table row holding the same devices.
typedef struct _DEVICE_AREA {
    uint8_t* bgn_ptr;
    uint8_t* end_ptr;
    updflg_t* bgn_chg;
    updflg_t* end_chg;
} DEVICE_AREA;

// One read request.
typedef struct _READ_DENBUN {
    READ_DEVICE_ROW dev_tbl;   // its range; main window bgn/end_ptr, bgn/end_chg
    DEVICE_AREA dev_local;     // second window, all null when none
    RREQ_DENBUN req_msg;       // request text; length 0 for internal entries
    RES_DENBUN res_msg;        // last answer; length 0 = none since the clear
} READ_DENBUN;
// On the 32-bit target the entry has the size its memory-map area was made
// for (1600 entries).
#ifndef PLC_IFACE_OLD
static_assert(sizeof(void*) != 4 || sizeof(READ_DENBUN) == 260);
#else
static_assert(sizeof(void*) != 4 || sizeof(READ_DENBUN) == 256);
#endif

// Logging areas of the high-speed section.
constexpr int DENTBL_LOG_AREA_NUM = 16;

// Sections: each runs from its start to the next one's start.
extern READ_DENBUN* dentbl_hmx;
extern READ_DENBUN* dentbl_log_high;
extern READ_DENBUN* dentbl_end_high;
extern READ_DENBUN* dentbl_log_highs[DENTBL_LOG_AREA_NUM];
extern READ_DENBUN* dentbl_end_highs[DENTBL_LOG_AREA_NUM];
extern READ_DENBUN* dentbl_global;
extern READ_DENBUN* dentbl_local;
extern READ_DENBUN* dentbl_index;
extern READ_DENBUN* dentbl_basic;
extern READ_DENBUN* dentbl_end;
// Entries from dentbl_global to dentbl_end; 0 = nothing to read cyclically.
extern int16_t rdden_max;
// Byte length of the table's area and the bytes used by the last build.
extern int32_t read_denbun_max;
extern int32_t read_denbun_length;

// The read cursor. Besides entries it holds marks that name no entry.
extern READ_DENBUN* dentbl_curr;
extern READ_DENBUN* dentbl_next;
extern READ_DENBUN* dentbl_back;
inline READ_DENBUN* const DENTBL_NO_ENTRY = reinterpret_cast<READ_DENBUN*>(1);
inline READ_DENBUN* const DENTBL_START_CYCLE = reinterpret_cast<READ_DENBUN*>(2);
inline READ_DENBUN* const DENTBL_HMX_REFER = reinterpret_cast<READ_DENBUN*>(3);

// Read-cycle state the table build and clear reset.
typedef enum _BASIC_STAT : int32_t {
    BASIC_INVALID = 0,
    BASIC_RECEIVING = 1,
    BASIC_RECEIVED = 2,
    BASIC_DONE = 3,
} BASIC_STAT;
extern BASIC_STAT basic_reading;
extern BOOL rdden_ing;
extern BOOL rdden_received;
extern BOOL link_reading;
extern int16_t rdden_cnt;
extern int16_t IndexRefdevReadingNo;
extern BOOL is_chgscr_need_check_comeback_plc;
// Line-graph markers (one per line-graph part) and the around marker.
constexpr int LINEGRAPH_MARKING_NUM = 4;
extern READ_DENBUN* linegraph_marking[LINEGRAPH_MARKING_NUM];
typedef struct _MARKING_SETTING {
    void (*callback)(void);
    READ_DENBUN* marking;
} MARKING_SETTING;
extern MARKING_SETTING marking_setting[1];

// Builds the device table and then the request table; NG when either fails.
STATUS create_read_denbun();
// Marks every section unbuilt and resets the read state (once at start).
void init_read_denbun();
// Drops the screen's registrations and empties the table for a new screen.
void clear_read_denbun();
// Forgets the answers of the cyclic sections and resets the cursor.
void clear_denbun_table();
// The cursor stands on the start-of-cycle mark.
BOOL is_invalid_denbun_table();

// Window rules (the build uses them; index redirection reuses them).
void set_value_area_address(READ_DENBUN* den_tbl, BOOL is_synchronize);
void set_value_area_address_for_index(READ_DENBUN* den_tbl, int no, int k);
// Has the entry's driver build its request text.
void make_read_denbun_text(READ_DENBUN* den_tbl);
