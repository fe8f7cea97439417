// The memory-map faults stop for the operator's touch: here it comes at once.
extern "C" int __wrap__Z9pause_plcPKc(const char*) { return 0; }
