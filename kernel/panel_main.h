// Process start-up of the panel application: splash repair, command line,
// platform set-up, driver loading, the two initialisation phases and the
// main loop; the line-graph thread.
#pragma once

#include "kernel/types.h"

#include <atomic>

// Serial PLC port selector from option -p (0, 1, 2 the devices, 4 chosen
// from the hardware, other values leave the port closed).
extern int sio0_port;
// Screen chosen by the DIP-switch start-up check; 0xFFFF a regular start.
extern uint16_t first_screen;
// Hand-over of the current screen number to the line-graph thread.
extern std::atomic<BOOL> is_set_scr_num;
extern std::atomic<uint16_t> linegraph_scr_num;

// The whole process: start-up, then the main loop. On the host board the
// loop ends when SIGTERM or SIGINT arrives and 0 is returned.
int panel_main(int argc, char** argv);
// Whether the command line holds only the panel's options "d:p:f:" (each
// with its argument) and driver files; getopt names what is wrong on
// standard error.
bool are_panel_options_valid(int argc, char** argv);

STATUS root_task();
STATUS init_system();
STATUS init_app();
// Registers the panel-internal device areas (relays, registers, the history
// area, the system-menu words) from address 0 and builds the read tables;
// run while the run mode is RUNMODE_INITIAL, after the memory map.
void init_hmx_device();
STATUS init_modules();
// init_app's clock step: the RTC running and read into the system time,
// data logging's power-on recovery with that time (not on the very first
// start), then the time the status step's next clock refresh always sees
// as a change. OK.
STATUS start_clock_and_recover();
int root_thread_create();
void* linegraph_task(void* arg);
void* sd_access_task(void* arg);
int post_linegraph_set_scrnum();
int check_set_linegraph_scrnum();

void system_started();
void set_system_initial();
BOOL is_first_power_on();
BOOL is_battery_error();
BOOL is_system_started();
