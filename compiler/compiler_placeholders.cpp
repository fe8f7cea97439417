// PLACEHOLDERS: stand-ins for objects of the screen and data compiler that
// are not built yet. Each is removed when the real object lands.
#include "kernel/screen_links.h"
#include "compiler/analysis_screendata.h"
#include "compiler/make_scantable_data_main.h"
#include "compiler/screendata_to_scantable.h"

int is_version_NG;
int16_t No_Datapart_UseIndexRef = 0;
// PLACEHOLDERS of the screen and data compiler's start-up builders; they do
// nothing and go away when the real code lands.
#include "compiler/scantable_build.h"

STATUS init_custom_parts_module() { return OK; }
STATUS init_file_data() { return OK; }

// PLACEHOLDERS of the screen-record decoder the pop-up messages call: no
// record is decoded and nothing is drawn.
uchar compress_mode = 0;
uchar* SearchAddressBasebit(uchar*, COLOR_FACT*, uchar** partbit_head_addr, int* basebit_bank_index,
                            int* partbit_bank_index) {
    *partbit_head_addr = nullptr;
    *basebit_bank_index = 0;
    *partbit_bank_index = 0;
    return nullptr;
}
DWORD Analysis_BaseScreen(uchar*, BASESCREEN*, uchar*, int, BOOL, DWORD* byte_base) {
    *byte_base = 0;
    return 0;
}

// PLACEHOLDERS: no screen has attribute-replacement entries.
BOOL is_change_replace() { return FALSE; }
STATUS clear_Flag_Attrchange() { return OK; }
// PLACEHOLDERS of the compiler's work memory and the watch entry builders
// of the configuration: no entry is appended.
MEM_MNG Analysis_data_work = {};
int Make_Scantable_Backlight() { return 0; }
int Make_Scantable_Clock_Referencedevice() { return 0; }
int Make_Scantable_Recipe() { return 0; }
int Make_Scantable_Soundplay_Refdev() { return 0; }
int Make_Scantable_Soundplay_Exec() { return 0; }
int Make_Scantable_Clock_RenewSystime_Output() { return 0; }
int Make_Scantable_Stop_Write_SD() { return 0; }
int Make_Scantable_Plcfile() { return 0; }

// PLACEHOLDERS of the compilers the screen load calls: a screen compiles to
// no entries (only the screen segment's end mark), the write-device and
// flowing-display files to nothing.
#include "compiler/flowingdata_to_scantable.h"
#include "compiler/writedevice_to_scantable.h"
#include "kernel/machine_info.h"
#include "scan/scanning.h"

int ScreendataToScantable(uchar*) {
    set_screen_scantable_eot(get_screen_scantable());
    return 0;
}
int WritedeviceToScantable(BYTE*, int, int, int) { return 0; }
int FlowingdataToScantable(BYTE*, int) {
    machine_info.flow_lang_changing = FALSE;
    return 0;
}
