// Alarm history export to the SD card: all records of one alarm group,
// oldest first, as a CSV file in the group's folder of "/mnt/card/qv_alarm",
// written by the SD writer in time slices of the main loop. The file grows
// under a working name and gets its final, time-stamped name when complete;
// at most 60 finished files per group are kept. Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"

// Result of one step of the export.
typedef enum _ALARMSD_WRITE_STATUS : int32_t {
    ALARMSD_WRITE_OK = 0,
    ALARMSD_WRITE_NG = 1,
    ALARMSD_WRITE_SUSPEND = 2,       // a data-logging request goes first
    ALARMSD_WRITE_INTERRUPTION = 3,  // the turn ended; call again
} ALARMSD_WRITE_STATUS;

// Finished files kept per group.
inline constexpr int ALARM_SD_FILE_MAX = 60;

// When an export is requested: the group's event and message texts, then
// the snapshot of the export group's ring (all progress reset). 0 each.
int search_alarm_list_sd(int group);
int write_setting_alarm_list_sd();
// One slice of the export; *resume is kept by the caller between slices
// (0 at the start of an export and after SUSPEND).
ALARMSD_WRITE_STATUS write_alarm_list_sd(int32_t* resume);
// 1 when every row of the snapshot is written.
int is_finish_write_alarm_sd();
// The final name after a write of `status`: 0 done, -1 failed (*resume 0)
// or interrupted (*resume 1, call again).
int rename_file_alarm_sd(ALARMSD_WRITE_STATUS status, int32_t* resume);
// Progress and names cleared; the text positions cleared. 0 each.
int init_alarm_sd_hist_cnt();
int init_alarm_sd_format_pos();
// The history tells a requested export of its group about a record added
// in or deleted from `slot`. 0 each.
int set_add_idx_alarm_sd(int group, int slot);
int set_del_idx_alarm_sd(int group, int slot);
// The history emptied the group's ring because its header was damaged: a
// requested export of it ends with the rows it has written. 0.
int set_clear_idx_alarm_sd(int group);

// ---- the pure row writer ----------------------------------------------------
// The texts one row needs: the event texts (null: the default) and the
// alarm's message (null: "Alarm%X"); each with its byte count.
typedef struct _ALARM_SD_TEXTS {
    const char* trg;
    size_t trg_len;
    const char* rec;
    size_t rec_len;
    const char* ack;
    size_t ack_len;
    const char* msg;
    size_t msg_len;
} ALARM_SD_TEXTS;
inline constexpr char ALARM_SD_HEADER[] = "Date,Time,Event,Acknowledged,No.,Message\r\n";
// Formats one row into out (at most out_size bytes); its length, or 0 when
// it does not fit.
size_t format_alarm_sd_row(const DATETIME& time, int status, int bit, const ALARM_SD_TEXTS& texts, char* out,
                           size_t out_size);
// The final name for a first record (or export) time, into out (31 bytes).
void make_alarm_sd_file_name(int group, const DATETIME& time, char* out, size_t out_size);
