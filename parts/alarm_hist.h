// Alarm history: for alarm groups 0 and 1, every change of a watched alarm
// bit becomes a 10-byte record with its date and time in a ring in the
// group's block of the history area, written through to MRAM at once so
// that the history survives a power cut. The alarm list shows, acknowledges
// and deletes the records; the control device (alarm_ctrl.h) stops and
// clears the recording.
//
// Bit b of a group is bit b % 8 of byte b / 8 of the watched data, the
// bytes taken as the device cache holds them. Ring: curr_idx is the slot of
// the newest record, records are added at curr_idx + 1, the oldest is slot
// (curr_idx - curr_rec + 1) modulo total_rec. Main loop only.
#pragma once

#include <cstdint>

#include "kernel/types.h"
#include "parts/hist_mng.h"
#include "store/machine_config.h"

// 16-bit words of a group's ALARM_WATCH_MAX bits.
inline constexpr int ALARM_WATCH_WORDS = ALARM_WATCH_MAX / 16;

// Record status.
inline constexpr uint8_t ALARM_STAT_TRIGGERED = 1;
inline constexpr uint8_t ALARM_STAT_RECOVERED = 2;
inline constexpr uint8_t ALARM_STAT_ACKNOWLEDGED = 3;
inline constexpr uint8_t ALARM_STAT_TRIGGERED_ACK = 5;
inline constexpr uint8_t ALARM_STAT_NONE = 255;  // empty slot; no event recorded

// Record time: month, year (since 2000), hour, day, second, minute, one
// binary byte each; as three little-endian words year*256 + month,
// day*256 + hour, minute*256 + second.
typedef struct _ALARMTIME {
    uint8_t mon;
    uint8_t year;
    uint8_t hour;
    uint8_t day;
    uint8_t sec;
    uint8_t min;
} PACKED ALARMTIME;
static_assert(sizeof(ALARMTIME) == 6);

typedef struct _ALARM_HIST_RECORD {
    uint16_t dev_bit;     // alarm bit number, 0 to watch_cnt - 1
    uint8_t reserved;     // 0
    uint8_t status;       // ALARM_STAT_*
    ALARMTIME alarmtime;
} PACKED ALARM_HIST_RECORD;
static_assert(sizeof(ALARM_HIST_RECORD) == 10);

// Conversions between the record time and the panel clock's order; each
// answers its own static record, rewritten by the next call.
DATETIME* alarmtime_to_datetime(const ALARMTIME* t);
ALARMTIME* datetime_to_alarmtime(const DATETIME* t);

// Start-up, after the configuration and the history area are loaded: takes
// each enabled group's block and keeps its records only when its header
// belongs to this group with this slot count and its indexes are sane,
// else clears it; restarts an export cut by a power loss. 0.
STATUS init_alarm_hist();
// Watch state of the enabled groups: every bit started for levels 0 and 1,
// none for levels 2 and 3; no event recorded. 0.
STATUS init_alarm_info();

// Edge detection of the group's watched bits; records the events. 0, -1
// for a disabled group.
int check_alarm_device(int group);
// Adds a record of `bit` with `status` now: 0 added, -1 not (status not
// kept by the group, ring full and stopping when full, no group).
int add_alarm_hist(int group, int bit, int status);
// Deletes the record in `slot`, keeping the ring order. 0; -1 when the slot
// holds no record of the ring.
int delete_alarm_hist(int group, int slot);
// Writes the record the caller already changed in place in `slot` through
// to MRAM. 0, -1 for a slot outside the group's block.
int mod_alarm_hist(int group, int slot, const ALARM_HIST_RECORD* record);
// Header of the group's block; null in the menu run modes (101-104) and,
// with a message, for a group without block.
ALARM_HIST_HEADER* get_alarm_hist_header(int group);
// Slot 0 of the group's block, null without block.
ALARM_HIST_RECORD* get_alarm_hist_record(int group);
// Records held (PC-tool record count): 0, -1 for a disabled group.
int get_alarm_hist_curr_rec(int group, int16_t* count);

// Empties the ring (header first, then the zeroed slots). 0.
int clear_alarm_hist(int group);
// No event recorded for any bit of the group. 0.
int clear_alarm_info(int group);
// Keeps the bit states of the moment (taken at a stop or a clear). 0.
int escape_alarm_values(int group);
// Comparison base at a restart: the kept states (cleared 0) or the group's
// no-alarm pattern (cleared non-zero). 0.
int clear_alarm_values(int group, int cleared);
// Every bit counts as changed at the next check. 0.
int refresh_alarm_values(int group);
// Which bits are watched, from their present values and the level. 0.
int refresh_alarm_info(int group);
// Evaluates every bit again now (after a clear): with levels 0 and 1 every
// bit in alarm is recorded as triggered. 0.
int refresh_alarm_device(int group);
// Marks the watched words changed in the device cache so that the watcher
// runs again. 0.
int set_alarm_device_changed(int group);
// A full ring turns the memory-full output on (with the control device). 0
// when the ring is full, else -1.
int check_alarm_memory_over(int group);
// Raises the paused-list warning when a paused alarm list of the group is
// losing rows it shows. 0.
int check_alarm_hist_overwritten(int group);
