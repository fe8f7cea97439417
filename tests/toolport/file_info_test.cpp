// Commands 132 (file information) and 133 (file list step) in-process,
// through the dispatcher; answers worked out from the information blocks
// of files built byte by byte.
#include <string>

#include "kernel/qv_error.h"
#include "tool_file_fixture.h"

namespace {
using pctool::Bytes;

const Bytes kDate = {0x20, 0x24, 0x05, 0x06, 0x07, 0x08};

// A data file of `size` bytes whose information block holds kDate and the
// title; where the block lies depends on the kind:
//  - file code 0 (screens and special files): the word at offset 14 gives
//    the block's offset minus 22; date at block bytes 8-13, title length at
//    16, title from 17;
//  - file code 1 (flowing messages): behind no records and an empty bitmap
//    section, at offset 20; date at 5-10, title length at 13, title from 14;
//  - the others: behind the 14-byte header, the date at file bytes 14-19,
//    title length at 22, title from 23.
std::vector<uint8_t> info_file(uint8_t location, uint8_t code, uint32_t number, const std::string& title,
                               size_t size = 400) {
    std::vector<uint8_t> f = data_file(location, code, number, size);
    size_t block = 0, date_at = 0, title_at = 0;
    if (code == 0x00) {
        put_be32(f.data() + 14, 100);
        block = 122, date_at = 8, title_at = 16;
    } else if (code == 0x01) {
        put_be16(f.data() + 14, 0);
        put_be32(f.data() + 16, 0);
        block = 20, date_at = 5, title_at = 13;
    } else {
        block = 9, date_at = 5, title_at = 13;
    }
    std::copy(kDate.begin(), kDate.end(), f.begin() + long(block + date_at));
    f[block + title_at] = uint8_t(title.size());
    std::copy(title.begin(), title.end(), f.begin() + long(block + title_at + 1));
    return f;
}

// The data of a 132 answer for a stored file.
Bytes present(const std::string& title, long next = -1) {
    Bytes d = {1};
    for (uint8_t b : kDate) d.push_back(b);
    d.push_back(uint8_t(title.size()));
    for (char c : title) d.push_back(uint8_t(c));
    if (next < 0) {
        d.push_back(0);
    } else {
        d.insert(d.end(), {1, uint8_t(next >> 24), uint8_t(next >> 16), uint8_t(next >> 8), uint8_t(next)});
    }
    return d;
}
Bytes absent(long next = -1) {
    if (next < 0) return {0, 0};
    return {0, 1, uint8_t(next >> 24), uint8_t(next >> 16), uint8_t(next >> 8), uint8_t(next)};
}

class FileInfoTest : public ToolFileTest {
protected:
    void SetUp() override {
        ToolFileTest::SetUp();
        put_user("02-00-00000005", info_file(2, 0x00, 5, "Main1"));
        put_user("02-00-00000009", info_file(2, 0x00, 9, "Alarms"));
        put_system("01-00-0000EE00", info_file(1, 0x00, 0xEE00, "Pass"));
        put_user("02-00-0000EE30", info_file(2, 0x00, 0xEE32, "Font"));
        put_user("02-01-00000000", info_file(2, 0x01, 0, "Flow"));
        put_user("02-05-00000000", info_file(2, 0x05, 0, "Splash"));
        put_user("02-0C-00000000", info_file(2, 0x0C, 0, "WrDev"));
        put_user("02-30-00000000", info_file(2, 0x30, 0, "Log"));
        put_user("02-21-00000003", info_file(2, 0x21, 3, "Plc3"));
        put_user("02-21-00000007", info_file(2, 0x21, 7, "Plc7"));
        put_user("02-40-00000002", info_file(2, 0x40, 2, "Font2"));
        put_user("02-70-00000000", info_file(2, 0x70, 0, "Var"));
        put_user("02-06-00000001", info_file(2, 0x06, 1, "Sound"));
        restart_store();
    }
    pctool::Answer info(uint8_t code, uint32_t number) {
        return serve(pctool::request(132, 0x0305, file_ref(code, number)));
    }
    pctool::Answer step(uint8_t code, uint32_t number) {
        return serve(pctool::request(133, 0x0305, file_ref(code, number)));
    }
};

TEST_F(FileInfoTest, InformationByKind) {
    struct Case {
        uint8_t code;
        uint32_t number;
        Bytes data;
    } cases[] = {
        {0x00, 5, present("Main1", 9)},       // a screen and the next stored one
        {0x00, 9, present("Alarms")},         // the last screen
        {0x00, 6, absent(9)},
        {0x00, 700, absent()},
        {0x00, 0xEE00, present("Pass")},      // special numbers have no next number
        {0x00, 0xEE01, absent()},
        {0x00, 0xEE32, present("Font")},      // the menu font under its own number
        {0x00, 0xEE31, absent()},
        {0x01, 0, present("Flow")},
        {0x05, 0, present("Splash")},
        {0x0C, 0, present("WrDev")},
        {0x30, 0, present("Log")},
        {0x70, 0, present("Var")},
        {0x21, 3, present("Plc3", 7)},
        {0x21, 7, present("Plc7")},
        {0x21, 0, absent(3)},
        {0x21, 150, absent()},                // outside the table: not stored
        {0x40, 2, present("Font2")},
        {0x40, 0x12345, absent()},            // low 16 bits 0x2345: outside the table
        {0x20, 5, absent()},                  // no recipe stored
        {0x04, 0, absent()},                  // no configuration stored
        {0x06, 1, absent()},                  // sound files are never reported
        {0x99, 0, absent()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code) << "/" << c.number);
        pctool::Answer a = info(c.code, c.number);
        EXPECT_EQ(a.cmd, 132);
        EXPECT_EQ(a.code, 0);
        EXPECT_EQ(a.block, 1);
        EXPECT_TRUE(a.bcc_ok);
        EXPECT_EQ(a.data, c.data);
        // Length: T + 17 / T + 13 when present, 10 / 6 when not.
        EXPECT_EQ(a.raw.size(), c.data.size() + 9);
    }
}

