// The thirteen compare primitives with 16- and 32-bit, signed and unsigned
// operands.
#include <string>

#include "scan/compare_condition.h"
#include "scansupport/scan_fakes.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the arguments of a single comp_condition_kind call and the answer expected
// of it. The Kinds list supplies the rows, Compare runs the test body once per row, and the stream
// operator prints the row when it fails.
struct CompareCase {
    // Kind 2 has no row here, because each call of it reports a message and the table test demands
    // that none is reported.
    int kind;
    // The low four bits repeat `kind` in every row; the upper bits choose width and signedness.
    // For example, target 0x00010005 equals 5 under code 0x03, which compares low halves, but not
    // under 0x83, which compares all 32 bits.
    uint8_t code;
    // Operands are held as raw 32-bit patterns, so one pattern can serve as signed or unsigned and
    // a 16-bit row can carry a set upper half that must be ignored.
    uint32_t target;
    uint32_t val1;
    // The upper limit of the range kinds 9 to 12, with val1 as the lower one; the rows of the
    // other kinds leave it 0.
    uint32_t val2;
    bool holds;
};

// GoogleTest finds this operator through the type's namespace and uses it to print the parameter;
// without it a failing row would appear as raw bytes.
std::ostream& operator<<(std::ostream& os, const CompareCase& c) {
    // std::hex stays in force for the whole line, so the kind is in hex too: kind 10 prints as
    // "kind a". The cast keeps the 8-bit code from printing as a character.
    return os << std::hex << "kind " << c.kind << " code 0x" << int(c.code) << " target 0x" << c.target
              << " val1 0x" << c.val1 << " val2 0x" << c.val2;
}

class Compare : public ::testing::TestWithParam<CompareCase> {
protected:
    // The fakes are shared between tests, so a message left by an earlier one would fail the empty
    // check below.
    void SetUp() override { reset_scan_fakes(); }
};

TEST_P(Compare, DecidesTheCondition) {
    const CompareCase& c = GetParam();
    // The result is compared with TRUE itself, so another nonzero value would fail.
    EXPECT_EQ(comp_condition_kind(c.kind, c.code, c.target, c.val1, c.val2), c.holds ? TRUE : FALSE);
    EXPECT_TRUE(scan_fakes.messages.empty());
}

// code: kind in bits 0-3, 0x10 unsigned, 0x80 32-bit (0x20 and 0x40 play no
// part at run time).
INSTANTIATE_TEST_SUITE_P(
    Kinds, Compare,
    ::testing::Values(
        // 0 and 1: all 32 bits against 1 and 0, whatever the code.
        CompareCase{0, 0x00, 1, 0, 0, true}, CompareCase{0, 0x00, 2, 0, 0, false},
        CompareCase{0, 0x00, 0x00010001, 0, 0, false}, CompareCase{0, 0x90, 0x00010001, 0, 0, false},
        CompareCase{1, 0x01, 0, 0, 0, true}, CompareCase{1, 0x01, 0x00010000, 0, 0, false},
        // 3 and 4: 16-bit looks at the low halves only.
        CompareCase{3, 0x03, 0x00010005, 5, 0, true}, CompareCase{3, 0x83, 0x00010005, 5, 0, false},
        CompareCase{3, 0x13, 0xFFFF, 0x0001FFFF, 0, true}, CompareCase{3, 0x63, 7, 7, 0, true},
        CompareCase{4, 0x04, 0x00020005, 5, 0, false}, CompareCase{4, 0x84, 0x00020005, 5, 0, true},
        // 5: target < val1.
        CompareCase{5, 0x05, 0xFFFF, 1, 0, true},        // -1 < 1
        CompareCase{5, 0x15, 0xFFFF, 1, 0, false},       // 65535 < 1
        CompareCase{5, 0x05, 0x0001FFFF, 0, 0, true},    // low half -1 < 0
        CompareCase{5, 0x15, 0x0001FFFF, 0, 0, false},
        CompareCase{5, 0x05, 0x00018000, 0, 0, true},    // -32768 < 0
        CompareCase{5, 0x85, 0x80000000, 0, 0, true},    // INT32_MIN < 0
        CompareCase{5, 0x95, 0x80000000, 0, 0, false},
        CompareCase{5, 0x05, 5, 5, 0, false},
        // 6: target > val1.
        CompareCase{6, 0x06, 1, 0xFFFF, 0, true}, CompareCase{6, 0x16, 1, 0xFFFF, 0, false},
        CompareCase{6, 0x86, 0x00010000, 0xFFFF, 0, true}, CompareCase{6, 0x06, 0x00010000, 0xFFFF, 0, true},
        CompareCase{6, 0x06, 5, 5, 0, false},
        // 7: target <= val1.
        CompareCase{7, 0x07, 5, 5, 0, true}, CompareCase{7, 0x07, 6, 5, 0, false},
        CompareCase{7, 0x97, 0xFFFFFFFF, 0, 0, false}, CompareCase{7, 0x87, 0xFFFFFFFF, 0, 0, true},
        // 8: target >= val1.
        CompareCase{8, 0x88, 0x80000000, 0, 0, false},  // only bit 31: negative
        CompareCase{8, 0x98, 0x80000000, 0, 0, true},
        CompareCase{8, 0x08, 5, 5, 0, true}, CompareCase{8, 0x08, 0x8000, 0x7FFF, 0, false},
        CompareCase{8, 0x18, 0x8000, 0x7FFF, 0, true},
        // 9: val1 < target < val2.
        CompareCase{9, 0x09, 10, 10, 20, false}, CompareCase{9, 0x09, 11, 10, 20, true},
        CompareCase{9, 0x09, 19, 10, 20, true}, CompareCase{9, 0x09, 20, 10, 20, false},
        CompareCase{9, 0x09, 0xFFFF, 0xFFFE, 0, true},   // -2 < -1 < 0
        CompareCase{9, 0x19, 0xFFFF, 0xFFFE, 0, false},
        // 10: val1 < target <= val2.
        CompareCase{10, 0x0A, 20, 10, 20, true}, CompareCase{10, 0x0A, 10, 10, 20, false},
        // 11: val1 <= target <= val2.
        CompareCase{11, 0x0B, 10, 10, 20, true}, CompareCase{11, 0x0B, 20, 10, 20, true},
        CompareCase{11, 0x0B, 21, 10, 20, false}, CompareCase{11, 0x8B, 0x00010005, 0, 0xFFFF, false},
        CompareCase{11, 0x1B, 0x00010005, 0, 0xFFFF, true},
        CompareCase{11, 0x0B, 0x00010005, 0, 4, false},
        // 12: val1 <= target < val2.
        CompareCase{12, 0x0C, 10, 10, 20, true}, CompareCase{12, 0x0C, 20, 10, 20, false},
        CompareCase{12, 0x8C, 0xFFFFFFF6, 0xFFFFFFF6, 0, true},   // -10 <= -10 < 0
        CompareCase{12, 0x9C, 0xFFFFFFF6, 0xFFFFFFF6, 0, false},  // ... < 0 unsigned never
        CompareCase{12, 0x0C, 0xFFF6, 0xFFF6, 0, true},
        // A range whose lower limit lies above its upper limit never holds.
        CompareCase{9, 0x09, 15, 20, 10, false}, CompareCase{10, 0x0A, 15, 20, 10, false},
        CompareCase{11, 0x0B, 15, 20, 10, false}, CompareCase{11, 0x0B, 20, 20, 10, false},
        CompareCase{12, 0x0C, 15, 20, 10, false}));

