// The history area: memory-map area 17 (93,696 bytes), mirrored byte for
// byte into MRAM, holds back to back the blocks of alarm groups 0-1, line
// groups 0-4 and data-logging areas 0-15. A block is present only when its
// group or area is enabled; an absent block takes no room and the blocks
// after it move up. Block places are computed from the configuration on
// every call: nothing in the area records the layout.
//
// Sizes in bytes, offsets from the start of the area. The area is also the
// panel-internal word device of type 170: word n is bytes 2n and 2n + 1.
// The alarm and line blocks open with a 16-byte little-endian header;
// records follow it directly.
//
// A block that does not fit is reported (message, backlight, wait for a
// touch) and its address answers null. Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"

// Panel-internal device type of the history area.
inline constexpr uint8_t HIST_DEVICE_TYPE = 0xAA;
inline constexpr int HIST_HEADER_ID_LEN = 8;
inline constexpr int DATA_LOG_HIST_AREAS = 16;

// Head of an alarm or line block; stored little-endian, as the panel holds
// it (the area and MRAM hold the same bytes).
typedef struct _HIST_HEADER {
    char id[HIST_HEADER_ID_LEN];  // "alarmdat" or "linegrap", no terminating zero
    int16_t group_num;            // 0-1 alarm, 0-4 line
    int16_t total_rec;            // record slots of the block
    int16_t curr_rec;             // records held, 0 to total_rec
    int16_t curr_idx;             // slot of the newest record, -1 when empty
} PACKED HIST_HEADER;
static_assert(sizeof(HIST_HEADER) == 16);
typedef HIST_HEADER ALARM_HIST_HEADER;
typedef HIST_HEADER LINE_HIST_HEADER;

// Zeroes the size tables and the data-logging overflow latch; 0. Called
// once by the module initialisation, before the configuration is loaded.
STATUS init_hist_mng();

// The alarm and line histories' modules over the history area as it is now
// (their records, their information tables, their control devices), in the
// order the start-up takes them.
void init_history_modules();

// The configuration's enabled groups: the group's bit in the history
// setting is on and its slot count is 1 to 32,767 (what the header's
// signed 16-bit field holds); any other group has no block.
bool is_alarm_hist_group(int group);
bool is_line_hist_group(int group);

// Size registration by the configuration load (0 each); an area index or
// group out of range is ignored. A data-logging area is withdrawn with 0.
int set_alarm_hist_count(int group, uint16_t rec_cnt);
int set_line_hist_count(int group, int data_type, int ch_cnt, uint16_t rec_cnt);
int set_data_logging_hist_byte(int area, int32_t bytes);

// Start of the whole area; null (after the report) when it is not mapped.
uint8_t* get_alarm_hist_area();
// Whole block size (header included), 0 for a disabled group.
int32_t get_alarm_hist_size(int group);
// The group's block; null for a disabled group (no report) or a block that
// does not fit (report).
uint8_t* get_alarm_hist_address(int group);
// The type-170 reference of the group's block (one static record, rewritten
// by the next call); null when the address is null.
PLC_DEVICE* get_alarm_hist_device(int group);

// Start of the line part, after both alarm blocks; null after the report
// when it lies outside the area.
uint8_t* get_line_hist_area();
int32_t get_line_hist_size(int group);
// Where the group's block starts; a disabled group answers where its block
// would start (size 0). Null when the block does not fit (report).
uint8_t* get_line_hist_address(int group);
PLC_DEVICE* get_line_hist_device(int group);

// Start of the data-logging part, after every alarm and line block.
uint8_t* get_data_logging_hist_area();
int32_t get_data_logging_hist_size(int area);
// Null for an area without a block (no report) or one that does not fit
// (report).
uint8_t* get_data_logging_hist_address(int area);
// 1 when the registered data-logging blocks pass the end of the area; once
// 1 it stays 1 until the next start.
BOOL is_full_data_logging_hist();

// Offset of an address inside the area, for the write-through to MRAM.
int32_t get_hist_offset(const void* address);
