// The file primitives: their results and codes, counting, renames, the copy
// of a panel data file, and the free-space alarm.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "sdcard_fixture.h"
#include "store/machine_config.h"

namespace {

// Adds a mounted card to the base fixture. The base set-up has to run first, since the mount needs
// the slot and root it prepares.
class PrimitivesTest : public SdTest {
protected:
    void SetUp() override {
        SdTest::SetUp();
        mount();
    }
};

TEST_F(PrimitivesTest, FailuresAnswerTheirValueAndStoreTheirCode) {
    PCFD fd = -1;
    EXPECT_EQ(open_sd_file_read("/mnt/card/none.csv", &fd), -1);
    EXPECT_EQ(code(), SD_ERR_READ);
    err_code_table[ERR_CLASS_SD] = 0;
    // Appending needs the file.
    EXPECT_EQ(open_sd_file_append_write("/mnt/card/none.csv", &fd), -1);
    EXPECT_EQ(code(), SD_ERR_WRITE);
    // The stored code does not follow one rule for all directory calls: a failed chdir_sd stores
    // the read code, a failed rmdir_sd the write code.
    EXPECT_EQ(chdir_sd("/mnt/card/none"), -1);
    EXPECT_EQ(code(), SD_ERR_READ);
    err_code_table[ERR_CLASS_SD] = 0;
    // A failed delete stores nothing.
    EXPECT_EQ(delete_file("/mnt/card/none.csv"), -1);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(sd_mv("/mnt/card/none.csv", "/mnt/card/other.csv"), -1);
    EXPECT_EQ(code(), SD_ERR_WRITE);
    err_code_table[ERR_CLASS_SD] = 0;
    EXPECT_EQ(rmdir_sd("/mnt/card/none"), -1);
    EXPECT_EQ(code(), SD_ERR_WRITE);
    EXPECT_EQ(file_seek(-1, 0, SEEK_SET), -1);
    EXPECT_EQ(code(), SD_ERR_READ);
    // The size calls answer 0 on failure, so a caller cannot tell a missing file from an empty one
    // by size alone.
    EXPECT_EQ(get_opened_file_size(-1), 0u);
    EXPECT_EQ(get_sd_file_size("/mnt/card/none.csv"), 0u);
    EXPECT_FALSE(is_exist_sd_file("/mnt/card/none.csv"));
    // A failed count is 0xFFFF, not 0, so it stays distinct from a folder in which nothing
    // matches.
    EXPECT_EQ(get_sd_exist_filenum("", ".txt"), 0xFFFF);
    EXPECT_EQ(code(), SD_ERR_READ);
}

TEST_F(PrimitivesTest, WriteReadSeekAndSizes) {
    PCFD fd = -1;
    // The flag is cleared before the open, which shows that opening for writing marks the card as
    // changed before any byte is written.
    is_sd_file_modified = 0;
    ASSERT_EQ(open_sd_file_write("/mnt/card/a.csv", &fd), 0);
    EXPECT_EQ(is_sd_file_modified, 1);
    // 70000 does not fit in 16 bits; a size cut to that width would come out as 4464 and fail the
    // checks below.
    std::vector<uchar> big(70000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uchar>(i * 7);
    ASSERT_EQ(write_to_data(fd, big.data(), static_cast<DWORD>(big.size())), 0);
    EXPECT_EQ(get_opened_file_size(fd), 70000u);
    ASSERT_EQ(close_sd_file(fd, SD_ERR_WRITE), 0);
    EXPECT_EQ(root.read_file("/mnt/card/a.csv"), big);
    EXPECT_EQ(get_sd_file_size("/mnt/card/a.csv"), 70000u);
    std::vector<uchar> back(70000);
    ASSERT_EQ(read_file_sd("/mnt/card/a.csv", back.data(), 70000), 0);
    EXPECT_EQ(back, big);
    // Seek, then read past the end.
    ASSERT_EQ(open_sd_file_read("/mnt/card/a.csv", &fd), 0);
    // Two bytes are left after offset 69998. Asking for four gives 2, and the next read, now at
    // the end of the file, is a failure and not 0.
    ASSERT_EQ(file_seek(fd, 69998, SEEK_SET), 0);
    uchar two[4];
    EXPECT_EQ(read_sd_file(fd, two, 4), 2);
    EXPECT_EQ(read_sd_file(fd, two, 4), -1);
    EXPECT_EQ(code(), SD_ERR_READ);
    EXPECT_EQ(close_sd_file(fd, SD_ERR_READ), 0);
    // Size 0 succeeds and still marks the card changed.
    ASSERT_EQ(open_sd_file_append_write("/mnt/card/a.csv", &fd), 0);
    // The flag is cleared after the open, because the open sets it as well and would hide what the
    // empty write does.
    is_sd_file_modified = 0;
    EXPECT_EQ(write_to_data(fd, big.data(), 0), 0);
    EXPECT_EQ(is_sd_file_modified, 1);
    close_sd_file(fd, 0);
}

TEST_F(PrimitivesTest, WholeFileReadOfShortAndEmptyFiles) {
    root.write_file("/mnt/card/80.bin", std::vector<uint8_t>(80, 0x5A));
    root.write_file("/mnt/card/0.bin", {});
    std::vector<uchar> buf(90);
    // Asking for 90 bytes of an 80-byte file still answers 0. The result does not tell how many
    // bytes arrived, so a caller that needs the length must get it separately. Only a file with no
    // bytes at all fails.
    EXPECT_EQ(read_file_sd("/mnt/card/80.bin", buf.data(), 90), 0);
    EXPECT_EQ(buf[79], 0x5A);
    EXPECT_EQ(read_file_sd("/mnt/card/0.bin", buf.data(), 90), -1);
    EXPECT_EQ(code(), SD_ERR_READ);
}

// chdir_mkdir enters the folder whether or not it had to make it: MKDIR_OK means made and entered,
// CHDIR_OK means it was there already. Later relative names start from the folder entered.
TEST_F(PrimitivesTest, DirectoriesAreEnteredMadeAndDeletedWithRelativePaths) {
    EXPECT_EQ(chdir_mkdir("/mnt/card/QV_LOG"), MKDIR_OK);
    EXPECT_EQ(chdir_mkdir("/mnt/card/QV_LOG"), CHDIR_OK);
    EXPECT_EQ(chdir_mkdir("AREA1"), MKDIR_OK);
    EXPECT_EQ(get_sd_cwd(), "/mnt/card/QV_LOG/AREA1");
    PCFD fd = -1;
    ASSERT_EQ(open_sd_file_write("x.csv", &fd), 0);
    close_sd_file(fd, 0);
    EXPECT_TRUE(root.exists("/mnt/card/QV_LOG/AREA1/x.csv"));
    EXPECT_EQ(chdir_sd(".."), 0);
    EXPECT_EQ(get_sd_cwd(), "/mnt/card/QV_LOG");
    EXPECT_TRUE(is_exist_sd_file("AREA1/x.csv"));
    // The path is resolved against QV_LOG, which the step to ".." made current again.
    EXPECT_EQ(rmdir_sd("AREA1"), 0);
    EXPECT_FALSE(root.exists("/mnt/card/QV_LOG/AREA1"));
    // A file in the way of a new directory.
    root.write_text("/mnt/card/QV_LOG/FILE", "");
    EXPECT_EQ(chdir_mkdir("FILE"), MKDIR_CHDIR_NG);
    EXPECT_EQ(code(), SD_ERR_WRITE);
}

TEST_F(PrimitivesTest, NumberedRenameTakesTheFirstFreeName) {
    root.write_text("/mnt/card/cur.csv", "1");
    root.write_text("/mnt/card/BAK__000", "");
    root.write_text("/mnt/card/BAK__001", "");
    char name[SD_PATH_MAX];
    ASSERT_EQ(chdir_sd("/mnt/card"), 0);
    // The number is printed in hexadecimal from 0 upwards. BAK__000 and BAK__001 are taken, so 2
    // is the first free one. 4095 is fff, the last number that fits three digits.
    EXPECT_EQ(sd_rename("cur.csv", "BAK__%03x", 4095, name, sizeof name), 0);
    EXPECT_STREQ(name, "BAK__002");
    EXPECT_EQ(text("/mnt/card/BAK__002"), "1");
    // Every name taken: 0x1001.
    root.write_text("/mnt/card/cur.csv", "2");
    // With 000, 001 and 002 all present, a limit of 2 leaves no free name. The buffer reads
    // BAK__002 here as after the success above, so the return value must be used to tell whether
    // the rename happened.
    EXPECT_EQ(sd_rename("cur.csv", "BAK__%03x", 2, name, sizeof name), -1);
    EXPECT_EQ(code(), SD_ERR_WRITE);
    EXPECT_STREQ(name, "BAK__002");
    // The number may be printed twice.
    EXPECT_EQ(sd_rename("cur.csv", "%d_%d.csv", 2, name, sizeof name), 0);
    EXPECT_STREQ(name, "0_0.csv");
}

TEST_F(PrimitivesTest, CountingByPattern) {
    for (const char* n : {"a.csv", "b.csv", "x(-----CURRENT BAK.csv", "alarm0(TRG).csv", "alarm1(TRG).csv",
                          "alarm0.csv", "note.txt"})
        root.write_text(std::string("/mnt/card/QV_ALARM/") + n, "");
    ASSERT_EQ(chdir_sd("/mnt/card/QV_ALARM"), 0);
    // The subfolder makes eight entries in all, next to the seven files.
    ASSERT_TRUE(make_board_dirs("/mnt/card/QV_ALARM/sub"));
    struct Case {
        const char* pattern;
        WORD count;
    };
    // The patterns are not plain suffixes. ".csv" matches six names, while ".qsd" gives 8, the
    // number of all entries including the folder, though no name ends that way. "alarm0" gives 1
    // even though two names begin with it: the (TRG) form counts, as "alarm1" shows, and
    // alarm0.csv does not.
    const Case cases[] = {{".csv", 6}, {"(-----CURRENT BAK", 1}, {".qsd", 8}, {"alarm0", 1}, {"alarm1", 1}};
    for (const Case& c : cases) EXPECT_EQ(get_sd_exist_filenum("", c.pattern), c.count) << c.pattern;
}

TEST_F(PrimitivesTest, DriverFileGetsItsHeaderOnTheCard) {
    std::vector<uint8_t> driver(100);
    for (size_t i = 0; i < driver.size(); ++i) driver[i] = static_cast<uint8_t>(i);
    root.write_file("/qv/data/system/01-51-00000007", driver);
    root.write_file("/qv/data/user/02-10-00000003", {1, 2, 3});
    // write_file_sd is given a bare name, so the copy lands in the current card directory entered
    // here.
    ASSERT_EQ(chdir_mkdir("/mnt/card/QV_DATA"), MKDIR_OK);
    ASSERT_EQ(write_file_sd("01-51-00000007", nullptr, 0), 0);
    auto copy = root.read_file("/mnt/card/QV_DATA/01-51-00000007");
    // The 100 driver bytes follow a header of 14, which gives 114. In the header, 96 and 92 are 4
    // and 8 less than the 100 bytes of the driver.
    ASSERT_EQ(copy.size(), 114u);
    // 96 and 92 big-endian, location 1, code 0x51, number 0.
    std::vector<uint8_t> head = {0, 0, 0, 96, 0, 0, 0, 92, 1, 0x51, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 14), head);
    EXPECT_EQ(std::vector<uint8_t>(copy.begin() + 14, copy.end()), driver);
    // This file lies in the user folder and is copied byte for byte, with no header in front. A
    // name found in neither folder fails, as the last check shows.
    ASSERT_EQ(write_file_sd("02-10-00000003", nullptr, 0), 0);
    EXPECT_EQ(root.read_file("/mnt/card/QV_DATA/02-10-00000003"), std::vector<uint8_t>({1, 2, 3}));
    EXPECT_EQ(write_file_sd("02-10-00000009", nullptr, 0), -1);
}

TEST_F(PrimitivesTest, FactoryTestWritesReadsAndDeletesTheTestFile) {
    is_sd_file_modified = 0;
    EXPECT_EQ(test_sd(), 0);
    EXPECT_FALSE(root.exists("/mnt/card/___test_.dat"));
    EXPECT_EQ(is_sd_file_modified, 1);
    EXPECT_EQ(sd_lock_test(), 0);
    EXPECT_FALSE(root.exists("/mnt/card/___test_.dat"));
    // A write-protected card fails the lock test.
    ASSERT_EQ(board_card_umount2(SD_MOUNT_POINT, 0), 0);
    ASSERT_TRUE(board_card_set_readonly(true));
    mount();
    EXPECT_EQ(sd_lock_test(), -1);
    EXPECT_EQ(test_sd(), -1);
}

TEST_F(PrimitivesTest, FilecopyKeepsEveryByteAndPutsTheInputBack) {
    // A period of 251 does not line up with power-of-two buffer sizes, so a block copied from the
    // wrong offset shows up in the comparison.
    std::vector<uint8_t> src(5000);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i % 251);
    root.write_file("/mnt/card/src.bin", src);
    PCFD in = -1;
    PCFD out = -1;
    ASSERT_EQ(open_sd_file_read("/mnt/card/src.bin", &in), 0);
    ASSERT_EQ(open_sd_file_write("/mnt/card/dst.bin", &out), 0);
    // The offset is both input and output: copying 3000 bytes from 1000 leaves 4000 in it. The
    // input descriptor itself ends at 0, where it stood before the copy.
    off_t at = 1000;
    ASSERT_EQ(filecopy(out, in, &at, 3000), 0);
    EXPECT_EQ(at, 4000);
    EXPECT_EQ(lseek(in, 0, SEEK_CUR), 0);
    close_sd_file(in, 0);
    close_sd_file(out, 0);
    EXPECT_EQ(root.read_file("/mnt/card/dst.bin"), std::vector<uint8_t>(src.begin() + 1000, src.begin() + 4000));
}

