// Host stand-in for the outside source of the port-timer signal: a
// per-process timer that raises SIGRTMIN+2 at a fixed period for the
// port-timer thread. It fires on whole milliseconds of the monotonic
// clock, the grid the tick and the device threads wake on, so that on the
// CPU they share (board/board_cpu.h) its wake falls in a tick's instead of
// waking the CPU once more.
#pragma once

// Period of the signal.
inline constexpr long PORT_TIMER_SIGNAL_PERIOD_MS = 10;

// Starts the timer once per process (later calls do nothing). 0, or the
// error number of its creation.
int board_start_port_timer_source();
