// Reversal chains (reverse, blink and show conditions, line-graph lines)
// and the reverse and blink timer entries.
#include <array>

#include "compiler/condition_chain.h"
#include "compiler/make_scantable_condition.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/model.h"
#include "scan/compare_condition.h"
#include "scan/scan_common.h"

namespace {

// The data-group change entry of a data display (function 0x3C): switches
// the entry behind it on or off when an input of the part starts or ends.
typedef struct _DATA_CHANGEGROUP_IMAGE {
    SCAN_HEADER Scan_Header;  // 14, 0xC0
    uint16_t No_DataPart;
    uint8_t Process;          // 0 a display entry, 1 an input entry
    int32_t Address_Table;    // the entry behind
    uint8_t Address_Write;    // 0
} PACKED DATA_CHANGEGROUP_IMAGE;
// This size is added to link distances below, so a change in packing would make compare entries
// and reverse controls point into the wrong bytes.
static_assert(sizeof(DATA_CHANGEGROUP_IMAGE) == 14);
constexpr uint16_t FUNC_DATA_CHANGEGROUP = 0x3C;

// The link is read after the append and so names whatever is appended next. Callers must add the
// governed entry straight away. The part number comes from the global No_Datapart, which must
// already be that of the current part.
bool append_changegroup(uint8_t process) {
    DATA_CHANGEGROUP_IMAGE g{};
    g.Scan_Header = SCAN_HEADER{int16_t(sizeof g), SCAN_ACTIVE | SCAN_INPUT_KEYBOARD, 0, FUNC_DATA_CHANGEGROUP};
    g.No_DataPart = No_Datapart;
    g.Process = process;
    uchar* at = append_scantable_entry(&g, sizeof g);
    if (at == nullptr) return false;
    put_le32(at + offsetof(DATA_CHANGEGROUP_IMAGE, Address_Table), uint32_t(scantable_link(NexttableAddress)));
    return true;
}

// Offsets of the fields a reversal compare entry writes.
constexpr uint8_t WRITE_DISPON_OFF = offsetof(LAMP_MESSAGE_DRAWINGTASK, Dispon_off);
constexpr uint8_t WRITE_REVERSE_CODE = offsetof(REVERSE_CONTROL, code_discernment);
constexpr uint8_t WRITE_LINE_CODE = offsetof(REVERSE_SET, code_discernment);

// Drawing-entry fields the reverse control drives, by part.
constexpr uint8_t LAMP_REVERSE = offsetof(LAMP_MESSAGE_DRAWINGTASK, Reverse);
// These offsets are plain numbers, not offsetof, so the compiler will not notice when a drawing
// entry's layout changes; they have to be adjusted by hand.
constexpr uint8_t SWITCH_ATTRIBUTE_REVERSAL = 23;  // Status_Reversal of the drawing entry
constexpr uint8_t CLOCK_ATTRIBUTE_REVERSAL = 34;
constexpr uint8_t BARGRAPH_ATTRIBUTE_REVERSAL = 74;
constexpr uint8_t DATA_MONI_ATTRIBUTE_REVERSAL = 80;
constexpr uint8_t DATA_INPUT_ATTRIBUTE_REVERSAL = 40;
// Entries of those parts between the reverse control and their drawing
// entry, as their builders lay them out (a device reference is a byte
// shorter on QV350).
constexpr int DEV_SHORT = PANEL_MODEL == MODEL_QV350 ? 1 : 0;

}  // namespace

// A fetcher starts inactive only when it belongs to a data group and its reference device is not
// valid. It keeps SCAN_CHANGE_DEVICE in both cases, so only the active bit differs.
void Set_Scantable_Permission_RefDev(EFFECT_CONDITION_GETVALUE* get_value, uint8_t onoff, int ref_dev_valid) {
    const bool active = onoff == NO_DATA_GROUP || ref_dev_valid != 0;
    get_value->Scan_Header = SCAN_HEADER{int16_t(sizeof *get_value),
                                         uint8_t(active ? SCAN_ACTIVE | SCAN_CHANGE_DEVICE : SCAN_CHANGE_DEVICE), 0,
                                         FUNC_REVERSE_GETVALUE};
}

