/*
 * Runs the kernel helpers against fixed tables and a scratch directory tree: packed-decimal
 * arithmetic, number and case conversion, unsigned compares, driver shims and the pc_ file calls.
 * The arithmetic and text tests walk arrays of cases, with a trace naming the case that failed.
 * The file tests use the RootTest fixture, whose root.path() turns a device path such as /qv into
 * a host path, so the outcome of a helper can be checked separately through std::filesystem. State
 * that outlives a test, namely the splash counter, ZEF_model and the working directory, is set or
 * restored by the test that uses it.
 */
#include "firmware/splash.h"
#include "kernel/utils.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The file helpers' call that restores the default splash picture lands in
// this stand-in of the firmware module (see CMakeLists.txt), so the tests
// can count it.
namespace {
int splash_restores = 0;
}
// Defined outside the unnamed namespace because it needs external linkage for the file helper's
// call to link to it.
int image_splash_def_write() {
    ++splash_restores;
    return 0;
}

// ---- BCD ----------------------------------------------------------------------

struct BcdCase {
    // Selects the digit count, and the codes differ by operation: 5 and 6 mean four digits for an
    // add, 13 and 14 for a subtract.
    BYTE mode;
    // Packed decimal, one digit per nibble, so 0x1234 stands for 1234.
    DWORD value;
    DWORD operand;
    DWORD expected;
};

// Past the limit the first value drops out of the answer, so this is not a modulo wrap: 5000 +
// 5000 gives 5000 - 1 = 4999, and 9990 + 100 gives 0099. In the last row the digit A counts as 10,
// so 10 + 1 gives 11.
TEST(PackedBcd, AddEveryMode) {
    const BcdCase cases[] = {
        // four-digit word (modes 5 and 6): past 9999 the answer is addend - 1
        {5, 0x9999, 0x0001, 0x0000},
        {5, 0x9998, 0x0005, 0x0004},
        {5, 0x1234, 0x0100, 0x1334},
        {5, 0x0000, 0x9999, 0x9999},  // exactly the limit is kept
        {5, 0x5000, 0x5000, 0x4999},
        {5, 0x0009, 0x0001, 0x0010},  // decimal carry
        {6, 0x9999, 0x0002, 0x0001},
        {6, 0x4321, 0x1234, 0x5555},
        {6, 0x9990, 0x0100, 0x0099},
        // every other mode: eight digits, limit 99999999
        {21, 0x99999999, 0x00000001, 0x00000000},
        {21, 0x99999998, 0x00000005, 0x00000004},
        {21, 0x00009999, 0x00000001, 0x00010000},
        {21, 0x12345678, 0x11111111, 0x23456789},
        {0, 0x00000000, 0x99999999, 0x99999999},
        {7, 0x50000000, 0x50000000, 0x49999999},
        // digits above 9 are not checked and count with their value
        {21, 0x0000000A, 0x00000001, 0x00000011},
    };
    for (const auto& c : cases) {
        // The mode is streamed before std::hex and so prints in decimal, while the operands print
        // as their packed digits.
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " " << std::hex << c.value << " + "
                                        << c.operand);
        EXPECT_EQ(addBCDasm(c.mode, c.value, c.operand), c.expected);
    }
}

// Below zero only the subtrahend counts: 3 - 5 gives 10000 - 5 = 9995, and 100 - 250 gives 9750.
TEST(PackedBcd, SubtractEveryMode) {
    const BcdCase cases[] = {
        // four-digit word (modes 13 and 14): below zero the answer is
        // 10000 - subtrahend
        {13, 0x0000, 0x0001, 0x9999},
        {13, 0x0003, 0x0005, 0x9995},
        {13, 0x1334, 0x0100, 0x1234},
        {13, 0x0005, 0x0005, 0x0000},
        {13, 0x0010, 0x0001, 0x0009},  // decimal borrow
        {14, 0x0000, 0x0002, 0x9998},
        {14, 0x9999, 0x9999, 0x0000},
        {14, 0x0100, 0x0250, 0x9750},
        // every other mode: eight digits, modulus 100000000
        {29, 0x00000000, 0x00000001, 0x99999999},
        {29, 0x00000003, 0x00000005, 0x99999995},
        {29, 0x00010000, 0x00000001, 0x00009999},
        {29, 0x87654321, 0x12345678, 0x75308643},
        {0, 0x00000000, 0x00009999, 0x99990001},
        {5, 0x00000001, 0x00000002, 0x99999998},  // an add code gets eight digits here
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " " << std::hex << c.value << " - "
                                        << c.operand);
        EXPECT_EQ(subBCDasm(c.mode, c.value, c.operand), c.expected);
    }
}

// ---- itoa, case, min/max ------------------------------------------------------

