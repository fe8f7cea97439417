// The SD side of data logging that the area blocks hand work to: the SD
// write request table (requests to write an area's records to its CSV
// work file) and the renames of the work file to its final name.
// Main-loop thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// Why an area's records are written and how the work file is closed.
typedef enum _COMMIT_TYPE : int32_t {
    COMMIT_AREA_FULL = 0,   // work file stays open
    COMMIT_NORMAL = 1,      // closed as SET
    COMMIT_WRITE_TRIG = 2,  // closed as TRG
    COMMIT_POWER_ON = 3,    // closed as POW
    COMMIT_SD_RECOVER = 4,
    COMMIT_SD_FULL = 5,
    COMMIT_TIME = 6,  // closed as TIM
    COMMIT_SHT = 7,
    COMMIT_POWER_ON_CURR = 8,  // the records continue the work file
    COMMIT_DUMMY = 9,
} COMMIT_TYPE;

typedef enum _SD_TYPE_WRITE_STATUS : int32_t {
    SD_TYPE_WRITE_REQUEST = 0,     // a new request
    SD_TYPE_WRTTE_RE_REQUEST = 1,  // a request put back unchanged
} SD_TYPE_WRITE_STATUS;

typedef struct _SD_WRITE_REQUEST {
    int area_index;  // -1 marks a free slot
    COMMIT_TYPE commit_type;
    bool is_continue;
    bool is_error;
    BOOL is_error_ren;
    int pri;              // 1 first request of its area, 2 second
    int32_t record_num;   // records still to write
} SD_WRITE_REQUEST;

// Queues or merges a request; 0.
int set_sd_write_request(SD_WRITE_REQUEST* request, SD_TYPE_WRITE_STATUS status);

// Renames the file of the commit type's normal form, dated `date`, to its
// error form (ERR): 0 renamed, 1 nothing to rename, -1 no card or the
// rename failed.
int recover_data_logging_sd(int area, const DATETIME* date, COMMIT_TYPE commit_type);
// Closes the area's work file under the commit type's normal name: 0, or
// -1 (the area's next_rename_type becomes RENAME_POW unless RENAME_ERR is
// pending, so the writer retries it).
int recover_data_logging_sd_restart(int area, const DATETIME* date, COMMIT_TYPE commit_type);

// ---- the SD write request table ----------------------------------------------
// 32 slots; an area has at most a first (pri 1) and a second (pri 2)
// request waiting. Areas are ranked once at start by sampling period (rank
// 1 written first). Main-loop thread only, except the write-lock mask: the
// line-graph thread sets an area's bit (after waiting until the area is not
// being written) and clears all of them; the writer only reads it.
#include <atomic>

#include "logging/data_logging.h"

inline constexpr int SD_WRITE_REQUEST_MAX = 32;
// Records one request covers at most, except the power-on kinds.
inline constexpr int32_t SD_WRITE_REQUEST_RECORDS = 64;

// The request the writer took; is_now_sd_writing while it is written.
extern SD_WRITE_REQUEST now_writing_request;
// Bit 15 - area set while a graph reads the area.
extern std::atomic<uint16_t> is_lock_write_logging;

int init_data_logging_write_mng();
// Rank 1-16 of the area (16 for an area number out of range).
int get_short_sampling_rank(int area);
// Takes the request to write next into *out and removes it from the table;
// out->area_index -1 when nothing waits. 0.
int get_shorter_write_request(SD_WRITE_REQUEST* out);
// The area that should be written next, or -1.
int get_shorter_write_area_index();
// Puts back a request whose writing stopped inside it, ahead of the
// area's request that waited behind it. 0.
int reentry_sd_write_request(const SD_WRITE_REQUEST* request);
// After a record was added: drops the area's waiting request whose records
// the ring has overwritten meanwhile. 0.
int refresh_write_request(int area_index, int32_t record_num);
int32_t get_regist_request_record(int area);
int32_t get_now_regist_record(int area, SD_TYPE_WRITE_STATUS status);
uint32_t get_delete_write_record_num(int area);
// The control device cleared the area: its requests, iterator and the SD
// error state go. 0.
int clear_write_request(int area);
BOOL is_set_sd_write_request();
BOOL is_writing_sd_logging_index(int area);
// Writing may go on: no momentary switch held, no forced end.
BOOL is_continue_sd_write();
int lock_write_logging_data(int area);
int unlock_all_write_logging_data();
BOOL is_lock_write_logging_area(int area);
// The request of the area has written all its records / failed.
int after_write_request(int area);
int after_write_request_error(int area);
BOOL is_now_writing_alarm_sd();
// The saving message shows the alarm export.
void set_now_writing_alarm_sd(BOOL on);
// Ends an alarm export; -1 when the control device's answer failed.
int set_finish_alarm_sd();
// Holds the internal SD-writing bit for 2,000 ms.
int sd_write_bit_internal_prepare();
inline constexpr TIMER_COUNT SD_WRITE_BIT_INTERNAL_MS = 2000;

// The SD writer task starts afresh (no resume point, no run).
int init_check_data_logging_write();

// A calendar area closes its files by day, month or time-of-day window.
bool is_calendar_logging_area(int area);

// ---- the SD writer's turns ----------------------------------------------------
// The writer's turn is over: the main loop is due (the kernel's dispatch).
bool is_sd_turn_over();
// Tests: the check to use instead (null: the kernel's dispatch again).
void set_sd_turn_check(bool (*check)());
