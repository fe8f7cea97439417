// Texts of the value formatter, worked out by hand from the data type
// rules: printing, decimal-point template, fitting and sign, floats,
// binary groups and the text orders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "scan/data_part.h"

namespace {

// A value cell as the device cache holds it (little-endian words).
struct Cell {
    // Zeroed, so bytes a helper does not set read as 0. The helpers copy without a length check: a
    // plain text may have up to 36 characters, a counted one up to 34 because of its count word.
    uchar bytes[36]{};
};
Cell w16(uint16_t v) {
    Cell c;
    put_le16(c.bytes, v);
    return c;
}
Cell w32(uint32_t v) {
    Cell c;
    put_le32(c.bytes, v);
    return c;
}
// Copies the bit pattern of the float; a numeric conversion would turn 1.5 into 1 instead of
// 0x3FC00000.
Cell flt(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return w32(bits);
}
Cell text(const char* s) {
    Cell c;
    std::memcpy(c.bytes, s, std::strlen(s));
    return c;
}
// A ZB7ASC value: the character count word, then the characters.
Cell counted(const char* s) {
    Cell c;
    put_le16(c.bytes, uint16_t(std::strlen(s)));
    std::memcpy(c.bytes + 2, s, std::strlen(s));
    return c;
}

// Runs the formatter on one cell and returns its text. It also checks that the formatter hands
// back the caller's own buffer.
std::string format(const Cell& c, uint8_t type, uint8_t digits, uint8_t dec, uint8_t style, uint8_t order = 0) {
    uchar buff[DATA_TEXT_MAX + 1];
    // Filled with a non-zero byte so that the terminator has to come from the formatter. With a
    // zeroed buffer a missing one would go unnoticed.
    std::memset(buff, 0xAA, sizeof buff);
    uchar* r = get_datastring(c.bytes, type, digits, dec, style, order, buff);
    EXPECT_EQ(r, buff);
    return std::string(reinterpret_cast<char*>(buff));
}

// digit_num is the full text width including sign and point, so "S16 123 in 3 digits" passes 4.
// dec_point holds the number of decimals with 0x80 set, and ref_order matters for texts.
struct FormatCase {
    const char* what;
    Cell value;
    uint8_t type;
    uint8_t digit_num;
    uint8_t dec_point;
    uint8_t disp_style;
    uint8_t ref_order;
    const char* expect;
};

// The formatter looks at the global screen number for binary grouping and password hiding, so it
// is reset around each test.
class DataFormat : public ::testing::Test {
protected:
    void SetUp() override { init_curr_screen(); }
    void TearDown() override { init_curr_screen(); }
};

constexpr uint8_t LZ = 0x00;  // leading zeros
constexpr uint8_t ZS = 0x80;  // zero suppression

TEST_F(DataFormat, EdgeCaseTable) {
    // Values a float field cannot show as a normal number print as 0: infinity, NaN, and 1e-40,
    // which lies below the smallest normal float of about 1.18e-38.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Signed and float types keep the first place for the sign, and digits that do not fit are
    // lost on the left: 456 in width 3 gives " 56". Style bit 0x10 rounds floats, otherwise they
    // are cut. Floats are first taken to six significant digits, so 123.456789 shows 123.457 even
    // without that bit, and 1.234567 becomes 1.23457 with a zero added. 99.996 rounds to 100.00,
    // whose leading 1 has no room, leaving " 00.00".
    const FormatCase cases[] = {
        {"S16 123 in 3 digits, zeros", w16(123), DATA_TYPE_S16, 4, 0, LZ, 0, " 123"},
        {"S16 123 in 3 digits, suppressed", w16(123), DATA_TYPE_S16, 4, 0, ZS, 0, " 123"},
        {"S16 -5 in 3 digits, zeros", w16(uint16_t(-5)), DATA_TYPE_S16, 4, 0, LZ, 0, "-005"},
        {"S16 -5 in 3 digits, suppressed", w16(uint16_t(-5)), DATA_TYPE_S16, 4, 0, ZS, 0, "  -5"},
        {"S16 456 in 2 digits", w16(456), DATA_TYPE_S16, 3, 0, LZ, 0, " 56"},
        {"S16 -456 in 2 digits", w16(uint16_t(-456)), DATA_TYPE_S16, 3, 0, LZ, 0, "-56"},
        {"US16 5 0.05 zeros", w16(5), DATA_TYPE_US16, 4, 0x82, LZ, 0, "0.05"},
        {"US16 5 0.05 suppressed", w16(5), DATA_TYPE_US16, 4, 0x82, ZS, 0, "0.05"},
        {"US16 345 3.45", w16(345), DATA_TYPE_US16, 4, 0x82, ZS, 0, "3.45"},
        {"S16 -5 2 decimals zeros", w16(uint16_t(-5)), DATA_TYPE_S16, 5, 0x82, LZ, 0, "-0.05"},
        {"S16 -5 2 decimals suppressed", w16(uint16_t(-5)), DATA_TYPE_S16, 5, 0x82, ZS, 0, "-0.05"},
        {"S16 -123 2 decimals", w16(uint16_t(-123)), DATA_TYPE_S16, 5, 0x82, ZS, 0, "-1.23"},
        {"S16 -123 2 decimals zeros", w16(uint16_t(-123)), DATA_TYPE_S16, 5, 0x82, LZ, 0, "-1.23"},
        {"S16 -5 1 decimal suppressed", w16(uint16_t(-5)), DATA_TYPE_S16, 5, 0x81, ZS, 0, " -0.5"},
        {"S16 -5 1 decimal zeros", w16(uint16_t(-5)), DATA_TYPE_S16, 5, 0x81, LZ, 0, "-00.5"},
        {"BCD4 1234", w16(0x1234), DATA_TYPE_BCD4, 4, 0, LZ, 0, "1234"},
        // A=10, B=11, C=12, D=13: 10*1000 + 11*100 + 12*10 + 13 = 11233.
        {"BCD4 ABCD last four", w16(0xABCD), DATA_TYPE_BCD4, 4, 0, LZ, 0, "1233"},
        {"HEX4 bit 15 in 4", w16(0x8000), DATA_TYPE_HEX4, 4, 0, LZ, 0, "8000"},
        {"HEX4 bit 15 in 5", w16(0x8000), DATA_TYPE_HEX4, 5, 0, LZ, 0, "F8000"},
        {"HEX8 255 suppressed", w32(255), DATA_TYPE_HEX8, 8, 0, ZS, 0, "      FF"},
        {"US32 all bits", w32(0xFFFFFFFF), DATA_TYPE_US32, 10, 0, LZ, 0, "4294967295"},
        {"S32 bit 31", w32(0x80000000), DATA_TYPE_S32, 11, 0, LZ, 0, "-2147483648"},
        {"FLT 1.5 zeros", flt(1.5f), DATA_TYPE_FLT, 6, 0x82, LZ, 0, " 01.50"},
        {"FLT 1.5 suppressed", flt(1.5f), DATA_TYPE_FLT, 6, 0x82, ZS, 0, "  1.50"},
        {"FLT -1.5 suppressed", flt(-1.5f), DATA_TYPE_FLT, 6, 0x82, ZS, 0, " -1.50"},
        {"FLT 123.456789 six digits", flt(123.456789f), DATA_TYPE_FLT, 8, 0x83, ZS, 0, " 123.457"},
        {"FLT 123.456789 rounding bit", flt(123.456789f), DATA_TYPE_FLT, 8, 0x83, ZS | 0x10, 0, " 123.457"},
        {"FLT 1.234567", flt(1.234567f), DATA_TYPE_FLT, 9, 0x86, ZS, 0, " 1.234570"},
        {"FLT 0.005 cut", flt(0.005f), DATA_TYPE_FLT, 6, 0x82, ZS, 0, "  0.00"},
        {"FLT 0.005 rounded", flt(0.005f), DATA_TYPE_FLT, 6, 0x82, ZS | 0x10, 0, "  0.01"},
        {"FLT -0.004 cut", flt(-0.004f), DATA_TYPE_FLT, 6, 0x82, ZS, 0, " -0.00"},
        {"FLT -0.004 rounded", flt(-0.004f), DATA_TYPE_FLT, 6, 0x82, ZS | 0x10, 0, " -0.00"},
        {"FLT 99.996 carry lost", flt(99.996f), DATA_TYPE_FLT, 6, 0x82, LZ | 0x10, 0, " 00.00"},
        {"FLT infinity", flt(inf), DATA_TYPE_FLT, 4, 0, ZS, 0, "   0"},
        {"FLT NaN", flt(nan), DATA_TYPE_FLT, 4, 0, ZS, 0, "   0"},
        {"FLT 1e-40", flt(1e-40f), DATA_TYPE_FLT, 4, 0, ZS, 0, "   0"},
        {"signed width 1", w16(uint16_t(-7)), DATA_TYPE_S16, 1, 0, ZS, 0, "7"},
        {"BIN16 165 off monitor", w32(165), DATA_TYPE_BIN16, 16, 0, LZ, 0, "0000000010100101"},
        {"ZB7ASC count 3", counted("ABC"), DATA_TYPE_ZB7ASC, 8, 0, ZS, 0, "     ABC"},
        {"ASC order 0", text("ABCD"), DATA_TYPE_ASC, 4, 0, ZS, 0, "ABCD"},
        {"ASC order 1", text("ABCD"), DATA_TYPE_ASC, 4, 0, ZS, 1, "BADC"},
        {"ASC order 17", text("ABCD"), DATA_TYPE_ASC, 4, 0, ZS, 17, "DCBA"},
        {"ASC order 16", text("ABCD"), DATA_TYPE_ASC, 4, 0, ZS, 16, "CDAB"},
        {"ASC control byte", text("A\x07" "CD"), DATA_TYPE_ASC, 4, 0, ZS, 0, "A CD"},
        {"text variant as ASC", text("ABCD"), 0x4A, 4, 0, ZS, 0, "ABCD"},
        // An unknown order copies as memory order.
        {"ASC order 5 as 0", text("ABCD"), DATA_TYPE_ASC, 4, 0, ZS, 5, "ABCD"},
        {"ASC with a point", text("ABCD"), DATA_TYPE_ASC, 5, 0x81, ZS, 0, "ABC.D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The message adds the numeric settings, since the case label alone does not show the flag
        // bits.
        EXPECT_EQ(format(c.value, c.type, c.digit_num, c.dec_point, c.disp_style, c.ref_order), c.expect)
            << "digit_num " << int(c.digit_num) << " dec_point " << int(c.dec_point) << " disp_style "
            << int(c.disp_style) << " ref_order " << int(c.ref_order);
    }
}

TEST_F(DataFormat, WorkedCases) {
    // With leading zeros, a hex value whose top bit is set is filled with F instead of 0: 0xABCD
    // in width 6 gives "FFABCD". Rounding takes 2.5 to 3, so halves do not go to the even digit.
    // The zero-filled " 003" shows that a positive float still gives up its first place to the
    // sign.
    const FormatCase cases[] = {
        {"US16 65535 in 4", w16(65535), DATA_TYPE_US16, 4, 0, LZ, 0, "5535"},
        {"S16 -32768 in 4", w16(0x8000), DATA_TYPE_S16, 4, 0, LZ, 0, "-768"},
        {"HEX4 ABCD in 6 zeros", w16(0xABCD), DATA_TYPE_HEX4, 6, 0, LZ, 0, "FFABCD"},
        {"HEX4 00AB suppressed", w16(0x00AB), DATA_TYPE_HEX4, 4, 0, ZS, 0, "  AB"},
        {"BCD4 0250 suppressed", w16(0x0250), DATA_TYPE_BCD4, 4, 0, ZS, 0, " 250"},
        {"US16 1234 one decimal", w16(1234), DATA_TYPE_US16, 5, 0x81, ZS, 0, "123.4"},
        {"US16 7 one decimal suppressed", w16(7), DATA_TYPE_US16, 5, 0x81, ZS, 0, "  0.7"},
        {"US16 7 one decimal zeros", w16(7), DATA_TYPE_US16, 5, 0x81, LZ, 0, "000.7"},
        {"FLT 2.5 cut", flt(2.5f), DATA_TYPE_FLT, 4, 0, ZS, 0, "   2"},
        {"FLT 2.5 rounded", flt(2.5f), DATA_TYPE_FLT, 4, 0, ZS | 0x10, 0, "   3"},
        {"FLT 2.5 rounded zeros", flt(2.5f), DATA_TYPE_FLT, 4, 0, 0x10, 0, " 003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(format(c.value, c.type, c.digit_num, c.dec_point, c.disp_style, c.ref_order), c.expect);
    }
}

TEST_F(DataFormat, PlcMonitorGroupsBinaryDigits) {
    // On this screen binary digits are shown in groups of four, which widens the field by one
    // space for every full group that has more digits to its left. That makes (n - 1) / 4 extra
    // characters: 12 digits need 14, 5 need 6 and 4 need none. On screen 5 the width stays 12.
    curr_screen.screen_no = 0xE500;
    EXPECT_EQ(format(w32(165), DATA_TYPE_BIN16, 19, 0, LZ), "0000 0000 1010 0101");
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_BIN16, 12, 0, 0), 14);
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_BIN16, 16, 0, 0), 19);
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_BIN16, 5, 0, 0), 6);
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_BIN16, 4, 0, 0), 4);
    curr_screen.screen_no = 5;
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_BIN16, 12, 0, 0), 12);
}

