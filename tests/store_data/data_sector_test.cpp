// Sector managers of the fixed areas and the write-through layer.
#include "store_test_util.h"

#include "plcutil/plcutil.h"

#include <filesystem>
#include <sys/stat.h>

namespace {

using SectorTest = StoreTest;

// Starts a new file of the write-through layer, as a kind's writer does.
void start_file(uint8_t code, uint16_t number) {
    set_writefile_filecode(code);
    set_writefile_src_num(number);
    set_writefile_first_flg(1);
}

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 3);
    return v;
}

TEST_F(SectorTest, ManagerMeasuresFilesOfTheFirstFilesCode) {
    ASSERT_EQ(load(), 0);
    BYTE* area = malloc_area1 + kRecipeArea;
    auto r0 = data_file(2, 0x20, 0, 100);
    auto r1 = data_file(2, 0x20, 1, 180, 20);
    auto other = data_file(2, 0x21, 0, 50);
    std::copy(r0.begin(), r0.end(), area);
    std::copy(r1.begin(), r1.end(), area + 100);
    std::copy(other.begin(), other.end(), area + 300);
    SECTOR_MNG mng;
    init_from_file(&mng, area);
    EXPECT_EQ(mng.sector_used, 300);
    EXPECT_EQ(mng.sector_cnt, 0);
    EXPECT_EQ(mng.sector_size, 0x10000);
    EXPECT_EQ(mng.sector_max, 1);
    EXPECT_EQ(mng.total_size, 0x10000);
    EXPECT_EQ(get_new_from_address(&mng), area + 300);
    EXPECT_TRUE(is_valid_from_file(&mng));
    EXPECT_EQ(get_sector_all_file_size(area, 0x20), 300u);
}

TEST_F(SectorTest, FileReachingPastTheImageEndsTheMeasuring) {
    ASSERT_EQ(load(), 0);
    BYTE* area = malloc_area1 + kConfigArea;
    auto config = data_file(2, 0x04, 0, 60);
    set_header_lengths(config, 0xFFFFFFF0, 52);
    std::copy(config.begin(), config.end(), area);
    EXPECT_EQ(get_sector_all_file_size(area, 0x04), 0u);
}

TEST_F(SectorTest, ManagerCountsOnIntoFurtherSectors) {
    ASSERT_EQ(load(), 0);
    SECTOR_MNG mng;
    init_from_file(&mng, malloc_area1 + kConfigArea);
    EXPECT_FALSE(is_valid_from_file(&mng));
    EXPECT_EQ(mng.sector_size, 0x2000);
    update_sector_info(&mng, 0x2000 + 10);
    EXPECT_EQ(mng.sector_cnt, 1);
    EXPECT_EQ(mng.curr_sector, mng.start_sector + 1);
    EXPECT_EQ(mng.sector_used, 10);
    EXPECT_EQ(mng.curr_size, 0x2000);
    EXPECT_EQ(mng.avail_size, 0);
    EXPECT_EQ(get_new_from_address(&mng), malloc_area1 + kConfigArea + 0x2000 + 10);
}

TEST_F(SectorTest, VacancyIsTheEvenWholeLength) {
    ASSERT_EQ(load(), 0);
    SECTOR_MNG mng;
    init_from_file(&mng, malloc_area1 + kConfigArea);
    EXPECT_EQ(get_from_write_length(101), 106u);
    EXPECT_EQ(get_from_write_length(100), 104u);
    update_sector_info(&mng, 0x2000 - 104);
    // avail 0x2000 minus used (0x2000 - 104) leaves exactly 104.
    EXPECT_TRUE(is_vacant_from_file(&mng, 100));
    EXPECT_FALSE(is_vacant_from_file(&mng, 101));
    EXPECT_FALSE(is_vacant_from_file(&mng, 0xFFFFFFFF));
}

TEST_F(SectorTest, WritingBooksEvenLengthsAndRefusesOddMiddleBlocks) {
    ASSERT_EQ(load(), 0);
    SECTOR_MNG mng;
    init_from_file(&mng, malloc_area1 + kWrdevArea);
    auto bytes = pattern(101, 5);
    start_file(0x0C, 0);
    ASSERT_EQ(write_from_file(&mng, bytes.data(), 101, BLOCK_SINGLE), 0);
    EXPECT_EQ(mng.sector_used, 102);
    EXPECT_EQ(root.read_file("/qv/data/user/02-0C-00000000"), bytes);
    // The write-device area of the image takes the file at the next start.
    EXPECT_EQ(malloc_area1[kWrdevArea], 0xFF);

    init_from_file(&mng, malloc_area1 + kWrdevArea);
    start_file(0x0C, 0);
    EXPECT_EQ(write_from_file(&mng, bytes.data(), 101, BLOCK_FIRST), -1);
    EXPECT_EQ(mng.sector_used, 0);
    ASSERT_EQ(write_from_file(&mng, bytes.data(), 100, BLOCK_FIRST), 0);
    EXPECT_EQ(mng.sector_used, 100);
    EXPECT_EQ(mng.fdata_addr, malloc_area1 + kWrdevArea);
    ASSERT_EQ(write_from_file(&mng, bytes.data() + 100, 1, BLOCK_LAST), 0);
    EXPECT_EQ(mng.sector_used, 102);
    EXPECT_EQ(root.read_file("/qv/data/user/02-0C-00000000"), bytes);
}

