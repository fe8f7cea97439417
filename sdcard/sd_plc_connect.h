// The connected ZB PLC as the SD-PLC transfer and the PLC monitor know it:
// its last status record, its program-password state and the last SD-PLC
// error. Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Status of the connected PLC, parsed from the reply to the extended status
// read (Set_PLC_Status). Host order; the telegram's byte order is the
// parser's business.
typedef struct _PLC_STATUS {
    uint8_t plc_type;
    uint16_t version;
    uint8_t prog_size;
    uint8_t mode;  // bit 0 RUN; bit 7 mode may be changed remotely
    uint8_t root_num;
    uint8_t error_flag;
    uint16_t error_code;
    uint8_t hard_info;  // bit 2: a type-'P' PLC has general memory
    uint8_t prog_num;
    uint16_t total_prog;
    uint16_t header_size;
    uint16_t sysreg_size;
    uint8_t receipt_port;
    uint8_t genemem_type;
    uint32_t genemem_size;
    uint16_t block_size;
    uint8_t change_type[1];
} PACKED PLC_STATUS;
static_assert(sizeof(PLC_STATUS) == 26);

// Password state of the connected PLC's program.
typedef enum _PLC_PASSWORD : int32_t {
    NOTHING_PLC_PASS = 0,
    LOCKED_4DIGIT_PLC_PASS = 1,
    UNLOCKED_4DIGIT_PLC_PASS = 2,
    LOCKED_PLC_PASS = 3,
    UNLOCKED_PLC_PASS = 4,
    LOCKED_32DIGIT_PLC_PASS_AES = 5,
    UNLOCKED_32DIGIT_PLC_PASS = 6,
} PLC_PASSWORD;

extern PLC_PASSWORD g_plc_pass;
// The SD menu switched the PLC from RUN to PROG for a download and switches
// it back afterwards.
extern BOOL is_changed_runpro;
// The last SD-PLC error: the PLC's code from an error reply, 255 after a
// time-out, 0 after a block-check mismatch.
extern uint16_t sd_plc_errorcode;

// Takes the status record from SD-PLC work memory (not cleared). OK, NG
// when the work memory has no room.
STATUS init_sd_plc_connect_mng();
// Points the status record at the start of memory-map area 19 (PLC monitor).
STATUS init_sd_plc_connect_mng_monitor();
// The status record; never null (a zeroed record of its own until a set-up
// placed it).
PLC_STATUS* get_plc_status_info();
