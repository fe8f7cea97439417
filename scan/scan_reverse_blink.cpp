// Runtime of reversal chains and of the reverse and blink timer entry.
#include "scan/scan_reverse_blink.h"

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "scan/compare_condition.h"
#include "scan/reverse_blink.h"
#include "scan/scan_effect_condition.h"

namespace {

// The compare entries of both families: kind 2 only reports; the others end
// themselves and write their result byte into the governed entry.
STATUS run_reverse_compare(uchar* entry, int kind, bool negated) {
    const uint8_t code = entry[offsetof(EFFECT_CONDITION_COMPARE, Compare_Code)];
    const uint32_t target = get_le32(entry + offsetof(EFFECT_CONDITION_COMPARE, Value_Reference_Device));
    const uint32_t val1 = get_le32(entry + offsetof(EFFECT_CONDITION_COMPARE, Value_Compare_01));
    const uint32_t val2 = get_le32(entry + offsetof(EFFECT_CONDITION_COMPARE, Value_Compare_02));
    // Kind 2 leaves before the entry is ended, so the entry stays active and the governed entry is
    // neither written nor switched on. The negation is not looked at, so the 02 and not02 handlers
    // act alike.
    if (kind == 2) {
        comp_condition_02(target);
        return OK;
    }
    // The walk leaves the active bit alone for an entry that runs on its own event bit, so the
    // entry ends itself here. It then rests until something switches it on again.
    clear_scan_active(entry);
    // The comparison with FALSE makes a plain bool of the answer, and the inequality with negated
    // then works as an exclusive or. A condition that fails in the not-family gives false != true,
    // so holds is true and Materialized_Inf is chosen.
    const bool holds = (comp_condition_kind(kind, code, target, val1, val2) != FALSE) != negated;
    const uint8_t result = entry[holds ? offsetof(EFFECT_CONDITION_COMPARE, Materialized_Inf)
                                       : offsetof(EFFECT_CONDITION_COMPARE, Un_Materialized_Inf)];
    uchar* governed = get_link_entry(entry, offsetof(EFFECT_CONDITION_COMPARE, Address_Table));
    // A non-zero is_next_onoff still gets the result byte written below, but the governed entry
    // keeps its present active state. A governed entry that lies further on in the table and is
    // switched on here can run in the same walk.
    if (entry[offsetof(EFFECT_CONDITION_COMPARE, is_next_onoff)] == 0) set_scan_active(governed);
    // Address_Write is a byte offset from the start of the governed entry and is not checked here.
    // It must name a one-byte field inside that entry, or the write damages the table.
    governed[entry[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)]] = result;
    return OK;
}

}  // namespace

STATUS check_reverse_value(uchar* entry) { return check_effect_value(entry); }

// Handlers receive nothing but the entry's address, so the compare kind is fixed by the function
// code through one wrapper per kind. The code is 0x60 plus the kind: 0x6A runs reverse_compare_0A,
// which passes 10.
STATUS reverse_compare_00(uchar* entry) { return run_reverse_compare(entry, 0, false); }
STATUS reverse_compare_01(uchar* entry) { return run_reverse_compare(entry, 1, false); }
STATUS reverse_compare_02(uchar* entry) { return run_reverse_compare(entry, 2, false); }
STATUS reverse_compare_03(uchar* entry) { return run_reverse_compare(entry, 3, false); }
STATUS reverse_compare_04(uchar* entry) { return run_reverse_compare(entry, 4, false); }
STATUS reverse_compare_05(uchar* entry) { return run_reverse_compare(entry, 5, false); }
STATUS reverse_compare_06(uchar* entry) { return run_reverse_compare(entry, 6, false); }
STATUS reverse_compare_07(uchar* entry) { return run_reverse_compare(entry, 7, false); }
STATUS reverse_compare_08(uchar* entry) { return run_reverse_compare(entry, 8, false); }
STATUS reverse_compare_09(uchar* entry) { return run_reverse_compare(entry, 9, false); }
STATUS reverse_compare_0A(uchar* entry) { return run_reverse_compare(entry, 10, false); }
STATUS reverse_compare_0B(uchar* entry) { return run_reverse_compare(entry, 11, false); }
STATUS reverse_compare_0C(uchar* entry) { return run_reverse_compare(entry, 12, false); }
// The same kinds with the result inverted, counted from 0x6D: 0x79 is 0x6D + 12 and runs
// reverse_compare_not0C.
STATUS reverse_compare_not00(uchar* entry) { return run_reverse_compare(entry, 0, true); }
STATUS reverse_compare_not01(uchar* entry) { return run_reverse_compare(entry, 1, true); }
STATUS reverse_compare_not02(uchar* entry) { return run_reverse_compare(entry, 2, true); }
STATUS reverse_compare_not03(uchar* entry) { return run_reverse_compare(entry, 3, true); }
STATUS reverse_compare_not04(uchar* entry) { return run_reverse_compare(entry, 4, true); }
STATUS reverse_compare_not05(uchar* entry) { return run_reverse_compare(entry, 5, true); }
STATUS reverse_compare_not06(uchar* entry) { return run_reverse_compare(entry, 6, true); }
STATUS reverse_compare_not07(uchar* entry) { return run_reverse_compare(entry, 7, true); }
STATUS reverse_compare_not08(uchar* entry) { return run_reverse_compare(entry, 8, true); }
STATUS reverse_compare_not09(uchar* entry) { return run_reverse_compare(entry, 9, true); }
STATUS reverse_compare_not0A(uchar* entry) { return run_reverse_compare(entry, 10, true); }
STATUS reverse_compare_not0B(uchar* entry) { return run_reverse_compare(entry, 11, true); }
STATUS reverse_compare_not0C(uchar* entry) { return run_reverse_compare(entry, 12, true); }

// The entry does not end itself, so it keeps following the blink phase for as long as it is
// active.
STATUS operate_reverse_blink(uchar* entry) {
    // A bar graph or data display of a kind the builder has no link for
    // leaves the link 0: nothing to drive.
    if (get_le32(entry + offsetof(REVERSE_CONTROL, Address_Table)) == 0) return OK;
    const uint8_t state = get_blink_draw_status(entry[offsetof(REVERSE_CONTROL, code_discernment)], curr_screen.blink_on);
    uchar* drawing = get_link_entry(entry, offsetof(REVERSE_CONTROL, Address_Table));
    // The drawing entry is switched on even when the state equals the one written last time, as
    // the old byte is not compared.
    set_scan_active(drawing);
    drawing[entry[offsetof(REVERSE_CONTROL, Address_Write)]] = state;
    return OK;
}
