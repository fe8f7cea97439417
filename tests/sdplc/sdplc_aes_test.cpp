// AES-128 of the PLC password and project files: the in-place cipher on
// whole 16-byte blocks checked against the openssl program (ECB, no
// padding: each block on its own), the refusal of partial blocks, and the
// three fixed keys built from their stored constants less one.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "board/board_exec.h"
#include "sdcard/sd_plc_aes.h"
#include "support/test_root.h"

namespace {

std::vector<uint8_t> aes_pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + 13 * i + (i >> 3));
    return v;
}

std::string aes_hex(const uint8_t* p, size_t n) {
    std::string s;
    char d[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(d, sizeof d, "%02X", p[i]);
        s += d;
    }
    return s;
}

}  // namespace

class SdPlcAes : public RootTest {
protected:
    void SetUp() override { clear_aes_fix_key(); }
    void TearDown() override { clear_aes_fix_key(); }

    // The openssl program's answer for the same key and bytes.
    std::vector<uint8_t> openssl(bool encrypt, const std::vector<uint8_t>& key, const std::vector<uint8_t>& in) {
        const std::string src = root.dir() + "/aes.in", dst = root.dir() + "/aes.out";
        std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(in.data()),
                                                  static_cast<std::streamsize>(in.size()));
        std::vector<std::string> argv = {"openssl", "enc", "-aes-128-ecb", "-nopad", "-K", aes_hex(key.data(), 16),
                                         "-in", src, "-out", dst};
        if (!encrypt) argv.insert(argv.begin() + 2, "-d");
        std::string out;
        EXPECT_EQ(board_run_program(argv, &out), 0) << out;
        std::ifstream f(dst, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
};

TEST_F(SdPlcAes, WholeBlocksMatchTheOpensslProgramAndRoundTrip) {
    const std::vector<uint8_t> key = aes_pattern(16, 0x3C);
    for (size_t n : {16u, 48u, 160u}) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> plain = aes_pattern(n, static_cast<uint8_t>(n));
        std::vector<uint8_t> data = plain;
        ASSERT_EQ(AesEncrypt(key.data(), data.data(), static_cast<uint32_t>(n)), 0);
        EXPECT_EQ(data, openssl(true, key, plain));
        EXPECT_NE(data, plain);
        // ECB: equal blocks give equal cipher blocks.
        if (n >= 32) {
            std::vector<uint8_t> twice(32, 0x5A);
            ASSERT_EQ(AesEncrypt(key.data(), twice.data(), 32), 0);
            EXPECT_TRUE(std::equal(twice.begin(), twice.begin() + 16, twice.begin() + 16));
        }
        const std::vector<uint8_t> cipher = data;
        ASSERT_EQ(AesDecrypt(key.data(), data.data(), static_cast<uint32_t>(n)), 0);
        EXPECT_EQ(data, plain);
        EXPECT_EQ(openssl(false, key, cipher), plain);
    }
}

TEST_F(SdPlcAes, PartialBlocksAreRefusedAndLeftAlone) {
    const std::vector<uint8_t> key = aes_pattern(16, 1);
    for (uint32_t n : {1u, 15u, 17u, 33u}) {
        std::vector<uint8_t> data = aes_pattern(40, 9), before = data;
        EXPECT_EQ(AesEncrypt(key.data(), data.data(), n), -1) << n;
        EXPECT_EQ(AesDecrypt(key.data(), data.data(), n), -1) << n;
        EXPECT_EQ(data, before) << n;
    }
    std::vector<uint8_t> none;
    EXPECT_EQ(AesEncrypt(key.data(), none.data(), 0), 0);
}

