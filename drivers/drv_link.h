// What the multi-panel link builds of the ZANTOCOL plug-ins share: the wait
// for the answer to this panel's own request, and a link message this
// panel addresses to itself.
#pragma once

#include "drivers/plc_driver.h"

namespace drv_link {

// 1 while this panel waits for the answer to its own request.
void set_sended(int v);
int get_sended();

// After a telegram went out: a request ('%' or another start) waits for
// its answer; a link message ('?') this panel addresses to itself (the unit
// characters at 6-7 and 8-9 alike) is taken as received at once.
void after_send(PLC_PACKET* pkt);

}  // namespace drv_link
