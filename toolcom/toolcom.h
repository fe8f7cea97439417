// PC-tool link and the slave protocols on the PLC port.
#pragma once

#include "kernel/types.h"
#include "plccom/device_table.h"

#include "toolcom/tool_com.h"
#include "toolcom/tool_port.h"

STATUS init_write_firmware();
STATUS init_memcom();
// A through exchange between the PC tool and the PLC is running.
BOOL is_communicating_through();
// Serve a general-protocol or Modbus RTU request from the PLC port and send
// the prepared reply.
int process_qvmem_com(int mode);
int process_modbus_rtu_com();
int check_memcom_send();

// The data file of a PLC driver (code 0x51) with that number exists and is
// not a directory.
BOOL is_exist_plc_driver_file(WORD number);

// Builds into text the general-protocol write message of a queued write of
// a panel-internal device; its length.
#ifndef PLC_IFACE_OLD
int16_t make_gen_write_message(const WRITE_DEVICE_V1_2* record, uint8_t* text);
#else
int16_t make_gen_write_message(const WRITE_DEVICE* record, uint8_t* text);
#endif
// State of the PC tool's pass-through to the PLC.
typedef enum _THROUGH_STAT : int32_t {
    THROUGH_MODE_IDLE = 0,        // no exchange
    THROUGH_MODE_WAIT_SEND = 1,   // the line's turn-around wait runs; send at the next chance
    THROUGH_MODE_WAIT_RES = 2,    // a tool frame was sent; waiting for the PLC's answer
    THROUGH_MODE_MULTI = 3,       // a multi-frame exchange waits for the tool's next frame
    THROUGH_MODE_TOKEN = 4,       // as 3, while this panel's own token goes round the link
    THROUGH_MODE_WAIT_MONI = 5,   // a PLC-monitor telegram was sent; waiting for its answer
    THROUGH_MODE_CONTI_MONI = 6,  // the PLC monitor continues with a further telegram
} THROUGH_STAT;
extern THROUGH_STAT through_run_mode;
// General-protocol replies on the PLC port.
int set_memcom_send_msg(const uint8_t* buff, int len);
int add_memcom_send_msg(const uint8_t* buff, int len);

// Through mode (PC tool to PLC pass-through): set-up, one step on the
// waiting PLC-protocol frame (kinds 2-4) or the PLC monitor's telegram,
// which it releases, and the time limit of a multi-panel exchange.
void init_tool_through();
int through_plc();
int is_multi_through_timeup();
