// The enciphering side of the panel's byte cipher, as the PC tool does it:
// the inverse steps in the opposite order (bit-order reversals, inversions,
// rotation right, then + 1), with the same choice of transform code per
// byte. Tests make enciphered configuration fields and TLS items with it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace encipher {

using Key = std::array<uint8_t, 16>;

// The key the configuration's FTP section enciphers its per-file key with
// (the PC tool holds the same bytes).
inline constexpr Key default_key = {0x9B, 0x26, 0xD3, 0x4D, 0x1E, 0xB4, 0x63, 0xC9,
                                    0x5A, 0x87, 0x2D, 0xF0, 0x39, 0x94, 0x6C, 0xE1};

// Start position of each 4-byte group: byte p of the twelve gives its
// posi_0 for p = 0..11, the last byte its posi_1..posi_3 for 12..14, the
// rest is 0.
inline std::array<uint8_t, 48> start_positions(const Key& key) {
    std::array<uint8_t, 48> st{};
    for (int p = 0; p < 12; ++p) st[p] = key[4 + p] & 3;
    for (int j = 1; j < 4; ++j) st[11 + j] = (key[15] >> (2 * j)) & 3;
    return st;
}

inline uint8_t reverse_bits(uint8_t v, int first, int last) {
    uint8_t out = v;
    for (int i = first; i <= last; ++i) {
        int from = first + last - i;
        out = uint8_t((out & ~(1 << i)) | (((v >> from) & 1) << i));
    }
    return out;
}

inline uint8_t encipher_byte(uint8_t p, uint8_t code) {
    const int s = code & 7;
    const uint8_t low = uint8_t((1 << s) - 1);
    const uint8_t high = uint8_t(~low);
    uint8_t v = p;
    if (code & 0x10) v = reverse_bits(v, s, 7);
    if (code & 0x08) v = reverse_bits(v, 0, s - 1);
    if (code & 0x40) v ^= high;
    if (code & 0x20) v ^= low;
    v = uint8_t((v >> s) | (v << ((8 - s) & 7)));
    if (code & 0x80) v = uint8_t(v + 1);
    return v;
}

inline std::vector<uint8_t> encipher(const Key& key, const std::vector<uint8_t>& plain) {
    const std::array<uint8_t, 48> st = start_positions(key);
    std::vector<uint8_t> out(plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        const size_t g = i / 4;
        out[i] = encipher_byte(plain[i], key[(i % 4 + st[g % 48]) % 4]);
    }
    return out;
}

}  // namespace encipher
