// Send scheduler of the PLC line.
#pragma once

#include "kernel/types.h"

// A write telegram is outstanding.
extern int wrden_max;

STATUS init_plc_send();
// -1 when blocked (no driver, a telegram outstanding, ...), 0 otherwise.
int check_plc_send();
void clear_plc_send();
// Hands the port to a station that has bytes waiting while idle.
int check_plc_com();