TEST_F(DataFormat, CharacterCounts) {
    // Turns a digit count into the text width that the formatter expects. Five digits with two
    // decimals need 7 places when signed (5 + sign + point) and 6 when unsigned. A float gets a
    // sign place too; hex does not.
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_S16, 5, 0x82, 0), 7);
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_US16, 5, 0x82, 0), 6);
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_FLT, 3, 0, 0), 4);
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_S32, 10, 0, 0), 11);
    EXPECT_EQ(adjust_digit_number(DATA_TYPE_HEX8, 8, 0, 0), 8);
}

TEST_F(DataFormat, PasswordScreensHideTexts) {
    curr_screen.screen_no = 0xE01E;
    const std::string s = format(text("ABCDEFGH"), DATA_TYPE_ASC, 8, 0, ZS);
    // The formatter itself replaces the characters by 0x01, so the real text does not reach the
    // caller's buffer.
    EXPECT_EQ(s, std::string(8, '\x01'));
    // Two places still blank (0x01) and two already typed. change_asterisk keeps the blank marks
    // and turns just the typed characters into asterisks.
    const uchar typed[] = {0x01, 0x01, 'A', 'B', 0};
    EXPECT_STREQ(reinterpret_cast<char*>(change_asterisk(typed, 4, DATA_TYPE_ASC, FALSE)), "\x01\x01**");
    curr_screen.screen_no = 3;
    // Away from the password screens the leading spaces take the role of the blank places and stay
    // visible.
    const uchar shown[] = "  12";
    EXPECT_STREQ(reinterpret_cast<char*>(change_asterisk(shown, 4, DATA_TYPE_US16, FALSE)), "  **");
}

