// A missing area pauses the panel until the operator touches the screen;
// here the touch comes at once.
extern "C" int __wrap__Z9pause_plcPKc(const char*) { return 0; }