TEST_F(FileInfoTest, ConfigurationWithoutDateDoesNotCount) {
    auto dated = info_file(2, 0x04, 0, "Cfg");
    put_user("02-04-00000000", dated);
    restart_store();
    ASSERT_TRUE(is_exist_machine_config());
    EXPECT_EQ(info(0x04, 0).data, present("Cfg"));
    auto undated = dated;
    undated[14] = undated[15] = 0xFF;
    put_user("02-04-00000000", undated);
    restart_store();
    EXPECT_EQ(info(0x04, 0).data, absent());
}

TEST_F(FileInfoTest, TitleIsCutAtTheEndOfTheBlockRead) {
    auto f = info_file(2, 0x00, 4, "T", 600);
    f[122 + 16] = 255;
    put_user("02-00-00000004", f);
    restart_store();
    pctool::Answer a = info(0x00, 4);
    ASSERT_EQ(a.data.size(), 1 + 6 + 1 + 183 + 5u);  // 200-byte block: title bytes 17-199
    EXPECT_EQ(a.data[7], 183);
    EXPECT_EQ(Bytes(a.data.begin() + 8, a.data.begin() + 8 + 183), Bytes(f.begin() + 122 + 17, f.begin() + 322));
}

TEST_F(FileInfoTest, UnreadableBlockAnswersTheSdErrorCodes) {
    root.write_file("/qv/data/user/02-00-00000005", {});  // stored in the table, empty on disk
    err_code_table[ERR_CLASS_SD] = 0;
    pctool::Answer a = info(0x00, 5);
    EXPECT_EQ(a.code, TOOL_RES_SD_ERROR);
    EXPECT_EQ(a.cmd, 132);
    EXPECT_EQ(a.raw.size(), 9u);
    err_code_table[ERR_CLASS_SD] = 0x1000;
    EXPECT_EQ(info(0x00, 5).code, TOOL_RES_NO_SD);
    err_code_table[ERR_CLASS_SD] = 0;
}

TEST_F(FileInfoTest, ListWalksEveryKindInOrder) {
    struct Case {
        uint8_t code;
        uint32_t number;
        Bytes data;  // present flag, next kind, next number (3 bytes)
    } cases[] = {
        {0x00, 0, {0, 0x00, 0x00, 0x05, 0}},        // screens: the number in bytes 10-11
        {0x00, 5, {1, 0x00, 0x00, 0x09, 0}},
        {0x00, 9, {1, 0x00, 0xE4, 0x00, 0}},        // after the user screens: 0xE400
        {0x00, 0xE400, {0, 0x00, 0xEE, 0x01, 0}},   // after the 0xE400 range: 0xEE01
        {0x00, 0xEE01, {0, 0x00, 0xEE, 0x21, 0}},
        {0x00, 0xEE21, {0, 0x00, 0xEE, 0x23, 0}},
        {0x00, 0xEE23, {0, 0x00, 0xEE, 0x32, 0}},   // the stored menu font's number
        {0x00, 0xEE32, {1, 0x00, 0xF0, 0xFF, 0}},   // after a menu font: 0xF0FF
        {0x00, 0xF0FF, {0, 0x01, 0xFF, 0xFF, 0xFF}},
        {0x01, 0, {1, 0x04, 0xFF, 0xFF, 0xFF}},
        {0x04, 0, {0, 0x06, 0x00, 0x00, 0x00}},     // sound starts at number 0
        {0x06, 0, {0, 0x0C, 0xFF, 0xFF, 0xFF}},
        {0x0C, 0, {1, 0x20, 0x00, 0x00, 0x00}},     // recipes start at number 0
        {0x20, 0, {0, 0x30, 0xFF, 0xFF, 0xFF}},
        {0x30, 0, {1, 0x21, 0x00, 0x00, 0x00}},     // PLC files start at number 0
        {0x21, 0, {0, 0x21, 0x00, 0x00, 0x03}},     // other kinds: the number in bytes 11-12
        {0x21, 3, {1, 0x21, 0x00, 0x00, 0x07}},
        {0x21, 7, {1, 0x40, 0xFF, 0xFF, 0xFF}},
        {0x21, 200, {0, 0x40, 0xFF, 0xFF, 0xFF}},
        {0x40, 2, {1, 0x05, 0xFF, 0xFF, 0xFF}},
        {0x05, 0, {1, 0x70, 0xFF, 0xFF, 0xFF}},
        {0x70, 0, {1, 0xFF, 0xFF, 0xFF, 0xFF}},     // the end of the list
        {0x99, 0, {0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.code) << "/" << c.number);
        pctool::Answer a = step(c.code, c.number);
        EXPECT_EQ(a.cmd, 133);
        EXPECT_EQ(a.code, 0);
        EXPECT_EQ(a.block, 1);
        EXPECT_EQ(a.raw.size(), 14u);
        EXPECT_EQ(a.data, c.data);
    }
}

TEST_F(FileInfoTest, ListWithoutVariableFileOrFont) {
    ::unlink(root.path("/qv/data/user/02-70-00000000").c_str());
    ::unlink(root.path("/qv/data/user/02-00-0000EE30").c_str());
    restart_store();
    EXPECT_EQ(step(0x70, 0).data, (Bytes{0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(step(0x00, 0xEE23).data, (Bytes{0, 0x00, 0xF0, 0xFF, 0}));
}
}  // namespace
