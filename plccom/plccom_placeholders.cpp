// PLACEHOLDERS of PLC communication services the start-up, the event
// manager and the port timer call; they do nothing (no driver, nothing to
// send, nothing received) and go away when the real code lands.
#include "kernel/screen_links.h"
#include "plccom/hold_device.h"
#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_config.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_com.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/refer_device.h"
#include "plccom/station_error.h"
#include "plccom/write_device.h"

