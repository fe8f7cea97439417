// Host stand-in for the board's buzzer "/dev/buzzer".
//
// State file: a log of what the panel asked the buzzer to do, one 16-byte
// record per request, appended in order (little-endian):
//   u32 request    BUZZER_START, BUZZER_STOP or BUZZER_TONE
//   i32 a, b, c    BUZZER_START: on time (ms, -1 continuous), off time (ms),
//                  repeat count; BUZZER_TONE: the tone setting in a;
//                  BUZZER_STOP: all 0
// A new file is empty. Each record is appended in one write, so readers
// never see half a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr unsigned long BUZZER_START = 0x400C7800;  // argument: _buzzer_param
constexpr unsigned long BUZZER_STOP = 0x7801;       // no argument
constexpr unsigned long BUZZER_TONE = 0x40047803;   // argument: 32-bit tone setting

// The start request's record.
typedef struct _buzzer_param {
    int32_t on_time;     // ms; -1 sounds until stopped
    int32_t off_time;    // ms
    int32_t repeat_num;  // number of on times
} buzzer_param;
static_assert(sizeof(buzzer_param) == 12);

constexpr size_t BOARD_BUZZER_RECORD = 16;

typedef struct _BOARD_BUZZER_ENTRY {
    uint32_t request;
    int32_t a;
    int32_t b;
    int32_t c;
} BOARD_BUZZER_ENTRY;

// Panel side, in place of open/ioctl/close on "/dev/buzzer".
int board_buzzer_open(int flags);
int board_buzzer_ioctl(int fd, unsigned long request, void* arg);
int board_buzzer_close(int fd);

// Host side: an empty log, and the log as it stands.
bool board_buzzer_create(bool replace);
bool board_buzzer_read_log(std::vector<BOARD_BUZZER_ENTRY>* log);
