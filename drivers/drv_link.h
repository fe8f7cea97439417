// What the multi-panel link builds of the ZANTOCOL plug-ins share: the wait
// for the answer to this panel's own request, and a link message this
// panel addresses to itself.
#pragma once

#include "drivers/plc_driver.h"

namespace drv_link {

// 1 while this panel waits for the answer to its own request.
void set_sended(int v);
int get_sended();

// Takes the link message just sent as received at once when this panel
// addresses it to itself (the unit characters at 6-7 and 8-9 alike).
void receive_own_message(PLC_PACKET* pkt);

}  // namespace drv_link
