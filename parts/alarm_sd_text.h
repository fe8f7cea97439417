// The texts of the alarm export: the event names and alarm messages of the
// alarm-list part of the screen data that shows the export group, in the
// panel's current language. A copy of the part record is kept while the
// export runs, so that a screen change cannot move the texts away; every
// offset into it is checked against its length. Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "parts/alarm_sd.h"

// Longest row: date, time, two event columns, number and a message of at
// most 254 bytes.
inline constexpr size_t ALARM_SD_ROW_MAX = 512;
// Bit numbers with a message position.
inline constexpr int ALARM_SD_MSG_MAX = 512;

// Reads one alarm-list part record (from its part code byte; `len` bytes
// readable) for the export of `group`: 0 when it shows the group by time
// (event texts and messages taken), 1 by frequency (messages only; taken
// only when `take_frequency`), -1 when it is of another group or mode, or
// a field lies outside the record (nothing taken).
int take_alarm_sd_part(const uint8_t* record, size_t len, int group, BOOL take_frequency);
// The first alarm-list part of one screen record (from its file header),
// as take_alarm_sd_part: 0 time, 1 frequency, -1 none taken, -2 the part
// records do not hold together (a length points outside the screen).
int search_alarm_sd_screen(const uint8_t* screen, int group, BOOL take_frequency);
// The texts of a row of alarm `bit` (defaults where nothing was taken).
ALARM_SD_TEXTS get_alarm_sd_texts(int bit);
