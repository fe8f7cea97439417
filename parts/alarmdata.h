// Alarm list data model: the rows an alarm list part shows (history by
// time, frequency, occurring alarms) and the pause of the history view.
// The state exists once, for the list part of the current screen: the
// screen change empties it, the screen compiler fills it through the
// set_alarmdata_* setters, the list widget reads rows from it.
//
// Row records point into static storage that the next call for the same
// mode overwrites: the widget copies what it keeps. Main loop only.
#pragma once

#include "graphics/bitmap_core.h"
#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "parts/alarm_hist.h"
#include "plccom/plc_device.h"

// Event bits of a list (1 occurred, 2 recovered, 4 acknowledged); each has
// an event index 0, 1, 2.
inline constexpr int ALARM_EVENT_KINDS = 3;

// Where a bitmap lies in the screen data.
typedef struct _ALARM_BMP_INFO {
    BOOL is_across_bank;  // the data crosses a memory bank boundary
    uchar head_bank;      // bank holding its start
} ALARM_BMP_INFO;

// The list's selection. The watched device is kept by value: the compiler
// hands a reference that holds only for the call.
typedef struct _ALARM_DATA_INFO {
    uchar mode;         // 0 history by time, 1 frequency, 2 occurring
    signed char group;  // history group shown, -1 none
    union {
        uchar time[2];  // date format code, time format code (mode 0)
        uchar freq;     // mode 1, not stored
    } format;
    PLC_DEVICE watch_device;  // first watched bit (mode 2), group's watch device (modes 0, 1)
    int16_t watch_cnt;        // watched points, 0 to ALARM_POINT_MAX
    uchar events;             // event bits shown (mode 0)
    uchar device_level;       // mode 2: 1 a bit at 1 is active, else a bit at 0
} ALARM_DATA_INFO;

typedef struct _ALARM_EVENT_INFO {
    ALARM_BMP_INFO event_info;
    const uchar* event_bmp;  // caption bitmap, null none
    uchar event_pack;        // 1 compressed
    uint32_t event_bmp_size; // width x height of the unpacked caption
    SIZE event_size;
    RGB text_color;          // entry 0: also the colours of modes 1 and 2
    RGB back_color;
    COLORTBL event_ctbl;     // color null: no colour table
} ALARM_EVENT_INFO;

typedef struct _ALARM_POINT_INFO {
    ALARM_BMP_INFO mesg_info[ALARM_EVENT_KINDS];  // per event index (modes 1, 2: index 0)
    const uchar* mesg_bmp[ALARM_EVENT_KINDS];
    uchar mesg_pack[ALARM_EVENT_KINDS];
    uint32_t mesg_bmp_size;  // one size for all of the point's messages
    SIZE mesg_size;
    ALARM_BMP_INFO guide_info;
    const uchar* guide_bmp;  // null none
    uchar guide_pack;
    RGB back_color;          // background of the guidance window
    COLORTBL mesg_ctbl[ALARM_EVENT_KINDS];
    COLORTBL guide_ctbl;
} ALARM_POINT_INFO;

// Rows handed to the widget (all pointers into static storage).
typedef struct _ALARM_DATA_TIME {
    const ALARM_BMP_INFO* mesg_info;
    const uchar* mesg_bmp;
    uchar mesg_pack;
    uint32_t mesg_bmp_size;
    const SIZE* mesg_size;
    const ALARM_BMP_INFO* event_info;
    const uchar* event_bmp;
    uchar event_pack;
    uint32_t event_bmp_size;
    const SIZE* event_size;
    const char* date;
    const char* time;
    const RGB* text_color;
    const RGB* back_color;
    const COLORTBL* mesg_ctbl;
    const COLORTBL* event_ctbl;
} ALARM_DATA_TIME;

typedef struct _ALARM_DATA_FREQ {
    const ALARM_BMP_INFO* mesg_info;
    const uchar* mesg_bmp;
    uchar mesg_pack;
    uint32_t mesg_bmp_size;
    const SIZE* mesg_size;
    const char* count;  // three digits
    const RGB* text_color;
    const RGB* back_color;
    const COLORTBL* mesg_ctbl;
} ALARM_DATA_FREQ;

typedef struct _ALARM_DATA_OCCUR {
    const ALARM_BMP_INFO* mesg_info;
    const uchar* mesg_bmp;
    uchar mesg_pack;
    uint32_t mesg_bmp_size;
    const SIZE* mesg_size;
    const RGB* text_color;
    const RGB* back_color;
    const COLORTBL* mesg_ctbl;
} ALARM_DATA_OCCUR;

