/*
 * Logs each compile request in compiler_fakes, then edits the scan table through the shared cursor
 * NexttableAddress. The cursor must be set to the segment's place before entries are appended, and
 * the end mark goes on last, where the cursor then stands.
 */
#include "scansupport/compiler_fakes.h"

#include "compiler/analysis_recipe.h"
#include "compiler/flowingdata_to_scantable.h"
#include "compiler/screendata_to_scantable.h"
#include "compiler/writedevice_to_scantable.h"
#include "kernel/machine_info.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "store/machine_config.h"
#include "scansupport/scan_entries.h"

CompilerFakes compiler_fakes;

void reset_compiler_fakes() { compiler_fakes = CompilerFakes{}; }

// The scan suites draw in landscape (the compiler suite's service fakes
// switch the orientation).
BOOL is_vertical() { return FALSE; }

int ScreendataToScantable(uchar* PartAddress) {
    compiler_fakes.screens.push_back(PartAddress);
    NexttableAddress = get_screen_scantable();
    // The hook is empty after a reset; the end mark then lands at the segment's very start,
    // leaving a screen without entries.
    if (compiler_fakes.build_screen) compiler_fakes.build_screen();
    set_screen_scantable_eot(NexttableAddress);
    return compiler_fakes.screen_result;
}

int WritedeviceToScantable(BYTE*, int No_Screen, int wherecall, int make_table) {
    compiler_fakes.wrdev.push_back({No_Screen, wherecall, make_table});
    // Any value other than 1 only logs the call and leaves table and cursor untouched.
    if (make_table == 1) {
        NexttableAddress = get_screen_scantable();
        EntryImage(SCAN_CHANGE_DEVICE, 0, FAKE_WRDEV_ROW_FUNC).u16(static_cast<uint16_t>(No_Screen)).append();
        set_global2_scantable_eot(NexttableAddress);
    }
    return 0;
}

int FlowingdataToScantable(BYTE*, int call_status) {
    compiler_fakes.flowing.push_back(call_status);
    // Cleared on every call, whatever call_status is, so the language change counts as handled.
    machine_info.flow_lang_changing = FALSE;
    return 0;
}

// No screen password is stored: every text is refused.
STATUS check_input_password(const char*) { return NG; }
