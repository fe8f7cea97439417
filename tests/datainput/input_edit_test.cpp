// The calculator-style editor of a data entry, key by key, with the texts
// worked out from the editing rules: digits come in at the units position
// and push older digits left, BS drops the units digit, CLR starts over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kernel/machine_info.h"
#include "scan/data_input.h"
#include "scan/data_part.h"

namespace {

constexpr uint8_t LEAD_ZEROS = 0x00;
constexpr uint8_t SUPPRESS = 0x80;

// One data entry's text and format, fed key by key as the entry handlers
// do: a refused key changes nothing.
struct EditField {
    uint8_t type;
    uint8_t digits;
    uint8_t dec;
    uint8_t style;
    uchar text[DATA_TEXT_MAX + 2]{};

    std::string str() const { return std::string(reinterpret_cast<const char*>(text)); }
    // The entry starts on the part's shown text, then the first clear.
    std::string start(const char* shown) {
        std::memset(text, 0, sizeof text);
        std::memcpy(text, shown, std::strlen(shown));
        init_datainput(text, digits, dec, type, style, nullptr);
        init_datainput_clear(text, digits, dec, type, style, nullptr);
        return str();
    }
    std::string key(uint8_t c) {
        if (can_input(c, type, dec) == OK)
            get_inp_datastring(text, cursor_pos, c, highest_figure, type, digits, dec, style, 0);
        return str();
    }
};

class InputEdit : public ::testing::Test {
protected:
    void SetUp() override {
        init_curr_screen();
        curr_screen.screen_no = 1;
    }
    void TearDown() override { init_curr_screen(); }
};

TEST_F(InputEdit, ZeroFilledDigitsPushLeftAndLoseTheLeftmost) {
    EditField f{DATA_TYPE_US16, 3, 0, LEAD_ZEROS};
    EXPECT_EQ(f.start("000"), "000");
    EXPECT_EQ(cursor_pos, 2);
    EXPECT_EQ(highest_figure, 0);
    EXPECT_EQ(input_data_char, INPUT_NO_KEY);
    EXPECT_EQ(f.key('1'), "001");
    EXPECT_EQ(f.key('2'), "012");
    EXPECT_EQ(f.key('3'), "123");
    EXPECT_EQ(f.key('4'), "234");
    EXPECT_EQ(highest_figure, 0);
    // BS with leading zeros: the units digit goes, a zero comes in left.
    EXPECT_EQ(f.key(INPUT_KEY_BS), "023");
}

TEST_F(InputEdit, SuppressedZeroIsReplacedNotShifted) {
    EditField f{DATA_TYPE_US16, 3, 0, SUPPRESS};
    EXPECT_EQ(f.start("123"), "  0");
    EXPECT_EQ(highest_figure, 2);
    EXPECT_EQ(f.key('0'), "  0");
    EXPECT_EQ(f.key('5'), "  5");
    EXPECT_EQ(highest_figure, 2);
    EXPECT_EQ(f.key('7'), " 57");
    EXPECT_EQ(highest_figure, 1);
    EXPECT_EQ(f.key(INPUT_KEY_BS), "  5");
    EXPECT_EQ(highest_figure, 2);
    EXPECT_EQ(f.key(INPUT_KEY_BS), "  0");
}

TEST_F(InputEdit, SignedFieldKeepsItsSignLeftOfTheDigits) {
    EditField f{DATA_TYPE_S16, 4, 0, SUPPRESS};
    EXPECT_EQ(f.start("  12"), "   0");
    EXPECT_EQ(f.key(INPUT_KEY_SIGN), "  -0");
    EXPECT_EQ(f.key('4'), "  -4");
    EXPECT_EQ(f.key('2'), " -42");
    EXPECT_EQ(f.key(INPUT_KEY_BS), "  -4");
    EXPECT_EQ(f.key(INPUT_KEY_SIGN), "   4");
}

TEST_F(InputEdit, FirstClearKeepsTheMinusALaterClearDoesNot) {
    EditField f{DATA_TYPE_S16, 4, 0, SUPPRESS};
    EXPECT_EQ(f.start("  -5"), "  -0");
    EXPECT_EQ(f.key(INPUT_KEY_CLR), "   0");
}

TEST_F(InputEdit, ZeroFilledSignedFieldSignStaysInFirstPosition) {
    EditField f{DATA_TYPE_S16, 4, 0, LEAD_ZEROS};
    EXPECT_EQ(f.start("-005"), "-000");
    EXPECT_EQ(highest_figure, 1);
    EXPECT_EQ(f.key('1'), "-001");
    EXPECT_EQ(f.key('2'), "-012");
    EXPECT_EQ(f.key('3'), "-123");
    EXPECT_EQ(f.key('4'), "-234");
}

TEST_F(InputEdit, PointKeyMovesBetweenIntegerAndFraction) {
    // 3 digits with 2 decimals: "0.00", units position 0.
    EditField f{DATA_TYPE_US16, 4, 0x82, SUPPRESS};
    EXPECT_EQ(f.start("3.45"), "0.00");
    EXPECT_EQ(f.key('1'), "1.00");
    EXPECT_EQ(f.key('.'), "1.00");
    EXPECT_EQ(cursor_pos, 2);
    EXPECT_EQ(f.key('2'), "1.20");
    EXPECT_EQ(f.key('5'), "1.25");
    EXPECT_EQ(cursor_pos, 3);
    EXPECT_EQ(f.key(INPUT_KEY_BS), "1.20");
    EXPECT_EQ(cursor_pos, 3);
    // Now the last position holds no entered digit: the one left of the
    // cursor goes and the cursor follows it.
    EXPECT_EQ(f.key(INPUT_KEY_BS), "1.00");
    EXPECT_EQ(cursor_pos, 2);
    EXPECT_EQ(f.key('.'), "1.00");
    EXPECT_EQ(cursor_pos, 0);
}

TEST_F(InputEdit, TextFieldClearsToBlanksAndShiftsCharacters) {
    EditField f{DATA_TYPE_ASC, 4, 0, SUPPRESS};
    EXPECT_EQ(f.start("ABCD"), "    ");
    EXPECT_EQ(f.key('X'), "   X");
    EXPECT_EQ(f.key('.'), "  X.");
    EXPECT_EQ(f.key(INPUT_KEY_BS), "   X");
}

TEST_F(InputEdit, PasswordScreenFillsWithOnes) {
    curr_screen.screen_no = 0xE01E;
    EditField f{DATA_TYPE_ASC, 8, 0, SUPPRESS};
    EXPECT_EQ(f.start(""), std::string(8, '\x01'));
}

TEST_F(InputEdit, AcceptedKeysByType) {
    struct Case {
        uint8_t key;
        uint8_t type;
        uint8_t dec;
        STATUS expect;
    };
    const Case cases[] = {
        {'A', DATA_TYPE_HEX4, 0, OK},        {'f', DATA_TYPE_HEX8, 0, OK},       {'G', DATA_TYPE_HEX4, 0, NG},
        {'A', DATA_TYPE_US16, 0, NG},        {'9', DATA_TYPE_BCD4, 0, OK},       {'2', DATA_TYPE_BIN16, 0, NG},
        {'1', DATA_TYPE_BIN16, 0, OK},       {INPUT_KEY_SIGN, DATA_TYPE_US32, 0, NG},
        {INPUT_KEY_SIGN, DATA_TYPE_S32, 0, OK}, {INPUT_KEY_SIGN, DATA_TYPE_FLT, 0, OK},
        {'.', DATA_TYPE_US16, 0, NG},        {'.', DATA_TYPE_US16, 0x81, OK},    {'.', DATA_TYPE_ASC, 0, OK},
        {'z', DATA_TYPE_ASC, 0, OK},         {INPUT_KEY_BS, DATA_TYPE_BIN16, 0, OK},
        {INPUT_KEY_CLR, DATA_TYPE_US16, 0, OK}, {'1', 0x33, 0, NG},
    };
    cursor_pos = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " type " << int(c.type));
        EXPECT_EQ(can_input(c.key, c.type, c.dec), c.expect);
    }
    // Without an input position only CLR and the sign key pass.
    cursor_pos = INPUT_NO_POSITION;
    EXPECT_EQ(can_input('1', DATA_TYPE_US16, 0), NG);
    EXPECT_EQ(can_input(INPUT_KEY_BS, DATA_TYPE_US16, 0), NG);
    EXPECT_EQ(can_input(INPUT_KEY_CLR, DATA_TYPE_US16, 0), OK);
    EXPECT_EQ(can_input(INPUT_KEY_SIGN, DATA_TYPE_S16, 0), OK);
}

TEST_F(InputEdit, FormatsWiderThanADataPartAreLeftAlone) {
    uchar text[64];
    std::memset(text, 'x', sizeof text);
    cursor_pos = 5;
    highest_figure = 5;
    get_inp_datastring(text, 5, '1', 5, DATA_TYPE_US16, 40, 0, SUPPRESS, 0);
    get_inp_datastring(text, 5, INPUT_KEY_CLR, 5, DATA_TYPE_US16, 40, 0, SUPPRESS, 0);
    // A point format with no room for its integer part.
    get_inp_datastring(text, 5, INPUT_KEY_BS, 5, DATA_TYPE_US16, 2, 0x85, SUPPRESS, 0);
    for (uchar c : text) EXPECT_EQ(c, 'x');
}

}  // namespace
