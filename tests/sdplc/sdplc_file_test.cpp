// The PLC folder on the host board's card: the program and register lists
// (valid and invalid names, at most 64, names under 20 characters), the
// program-file and project-file checks, the delete of a program with its
// comments, and the read handle.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "board/board_path.h"
#include "sdcard/sd_drv.h"
#include "sdplc/sdplc_fixture.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_plc_aes.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_genemem.h"
#include "support/test_root.h"

namespace {

// Stores the low byte first, so 0xFFFE at offset 4 lands as FE FF. Neither helper grows the
// vector: the caller must have sized it to hold the last byte written.
void put16(std::vector<uint8_t>& v, size_t o, uint16_t x) {
    v[o] = static_cast<uint8_t>(x);
    v[o + 1] = static_cast<uint8_t>(x >> 8);
}
void put32(std::vector<uint8_t>& v, size_t o, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[o + i] = static_cast<uint8_t>(x >> (8 * i));
}

// A ZB program file as the format lays it out: the 83-byte header ("ZB",
// two zero bytes, FE FF, version, type code, extension, table offset 83,
// entry count), the data-management table of 7-byte entries and, for a
// type-501 entry, its positioning-configuration table.
struct ZbFile {
    // The defaults together give a file the program list accepts. Each refusal case changes one
    // value from them, so a missing name can be put down to that value alone.
    uint16_t version = 0x0100;
    uint8_t code = 0x47;
    uint8_t sysreg_entry_version = 0x10;
    bool with_zor = false;
    uint16_t zor_part_version = 0x10;
    // Without the type-501 entry the file is 83 + 7 = 90 bytes. With it there are two entries, so
    // its table starts at 83 + 14 = 97 and the file ends at 125: a 4-byte count and three parts of
    // 8 bytes.
    std::vector<uint8_t> bytes() const {
        const uint16_t entries = with_zor ? 2 : 1;
        const size_t zor_at = 83 + 7 * entries;
        std::vector<uint8_t> f(zor_at + (with_zor ? 28 : 0), 0);
        f[0] = 'Z';
        f[1] = 'B';
        put16(f, 4, 0xFFFE);
        put16(f, 6, version);
        f[8] = code;
        put32(f, 11, 83);
        put16(f, 15, entries);
        put16(f, 83, 1);
        f[85] = sysreg_entry_version;
        put32(f, 86, 0);
        if (with_zor) {
            // The second entry starts at 83 + 7 = 90, with its version byte at 92 and the offset
            // of its own table from 93.
            put16(f, 90, 501);
            f[92] = 0x10;
            put32(f, 93, static_cast<uint32_t>(zor_at));
            put32(f, zor_at, 3);
            for (int i = 0; i < 3; ++i) {
                put16(f, zor_at + 4 + 8 * i, static_cast<uint16_t>(i + 1));
                // Only the last of the three parts takes the variable version, so a check that
                // looked at the first part alone would wrongly accept the file.
                put16(f, zor_at + 6 + 8 * i, i == 2 ? zor_part_version : 0x10);
            }
        }
        return f;
    }
};

// "AUTOEXEC.ZB0H": the 128-byte header enciphered with the project key,
// its check word at 124.
std::vector<uint8_t> zb0h_file(uint16_t checkcode) {
    std::vector<uint8_t> h(128 + 160, 0);
    put16(h, 0, 2);
    // The check word must go in before the encryption, because bytes 124 and 125 lie inside the
    // 128 enciphered bytes. The 160 bytes after the header stay plain zeros.
    put16(h, 124, checkcode);
    // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
    EXPECT_EQ(AesEncrypt(get_aes_fix_key(AES_KEY_PROJECT), h.data(), 128), 0);
    return h;
}

// Turns each entry into "name/type", such as "proj1/1", and sorts them, so that a comparison does
// not depend on the order in which the folder is read.
std::vector<std::string> list_names(const SD_LIST& l) {
    std::vector<std::string> v;
    for (int i = 0; i < l.list_num; ++i) {
        v.push_back(std::string(reinterpret_cast<const char*>(l.list[i])) + "/" + std::to_string(l.file_type[i]));
    }
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

class SdPlcFolder : public RootTest {
protected:
    void SetUp() override {
        // A fatal assertion inside the helper only leaves the helper. The wrapper is what stops
        // the set-up when the mount fails.
        ASSERT_NO_FATAL_FAILURE(sdplc_test::mount_test_card());
    }
    void TearDown() override {
        // The card status outlives the fixture, so it is put back here or the next test would
        // start with a mounted card.
        sd_exist_status = SD_STATUS_NO_CARD;
        init_sd_file();
    }
    // The name may carry a subfolder, as in "proj1/AUTOEXEC.ZB0H", which is how the project
    // folders come about.
    void put(const std::string& name, const std::vector<uint8_t>& bytes) {
        root.write_file(std::string(PLC_FOLDER_CARD) + "/" + name, bytes);
    }
    bool has(const std::string& name) { return root.exists(std::string(PLC_FOLDER_CARD) + "/" + name); }
};

TEST_F(SdPlcFolder, CardWithoutThePlcFolderIsAnEmptyListAndNoError) {
    EXPECT_STREQ(get_strplcfolder(), "/mnt/card/plc_data");
    SD_LIST l{};
    // A marker value: it survives the call, so a caller has to zero the list itself or it will
    // read a stale count when the folder is missing.
    l.list_num = 7;
    EXPECT_EQ(get_sd_plc_list(&l), OK);
    EXPECT_EQ(l.list_num, 7);  // untouched
    EXPECT_EQ(get_sd_register_list(&l), OK);
    EXPECT_EQ(get_sd_error_code(), 0);
    // Without a card the list cannot be read.
    sd_exist_status = SD_STATUS_NO_CARD;
    EXPECT_EQ(get_sd_plc_list(&l), NG);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_READ);
    sd_exist_status = SD_STATUS_MOUNTED;
    set_sd_error_code(0);
    // cd_plc_data makes it.
    EXPECT_EQ(cd_plc_data(), OK);
    EXPECT_TRUE(root.exists("/mnt/card/plc_data"));
    EXPECT_EQ(get_sd_cwd(), "/mnt/card/plc_data");
}

TEST_F(SdPlcFolder, ProgramListHoldsExactlyTheValidSources) {
    const std::vector<uint8_t> good = ZbFile{}.bytes();
    put("prog1.zb", good);
    put("A234567890123456.zb", good);  // 16 + 3 = 19 characters
    put("A2345678901234567.zb", good);  // 20 characters: not listed
    put("BAK__000.zb", good);           // a backup
    put("BAK__0001.zb", good);          // 12 characters: not a backup name
    put("prog1.kpx", {1, 2, 3});
    put("reg1.rg", {'x'});
    // The contents are a valid program, so only the extension can keep this one out.
    put("notes.txt", good);
    ZbFile v101;
    v101.version = 0x0101;
    put("ver101.zb", v101.bytes());
    ZbFile reg11;
    reg11.sysreg_entry_version = 0x11;
    put("reg11.zb", reg11.bytes());
    ZbFile unknown;
    unknown.code = 0x99;
    put("code99.zb", unknown.bytes());
    ZbFile zor;
    zor.with_zor = true;
    put("zorok.zb", zor.bytes());
    zor.zor_part_version = 0x11;
    put("zorbad.zb", zor.bytes());
    // Begins with the right two letters but ends long before the 83-byte header is complete.
    put("short.zb", {'Z', 'B', 0, 0});
    put("proj1/AUTOEXEC.ZB0H", zb0h_file(ZB0H_HEADER_CHECKCODE));
    put("proj1/COMMENT.ZB0H", std::vector<uint8_t>(512, 0));
    // Enciphered properly but with another check word, so the folder is refused on the deciphered
    // header.
    put("projbad/AUTOEXEC.ZB0H", zb0h_file(0x1234));
    put("projbad/other.txt", {1});
    // Valid inside, but the folder name has the 11 characters of a backup.
    put("BAK__01f_0H/AUTOEXEC.ZB0H", zb0h_file(ZB0H_HEADER_CHECKCODE));
    // A folder is refused at 17 characters, where a file is refused at 20: in both cases the name
    // without extension is 17 long.
    put("P2345678901234567/AUTOEXEC.ZB0H", zb0h_file(ZB0H_HEADER_CHECKCODE));  // 17 characters
    put("empty/readme", {1});

    SD_LIST l{};
    ASSERT_EQ(get_sd_plc_list(&l), OK);
    // Names come back without their extension, with 0 for a program file and 1 for a project
    // folder.
    const std::vector<std::string> want = {"A234567890123456/0", "BAK__0001/0", "prog1/0", "proj1/1", "zorok/0"};
    EXPECT_EQ(list_names(l), want);
    // Refused files leave no error behind.
    EXPECT_EQ(get_sd_error_code(), 0);

    SD_LIST r{};
    put("reg2.rg", {'y'});
    put("BAK__000.rg", {'z'});
    put("R23456789012345678.rg", {'z'});  // 21 characters
    ASSERT_EQ(get_sd_register_list(&r), OK);
    // "reg1.rg" holds a single byte and is still listed: unlike programs, registers are not held
    // to a program header.
    const std::vector<std::string> want_reg = {"reg1/0", "reg2/0"};
    EXPECT_EQ(list_names(r), want_reg);
}

TEST_F(SdPlcFolder, ListStopsAt64Entries) {
    const std::vector<uint8_t> good = ZbFile{}.bytes();
    for (int i = 0; i < 70; ++i) put("p" + std::to_string(i) + ".zb", good);
    SD_LIST l{};
    ASSERT_EQ(get_sd_plc_list(&l), OK);
    // The six surplus files are dropped while the call still returns OK. Which 64 remain is left
    // open, as it depends on the folder's reading order.
    EXPECT_EQ(l.list_num, 64);
}

TEST_F(SdPlcFolder, DeleteRemovesAProgramWithItsComments) {
    const std::vector<uint8_t> good = ZbFile{}.bytes();
    put("prog1.zb", good);
    put("prog1.kpx", {1});
    put("prog1.cmt", {2});
    put("prog2.zb", good);
    put("prog2.kpx", {3});
    put("proj1/AUTOEXEC.ZB0H", zb0h_file(ZB0H_HEADER_CHECKCODE));
    ASSERT_EQ(cd_plc_data(), OK);
    EXPECT_EQ(remove_plc_files("prog1", PLC_LIST_KIND_PROGRAM), OK);
    EXPECT_FALSE(has("prog1.zb"));
    EXPECT_FALSE(has("prog1.kpx"));
    EXPECT_FALSE(has("prog1.cmt"));
    // "prog2" differs from the deleted name in its last character only, so the delete has to match
    // the whole name.
    EXPECT_TRUE(has("prog2.zb"));
    EXPECT_TRUE(has("prog2.kpx"));
    // Without comment files.
    put("prog3.zb", good);
    EXPECT_EQ(remove_plc_files("prog3", PLC_LIST_KIND_PROGRAM), OK);
    EXPECT_FALSE(has("prog3.zb"));
    // A project is its folder.
    EXPECT_EQ(remove_plc_files("proj1", PLC_LIST_KIND_PROJECT), OK);
    // The folder still held its "AUTOEXEC.ZB0H", so the delete has to empty it as well.
    EXPECT_FALSE(has("proj1"));
    // A missing program fails.
    EXPECT_EQ(remove_plc_files("nothere", PLC_LIST_KIND_PROGRAM), NG);
    // Names that would reach outside the folder are refused.
    for (const char* bad : {"..", ".", "../plc_data", "a/b", ""}) {
        // Asked for as projects because that kind removes a whole folder. Joined to the PLC
        // folder, "" and "." would mean that folder itself, ".." its parent, and "../plc_data"
        // leads out and back to it.
        EXPECT_EQ(remove_plc_files(bad, PLC_LIST_KIND_PROJECT), NG) << bad;
    }
    EXPECT_TRUE(root.exists("/mnt/card/plc_data"));
    EXPECT_TRUE(has("prog2.zb"));
}

TEST_F(SdPlcFolder, BackupNamesHaveElevenCharacters) {
    // A backup name is "BAK__" in capitals plus six more characters. "BAK__000.kpx" fails with 12,
    // "BAK__00.zb" with 10, and "BAK_0000.zb" has 11 but only one underscore.
    struct Case {
        const char* name;
        bool bak;
    } cases[] = {{"BAK__000.zb", true}, {"BAK__01f_0H", true}, {"BAK__000.rg", true}, {"BAK__000.kpx", false},
                 {"BAK_0000.zb", false}, {"BAK__00.zb", false}, {"bak__000.zb", false}};
    for (const Case& c : cases) {
        // Both checks must agree on every row, so neither goes by the extension: "BAK__000.rg"
        // counts as a backup for the program check too.
        EXPECT_EQ(is_bak_plc_file(c.name) != FALSE, c.bak) << c.name;
        EXPECT_EQ(is_bak_register_file(c.name) != FALSE, c.bak) << c.name;
    }
}

TEST_F(SdPlcFolder, ReadHandleReadsSeeksAndCloses) {
    ASSERT_EQ(init_sd_plc_common_modules(), OK);
    ASSERT_EQ(init_sd_plc_file_read(), OK);
    ASSERT_NE(get_plc_file_read_buf(), nullptr);
    put("data.zb", {10, 11, 12, 13, 14, 15});
    ASSERT_EQ(cd_plc_data(), OK);
    EXPECT_FALSE(is_sd_plc_file_open());
    ASSERT_EQ(open_plc_file("data.zb"), OK);
    EXPECT_TRUE(is_sd_plc_file_open());
    uint8_t b[4] = {};
    EXPECT_EQ(read_plc_file(2, b), 2);
    EXPECT_EQ(b[1], 11);
    // The seek counts from the start of the file. The earlier read left the position at 2, and
    // moving on by 3 from there would leave one byte instead of 13, 14, 15.
    EXPECT_EQ(read_plc_file_seek(3, 3, b), 3);
    EXPECT_EQ(b[0], 13);
    EXPECT_EQ(b[2], 15);
    // At the end: -1 and 0x1003.
    EXPECT_EQ(read_plc_file(1, b), -1);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_READ);
    // Closing still succeeds after the failed read, so an error on the way does not excuse the
    // caller from closing.
    EXPECT_EQ(close_plc_file(), OK);
    EXPECT_FALSE(is_sd_plc_file_open());
    EXPECT_EQ(open_plc_file("missing.zb"), NG);
}

