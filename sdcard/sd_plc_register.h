// Register transfer of a ZB PLC: the registers are saved area by area into
// a register file of the PLC folder (upload) and written back from such a
// file (download), following one fixed table of nine rows.
//
// Register file: a text file "<name>.rg". Line 1 is the PLC type code in
// decimal; every further line is "RR,SSSSS,EEEEE," (row, first and last
// address of the request) and the data characters of one answer frame of
// the PLC as they arrived, ending in '&' when the answer continues in the
// next line. Fixed width: a line's data begin after its 15th character.
//
// The SD menu's copy loop calls upload_register or download_register once
// per pass while the remaining step count (sd_list.h) is not 0; each call
// is one request and holds the main loop until its reply. Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "sdcard/sd_plc_denbun.h"

// One row of the transfer table.
typedef struct _REGISTER_CTRL_TBL {
    int phase;
    int phase_str_cnt;
    int phase_end_cnt;
    int phase_work_cnt;
    char phase_signage[2];
    BOOL download_target;
} REGISTER_CTRL_TBL;

inline constexpr int REGISTER_TBL_ROWS = 9;
// The row that ends a transfer (the file is closed).
inline constexpr int REGISTER_END_PHASE = 8;
// Characters of one answer or line (with room for its terminator).
inline constexpr int PLC_REGISTER_BUF_BYTES = 2060;
// Characters before a line's data: "RR,SSSSS,EEEEE,".
inline constexpr int REGISTER_LINE_HEAD = 15;

extern const REGISTER_CTRL_TBL register_tbl[REGISTER_TBL_ROWS];

// The SD menu's set-ups of a register transfer: the SD-PLC work memory
// rebuilt, then every record and buffer the transfer uses, so that the
// copy loop can step it at once. The upload's target name is set
// afterwards (set_plc_register_write_target); the download opens the SD
// menu's chosen file (get_sd_target_filename() + ".rg"). 0, or -1 when a
// step failed (the download: its file cannot be downloaded).
STATUS init_upload_register();
STATUS init_download_register();

// Set-ups: the line buffer from SD-PLC work memory (set up first) and
// the record at its first row. NG when the work memory is short.
STATUS init_sd_plc_upload_register_ctrl();
STATUS init_sd_plc_download_register_ctrl();
// Step counts (also stored as the remaining step count): 9 and 8.
int get_upload_register_cnt();
int get_download_register_cnt();

// One upload step: 1 a row is finished, 0 the transfer goes on, -1 failure
// (the PLC's or the file's code in error class 8).
int upload_register();
// One download step: 1 a new row was started, 0 the transfer goes on, -1
// failure (a refused line, the PLC's code, or the file's).
int download_register();

// Opens the SD menu's chosen register file for the download; a backup
// name, a file that cannot be opened or one without its type line is
// refused (-1).
STATUS init_sd_register_analysis();
// Deletes name + ".rg" in the SD layer's current directory.
STATUS remove_register_files(const char* name);

// The upload's target: name + ".rg" (the name cut to the PLC name size).
STATUS set_plc_register_write_target(const char* name);
const char* get_plc_register_write_target();
// Undo of a failed or cancelled upload: closes the file when it is open
// and deletes it. -1 at the first failure.
STATUS cancel_sd_plc_register_write();

// The records (null before a set-up), for tests and the SD menu.
PLC_REGISTER_CTRL_INFO* get_upload_register_ctrl_info();
PLC_REGISTER_CTRL_INFO* get_download_register_ctrl_info();