typedef struct _ALARM_DATA_GUIDE {
    ALARM_BMP_INFO bmp_info;
    const uchar* bmp;
    uchar pack;
    const RGB* back_color;
    int16_t point_num;
    const COLORTBL* ctbl;
} ALARM_DATA_GUIDE;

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
extern ALARM_DATA_INFO alarm_data_info;
extern ALARM_EVENT_INFO alarm_event_info[ALARM_EVENT_KINDS];
extern ALARM_POINT_INFO alarm_point_info[ALARM_POINT_MAX];
extern int16_t alarm_max_mes_width;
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
// Event bits: in mode 0 one of 1, 2, 4 that the list shows; in modes 1 and
// 2 0, 1, 2 or 4, all landing in slot 0. -1 for any other, nothing stored.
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
// Drops the cursor position kept over a pause (the widget's).
int cancel_stop_pause();

// After the whole screen is analysed: byte sizes of the captions and of the
// watched points' messages at one byte per pixel.
int set_alarmdata_event_bmpbyte();
int set_alarmdata_message_bmpbyte();

// ---- rows, by list position (0 the first row) -------------------------------------
int get_alarmdata_mode();
// The row record of the current mode (ALARM_DATA_TIME, _FREQ, _OCCUR);
// null without watched points, without group (modes 0, 1), outside 0 to
// the last position, or when the mode has no such row.
const void* get_alarmdata(int pos);
// Last position of the current mode, -1 none.
int get_alarmdata_tailidx();
// Selects the entry at pos (-1 forgets it); the selection follows the
// entry. Where the selected entry is now, -1 gone or none.
int set_alarmdata_curridx(int pos);
int get_alarmdata_lastidx();
// Non-zero when the row at pos must be redrawn.
int check_alarmdata_changed(int pos);
// Widest and highest event caption, each taken separately.
int get_alarmdata_eventmaxsize(SIZE* size);
int get_alarmdata_max_message();
// The guidance of the row's point, under the rules of get_alarmdata.
const ALARM_DATA_GUIDE* get_alarmdata_guide(int pos);
// Mode 0: the view is built; modes 1, 2: the mode has a row.
BOOL is_created_alarmdata();
// Column widths in characters of the date and time texts (0 outside mode 0).
int get_alarmdata_datecols();
int get_alarmdata_timecols();

// ---- mode 0: history by time (alarmdata_time.cpp) ----------------------------------
// The one walker over the ring: kind 1 ring index at a position (from the
// view's newest), 2 last position, 3 position of the selected record, 4 as
// 1 from the ring's true newest record. -1 in the system-menu run modes and
// on screen 0xE210.
int search_time_alarmdata(int kind, int pos);
int create_time_alarmdata(int group);
const ALARM_DATA_TIME* get_time_alarmdata(int pos);
ALARM_HIST_RECORD* get_time_alarmdata_record(int pos);
int get_time_alarmdata_tailidx();
int set_time_alarmdata_curridx(int pos);
int get_time_alarmdata_lastidx();
int check_time_alarmdata_changed(int pos);
int get_time_point_number(int pos);
int clear_time_alarmdata();
BOOL is_created_time_alarmdata();
// Date and time texts of a record time in the codes of the list; each in
// its own static buffer.
const char* make_alarmdata_date(const DATETIME* t, int code);
const char* make_alarmdata_time(const DATETIME* t, int code);
// Rebuilds the view of the list's group while paused.
int refresh_alarmdata_pause_index();
// Scrolls the paused view up by count records: the steps taken.
int up_alarmdata_pause_index(int count);
int get_alarmdata_over_count();
// Operator actions: 0 when a new row stands at the top (ack) / the row
// went (delete); -1 refused.
int ack_alarmdata(int pos);
int delete_alarmdata(int pos);

// ---- mode 1: frequency, mode 2: occurring alarms (alarmdata_freq.cpp) -------------
int create_freq_alarmdata(int group);
const ALARM_DATA_FREQ* get_freq_alarmdata(int pos);
int get_freq_alarmdata_tailidx();
int set_freq_alarmdata_curridx(int pos);
int get_freq_alarmdata_lastidx();
int check_freq_alarmdata_changed(int pos);
int get_freq_point_number(int pos);
int clear_freq_alarmdata();

int create_occur_alarmdata();
const ALARM_DATA_OCCUR* get_occur_alarmdata(int pos);
int get_occur_alarmdata_tailidx();
int set_occur_alarmdata_curridx(int pos);
int get_occur_alarmdata_lastidx();
int check_occur_alarmdata_changed(int pos);
int get_occur_point_number(int pos);
int clear_occur_alarmdata();