TEST_F(PrimitivesTest, ReplacedExtension) {
    // Just the part after the last dot is replaced, so the dot inside "LOG.a" stays.
    EXPECT_STREQ(get_replace_extension("LOG.a.csv", "bak"), "LOG.a.bak");
    std::string longname(300, 'x');
    longname += ".csv";
    // The 304-character name is cut, and the result holds 256 characters.
    EXPECT_EQ(std::strlen(get_replace_extension(longname.c_str(), "bak")), 256u);
}

class FreeSpaceTest : public PrimitivesTest {
protected:
    void SetUp() override {
        PrimitivesTest::SetUp();
        // The block size is taken from the mounted card, so it can be read only after the base
        // set-up. The tests then reckon in blocks and do not depend on its value.
        bs = block_size();
        ASSERT_GT(bs, 0u);
        // 1 turns the alarm on; with 2 the check succeeds but writes nothing.
        machine_config.sd_config.alarm_space.is_use = 1;
    }
    // The alarm bit written after a check with `free_blocks` free.
    int alarm_with(uint64_t free_blocks, int32_t byte_size) {
        machine_config.sd_config.alarm_space.byte_size = byte_size;
        board_card_set_free(true, free_blocks * bs);
        sdf.device_writes.clear();
        // -1 stands for a failed check or for anything but exactly one write, so it cannot be
        // mistaken for the alarm values 0 and 1.
        if (check_sd_free_space() != 0 || sdf.device_writes.size() != 1) return -1;
        return sdf.device_writes[0];
    }
    uint32_t bs = 0;
};

