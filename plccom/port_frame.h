// What the serial and the Ethernet port threads share: the driver that
// frames the line now, publishing a complete frame to the main loop, and
// the driver's timer step.
#pragma once

#include "drivers/plc_driver.h"

// The driver of the active slot, or null.
const PLC_DRIVER* active_port_driver();
// Hands a complete frame to the main loop.
void publish_port_frame(const PLC_PACKET* p);
// The driver's timer step on the port's descriptor; only a frame the timer
// step itself completes is published.
void run_port_timer(int fd, PLC_PACKET* p);
