// PLACEHOLDERS: stand-ins for objects of the screen and data compiler that
// are not built yet. Each is removed when the real object lands.
#include "compiler/scantable_build.h"
#include "kernel/screen_links.h"

// PLACEHOLDERS of the watch entry builders of the configuration: no entry
// is appended.
int Make_Scantable_Clock_Referencedevice() { return 0; }
int Make_Scantable_Soundplay_Refdev() { return 0; }
int Make_Scantable_Soundplay_Exec() { return 0; }
int Make_Scantable_Recipe() { return 0; }
int Make_Scantable_Clock_RenewSystime_Output() { return 0; }
int Make_Scantable_Recipe() { return 0; }
int Make_Scantable_Soundplay_Refdev() { return 0; }
int Make_Scantable_Soundplay_Exec() { return 0; }
int Make_Scantable_Stop_Write_SD() { return 0; }
int Make_Scantable_Plcfile() { return 0; }