TEST_F(FreeSpaceTest, AlarmRisesAndClearsAroundTheConfiguredRoom) {
    int32_t ten_blocks = static_cast<int32_t>(10 * bs);
    // The alarm is on when the free blocks are no more than the configured bytes divided by the
    // block size. For ten blocks, 11 free gives 0 while 10 and 9 give 1.
    EXPECT_EQ(alarm_with(11, ten_blocks), 0);
    EXPECT_EQ(alarm_with(10, ten_blocks), 1);
    EXPECT_EQ(alarm_with(9, ten_blocks), 1);
    // The quotient is truncated: ten blocks and a bit still need ten.
    EXPECT_EQ(alarm_with(11, ten_blocks + static_cast<int32_t>(bs) - 1), 0);
    EXPECT_EQ(alarm_with(12, ten_blocks), 0);
    // Room 0: on only with no block free.
    EXPECT_EQ(alarm_with(1, 0), 0);
    EXPECT_EQ(alarm_with(0, 0), 1);
    // Not configured: nothing written.
    machine_config.sd_config.alarm_space.is_use = 2;
    sdf.device_writes.clear();
    EXPECT_EQ(check_sd_free_space(), 0);
    EXPECT_TRUE(sdf.device_writes.empty());
}

TEST_F(FreeSpaceTest, FullCheckBySize) {
    board_card_set_free(true, 2ull * bs);
    // The sizes lie around the two free blocks: exactly two blocks still fit, and one byte more
    // would need a third.
    long zero = 0, one = 1, two_blocks = 2 * static_cast<long>(bs), more = two_blocks + 1;
    EXPECT_EQ(check_sd_full_error(&zero), 0);
    EXPECT_EQ(check_sd_full_error(&one), 0);
    EXPECT_EQ(check_sd_full_error(&two_blocks), 0);
    EXPECT_EQ(check_sd_full_error(&more), -1);
    // Without a size, the check asks whether there is any free block, so it passes with two and
    // fails with none.
    EXPECT_EQ(check_sd_full_error(nullptr), 0);
    board_card_set_free(true, 0);
    // Nothing to write needs no block, so size 0 passes even on a full card.
    EXPECT_EQ(check_sd_full_error(&zero), 0);
    EXPECT_EQ(check_sd_full_error(&one), -1);
    EXPECT_EQ(check_sd_full_error(nullptr), -1);
}

TEST_F(FreeSpaceTest, AFullCardFailsWritesWith1002) {
    // Ten bytes take the first eight and leave two, too few for the second eight. Opening the file
    // is still allowed.
    board_card_set_free(true, 10);
    PCFD fd = -1;
    ASSERT_EQ(open_sd_file_write("/mnt/card/a.csv", &fd), 0);
    const uchar line[] = "0123456789ABCDEF";
    EXPECT_EQ(write_to_data(fd, line, 8), 0);
    EXPECT_EQ(write_to_data(fd, line, 8), -1);
    EXPECT_EQ(code(), SD_ERR_FULL);
    close_sd_file(fd, 0);
    // The failed write leaves nothing of itself in the file, not even the two bytes that would
    // have fitted.
    EXPECT_EQ(text("/mnt/card/a.csv"), "01234567");
}

}  // namespace
