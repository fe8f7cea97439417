// Machine-configuration files built byte by byte from the file format: the
// 14-byte file header, the fixed head field by field and the coded sections.
//
// Plain C++ with no panel headers: the device-reference form (8 bytes on
// QV310/QV320, 7 on QV350) is chosen at run time, so that host tools that
// make sample projects share it with the tests (tests/config/config_file.h
// fixes the form for the model a test program is built for).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// A device reference as the file carries it. The 8-byte form is
// {slot, index, station, type, address big-endian}; the QV350 7-byte form is
// {port, unit, type, address big-endian} and takes `a` and `b` as port and
// unit (`c` is not written).
struct FileDev {
    uint8_t a = 0, b = 0, c = 0, type = 0;
    uint32_t addr = 0;
};

// The writer; Self is the class built on it, which each writing call
// returns so that calls chain.
template <class Self>
class ConfigWriter {
public:
    std::vector<uint8_t> bytes;
    // The QV350 form of device references.
    bool old_form = false;

    explicit ConfigWriter(bool is_old_form) : old_form(is_old_form) {}

    Self& u8(unsigned v) {
        bytes.push_back(uint8_t(v));
        return self();
    }
    Self& u16(unsigned v) { return u8(v >> 8).u8(v); }
    Self& u24(uint32_t v) { return u8(v >> 16).u8(v >> 8).u8(v); }
    Self& u32(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
    Self& raw(std::initializer_list<uint8_t> v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return self();
    }
    Self& raw(const std::vector<uint8_t>& v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return self();
    }
    Self& fill(size_t n, uint8_t v) {
        bytes.insert(bytes.end(), n, v);
        return self();
    }
    Self& dev(const FileDev& d) {
        if (old_form) {
            return u8(d.a).u8(d.b).u8(d.type).u32(d.addr);
        }
        return u8(d.a).u8(d.b).u8(d.c).u8(d.type).u32(d.addr);
    }
    // A name field: length byte n = text + 1, one leading byte that is not
    // part of the name, then the text.
    Self& name(const std::string& text, uint8_t lead = '#') {
        u8(unsigned(text.size() + 1)).u8(lead);
        bytes.insert(bytes.end(), text.begin(), text.end());
        return self();
    }
    // An empty name field (length byte 0).
    Self& no_name() { return u8(0); }

    // File header (lengths filled by finish), date, version and title.
    Self& start(unsigned version = 0x0309, const std::string& title = "") {
        bytes.assign(14, 0);
        raw({26, 4, 1, 9, 30, 0});
        u16(version);
        u8(unsigned(title.size()));
        bytes.insert(bytes.end(), title.begin(), title.end());
        return self();
    }
    size_t pos() const { return bytes.size(); }

    // One coded section {code, length, body}.
    Self& section(unsigned code, const std::vector<uint8_t>& body) {
        u8(code).u16(unsigned(body.size()));
        return raw(body);
    }
    // A section whose stated length differs from its body.
    Self& section_len(unsigned code, unsigned length, const std::vector<uint8_t>& body) {
        u8(code).u16(length);
        return raw(body);
    }
    Self& end() { return u8(255).u16(0xFFFF); }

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
    Self& self() { return static_cast<Self&>(*this); }
    static void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = uint8_t(v >> 24);
        b[at + 1] = uint8_t(v >> 16);
        b[at + 2] = uint8_t(v >> 8);
        b[at + 3] = uint8_t(v);
    }
};

// A writer whose device-reference form is chosen when it is made.
class ConfigBuilder : public ConfigWriter<ConfigBuilder> {
public:
    explicit ConfigBuilder(bool is_old_form) : ConfigWriter(is_old_form) {}
};
