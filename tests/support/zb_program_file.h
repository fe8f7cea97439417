// Fixture generator for the PLC program files of the card, written from
// the file format alone (offsets, counts and the CRC computed here, bit by
// bit, not with the panel's code): a ZB program file (".zb") from its
// areas, and a ZB7 project folder's "AUTOEXEC.ZB0H" from its parts. Shared
// by the download and upload suites.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sdcard/sd_plc_aes.h"

namespace zbfile {

inline void le16(std::vector<uint8_t>& v, size_t o, uint16_t x) {
    v.at(o) = static_cast<uint8_t>(x);
    v.at(o + 1) = static_cast<uint8_t>(x >> 8);
}
inline void le32(std::vector<uint8_t>& v, size_t o, uint32_t x) {
    for (size_t i = 0; i < 4; ++i) v.at(o + i) = static_cast<uint8_t>(x >> (8 * i));
}
inline uint16_t rd16(const std::vector<uint8_t>& v, size_t o) { return static_cast<uint16_t>(v.at(o) | (v.at(o + 1) << 8)); }
inline uint32_t rd32(const std::vector<uint8_t>& v, size_t o) {
    return uint32_t(v.at(o)) | (uint32_t(v.at(o + 1)) << 8) | (uint32_t(v.at(o + 2)) << 16) | (uint32_t(v.at(o + 3)) << 24);
}
inline void append(std::vector<uint8_t>& v, const std::vector<uint8_t>& x) { v.insert(v.end(), x.begin(), x.end()); }

// CRC-16/MCRF4XX, one bit at a time.
inline uint16_t crc16_mcrf4xx(const uint8_t* p, size_t n, uint16_t crc = 0xFFFF) {
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Bytes as a pattern that tells areas and offsets apart.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

// A 40-byte data head (length in words, odd bytes rounded up) and the data.
inline std::vector<uint8_t> data_area(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> a(40, 0);
    le32(a, 0, static_cast<uint32_t>((data.size() + 1) / 2));
    append(a, data);
    return a;
}

// A ZB program file: present areas are the non-empty ones; programs holds
// one entry per program area (none for a PLC without program bytes); the
// three ZOR parts are given as the PLC sends them and stored with the bytes
// of every word exchanged.
struct ZbProgram {
    uint8_t code = 0x47;
    uint16_t extension = 0;
    std::vector<uint8_t> sysreg = std::vector<uint8_t>(992, 0);
    std::vector<std::vector<uint8_t>> programs;
    std::vector<uint8_t> machine;
    std::vector<uint8_t> config;
    bool with_zor = false;
    std::array<std::vector<uint8_t>, 3> zor;

    // Table entry offsets worked out while building (filled by bytes()).
    mutable std::vector<std::pair<uint16_t, uint32_t>> entries;

    std::vector<uint8_t> bytes() const {
        std::vector<uint16_t> types = {1};
        if (!programs.empty()) types.push_back(2);
        if (!machine.empty()) types.push_back(3);
        if (!config.empty()) types.push_back(4);
        if (with_zor) types.push_back(501);
        std::vector<uint8_t> f(83, 0);
        f[0] = 'Z';
        f[1] = 'B';
        le16(f, 4, 0xFFFE);
        le16(f, 6, 0x0100);
        f[8] = code;
        le16(f, 9, extension);
        le32(f, 11, 83);
        le16(f, 15, static_cast<uint16_t>(types.size()));
        for (size_t i = 17; i < 69; ++i) f[i] = ' ';
        f.resize(83 + 7 * types.size(), 0);
        entries.clear();
        for (size_t k = 0; k < types.size(); ++k) {
            const uint32_t at = static_cast<uint32_t>(f.size());
            entries.emplace_back(types[k], at);
            le16(f, 83 + 7 * k, types[k]);
            f[83 + 7 * k + 2] = 0x10;
            le32(f, 83 + 7 * k + 3, at);
            switch (types[k]) {
            case 1: append(f, data_area(sysreg)); break;
            case 2: {
                const size_t n = programs.size();
                std::vector<uint8_t> head(2 + 4 * n, 0);
                le16(head, 0, static_cast<uint16_t>(n));
                uint32_t seek = at + static_cast<uint32_t>(head.size());
                for (size_t c = 0; c < n; ++c) {
                    le32(head, 2 + 4 * c, seek);
                    seek += 40 + static_cast<uint32_t>(programs[c].size());
                }
                append(f, head);
                for (const auto& p : programs) append(f, data_area(p));
                break;
            }
            case 3: append(f, data_area(machine)); break;
            case 4: append(f, data_area(config)); break;
            default: {
                std::vector<uint8_t> mng(28, 0);
                le32(mng, 0, 3);
                uint32_t part = at + 28;
                for (int i = 0; i < 3; ++i) {
                    le16(mng, 4 + 8 * i, static_cast<uint16_t>(i + 1));
                    le16(mng, 6 + 8 * i, 0x10);
                    le32(mng, 8 + 8 * i, part);
                    part += 4 + static_cast<uint32_t>(zor[i].size());
                }
                append(f, mng);
                for (const auto& z : zor) {
                    std::vector<uint8_t> p(4, 0);
                    le32(p, 0, static_cast<uint32_t>((z.size() + 1) / 2));
                    for (size_t i = 0; i + 1 < z.size(); i += 2) {
                        p.push_back(z[i + 1]);
                        p.push_back(z[i]);
                    }
                    if (z.size() % 2 != 0) p.push_back(z.back());
                    append(f, p);
                }
            }
            }
        }
        return f;
    }

    uint32_t seek_of(uint16_t type) const {
        for (auto [t, s] : entries) {
            if (t == type) return s;
        }
        return 0;
    }
};

// One data part of a project as the PLC lists it.
struct ProjectPart {
    uint16_t code;
    uint16_t version;
    std::vector<uint8_t> bytes;  // an even count
};

// "AUTOEXEC.ZB0H": header and security part enciphered with the project
// key, the CPU configuration written by the upload, the parts in order.
struct ZbProject {
    uint16_t cpu_code = 0x20;
    std::vector<ProjectPart> parts;  // after the CPU configuration
    bool password = false;
    std::array<uint8_t, 32> password_data{};
    bool limit = false;
    bool no_upload = false;
    uint16_t checkcode = 0xA55A;
    uint16_t dummy = 0x1234;
    // Entry count written at 0 when non-zero (to build refused files).
    uint16_t num_override = 0;

    std::vector<uint8_t> security_plain() const {
        std::vector<uint8_t> s(160, 0);
        le16(s, 0, 1);
        le16(s, 2, 1);
        le16(s, 4, 48);
        le16(s, 64, password ? 1 : 0);
        le16(s, 68, limit ? 1 : 0);
        le16(s, 70, no_upload ? 1 : 0);
        if (password) std::copy(password_data.begin(), password_data.end(), s.begin() + 80);
        return s;
    }
    static std::vector<uint8_t> cpu_plain() {
        std::vector<uint8_t> c(128, 0);
        le16(c, 2, 0xAA55);
        le16(c, 4, 0x55AA);
        return c;
    }
    std::vector<uint8_t> header_plain() const {
        std::vector<uint8_t> h(128, 0);
        const auto sec = security_plain();
        const auto cpu = cpu_plain();
        le16(h, 0, num_override != 0 ? num_override : static_cast<uint16_t>(2 + parts.size()));
        auto entry = [&](size_t k, uint16_t code, uint32_t words, uint16_t version, const std::vector<uint8_t>& b) {
            le16(h, 2 + 10 * k, code);
            le32(h, 4 + 10 * k, words);
            le16(h, 8 + 10 * k, version);
            le16(h, 10 + 10 * k, crc16_mcrf4xx(b.data(), b.size()));
        };
        entry(0, 10, 80, 0, sec);
        entry(1, cpu_code, 64, 0, cpu);
        for (size_t k = 0; k < parts.size(); ++k) {
            entry(k + 2, parts[k].code, static_cast<uint32_t>(parts[k].bytes.size() / 2), parts[k].version, parts[k].bytes);
        }
        le16(h, 122, dummy);
        le16(h, 124, checkcode);
        le16(h, 126, crc16_mcrf4xx(h.data(), 126));
        return h;
    }
    // The project data behind the CPU configuration, as stored from 416 on.
    std::vector<uint8_t> data() const {
        std::vector<uint8_t> d;
        for (const auto& p : parts) append(d, p.bytes);
        return d;
    }
    std::vector<uint8_t> bytes() const {
        auto h = header_plain();
        auto s = security_plain();
        AesEncrypt(get_aes_fix_key(AES_KEY_PROJECT), h.data(), 128);
        AesEncrypt(get_aes_fix_key(AES_KEY_PROJECT), s.data(), 160);
        std::vector<uint8_t> f = h;
        append(f, s);
        append(f, cpu_plain());
        append(f, data());
        return f;
    }
};

}  // namespace zbfile
