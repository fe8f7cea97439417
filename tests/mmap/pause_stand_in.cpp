// The memory-map faults stop for the operator's touch: here it comes at once.
#include "kernel/message.h"

extern "C" decltype(pause_plc) __wrap_pause_plc;
int __wrap_pause_plc(const char*) { return 0; }
