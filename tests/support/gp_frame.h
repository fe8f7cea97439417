// Frames of the general-purpose "?" protocol for tests, worked out from the
// frame format: "?", the two unit digits, the command, the data, the block
// check (XOR of every character before it, as two upper-case hexadecimal
// digits) and CR.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace gp {

inline std::string bcc(const std::string& s) {
    static constexpr char hex[] = "0123456789ABCDEF";
    uint8_t x = 0;
    for (char c : s) x = static_cast<uint8_t>(x ^ static_cast<uint8_t>(c));
    return std::string{hex[x >> 4], hex[x & 15]};
}

inline std::string frame(const std::string& unit, const std::string& cmd, const std::string& data) {
    const std::string body = "?" + unit + cmd + data;
    return body + bcc(body) + "\r";
}

// A WMW write of `count` words of the history area from word `word`, the
// words given as their data characters (4 hexadecimal digits each).
inline std::string history_write(uint32_t word, unsigned count, const std::string& words) {
    char head[16];
    std::snprintf(head, sizeof head, "%05u%04u", unsigned(word), count);
    return frame("01", "WMW", head + words);
}

// A 32-bit value as the two words that hold it (low word first), each as
// its 4 data characters.
inline std::string le32_words(uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "%04X%04X", unsigned(v & 0xFFFF), unsigned(v >> 16));
    return text;
}

}  // namespace gp
