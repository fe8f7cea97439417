// Fakes of the services the clock, bar-graph and communication-error code
// calls in other subsystems, for suites built with panel_add_scan_tests
// (which also link the real store/clock_data.cpp):
//
// - set_rtc records the clock it is given and makes it the system time.
// - make_bargraph records its arguments and answers `percent`;
//   get_bargraphstring and revise_bargraph_rect do what the bar graph's
//   own module does (the percentage text, the frame inset).
// - The station states of one-to-many communication by {slot, station}
//   (QV350: by unit, the slot ignored); is_occured_com_error is true for
//   COM_ERROR_RETRY and COM_ERROR_WAIT, as in plccom/station_error.cpp.
//   Panel-internal devices are station (0, 0).
//
// reset_scan_fakes() resets these too.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/station_error.h"
#include "scan/data_part.h"

struct BargraphCall {
    uint32_t maxval, minval, curval;
    uint8_t type, format;
    PATTERN pattern;
    FRAME_ATTR frame;
    RECT rect;
    int drawflag;
};

struct ClockBargraphFakes {
    std::vector<DATETIME> rtc_sets;
    std::vector<BargraphCall> bargraphs;
    int percent = 0;
    std::map<std::pair<int, int>, COM_ERROR_STATUS> stations;
};

extern ClockBargraphFakes clock_bargraph_fakes;
void reset_clock_bargraph_fakes();
// Sets the state of a station (QV350: of unit `station`).
void set_station_state(int slot, int station, COM_ERROR_STATUS state);