TEST_F(DataFormat, Delimiters) {
    uchar out[48];
    int len = 0;
    // Groups are counted from the right, so "10100" splits as "1 0100" and three digits get no
    // space. The new length comes back through the last argument.
    normal2digi_deli(reinterpret_cast<const uchar*>("101"), 3, 4, out, &len);
    EXPECT_EQ(len, 3);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "101");
    normal2digi_deli(reinterpret_cast<const uchar*>("10100"), 5, 4, out, &len);
    EXPECT_EQ(len, 6);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "1 0100");
    uchar plain[48];
    // len is both the input length, passed by value, and the place for the result: 6 goes in and 5
    // comes out.
    digi_deli2normal(out, len, 4, plain, &len);
    EXPECT_EQ(len, 5);
    EXPECT_STREQ(reinterpret_cast<char*>(plain), "10100");
    // In place.
    uchar inplace[48] = "0000 1111";
    // Source and destination may be the same buffer; the text without its spaces is shorter than
    // what it replaces.
    digi_deli2normal(inplace, 9, 4, inplace, &len);
    EXPECT_STREQ(reinterpret_cast<char*>(inplace), "00001111");
}

TEST_F(DataFormat, Scaling) {
    struct Case {
        uint32_t smax, smin, v, dmax, dmin;
        uint8_t type;
        uint32_t expect;
    } cases[] = {
        {1000, 0, 255, 100, 0, DATA_TYPE_US16, 26},
        {1000, 0, 250, 100, 0, DATA_TYPE_US16, 25},
        {1000, 0, 500, 100, 0, DATA_TYPE_US16, 50},
        {600, 0, 900, 100, 0, DATA_TYPE_US16, 100},  // clamped to 600
        {10, uint32_t(-10), uint16_t(-5), 1000, 0, DATA_TYPE_S16, 250},
        {10, uint32_t(-10), uint16_t(-15), 1000, 0, DATA_TYPE_S16, 0},  // clamped to -10
        {10, uint32_t(-10), uint16_t(-3), 100, uint32_t(-100), DATA_TYPE_S16, uint32_t(-30)},
        // r = -2.5 and +2.5: half away from zero.
        {10, uint32_t(-10), uint16_t(-5), 5, uint32_t(-5), DATA_TYPE_S16, uint32_t(-3)},
        {10, uint32_t(-10), 5, 5, uint32_t(-5), DATA_TYPE_S16, 3},
        // Equal source bounds give the destination minimum.
        {7, 7, 7, 100, 20, DATA_TYPE_US16, 20},
        {7, 7, 7, 100, uint32_t(-20), DATA_TYPE_S32, uint32_t(-20)},
        // The widest ranges stay within 32 bits.
        {0x7FFFFFFF, 0x80000000, 0x7FFFFFFF, 0x7FFFFFFF, 0x80000000, DATA_TYPE_S32, 0x7FFFFFFF},
        {0xFFFFFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, DATA_TYPE_US32, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.v << " type " << int(c.type));
        EXPECT_EQ(*get_scaled_value(c.smax, c.smin, c.v, c.dmax, c.dmin, c.type), c.expect);
    }
}

