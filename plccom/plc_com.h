// Serial and Ethernet PLC ports: opening, hand-over and receive timers.
#pragma once

#include "kernel/types.h"

// Receive-timer steps run by the port-timer thread.
void sio0_timer();
// Discards unsent output of the serial PLC port before the process ends.
void sio0_exit();
void ether_plc_timer();

// Takes the PLC port into use with the configured speed.
int init_plc_com();
// Hands the port to the requested station.
int change_plc_com();
int open_plc_com(int port);
