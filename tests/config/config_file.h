// Builds machine-configuration files byte by byte from the file format for
// the model this test program is built for (the writer itself is
// config_writer.h, which host tools share).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "config/config_writer.h"
#include "kernel/model.h"

constexpr bool kOldForm = PANEL_MODEL == MODEL_QV350;
constexpr int kDevBytes = kOldForm ? 7 : 8;

class ConfigFile : public ConfigWriter<ConfigFile> {
public:
    ConfigFile() : ConfigWriter(kOldForm) {}
};

// Body bytes of a device reference in file form, for section bodies.
inline std::vector<uint8_t> dev_bytes(const FileDev& d) {
    ConfigFile f;
    f.dev(d);
    return f.bytes;
}

inline std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The head groups, each in its smallest form unless a test writes its own.
namespace head {

constexpr uint8_t kTypePlc = 6;

// type_plc, type_hmx (and on QV310/QV320 nothing more for a single model).
inline void plc(ConfigFile& f, unsigned type_plc = kTypePlc, unsigned type_hmx = model::zef_code) {
    f.u8(type_plc).u8(type_hmx);
}

// Connection modes, basic-communication areas, COM and tool port blocks.
inline void ports(ConfigFile& f) {
    f.raw({0x10, 0xAA, 0x11, 0xBB});
    f.dev({0, 0, 1, 0x26, 100});    // word area
    f.dev({0, 0, 1, 0x22, 200});    // bit area
    f.raw({1, 2, 10, 0x81, 5, 3, 4, 2, 9});
    f.raw({3, 4, 7, 0x82, 6, 1, 2, 1, 8});
}

// Panel Ethernet block with method 0 (QV310/QV320 only).
inline void ether(ConfigFile& f) {
    if (kOldForm) {
        return;
    }
    f.u8(0).u8(0).u32(0xC0A8010A).u32(0xFFFFFF00).u32(0xC0A80101).u16(9094).u32(0);
    f.raw({3, 4, 2}).fill(8, 0);
}

// Start-up screen to line history, all optional parts absent; the
// start-up screen and its delay as given.
inline void rest(ConfigFile& f, uint16_t screen_no = 12, uint8_t delay = 3) {
    f.u16(screen_no).u8(delay);  // screen_no, delaytime_starting
    f.u16(0);               // byte_group: no paging
    f.u8(0x01);             // setting: no language device
    f.u8(5).u8(0);          // control_backlight, reserved
    f.u8(1);                // kind_clock: own clock
    f.u8(0);                // output_clock: none
    f.u8(0);                // judge_internal_device
    f.u8(0);                // judge_maintenance_plc
    f.u8(0);                // controll_recipe
    f.u32(0).u8(0);         // alarm history: none
    f.u32(0).u8(0);         // line history: none
}

// The whole smallest head.
inline ConfigFile minimal(unsigned version = 0x0309) {
    ConfigFile f;
    f.start(version);
    plc(f);
    ports(f);
    ether(f);
    rest(f);
    return f;
}

}  // namespace head
