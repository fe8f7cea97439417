// Screen and data compiler: start-up builders of the scan table.
#pragma once

#include "kernel/mmap.h"
#include "kernel/types.h"
// The append cursor NexttableAddress, its start-up setting
// init_global_scantable and the append routine every builder uses.
#include "scan/scan_table.h"

STATUS init_custom_parts_module();
// Compiles the stored flowing-message and write-device files.
STATUS init_file_data();

// Bump allocator of the analysis work memory shared by the decoders and
// entry builders.
extern MEM_MNG Analysis_data_work;

// Entry builders of the configuration's watch entries (each appends at
// NexttableAddress; 0).
extern "C" int Make_Scantable_Backlight();                 // 7 bytes, ends the segment behind it
extern "C" int Make_Scantable_Clock_Referencedevice();     // 20 bytes
extern "C" int Make_Scantable_Recipe();                    // 28 bytes
extern "C" int Make_Scantable_Soundplay_Refdev();          // 22 bytes
extern "C" int Make_Scantable_Soundplay_Exec();            // 11 bytes, ends the segment behind it
extern "C" int Make_Scantable_Clock_RenewSystime_Output(); // 20 bytes
extern "C" int Make_Scantable_Stop_Write_SD();             // 15 bytes
extern "C" int Make_Scantable_Plcfile();                   // 28 bytes
