// Builds machine-configuration files byte by byte from the file format: the
// 14-byte file header, the fixed head group by group and the coded sections.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel/model.h"

// A device reference as the file carries it. The 8-byte form is
// {slot, index, station, type, address big-endian}; the QV350 7-byte form is
// {port, unit, type, address big-endian} and takes `a` and `b` as port and
// unit (`c` is not written).
struct FileDev {
    uint8_t a = 0, b = 0, c = 0, type = 0;
    uint32_t addr = 0;
};

constexpr bool kOldForm = PANEL_MODEL == MODEL_QV350;
constexpr int kDevBytes = kOldForm ? 7 : 8;

class ConfigFile {
public:
    std::vector<uint8_t> bytes;

    ConfigFile& u8(unsigned v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    ConfigFile& u16(unsigned v) { return u8(v >> 8).u8(v); }
    ConfigFile& u24(uint32_t v) { return u8(v >> 16).u8(v >> 8).u8(v); }
    ConfigFile& u32(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
    ConfigFile& raw(std::initializer_list<uint8_t> v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
    ConfigFile& raw(const std::vector<uint8_t>& v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
    ConfigFile& fill(size_t n, uint8_t v) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
    ConfigFile& dev(const FileDev& d) {
        if (kOldForm) {
            return u8(d.a).u8(d.b).u8(d.type).u32(d.addr);
        }
        return u8(d.a).u8(d.b).u8(d.c).u8(d.type).u32(d.addr);
    }
    // A name field: length byte n = text + 1, one leading byte that is not
    // part of the name, then the text.
    ConfigFile& name(const std::string& text, uint8_t lead = '#') {
        u8(unsigned(text.size() + 1)).u8(lead);
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // An empty name field (length byte 0).
    ConfigFile& no_name() { return u8(0); }

    // File header (lengths filled by finish), date, version and title.
    ConfigFile& start(unsigned version = 0x0309, const std::string& title = "") {
        bytes.assign(14, 0);
        raw({26, 4, 1, 9, 30, 0});
        u16(version);
        u8(unsigned(title.size()));
        bytes.insert(bytes.end(), title.begin(), title.end());
        return *this;
    }
    size_t pos() const { return bytes.size(); }

    // One coded section {code, length, body}.
    ConfigFile& section(unsigned code, const std::vector<uint8_t>& body) {
        u8(code).u16(unsigned(body.size()));
        return raw(body);
    }
    // A section whose stated length differs from its body.
    ConfigFile& section_len(unsigned code, unsigned length, const std::vector<uint8_t>& body) {
        u8(code).u16(length);
        return raw(body);
    }
    ConfigFile& end() { return u8(255).u16(0xFFFF); }

    // Header lengths for the whole file: file_bytes = n - 4,
    // enable_file_bytes = n - 8; location 2, file code 4, number 0.
    std::vector<uint8_t> finish() const { return finish_as(bytes.size()); }
    std::vector<uint8_t> finish_as(size_t stated) const {
        std::vector<uint8_t> b = bytes;
        put32(b, 0, uint32_t(stated - 4));
        put32(b, 4, uint32_t(stated - 8));
        b[8] = 2;
        b[9] = 4;
        put32(b, 10, 0);
        return b;
    }

private:
    static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = uint8_t(v >> 24);
        b[at + 1] = uint8_t(v >> 16);
        b[at + 2] = uint8_t(v >> 8);
        b[at + 3] = uint8_t(v);
    }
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