TEST_F(SectorTest, ConfigurationAndUserLcdSettingsAreCopiedIntoTheImage) {
    ASSERT_EQ(load(), 0);
    struct Case {
        uint8_t code;
        uint32_t area;
        const char* path;
        bool copied;
    } cases[] = {
        {0x04, kConfigArea, "/qv/data/user/02-04-00000000", true},
        {0x61, kUserLcdArea, "/qv/data/system/01-61-00000000", true},
        {0x0C, kWrdevArea, "/qv/data/user/02-0C-00000000", false},
    };
    for (const Case& c : cases) {
        SECTOR_MNG mng;
        init_from_file(&mng, malloc_area1 + c.area);
        auto file = data_file(c.code == 0x61 ? 1 : 2, c.code, 0, 28);
        start_file(c.code, 0);
        ASSERT_EQ(write_from_file(&mng, file.data(), 10, BLOCK_FIRST), 0);
        ASSERT_EQ(write_from_file(&mng, file.data() + 10, 18, BLOCK_LAST), 0);
        EXPECT_EQ(root.read_file(c.path), file) << c.path;
        if (c.copied)
            EXPECT_EQ(image_bytes(c.area, 28), file) << c.path;
        else
            EXPECT_EQ(image_bytes(c.area, 28), std::vector<uint8_t>(28, 0xFF)) << c.path;
    }
}

TEST_F(SectorTest, StoredFileIsReplacedOnlyWhenTheLastBlockIsIn) {
    ASSERT_EQ(load(), 0);
    auto old_file = pattern(40, 1);
    put_user("02-0C-00000000", old_file);
    SECTOR_MNG mng;
    init_from_file(&mng, malloc_area1 + kWrdevArea);
    auto fresh = pattern(60, 9);
    start_file(0x0C, 0);
    ASSERT_EQ(write_from_file(&mng, fresh.data(), 30, BLOCK_FIRST), 0);
    EXPECT_EQ(root.read_file("/qv/data/user/02-0C-00000000"), old_file);
    // Given up: the partial file goes, the stored one stays.
    abort_from_write();
    EXPECT_EQ(root.read_file("/qv/data/user/02-0C-00000000"), old_file);
    EXPECT_FALSE(root.exists("/qv/data/user/02-0C-00000000-PART"));
    // A block that continues nothing is refused.
    EXPECT_EQ(write_from_block(nullptr, fresh.data() + 30, 30, BLOCK_LAST), 0u);

    start_file(0x0C, 0);
    ASSERT_EQ(write_from_file(&mng, fresh.data(), 30, BLOCK_FIRST), 0);
    ASSERT_EQ(write_from_file(&mng, fresh.data() + 30, 30, BLOCK_LAST), 0);
    EXPECT_EQ(root.read_file("/qv/data/user/02-0C-00000000"), fresh);
    EXPECT_FALSE(root.exists("/qv/data/user/02-0C-00000000-PART"));
}

TEST_F(SectorTest, HeldFileComesBackWhenItsReplacementFails) {
    ASSERT_EQ(load(), 0);
    auto old_file = pattern(40, 1);
    put_user("02-0C-00000000", old_file);
    ASSERT_TRUE(hold_stored_file("/qv/data/user/02-0C-00000000"));
    EXPECT_FALSE(root.exists("/qv/data/user/02-0C-00000000"));
    abort_from_write();
    EXPECT_EQ(root.read_file("/qv/data/user/02-0C-00000000"), old_file);

    // Completed: the held copy is gone.
    ASSERT_TRUE(hold_stored_file("/qv/data/user/02-0C-00000000"));
    auto fresh = pattern(20, 4);
    start_file(0x0C, 0);
    ASSERT_EQ(write_from(nullptr, fresh.data(), 20), 20u);
    EXPECT_EQ(root.read_file("/qv/data/user/02-0C-00000000"), fresh);
    EXPECT_FALSE(root.exists("/qv/data/user/02-0C-00000000-OLD"));
}