TEST_F(SdPlcAes, KeysAreTheStoredConstantsLessOne) {
    // Built-in keys: three different ones; n other than 0 and 1 is key 2.
    const std::vector<uint8_t> k0(get_aes_fix_key(0), get_aes_fix_key(0) + 16);
    const std::vector<uint8_t> k1(get_aes_fix_key(1), get_aes_fix_key(1) + 16);
    const std::vector<uint8_t> k2(get_aes_fix_key(2), get_aes_fix_key(2) + 16);
    EXPECT_NE(k0, k1);
    EXPECT_NE(k1, k2);
    EXPECT_EQ(std::vector<uint8_t>(get_aes_fix_key(7), get_aes_fix_key(7) + 16), k2);
    // The setting: key 0 from 01 02 .. 10 (each less one: 00 .. 0F), key 1's
    // line refused (the built-in key stays), key 2 from FF 00 11 ...
    root.write_text("/usr/local/sdplc_aes_key.dat",
                    "0102030405060708090A0B0C0D0E0F10\n"
                    "0102\n"
                    "ff00112233445566778899aabbccddee\n");
    ASSERT_EQ(init_aes_fix_key(), OK);
    const std::vector<uint8_t> want0 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                        0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    const std::vector<uint8_t> want2 = {0xFE, 0xFF, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65,
                                        0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED};
    EXPECT_EQ(std::vector<uint8_t>(get_aes_fix_key(0), get_aes_fix_key(0) + 16), want0);
    EXPECT_EQ(std::vector<uint8_t>(get_aes_fix_key(1), get_aes_fix_key(1) + 16), k1);
    EXPECT_EQ(std::vector<uint8_t>(get_aes_fix_key(2), get_aes_fix_key(2) + 16), want2);
}

// The known answers of the AES standard (FIPS-197 appendices B and C.1),
// enciphered and deciphered in place. Several blocks are enciphered each on
// its own with the same key (ECB): a block's cipher text does not depend on
// the blocks before it.
TEST_F(SdPlcAes, KnownAnswersOfTheStandardInPlaceBlockByBlock) {
    struct Case {
        const char* name;
        std::vector<uint8_t> key, plain, cipher;
    };
    const Case cases[] = {
        {"appendix B",
         {0x2B, 0x7E, 0x15, 0x16, 0x28, 0xAE, 0xD2, 0xA6, 0xAB, 0xF7, 0x15, 0x88, 0x09, 0xCF, 0x4F, 0x3C},
         {0x32, 0x43, 0xF6, 0xA8, 0x88, 0x5A, 0x30, 0x8D, 0x31, 0x31, 0x98, 0xA2, 0xE0, 0x37, 0x07, 0x34},
         {0x39, 0x25, 0x84, 0x1D, 0x02, 0xDC, 0x09, 0xFB, 0xDC, 0x11, 0x85, 0x97, 0x19, 0x6A, 0x0B, 0x32}},
        {"appendix C.1",
         {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
         {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
         {0x69, 0xC4, 0xE0, 0xD8, 0x6A, 0x7B, 0x04, 0x30, 0xD8, 0xCD, 0xB7, 0x80, 0x70, 0xB4, 0xC5, 0x5A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = c.plain;
        ASSERT_EQ(AesEncrypt(c.key.data(), data.data(), 16), 0);
        EXPECT_EQ(data, c.cipher);
        ASSERT_EQ(AesDecrypt(c.key.data(), data.data(), 16), 0);
        EXPECT_EQ(data, c.plain);

        // Three blocks: the plain block, 16 zeros, the plain block again.
        std::vector<uint8_t> three = c.plain;
        three.resize(32, 0);
        three.insert(three.end(), c.plain.begin(), c.plain.end());
        ASSERT_EQ(AesEncrypt(c.key.data(), three.data(), 48), 0);
        EXPECT_EQ(std::vector<uint8_t>(three.begin(), three.begin() + 16), c.cipher);
        EXPECT_EQ(std::vector<uint8_t>(three.begin() + 32, three.end()), c.cipher);
        ASSERT_EQ(AesDecrypt(c.key.data(), three.data(), 48), 0);
        EXPECT_EQ(std::vector<uint8_t>(three.begin(), three.begin() + 16), c.plain);
        EXPECT_EQ(std::vector<uint8_t>(three.begin() + 16, three.begin() + 32), std::vector<uint8_t>(16, 0));
        EXPECT_EQ(std::vector<uint8_t>(three.begin() + 32, three.end()), c.plain);
    }
}
