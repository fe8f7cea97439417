// The byte cipher against bytes worked out by hand from its steps, and the
// enciphering side of the tests (support/byte_encipher.h) round-tripped.
#include "firmware/byte_cipher.h"
#include "support/byte_encipher.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes decipher(const Bytes& in) {
    Bytes out(in.size(), 0xEE);
    decrypt_data(out.data(), in.data(), static_cast<int>(in.size()));
    return out;
}

// A key whose twelve start-position bytes are all 0 gives code k to byte k
// of every group; so byte 0 of the input shows what code 0 does.
BYTE decipher_one(BYTE code, BYTE c) {
    const BYTE key[16] = {code, 0, 0, 0};
    init_cipherkey(key);
    BYTE out = 0;
    decrypt_data(&out, &c, 1);
    return out;
}

TEST(ByteCipher, TransformCodesDecipherSingleBytes) {
    const struct {
        BYTE code, in, out;
        const char* what;
    } cases[] = {
        {0x00, 0x5A, 0x5A, "code 0 leaves the byte"},
        {0x00, 0xFF, 0xFF, "code 0 leaves the byte"},
        {0x40, 0x5A, 0xA5, "s = 0: high-part inversion is the whole byte"},
        {0x28, 0x5A, 0x5A, "s = 0: low-part steps do nothing"},
        {0x80, 0x00, 0xFF, "add alone: 0x00 wraps to 0xFF"},
        {0x80, 0x10, 0x0F, "add alone"},
        {0x03, 0xB1, 0x8D, "rotate left by 3"},
        {0x23, 0xB1, 0x8A, "rotate, invert bits 0-2"},
        {0x0B, 0x20, 0x04, "rotate, reverse bits 0-2"},
        {0x13, 0x01, 0x80, "rotate, reverse bits 3-7: bit 3 goes to bit 7"},
        {0x53, 0x01, 0x78, "rotate, invert bits 3-7, reverse them"},
        {0xFB, 0x02, 0x7F, "every step at s = 3"},
        {0x17, 0x01, 0x80, "s = 7: the high part is bit 7 alone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decipher_one(c.code, c.in), c.out);
    }
}

TEST(ByteCipher, StartPositionsFollowTheOverwritingRule) {
    // Codes: 0 identity, 1 invert, 2 minus one, 3 minus one and invert.
    // Start-position bytes: key byte 4 gives group 0 position 1, byte 5
    // group 1 position 2; byte 6 (0xFC) would give positions 3 to groups
    // 3-5 but byte 7 (0x03) overwrites them with 3, 0, 0; byte 15 (0xE4)
    // gives groups 12, 13, 14 the positions 1, 2, 3; groups 15-47 keep 0.
    const BYTE key[16] = {0x00, 0x40, 0x80, 0xC0, 0x01, 0x02, 0xFC, 0x03, 0, 0, 0, 0, 0, 0, 0, 0xE4};
    init_cipherkey(key);
    const BYTE by_code[4] = {0x10, 0xEF, 0x0F, 0xF0};  // 0x10 deciphered with codes 0-3
    const int start_of_group[16] = {1, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0};
    Bytes want;
    for (int g = 0; g < 16; ++g)
        for (int k = 0; k < 4; ++k) want.push_back(by_code[(k + start_of_group[g]) % 4]);
    EXPECT_EQ(decipher(Bytes(64, 0x10)), want);

    // Every call starts again at group 0, whatever the call before it ended on.
    EXPECT_EQ(decipher(Bytes(4, 0x10)), (Bytes{0xEF, 0x0F, 0xF0, 0x10}));
    // A short last group; group 48 takes the start position of group 0.
    EXPECT_EQ(decipher(Bytes(6, 0x10)), (Bytes{0xEF, 0x0F, 0xF0, 0x10, 0x0F, 0xF0}));
    Bytes long_run = decipher(Bytes(49 * 4, 0x10));
    EXPECT_EQ(Bytes(long_run.begin() + 48 * 4, long_run.end()), (Bytes{0xEF, 0x0F, 0xF0, 0x10}));
    EXPECT_EQ(Bytes(long_run.begin() + 47 * 4, long_run.begin() + 48 * 4), (Bytes{0x10, 0xEF, 0x0F, 0xF0}));
}

TEST(ByteCipher, ZeroStartBytesGiveCodeKToByteK) {
    const BYTE key[16] = {0x00, 0x40, 0x80, 0xC0};
    init_cipherkey(key);
    EXPECT_EQ(decipher(Bytes(8, 0x10)), (Bytes{0x10, 0xEF, 0x0F, 0xF0, 0x10, 0xEF, 0x0F, 0xF0}));
}

TEST(ByteCipher, WhatTheEncipheringSideMakesDeciphersBack) {
    const encipher::Key key = {0xFB, 0x2D, 0x96, 0x4F, 0x1B, 0xE4, 0x72, 0x39, 0xC6, 0x8D, 0x55, 0xAA, 0x0F, 0xF0, 0x33, 0xCC};
    Bytes plain;
    for (int i = 0; i < 300; ++i) plain.push_back(static_cast<uint8_t>(i * 37 + 11));
    init_cipherkey(key.data());
    EXPECT_EQ(decipher(encipher::encipher(key, plain)), plain);

    // The per-file key of a configuration, under the built-in default key.
    init_cipherkey_def();
    EXPECT_EQ(decipher(encipher::encipher(encipher::default_key, Bytes(key.begin(), key.end()))),
              Bytes(key.begin(), key.end()));
}

}  // namespace
