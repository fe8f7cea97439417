// Storing incoming data files block by block.
#include "store_test_util.h"

#include <filesystem>

#include "firmware/firm_file.h"

namespace {

using FileWriteTest = StoreTest;

// Expected answer of store() when no block is refused: one entry per block, each the block's
// detail code. stored(3) is {0, 0, 0} and stored(2, 3) is {3, 3}. A refused block would show as
// 100 or more, so one comparison checks the block count and the success together.
std::vector<int> stored(size_t blocks, int detail = 0) { return std::vector<int>(blocks, detail); }

// Sends one block by hand.
STATUS send(const std::vector<uint8_t>& bytes, size_t pos, size_t n, uint8_t flags) {
    // The block reaches write_file_from(), which has no parameters, through this call, so the two
    // must stay in this order. Nothing here checks that pos + n lies within bytes; the caller must
    // keep to that.
    set_write_file_from(bytes.data() + pos, uint32_t(n), flags);
    return write_file_from();
}

// One way of cutting a file into blocks, with the number of blocks it must take: valid + tail
// divided by block, rounded up.
struct BlockCase {
    // Counts the 14-byte header, so it must be at least 14.
    size_t valid;
    size_t tail;
    // 0 sends the whole file as one block.
    size_t block;
    size_t blocks;
};

class StoreInBlocksTest : public StoreTest, public testing::WithParamInterface<BlockCase> {};

// Stores a file while running, notes the image and the bookkeeping, then starts again from the
// stored files and expects the same state. A difference means that the writer and the start-up
// loader place files by different rules.
TEST_P(StoreInBlocksTest, GivesTheSameFileAndImageAsLoadingAtStart) {
    const BlockCase c = GetParam();
    ASSERT_EQ(load(), 0);
    // Fills the first 30 bytes of the image, so that the tested file has to land behind another
    // one and an address that ignores earlier files is noticed.
    auto before = data_file(2, 0x00, 1, 30);
    ASSERT_EQ(store(before), stored(1));
    auto file = data_file(2, 0x00, 5, c.valid, c.tail, 9);
    ASSERT_EQ(store(file, c.block), stored(c.blocks));
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000005"), file);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000005-PART"));

    // Both valid parts and the two bytes behind them. The comparisons take eight bytes more, so a
    // stray write just past the end shows too: for valid = 50 the span is 82 and 90 bytes are
    // compared.
    const size_t span = 30 + c.valid + 2;
    // A copy, taken now because the second load() builds the image anew.
    auto image_after_store = image_bytes(0, span + 8);
    // Places in the image as offsets: a start takes a fresh image.
    const auto offset = [](const BYTE* p) { return p - malloc_area1; };
    const auto address_after_store = offset(get_screen_address(5));
    const auto before_after_store = offset(get_screen_address(1));
    const uint32_t user_usage = get_user_area_usage();
    const uint32_t rom_usage = get_rom_usage();
    const auto next_free = offset(from_data_mng.curr_addr);

    // Loading the stored files again.
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(image_bytes(0, span + 8), image_after_store);
    // The file on disk keeps its tail, while the image is checked for the valid part only.
    EXPECT_EQ(image_bytes(30, c.valid), head_of(file, c.valid));
    EXPECT_EQ(offset(get_screen_address(5)), address_after_store);
    EXPECT_EQ(offset(get_screen_address(1)), before_after_store);
    EXPECT_EQ(get_screen_address(5), malloc_area1 + 30);
    EXPECT_EQ(get_user_area_usage(), user_usage);
    EXPECT_EQ(get_rom_usage(), rom_usage);
    EXPECT_EQ(offset(from_data_mng.curr_addr), next_free);
}

// The block counts follow from valid + tail: 56 bytes in blocks of 20 go as 20, 20, 16, and 49 in
// blocks of 14 as three times 14 and then 7. 210 bytes in blocks of 14 give 15 full blocks, the
// first of which holds nothing but the header.
INSTANTIATE_TEST_SUITE_P(Blocks, StoreInBlocksTest,
                         testing::Values(BlockCase {50, 6, 0, 1},     // single block
                                         BlockCase {50, 6, 20, 3},    // first, middle, last
                                         BlockCase {49, 0, 14, 4},    // odd last block
                                         BlockCase {200, 10, 14, 15}, // many small blocks
                                         BlockCase {60, 4, 32, 2}));  // first and last

