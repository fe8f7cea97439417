// Data files and the data image: names, placement, loading at start and the
// room accounting.
#include "store_test_util.h"

#include "graphics/bitmap_core.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using DataImageTest = StoreTest;

// The code decides whether the number becomes part of the name. Codes such as 0x01 and 0x04 always
// give number 0, so 7 is dropped, while 0x20 keeps it in hex: 99 becomes 00000063. The numbers
// 0xEE00 and 0xEE01 move a file to the system folder with location 01, but 0xEE21 stays with the
// user files.
TEST(DataFileName, FolderLocationAndNumberByCode) {
    struct Case {
        uint8_t code;
        uint16_t number;
        const char* full;
    } cases[] = {
        {0x00, 5, "/qv/data/user/02-00-00000005"},
        {0x00, 0xF0FF, "/qv/data/user/02-00-0000F0FF"},
        {0x00, 0xEE00, "/qv/data/system/01-00-0000EE00"},
        {0x00, 0xEE01, "/qv/data/system/01-00-0000EE01"},
        {0x00, 0xEE21, "/qv/data/user/02-00-0000EE21"},
        {0x01, 7, "/qv/data/user/02-01-00000000"},
        {0x04, 3, "/qv/data/user/02-04-00000000"},
        {0x0C, 0, "/qv/data/user/02-0C-00000000"},
        {0x30, 9, "/qv/data/user/02-30-00000000"},
        {0x70, 1, "/qv/data/user/02-70-00000000"},
        {0x50, 2, "/qv/data/user/00-50-00000000"},
        {0x51, 3, "/qv/data/system/01-51-00000003"},
        {0x60, 1, "/qv/data/system/01-60-00000000"},
        {0x61, 0, "/qv/data/system/01-61-00000000"},
        {0x62, 0, "/qv/data/system/01-62-00000000"},
        {0x20, 99, "/qv/data/user/02-20-00000063"},
        {0x21, 0xEE01, "/qv/data/system/01-21-0000EE01"},
        {0x06, 0xFFFF, "/qv/data/user/02-06-0000FFFF"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(get_filename(1, c.code, c.number), c.full) << int(c.code) << " " << c.number;
        // With 0 as the first argument the name comes without its folder, so the expected text is
        // what follows the last slash.
        EXPECT_STREQ(get_filename(0, c.code, c.number), std::strrchr(c.full, '/') + 1);
    }
}

// A name has two hex digits for the location, two for the code and eight for the number, 14
// characters with the separators. Of the number 00010005 only 0005 is kept.
TEST(DataFileName, ParseTakesLowSixteenBitsAndRejectsNonHex) {
    BYTE location = 0, code = 0;
    WORD number = 0;
    ASSERT_TRUE(parse_data_filename("02-00-00010005", &location, &code, &number));
    EXPECT_EQ(location, 2);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(number, 5);
    // The characters between the fields are not checked, so x and y pass as well as dashes.
    ASSERT_TRUE(parse_data_filename("01x40y0000003F", &location, &code, &number));
    EXPECT_EQ(code, 0x40);
    EXPECT_EQ(number, 0x3F);
    // One digit short: 13 characters are refused.
    EXPECT_FALSE(parse_data_filename("02-00-0000000", &location, &code, &number));
    // Has the right length of 14, so it is refused for its characters alone.
    EXPECT_FALSE(parse_data_filename("README.txt-abc", &location, &code, &number));
}

TEST_F(DataImageTest, EmptyPartitionGivesErasedImageAndZeroCounters) {
    ASSERT_EQ(load(), 0);
    ASSERT_NE(malloc_area1, nullptr);
    EXPECT_EQ(malloc_area1[0], 0xFF);
    EXPECT_EQ(malloc_area1[1], 0xFF);
    // ASSERT stops at the first wrong byte; EXPECT could print more than a million failures for
    // this area.
    for (uint32_t i = 0; i < kFixedErased; ++i) ASSERT_EQ(malloc_area1[0x2600000 + i], 0xFF) << i;
    EXPECT_EQ(get_user_area_usage(), 0u);
    EXPECT_EQ(get_rom_usage(), 0u);
    EXPECT_EQ(get_recipe_usage(), 0u);
    EXPECT_EQ(from_data_mng.curr_addr, malloc_area1);
    EXPECT_EQ(from_data_mng.avail_size, 0x2600000);
    EXPECT_EQ(machine_info.screen_cnt, 0);
    EXPECT_TRUE(root.exists("/qv/data/backup"));
}

// Pages of [p, p + n) the process holds in memory.
size_t resident_pages(const BYTE* p, size_t n) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // mincore accepts only an address on a page boundary, so the start is rounded down.
    const auto first = reinterpret_cast<uintptr_t>(p) / page * page;
    // Counts each page the range touches, even partly. With 4096-byte pages, a range of 4096 bytes
    // starting 100 bytes into a page gives (100 + 4096 + 4095) / 4096 = 2.
    const size_t pages = (reinterpret_cast<uintptr_t>(p) + n - first + page - 1) / page;
    std::vector<unsigned char> in(pages);
    // On failure the largest value is returned, so that a check for a small number of pages fails
    // instead of passing unnoticed.
    if (mincore(reinterpret_cast<void*>(first), pages * page, in.data()) != 0) return SIZE_MAX;
    // Only the lowest bit of each byte says whether the page is resident.
    return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

// Start-up sets the end mark, the erased fixed areas and what it loads;
// the rest of the 40 MiB image is never touched, so it takes no memory.
TEST_F(DataImageTest, StartTouchesOnlyWhatItSets) {
    put_user("02-00-00000000", data_file(2, 0x00, 0, 40, 6));
    ASSERT_EQ(load(), 0);
    // The end mark comes right behind the 40 valid bytes; the 6 bytes that follow them in the file
    // are not loaded.
    EXPECT_EQ(image_bytes(40, 2), std::vector<uint8_t>({0xFF, 0xFF}));
    // Set: a page or two around the first bytes, the 1.2 MiB (QV350 1.1 MiB)
    // of fixed areas; even with 2 MiB pages far below a quarter.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // The helper counts pages, so the limit of a quarter of the image is turned into pages too.
    EXPECT_LT(resident_pages(malloc_area1, FROM_IMAGE_SIZE), FROM_IMAGE_SIZE / 4 / page);
}

// A second start in one process (the restart after a transfer, in tests and
// fuzzing) keeps the block, and the image reads as after a first start:
// nothing of what the first run wrote is left, anywhere in it.
TEST_F(DataImageTest, ASecondStartReadsAsTheFirst) {
    ASSERT_EQ(load(), 0);
    // First byte behind the fixed areas that start-up fills with 0xFF.
    const uint32_t fixed_end = 0x2600000 + kFixedErased;
    // The spots lie on both sides of each border: the two bytes of the end mark and the one after
    // it, the last byte of the variable area and the first of the fixed ones, the end of the fixed
    // areas, and the last byte of the image.
    struct Spot {
        uint32_t at;
        uint8_t after;
    } spots[] = {
        {0, 0xFF}, {1, 0xFF}, {2, 0}, {4095, 0}, {0x1000000, 0},
        {0x25FFFFF, 0}, {0x2600000, 0xFF}, {0x2680000, 0xFF}, {fixed_end - 1, 0xFF},
        {fixed_end, 0}, {fixed_end + 5000, 0}, {FROM_IMAGE_SIZE - 1, 0},
    };
    // 0x5A is neither 0xFF nor 0, the two values a fresh image can show here, so a leftover is
    // noticed at each spot.
    for (const Spot& s : spots) malloc_area1[s.at] = 0x5A;
    ASSERT_EQ(load(), 0);
    for (const Spot& s : spots) EXPECT_EQ(malloc_area1[s.at], s.after) << std::hex << s.at;
    // The spots touch the fixed areas in only a few places, so these are checked byte by byte as
    // well.
    for (uint32_t i = 0; i < kFixedErased; ++i) ASSERT_EQ(malloc_area1[0x2600000 + i], 0xFF) << i;
}

// Bitmaps are drawn straight out of the image, so the drawers must know
// where it ends: 0x2830000 bytes (QV350 0x2810000) from its first byte.
TEST_F(DataImageTest, ImageIsTheDrawersBitmapArea) {
    ASSERT_EQ(load(), 0);
#if PANEL_RGB565
    constexpr size_t image = 0x2810000;
#else
    constexpr size_t image = 0x2830000;
#endif
    // The room is the number of bytes from the address to the end of the image: all of it at the
    // first byte, 1 at the last byte and 0 just behind it.
    EXPECT_EQ(get_bmp_data_room(malloc_area1), image);
    EXPECT_EQ(get_bmp_data_room(malloc_area1 + image - 1), 1u);
    EXPECT_EQ(get_bmp_data_room(malloc_area1 + image), 0u);
}

TEST_F(DataImageTest, VariableFilesLieBackToBackByValidLength) {
    // The valid length is 40 and 6 more bytes follow it in the file; the next screen has 21 and 3,
    // the flow file 30 and none.
    auto s0 = data_file(2, 0x00, 0, 40, 6, 1);
    auto s1 = data_file(2, 0x00, 1, 21, 3, 2);
    auto flow = data_file(2, 0x01, 0, 30, 0, 3);
    // Written in reverse, so the order in the image must come from the file names and not from the
    // order of writing.
    put_user("02-01-00000000", flow);
    put_user("02-00-00000001", s1);
    put_user("02-00-00000000", s0);
    ASSERT_EQ(load(), 0);
    // Only the valid bytes are placed, so the files start at 0, at 40 and at 40 + 21 = 61, and the
    // end mark stands at 61 + 30 = 91.
    EXPECT_EQ(image_bytes(0, 40), head_of(s0, 40));
    EXPECT_EQ(image_bytes(40, 21), head_of(s1, 21));
    EXPECT_EQ(image_bytes(61, 30), flow);
    EXPECT_EQ(image_bytes(91, 2), (std::vector<uint8_t> {0xFF, 0xFF}));
    EXPECT_EQ(get_screen_address(0), malloc_area1);
    EXPECT_EQ(get_screen_address(1), malloc_area1 + 40);
    EXPECT_EQ(get_flow_data_address(), malloc_area1 + 61);
    EXPECT_EQ(get_user_area_usage(), 91u);
    // Storage is counted by whole file length, 46 + 24 + 30 = 100, while the variable area counts
    // the 91 valid bytes.
    EXPECT_EQ(get_rom_usage(), 46u + 24u + 30u);
    // The flow file lies in the same area but is no screen.
    EXPECT_EQ(machine_info.screen_cnt, 2);
    EXPECT_EQ(from_data_mng.curr_addr, malloc_area1 + 91);
}

TEST_F(DataImageTest, FileWhoseLengthDisagreesWithHeaderIsNotLoaded) {
    auto longer = data_file(2, 0x00, 2, 20);
    // The header still describes 20 bytes while the file now has 21; the other file loses the last
    // of its 24 bytes.
    longer.push_back(0);
    auto shorter = data_file(2, 0x00, 3, 20, 4);
    shorter.pop_back();
    put_user("02-00-00000002", longer);
    put_user("02-00-00000003", shorter);
    testing::internal::CaptureStdout();
    ASSERT_EQ(load(), 0);
    // Such files are left out without any message.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(get_screen_address(2), nullptr);
    EXPECT_EQ(get_screen_address(3), nullptr);
    EXPECT_EQ(get_user_area_usage(), 0u);
}

TEST_F(DataImageTest, MalformedValidLengthIsNotLoaded) {
    auto too_small = data_file(2, 0x00, 4, 20);
    set_header_lengths(too_small, 16, 13 - 8);  // valid length 13: shorter than the header
    auto too_big = data_file(2, 0x00, 5, 20);
    set_header_lengths(too_big, 16, 21 - 8);  // valid length 21 of a 20-byte file
    auto huge = data_file(2, 0x00, 6, 20);
    // 0xFFFFFFFF + 8 gives 7 in 32 bits. That is below the file size, so a check against the upper
    // limit alone would accept it.
    set_header_lengths(huge, 16, 0xFFFFFFFF);  // valid length wraps in 32 bits
    put_user("02-00-00000004", too_small);
    put_user("02-00-00000005", too_big);
    put_user("02-00-00000006", huge);
    put_user("02-00-00000007", data_file(2, 0x00, 7, 20));
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(get_screen_address(4), nullptr);
    EXPECT_EQ(get_screen_address(5), nullptr);
    EXPECT_EQ(get_screen_address(6), nullptr);
    // The good file starts at the very beginning, so the three refused ones took no room although
    // their names come first.
    EXPECT_EQ(get_screen_address(7), malloc_area1);
}

TEST_F(DataImageTest, OnlyLowSixteenBitsOfTheNumberCount) {
    // The number 0x10005 does not fit into 16 bits; without its upper half it is screen 5.
    put_user("02-00-00010005", data_file(2, 0x00, 0x10005, 18));
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(get_screen_address(5), malloc_area1);
}

TEST_F(DataImageTest, ScreenInSystemFolderWithLocationOneIsPlacedLikeAUserOne) {
    auto s = data_file(1, 0x00, 8, 26);
    put_system("01-00-00000008", s);
    ASSERT_EQ(load(), 0);
    // The address at the start of the variable area shows that neither the system folder nor
    // location 1 sends the screen elsewhere.
    EXPECT_EQ(get_screen_address(8), malloc_area1);
    EXPECT_EQ(image_bytes(0, 26), s);
}

TEST_F(DataImageTest, KindsWithoutRowAreSkippedAndOnlyStrangersReported) {
    put_user("00-50-00000000", data_file(0, 0x50, 0, 30));
    put_system("01-51-00000002", data_file(1, 0x51, 2, 30));
    testing::internal::CaptureStdout();
    ASSERT_EQ(load(), 0);
    // Both kinds are known but have no place in the image, so they are passed over silently.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The two silent files are still in place, so a message in the next run is caused by this one.
    put_user("02-06-00000003", data_file(2, 0x06, 3, 30));
    testing::internal::CaptureStdout();
    ASSERT_EQ(load(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Only the part that names the cause is looked for; the rest of the output is left open.
    EXPECT_NE(out.find("Don't care file  func = [get_write_info]"), std::string::npos) << out;
    EXPECT_EQ(get_user_area_usage(), 0u);
}

TEST_F(DataImageTest, RecipesGoToFirstRecipeAreaBackToBack) {
    auto r0 = data_file(2, 0x20, 0, 50, 2);
    auto r1 = data_file(2, 0x20, 1, 34);
    put_user("02-20-00000000", r0);
    put_user("02-20-00000001", r1);
    ASSERT_EQ(load(), 0);
    // Recipes have a fill position of their own, so the second one starts 50 bytes after the
    // first, at its valid length.
    EXPECT_EQ(image_bytes(kRecipeArea, 50), head_of(r0, 50));
    EXPECT_EQ(image_bytes(kRecipeArea + 50, 34), r1);
    // Counts valid lengths, 50 + 34 = 84; the 2 extra bytes of the first file are not included.
    // Recipes add nothing to the other two counters.
    EXPECT_EQ(get_recipe_usage(), 84u);
    EXPECT_EQ(get_user_area_usage(), 0u);
    EXPECT_EQ(get_rom_usage(), 0u);
}

TEST_F(DataImageTest, FileLargerThanItsFixedAreaIsLeftOutWithMessage) {
    // One byte more than the area of 0x2000 bytes can hold.
    put_user("02-04-00000000", data_file(2, 0x04, 0, 0x2001));
    testing::internal::CaptureStdout();
    ASSERT_EQ(load(), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Not File Write Area  func = [get_write_info]"), std::string::npos) << out;
    // The area still reads as erased, so not even the beginning of the file was copied.
    EXPECT_EQ(malloc_area1[kConfigArea], 0xFF);

    // Exactly 0x2000 bytes still fit. The file replaces the refused one under the same name.
    auto config = data_file(2, 0x04, 0, 0x2000);
    put_user("02-04-00000000", config);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(image_bytes(kConfigArea, 0x2000), config);
}

TEST_F(DataImageTest, UnitNumberFileFollowsIpAddressFileWhateverTheFolderOrder) {
    auto ip = data_file(1, 0x00, 0xEE01, 80, 5);     // whole length 85
    auto unit = data_file(2, 0x00, 0xEE21, 61);
    put_system("01-00-0000EE01", ip);
    put_user("02-00-0000EE21", unit);
    ASSERT_EQ(load(), 0);
    // The area holds 80 valid bytes, then a gap of 5 that stays 0xFF, then the unit-number file.
    // Its place is 85, because here the whole length of the first file counts and not the valid
    // one.
    EXPECT_EQ(image_bytes(kOwnConfigArea, 80), head_of(ip, 80));
    EXPECT_EQ(image_bytes(kOwnConfigArea + 80, 5), std::vector<uint8_t>(5, 0xFF));
    EXPECT_EQ(image_bytes(kOwnConfigArea + 85, 61), unit);
    // 85 + 61 = 146 is the first byte behind both files, still erased.
    EXPECT_EQ(image_bytes(kOwnConfigArea + 146, 4), std::vector<uint8_t>(4, 0xFF));
    EXPECT_EQ(get_rom_usage(), 85u + 61u);

    // Without the IP-address file the unit-number file starts the area.
    std::remove(root.path("/qv/data/system/01-00-0000EE01").c_str());
    // Loading again works the place out anew; the 85 bytes of the earlier start must not remain.
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(image_bytes(kOwnConfigArea, 61), unit);
}

TEST_F(DataImageTest, VariableAreaFillIsSharedAndBoundedByRowSize) {
    // Loading an empty folder leaves the fill position at 0, where the first request below starts.
    ASSERT_EQ(load(), 0);
    RAM_WRITE_INFO info {};
    // Each successful request reserves its length, although nothing is written. The position is
    // shared by all kinds of the variable area, so the answers run 0, 100, 150 and 160.
    ASSERT_EQ(get_write_info("02-00-00000001", 100, &info), 1);
    EXPECT_EQ(info.offset_size, 0u);
    EXPECT_TRUE(info.userarea);
    EXPECT_TRUE(info.rom_mngarea);
    ASSERT_EQ(get_write_info("02-21-00000004", 50, &info), 1);
    EXPECT_EQ(info.offset_size, 100u);
    EXPECT_EQ(info.filecode, 0x21);
    EXPECT_EQ(info.filenum, 4);
    ASSERT_EQ(get_write_info("02-05-00000000", 10, &info), 1);
    EXPECT_EQ(info.offset_size, 150u);
    // A file that does not fit leaves the fill position where it was.
    testing::internal::CaptureStdout();
    // This length fills the whole area by itself, so with 160 bytes already given out it cannot
    // fit.
    EXPECT_EQ(get_write_info("02-00-00000002", 0x2600000, &info), 0);
    // The captured text is dropped; capturing only keeps the message out of the test output.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(get_write_info("02-70-00000000", 2, &info), 1);
    EXPECT_EQ(info.offset_size, 160u);
    // Fixed rows without a fill position always start at their area.
    ASSERT_EQ(get_write_info("02-04-00000000", 100, &info), 1);
    EXPECT_EQ(info.offset_size, kConfigArea);
    // Asking twice gives the same place, since no length is booked for such a row.
    ASSERT_EQ(get_write_info("02-04-00000000", 100, &info), 1);
    EXPECT_EQ(info.offset_size, kConfigArea);
    EXPECT_FALSE(info.userarea);
    EXPECT_FALSE(info.rom_mngarea);
}

// The image has sectors of 0x10000 bytes up to a border and of 0x2000 bytes from there on. The
// checks look at the bytes on both sides of that border.
TEST_F(DataImageTest, SectorGeometry) {
    ASSERT_EQ(load(), 0);
    BYTE* img = malloc_area1;
#if PANEL_MODEL == MODEL_QV350
    const uint32_t small_top = 0x2700000;
    // All sectors below the border are large, so this is 0x2700000 / 0x10000 = 0x270 = 624.
    const int first_small = 624;
#else
    const uint32_t small_top = 0x2720000;
    // The border lies two large sectors higher here, which gives 0x272 = 626.
    const int first_small = 626;
#endif
    EXPECT_EQ(get_sector_size(img), 0x10000);
    // 0x12345 lies in the second large sector, number 1, and its address is rounded down to
    // 0x10000.
    EXPECT_EQ(get_sector_number(img + 0x12345), 1);
    EXPECT_EQ(get_sector_address(img + 0x12345), img + 0x10000);
    EXPECT_EQ(get_sector_size(img + small_top - 1), 0x10000);
    EXPECT_EQ(get_sector_number(img + small_top - 1), first_small - 1);
    EXPECT_EQ(get_sector_size(img + small_top), 0x2000);
    EXPECT_EQ(get_sector_number(img + small_top), first_small);
    // Behind the border the count goes on in steps of 0x2000, so an offset of 0x2001 is already in
    // the second small sector.
    EXPECT_EQ(get_sector_number(img + small_top + 0x2001), first_small + 1);
    // 0x3FFF is the last byte of the second small sector, so rounding down gives 0x2000.
    EXPECT_EQ(get_sector_address(img + small_top + 0x3FFF), img + small_top + 0x2000);
}

// The room check works on the file being written as the file writer
// records it.
void describe_written_file(uint8_t location, uint8_t code, uint16_t number, uint32_t valid_length) {
    set_writefile_location_code(location);
    set_writefile_filecode(code);
    set_writefile_src_num(number);
    // The recorded size is the valid length less 8, as in the file header: 100 is stored as 92.
    set_writefile_validsize(valid_length - 8);
}

TEST_F(DataImageTest, RoomCheckBooksTheDifferenceToTheStoredFile) {
    // The stored file has 100 valid bytes and 120 in all, which the two counters show after
    // loading.
    put_user("02-00-00000005", data_file(2, 0x00, 5, 100, 20));
    ASSERT_EQ(load(), 0);
    ASSERT_EQ(get_user_area_usage(), 100u);
    ASSERT_EQ(get_rom_usage(), 120u);

    describe_written_file(2, 0x00, 5, 100);
    // The argument is the whole length less 4. The new file is as long as the stored one in both
    // measures, so the difference is 0 and the counters stay.
    EXPECT_EQ(is_ram_rom_usage_check(120 - 4), 1);
    EXPECT_EQ(get_user_area_usage(), 100u);
    EXPECT_EQ(get_rom_usage(), 120u);

    // A new screen that brings the area to exactly its limit still fits.
    describe_written_file(2, 0x00, 6, kUserMax - 100);
    EXPECT_EQ(is_ram_rom_usage_check(kUserMax - 100 - 4), 1);
    // 100 + (kUserMax - 100) is exactly the limit, and a successful check books it at once.
    EXPECT_EQ(get_user_area_usage(), kUserMax);
    EXPECT_EQ(get_rom_usage(), 120u + kUserMax - 100);

    // One byte more is refused and books nothing at all.
    set_user_area_usage(100);
    // Both counters are put back by hand, because the check before has already booked the new
    // screen.
    set_rom_usage(120);
    describe_written_file(2, 0x00, 6, kUserMax - 99);
    EXPECT_EQ(is_ram_rom_usage_check(kUserMax - 99 - 4), 0);
    EXPECT_EQ(get_user_area_usage(), 100u);
    // The storage counter stays as well, although it is the variable area that lacks the room.
    EXPECT_EQ(get_rom_usage(), 120u);
}

TEST_F(DataImageTest, RoomCheckCountsLocationTwoInFirstTenRowsOnly) {
    ASSERT_EQ(load(), 0);
    describe_written_file(1, 0x00, 7, 50);  // location 1: only counted storage
    EXPECT_EQ(is_ram_rom_usage_check(60), 1);
    EXPECT_EQ(get_user_area_usage(), 0u);
    // The whole length is counted, 60 + 4 = 64, and not the 50 valid bytes.
    EXPECT_EQ(get_rom_usage(), 64u);
    describe_written_file(2, 0x00, 0xE500, 50);  // row 10 is not counted here
    EXPECT_EQ(is_ram_rom_usage_check(60), 1);
    // The variable area is not charged, but the storage is, and now stands at 64 + 64 = 128.
    EXPECT_EQ(get_user_area_usage(), 0u);
    describe_written_file(2, 0x04, 0, 50);  // the configuration counts nowhere
    EXPECT_EQ(is_ram_rom_usage_check(60), 1);
    // Still 128, so the configuration has added nothing.
    EXPECT_EQ(get_rom_usage(), 128u);

    EXPECT_EQ(is_user_area(2, 0x21, 99), 1);
    // The same file counts for the variable area at location 2 but not at location 1.
    EXPECT_EQ(is_user_area(1, 0x21, 99), 0);
    // A file of code 0x05 is placed in the variable area by get_write_info, yet this check does
    // not count it.
    EXPECT_EQ(is_user_area(2, 0x05, 0), 0);
    EXPECT_EQ(is_rom_mngarea(0, 0x00, 0xEE30), 1);
    EXPECT_EQ(is_rom_mngarea(2, 0x0C, 0), 0);
    // A code without a row is answered with 0.
    EXPECT_EQ(is_rom_mngarea(2, 0x07, 0), 0);
}

TEST_F(DataImageTest, SizeReadersAnswerWholeAndValidLength) {
    put_user("02-21-00000003", data_file(2, 0x21, 3, 40, 10));
    ASSERT_EQ(load(), 0);
    uint32_t whole = 1, valid = 1;
    EXPECT_EQ(get_eMMC_filesize(2, 0x21, 3, &whole, &valid), 1);
    // The whole length includes the 10 bytes behind the 40 valid ones.
    EXPECT_EQ(whole, 50u);
    EXPECT_EQ(valid, 40u);
    EXPECT_EQ(get_eMMC_filesize(2, 0x21, 4, &whole, &valid), 0);
    // A missing file sets both results to 0, so the 50 and 40 of the call before do not remain.
    EXPECT_EQ(whole, 0u);
    EXPECT_EQ(valid, 0u);

    // The lengths differ from those of the stored file with the same name, so an answer taken from
    // the wrong place would be noticed.
    root.write_file("/mnt/card/qv_data/02-21-00000003", data_file(2, 0x21, 3, 30, 2));
    char path[64] = "/mnt/card/qv_data";
    // The buffer serves both ways: it brings the folder and takes back the full path, so it must
    // have room for the slash, the name and the final zero.
    EXPECT_EQ(get_SD_filesize(path, sizeof path, 2, 0x21, 3, &whole, &valid), 1);
    EXPECT_STREQ(path, "/mnt/card/qv_data/02-21-00000003");
    EXPECT_EQ(whole, 32u);
    EXPECT_EQ(valid, 30u);

    // A name that does not fit the caller's buffer is not cut into another.
    char small[30] = "/mnt/card/qv_data";
    // Needed are 17 + 1 + 14 characters and the final zero, 33 bytes, but only 30 are there. The
    // call fails and leaves the folder in the buffer unchanged.
    EXPECT_EQ(get_SD_filesize(small, sizeof small, 2, 0x21, 3, &whole, &valid), 0);
    EXPECT_STREQ(small, "/mnt/card/qv_data");
    EXPECT_EQ(whole, 0u);
}

TEST_F(DataImageTest, LongEntryNamesAreSkipped) {
    // A path of 64 characters with the folder is skipped, never cut into
    // another name; 63 characters still fit.
    std::string too_long = "02-00-00000009" + std::string(64 - 14 - 14, 'x');
    // The folder and the plain name take 14 characters each, so 35 more make 63, which with the
    // final zero is 64 bytes.
    std::string fits = "02-00-0000000A" + std::string(63 - 14 - 14, 'x');
    // Checks the sum used for the test itself, so that a changed name cannot move the case away
    // from the limit unnoticed.
    ASSERT_EQ(std::string("/qv/data/user/").size() + too_long.size(), 64u);
    put_user(too_long, data_file(2, 0x00, 9, 20));
    put_user(fits, data_file(2, 0x00, 10, 20));
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(get_screen_address(9), nullptr);
    // The characters behind the first 14 do not disturb the number 0x0A. The address at the start
    // shows that the skipped file took no room.
    EXPECT_EQ(get_screen_address(10), malloc_area1);
}

}  // namespace
