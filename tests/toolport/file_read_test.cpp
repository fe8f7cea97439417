// Commands 130 and 131 in-process: a stored file read back in blocks of
// 16375 bytes, block numbers counting down to 1, with repeats.
#include "kernel/qv_error.h"
#include "tool_file_fixture.h"

namespace {
using pctool::Bytes;

constexpr size_t kBlock = 16375;

class FileReadTest : public ToolFileTest {
protected:
    pctool::Answer ask(uint8_t cmd, uint16_t block, uint8_t code = 0, uint32_t number = 0) {
        return run(pctool::request(cmd, block, file_ref(code, number)), [cmd] { fileread_process(cmd); });
    }
    // Reads a file through: block 1 first, then each block answered is
    // acknowledged with its own number until block 1 came. Every answer is
    // checked against the frame layout; the data bytes joined.
    Bytes read_through(uint8_t cmd, uint8_t code, uint32_t number, std::vector<uint16_t>* blocks = nullptr) {
        Bytes all;
        pctool::Answer a = ask(cmd, 1, code, number);
        for (int guard = 0; guard < 100; ++guard) {
            EXPECT_EQ(a.cmd, cmd);
            EXPECT_EQ(a.code, 0);
            EXPECT_TRUE(a.bcc_ok);
            if (blocks != nullptr) blocks->push_back(a.block);
            if (a.block != 1) {
                // A full block: length field 0x3FFB, a frame of 16384 bytes.
                EXPECT_EQ(a.raw.size(), 16384u);
                EXPECT_EQ(a.raw[2], 0x3F);
                EXPECT_EQ(a.raw[3], 0xFB);
            }
            all.insert(all.end(), a.data.begin(), a.data.end());
            if (a.block == 1 || a.code != 0) break;
            a = ask(cmd, a.block);
        }
        return all;
    }
};

TEST_F(FileReadTest, WholeFileComesBackInBlocks) {
    struct Case {
        size_t bytes;
        std::vector<uint16_t> blocks;
    } cases[] = {
        {100, {1}},
        {kBlock, {1}},          // 16371 bytes behind the length: one block
        {kBlock + 1, {2, 1}},   // one more byte: two blocks
        {3 * kBlock + 10, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto file = data_file(2, 0x00, 9, c.bytes, 0, uint8_t(c.bytes));
        put_user("02-00-00000009", file);
        std::vector<uint16_t> blocks;
        EXPECT_EQ(read_through(131, 0x00, 9, &blocks), file);
        EXPECT_EQ(blocks, c.blocks);
    }
}

TEST_F(FileReadTest, LastBlockOfOneByte) {
    auto file = data_file(2, 0x0C, 0, kBlock + 1);
    put_user("02-0C-00000000", file);
    ask(131, 1, 0x0C, 0);
    pctool::Answer last = ask(131, 2);
    EXPECT_EQ(last.block, 1);
    // '~', 1, length 5, command, code, block 1, one data byte, block check.
    Bytes want = {0x7E, 0x01, 0x00, 0x05, 131, 0x00, 0x00, 0x01, file.back()};
    want.push_back(pctool::xor_of(want, want.size()));
    EXPECT_EQ(last.raw, want);
}

TEST_F(FileReadTest, LargerBlockNumberOrOneRepeatsTheLastBlock) {
    auto file = data_file(2, 0x00, 2, 3 * kBlock - 5);
    put_user("02-00-00000002", file);
    put_user("02-0C-00000000", data_file(2, 0x0C, 0, 300));
    restart_store();
    pctool::Answer first = ask(131, 1, 0x00, 2);
    ASSERT_EQ(first.block, 3);
    EXPECT_EQ(ask(131, 7).raw, first.raw);  // a larger number: the same block again
    pctool::Answer second = ask(131, 3);
    ASSERT_EQ(second.block, 2);
    // A file information request between two blocks leaves the block kept
    // for a repeat alone.
    ASSERT_EQ(serve(pctool::request(132, 1, file_ref(0x0C, 0))).data.at(0), 1);
    EXPECT_EQ(ask(131, 1).raw, second.raw);  // block 1 asked while reading
    EXPECT_EQ(ask(131, 3).raw, second.raw);
    pctool::Answer last = ask(131, 2);
    EXPECT_EQ(last.block, 1);
    Bytes joined(first.data);
    joined.insert(joined.end(), second.data.begin(), second.data.end());
    joined.insert(joined.end(), last.data.begin(), last.data.end());
    EXPECT_EQ(joined, file);
}

// Command 130 reads a file's information part: for screens and the
// flowing-message file the block that the length word at offset 14 (or the
// file's sections) lead to, for a TrueType font its header; other files
// whole.
TEST_F(FileReadTest, InformationPartByKind) {
    // Screen 4: information block at 100 + 22, 30 bytes behind its length.
    auto screen = data_file(2, 0x00, 4, 300);
    put_be32(screen.data() + 14, 100);
    put_be32(screen.data() + 122, 30);
    put_user("02-00-00000004", screen);
    EXPECT_EQ(read_through(130, 0x00, 4), Bytes(screen.begin() + 122, screen.begin() + 122 + 34));

    // Flowing messages: two records (k 1 and 0) and a 4096-byte bitmap
    // section put the block at 20 + 15 + 13 + 4096 = 4144.
    auto flow = data_file(2, 0x01, 0, 4144 + 60);
    put_be16(flow.data() + 14, 2);
    put_be32(flow.data() + 16, 4096);
    flow[20 + 2] = 1;
    flow[35 + 2] = 0;
    put_be32(flow.data() + 4144, 20);
    put_user("02-01-00000000", flow);
    EXPECT_EQ(read_through(130, 0x01, 0), Bytes(flow.begin() + 4144, flow.begin() + 4144 + 24));

    // TrueType font 3: its 28-byte header ends with 10, so 10 + 24 bytes
    // follow the length word.
    auto font = data_file(2, 0x40, 3, 200);
    font[27] = 10;
    put_user("02-40-00000003", font);
    EXPECT_EQ(read_through(130, 0x40, 3), Bytes(font.begin(), font.begin() + 38));

    // Write devices: the whole file.
    auto wrdev = data_file(2, 0x0C, 0, 90);
    put_user("02-0C-00000000", wrdev);
    EXPECT_EQ(read_through(130, 0x0C, 0), wrdev);
}

TEST_F(FileReadTest, MenuFontIsReadUnderItsOwnNumber) {
    auto font = data_file(2, 0x00, 0xEE32, 120);
    put_user("02-00-0000EE30", font);
    restart_store();
    ASSERT_TRUE(is_exist_font_data());
    EXPECT_EQ(read_through(131, 0x00, 0xEE32), font);
    EXPECT_EQ(ask(131, 1, 0x00, 0xEE31).code, TOOL_RES_UNKNOWN);
}

TEST_F(FileReadTest, Failures) {
    // Missing file: 64, answered as command 130 with block 1.
    pctool::Answer missing = ask(131, 1, 0x00, 77);
    EXPECT_EQ(missing.code, TOOL_RES_UNKNOWN);
    EXPECT_EQ(missing.cmd, 130);
    EXPECT_EQ(missing.block, 1);
    EXPECT_EQ(get_readfile_descriptor(), -1);

    // No read in progress: there is no block to repeat.
    EXPECT_EQ(ask(131, 3).code, TOOL_RES_UNKNOWN);

    // A length word that no 16-bit block count can carry.
    auto huge = data_file(2, 0x00, 5, 100);
    put_be32(huge.data(), 0xFFFFFFF0);
    put_user("02-00-00000005", huge);
    EXPECT_EQ(ask(131, 1, 0x00, 5).code, TOOL_RES_UNKNOWN);

    // A file shorter than its length word says: the read fails (113) and
    // the SD error class is raised.
    auto cut = data_file(2, 0x00, 6, 100);
    put_be32(cut.data(), 500);
    put_user("02-00-00000006", cut);
    alarming_error = 0;
    pctool::Answer failed = ask(131, 1, 0x00, 6);
    EXPECT_EQ(failed.code, TOOL_RES_SD_ERROR);
    EXPECT_EQ(failed.cmd, 130);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(get_readfile_descriptor(), -1);
    alarming_error = 0;

    // The same file again later starts a new read.
    auto fine = data_file(2, 0x00, 6, 100);
    put_user("02-00-00000006", fine);
    EXPECT_EQ(read_through(131, 0x00, 6), fine);
}
}  // namespace
