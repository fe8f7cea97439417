// What the serial and the Ethernet port threads share: the driver that
// frames the line now, publishing a complete frame to the main loop, and
// the driver's timer step.
#pragma once

#include "drivers/plc_driver.h"

// The driver of the active slot, or null.
const PLC_DRIVER* active_port_driver();
// Points the packet at the receive buffer the active driver asks for (the
// large one or the normal one).
void select_port_recv_buffer(PLC_PACKET* p);
// The receive buffer the active driver frames into, where a published
// frame lies (the normal one when no driver is loaded).
const uint8_t* port_recv_buffer();
// Hands a complete frame to the main loop: length, link class bits and
// kind. A frame without a kind only adds its link class bits.
void publish_port_frame(const PLC_PACKET* p);
// The driver's timer step on the port's descriptor; only a frame the timer
// step itself completes is published.
void run_port_timer(int fd, PLC_PACKET* p);

// Whether what arrived before a request may be dropped when it goes out:
// not on a line the multi-panel link shares, where the other panels'
// frames pass all the time.
bool may_drop_stale_input();
// Forgets the packet's partial frame and an answer the port published that
// the main loop has not taken: both belong to an earlier request. Called
// under the packet's lock, right before a request is sent.
void drop_stale_frame(PLC_PACKET* p);
