// PLC-file settings (data files of code 0x21) built byte by byte in the
// format the screen compiler's PLC-file parser reads: the 14-byte data-file
// head, date, title, folder prefix, column bits, naming style, the item rows
// (comment, type, byte count, device, digits, decimals, suppression, device
// name) and the header lines. Shared by the in-process and the end-to-end
// PLC-file suites.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "support/data_file_bytes.h"

namespace plcfiletest {

constexpr uint8_t US16 = 1, HEX16 = 2, FLT = 6, BCD8 = 16, S16 = 17, HEX32 = 18, BCD4 = 32, US32 = 129, S32 = 145;
constexpr uint8_t FORMAT_COMMENT = 0x02, FORMAT_DEVICE = 0x04;
constexpr uint8_t STYLE_AUTO = 1, STYLE_MANUAL = 0;

inline int value_bytes(uint8_t type) {
    switch (type) {
    case US16: case HEX16: case S16: case BCD4: return 2;
    default: return 4;
    }
}

struct Row {
    FileDev dev;
    uint8_t type = US16;
    uint8_t digit = 5;
    uint8_t decimal = 0;
    uint8_t suppress = 0;
    std::string name;
    std::string comment;
};

// One header line: kind 0 title only, 1 date (format 0 or 1), 2 time, 3 a
// device value.
struct Head {
    std::string title;
    uint8_t kind = 0;
    uint8_t format = 0;  // date format, or the value type of kind 3
    FileDev dev{};
    uint8_t digit = 5;
    uint8_t decimal = 0;
    uint8_t suppress = 0;
    uint8_t enable_write = 1;
};

struct Setting {
    std::string title = "PF";
    std::string prefix;  // folder-name prefix
    uint8_t format = 0;
    uint8_t style = STYLE_AUTO;
    std::vector<Row> rows;
    std::vector<Head> heads;
};

inline void text(std::vector<uint8_t>& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

inline std::vector<uint8_t> row_bytes(const Row& r) {
    std::vector<uint8_t> b = {0, uint8_t(r.comment.size() + 1), '#'};
    text(b, r.comment);
    b.push_back(r.type);
    b.push_back(0);
    b.push_back(uint8_t(value_bytes(r.type)));
    const auto d = dev_bytes(r.dev);
    b.insert(b.end(), d.begin(), d.end());
    b.push_back(r.digit);
    b.push_back(r.decimal);
    b.push_back(r.suppress);
    put_be(b, uint32_t(r.name.size()), 2);
    text(b, r.name);
    b[0] = uint8_t(b.size() - 1);
    return b;
}

inline std::vector<uint8_t> setting_file(uint32_t number, const Setting& s) {
    std::vector<uint8_t> body(8, 0);  // date and two unread bytes
    body.push_back(uint8_t(s.title.size()));
    text(body, s.title);
    body.push_back(uint8_t(s.prefix.size()));
    text(body, s.prefix);
    body.push_back(s.format);
    body.push_back(s.style);
    put_be(body, uint32_t(s.rows.size()), 2);
    std::vector<uint8_t> rows;
    for (const Row& r : s.rows) {
        const auto b = row_bytes(r);
        rows.insert(rows.end(), b.begin(), b.end());
    }
    put_be(body, uint32_t(rows.size()), 4);
    body.insert(body.end(), rows.begin(), rows.end());
    body.push_back(uint8_t(s.heads.size()));
    for (const Head& h : s.heads) {
        body.push_back(uint8_t(h.title.size()));
        text(body, h.title);
        body.push_back(h.kind);
        if (h.kind != 0) body.push_back(h.format);
        if (h.kind != 3) continue;
        const auto d = dev_bytes(h.dev);
        body.insert(body.end(), d.begin(), d.end());
        body.push_back(h.digit);
        body.push_back(h.decimal);
        body.push_back(h.suppress);
        body.push_back(h.enable_write);
    }
    return data_file_bytes(0x21, number, body);
}

inline std::string setting_path(int number) {
    char name[64];
    std::snprintf(name, sizeof name, "/qv/data/user/02-21-00%06X", number);
    return name;
}

}  // namespace plcfiletest
