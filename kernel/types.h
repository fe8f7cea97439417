// Shared scalar types, result codes, event ids and run modes of the panel.
#pragma once

#include <cstdint>
#include <cstddef>

#define PACKED __attribute__((packed))

typedef int STATUS;
constexpr STATUS OK = 0;
constexpr STATUS NG = -1;

typedef uint16_t BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned char uchar;

typedef uint16_t errcd_t;

// Millisecond timer slot (1-47); -1 means no timer.
typedef int TIMER_ID;
// Milliseconds of the monotonic clock; wraps after about 49.7 days.
typedef uint32_t TIMER_COUNT;

typedef enum _EVENT_ID : int32_t {
    EVENT_CHANGE_SCREEN = 1,
    EVENT_CHANGE_SCREEN2 = 2,
    EVENT_SHOW_SCREEN = 3,
    EVENT_CHANGE_DEVICE = 10,
    EVENT_TOUCH_ON = 11,
    EVENT_TOUCH_OFF = 12,
    EVENT_CHANGE_SYSTIME = 13,
    EVENT_TIMER = 14,
    EVENT_FLOW_TIMER = 15,
    EVENT_INPUT_KEYBOARD = 16,
    EVENT_ENABLE_INPUT = 17,
    EVENT_CHANGE_GROUP = 18,
    EVENT_CANCEL_MOMENT = 19,
    EVENT_REDRAW_PARTS = 20,
    EVENT_FIX_REFDEVICE = 21,
    EVENT_TRIGGER_OFF = 22,
    EVENT_EXEC_TASK = 50,
    EVENT_NOTHING = -9,
    EVENT_ERROR = -1,
    EVENT_INVALID = -2,
} EVENT_ID;

typedef enum _RUN_MODE : int32_t {
    RUNMODE_INITIAL = 0,
    RUNMODE_SHOW_STARTUP = 1,
    RUNMODE_START_NETWORK = 2,
    RUNMODE_CHECK_NETWORK = 3,
    RUNMODE_WRITE_INIT_DEVICE = 4,
    RUNMODE_READ_INIT_DEVICE = 5,
    RUNMODE_REGULAR = 10,
    RUNMODE_STARTED = 10,
    RUNMODE_STOPPED = 99,
    RUNMODE_MAINTENANCE = 100,
    RUNMODE_SYSMENU = 101,
    RUNMODE_SD_MENU = 102,
    RUNMODE_SET_ENV = 103,
    RUNMODE_SET_SHUKKA = 104,
    RUNMODE_CLEAR_MEMORY = 105,
    RUNMODE_TRANSFER = 200,
} RUN_MODE;

// 7-byte clock value; tm_mon 1-12, tm_year years since 2000, tm_wday 0 = Sunday.
typedef struct _DATETIME {
    uint8_t tm_sec;
    uint8_t tm_min;
    uint8_t tm_hour;
    uint8_t tm_mday;
    uint8_t tm_mon;
    uint8_t tm_year;
    uint8_t tm_wday;
} PACKED DATETIME;
static_assert(sizeof(DATETIME) == 7);