TEST_F(FileWriteTest, FilesStoredWhileRunningLieBackToBack) {
    ASSERT_EQ(load(), 0);
    // 42 bytes with the tail, so blocks of 16 go as 16, 16, 10. Only the 40 valid bytes count for
    // the place of the next file.
    auto screen = data_file(2, 0x00, 1, 40, 2);
    auto flow = data_file(2, 0x01, 0, 30);
    ASSERT_EQ(store(screen, 16), stored(3));
    ASSERT_EQ(store(flow, 16), stored(2));
    // The flowing-message file is recorded with its own number.
    EXPECT_EQ(get_writefile_src_num(), 0);
    EXPECT_EQ(get_writefile_filecode(), 0x01);
    // 40 + 30: the screen's two tail bytes are not booked.
    EXPECT_EQ(get_user_area_usage(), 70u);
    EXPECT_EQ(get_screen_address(1), malloc_area1);
    EXPECT_EQ(image_bytes(0, 40), head_of(screen, 40));
    EXPECT_EQ(image_bytes(40, 30), flow);
    // Two 0xFF bytes follow the last file in the image.
    EXPECT_EQ(image_bytes(70, 2), (std::vector<uint8_t> {0xFF, 0xFF}));
    EXPECT_EQ(machine_info.screen_cnt, 1);
    // The single-file kinds are found through their tables after the next start.
    EXPECT_EQ(get_flow_data_address(), nullptr);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(get_flow_data_address(), malloc_area1 + 40);
}

TEST_F(FileWriteTest, DataLoggingSettingAnswersDetailThree) {
    ASSERT_EQ(load(), 0);
    auto log = data_file(2, 0x30, 0, 40);
    // Detail 3 comes with OK here, so store() reports a plain 3 and not 103, and it does so for
    // both blocks.
    ASSERT_EQ(store(log, 20), stored(2, 3));
    EXPECT_EQ(root.read_file("/qv/data/user/02-30-00000000"), log);
    EXPECT_EQ(image_bytes(0, 40), log);
}

TEST_F(FileWriteTest, SoundInTheImageIsRegisteredUnderItsOwnNumber) {
    ASSERT_EQ(load(), 0);
    auto sound = data_file(2, 0x06, 3, 40);
    // Bytes 14 and 15 are the first two after the header and hold the sound's own number, high
    // byte first: 0x0009. The header's number stays 3, so the table must answer to 9 while the
    // stored file's name keeps 3.
    sound[14] = 0x00;
    sound[15] = 0x09;
    ASSERT_EQ(store(sound, 16), stored(3));
    EXPECT_EQ(get_sound_address(9), malloc_area1);
    EXPECT_EQ(get_sound_address(3), nullptr);
    EXPECT_EQ(root.read_file("/qv/data/user/02-06-00000003"), sound);
}

TEST_F(FileWriteTest, OperatorPasswordFileIsRenamedIntoPlaceAfterItsLastBlock) {
    ASSERT_EQ(load(), 0);
    auto old_file = data_file(2, 0x00, 0xEE23, 20);
    // Written straight to the folder, not through the writer, to stand for a file stored earlier.
    put_user("02-00-0000EE23", old_file);
    auto security = data_file(2, 0x00, 0xEE23, 60);
    ASSERT_EQ(send(security, 0, 40, BLOCK_FIRST), OK);
    // Until the last block is in, a reader must still find the complete old file.
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-0000EE23"), old_file);
    ASSERT_EQ(send(security, 40, 20, BLOCK_LAST), OK);
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-0000EE23"), security);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-0000EE23-WORK"));
}

