// The machine configuration of the end-to-end history tests, which the
// line-graph and data-logging end-to-end tests reuse: ZB unit 1 (the head
// of zb_panelapp.h), an alarm group and two line groups with their control
// devices, all in the PLC's D words and R relays. Block offsets are those
// the history area gives these groups, from MRAM 8645 on.
#pragma once

#include <cstdint>
#include <vector>

#include "config/config_file.h"
#include "support/zb_panelapp.h"

namespace histcfg {

constexpr int MRAM_HISTORY = 8645;

// Block offsets: alarm group 0 (16 + 4 x 10), line group 0 (16 + 5 x 2 x 2),
// line group 1 (16 + 3 x 1 x 4); whatever follows starts at END.
constexpr int ALARM0 = 0;
constexpr int LINE0 = 56;
constexpr int LINE1 = 92;
constexpr int END = 120;

// PLC devices (ZB, unit 1): D words and relay R bits.
constexpr uint8_t D_WORD = 0x26;
constexpr uint8_t R_BIT = 0x02;
constexpr uint32_t ALARM_BITS = 200;   // D200-D201, 20 bits
constexpr uint32_t ALARM_CTRL = 300;   // D300-D301
constexpr uint32_t LINE_CTRL = 310;    // D310-D311
constexpr uint32_t LINE0_WORDS = 400;  // D400-D401, two 16-bit channels
constexpr uint32_t LINE1_WORDS = 410;  // D410-D411, one 32-bit channel
constexpr uint32_t LINE1_TRIGGER = 5;  // R5

inline std::vector<uint8_t> history_config() {
    ConfigFile f;
    zb_config_head(f);
    // Alarm history: control device, group 0 of 20 bits, level 1 (alarm
    // while on), triggered and recovered kept, 4 slots.
    f.u32(0).u8(0x81).dev(zb_unit1(D_WORD, ALARM_CTRL));
    f.name("alarms").dev(zb_unit1(D_WORD, ALARM_BITS)).u16(20).u8(1).u8(0x03).dev(zb_unit1(D_WORD, 0)).u16(4);
    // Line history: control device; group 0 "timer" every second, two
    // unsigned 16-bit channels, 5 slots; group 1 "trigger" on R5 turning
    // on, one unsigned 32-bit channel, 3 slots.
    f.u32(0).u8(0x83).dev(zb_unit1(D_WORD, LINE_CTRL));
    f.name("timer").u8(0).u8(2).dev(zb_unit1(D_WORD, LINE0_WORDS)).u8(1).u8(0).u16(1).dev(zb_unit1(D_WORD, 0)).u16(5);
    f.name("trigger").u8(0).u8(1).dev(zb_unit1(D_WORD, LINE1_WORDS)).u8(129).u8(1).dev(zb_unit1(R_BIT, LINE1_TRIGGER));
    f.dev(zb_unit1(D_WORD, 0)).u16(3);
    f.end();
    return f.finish();
}

}  // namespace histcfg
