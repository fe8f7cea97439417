// Recording stand-ins of the part decoders and builders that later work
// builds, for the driver's tests (the application links the placeholders
// of compiler/compiler_parts_placeholders.cpp instead).
//
// A decoder takes the next setting queued for its part code (or the
// default): the display security level and variant count it "decodes",
// the bytes it consumes (0: the record's whole stated length), and for
// the parts that append their own entries whether they made entries, keep
// them, and the alarm list's mode and group. Decoders of those parts
// append one plain entry (function code = part code) when asked to.
// Builders append one plain entry, function code BUILT_FUNC + the kind.
// Every call is recorded with the counters at that moment, and every
// record a decoder fills is checked to lie on its type's boundary.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "kernel/types.h"

struct DecodedPart {
    uint8_t level = 0;            // level_security_display
    uint16_t replace = 0;         // number_of_replace
    uint32_t consumed = 0;        // 0: 5 + the stated length
    bool make_entry = false;      // line graph, keyboard, alarm list: append one entry
    uint8_t keep = 1;             // flag_maketable
    bool occurring = false;       // alarm list of the alarms now occurring (display_mode 1)
    uint8_t group = 0;            // alarm list's group
};

struct PartCall {
    std::string name;
    uint16_t counter_analysis_part;
    uint16_t cnt_custom_part;
    uint8_t analysing_menu;
    bool operator==(const PartCall&) const = default;
};

struct PartFakes {
    std::map<uint8_t, std::deque<DecodedPart>> next;
    std::vector<PartCall> calls;
    // check_com_error_* answer this.
    int com_error_result = 0;
    // Records handed to a decoder off their type's boundary.
    int misaligned = 0;
    std::vector<std::string> names() const;
};

extern PartFakes part_fakes;
void reset_part_fakes();

inline constexpr uint16_t BUILT_FUNC = 0x700;