// Fills the link before the compare entry is appended, while NexttableAddress is still the place
// it will take. The distance therefore starts with the entry's own size, which leads to the entry
// right behind it. Call it directly before the append; any entry added in between would shift the
// target.
void set_control_reverse_next_addr(int Drawtype, uint8_t Normal_Code, uint8_t Condition_Code, uint8_t onoff,
                                   EFFECT_CONDITION_COMPARE* compare_addr) {
    constexpr long compare = sizeof(EFFECT_CONDITION_COMPARE);
    long ahead = compare;
    uint8_t write = 0;
    switch (Drawtype) {
    case DRAWTYPE_LAMP_SHOW:
        // The lamp's reference-device entry lies between the compare entry and the drawing entry,
        // so it is skipped.
        ahead = compare + long(sizeof(LAMP_MESSAGE_REFERENCE_DEVICE));
        write = WRITE_DISPON_OFF;
        break;
    case DRAWTYPE_LAMP_SHOW_NEXT:
        write = WRITE_DISPON_OFF;
        break;
    // Keeps the defaults: the entry right behind, write offset 0.
    case DRAWTYPE_DATA_SHOW:
        break;
    default:
        if (onoff != NO_DATA_GROUP) {
            // With a data group, a change-group entry comes before the reverse control, so the
            // link goes 14 bytes further to reach code_discernment.
            ahead = compare + long(sizeof(DATA_CHANGEGROUP_IMAGE));
            write = WRITE_REVERSE_CODE;
        } else {
            // Without a group the next entry is the target itself: a REVERSE_SET for a line, a
            // REVERSE_CONTROL otherwise.
            write = Drawtype == DRAWTYPE_LINE ? WRITE_LINE_CODE : WRITE_REVERSE_CODE;
        }
        break;
    }
    compare_addr->Address_Table = int32_t(scantable_link(NexttableAddress) + ahead);
    compare_addr->Address_Write = write;
    compare_addr->Materialized_Inf = Condition_Code;
    compare_addr->Un_Materialized_Inf = Normal_Code;
}

// Lays out a whole chain and returns its compare entry, or null as soon as one append fails. In a
// data group each fetcher gets its own change-group entry in front. A range with two operand
// devices thus gives three pairs of change group and fetcher, followed by the compare entry. The
// caller must then append the entries that Drawtype implies, because the link already counts on
// them.
uchar* Make_Scantable_Permission_Control_Reverse_(uint8_t code_compare, PLC_DEVICE dev, uint8_t Normal_Code,
                                                  uint8_t Condition_Code, PLC_DEVICE dev1, PLC_DEVICE dev2,
                                                  uint16_t dat1, uint16_t dat2, uint32_t ldat1, uint32_t ldat2,
                                                  uint8_t onoff, int Drawtype, int ref_dev_valid, int is_next_onoff,
                                                  uint8_t no_bit) {
    const bool is_32bit = (code_compare & COMPARE_32BIT) != 0;
    const CONDITION_CHAIN chain = make_condition_chain(code_compare, dev, dev1, dev2, is_32bit ? ldat1 : dat1,
                                                       is_32bit ? ldat2 : dat2, no_bit);
    std::array<uchar*, CHAIN_FETCH_MAX> fetchers{};
    for (int i = 0; i < chain.fetchers; ++i) {
        // Has to come immediately before its fetcher, since it links to the next entry appended.
        // NO_DATA_GROUP leaves it out.
        if (onoff != NO_DATA_GROUP && !append_changegroup(onoff)) return nullptr;
        // The attribute 0 is only provisional; the next call replaces the whole header.
        EFFECT_CONDITION_GETVALUE f = make_chain_fetcher(chain, i, FUNC_REVERSE_GETVALUE, 0);
        Set_Scantable_Permission_RefDev(&f, onoff, ref_dev_valid);
        fetchers[size_t(i)] = append_scantable_entry(&f, sizeof f);
        if (fetchers[size_t(i)] == nullptr) return nullptr;
    }
    EFFECT_CONDITION_COMPARE c = make_chain_compare(chain, code_compare, get_reverse_compare_func(code_compare));
    c.is_next_onoff = uint8_t(is_next_onoff);
    set_control_reverse_next_addr(Drawtype, Normal_Code, Condition_Code, onoff, &c);
    uchar* compare = append_scantable_entry(&c, sizeof c);
    if (compare == nullptr) return nullptr;
    link_chain_fetchers(fetchers.data(), chain.fetchers, compare);
    return compare;
}

// Passes both the 16-bit and the 32-bit constants; the 32-bit flag in the code decides later which
// pair is used.
uchar* Make_Scantable_Permission_Control_Reverse_(const COMMON_CONDITION* cond, uint8_t Normal_Code,
                                                  uint8_t Condition_Code, uint8_t onoff, int Drawtype,
                                                  int ref_dev_valid, int is_next_onoff) {
    return Make_Scantable_Permission_Control_Reverse_(
        cond->code_compare, cond->device_origin_compare.dev_plc, Normal_Code, Condition_Code,
        cond->device_point_compare.dev_plc, cond->device_point_compare2.dev_plc, cond->device_point_compare.value_word,
        cond->device_point_compare2.value_word, cond->device_point_compare.value_dword,
        cond->device_point_compare2.value_dword, onoff, Drawtype, ref_dev_valid, is_next_onoff,
        cond->device_origin_compare.no_bit);
}