// A plain TEST has no fixture to run SetUp, so it resets the fakes itself before counting
// messages.
TEST(CompareKind2, IsNeverTrueAndReportsEachCall) {
    reset_scan_fakes();
    EXPECT_EQ(comp_condition_02(0), FALSE);
    EXPECT_EQ(comp_condition_02(1), FALSE);
    // Equal operands would satisfy kinds 3, 7, 8 and 11, yet kind 2 still answers FALSE. This call
    // through the dispatcher adds the third message.
    EXPECT_EQ(comp_condition_kind(2, 0x02, 5, 5, 5), FALSE);
    EXPECT_EQ(scan_fakes.messages, std::vector<std::string>(3, "Illegal compare code"));
}

// Each named primitive decides its own kind (one holding case each, with
// the operands the kind takes).
TEST(ComparePrimitives, EachFunctionIsItsKind) {
    // Kinds 0 and 1 take the target alone, with neither a code nor a value to compare against.
    EXPECT_TRUE(comp_condition_00(1));
    EXPECT_TRUE(comp_condition_01(0));
    EXPECT_TRUE(comp_condition_03(0x03, 4, 4));
    EXPECT_TRUE(comp_condition_04(0x04, 4, 5));
    EXPECT_TRUE(comp_condition_05(0x05, 4, 5));
    EXPECT_TRUE(comp_condition_06(0x06, 5, 4));
    EXPECT_TRUE(comp_condition_07(0x07, 5, 5));
    EXPECT_TRUE(comp_condition_08(0x08, 5, 5));
    EXPECT_TRUE(comp_condition_09(0x09, 5, 4, 6));
    // The target sits on the upper limit: 4 < 6 <= 6 holds here, while kind 9 would refuse it.
    EXPECT_TRUE(comp_condition_0A(0x0A, 6, 4, 6));
    // The target sits on the lower limit, which kinds 9 and 10 exclude.
    EXPECT_TRUE(comp_condition_0B(0x0B, 4, 4, 6));
    EXPECT_TRUE(comp_condition_0C(0x0C, 4, 4, 6));
    EXPECT_FALSE(comp_condition_03(0x03, 4, 5));
    // The holding case above would also pass as kind 11; a target on the upper limit separates
    // them, as 6 < 6 fails where 6 <= 6 would hold.
    EXPECT_FALSE(comp_condition_0C(0x0C, 6, 4, 6));
}

}  // namespace