TEST(Itoa, DigitsInAnyBase) {
    struct Case {
        int32_t value;
        int base;
        const char* text;
    } cases[] = {
        {0, 2, "0"},
        {255, 16, "FF"},
        {5, 2, "101"},
        {1000, 10, "1000"},
        {9, 10, "9"},
        {10, 10, "10"},
        {35, 36, "Z"},
        {36, 36, "10"},
        {0x7FFFFFFF, 16, "7FFFFFFF"},
        {-1, 16, "FFFFFFFF"},  // no minus sign: the unsigned 32-bit form
        {-1, 10, "4294967295"},
        {INT32_MIN, 2, "10000000000000000000000000000000"},
        {8, 8, "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " base " << c.base);
        // The longest text is INT32_MIN in base 2, 32 digits plus the terminator, so index n + 1 =
        // 33 still lies inside the buffer.
        char buf[40];
        std::memset(buf, '#', sizeof buf);
        itoa(c.value, buf, c.base);
        size_t n = std::strlen(c.text);
        EXPECT_EQ(std::string(buf), c.text);
        EXPECT_EQ(buf[n + 1], '#');  // nothing written behind the terminator
    }
}

// Neither base can yield digits: dividing by 1 never shrinks the value, and dividing by 0 is
// undefined. Only the terminator may be written.
TEST(Itoa, BaseBelowTwoWritesAnEmptyText) {
    char buf[4] = {'#', '#', '#', '#'};
    itoa(12, buf, 1);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '#');
    itoa(12, buf, 0);
    EXPECT_EQ(buf[0], '\0');
}

TEST(SmallUtilities, UnsignedMaxMin) {
    EXPECT_EQ(max(0xFFFFFFFFu, 1u), 0xFFFFFFFFu);
    EXPECT_EQ(min(0xFFFFFFFFu, 1u), 1u);
    // The pair straddles the sign bit: a signed compare would take 0x80000000 as negative and swap
    // both answers.
    EXPECT_EQ(max(0x80000000u, 0x7FFFFFFFu), 0x80000000u);
    EXPECT_EQ(min(0x80000000u, 0x7FFFFFFFu), 0x7FFFFFFFu);
    EXPECT_EQ(max(5u, 5u), 5u);
    EXPECT_EQ(min(0u, 7u), 0u);
    // Negative ints compare as their unsigned form.
    EXPECT_EQ(max(DWORD(-1), 3u), 0xFFFFFFFFu);
}

TEST(SmallUtilities, CaseConversionInPlace) {
    char text[] = "Ab-Cd 9_xZ";
    // Compares pointers, since the call must return its own argument; the next check compares the
    // characters. The text is an array because a literal must not be modified.
    EXPECT_EQ(strlwr(text), text);
    EXPECT_STREQ(text, "ab-cd 9_xz");
    EXPECT_EQ(strupr(text), text);
    EXPECT_STREQ(text, "AB-CD 9_XZ");
    char empty[] = "";
    EXPECT_STREQ(strupr(empty), "");
}

TEST(SmallUtilities, DriverShims) {
    EXPECT_EQ(manufacturerID_fromdrv(), 194);
    BYTE erased[32];
    std::memset(erased, 0xFF, sizeof erased);
    EXPECT_EQ(chk_erasedata_fromdrv(erased, sizeof erased), 0);
    EXPECT_EQ(chk_erasedata_fromdrv(erased, 0), 0);
    // A single cleared bit in the last byte: length 31 stops just before it and still reports 0,
    // length 32 includes it and reports 1.
    erased[31] = 0xFE;
    EXPECT_EQ(chk_erasedata_fromdrv(erased, 31), 0);
    EXPECT_EQ(chk_erasedata_fromdrv(erased, 32), 1);
    erased[0] = 0x00;
    EXPECT_EQ(chk_erasedata_fromdrv(erased, 1), 1);

    errno = EACCES;
    EXPECT_EQ(get_errno(), EACCES);
    EXPECT_EQ(set_contrast(32), 32);
    EXPECT_EQ(start_sound(3), 3);
    EXPECT_EQ(stop_sound(4), 4);
    EXPECT_EQ(pc_init(), TRUE);
}

TEST(SmallUtilities, ModelCodeOfTheBuild) {
    const std::string name = PANEL_MODEL_NAME;
    const BYTE expected = name == "QV310" ? 58 : name == "QV320" ? 73 : 49;
    // Cleared first so that a value left from earlier cannot satisfy the check.
    ZEF_model = 0;
    set_ZEF_model();
    EXPECT_EQ(ZEF_model, expected);
}

// ---- file interface -----------------------------------------------------------

TEST_F(RootTest, DirectoryHelpers) {
    EXPECT_EQ(pc_isdir("/qv"), FALSE);
    EXPECT_EQ(pc_mkdir("/qv"), TRUE);
    EXPECT_TRUE(fs::is_directory(root.path("/qv")));
    EXPECT_EQ(pc_mkdir("/qv"), FALSE);  // already there
    // Only the last path component is created; a missing parent makes the call fail.
    EXPECT_EQ(pc_mkdir("/no/such/parent"), FALSE);
    EXPECT_EQ(pc_isdir("/qv"), TRUE);
    root.write_text("/qv/file", "x");
    EXPECT_EQ(pc_isdir("/qv/file"), FALSE);

    // The working directory belongs to the whole process, so it is put back at the end for the
    // tests that follow.
    std::string saved = fs::current_path().string();
    EXPECT_EQ(pc_set_cwd("/qv"), TRUE);
    // Both sides are made canonical because the host path may contain symbolic links.
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(root.path("/qv")));
    EXPECT_EQ(pc_set_cwd("/missing"), FALSE);
    fs::current_path(saved);
}

