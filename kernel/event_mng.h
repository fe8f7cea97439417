// Event manager: the 64-event queue of posted events and check_event, which
// picks the one event of each main-loop pass from the queue and from the
// polled sources in a fixed rotation, services the PLC line and the PC-tool
// port on every call, and maps events to the scan table's attribute bits.
#pragma once

#include "kernel/types.h"

inline constexpr int EVENT_QUEUE_NUM = 64;

// Rotation cursor of the polled sources: 10 device change is next, 11 touch
// on, 12 touch off, 22 trigger expiry, 13 the clock and timer group.
extern int next_event;
// A touch-on arrived while the task table was paused and was set aside.
extern BOOL reserve_touch;
// The touch filter's memory: a touch-on was delivered; a touch-off was made
// up because of a PLC error.
extern int touched_cnt;
extern BOOL touch_off;

STATUS init_event();
extern "C" int post_event(int event);
int get_event();
int peek_event();
int renew_event(int event);
int search_event_queue(int event);
// Number of posted events waiting.
int get_event_count();

int check_event();
int get_eventbit(int event);
int get_extentbit(int event);
void control_touch_event(int* event);
void clear_control_touch_event();
