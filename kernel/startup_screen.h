// Start-up run modes: the start screen and the steps from the start-up
// screen through the link, the initial device writes and the first read
// cycle to regular operation.
#pragma once

#include "kernel/types.h"

STATUS init_startup_screen();
// Sets the start screen as the target (start-up posts event 1), starts its delay, queues the initial device
// writes and enters run mode 1.
int set_startup_screen();
// Queues the initial device writes of the start-up.
int set_startup_device_values();
// Stops with a message, a continuous beep and the backlight on until a
// fresh touch when no link settings are set up.
int check_available_plc_com();
// One step per main-loop pass; 0 advanced or nothing to do, -1 waiting.
int check_startup_screen();
