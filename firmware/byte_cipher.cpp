// The keyed byte cipher: every byte is deciphered with one of four
// transform codes of the key, chosen by its place in a 4-byte group and the
// group's start position.
#include "firmware/byte_cipher.h"

#include <array>
#include <cstring>

namespace {
constexpr int KEY_BYTES = 16;
constexpr int CODE_COUNT = 4;
constexpr int START_BYTES = 12;
constexpr int START_POSITIONS = 48;

// The key the configuration's FTP section enciphers its per-file key with;
// the PC tool uses the same one, so it is part of the file format.
constexpr std::array<BYTE, KEY_BYTES> default_key = {0x9B, 0x26, 0xD3, 0x4D, 0x1E, 0xB4, 0x63, 0xC9,
                                                     0x5A, 0x87, 0x2D, 0xF0, 0x39, 0x94, 0x6C, 0xE1};

std::array<BYTE, KEY_BYTES> key_data{};
std::array<BYTE, CODE_COUNT> ciph_inf{};
std::array<BYTE, START_BYTES> st_posi_inf{};
// All 0 at program start; a key sets positions 0 to 14 only.
std::array<BYTE, START_POSITIONS> st_posi{};

// Bit i (first <= i <= last) of the result is bit first + last - i of the
// data; a last bit above 7 (an empty low part) changes nothing.
BYTE reverse_bit_order(BYTE data, unsigned first, unsigned last) {
    if (last > 7 || first > last) return data;
    BYTE out = data;
    for (unsigned i = first; i <= last; ++i) {
        unsigned from = first + last - i;
        out = static_cast<BYTE>((out & ~(1u << i)) | (((data >> from) & 1u) << i));
    }
    return out;
}

BYTE decrypt_byte(BYTE c, BYTE code) {
    const unsigned s = code & 0x07;
    const unsigned low_mask = (1u << s) - 1u;
    const unsigned high_mask = 0xFFu & ~low_mask;
    unsigned v = c;
    if ((code & 0x80) != 0) v = (v - 1u) & 0xFFu;
    v = ((v << s) | (v >> (8 - s))) & 0xFFu;
    if ((code & 0x20) != 0) v ^= low_mask;
    if ((code & 0x40) != 0) v ^= high_mask;
    if ((code & 0x08) != 0) v = reverse_bit_order(static_cast<BYTE>(v), 0, s - 1u);  // s = 0: last bit wraps above 7
    if ((code & 0x10) != 0) v = reverse_bit_order(static_cast<BYTE>(v), s, 7);
    return static_cast<BYTE>(v);
}
}  // namespace

void init_cipherkey(const BYTE* key) {
    std::memcpy(key_data.data(), key, KEY_BYTES);
    std::memcpy(ciph_inf.data(), key, CODE_COUNT);
    std::memcpy(st_posi_inf.data(), key + CODE_COUNT, START_BYTES);
    // Each byte writes four positions from its own on; the next byte
    // overwrites three of them. Data enciphered for the panel relies on
    // exactly this table, so it is kept.
    for (int i = 0; i < START_BYTES; ++i) {
        const BYTE b = st_posi_inf[static_cast<size_t>(i)];
        for (int j = 0; j < 4; ++j) st_posi[static_cast<size_t>(i + j)] = static_cast<BYTE>((b >> (2 * j)) & 0x03);
    }
}

void init_cipherkey_def(void) { init_cipherkey(default_key.data()); }

void decrypt_data(BYTE* destination, const BYTE* source, int n) {
    for (int i = 0; i < n; ++i) {
        const int group = i / 4;
        const int k = i % 4;
        const int start = st_posi[static_cast<size_t>(group % START_POSITIONS)];
        destination[i] = decrypt_byte(source[i], ciph_inf[static_cast<size_t>((k + start) % CODE_COUNT)]);
    }
}