TEST_F(RootTest, UnlinkRestoresTheDefaultSplashOnlyWhenTheUserSplashWentAway) {
    // The counter is shared by the process, so it starts from zero here.
    splash_restores = 0;
    root.write_text("/qv/data/user/02-06-00000000", "other");
    EXPECT_EQ(pc_unlink("/qv/data/user/02-06-00000000"), TRUE);
    EXPECT_FALSE(root.exists("/qv/data/user/02-06-00000000"));
    EXPECT_EQ(splash_restores, 0);

    // A failed delete of the splash's own path must not trigger the restore.
    EXPECT_EQ(pc_unlink("/qv/data/user/02-05-00000000"), FALSE);  // not there
    EXPECT_EQ(splash_restores, 0);

    root.write_text("/qv/data/user/02-05-00000000", "splash");
    EXPECT_EQ(pc_unlink("/qv/data/user/02-05-00000000"), TRUE);
    EXPECT_FALSE(root.exists("/qv/data/user/02-05-00000000"));
    EXPECT_EQ(splash_restores, 1);
}

TEST_F(RootTest, DeltreeRemovesNestedDirectories) {
    root.write_text("/card/qv_data/a/b/c.txt", "1");
    root.write_text("/card/qv_data/a/d.txt", "2");
    root.write_text("/card/qv_data/e.txt", "3");
    fs::create_directories(root.path("/card/qv_data/empty"));
    // A sibling of the deleted folder shows that the deletion stays below the path it was given.
    root.write_text("/card/keep.txt", "4");
    EXPECT_EQ(pc_deltree("/card/qv_data"), TRUE);
    EXPECT_FALSE(root.exists("/card/qv_data"));
    EXPECT_TRUE(root.exists("/card/keep.txt"));

    EXPECT_EQ(pc_deltree("/card/qv_data"), FALSE);  // nothing to delete
    EXPECT_TRUE(root.exists("/card"));
}

TEST_F(RootTest, DeltreeStopsAtTheFirstEntryItCannotDelete) {
    // An entry whose full name is longer than 255 characters cannot be
    // handled: the deletion stops there and leaves it and its folders.
    const std::string long_name(252, 'n');
    // 7 characters of folders plus 252 make 259, over the limit, while the name alone stays short
    // enough for usual host file systems.
    root.write_text("/d/sub/" + long_name, "x");
    ASSERT_GT(("/d/sub/" + long_name).size(), 255u);
    EXPECT_EQ(pc_deltree("/d"), FALSE);
    EXPECT_TRUE(root.exists("/d/sub/" + long_name));
    EXPECT_TRUE(root.exists("/d/sub"));
    EXPECT_TRUE(root.exists("/d"));

    // Just short enough is fine.
    const std::string fits(255 - std::string("/e/").size(), 'f');
    // Here the full name is exactly 3 + 252 = 255 characters, the longest that is accepted.
    root.write_text("/e/" + fits, "x");
    EXPECT_EQ(pc_deltree("/e"), TRUE);
    EXPECT_FALSE(root.exists("/e"));
}

TEST_F(RootTest, DeltreeRemovesLinksWithoutFollowingThem) {
    root.write_text("/outside/precious.txt", "keep");
    fs::create_directories(root.path("/tree"));
    // Were the link followed, the deletion would reach /outside and remove precious.txt.
    fs::create_directory_symlink(root.path("/outside"), root.path("/tree/link"));
    EXPECT_EQ(pc_deltree("/tree"), TRUE);
    EXPECT_FALSE(root.exists("/tree"));
    EXPECT_TRUE(root.exists("/outside/precious.txt"));
}

TEST_F(RootTest, FreeSpaceOfAFileSystem) {
    DWORD total = 0, free_blocks = 0, block = 0;
    int32_t answer = pc_free("/", &total, &free_blocks, &block);
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(root.dir().c_str(), &vfs), 0);
    EXPECT_EQ(block, vfs.f_frsize);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free_blocks, total);
    // Multiplied in 64 bits, as the product can pass 32. With 4096-byte blocks, 1000000 free ones
    // make 4096000000 bytes, so the expected answer is capped at INT32_MAX.
    uint64_t bytes = uint64_t(free_blocks) * block;
    EXPECT_EQ(answer, bytes > INT32_MAX ? INT32_MAX : int32_t(bytes));
    EXPECT_GE(answer, 0);

    // Nonzero values beforehand prove that a failing call clears all three outputs itself.
    total = free_blocks = block = 7;
    EXPECT_EQ(pc_free("/no/such/card", &total, &free_blocks, &block), -1);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(free_blocks, 0u);
    EXPECT_EQ(block, 0u);
}
