// Host stand-in for the outside source of the port-timer signal: a
// per-process timer that raises SIGRTMIN+2 at a fixed period for the
// port-timer thread.
#pragma once

// Period of the signal.
inline constexpr long PORT_TIMER_SIGNAL_PERIOD_MS = 10;

// Starts the timer once per process (later calls do nothing). 0, or the
// error number of its creation.
int board_start_port_timer_source();