TEST_F(SectorTest, LeftoversOfAnInterruptedWriteAreCleanedAtStart) {
    auto stored = data_file(2, 0x00, 3, 20);
    auto held = data_file(2, 0x00, 4, 22);
    put_user("02-00-00000003", stored);
    put_user("02-00-00000003-PART", data_file(2, 0x00, 3, 18));
    put_user("02-00-00000004-OLD", held);
    put_user("02-00-00000003-OLD", data_file(2, 0x00, 3, 24));
    ASSERT_EQ(load(), 0);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000003-PART"));
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000003-OLD"));
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000004-OLD"));
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000004"), held);
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000003"), stored);
    // Both stored files are loaded once each.
    EXPECT_EQ(get_user_area_usage(), 42u);
    EXPECT_EQ(get_screen_address(3), malloc_area1);
    EXPECT_EQ(get_screen_address(4), malloc_area1 + 20);
}

TEST_F(SectorTest, FailedOpenAnswersNothingWrittenAndNeedsAFreshFirstBlock) {
    ASSERT_EQ(load(), 0);
    auto bytes = pattern(20, 2);
    // The user folder is replaced by a file: nothing can be opened in it.
    std::filesystem::remove_all(root.path("/qv/data/user"));
    root.write_text("/qv/data/user", "x");
    start_file(0x0C, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_from_block(nullptr, bytes.data(), 20, BLOCK_FIRST), 0u);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("from_file_open  func = [write_from]"), std::string::npos) << out;
    std::filesystem::remove(root.path("/qv/data/user"));
    make_board_dirs("/qv/data/user");
    EXPECT_EQ(write_from_block(nullptr, bytes.data(), 20, BLOCK_LAST), 0u);
    EXPECT_FALSE(root.exists("/qv/data/user/02-0C-00000000"));
}

TEST_F(SectorTest, FontNumbersShareOneNameAndTheOperatorFileAWorkName) {
    ASSERT_EQ(load(), 0);
    auto font = data_file(1, 0x00, 0xEE31, 30);
    start_file(0x00, 0xEE31);
    ASSERT_EQ(write_from(nullptr, font.data(), 30), 30u);
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-0000EE30"), font);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-0000EE31"));

    auto security = data_file(2, 0x00, 0xEE23, 30);
    start_file(0x00, 0xEE23);
    ASSERT_EQ(write_from(nullptr, security.data(), 30), 30u);
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-0000EE23-WORK"), security);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-0000EE23"));
}

TEST_F(SectorTest, StoredFileIsSynchronousAndOwnerOnly) {
    ASSERT_EQ(load(), 0);
    auto bytes = pattern(8, 1);
    start_file(0x70, 0);
    ASSERT_EQ(write_from(nullptr, bytes.data(), 8), 8u);
    struct stat st {};
    ASSERT_EQ(::stat(root.path("/qv/data/user/02-70-00000000").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SectorTest, EraseFillsTheAreaAndEmptiesTheManager) {
    ASSERT_EQ(load(), 0);
    BYTE* area = malloc_area1 + kRecipeArea;
    auto r0 = data_file(2, 0x20, 0, 100);
    std::copy(r0.begin(), r0.end(), area);
    SECTOR_MNG mng;
    init_from_file(&mng, area);
    ASSERT_EQ(mng.sector_used, 100);
    EXPECT_TRUE(is_erasedata_exist(area, 0x10000));
    EXPECT_EQ(erase_from_file(&mng), 0);
    EXPECT_EQ(image_bytes(kRecipeArea, 0x10000), std::vector<uint8_t>(0x10000, 0xFF));
    EXPECT_FALSE(is_valid_from_file(&mng));
    EXPECT_EQ(mng.sector_used, 0);
    EXPECT_EQ(mng.avail_size, 0x10000);
    EXPECT_FALSE(is_erasedata_exist(area, 0x10000));
}

TEST_F(SectorTest, ErasingInThePlcReceiveAreaClearsTheReceiveState) {
    ASSERT_EQ(load(), 0);
    BYTE* sector = malloc_area1 + kPlcRecvArea + 0x10000;
    plc_received = 3;
    plc_receive_start = 1;
    plc_recv_error = 4;
    // An erased sector is left alone.
    erase_from(255, sector);
    EXPECT_EQ(plc_received, 3);
    sector[5] = 0;
    erase_from(255, sector);
    EXPECT_EQ(sector[5], 0xFF);
    EXPECT_EQ(plc_received, 0);
    EXPECT_EQ(plc_receive_start, 0);
    EXPECT_EQ(plc_recv_error, 0);

    plc_received = 3;
    malloc_area1[kPlcRecvArea - 1] = 0;
    erase_from(255, get_sector_address(malloc_area1 + kPlcRecvArea - 1));
    EXPECT_EQ(malloc_area1[kPlcRecvArea - 1], 0xFF);
    EXPECT_EQ(plc_received, 3);
}

}  // namespace
