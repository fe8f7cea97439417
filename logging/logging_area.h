// The block of each data-logging area in the history area (mirrored into
// MRAM): the ring header (ring_buffer.h), then the 32-byte area header with
// the state of the SD work file being filled, the valid-flag bitmap (one
// bit per slot, most significant bit first, only with format bit 1), the
// difference record, and the record slots. Lays the blocks out at start,
// marks and clears area headers, keeps valid flags and record times, and
// runs the power-on recovery that closes or continues each area's work
// file and queues the records still held for the SD writer.
//
// The header part of an area is H bytes, H a running sum over the
// configured areas (32 + F + R each), so later areas carry unused bytes
// between their difference record and first slot: the PC tool and the
// type-170 device addresses rely on these block sizes.
//
// Every change is written through to MRAM at once. An area whose block
// does not fit the history area is withdrawn and never written. Main-loop
// thread only.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// The area header as it lies in the history area (little-endian; the
// three positions are offsets from the start of the history area).
typedef struct _DATA_LOG_SRAM_INFO {
    uint16_t id;            // DATA_LOG_SRAM_ID once initialised
    uint8_t is_sampling;    // 1 while sampling
    uint8_t write_status;   // WRITE_STATUS_*
    DATETIME area_first;    // first record of the work file; unset while month 0
    uint32_t rec_num;       // records written to the work file
    uint16_t complete_day;  // days / months completed into the current file
    uint16_t complete_month;
    uint32_t header_addr;      // this header
    uint32_t valid_flag_addr;  // header_addr + 32
    uint8_t is_valid;          // valid flag of the difference record
    uint32_t diff_addr;        // valid_flag_addr + F
} PACKED DATA_LOG_SRAM_INFO;
static_assert(sizeof(DATA_LOG_SRAM_INFO) == 32);

inline constexpr uint16_t DATA_LOG_SRAM_ID = 0x5A5A;
inline constexpr uint8_t WRITE_STATUS_IDLE = 'i';
inline constexpr uint8_t WRITE_STATUS_WRITING = 'w';
inline constexpr uint8_t WRITE_STATUS_RENAMING = 'p';

// The record time at the start of every record.
typedef uint32_t LOG_DATE;
LOG_DATE encode_log_date(const DATETIME* date);
// Weekday 0.
DATETIME decode_log_date(LOG_DATE value);

// Start-up set-up: the blocks, the area-first flags.
int init_data_logging_management();
int init_data_logging_area();
int init_data_logging_area_clear();

int clear_data_logging_area(int area);
int clear_data_logging_area_pow(int area);
int set_data_logging_start(int area);
int set_data_logging_end(int area);
uint32_t get_sd_written_num(int area);
int set_data_recorder_end_trig_recover(int area);
int set_data_recorder_end_trig(int area);
BOOL is_exist_data_diff_area(int area);
uint8_t* get_prev_data_logging(int area);
// The area's difference record (time and values; null without a block),
// where the layout puts it.
uint8_t* get_data_diff_record(int area);
int set_valid_flag(int area, uint32_t slot, BOOL value);
BOOL get_valid_flag(int area, uint32_t slot);
uint32_t get_valid_flag_pos_(int area, const uint8_t* record);
uint32_t get_valid_flag_area_size(int area);
// One static DATETIME, overwritten by the next call.
DATETIME* get_record_date(const uint8_t* record);
// Encodes into the record's first 4 bytes (written through); record + 4.
uint8_t* set_record_date(const DATETIME* date, uint8_t* record);
int get_next_date_interval(int area, DATETIME* date);
int check_data_logging_error(int area);
int recorver_data_logging_area(int area);

// Records of margin an area keeps beyond its configured count: 32 when it
// samples every second, else 16.
uint32_t get_logging_margin_record(int area);
// The area's header part H at this start (0: no block).
uint32_t get_data_logging_header_size(int area);

// Header of a laid-out area (null: not configured or withdrawn), and the
// decoded copy of it.
uint8_t* get_data_log_sram_info(int area);
DATA_LOG_SRAM_INFO read_data_log_sram_info(int area);
// Stores a changed header and writes its 32 bytes through.
int write_data_log_sram_info(int area, const DATA_LOG_SRAM_INFO& info);
