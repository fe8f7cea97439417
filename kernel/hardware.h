// Board start-up, power-fail watch, DIP switch and thread creation.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <array>
#include <cstddef>
#include <pthread.h>

typedef pthread_t thread_t;

// Stack of every worker thread: 16 KiB on the panel; sanitizer builds (the
// fuzzing build is one) need far more room for their own bookkeeping.
#if defined(PANEL_SANITIZE) || defined(PANEL_FUZZ)
inline constexpr size_t THREAD_STACK_SIZE = 1024 * 1024;
#else
inline constexpr size_t THREAD_STACK_SIZE = 16 * 1024;
#endif

// Creates a thread running func(arg), detached when isdetach is nonzero,
// with the given stack size, and stores its handle in *th. 0 or the error
// number of the step that failed; nothing is printed.
int thread_create(thread_t* th, int isdetach, size_t stacksize, void* (*func)(void*), void* arg);

// ---- power-fail watch ----------------------------------------------------------

// 1 while the supply is good; its address is handed to the frame-buffer
// driver, which clears it when power fails.
extern volatile uint8_t power_on;
// The supply is good: power_on read as the driver and the power watch
// write it, with one atomic load.
inline bool is_power_on() { return __atomic_load_n(&power_on, __ATOMIC_RELAXED) == 1; }
// The LCD must be switched on again after a power dip (QV350 never sets
// it).
extern volatile uint8_t need_lcd_on;

// GPIO line of the power-good input.
#if PANEL_RGB565
inline constexpr unsigned POWER_GOOD_GPIO = 100;
#else
inline constexpr unsigned POWER_GOOD_GPIO = 106;
#endif

// 1 while power is failing (the power-good input reads 0 or cannot be
// read), else 0. When power is good but the driver had cleared power_on,
// brings the panel back first (once, whichever thread sees it).
BOOL check_power_off();
// The power watch thread: check_power_off every millisecond, forever.
void* check_power_thread(void* arg);

// ---- hardware start-up -----------------------------------------------------------

// Starts the power watch, sets the model code, the LCD controller, loads
// the data files, lights the LCD, opens the buzzer, starts touch sampling
// and the USB tool port. 0, or -1 when the power watch cannot start.
STATUS init_hardware();

// ---- DIP switch ---------------------------------------------------------------------

#if PANEL_RGB565
// Two switches: values 0-3.
typedef enum _DIPSW : int {
    DIP_ERROR = 0,
    DIP_PTN1,
    DIP_PTN2,
    DIP_PTN3,
    DIP_PTN4,
    DIP_NUM
} DIPSW;

typedef enum _DIPSW_STATUS : int {
    DIPSW_INIT = 0,
    DIPSW_NORMAL = 1,
    DIPSW_NORMAL2 = 2,
    DIPSW_FROM = 3,
    DIPSW_SHUKKA_WAITING0 = 4,
    DIPSW_SHUKKA_WAITING1 = 5,
    DIPSW_SHUKKA_WAITING2 = 6,
    DIPSW_SHUKKA = 7,
    DIPSW_SHUKKA_BACK = 8,
    DIPSW_END = 9,
    DIPSW_NUM = 10
} DIPSW_STATUS;
#else
// Four switches: values 0-15, the pattern is the value + 1.
typedef enum _DIPSW : int {
    DIP_ERROR = 0,
    DIP_PTN1, DIP_PTN2, DIP_PTN3, DIP_PTN4, DIP_PTN5, DIP_PTN6, DIP_PTN7, DIP_PTN8,
    DIP_PTN9, DIP_PTN10, DIP_PTN11, DIP_PTN12, DIP_PTN13, DIP_PTN14, DIP_PTN15, DIP_PTN16,
    DIP_NUM
} DIPSW;

typedef enum _DIPSW_STATUS : int {
    DIPSW_INIT = 0,
    DIPSW_NORMAL = 1,
    DIPSW_NORMAL2 = 2,
    DIPSW_FROM = 3,
    DIPSW_SHUKKA_W0 = 4,
    DIPSW_SHUKKA_W1 = 5,
    DIPSW_SHUKKA = 6,
    DIPSW_SHUKKA_BACK = 7,
    DIPSW_TOUCH_CHECK = 8,
    DIPSW_END = 9,
    DISPW_ETHER_DOWN = 10,
    DISPW_DATA_CLEAR = 11,
    DISPW_DATA_CLEAR_AND_NORMAL2 = 12,
    DIPSW_NUM = 13
} DIPSW_STATUS;
#endif

// Debounce time of the switch: a change counts when two readings this far
// apart agree.
inline constexpr TIMER_COUNT DIPSW_DEBOUNCE_MS = 200;

extern DIPSW_STATUS dipsw_status;
// The last switch value read (switch 1 the most significant bit).
extern uint16_t dipsw_value;
// Next status by current status (row) and pattern (column).
extern const std::array<std::array<DIPSW_STATUS, DIP_NUM>, DIPSW_NUM> dipsw_staus_tbl;

// The debounced switch pattern (DIP_ERROR when the switch cannot be read).
DIPSW get_dipsw();
// Steps dipsw_status with the current pattern and returns it.
DIPSW_STATUS get_dipsw_status();
// The start-up step: run mode, system menu, Ethernet and the first screen
// (0xFFFF the normal start screen).
uint16_t check_dipsw_startup();
// The main-loop watch: keeps dipsw_value current and drives the shipping
// screens.
extern "C" void check_dipsw();
BOOL is_dipsw_no_change();
// Tests: back to the state at process start (the switch's descriptor is
// closed, no pattern accepted, DIPSW_INIT).
void reset_dipsw_state();