TEST_F(FileWriteTest, RefusalsGiveTheirDetailCode) {
    auto screen = data_file(2, 0x00, 5, 40);
    auto lying_long = data_file(2, 0x00, 5, 40);
    set_header_lengths(lying_long, 26, 20);  // says 30 bytes, brings 40
    auto lying_short = data_file(2, 0x00, 5, 40);
    set_header_lengths(lying_short, 56, 32);  // says 60 bytes, brings 40
    auto bad_valid = data_file(2, 0x00, 5, 40);
    set_header_lengths(bad_valid, 36, 33);  // valid length 41 of 40
    // 8193 bytes, one more than 0x2000.
    auto big_config = data_file(2, 0x04, 0, 0x2001);
    auto big_wrdev = data_file(2, 0x0C, 0, 40);
    // The limit is tested on the length field itself: 65537 is refused, while 65536 further down
    // is not.
    set_header_lengths(big_wrdev, 65537, 32);
    auto firmware = data_file(0, 0x50, 0, 40);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* file;
        size_t block;
        // store() stops at the first refusal, so {0, kRefused + 1} means that the first block was
        // taken and the second refused.
        std::vector<int> expected;
    } cases[] = {
        {"header shorter than the data", &lying_long, 20, {0, kRefused + 1}},
        {"header longer than the data", &lying_short, 20, {0, kRefused + 1}},
        {"valid length beyond the file", &bad_valid, 0, {kRefused + 1}},
        {"odd block before the last", &screen, 13, {kRefused + 1}},
        {"configuration larger than its area", &big_config, 0, {kRefused + 5}},
        {"write-device file above 64 KiB", &big_wrdev, 20, {kRefused + 5}},
    };
    // Each case starts from a fresh load, so nothing an earlier case left can hide a booking made
    // by this one.
    for (const Case& c : cases) {
        ASSERT_EQ(load(), 0);
        EXPECT_EQ(store(*c.file, c.block), c.expected) << c.what;
        EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000005")) << c.what;
        EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000005-PART")) << c.what;
        EXPECT_EQ(get_screen_address(5), nullptr) << c.what;
        // Holds also where the first block had been accepted: a file that fails later must leave
        // nothing booked.
        EXPECT_EQ(get_user_area_usage(), 0u) << c.what;
        EXPECT_EQ(get_rom_usage(), 0u) << c.what;
    }

    ASSERT_EQ(load(), 0);
    EXPECT_EQ(send(screen, 0, 10, 0), NG) << "middle block without a first";
    EXPECT_EQ(get_writefile_detailcode(), 1);
    EXPECT_EQ(send(screen, 0, 40, 2), NG) << "last block without a first";
    EXPECT_EQ(get_writefile_detailcode(), 1);
    EXPECT_EQ(send(screen, 0, 40, 7), NG) << "unknown block flags";
    EXPECT_EQ(get_writefile_detailcode(), 1);
    // 13 bytes are one short of the 14-byte header, even though the flags mark a complete
    // single-block file.
    EXPECT_EQ(send(screen, 0, 13, 3), NG) << "first block shorter than a header";
    EXPECT_EQ(get_writefile_detailcode(), 1);
    // The 12 bytes still include the location (byte 8) and the code (byte 9), and this refusal has
    // its own detail, 64 instead of 1.
    EXPECT_EQ(send(firmware, 0, 12, 1), NG) << "firmware block shorter than a header";
    EXPECT_EQ(get_writefile_detailcode(), 64);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000005"));

    // A write-device file of exactly 64 KiB passes the length test.
    auto wrdev = data_file(2, 0x0C, 0, 40);
    set_header_lengths(wrdev, 65536, 32);
    ASSERT_EQ(load(), 0);
    // Only the first answer is checked, and only against detail 5. The header announces far more
    // than the 40 bytes sent, so a later block may be refused for another reason.
    EXPECT_NE(store(wrdev, 20).front(), kRefused + 5);
}

TEST_F(FileWriteTest, NoRoomIsRefusedWithDetailFiveAndBooksNothing) {
    ASSERT_EQ(load(), 0);
    auto screen = data_file(2, 0x00, 5, 40);
    // Leaves 39 bytes free, one too few for the 40-byte screen.
    set_user_area_usage(kUserMax - 39);
    EXPECT_EQ(store(screen), std::vector<int> {kRefused + 5});
    EXPECT_EQ(get_user_area_usage(), kUserMax - 39);
    EXPECT_EQ(get_rom_usage(), 0u);

    // The variable area itself has no room left.
    set_user_area_usage(0);
    // With the usage back at 0, this second limit alone can cause the refusal.
    from_data_mng.avail_size = 39;
    testing::internal::CaptureStdout();
    EXPECT_EQ(store(screen), std::vector<int> {kRefused + 5});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("file size error (0x24)"), std::string::npos) << out;
    EXPECT_EQ(get_user_area_usage(), 0u);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000005"));
}

