// PLACEHOLDERS of the part decoders and entry builders of later work, kept
// apart from compiler_placeholders.cpp so that the compiler's tests can
// stand in for them with recording fakes. Each decoder consumes its record
// by the length its head states (5 + N bytes, checked against the end of
// the file) and decodes nothing; each builder appends nothing; the
// communication-error checks keep every part. Each goes when the real one
// lands.
#include "compiler/analysis_reader.h"
#include "compiler/analysis_data.h"
#include "compiler/clock_bargraph.h"
#include "compiler/custom_switch.h"
#include "compiler/plc_com_error.h"
#include "compiler/screendata_to_scantable.h"
#include "compiler/self_built_parts.h"
#include "kernel/endian.h"

namespace {
// The whole record, 0 when it passes the end of the file.
uint32_t whole_record(const uchar* format, uint32_t* body) {
    const uint64_t bytes = PART_HEAD_BYTES + uint64_t(get_be32(format + 1));
    if (!check_analysis_read(format, bytes)) return 0;
    if (body != nullptr) *body = get_be32(format + 1);
    return uint32_t(bytes);
}
}  // namespace

int Analysis_clock(uchar* format, LEN_ANALYSIS* length, CUSTOM_CLOCK*) {
    length->custom_clock = whole_record(format, nullptr);
    return 0;
}
int Analysis_circle_bargraph(uchar* format, LEN_ANALYSIS* length, CUSTOM_BARGRAPH*) {
    length->custom_bargraph = whole_record(format, nullptr);
    return 0;
}
int Make_Scantable_Clock(CUSTOM_CLOCK*) { return 0; }
int Make_Scantable_Bargraph(CUSTOM_BARGRAPH*, BASESCREEN*) { return 0; }

int Analysis_linegraph(uchar* format, LEN_ANALYSIS* length, uint32_t* len_part, BASESCREEN*, PARTBITADDRESS*,
                       uint8_t* flag_maketable) {
    length->custom_linegraph = whole_record(format, len_part);
    *flag_maketable = 1;
    return 0;
}
int Analysis_keyboard(uchar* format, LEN_ANALYSIS* length, BASESCREEN*, CUSTOM_SWITCH*, uint32_t* len_part,
                      PARTBITADDRESS*, uint8_t* flag_maketable) {
    length->keyboard = whole_record(format, len_part);
    *flag_maketable = 1;
    return 0;
}
int Analysis_alarm_list(uchar* format, LEN_ANALYSIS* length, uint32_t* len_part, BASESCREEN*, PARTBITADDRESS*,
                        uint8_t*, uint8_t*, uint8_t* flag_maketable) {
    length->alarm_list = whole_record(format, len_part);
    *flag_maketable = 1;
    return 0;
}

int check_com_error_lamp(const CUSTOM_LAMP_MESSAGE*) { return 0; }
int check_com_error_switch(const CUSTOM_SWITCH*) { return 0; }
int check_com_error_data(const CUSTOM_DATA*) { return 0; }
int check_com_error_bargraph(const CUSTOM_BARGRAPH*) { return 0; }
int check_com_error_clock(const CUSTOM_CLOCK*) { return 0; }
