// Host Link texts for the tests: the frame check sequence is the XOR of
// every character from "@" up to the last one before it, as two
// upper-case hexadecimal digits; "*" and CR follow.
#pragma once

#include <cstdio>
#include <string>

inline std::string fcs_of(const std::string& s) {
    unsigned x = 0;
    for (char c : s) x ^= static_cast<uint8_t>(c);
    char d[3];
    std::snprintf(d, sizeof(d), "%02X", x);
    return d;
}
inline std::string hl(const std::string& s) { return s + fcs_of(s) + "*\r"; }
