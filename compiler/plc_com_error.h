// Communication-error part filter: with 1:N communication and the
// configuration's "ignore stations in error" set, a part that reads a
// device of a station in communication error is left out of the screen
// when it is compiled. Each check answers 0 (keep the part) or -1 (leave it
// out).
#pragma once

#include "compiler/analysis_data.h"
#include "compiler/clock_bargraph.h"
#include "compiler/custom_lamp_message.h"
#include "compiler/custom_switch.h"

int check_com_error_lamp(const CUSTOM_LAMP_MESSAGE* stdata);
int check_com_error_switch(const CUSTOM_SWITCH* stdata);
int check_com_error_data(const CUSTOM_DATA* stdata);
int check_com_error_bargraph(const CUSTOM_BARGRAPH* stdata);
int check_com_error_clock(const CUSTOM_CLOCK* stdata);