TEST_F(FileWriteTest, BrokenTransferKeepsTheStoredFileAndItsPlace) {
    ASSERT_EQ(load(), 0);
    auto v1 = data_file(2, 0x00, 5, 40, 0, 1);
    auto v2 = data_file(2, 0x00, 5, 60, 0, 2);
    auto other = data_file(2, 0x00, 6, 20, 0, 3);
    ASSERT_EQ(store(v1), stored(1));
    // Half of the 60 bytes, which leaves the transfer open.
    ASSERT_EQ(send(v2, 0, 30, BLOCK_FIRST), OK);
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000005"), v1);
    // The next file starts before v2 was complete: v2 is given up.
    ASSERT_EQ(store(other), stored(1));
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000005"), v1);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000005-PART"));
    EXPECT_EQ(get_screen_address(5), malloc_area1);
    EXPECT_EQ(image_bytes(0, 40), v1);
    EXPECT_EQ(get_screen_address(6), malloc_area1 + 40);
    // 40 for v1 and 20 for the other file; the abandoned 60 bytes of v2 are not counted.
    EXPECT_EQ(get_user_area_usage(), 60u);
    // The given-up file's last block has nothing to continue.
    EXPECT_EQ(send(v2, 30, 30, BLOCK_LAST), NG);
    EXPECT_EQ(get_writefile_detailcode(), 1);

    // A block that brings more than announced breaks the transfer too.
    auto v3 = data_file(2, 0x00, 5, 40, 0, 4);
    ASSERT_EQ(send(v3, 0, 20, BLOCK_FIRST), OK);
    auto longer = v3;
    // The header still announces 40 bytes, but 20 + 30 = 50 arrive.
    longer.resize(50);
    EXPECT_EQ(send(longer, 20, 30, BLOCK_LAST), NG);
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000005"), v1);
    EXPECT_EQ(get_user_area_usage(), 60u);
    // The next file must go right behind the two stored ones, at 40 + 20.
    EXPECT_EQ(from_data_mng.curr_addr, malloc_area1 + 60);
}

TEST_F(FileWriteTest, NamesComeOnlyFromCodeAndNumber) {
    ASSERT_EQ(load(), 0);
    // Neither the location nor the upper half of the number reaches the name: 0x7F and 0xFF both
    // give 02, and 0x2F2E2E2F gives 00002E2F, written as hex digits.
    auto strange = data_file(0x7F, 0x00, 0xFFFFFFFF, 30);
    ASSERT_EQ(store(strange), stored(1));
    auto other = data_file(0xFF, 0x33, 0x2F2E2E2F, 30);
    ASSERT_EQ(store(other), stored(1));
    std::vector<std::string> files;
    // Searches the whole root, so a file created outside the data folder would be found as well.
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.dir()))
        if (e.is_regular_file()) files.push_back(e.path().string().substr(root.dir().size()));
    // Directory iteration has no defined order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> {"/qv/data/user/02-00-0000FFFF", "/qv/data/user/02-33-00002E2F"}));
}

}  // namespace

TEST_F(FileWriteTest, ReleasedImageTakesNoFileUntilLoadedAgain) {
    // Creating a firmware file gives the image up; a transfer into the panel
    // that follows must be refused, not written into the released block.
    ASSERT_EQ(load(), 0);
    auto screen = data_file(2, 0x00, 5, 40);
    ASSERT_EQ(send(screen, 0, 20, BLOCK_FIRST), OK);
    // Released between two blocks, to cover both a transfer already open and one begun afterwards.
    free_user_area();
    EXPECT_EQ(send(screen, 20, 20, BLOCK_LAST), NG) << "a file begun before the release";
    EXPECT_EQ(get_writefile_detailcode(), 1);
    EXPECT_EQ(store(screen), std::vector<int> {kRefused + 1}) << "a file begun after it";
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000005"));

    ASSERT_EQ(load(), 0);
    EXPECT_EQ(store(screen), stored(1));
    // The start of the image: the refused attempts took up no room.
    EXPECT_EQ(get_screen_address(5), malloc_area1);
}