// Appends the control that passes the reverse state to a drawing entry not yet in the table. The
// distance is worked out from code_analysis_part and type, so the caller must append exactly the
// entries counted here. Only DRAWTYPE_REVERSE makes the entry active; other draw types give an
// inactive cursor entry. The caller's record is cleared first and holds the finished values
// afterwards.
STATUS Make_Scantable_Control_Reverse(uint8_t code, uint8_t code_analysis_part, int type, int Drawtype,
                                      REVERSE_CONTROL* reverse_control) {
    REVERSE_CONTROL& r = *reverse_control;
    r = REVERSE_CONTROL{};
    r.Scan_Header = Drawtype == DRAWTYPE_REVERSE
                        ? SCAN_HEADER{int16_t(sizeof r), SCAN_ACTIVE | SCAN_TIMER, 0, FUNC_REVERSE_CONTROL}
                        : SCAN_HEADER{int16_t(sizeof r), SCAN_TIMER, 0, FUNC_INPUT_CURSOR};
    r.code_discernment = code;
    long ahead = 0;
    uint8_t write = 0;
    switch (code_analysis_part) {
    case REVERSE_PART_LAMP:
        ahead = long(sizeof r);  // the lamp builder re-points it at its drawing entry
        write = LAMP_REVERSE;
        break;
    case REVERSE_PART_SWITCH:
        ahead = long(sizeof r);
        write = SWITCH_ATTRIBUTE_REVERSAL;
        break;
    case REVERSE_PART_CLOCK:
        // Distances count from the start of this control, so they include its own size as well as
        // the entries in between.
        ahead = 27;
        write = CLOCK_ATTRIBUTE_REVERSAL;
        break;
    case REVERSE_PART_BARGRAPH:
        // Each step adds one 21-byte entry: 34, 55, 76. On QV350 every device reference saves a
        // byte, which gives 33, 53, 73. Other types leave the distance at 0 and so get no link.
        if (type == 0) ahead = 34 - DEV_SHORT;
        else if (type == 1 || type == 2) ahead = 55 - 2 * DEV_SHORT;
        else if (type == 3) ahead = 76 - 3 * DEV_SHORT;
        write = BARGRAPH_ATTRIBUTE_REVERSAL;
        break;
    case REVERSE_PART_DATA:
        // A display part has two device references in between, hence 44, or 42 on QV350. Input
        // types 1 to 4 use 44 on every model.
        if (type == 0) {
            ahead = 44 - 2 * DEV_SHORT;
            write = DATA_MONI_ATTRIBUTE_REVERSAL;
        } else if (type >= 1 && type <= 4) {
            ahead = 44;
            write = DATA_INPUT_ATTRIBUTE_REVERSAL;
        }
        // A reverse control of a data part has a change-group entry behind it, so 44 becomes 58.
        // Testing for 0 first keeps an unlisted type unlinked instead of giving it a distance of
        // 14.
        if (ahead != 0 && Drawtype == DRAWTYPE_REVERSE) ahead += long(sizeof(DATA_CHANGEGROUP_IMAGE));
        break;
    default:
        break;
    }
    // Link 0: nothing to drive (operate_reverse_blink leaves it alone).
    r.Address_Table = ahead != 0 ? int32_t(scantable_link(NexttableAddress) + ahead) : 0;
    r.Address_Write = write;
    return append_scantable_entry(&r, sizeof r) != nullptr ? OK : NG;
}

// Has no link to a drawing entry; part and line number name the target. For a line chain it must
// directly follow the DRAWTYPE_LINE compare entry, which writes into code_discernment at that
// place. The code given here is the starting value.
STATUS Make_Scantable_Set_Reverse(uint8_t code, uint8_t no_parts, uint8_t no_line) {
    REVERSE_SET s{};
    s.Scan_Header = SCAN_HEADER{int16_t(sizeof s), SCAN_ACTIVE | SCAN_TIMER, 0, FUNC_REVERSE_SET};
    s.No_Parts = no_parts;
    s.No_Line = no_line;
    s.code_discernment = code;
    return append_scantable_entry(&s, sizeof s) != nullptr ? OK : NG;
}