TEST_F(SdPlcFolder, CommentNamesAndOnlyProgramFollowTheTarget) {
    // The target name and type are shared state that the two functions under test read, so both
    // must be set before either is called. The limit of 257 includes the closing zero.
    std::snprintf(get_sd_target_filename(), 257, "%s", "prog1");
    set_sd_target_filetype(PLC_LIST_KIND_PROGRAM);
    struct Case {
        uint8_t type;
        const char* want;
    } cases[] = {{0, "prog1.kpx"}, {1, "prog1.cmt"}, {2, "prog1/COMMENT.ZB0H"}};
    for (const Case& c : cases) {
        char name[SD_PATH_MAX];
        make_comment_filename(c.type, name, sizeof name);
        EXPECT_STREQ(name, c.want);
    }
    // "prog1.kpx" needs 10 bytes with its closing zero. With room for 6 the name is cut to five
    // characters and still terminated, and no error is returned, so a short buffer yields a wrong
    // name silently.
    char tiny[6];
    make_comment_filename(0, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "prog1");
    EXPECT_STREQ(get_pro_comment_ext(2), "COMMENT.ZB0H");
    EXPECT_STREQ(get_prog_ext(), ".zb");
    EXPECT_STREQ(get_reg_ext(), ".rg");
    EXPECT_STREQ(get_zb0h_auto_filename_slash(), "/AUTOEXEC.ZB0H");

    put("prog1.zb", ZbFile{}.bytes());
    // On the card only the ".kpx" comments count.
    put("prog1.cmt", {1});
    EXPECT_EQ(is_only_prog(), 1);
    put("prog1.kpx", {1});
    EXPECT_EQ(is_only_prog(), 0);
    // A project source looks for its "COMMENT.ZB0H".
    std::snprintf(get_sd_target_filename(), 257, "%s", "proj1");
    set_sd_target_filetype(PLC_LIST_KIND_PROJECT);
    put("proj1/AUTOEXEC.ZB0H", zb0h_file(ZB0H_HEADER_CHECKCODE));
    EXPECT_EQ(is_only_prog(), 1);
    put("proj1/COMMENT.ZB0H", std::vector<uint8_t>(600, 0));
    EXPECT_EQ(is_only_prog(), 0);
    // Clears the shared target so that later tests do not inherit "proj1".
    set_sd_target_filetype(0);
    get_sd_target_filename()[0] = '\0';
}
