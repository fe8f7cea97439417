// Real-time clock and summer time.
//
// The board's battery-backed RTC always holds standard time. Once per
// main-loop pass it is read into machine_info.systime, and one hour is added
// while the configured summer-time area says so; setting the clock goes the
// other way, a shown summer time being turned back into standard time before
// it is written. The operating system's clock follows the RTC now and then
// so that file times and mktime agree with the panel.
#pragma once

#include "kernel/types.h"

#include <ctime>

// Descriptor of "/dev/rtc0", -1 until opened.
extern int rtc_fd;
// 1 once the RTC was found to have lost its time (run-down battery).
extern int rtc_battery_low;

// Opens the RTC read-only (a failure is reported and leaves rtc_fd -1).
STATUS init_rtc();
// init_rtc, then the software timers and their tick.
STATUS start_rtc();
// Reads the RTC; when the read fails with EINVAL the battery ran down: the
// flag is raised, the RTC is set to 2014-01-01 00:00:00 (a Wednesday) and 1
// is returned. Otherwise 0.
BOOL is_rtc_down();
// When the RTC is down or `mode` is 1, the system time takes its default
// and is written to the RTC.
STATUS run_rtc(int mode);
// -1 while the RTC is not open.
STATUS check_rtc_running();
// set_rtc(&machine_info.systime).
STATUS init_systime();
// machine_info.systime from the RTC, plus the summer hour.
extern "C" STATUS set_systime_from_rtc();
// The stepped RTC reading (a failed read keeps the previous one).
void get_rtc_time(DATETIME* datetime);
// Writes the clock: with the panel's own clock (clock reference setting 1)
// machine_info.systime less a summer hour, else `datetime` as it is; then
// reloads machine_info.systime from the RTC.
STATUS set_rtc(DATETIME* datetime);
// Writes `datetime` to the RTC and, when that worked, the system clock.
void set_rtc_time(const DATETIME* datetime);
// Sets the operating system's clock to `tm` (local time, whole seconds).
void set_os_system_time(struct tm* tm);
// The panel-memory protocol's clock write: date and time of `datetime`,
// the weekday computed, written as shown time.
STATUS set_rtc_memcom(DATETIME* datetime);
// Weekday (0 Sunday) of a date; `year` 0-99 since 2000, `mon` 1-12.
uchar get_wday(int year, int mon, int mday);
// machine_info.systime advanced by the summer hour when it is summer time.
STATUS addisp_smtime(int st_area);
// Writes machine_info.systime to the RTC, one hour earlier when it is
// (shown) summer time.
STATUS adset_smtime(int st_area);
// The summer-time rule of an area for machine_info.systime. `useway` 0:
// the time is standard time (as read); 1: it is already shown time.
BOOL is_summer_time(int st_area, int useway);
// The RTC needs no correction value or 24-hour switch: no effect.
STATUS reset_rtc();
STATUS set_rtc_correctval();
STATUS reset_rtc_correctval();
STATUS set_rtc_24hour();
