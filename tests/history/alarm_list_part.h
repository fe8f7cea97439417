// An alarm-list part record (part code 50) as the screen data holds it,
// byte by byte, for the tests of the alarm export's text search: a list by
// time with event texts and messages per language, or by frequency with
// messages; no guidance, no frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace alarmpart {

struct Message {
    std::vector<std::string> per_language;  // text of each language
};

struct List {
    uint8_t mode = 0;     // 0 time, 1 frequency
    uint8_t group = 0;
    uint8_t events = 3;   // bit 0 triggered, 1 recovered, 2 acknowledged
    uint8_t langs = 0;    // 0: one text set, no mask
    uint16_t mask = 0;
    // Event texts per language, in the order triggered, recovered,
    // acknowledged (only the shown ones).
    std::vector<std::vector<std::string>> event_texts;
    std::vector<Message> alarms;  // alarm i is bit i
};

inline void be16(std::vector<uint8_t>& b, unsigned v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

inline std::vector<uint8_t> record(const List& l) {
    std::vector<uint8_t> b = {50, 0, 0, 0, 0};
    be16(b, 1);  // part number
    b.insert(b.end(), {2, 'A', 'L', 0, l.mode, l.group});
    be16(b, unsigned(l.alarms.size()));
    if (l.mode == 0) {
        b.insert(b.end(), {1, 2, l.events});
        int shown = 0;
        for (int e = 0; e < 3; ++e)
            if (l.events & (1 << e)) {
                b.insert(b.end(), {10, 20, 30});
                ++shown;
            }
        b.insert(b.end(), {40, 50, 60});
        for (int e = 0; e < shown; ++e) b.insert(b.end(), {0, 40, 0, 16});
        b.push_back(l.langs);
        if (l.langs != 0) be16(b, l.mask);
        for (const auto& set : l.event_texts)
            for (const std::string& t : set) {
                b.insert(b.end(), {0, 0});
                for (size_t i = 0; i < 16; ++i) b.push_back(i < t.size() ? uint8_t(t[i]) : 0);
            }
        b.insert(b.end(), {1, 0});  // message lines, no stop device
    } else {
        b.insert(b.end(), {0, 11, 12, 13, 14, 15, 16});
    }
    // Common block: 7 bytes, no frame, 1 byte and the list's box, no guidance.
    b.insert(b.end(), {20, 4, 1, 2, 0, 0, 0, 0, 0});
    for (unsigned v : {10u, 10u, 200u, 100u}) be16(b, v);
    b.push_back(0);
    for (const Message& m : l.alarms) {
        b.insert(b.end(), {0, 0, 0, 0, 0, 100, 0, 16});
        b.push_back(uint8_t(m.per_language.size()));
        be16(b, l.mask);
        for (const std::string& t : m.per_language) {
            // Kind, length L, one byte that is not text, the text.
            b.push_back(0);
            b.push_back(uint8_t(t.size() + 1));
            b.push_back('#');
            b.insert(b.end(), t.begin(), t.end());
        }
        be16(b, 0);
    }
    const uint32_t n = uint32_t(b.size() - 5);
    for (int i = 0; i < 4; ++i) b[size_t(1 + i)] = uint8_t(n >> (24 - 8 * i));
    return b;
}

}  // namespace alarmpart
