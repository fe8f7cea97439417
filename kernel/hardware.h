// Board start-up, power-fail watch, DIP switch and thread creation.
#pragma once

#include "kernel/types.h"

#include <cstddef>
#include <pthread.h>

typedef pthread_t thread_t;

// Stack of every worker thread: 16 KiB on the panel; sanitizer builds need
// far more room for their own bookkeeping.
#if defined(PANEL_SANITIZE)
inline constexpr size_t THREAD_STACK_SIZE = 1024 * 1024;
#else
inline constexpr size_t THREAD_STACK_SIZE = 16 * 1024;
#endif

// Creates a thread running func(arg), detached when isdetach is nonzero,
// with the given stack size. 0 or the error number of the failed step.
int thread_create(thread_t* th, int isdetach, size_t stacksize, void* (*func)(void*), void* arg);

STATUS init_hardware();
uint16_t check_dipsw_startup();

// 1 while the supply is good; its address is handed to the frame-buffer
// driver, which clears it when power fails.
extern volatile uint8_t power_on;
extern volatile uint8_t need_lcd_on;
