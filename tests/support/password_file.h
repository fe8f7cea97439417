// Operator password files (data file 0xEE23) built byte by byte from their
// format, as the PC tool writes them: the 58-byte head (the bytes the panel
// carries unchanged follow a pattern; the three lengths are worked out
// here), the title, the user count and the user records, each password
// masked with the 8-byte mask given.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kPasswordFilePath = "/qv/data/user/02-00-0000EE23";

struct TestUser {
    uint8_t num;
    std::string comment;
    uint8_t level;
    std::string pass;  // up to 8 characters, left-aligned
};

inline std::vector<uint8_t> password_file(const std::string& title, const std::vector<TestUser>& users,
                                          const std::array<uint8_t, 8>& mask) {
    std::vector<uint8_t> f(58);
    for (size_t i = 14; i < 57; ++i) f[i] = uint8_t(0x30 + i);
    f[8] = 2;
    f[9] = 0;
    f[10] = 0;
    f[11] = 0;
    f[12] = 0xEE;
    f[13] = 0x23;
    f[57] = uint8_t(title.size());
    f.insert(f.end(), title.begin(), title.end());
    f.push_back(uint8_t(users.size()));
    for (const TestUser& u : users) {
        f.push_back(u.num);
        f.push_back(uint8_t(u.comment.size()));
        f.insert(f.end(), u.comment.begin(), u.comment.end());
        f.push_back(u.level);
        for (size_t i = 0; i < 8; ++i) {
            const uint8_t c = i < u.pass.size() ? uint8_t(u.pass[i]) : 0;
            f.push_back(uint8_t(c ^ mask[i]));
        }
    }
    const uint32_t n = uint32_t(f.size());
    auto put = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[off + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    put(0, n - 4);
    put(4, n - 8);
    put(41, n - 45);
    return f;
}
