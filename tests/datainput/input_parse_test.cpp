// Finished texts and CSV fields to values, worked out from the type rules:
// ranges, the removed decimal point, hex and BCD nibbles, binary digits,
// float bits and the word orders of texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "scan/data_input.h"
#include "scan/data_part.h"

namespace {

// Parsing depends on the global curr_screen: binary grouping and blank-password refusal follow its
// screen number. Each test therefore starts on ordinary screen 1 and resets the state afterwards,
// so a number set inside one test cannot change the next.
class InputParse : public ::testing::Test {
protected:
    void SetUp() override {
        init_curr_screen();
        curr_screen.screen_no = 1;
    }
    void TearDown() override { init_curr_screen(); }
};

// One text for str2value. digits is the full text width, so sign and point count: "-32768" passes
// 6. dec carries the number of decimals in its low bits with 0x80 set, as in 0x82 for "12.34".
// When refused is true the call must return null and expect is not read.
struct ParseCase {
    const char* text;
    uint8_t type;
    uint8_t digits;
    uint8_t dec;
    bool refused;
    uint32_t expect;
};

TEST_F(InputParse, NumbersByType) {
    // The point is dropped, not applied: "12.34" gives 1234. A value outside the type's range is
    // refused, while a blank field, letters in a decimal field and the unknown type 0x33 all give
    // 0. BCD digits become nibbles, so "0999" is 0x0999 and not 999.
    const ParseCase cases[] = {
        {"123.4", DATA_TYPE_US16, 5, 0x81, false, 1234},
        {"12.34", DATA_TYPE_US16, 5, 0x82, false, 1234},
        {"65535", DATA_TYPE_US16, 5, 0, false, 65535},
        {"65536", DATA_TYPE_US16, 5, 0, true, 0},
        {"-32768", DATA_TYPE_S16, 6, 0, false, uint32_t(-32768)},
        {"32768", DATA_TYPE_S16, 6, 0, true, 0},
        {"-32769", DATA_TYPE_S16, 6, 0, true, 0},
        {" -4.2", DATA_TYPE_S16, 5, 0x81, false, uint32_t(-42)},
        {"4294967295", DATA_TYPE_US32, 10, 0, false, 0xFFFFFFFF},
        {"4294967296", DATA_TYPE_US32, 10, 0, true, 0},
        {"-2147483648", DATA_TYPE_S32, 11, 0, false, 0x80000000},
        {"2147483648", DATA_TYPE_S32, 11, 0, true, 0},
        {"0000000000000101", DATA_TYPE_BIN16, 16, 0, false, 5},
        {"0000000010100101", DATA_TYPE_BIN16, 16, 0, false, 165},
        {"0999", DATA_TYPE_BCD4, 4, 0, false, 0x0999},
        {"1234", DATA_TYPE_BCD4, 4, 0, false, 0x1234},
        {"DEADBEEF", DATA_TYPE_HEX8, 8, 0, false, 0xDEADBEEF},
        {"ff", DATA_TYPE_HEX8, 8, 0, false, 255},
        {"12345678", DATA_TYPE_BCD8, 8, 0, false, 0x12345678},
        {"1.5", DATA_TYPE_FLT, 3, 0x81, false, 0x3FC00000},
        {"   ", DATA_TYPE_US16, 3, 0, false, 0},
        {"abc", DATA_TYPE_S32, 3, 0, false, 0},
        {"7", 0x33, 1, 0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const uchar* r = str2value(reinterpret_cast<const uchar*>(c.text), c.digits, c.dec, c.type, 0);
        if (c.refused) {
            EXPECT_EQ(r, nullptr);
        } else {
            // ASSERT rather than EXPECT, because the next line reads through the pointer.
            ASSERT_NE(r, nullptr);
            // All four bytes are compared even for 16-bit types, so signed results must be
            // sign-extended: "-32768" has to read back as 0xFFFF8000.
            EXPECT_EQ(get_le32(r), c.expect);
        }
    }
}

// On this screen binary text comes in groups of four, so 16 digits and 3 spaces make the width 19.
// The spaces carry no value: 1010 0101 is 128 + 32 + 4 + 1 = 165.
TEST_F(InputParse, DelimitedBinaryOnAMonitorScreen) {
    curr_screen.screen_no = 0xE500;
    const char* text = "0000 0000 1010 0101";
    const uchar* r = str2value(reinterpret_cast<const uchar*>(text), 19, 0, DATA_TYPE_BIN16, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(get_le32(r), 165u);
}

// The limit is 32 characters, for numbers and texts alike: 33 is refused and 32 passes. A ZB7ASC
// result starts with a little-endian count word, so its characters begin at byte 2.
TEST_F(InputParse, TextWiderThanTheWorkTextIsRefused) {
    std::string wide(40, '1');
    EXPECT_EQ(str2value(reinterpret_cast<const uchar*>(wide.c_str()), 33, 0, DATA_TYPE_US16, 0), nullptr);
    EXPECT_EQ(str2value(reinterpret_cast<const uchar*>(wide.c_str()), 33, 0, DATA_TYPE_ASC, 0), nullptr);
    std::string full(32, 'Z');
    const uchar* r = str2value(reinterpret_cast<const uchar*>(full.c_str()), 32, 0, DATA_TYPE_ZB7ASC, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(get_le16(r), 32);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 2), 32), full);
}

TEST_F(InputParse, TextWordsInEachOrder) {
    struct Case {
        const char* text;
        uint8_t digits;
        uint8_t order;
        const char* words;
    };
    // An odd length is filled up with a space to a whole word, as "ABC" shows. Order 1 swaps the
    // two bytes inside each word, 16 swaps the words, and 17 does both.
    const Case cases[] = {
        {"ABC", 3, 0, "ABC "}, {"ABCD", 4, 1, "BADC"}, {"ABCD", 4, 16, "CDAB"}, {"ABCD", 4, 17, "DCBA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const uchar* r = str2value(reinterpret_cast<const uchar*>(c.text), c.digits, 0, DATA_TYPE_ASC, c.order);
        ASSERT_NE(r, nullptr);
        // Compared by explicit length, since nothing here promises a terminator after the words.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 4), c.words);
    }
}

TEST_F(InputParse, CountedTextSkipsLeadingSpaces) {
    uchar words[36];
    // The 0xEE fill makes bytes that were not written recognisable.
    std::memset(words, 0xEE, sizeof words);
    // Of the 5 characters two are leading spaces, so the count is 3. "ABC" is padded to 4 bytes,
    // which with the count word makes 6 bytes written; byte 6 must still hold the fill.
    str2value_asc(reinterpret_cast<const uchar*>("  ABC"), 5, 0, 0, 1, words);
    EXPECT_EQ(get_le16(words), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(words + 2), 4), "ABC ");
    EXPECT_EQ(words[6], 0xEE);
    // An order the display does not know writes no characters.
    std::memset(words, 0xEE, sizeof words);
    str2value_asc(reinterpret_cast<const uchar*>("AB"), 2, 0, 5, 0, words);
    EXPECT_EQ(words[0], 0xEE);
}

TEST_F(InputParse, BlankPasswordsAreRefused) {
    // A password field with nothing entered holds 0x01 in each place, so a text made up entirely
    // of 0x01 counts as blank. The two screens are tried with different widths, 32 and 8.
    const std::string ones32(32, '\x01');
    const std::string ones8(8, '\x01');
    curr_screen.screen_no = 0xE02B;
    EXPECT_EQ(str2value(reinterpret_cast<const uchar*>(ones32.c_str()), 32, 0, DATA_TYPE_ASC, 17), nullptr);
    curr_screen.screen_no = 0xE01E;
    EXPECT_EQ(str2value(reinterpret_cast<const uchar*>(ones8.c_str()), 8, 0, DATA_TYPE_ASC, 17), nullptr);
    const uchar* r = str2value(reinterpret_cast<const uchar*>("PASS1234"), 8, 0, DATA_TYPE_ASC, 17);
    ASSERT_NE(r, nullptr);
    // Order 17 reverses the word order over the whole text, not within each group of four: the
    // last word "34" comes first, as "43".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 8), "4321SSAP");
}

TEST_F(InputParse, LoggedValuesClampAndFlagNegatives) {
    struct Case {
        const char* text;
        uint8_t type;
        uint32_t expect;
        uint16_t valid;
    };
    // Unlike str2value, out-of-range input is clamped to the nearest limit instead of refused:
    // "70000" becomes 0xFFFF and "12345" in BCD4 becomes 0x9999. Despite its name, valid becomes 1
    // for a negative text in an unsigned type and stays 0 for the other clamps. Float text gives 0
    // here.
    const Case cases[] = {
        {"70000", DATA_TYPE_US16, 0xFFFF, 0},       {"-5", DATA_TYPE_US16, 0, 1},
        {"-40000", DATA_TYPE_S16, uint32_t(-32768), 0}, {"40000", DATA_TYPE_S16, 32767, 0},
        {"3000000000", DATA_TYPE_S32, 0x7FFFFFFF, 0}, {"-3000000000", DATA_TYPE_S32, 0x80000000, 0},
        {"-1", DATA_TYPE_US32, 0, 1},                {"5000000000", DATA_TYPE_US32, 0xFFFFFFFF, 0},
        {"12345", DATA_TYPE_BCD4, 0x9999, 0},         {"0123", DATA_TYPE_BCD4, 0x0123, 0},
        {"123456789", DATA_TYPE_BCD8, 0x99999999, 0}, {"1.5", DATA_TYPE_FLT, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared for each case so that a flag from "-5" cannot carry over into the next one.
        uint16_t valid = 0;
        const uint32_t* r = str2value_logging(c.text, c.type, &valid);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(*r, c.expect);
        EXPECT_EQ(valid, c.valid);
    }
}

TEST_F(InputParse, RecipeValuesDropThePointAndRefuseOutOfRange) {
    struct Case {
        const char* text;
        uint8_t dec;
        uint8_t type;
        bool refused;
        uint32_t expect;
    };
    // dec is a plain count here, without the 0x80 flag that str2value gets. Binary and text types
    // are refused even when the text itself looks valid. In the last case the 24 bytes hold 22
    // zeros and "12", so "345" is ignored.
    const Case cases[] = {
        {"-1.5", 1, DATA_TYPE_S16, false, uint32_t(-15)},
        {"1.50", 2, DATA_TYPE_US16, false, 150},
        {"65536", 0, DATA_TYPE_US16, true, 0},
        {"3000000000", 0, DATA_TYPE_S32, true, 0},
        {"3000000000", 0, DATA_TYPE_US32, false, 3000000000u},
        {"1.5", 1, DATA_TYPE_FLT, false, 0x3FC00000},
        {"1A2B", 0, DATA_TYPE_HEX4, false, 0x1A2B},
        {"0101", 0, DATA_TYPE_BIN16, true, 0},
        {"AB", 0, DATA_TYPE_ASC, true, 0},
        // Only the first 24 bytes are read.
        {"000000000000000000000012345", 0, DATA_TYPE_US32, false, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t* r = str2value_recipe(c.text, c.dec, c.type);
        if (c.refused) {
            EXPECT_EQ(r, nullptr);
        } else {
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(*r, c.expect);
        }
    }
}

TEST_F(InputParse, DecimalPointRemoval) {
    // Writable arrays are needed because the point is removed in place. A count of 0 leaves the
    // text as it is, and with two points just the first one goes.
    char a[] = "1.5";
    delete_decimal_point_csv(0, a);
    EXPECT_STREQ(a, "1.5");
    char b[] = "1.5";
    delete_decimal_point_csv(1, b);
    EXPECT_STREQ(b, "15");
    char c[] = "1.2.3";
    delete_decimal_point_csv(2, c);
    EXPECT_STREQ(c, "12.3");
}

TEST_F(InputParse, BlankTests) {
    // A zero byte counts as blank along with spaces, whereas the 0x01 test accepts no other byte,
    // not even a space.
    EXPECT_EQ(is_all_sp(reinterpret_cast<const uchar*>("  \0 "), 4), 1);
    EXPECT_EQ(is_all_sp(reinterpret_cast<const uchar*>("  x "), 4), 0);
    EXPECT_EQ(is_all_01(reinterpret_cast<const uchar*>("\x01\x01\x01"), 3), 1);
    EXPECT_EQ(is_all_01(reinterpret_cast<const uchar*>("\x01 \x01"), 3), 0);
}

}  // namespace
