/*
 * These fakes take the place of the part decoders and builders and drive them from one shared
 * object, part_fakes. A test queues settings by part code, runs the compile, then reads back the
 * recorded calls. Each decoder pops its setting through take(), which also yields the stated body
 * length and the consumed count, and then logs its name. Builders log first and then append one
 * plain entry to the scan table. reset_part_fakes() has to run between tests, since queues, calls
 * and counts otherwise carry over.
 */
#include "part_fakes.h"

#include "compiler/analysis_data.h"
#include "compiler/analysis_reader.h"
#include "compiler/clock_bargraph.h"
#include "compiler/custom_lamp_message.h"
#include "compiler/custom_switch.h"
#include "compiler/make_scantable_data_main.h"
#include "compiler/plc_com_error.h"
#include "compiler/screendata_to_scantable.h"
#include "compiler/self_built_parts.h"
#include "kernel/endian.h"
#include "scan/scan_table.h"
#include "scansupport/scan_entries.h"

PartFakes part_fakes;

// Replacing the whole object drops leftover queued settings too; one left behind would be taken by
// the next test's first part of that code.
void reset_part_fakes() { part_fakes = PartFakes{}; }

std::vector<std::string> PartFakes::names() const {
    std::vector<std::string> out;
    for (const PartCall& c : calls) out.push_back(c.name);
    return out;
}

namespace {

template <typename T>
void check_aligned(const T* p) {
    // The boundary is that of the pointed-to type. A miss is only counted here, so a test has to
    // check the misaligned count itself.
    if (reinterpret_cast<uintptr_t>(p) % alignof(T) != 0) ++part_fakes.misaligned;
}

// The counters are copied at the moment of the call, so a decoder's entry shows them as the part
// before it left them.
void record(const std::string& name) { part_fakes.calls.push_back({name, counter_analysis_part, cnt_custom_part, analysing_menu}); }

// The setting for this record's code; the consumed count checked against
// the file's end as a real decoder's reads would be.
DecodedPart take(const uchar* format, uint32_t* consumed, uint32_t* body) {
    DecodedPart d;
    // A code without settings gets an empty queue here and falls through to the default
    // DecodedPart.
    auto& q = part_fakes.next[format[0]];
    if (!q.empty()) {
        d = q.front();
        q.pop_front();
    }
    *body = get_be32(format + 1);
    // Added in 64 bits, because a stated length near 0xFFFFFFFF would wrap in 32 bits and look
    // like a short record. A 9-byte part states 4, giving 5 + 4 = 9.
    const uint64_t whole = PART_HEAD_BYTES + uint64_t(*body);
    // A queued count wins over the whole length: with consumed = 5, a lamp stating 25 reports 5 of
    // its 30 bytes. If check_analysis_read() refuses the count, the caller sees 0.
    const uint64_t n = d.consumed != 0 ? d.consumed : whole;
    *consumed = check_analysis_read(format, n) ? uint32_t(n) : 0;
    return d;
}

// The kind is not always the part code: Make_Scantable_Switch passes 98 for every switch it
// builds.
void build(int kind, const char* name) {
    record(name);
    append_plain_entry(0, 0, uint16_t(BUILT_FUNC + kind));
}

}  // namespace

int Analysis_custom_lamp_message(uchar* format, LEN_ANALYSIS* length, CUSTOM_LAMP_MESSAGE* stdata) {
    check_aligned(stdata);
    check_aligned(length);
    uint32_t body;
    const DecodedPart d = take(format, &length->custom_lamp_message, &body);
    stdata->security_info.level_security_display = d.level;
    stdata->replace_condition.number_of_replace = d.replace;
    record("Analysis_custom_lamp_message");
    return 0;
}
int Make_Scantable_Custom_Display(CUSTOM_LAMP_MESSAGE*, BASESCREEN*, PARTBITADDRESS*) {
    build(32, "Make_Scantable_Custom_Display");
    return 0;
}

int Analysis_custom_switch(uchar* format, LEN_ANALYSIS* length, CUSTOM_SWITCH* stdata) {
    check_aligned(stdata);
    check_aligned(length);
    uint32_t body;
    const DecodedPart d = take(format, &length->custom_switch, &body);
    stdata->security_info.level_security_display = d.level;
    stdata->replace_condition.number_of_replace = d.replace;
    record("Analysis_custom_switch");
    return 0;
}
int Make_Scantable_Switch(CUSTOM_SWITCH*, BASESCREEN*, PARTBITADDRESS*) {
    build(98, "Make_Scantable_Switch");
    return 0;
}

