// Writing one SD write request of an area: the records of the area's ring,
// oldest first, become rows of its CSV work file; a record leaves the ring
// only once the flush that carries its row has succeeded, so a power cut
// never loses a record that is not on the card. Closes the work file when
// the request says so and first performs a rename an earlier failure or the
// power-on recovery left pending.
//
// Both routines are resumable: a call that returns at the end of the
// writer's turn (SAVE_INTERRUPTION, or -1 with the resume point set) keeps
// what it needs in static state and goes on at the same row when called
// again with that resume point. Main-loop thread, inside the SD writer's
// turns.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "logging/logging_sd.h"

typedef enum _SAVE_STATUS : int32_t {
    SAVE_OK = 0,            // all records written
    SAVE_NG = 1,            // failure
    SAVE_CONTINUE = 2,      // stopped early; the request goes back to the table
    SAVE_STOP = 3,          // not produced
    SAVE_NO_SD_ERR = 4,     // no card
    SAVE_INTERRUPTION = 5,  // the turn ended; call again
} SAVE_STATUS;

// Resets the static state of both routines.
int init_data_logging_write();
// One request: 0, or -1 (resume point set: call again; 0: failed, the
// request is back in the table with is_error).
int write_data_logging_area_(SD_WRITE_REQUEST* request, int* resume_point);
SAVE_STATUS write_data_logging_area_record(SD_WRITE_REQUEST* request, DATETIME* file_date, int32_t* sd_rec_num,
                                           int* resume_point);
// Removes up to delete_num written records (at most the request's) from
// the ring; the last one removed becomes the area's difference record. 0.
int delete_written_record(int32_t delete_num, SD_WRITE_REQUEST* request);
// The next record through the area's iterator into *curr_data (and, with
// DIFFERENCE columns, the values before it into *prev_data); the number of
// records the ring overwrote meanwhile.
uint32_t get_sampling_data_prev_curr(int area, BOOL is_exist_diff, BOOL is_add_valid_flag, SD_WRITE_REQUEST* request,
                                     uint8_t** prev_data, uint8_t** curr_data, BOOL* is_valid_prev);
int get_prev_data_info(int area, BOOL is_add_valid_flag, uint8_t** prev_data, BOOL* is_valid);
int set_data_log_writting_flag(int area);
int clear_after_write(int area);
