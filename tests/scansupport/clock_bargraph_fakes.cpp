/*
 * Keeps what the code under test sends to the clock and the bar graph, and feeds back the
 * percentage and station states a test has chosen, all through the one clock_bargraph_fakes
 * object. Station states go in through set_station_state and come out through
 * is_occured_com_error, whose signature depends on the PLC interface build.
 */
#include "scansupport/clock_bargraph_fakes.h"

#include <cstdio>

#include "kernel/machine_info.h"
#include "kernel/rtc.h"
#include "parts/bargraph.h"
#include "plccom/device_ref.h"

ClockBargraphFakes clock_bargraph_fakes;

void reset_clock_bargraph_fakes() { clock_bargraph_fakes = ClockBargraphFakes{}; }

void set_station_state(int slot, int station, COM_ERROR_STATUS state) {
#ifdef PLC_IFACE_OLD
    // The old interface asks by unit alone and looks under slot 0, so a state stored under another
    // slot would never be found.
    slot = 0;
#endif
    clock_bargraph_fakes.stations[{slot, station}] = state;
}

STATUS set_rtc(DATETIME* datetime) {
    clock_bargraph_fakes.rtc_sets.push_back(*datetime);
    machine_info.systime = *datetime;
    return OK;
}

int make_bargraph(uint32_t maxval, uint32_t minval, uint32_t curval, uint8_t type, uint8_t format,
                  const PATTERN* pattern, const FRAME_ATTR* frame, const RECT* rect, int drawflag) {
    // Pattern, frame and rectangle are stored by value, so the caller may reuse its own
    // afterwards; none of the three may be null.
    clock_bargraph_fakes.bargraphs.push_back({maxval, minval, curval, type, format, *pattern, *frame, *rect, drawflag});
    return clock_bargraph_fakes.percent;
}

const char* get_bargraphstring(uint8_t enabled, int parcentage) {
    // One buffer serves every call, so a returned text lasts only until the next one. With bit 0
    // of enabled set, 7 becomes "  7%".
    static char text[8];
    std::snprintf(text, sizeof text, (enabled & 0x01) != 0 ? "%3d%%" : "%3d", parcentage);
    return text;
}

STATUS revise_bargraph_rect(RECT* rect, uint8_t frame_setting) {
    if (frame_setting == 0) return OK;
    // Moves each side in by one pixel, with y growing downwards: (10,50)-(60,20) becomes
    // (11,49)-(59,21).
    rect->leftbottom.x = short(rect->leftbottom.x + 1);
    rect->leftbottom.y = short(rect->leftbottom.y - 1);
    rect->righttop.x = short(rect->righttop.x - 1);
    rect->righttop.y = short(rect->righttop.y + 1);
    return OK;
}

namespace {
bool is_error_state(int slot, int station) {
    // A station no test has set counts as free of errors; find keeps the query from adding it to
    // the map.
    const auto it = clock_bargraph_fakes.stations.find({slot, station});
    return it != clock_bargraph_fakes.stations.end() &&
           (it->second == COM_ERROR_RETRY || it->second == COM_ERROR_WAIT);
}
}  // namespace

#ifndef PLC_IFACE_OLD
uint8_t get_dev_model_index(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_INTERNAL) ? 0 : dev->model_index; }
uint16_t get_dev_plc_index(const PLC_DEVICE* dev) { return (dev->dev_type & DEVTYPE_INTERNAL) ? 0 : dev->plc_index; }
BOOL is_occured_com_error(uint8_t model_index, uint16_t plc_index) {
    return is_error_state(model_index, plc_index) ? TRUE : FALSE;
}
#else
BOOL is_occured_com_error(uint16_t unit_no) { return is_error_state(0, unit_no) ? TRUE : FALSE; }
#endif
