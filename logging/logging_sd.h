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