TEST_F(DataFormat, RangeCheck) {
    // The arguments are maximum, minimum, value, and both limits are inside the range.
    EXPECT_EQ(check_range(100, 0, 100, DATA_TYPE_US16), OK);
    EXPECT_EQ(check_range(100, 0, 101, DATA_TYPE_US16), NG);
    // The same 32 bits are read according to the type: as S16 this value is -1 and falls below the
    // minimum of 0.
    EXPECT_EQ(check_range(100, 0, uint32_t(-1), DATA_TYPE_S16), NG);
    EXPECT_EQ(check_range(100, uint32_t(-10), uint32_t(-1), DATA_TYPE_S32), OK);
    // Float limits travel as bit patterns but must be compared as floats. As unsigned integers,
    // -1.0 (0xBF800000) would lie above 1.5 (0x3FC00000) and be refused.
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    EXPECT_EQ(check_range(bits(1.5f), bits(-1.5f), bits(-1.0f), DATA_TYPE_FLT), OK);
    EXPECT_EQ(check_range(bits(1.5f), bits(-1.5f), bits(1.75f), DATA_TYPE_FLT), NG);
    // Text types have no numeric range, so 99 passes even with both limits at 0.
    EXPECT_EQ(check_range(0, 0, 99, DATA_TYPE_ASC), OK);
}

