// The alarm history as the scan suites see it: no group has a block, so an
// alarm list of the real data model stays empty and its operations are
// refused. The record time converts as the history converts it.
#include "parts/alarm_hist.h"

namespace {
DATETIME fake_datetime{};
}

bool is_alarm_hist_group(int) { return false; }
ALARM_HIST_HEADER* get_alarm_hist_header(int) { return nullptr; }
ALARM_HIST_RECORD* get_alarm_hist_record(int) { return nullptr; }
int add_alarm_hist(int, int, int) { return -1; }
int delete_alarm_hist(int, int) { return -1; }
int mod_alarm_hist(int, int, const ALARM_HIST_RECORD*) { return -1; }
DATETIME* alarmtime_to_datetime(const ALARMTIME* t) {
    fake_datetime = DATETIME{t->sec, t->min, t->hour, t->day, t->mon, t->year, 0};
    return &fake_datetime;
}
