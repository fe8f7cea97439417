// Watch entries of data logging: the logging control device, the trigger
// devices of high-speed and recorder areas, the save-to-SD devices, the
// SD-write stop device, and the sampling condition and sampling-complete
// notice of device-triggered areas. Built at start-up into the watch
// segment by the setting-file decoder (and the SD stop entry by the
// machine configuration's builder); run by scan/scan_data_logging.
// Every builder appends at NexttableAddress; 0, or -1 when the table is
// full. Main-loop thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/types.h"
#include "plccom/plc_device.h"
#include "scan/scan_data_logging.h"

int Make_Scantable_Loging_Memarea_Control_Device(PLC_DEVICE device);
int Make_Scantable_Loging_High_Start(int no_logging_group, PLC_DEVICE device, uint8_t Trigger_Condition);
int Make_Scantable_Loging_Datarecoad_End(int no_logging_group, PLC_DEVICE device, uint8_t Trigger_Condition);
int Make_Scantable_Loging_SD_Save(int no_logging_group, PLC_DEVICE device, uint8_t Trigger_Condition);
// The notice entry; *entry (when given) receives its address, null when it
// did not fit.
int Make_Scantable_Loging_Sampling_Comp_Notice(int no_logging_group, uchar** entry = nullptr);
// The condition entry linked to the notice entry at samp_comp_notice_addr.
int Make_Scantable_Loging_Sampling_Condition(int no_logging_group, uchar* samp_comp_notice_addr);
// Declared with the configuration's builders (compiler/scantable_build.h):
// int Make_Scantable_Stop_Write_SD();
