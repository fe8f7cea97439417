// Listing stored files: next-number searches, attribute bytes, user-file list.
#include "store_test_util.h"

#include "store/own_config.h"
#include "store/file_list.h"

#include <cstdlib>
#include <cstring>

namespace {

class SearchTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_EQ(load(), 0);
    }
    void present(std::initializer_list<unsigned> numbers) {
        for (unsigned n : numbers) ASSERT_EQ(set_screen_address(WORD(n), marker), 0) << std::hex << n;
    }
    BYTE marker[16] = {};
};

TEST_F(SearchTest, NextScreenWithinTheRangeOfTheRequest) {
    present({0x0000, 0x0003, 0x03FF, 0xE402, 0xE30F, 0xE512, 0xF0FF, 0xF7FF, 0xE211, 0xE201});
    struct Case {
        uint16_t from;
        uint16_t next;
    } cases[] = {
        {0x0000, 0x0003}, {0x0003, 0x03FF}, {0x03FF, 0xFFFF}, {0xE400, 0xE402}, {0xE402, 0xFFFF},
        {0xE40F, 0xFFFF}, {0xE300, 0xE30F}, {0xE500, 0xE512}, {0xE512, 0xFFFF}, {0xF0FF, 0xF7FF},
        {0xF6FF, 0xF7FF}, {0xF7FF, 0xFFFF}, {0xE210, 0xE211}, {0xE211, 0xFFFF}, {0xE200, 0xFFFF},
        {0x0400, 0xFFFF}, {0x8000, 0xFFFF},
        // 0xFFFF is of the 0xFnFF form: its candidates wrap to 0x00FF, 0x01FF, ...
        {0xFFFF, 0x03FF},
    };
    for (const Case& c : cases) EXPECT_EQ(search_next_base(c.from), c.next) << std::hex << c.from;
}

TEST_F(SearchTest, AlarmExportWalksAllUserScreensFromZero) {
    present({0x0001, 0x0010, 0x0200});
    std::vector<uint16_t> seen;
    for (WORD n = search_next_base(0); n != SEARCH_NONE; n = search_next_base(n)) seen.push_back(n);
    EXPECT_EQ(seen, (std::vector<uint16_t> {0x0001, 0x0010, 0x0200}));
}

TEST_F(SearchTest, UploadSequenceGoesOnToTheNextGroup) {
    present({0x0002, 0xE401, 0xF3FF});
    EXPECT_EQ(search_next_base_seq(0x0000), 0x0002);
    EXPECT_EQ(search_next_base_seq(0x0002), 0xE400);
    EXPECT_EQ(search_next_base_seq(0xE400), 0xE401);
    EXPECT_EQ(search_next_base_seq(0xE401), 0xEE01);
    EXPECT_EQ(search_next_base_seq(0xE40F), 0xEE01);
    EXPECT_EQ(search_next_base_seq(0xF0FF), 0xF3FF);
    EXPECT_EQ(search_next_base_seq(0xF3FF), 0xFFFF);
    EXPECT_EQ(search_next_base_seq(0xF7FF), 0xFFFF);
}

TEST_F(SearchTest, NextPlcFileAndFontWithinTheirLimits) {
    BYTE data[4] = {};
    ASSERT_EQ(set_plc_file_address(0, data), 0);
    ASSERT_EQ(set_plc_file_address(99, data), 0);
    ASSERT_EQ(set_true_type_address(5, data), 0);
    ASSERT_EQ(set_true_type_address(63, data), 0);
    EXPECT_EQ(search_next_plc_file(0xFFFF), 0);
    EXPECT_EQ(search_next_plc_file(0), 99);
    EXPECT_EQ(search_next_plc_file(99), 0xFFFF);
    EXPECT_EQ(search_next_true_type(0xFFFF), 5);
    EXPECT_EQ(search_next_true_type(5), 63);
    EXPECT_EQ(search_next_true_type(63), 0xFFFF);
}

using ListTest = StoreTest;

TEST_F(ListTest, AttributeBytesFollowTheHeader) {
    auto file = data_file(2, 0x00, 7, 100);
    put_user("02-00-00000007", file);
    std::memset(sound_data_buf, 0xEE, 300);
    uint32_t position = 0;
    BYTE* buffer = SearchFileAttribute(0x00, 7, &position);
    ASSERT_EQ(buffer, sound_data_buf);
    EXPECT_EQ(position, 14u);
    EXPECT_EQ(std::vector<uint8_t>(buffer + 5, buffer + 5 + 86), std::vector<uint8_t>(file.begin() + 14, file.end()));
    EXPECT_EQ(buffer[5 + 86], 0xEE);
    EXPECT_EQ(buffer[4], 0xEE);

    // At most 200 bytes are read.
    put_user("02-21-00000001", data_file(2, 0x21, 1, 400));
    ASSERT_NE(SearchFileAttribute(0x21, 1, &position), nullptr);
    EXPECT_EQ(sound_data_buf[5 + 200], 0xEE);

    testing::internal::CaptureStdout();
    EXPECT_EQ(SearchFileAttribute(0x00, 8, &position), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("open  func = [SearchFileAttribute]"), std::string::npos) << out;
}

TEST_F(ListTest, TotalFileCountAndUserListInNameOrder) {
    FILE_LIST sentinel[1] = {};
    set_file_info(sentinel, 7);
    EXPECT_EQ(get_total_file_num(), 1);
    FILE_LIST* list = nullptr;
    WORD count = 0;
    get_file_info(&list, &count);
    EXPECT_EQ(list, sentinel);
    EXPECT_EQ(count, 7);
    init_file_info();

    put_system("01-51-00000000", data_file(1, 0x51, 0, 20));
    EXPECT_EQ(get_total_file_num(), 2);
    get_file_info(&list, &count);
    EXPECT_EQ(count, 0);

    put_user("02-04-00000000", data_file(2, 0x04, 0, 20));
    put_user("02-00-00000003", data_file(2, 0x00, 3, 20));
    put_user("02-00-00000001", data_file(2, 0x00, 1, 20));
    put_system("01-61-00000000", data_file(1, 0x61, 0, 28));
    EXPECT_EQ(get_total_file_num(), 5);
    get_file_info(&list, &count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list[0].d_name, "02-00-00000001");
    EXPECT_STREQ(list[1].d_name, "02-00-00000003");
    EXPECT_STREQ(list[2].d_name, "02-04-00000000");
    EXPECT_EQ(list[0].st_size, 0);
    std::free(list);
    init_file_info();
}

}  // namespace
