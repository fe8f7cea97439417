// The flag routines partlift and bootmark share, on their own: the parity
// rule over every byte, and reading and writing one flag byte of a host
// eMMC file.
#include "tools/bootflag/boot_flag.h"

#include "support/test_root.h"

#include <gtest/gtest.h>

#include <bitset>
#include <unistd.h>

namespace {

TEST(ToolBootFlag, ParityOfEveryByte) {
    for (int b = 0; b < 256; ++b) {
        size_t low_ones = std::bitset<7>(static_cast<unsigned>(b) & 0x7F).count();
        size_t all_ones = std::bitset<8>(static_cast<unsigned>(b)).count();
        EXPECT_EQ(calc_odd_parity(static_cast<uint8_t>(b)), low_ones % 2 == 0 ? 1 : 0) << b;
        EXPECT_EQ(is_odd_parity_error(static_cast<uint8_t>(b)) != 0, all_ones % 2 == 0) << b;
    }
    EXPECT_EQ(is_odd_parity_error(0x80), 0);
    EXPECT_EQ(is_odd_parity_error(0x04), 0);
    EXPECT_NE(is_odd_parity_error(0x00), 0);
    EXPECT_NE(is_odd_parity_error(0x84), 0);
}

TEST(ToolBootFlag, OneByteAtItsOffset) {
    TestRoot root;
    root.write_file("/dev/mmcblk0", std::vector<uint8_t>(0x41010, 0x11));
    EXPECT_EQ(bootmark(BOOT_FLAG_PENDING, 0x84), 0);
    std::vector<uint8_t> bytes = root.read_file("/dev/mmcblk0");
    EXPECT_EQ(bytes[0x41004], 0x11);
    EXPECT_EQ(bytes[0x41005], 0x84);
    EXPECT_EQ(bytes[0x41006], 0x11);
    uint8_t flag = 0;
    EXPECT_EQ(get_flag(BOOT_FLAG_PENDING, &flag), 0);
    EXPECT_EQ(flag, 0x84);
    // Unreadable: 0, which has a parity error.
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0").c_str()), 0);
    flag = 0x80;
    EXPECT_EQ(get_flag(BOOT_FLAG_ACTIVE, &flag), -1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(bootmark(BOOT_FLAG_ACTIVE, 0x80), -1);
}

}  // namespace
