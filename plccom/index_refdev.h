// Index-device reads, one-shot read returns and the error bits of index
// reads and data inputs.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "plccom/read_denbun.h"
#include "plccom/refer_device.h"

// Position of error bit n (0-255): word row, bit col, mask pos.
typedef struct _ERR_FLAG_INDEX {
    int col;
    int row;
    WORD pos;
} ERR_FLAG_INDEX;

constexpr int ERR_FLAG_WORDS = 16;
constexpr int ERR_FLAG_KIND_INPUT = 1;   // the data-input bits; any other kind: index reads

extern WORD ErrFlagsForIndexRefdev[ERR_FLAG_WORDS];
extern WORD ErrFlagsForDataInput[ERR_FLAG_WORDS];

// Index entries.
READ_DENBUN* ret_index_read_denbun(int index);
// Fills dev from index entry `index`; NG (dev unchanged) past the section.
STATUS get_denbun_index_device(int index, PLC_DEVICE* dev);
// Redirects index entry addr (and the next one when its range was cut in
// two) to dev; byte_len nonzero sets the entries' lengths. OK.
STATUS update_denbun_table(int addr, const PLC_DEVICE* dev, int byte_len);

// One-shot reads on the read cursor.
// Takes the next queued one-shot read onto the cursor: OK when its request
// entry is now the current one (rdden_ing set); NG when none was queued or
// no request holds the device (then the zero value is delivered at once and
// the cursor stays).
STATUS find_refer_denbun();
void set_hmx_refer_device(const REFER_DEVICE* record);
STATUS return_read_denbun();
BOOL is_exist_refer_denbun();
BOOL is_exist_hmx_refer_denbun();

// Error bits. Numbers past 255 are outside the sets: ignored when set,
// reported clear when asked.
void get_errflag_pos(int no, ERR_FLAG_INDEX* ret);
void set_errflag_pos(int no, int set, int kind);
BOOL is_enable_input(int no);
BOOL is_index_dberr_occured(int no);
BOOL is_index_refdev_err_remained(int kind);
// Clears every error bit of both sets (at start and at every screen change).
void clear_index_refdev_err();

#include "plccom/read_denbun.h"

// kind 1 the data-input bits, any other kind the index-read bits.
void set_errflag_pos(int no, int set, int kind);
BOOL is_index_refdev_err_remained(int kind);
// The request that got an error answer on the monitor screens; null none.
extern READ_DENBUN* switch_error_denbun;