TEST_F(DataFormat, FloatRoundingSteps) {
    // The leading blank is needed room. Rounding off the 6 carries 9 to 10, which makes the number
    // one digit longer, and the minus moves left into the blank. The text keeps its 5 characters
    // and still fits the array.
    char s[] = " -9.6";
    round_value(4, 5, s);
    EXPECT_STREQ(s, "-10.0");
    // Returns the index of the point, or 0 when there is none.
    EXPECT_EQ(get_strdecpoint_pos("12.5", 4), 2);
    EXPECT_EQ(get_strdecpoint_pos("125", 3), 0);
    // Finds the first significant digit: in " -0.05" the point is at index 3, and the zeros on
    // either side of it are passed over to reach the 5 at index 5.
    EXPECT_EQ(get_enable_val_head(" -0.05", 6, 3), 5);
    // Despite the name, this case is about a value too small for a normal float, which becomes 0;
    // ordinary values pass through unchanged.
    EXPECT_EQ(check_float_overflow(1e-39), 0.0);
    EXPECT_EQ(check_float_overflow(-2.0), -2.0);
}

// Widths beyond a data part's 32 characters and decimals beyond the width
// stay within the caller's buffer.
TEST_F(DataFormat, OversizedFormatsStayInBuffer) {
    for (uint8_t type : {DATA_TYPE_US16, DATA_TYPE_S32, DATA_TYPE_FLT, DATA_TYPE_BIN16, DATA_TYPE_ASC,
                         DATA_TYPE_ZB7ASC, DATA_TYPE_HEX4}) {
        // The four settings are no point, the point flag with 0 decimals, and two decimal counts
        // far larger than any text could hold.
        for (uint8_t dec : {uint8_t(0), uint8_t(0x80), uint8_t(0xFF), uint8_t(0x9F)}) {
            // Room for the longest text and its terminator, plus one guard byte at the end that
            // shows a write past the limit.
            uchar buff[DATA_TEXT_MAX + 2];
            buff[DATA_TEXT_MAX + 1] = 0x5A;
            // All bits set gives long numbers, and read as ZB7ASC the first word claims 65535
            // characters, far more than the 36 bytes of the cell.
            Cell c = w32(0xFFFFFFFF);
            get_datastring(c.bytes, type, 255, dec, 0, 0, buff);
            // The buffer is not cleared beforehand, so this also relies on the formatter writing a
            // terminator within the limit.
            EXPECT_LE(std::strlen(reinterpret_cast<char*>(buff)), size_t(DATA_TEXT_MAX));
            EXPECT_EQ(buff[DATA_TEXT_MAX + 1], 0x5A);
        }
    }
}

}  // namespace
