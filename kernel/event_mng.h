// Event manager: the queue of posted events.
#pragma once

#include "kernel/types.h"

// Appends an event; -1 when the queue is full.
int post_event(int event);