int Analysis_data(uchar* format, LEN_ANALYSIS* length, CUSTOM_DATA* stdata, int16_t) {
    check_aligned(stdata);
    check_aligned(length);
    uint32_t body;
    const DecodedPart d = take(format, &length->partdata, &body);
    stdata->security_info.level_security_display = d.level;
    record("Analysis_data");
    return 0;
}
int Make_Scantable_Data_Main(CUSTOM_DATA*, CUSTOM_DATA*, BASESCREEN*) {
    build(33, "Make_Scantable_Data_Main");
    return 0;
}

int Analysis_clock(uchar* format, LEN_ANALYSIS* length, CUSTOM_CLOCK* stdata) {
    check_aligned(stdata);
    check_aligned(length);
    uint32_t body;
    const DecodedPart d = take(format, &length->custom_clock, &body);
    stdata->security_info.level_security_display = d.level;
    record("Analysis_clock");
    return 0;
}
int Analysis_circle_bargraph(uchar* format, LEN_ANALYSIS* length, CUSTOM_BARGRAPH* stdata) {
    check_aligned(stdata);
    check_aligned(length);
    uint32_t body;
    const DecodedPart d = take(format, &length->custom_bargraph, &body);
    stdata->security_info.level_security_display = d.level;
    record("Analysis_circle_bargraph");
    return 0;
}
int Make_Scantable_Clock(CUSTOM_CLOCK*) {
    build(39, "Make_Scantable_Clock");
    return 0;
}
int Make_Scantable_Bargraph(CUSTOM_BARGRAPH*, BASESCREEN*) {
    build(37, "Make_Scantable_Bargraph");
    return 0;
}

namespace {
// A part that builds its entries while decoding.
void self_built(const uchar* format, uint32_t* consumed, uint32_t* len_part, uint8_t* flag_maketable,
                const char* name, DecodedPart* out = nullptr) {
    const DecodedPart d = take(format, consumed, len_part);
    // The entry is appended even when the consumed count came out as 0 or keep is 0, so discarding
    // it is left to the caller.
    if (d.make_entry) append_plain_entry(0, 0, format[0]);
    *flag_maketable = d.keep;
    if (out != nullptr) *out = d;
    record(name);
}
}  // namespace

int Analysis_linegraph(uchar* format, LEN_ANALYSIS* length, uint32_t* len_part, BASESCREEN*, PARTBITADDRESS*,
                       uint8_t* flag_maketable) {
    self_built(format, &length->custom_linegraph, len_part, flag_maketable, "Analysis_linegraph");
    return 0;
}
int Analysis_keyboard(uchar* format, LEN_ANALYSIS* length, BASESCREEN*, CUSTOM_SWITCH*, uint32_t* len_part,
                      PARTBITADDRESS*, uint8_t* flag_maketable) {
    self_built(format, &length->keyboard, len_part, flag_maketable, "Analysis_keyboard");
    return 0;
}
int Analysis_alarm_list(uchar* format, LEN_ANALYSIS* length, uint32_t* len_part, BASESCREEN*, PARTBITADDRESS*,
                        uint8_t* display_mode, uint8_t* no_group, uint8_t* flag_maketable) {
    DecodedPart d;
    self_built(format, &length->alarm_list, len_part, flag_maketable, "Analysis_alarm_list", &d);
    // Just one of the two outputs is written; the other keeps the value the caller gave it.
    if (d.occurring)
        *display_mode = 1;
    else
        *no_group = d.group;
    return 0;
}

// One result serves all five checks, so a test filters every kind of part or none.
int check_com_error_lamp(const CUSTOM_LAMP_MESSAGE*) { return part_fakes.com_error_result; }
int check_com_error_switch(const CUSTOM_SWITCH*) { return part_fakes.com_error_result; }
int check_com_error_data(const CUSTOM_DATA*) { return part_fakes.com_error_result; }
int check_com_error_bargraph(const CUSTOM_BARGRAPH*) { return part_fakes.com_error_result; }
int check_com_error_clock(const CUSTOM_CLOCK*) { return part_fakes.com_error_result; }
