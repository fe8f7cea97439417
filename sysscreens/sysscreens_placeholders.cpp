// PLACEHOLDERS of system-screen and security services that other work
// builds; each goes away when the real code lands. None of this is the
// feature.
#include "kernel/device_links.h"

// PLACEHOLDERS (security): no timers run.
STATUS kill_security_timers() { return 0; }
STATUS restart_security_timer() { return 0; }
// PLACEHOLDER (system menu): no backlight test runs.
BOOL backlight_testing = 0;
// PLACEHOLDER (target-PLC selection): nothing is selected.
int ClearSelectPLC() { return 0; }
