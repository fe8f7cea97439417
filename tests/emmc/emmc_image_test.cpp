// The raw eMMC map on the host stand-in: boot flags and their parity, the
// bounds of every raw write, the version records and texts, and the
// hardware version from the ADC straps.
#include "emmc_fixture.h"

#include "board/board_adc.h"
#include "firmware/emmc_image.h"

#include <bitset>
#include <unistd.h>

namespace {

class RawMap : public EmmcTest {
protected:
    void SetUp() override {
        EmmcTest::SetUp();
        init_emmc_image();
    }
};

// ---- boot flags -------------------------------------------------------------------------------

TEST(BootFlagParity, EveryByteAgainstItsCountOfOnes) {
    for (int b = 0; b < 256; ++b) {
        size_t low_ones = std::bitset<7>(static_cast<unsigned>(b) & 0x7F).count();
        size_t all_ones = std::bitset<8>(static_cast<unsigned>(b)).count();
        SCOPED_TRACE(b);
        EXPECT_EQ(calc_odd_parity(static_cast<BYTE>(b)), low_ones % 2 == 0 ? 1 : 0);
        // Valid exactly when the whole byte holds an odd number of ones.
        EXPECT_EQ(is_odd_parity_error(static_cast<BYTE>(b)), all_ones % 2 == 1 ? 0 : 1);
    }
    for (BYTE valid : {0x80, 0x01, 0x07, 0xC1}) EXPECT_EQ(is_odd_parity_error(valid), 0) << int(valid);
    for (BYTE invalid : {0x00, 0x81, 0x03, 0x41}) EXPECT_EQ(is_odd_parity_error(invalid), 1) << int(invalid);
}

TEST(BootFlagSides, EachBitNamesItsSide) {
    // 0xC1: kernel slot B, root file system p1, application p5, record B.
    EXPECT_EQ(is_kernel_A_side(0xC1), 0);
    EXPECT_EQ(is_rfs_A_side(0xC1), 1);
    EXPECT_EQ(is_apl_A_side(0xC1), 1);
    EXPECT_EQ(is_ver_A_side(0xC1), 0);
    EXPECT_EQ(is_rfs_A_side(0x02), 0);
    EXPECT_EQ(is_apl_A_side(0x04), 0);
    // The unused bits 3-5 name no side.
    for (auto side : {is_kernel_A_side, is_rfs_A_side, is_apl_A_side, is_ver_A_side}) EXPECT_EQ(side(0x38), 1);
}

TEST_F(RawMap, BootFlagsAreTheTwoBytesAfterTheLcdWord) {
    // The factory state: side A active, nothing pending.
    EXPECT_EQ(get_boot_flag(BOOT_FLAG_ACTIVE), 0x80);
    EXPECT_EQ(get_boot_flag(BOOT_FLAG_PENDING), 0x00);
    ASSERT_EQ(set_boot_flag(BOOT_FLAG_PENDING, 0x07), OK);
    ASSERT_EQ(set_boot_flag(BOOT_FLAG_ACTIVE, 0x13), OK);
    EXPECT_EQ(raw(0x41004, 2), (std::vector<uint8_t>{0x13, 0x07}));
    EXPECT_EQ(get_boot_flag(BOOT_FLAG_ACTIVE), 0x13);
    // Nothing else is a boot flag.
    EXPECT_EQ(set_boot_flag(EMMC_SPLASH_STATE_OFFSET, 0x80), NG);
    EXPECT_EQ(raw_byte(EMMC_SPLASH_STATE_OFFSET), 1);
}

TEST_F(RawMap, AnUnreadableFlagReadsZeroWhichIsAParityError) {
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0").c_str()), 0);
    BYTE flag = get_boot_flag(BOOT_FLAG_ACTIVE);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(is_odd_parity_error(flag), 1);
    EXPECT_TRUE(messages.has("get_boot_flag: open(/dev/mmcblk0) - No such file or directory")) << messages.all();
    EXPECT_EQ(set_boot_flag(BOOT_FLAG_ACTIVE, 0x80), NG);
}

// ---- raw writes stay inside their areas -----------------------------------------------------

struct Area {
    const char* name;
    uint32_t offset;
    uint32_t size;
};

std::vector<Area> raw_areas() {
    std::vector<Area> a = {
        {"boot loader", 0x000000, 0x40000},
        {"LCD settings", 0x041000, 4},
        {"active boot flag", 0x041004, 1},
        {"pending boot flag", 0x041005, 1},
        {"version record A", 0x041006, 4},
        {"version record B", 0x04100A, 4},
        {"active splash", 0x042000, PANEL_RGB565 ? 768000u : 153600u},
        {"kernel A", 0x100000, 0x300000},
        {"kernel B", 0x400000, 0x300000},
        {"default splash", 0x700000, PANEL_RGB565 ? 768000u : 153600u},
        {"splash state", 0x7BE000, 1},
    };
    if (PANEL_HAS_ETHERNET) {
        a.push_back({"IP record", 0x7D7A00, 258});
        a.push_back({"MAC record", 0x7D7E00, 34});
    }
    return a;
}

TEST_F(RawMap, EveryWriteFitsOneAreaOrNothingIsWritten) {
    for (const Area& a : raw_areas()) {
        SCOPED_TRACE(a.name);
        // Both edges of the area take a write.
        const std::vector<uint8_t> edge = {0x5A};
        EXPECT_EQ(image_write(a.offset, edge.data(), 1), 0);
        EXPECT_EQ(image_write(a.offset + a.size - 1, edge.data(), 1), 0);
        EXPECT_EQ(raw_byte(a.offset + a.size - 1), 0x5A);
        // One byte more, at either end, is refused whole.
        const std::vector<uint8_t> two = {0xA1, 0xA2};
        std::vector<uint8_t> before = raw(a.offset + a.size - 1, 2);
        EXPECT_EQ(image_write(a.offset + a.size - 1, two.data(), 2), -1);
        EXPECT_EQ(raw(a.offset + a.size - 1, 2), before);
        if (a.offset > 0) {
            before = raw(a.offset - 1, 2);
            EXPECT_EQ(image_write(a.offset - 1, two.data(), 2), -1);
            EXPECT_EQ(raw(a.offset - 1, 2), before);
        }
    }
    // The small records take a whole write.
    const std::vector<uint8_t> record = {1, 2, 3, 4};
    EXPECT_EQ(image_write(0x04100A, record.data(), 4), 0);
    EXPECT_EQ(raw(0x04100A, 4), record);
    // Gaps between the areas and the rest of the device take none.
    const uint8_t one = 1;
    for (uint32_t gap : {0x040000u, 0x041010u, 0x7BE001u, 0x7D8000u, 0x75FFFFFFu}) {
        EXPECT_EQ(image_write(gap, &one, 1), -1) << std::hex << gap;
        EXPECT_EQ(raw_byte(gap), 0) << std::hex << gap;
    }
    EXPECT_TRUE(messages.has("image_write: 0x41010 + 1 bytes lies outside the raw areas")) << messages.all();
}

TEST_F(RawMap, ReadsAndWritesGoInPiecesOverAnyLength) {
    // An odd length over several 512-byte pieces, from an odd offset.
    std::vector<uint8_t> bytes(1500);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_EQ(image_write(0x100003, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    EXPECT_EQ(raw(0x100003, bytes.size()), bytes);
    std::vector<uint8_t> back(bytes.size());
    ASSERT_EQ(image_read(0x100003, back.data(), back.size()), 0);
    EXPECT_EQ(back, bytes);
}

TEST_F(RawMap, AReadPastTheEndOfTheDeviceFails) {
    uint8_t b[4] = {9, 9, 9, 9};
    EXPECT_EQ(image_read(0x75FFFFFE, b, 4), -1);
    EXPECT_TRUE(messages.has("image_read: read() - end of device")) << messages.all();
    EXPECT_EQ(image_read(0x75FFFFFC, b, 4), 0);
    EXPECT_EQ(b[0], 0);
}

// ---- version records ---------------------------------------------------------------------------

TEST_F(RawMap, FirmwareVersionComesFromTheRecordTheActiveFlagNames) {
    put_raw(0x041006, {0x02, 0x01, 0x30, 0x00});  // A: 0x0102, hardware 0x0030
    put_raw(0x04100A, {0x03, 0x02, 0x31, 0x00});  // B: 0x0203, hardware 0x0031
    uint16_t version = 9, hw = 9;
    ASSERT_EQ(get_firmware_version(&version, &hw), OK);
    EXPECT_EQ(version, 0x0102);
    EXPECT_EQ(hw, 0x0030);
    put_raw(0x041004, {0xC1});
    ASSERT_EQ(get_firmware_version(&version, &hw), OK);
    EXPECT_EQ(version, 0x0203);
    EXPECT_EQ(hw, 0x0031);
    // An unreadable flag reads 0: record A.
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0").c_str()), 0);
    EXPECT_EQ(get_firmware_version(&version, &hw), NG);
    EXPECT_EQ(version, 0);
    EXPECT_EQ(hw, 0);
}

TEST_F(RawMap, TheFirmwareVersionIsKeptOnceItIsNotZero) {
    EXPECT_EQ(get_firm_version(), 0);  // a new device holds none yet
    put_raw(0x041006, {0x05, 0x01, 0, 0});
    EXPECT_EQ(get_firm_version(), 0x0105);  // a 0 was read again
    put_raw(0x041006, {0x06, 0x01, 0, 0});
    EXPECT_EQ(get_firm_version(), 0x0105);  // kept for the run
    init_emmc_image();
    EXPECT_EQ(get_firm_version(), 0x0106);
}

// ---- version texts -------------------------------------------------------------------------------

TEST_F(RawMap, VersionTextsAreHexadecimalNumbersWithTheirPrefix) {
    struct Case {
        const char* text;
        uint16_t version;
    } cases[] = {{"0x0102\n", 0x0102}, {"0x1", 1}, {"0xFfFf trailing words\n", 0xFFFF}, {"1.02\n", 0},
                 {"x0102", 0},         {"", 0},   {" 0x0102", 0}};
    for (const Case& c : cases) {
        root.write_text("/proc/kernel_version", c.text);
        EXPECT_EQ(get_kernel_version(), c.version) << c.text;
    }
    ::unlink(root.path("/proc/kernel_version").c_str());
    EXPECT_EQ(get_kernel_version(), 0);

    root.write_text("/proc/boot_version", "0x0011");
    root.write_text("/version", "0x0022");
    root.write_text("/qv/version", "0x0033");
    EXPECT_EQ(get_bootloader_version(), 0x0011);
    EXPECT_EQ(get_rfs_version(), 0x0022);
    EXPECT_EQ(get_apl_version(), 0x0033);
    EXPECT_EQ(get_version_from_file("/qv/version"), 0x0033);
}

TEST_F(RawMap, KernelExtraVersionAddsItsFirstLineUpToFifteenCharacters) {
    char text[32] = "1.05";
    add_kernel_extra_version(text, sizeof text);
    EXPECT_STREQ(text, "1.05");  // no file: nothing
    root.write_text("/proc/kernel_extra_version", "-rt7\nsecond line\n");
    add_kernel_extra_version(text, sizeof text);
    EXPECT_STREQ(text, "1.05-rt7\n");
    root.write_text("/proc/kernel_extra_version", "abcdefghijklmnopqrstuvwxyz\n");
    char longer[32] = "v";
    add_kernel_extra_version(longer, sizeof longer);
    EXPECT_STREQ(longer, "vabcdefghijklmno");
    // The caller's buffer ends it.
    char small[6] = "v";
    add_kernel_extra_version(small, sizeof small);
    EXPECT_STREQ(small, "vabcd");
}

// ---- hardware version -------------------------------------------------------------------------

TEST(StrapLevel, EveryBandEdge) {
    // The first value of each level 1-16, and 4096 past the last.
    const uint16_t thresholds[] = {241,  482,  723,  964,  1205, 1446, 1687, 1928, 2168,
                                   2409, 2650, 2891, 3132, 3373, 3614, 3855, 4096};
    EXPECT_EQ(convert_an(0), 0);
    for (int level = 1; level <= 16; ++level) {
        uint16_t edge = thresholds[level - 1];
        EXPECT_EQ(convert_an(static_cast<uint16_t>(edge - 1)), level - 1) << edge;
        EXPECT_EQ(convert_an(edge), level) << edge;
    }
    EXPECT_EQ(convert_an(4095), 16);
    EXPECT_EQ(convert_an(4096), 0xFFFF);
    EXPECT_EQ(convert_an(0xFFFF), 0xFFFF);
}

class HardwareVersion : public RawMap {
protected:
    void SetUp() override {
        RawMap::SetUp();
        ASSERT_TRUE(board_adc_create(false));
    }
    static void straps(uint16_t an0, uint16_t an1) {
        ASSERT_TRUE(board_adc_set_channel(1, an0));
        ASSERT_TRUE(board_adc_set_channel(2, an1));
    }
};

TEST_F(HardwareVersion, StrapReadingsGiveTheirCodes) {
    struct Case {
        uint16_t an0, an1, version;
        int com_type;
    } cases[] = {
        {0, 0, 0x0001, 0},          // levels 0 and 0
        {723, 482, 0x0303, 0},      // AN0 level 3 and AN1 level 2, from their first values
        {963, 481, 0x0302, 0},      // the last values of levels 3 and 1
        {723, 2891, 0x8305, 2},     // AN1 level 12: 17 - 12 with bit 15
        {2167, 2167, 0x0809, 0},    // level 8: AN1's last level below bit 15
        {2168, 2168, 0x8908, 2},    // level 9: the first with bit 15
        {4095, 4095, 0x9001, 2},    // level 16 both
        {1928, 1927, 0x0808, 0},    // 1927 and 1928 lie on each side of the narrow band
    };
    for (const Case& c : cases) {
        init_emmc_image();
        straps(c.an0, c.an1);
        EXPECT_EQ(get_hw_version(), c.version) << c.an0 << " " << c.an1;
        EXPECT_EQ(get_com_type(), c.com_type) << c.an0 << " " << c.an1;
    }
}

TEST_F(HardwareVersion, AKeptVersionIsNotReadAgain) {
    straps(723, 482);
    EXPECT_EQ(get_hw_version(), 0x0303);
    straps(4095, 4095);
    EXPECT_EQ(get_hw_version(), 0x0303);
    EXPECT_EQ(get_com_type(), 0);
}

TEST_F(HardwareVersion, AnInvalidStrapIsReported) {
    straps(4096, 482);
    EXPECT_EQ(get_hw_version(), 0);
    EXPECT_TRUE(messages.has("get_hw_version: Invalid AN0 - 1000")) << messages.all();
    // Nothing was kept: the next call reads again.
    straps(723, 5000);
    EXPECT_EQ(get_hw_version(), 0x0300);
    EXPECT_TRUE(messages.has("get_hw_version: Invalid AN1 - 1388")) << messages.all();
    straps(0, 0);
    EXPECT_EQ(get_hw_version(), 0x0300);  // kept without AN1
}

TEST_F(HardwareVersion, AFailingConverterGivesNoVersion) {
    ASSERT_TRUE(board_adc_set_fail(true));
    EXPECT_EQ(get_hw_version(), 0);
    EXPECT_TRUE(messages.has("get_hw_version: ioctl() - Input/output error")) << messages.all();
    ASSERT_EQ(::unlink(root.path("/dev/imx_adc").c_str()), 0);
    EXPECT_EQ(get_com_type(), 0);
    EXPECT_TRUE(messages.has("get_hw_version: open(/dev/imx_adc) - No such file or directory")) << messages.all();
}

}  // namespace
