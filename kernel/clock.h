// The panel's one monotonic clock, and its one way for a thread to wait.
//
// Two sides, kept apart on purpose:
// - Reading the time: read_monotonic_clock() is what the timer tick
//   (kernel/timer_mng.h) and every thread that times its own limits read.
//   It is CLOCK_MONOTONIC unless a test steers it with set_timer_clock, so
//   that counts near the 32-bit wrap, or an idle port's limits, can be
//   tried without waiting for them.
// - Waiting: deadlines, semaphore waits and sleeps are measured by the
//   kernel on its own monotonic clock, whatever reader a test has set, so
//   a steered clock never stretches or cuts a running thread's wait. A
//   change of the system time does not touch them either.
//
// Units are milliseconds. Every function may be called from any thread;
// set_timer_clock is for test set-up (it swaps the reader atomically).
#pragma once

#include <ctime>
#include <semaphore.h>

// A clock reader: fills ts and answers 0 like clock_gettime, else -1.
typedef int (*TIMER_CLOCK_READ)(struct timespec* ts);
// Tests: read the time from `read` from now on (null restores
// CLOCK_MONOTONIC).
void set_timer_clock(TIMER_CLOCK_READ read);
// The monotonic clock as the reader set now gives it; 0 on success.
int read_monotonic_clock(struct timespec* ts);

// The moment `ms` milliseconds from now (0 for a negative span) on the
// kernel's monotonic clock, for wait_sem_until and sleep_until.
timespec clock_deadline(long ms);
// Takes `sem`, waiting at most until `deadline`: 0 when taken, else the
// error (ETIMEDOUT, or EINTR when a signal handler ran in this thread).
int wait_sem_until(sem_t* sem, const timespec& deadline);
// Sleeps until `deadline` / for `ms` milliseconds: 0 when the time passed,
// EINTR when a signal handler of this thread ended the sleep early (a
// caller that must wait the whole time sleeps again until its deadline).
int sleep_until(const timespec& deadline);
int sleep_ms(long ms);
