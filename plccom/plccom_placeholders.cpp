// PLACEHOLDERS of the PLC communication subsystem, removed when the real code
// lands. They do nothing and report failure; nothing here is the feature.
#include "store/data_store_links.h"

// PLACEHOLDER: no driver loader yet.
int setup_plc_drv(const char*) { return -1; }
// PLACEHOLDER: the PLC port's receive state bytes.
uint8_t plc_received = 0;
uint8_t plc_receive_start = 0;
uint8_t plc_recv_error = 0;
