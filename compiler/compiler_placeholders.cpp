// PLACEHOLDERS: stand-ins for objects of the screen and data compiler that
// are not built yet. Each is removed when the real object lands.
#include "compiler/scantable_build.h"
#include "kernel/screen_links.h"

// PLACEHOLDERS of the compiler's start-up builders; they do nothing and go
// away when the real code lands.
STATUS init_custom_parts_module() { return OK; }
STATUS init_file_data() { return OK; }

// PLACEHOLDERS: no screen has attribute-replacement entries.
BOOL is_change_replace() { return FALSE; }
STATUS clear_Flag_Attrchange() { return OK; }
// PLACEHOLDERS of the watch entry builders of the configuration: no entry
// is appended.
int Make_Scantable_Backlight() { return 0; }
int Make_Scantable_Clock_Referencedevice() { return 0; }
int Make_Scantable_Recipe() { return 0; }
int Make_Scantable_Soundplay_Refdev() { return 0; }
int Make_Scantable_Soundplay_Exec() { return 0; }
int Make_Scantable_Clock_RenewSystime_Output() { return 0; }
int Make_Scantable_Stop_Write_SD() { return 0; }
int Make_Scantable_Plcfile() { return 0; }

// PLACEHOLDERS of the write-device and flowing-display compilers the
// screen load calls: the files compile to nothing.
#include "compiler/flowingdata_to_scantable.h"
#include "compiler/writedevice_to_scantable.h"
#include "kernel/machine_info.h"

int WritedeviceToScantable(BYTE*, int, int, int) { return 0; }
int FlowingdataToScantable(BYTE*, int) {
    machine_info.flow_lang_changing = FALSE;
    return 0;
}
