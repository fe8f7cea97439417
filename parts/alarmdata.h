// Alarm list data model: the rows an alarm list part shows (history by
// time, frequency, occurring alarms) and the pause of the history view.
// Main loop only.
#pragma once

#include "graphics/bitmap_core.h"
#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

// The screen changes: every row and mode module reset. 0.
STATUS clear_alarmdata();
// The group's history got new records / was cleared through its control
// device: the list rebuilds and redraws when it shows that group. 0.
int refresh_alarmdata(int group);
int clear_memory_alarmdata(int group);
// The list's group (-1 none) and, in the history view, the ring index of
// the newest record it matches (-1 in the other modes).
int get_alarmdata_group();
int get_alarmdata_latestidx();

// Pause of the history view: paused, the newest ring index shown at the
// pause, and the records added to / overwritten in the list's group since
// (counted by the alarm history).
extern BOOL alarm_pause_flag;
extern int32_t alarm_pause_index;
extern int32_t alarm_pause_add_cnt;
extern int32_t alarm_pause_over_cnt;

// ---- settings of the list part, set by the screen compiler ---------------------
// Modes: 0 history by time, 1 frequency, 2 occurring alarms.
inline constexpr int ALARM_POINT_MAX = 512;
int set_alarmdata_mode(uint8_t mode);
// -1 without effect when the configuration does not enable the group.
int set_alarmdata_group(uint8_t group);
int set_alarmdata_watch_device(const PLC_DEVICE* dev);
int set_alarmdata_watch_count(uint16_t count);
int set_alarmdata_events(uint8_t bits);
int set_alarmdata_level(uint8_t level);
// Mode 0: the two bytes {date format, time format}; mode 1: nothing kept
// (0); mode 2: -1.
int set_alarmdata_formattype(const uint8_t* type);
// Text colour of each enabled event (occurred, returned, acknowledged) and
// the background.
int set_alarmdata_event_color(const RGB* occur, const RGB* ret, const RGB* check, const RGB* back);
int set_alarmdata_text_color(const RGB* text, const RGB* back);
int set_alarmdata_guide_color(int point, const RGB* back);
// Event slots 1, 2, 4 (0 always accepted); -1 for an event not enabled.
int set_alarmdata_event_bmpsize(uint8_t event, SIZE size);
int set_alarmdata_message_bmpsize(int point, uint8_t event, SIZE size);
// Bitmaps of an alarm's message, its guidance and an event name; a null
// ctbl stores an empty table. point below ALARM_POINT_MAX.
int set_alarmdata_message_bitmap(int point, uint8_t event, const uchar* bmp, uchar bank, BOOL is_across);
int set_alarmdata_message_bmp_packed(int point, uint8_t event, BOOL packed);
int set_alarmdata_message_bmp_ctbl(int point, uint8_t event, const COLORTBL* ctbl);
int set_alarmdata_guide_bitmap(int point, const uchar* bmp, uchar bank, BOOL is_across);
int set_alarmdata_guide_bmp_packed(int point, BOOL packed);
int set_alarmdata_guide_bmp_ctbl(int point, const COLORTBL* ctbl);
int set_alarmdata_event_bitmap(uint8_t event, const uchar* bmp, uchar bank, BOOL is_across);
int set_alarmdata_event_bmp_packed(uint8_t event, BOOL packed);
int set_alarmdata_event_bmp_ctbl(uint8_t event, const COLORTBL* ctbl);

// ---- run time -------------------------------------------------------------------------
// Builds the rows of the group: 0 when built or nothing to build.
int create_alarmdata(int group);
// Pause of a history list: the rows stay while the history goes on.
int set_alarmdata_pause(int pause);
int get_alarmdata_pause();
// Drops the cursor position kept over a pause.
int cancel_stop_pause();
