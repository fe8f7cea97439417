// Communication-error part filter: with 1:N communication and the
// configuration's "ignore stations in error" set, a part that reads a
// device of a station in communication error is left out of the screen
// when it is compiled. Each check answers 0 (keep the part) or -1 (leave it
// out); the answer is taken once, when the screen is compiled. A station
// is in error while its state is COM_ERROR_RETRY or COM_ERROR_WAIT
// (plccom/station_error.h); a panel-internal device counts as station
// (0, 0). Main-loop thread only (screen compile).
#pragma once

#include "compiler/analysis_data.h"
#include "compiler/clock_bargraph.h"
#include "compiler/custom_lamp_message.h"
#include "compiler/custom_switch.h"

// The part checks, each on its decoded record.
int check_com_error_lamp(const CUSTOM_LAMP_MESSAGE* stdata);
int check_com_error_switch(const CUSTOM_SWITCH* stdata);
int check_com_error_data(const CUSTOM_DATA* stdata);
int check_com_error_bargraph(const CUSTOM_BARGRAPH* stdata);
int check_com_error_clock(const CUSTOM_CLOCK* stdata);

// The building blocks the part checks share, for the decoders that check
// their own records (line graphs, alarm lists). They test the device
// whatever is_ignore_error_unit says; the part checks ask it first.
// The device's station is in error: -1, else 0.
int check_com_error_device(const PLC_DEVICE* dev);
// The tested device, then the first and the second operand devices when the
// compare code says they are devices.
int check_com_error_condition(const COMMON_CONDITION* condition);
// 0 without a conditional reverse (code 0), else its condition's check.
int check_com_error_reverse(const COMMON_REVERSAL_CONDITION* reversal_condition);
int check_com_error_display(const COMMON_CONDITION* condition);
int check_com_error_replace(const REPLACE_CONDITION* replace_condition);
// The output and add-origin devices of the switch's actions.
int check_com_error_srce_device(const CUSTOM_SWITCH* stdata);
// Stations in error are ignored by the configuration (the part checks
// leave parts out only then).
bool is_com_error_filter_on();
// Does nothing. 0.
int init_Analysis_plc_com_error();
