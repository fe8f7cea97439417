// Recipe files, PLC-file settings and the screen password, decoded from
// files written byte by byte in their own format (big-endian, device
// references in the screen-data form), and the recipe and PLC-file
// control-device watch entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/analysis_recipe.h"
#include "compiler/compiler_fixture.h"
#include "compiler/scantable_build.h"
#include "config/config_file.h"
#include "recipe/plc_file.h"
#include "store/machine_config.h"

// While TRUE, Analysis_plcfile() takes only the header values that have write enable. It is a
// global, so the fixture clears it before and after each test.
extern BOOL placeholder_plcfile_mode_write;

namespace recipetest {

constexpr uint8_t US16 = 0x01, S16 = 0x11, S32 = 0x91, FLT = 0x06, BIN16 = 0x04;

// Internal word register n as the file carries it, and as decoded.
FileDev word_ref(uint32_t n) { return FileDev{0, 0, 0, 0xA6, n}; }
// Uses the same 0xA6 and n as word_ref(), so a device decoded from word_ref(n) must compare equal
// to word_dev(n).
PLC_DEVICE word_dev(uint32_t n) { return make_test_device(0xA6, n); }

// The 14-byte file header with both lengths, then what follows.
std::vector<uint8_t> with_header(ConfigFile f, uint8_t code) {
    // Bytes 0 to 9 are overwritten, so the caller must have reserved the header with fill bytes
    // first, as file_head() does.
    std::vector<uint8_t> b = f.bytes;
    const auto n = uint32_t(b.size());
    // Each length counts the bytes behind its own field: a 67-byte file gets 63 in bytes 0-3 and
    // 59 in bytes 4-7, high byte first.
    const uint32_t lens[2] = {n - 4, n - 8};
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 4; ++i) b[size_t(4 * k + i)] = uint8_t(lens[k] >> (24 - 8 * i));
    b[8] = 2;
    b[9] = code;
    return b;
}

// Head up to the title's end: header, date, two unread bytes, title.
ConfigFile file_head(const std::string& title) {
    ConfigFile f;
    // 14 + 6 + 2 bytes put the title's length at offset 22 and its text at 23. The length is a
    // single byte, so a title can have at most 255 characters.
    f.fill(14, 0).fill(6, 0).u8(0).u8(0).u8(unsigned(title.size()));
    f.bytes.insert(f.bytes.end(), title.begin(), title.end());
    return f;
}

struct Item {
    uint8_t type;
    uint32_t reg;  // device, for the types that have one
};
struct Block {
    uint8_t number;
    std::vector<uint32_t> values;  // one per item that has a device
};

// Holds for recipe items. A PLC-file row of type FLT does carry a device, which row_bytes() adds
// itself.
bool has_device(uint8_t t) { return t != FLT && t != BIN16 && t != 0x05; }
bool is_word(uint8_t t) { return t == US16 || t == S16 || t == 0x02 || t == 0x20; }

// Writes the item descriptions once, then each block with bare values only. A value's meaning
// therefore comes from its position, and a reader has to walk the items alongside the values.
std::vector<uint8_t> recipe_file(const std::vector<Item>& items, const std::vector<Block>& blocks) {
    ConfigFile f = file_head("REC");
    f.u8(0).u8(unsigned(items.size()));
    for (const Item& it : items) {
        f.u8(2).raw({'I', 'T'}).u8(it.type).u8(0).u8(is_word(it.type) ? 2 : 4);
        if (has_device(it.type)) f.dev(word_ref(it.reg));
    }
    f.u8(unsigned(blocks.size()));
    for (const Block& b : blocks) {
        f.u8(b.number).u8(3).raw({'B', 'L', 'K'});
        // Counts only the items with a device. Items {US16, S32, FLT} need two values in each
        // block; giving fewer would index past the vector's end.
        size_t v = 0;
        for (const Item& it : items) {
            if (!has_device(it.type)) continue;
            if (is_word(it.type)) f.u16(b.values[v++]);
            else f.u32(b.values[v++]);
        }
    }
    return with_header(f, 0x20);
}

// A PLC-file device row: comment text (the field is one byte longer), type,
// device register n, device name.
struct Row {
    std::string comment;
    uint8_t type;
    uint32_t reg;
    std::string name;
};
std::vector<uint8_t> row_bytes(const Row& r) {
    ConfigFile f;
    // The first byte is a placeholder for the row's length, patched once the row is complete. The
    // comment field opens with '#', so an empty comment still has length 1.
    f.u8(0).u8(unsigned(r.comment.size() + 1)).u8('#');
    f.bytes.insert(f.bytes.end(), r.comment.begin(), r.comment.end());
    f.u8(r.type).u8(0).u8(is_word(r.type) ? 2 : 4);
    if (has_device(r.type) || r.type == FLT) f.dev(word_ref(r.reg));
    // Digit count 5 and decimal count 1, which the window test expects back, then an unchecked
    // byte and the 16-bit length of the name.
    f.u8(5).u8(1).u8(0).u16(unsigned(r.name.size()));
    f.bytes.insert(f.bytes.end(), r.name.begin(), r.name.end());
    // The length leaves out its own byte. It is a single byte, so comment and name together must
    // stay short enough for the row to fit in 255.
    f.bytes[0] = uint8_t(f.bytes.size() - 1);
    return f.bytes;
}
// The register and the write enable go into the file only for kind 3.
struct HeadLine {
    std::string text;
    uint8_t kind;  // 0 text, 1 date, 2 time, 3 device value
    uint32_t reg = 0;
    uint8_t enable_write = 1;
};
struct PlcFileSpec {
    std::string title = "PF";
    std::string prefix = "LOG";
    uint16_t table_cnt = 0;  // 0: the number of rows
    std::vector<Row> rows;
    std::vector<HeadLine> heads;
};
std::vector<uint8_t> plcfile_file(const PlcFileSpec& s) {
    ConfigFile f = file_head(s.title);
    f.u8(unsigned(s.prefix.size()));
    f.bytes.insert(f.bytes.end(), s.prefix.begin(), s.prefix.end());
    // The rows are built apart from the file because their total byte count is written ahead of
    // them.
    std::vector<uint8_t> rows;
    for (const Row& r : s.rows) {
        const auto b = row_bytes(r);
        rows.insert(rows.end(), b.begin(), b.end());
    }
    // These 8 bytes follow 23 + T bytes up to the title's end, the prefix's length byte and A
    // prefix bytes, so the rows start at 32 + T + A. A nonzero table_cnt lets the file state a row
    // count that differs from the rows it holds.
    f.u8(0x06).u8(1).u16(s.table_cnt != 0 ? s.table_cnt : unsigned(s.rows.size())).u32(uint32_t(rows.size()));
    f.raw(rows);
    f.u8(unsigned(s.heads.size()));
    for (const HeadLine& h : s.heads) {
        f.u8(unsigned(h.text.size()));
        f.bytes.insert(f.bytes.end(), h.text.begin(), h.text.end());
        f.u8(h.kind);
        // A text line ends after its kind; date and time lines have one more byte; a device value
        // has its type, device, digits and write enable.
        if (h.kind != 0) f.u8(h.kind == 3 ? US16 : 1);
        if (h.kind == 3) f.dev(word_ref(h.reg)).u8(5).u8(0).u8(0).u8(h.enable_write);
    }
    return with_header(f, 0x21);
}
// n rows: register 1000 + i, comment "C<i>", name "D<1000+i>".
std::vector<Row> numbered_rows(int n) {
    // The register tells the row: a decoded device 1096 can only have come from row 96, so window
    // tests can spot a shift by one.
    std::vector<Row> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({"C" + std::to_string(i), US16, uint32_t(1000 + i), "D" + std::to_string(1000 + i)});
    return rows;
}

}  // namespace recipetest

using namespace recipetest;

// Fixture for files placed in the image. It starts each test with cleared PLC-file state, because
// Analysis_plcfile() works from what Analysis_plcfile_header() left in plcfile_info.
class RecipeFileTest : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        placeholder_plcfile_mode_write = FALSE;
        plcfile_info = {};
        std::memset(plcfile_header, 0, sizeof plcfile_header);
        // The nonzero fill makes a row or field the decoder failed to write stand out, where zeros
        // could pass for a decoded value of 0.
        std::memset(table, 0xEE, sizeof table);
    }
    void TearDown() override {
        placeholder_plcfile_mode_write = FALSE;
        CompilerTest::TearDown();
    }
    uchar* place(const std::vector<uint8_t>& f) { return place_in_image(f); }
    RECIPE_TABLE table[RECIPE_TABLE_MAX];
};

// Block 7 is asked for first although it lies second in the file, so the decoder has to step over
// block 5's values by the item sizes, 2 + 4 bytes.
TEST_F(RecipeFileTest, TheAskedBlockFillsTheValuesAndEveryRowNamesItsItem) {
    uchar* f = place(recipe_file({{US16, 100}, {S32, 200}, {FLT, 0}},
                                 {{5, {0x1111, 0x22222222}}, {7, {0xFFFF, 0x80000001}}}));
    // The result counts items, not values: FLT has no device and no value in the block but still
    // takes a table row.
    ASSERT_EQ(Analysis_recipe(f, 7, table), 3);
    EXPECT_TRUE(same_device(table[0].device, word_dev(100)));
    EXPECT_EQ(table[0].data_type, US16);
    EXPECT_EQ(table[0].ref_bytes, 2);
    EXPECT_EQ(table[0].value, 65535u);  // zero-extended
    EXPECT_TRUE(same_device(table[1].device, word_dev(200)));
    EXPECT_EQ(table[1].data_type, S32);
    EXPECT_EQ(table[1].value, 0x80000001u);
    EXPECT_EQ(table[2].data_type, FLT);
    EXPECT_EQ(table[2].value, 0u);

    ASSERT_EQ(Analysis_recipe(f, 5, table), 3);
    EXPECT_EQ(table[0].value, 0x1111u);
    EXPECT_EQ(table[1].value, 0x22222222u);

    // A block not in the file: the items, all values 0.
    ASSERT_EQ(Analysis_recipe(f, 9, table), 3);
    EXPECT_TRUE(same_device(table[1].device, word_dev(200)));
    EXPECT_EQ(table[1].data_type, S32);
    // The check covers the whole table, so neither values of block 5 from the call before nor the
    // 0xEE fill may remain in any row.
    for (int i = 0; i < RECIPE_TABLE_MAX; ++i) EXPECT_EQ(table[i].value, 0u) << i;
}

TEST_F(RecipeFileTest, A16BitValueIsZeroExtendedAlsoForS16) {
    uchar* f = place(recipe_file({{S16, 10}, {US16, 11}}, {{0, {0xFFFF, 0x8000}}}));
    ASSERT_EQ(Analysis_recipe(f, 0, table), 2);
    // Sign extension would give 0xFFFFFFFF here instead of 65535.
    EXPECT_EQ(table[0].value, 65535u);
    EXPECT_EQ(table[1].value, 0x8000u);
}

TEST_F(RecipeFileTest, MoreThan100ItemsOrAFileThatEndsEarlyIsRefused) {
    // 101 and 100 items sit on both sides of the limit. With no blocks in either file, the item
    // count is what separates refusal from success.
    std::vector<Item> many(101, Item{US16, 1});
    EXPECT_EQ(Analysis_recipe(place(recipe_file(many, {})), 0, table), -1);
    std::vector<Item> hundred(100, Item{US16, 1});
    EXPECT_EQ(Analysis_recipe(place(recipe_file(hundred, {})), 0, table), 100);

    // The valid length ends inside the wanted block's values.
    std::vector<uint8_t> b = recipe_file({{US16, 1}, {S32, 2}}, {{4, {1, 2}}});
    // Takes away half of the last value, a 4-byte S32, so the block's number and first value are
    // still whole when the decoder runs out.
    b.resize(b.size() - 2);
    // Only the length in bytes 4-7 is brought in line with the cut; bytes 0-3 keep the old figure.
    const auto n = uint32_t(b.size() - 8);
    b[4] = uint8_t(n >> 24), b[5] = uint8_t(n >> 16), b[6] = uint8_t(n >> 8), b[7] = uint8_t(n);
    EXPECT_EQ(Analysis_recipe(place(b), 4, table), -1);
}

TEST_F(RecipeFileTest, HeadFillsTheConfigurationAndTheHeaderLines) {
    PlcFileSpec s;
    s.rows = numbered_rows(3);
    s.heads = {{"TITLE", 0}, {"DATE", 1}, {"LOT", 3, 77, 0}};
    uchar* f = place(plcfile_file(s));
    ASSERT_EQ(Analysis_plcfile_header(f, nullptr), 3);
    const PLCFILE_CONFIG_INFO& c = plcfile_info.config;
    EXPECT_EQ(c.format, 0x06);
    EXPECT_EQ(c.style, 1);
    EXPECT_EQ(c.autofile_size, 3);
    EXPECT_STREQ(c.autofile, "LOG");
    EXPECT_EQ(c.table_cnt, 3);
    // With the title "PF" and the prefix "LOG" this is 37, the offset of the first device row in
    // the file.
    EXPECT_EQ(c.table_position, 32 + 2 + 3);  // 32 + T + A
    EXPECT_EQ(c.header_cnt, 3);
    // Three header lines but one device: only "LOT" is of kind 3, and text and date lines do not
    // count.
    EXPECT_EQ(c.device_cnt, 1);
    // The text is compared over text_size characters, so the test does not depend on a terminator.
    EXPECT_EQ(std::string(plcfile_header[0].text, plcfile_header[0].text_size), "TITLE");
    EXPECT_EQ(plcfile_header[1].info_type, 1);
    EXPECT_EQ(plcfile_header[2].info_type, 3);
    EXPECT_EQ(plcfile_header[2].data_type, US16);
    EXPECT_EQ(plcfile_header[2].ref_bytes, 2);
    EXPECT_TRUE(same_device(plcfile_header[2].device, word_dev(77)));
    EXPECT_EQ(plcfile_header[2].digit, 5);
    EXPECT_EQ(plcfile_header[2].enable_write, 0);
}

// Each case breaks one bound of an otherwise valid file, and the last part sets all the bounds to
// their largest accepted value together.
TEST_F(RecipeFileTest, HeadRefusesRowCountsHeaderCountsAndTextsBeyondTheirBounds) {
    struct Case {
        const char* what;
        PlcFileSpec spec;
    };
    PlcFileSpec ok;
    ok.rows = numbered_rows(2);
    std::vector<Case> cases;
    cases.push_back({"0 rows", ok});
    cases.back().spec.table_cnt = 0;
    // A table_cnt of 0 makes plcfile_file() write the number of rows, so the rows must go as well
    // for the file to state 0.
    cases.back().spec.rows.clear();
    cases.push_back({"5000 rows", ok});
    cases.back().spec.table_cnt = 5000;
    cases.push_back({"4097 rows", ok});
    // One above the largest accepted count, 4096. The file still holds two rows, as in the
    // accepted case below, so the stated number alone decides.
    cases.back().spec.table_cnt = 4097;
    cases.push_back({"11 header lines", ok});
    cases.back().spec.heads.assign(11, HeadLine{"H", 0});
    cases.push_back({"18-character header text", ok});
    cases.back().spec.heads = {{std::string(18, 'x'), 0}};
    cases.push_back({"13-character prefix", ok});
    cases.back().spec.prefix = std::string(13, 'p');
    for (const Case& c : cases) {
        // A marker value: a decoder that stored fields before finishing its checks would overwrite
        // the 42.
        plcfile_info.config.table_cnt = 42;
        EXPECT_EQ(Analysis_plcfile_header(place(plcfile_file(c.spec)), nullptr), -1) << c.what;
        EXPECT_EQ(plcfile_info.config.table_cnt, 42) << c.what << ": nothing changed";
    }
    PlcFileSpec edge = ok;
    edge.table_cnt = 4096;
    // Ten header lines of 17 characters and a prefix of 12 are the largest accepted; the cases
    // above go one beyond each.
    edge.heads.assign(10, HeadLine{std::string(17, 'h'), 0});
    edge.prefix = std::string(12, 'p');
    EXPECT_EQ(Analysis_plcfile_header(place(plcfile_file(edge)), nullptr), 4096);
    EXPECT_EQ(std::string(plcfile_info.config.autofile), std::string(12, 'p'));
}

TEST_F(RecipeFileTest, WindowsOf100TableRowsStartWithTheHeaderValues) {
    PlcFileSpec s;
    s.rows = numbered_rows(120);
    // Line B is plain text and gets no table row, so the header takes three rows: A, C and D.
    s.heads = {{"A", 3, 50}, {"B", 0}, {"C", 3, 51}, {"D", 3, 52}};
    uchar* f = place(plcfile_file(s));
    ASSERT_EQ(Analysis_plcfile_header(f, nullptr), 120);

    // First window: header rows 0-2, device rows 0-96 in table rows 3-99.
    ASSERT_EQ(Analysis_plcfile(f, nullptr, table), 100);
    EXPECT_TRUE(same_device(table[0].device, word_dev(50)));
    EXPECT_TRUE(same_device(table[1].device, word_dev(51)));
    EXPECT_TRUE(same_device(table[2].device, word_dev(52)));
    EXPECT_TRUE(same_device(table[3].device, word_dev(1000)));
    // Table row 99 less the 3 header rows is device row 96, hence register 1096.
    EXPECT_TRUE(same_device(table[99].device, word_dev(1096)));
    EXPECT_EQ(table[3].data_type, US16);
    EXPECT_EQ(table[3].ref_bytes, 2);
    EXPECT_EQ(table[3].digit, 5);
    EXPECT_EQ(table[3].decimal, 1);
    EXPECT_EQ(table[3].value, 0u);

    // Second window from table_idx 97: device rows 97-119.
    plcfile_info.csv.table_idx = 97;
    ASSERT_EQ(Analysis_plcfile(f, nullptr, table), 23);
    // The header values are not repeated in later windows, so table row 0 is already device row 97
    // and 120 - 97 = 23 rows remain.
    EXPECT_TRUE(same_device(table[0].device, word_dev(1097)));
    EXPECT_TRUE(same_device(table[22].device, word_dev(1119)));
}

TEST_F(RecipeFileTest, WritingToThePlcTakesOnlyTheHeaderValuesWithWriteEnable) {
    PlcFileSpec s;
    s.rows = numbered_rows(250);
    // B has write enable 0 and must drop out when writing, which leaves two header rows and moves
    // the first device row to table row 2.
    s.heads = {{"A", 3, 50, 1}, {"B", 3, 51, 0}, {"C", 3, 52, 1}};
    uchar* f = place(plcfile_file(s));
    ASSERT_EQ(Analysis_plcfile_header(f, nullptr), 250);
    // Set only after the head is decoded, so the count of 2 checked below has to come from
    // Analysis_plcfile() itself.
    placeholder_plcfile_mode_write = TRUE;
    ASSERT_EQ(Analysis_plcfile(f, nullptr, table), 100);
    EXPECT_EQ(plcfile_info.config.device_cnt, 2);
    EXPECT_TRUE(same_device(table[0].device, word_dev(50)));
    EXPECT_TRUE(same_device(table[1].device, word_dev(52)));
    EXPECT_TRUE(same_device(table[2].device, word_dev(1000)));
    // 250 rows, 2 header values: 98 + 100 + 52.
    plcfile_info.csv.table_idx = 98;
    ASSERT_EQ(Analysis_plcfile(f, nullptr, table), 100);
    EXPECT_TRUE(same_device(table[0].device, word_dev(1098)));
    // 98 + 100 device rows are done and 250 - 198 = 52 remain; the last one, table row 51, is
    // device row 249.
    plcfile_info.csv.table_idx = 198;
    ASSERT_EQ(Analysis_plcfile(f, nullptr, table), 52);
    EXPECT_TRUE(same_device(table[51].device, word_dev(1249)));
}

// The rows start at 32 + 250 + 12 = 294. An offset kept in 8 bits would become 38 and point into
// the title.
TEST_F(RecipeFileTest, RowsBehindALongTitleAndPrefixAreReadFromTheirFullOffset) {
    PlcFileSpec s;
    s.title = std::string(250, 't');
    s.prefix = std::string(12, 'p');
    s.rows = numbered_rows(3);
    uchar* f = place(plcfile_file(s));
    ASSERT_EQ(Analysis_plcfile_header(f, nullptr), 3);
    EXPECT_EQ(plcfile_info.config.table_position, 32 + 250 + 12);
    ASSERT_EQ(Analysis_plcfile(f, nullptr, table), 3);
    EXPECT_TRUE(same_device(table[0].device, word_dev(1000)));
    EXPECT_TRUE(same_device(table[2].device, word_dev(1002)));
    char text[32];
    // The text functions take a row number counted from 0 over the device rows and return the
    // length of the text.
    ASSERT_EQ(Get_plcfile_dev_letter(f, nullptr, 2, text, sizeof text), 5);
    EXPECT_EQ(std::string(text, 5), "D1002");
}

TEST_F(RecipeFileTest, RowTextsAreTheDeviceNameAndTheCommentOfTheRow) {
    PlcFileSpec s;
    s.rows = {{"", US16, 1, "D1"}, {"PRESSURE", S32, 2, "D2"}, {"X", US16, 3, "LONGNAME"}};
    uchar* f = place(plcfile_file(s));
    ASSERT_EQ(Analysis_plcfile_header(f, nullptr), 3);
    char text[32];
    EXPECT_EQ(Get_plcfile_comment(f, nullptr, 0, text, sizeof text), 0);  // field length 1: no comment
    ASSERT_EQ(Get_plcfile_comment(f, nullptr, 1, text, sizeof text), 8);
    // The '#' that opens the comment field is not part of the result: the field is 9 bytes long,
    // the comment 8.
    EXPECT_EQ(std::string(text, 8), "PRESSURE");
    ASSERT_EQ(Get_plcfile_dev_letter(f, nullptr, 2, text, sizeof text), 8);
    EXPECT_EQ(std::string(text, 8), "LONGNAME");
    // Beyond the rows, or a name longer than the caller's buffer.
    EXPECT_EQ(Get_plcfile_dev_letter(f, nullptr, 3, text, sizeof text), -1);
    // An 8-character name does not fit in 4 bytes and is refused, not cut short.
    EXPECT_EQ(Get_plcfile_dev_letter(f, nullptr, 2, text, 4), -1);
}

TEST_F(RecipeFileTest, AValueBeyondTheFileEndIsNeverReadAsARow) {
    PlcFileSpec s;
    s.rows = numbered_rows(3);
    s.table_cnt = 50;  // the file holds fewer rows than it says
    uchar* f = place(plcfile_file(s));
    // The head is accepted because it goes by the stated count; the shortage shows only when the
    // rows are walked.
    ASSERT_EQ(Analysis_plcfile_header(f, nullptr), 50);
    // The whole window fails. Returning the 3 rows that are present would hide that the file is
    // incomplete.
    EXPECT_EQ(Analysis_plcfile(f, nullptr, table), -1);
}

namespace recipetest {
// The password file: 58-byte head, key byte, 8 masked bytes.
std::vector<uint8_t> passwd_file(uint8_t key, std::initializer_list<uint8_t> masked) {
    // The key lies at offset 58 and the masked bytes at 59 to 66, so a complete file has 67 bytes.
    ConfigFile f;
    f.fill(58, 0).u8(key).raw(masked);
    return with_header(f, 0x00);
}
}  // namespace recipetest

TEST_F(RecipeFileTest, ThePasswordIsTheBytesLessTheKeyInReverse) {
    FILE_PASSWD pw;
    ASSERT_EQ(Analysis_passwd(place(passwd_file(0x21, {0x21, 0x21, 0x21, 0x21, 0x52, 0x53, 0x54, 0x55})), &pw), OK);
    EXPECT_EQ(pw.key_code, 0x21);
    // Worked through: 0x55 - 0x21 = 0x34, '4', is the last byte in the file and comes first here;
    // the four bytes equal to the key become 0 and end up at the back.
    const uint8_t want[8] = {'4', '3', '2', '1', 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(pw.passwd_data, want, 8), 0);
    // Modulo 256: a byte below the key wraps.
    ASSERT_EQ(Analysis_passwd(place(passwd_file(0xF0, {0x20, 0, 0, 0, 0, 0, 0, 0})), &pw), OK);
    // 0x20 - 0xF0 is -0xD0, which is 0x30 modulo 256. The file's first masked byte lands in the
    // last place.
    EXPECT_EQ(pw.passwd_data[7], 0x30);
    // A file too short for the password.
    std::vector<uint8_t> shorter = passwd_file(0x21, {0x21, 0x21, 0x21});
    // With three masked bytes the file is 62 bytes long, 5 short of a complete one.
    EXPECT_EQ(Analysis_passwd(place(shorter), &pw), NG);
}

TEST_F(RecipeFileTest, TypedPasswordsMatchFromTheRightWithSpacesIgnored) {
    compiler_services.passwd_file = place(passwd_file(0x21, {0x21, 0x21, 0x21, 0x21, 0x52, 0x53, 0x54, 0x55}));
    // Spaces are dropped wherever they stand, even between digits, but an extra leading 0 is a
    // real character and fails. An entry of spaces alone must not match either, although the
    // stored data is partly zeros.
    const struct {
        const char* typed;
        STATUS result;
    } cases[] = {
        {"    1234", OK}, {"1234    ", OK}, {"  12 34 ", OK}, {"    1235", NG}, {"   01234", NG}, {"        ", NG},
        {"1234", OK},  // a text that ends early
    };
    for (const auto& c : cases) EXPECT_EQ(check_input_password(c.typed), c.result) << '"' << c.typed << '"';
    // Stored order is the reversed one from the decoding test, so this form accepts "4321" where
    // check_input_password() accepts "1234".
    EXPECT_EQ(check_password("    1234"), NG);  // the second form compares in stored order
    EXPECT_EQ(check_password("    4321"), OK);
    // Without a file even the text that matched before is refused; a missing password does not
    // mean free entry.
    compiler_services.passwd_file = nullptr;
    EXPECT_EQ(check_input_password("    1234"), NG);  // no password stored
}

TEST_F(RecipeFileTest, ControlDeviceWatchEntriesAreGolden) {
    machine_config.recipe_config.ctrl_dev = word_dev(300);
    machine_config.plcfile_config.ctrl_dev = word_dev(400);
    // The order of the two calls matters below: entry 0 is the recipe's and entry 1 the PLC
    // file's.
    ASSERT_EQ(Make_Scantable_Recipe(), 0);
    ASSERT_EQ(Make_Scantable_Plcfile(), 0);
    const auto entries = read_scan_entries(scan_table_top(), NexttableAddress);
    // 6 bytes of head, kDev bytes of device, 1 count byte and 13 zero bytes make 20 + kDev, which
    // is 28 for an 8-byte device and 27 for a 7-byte one.
    const int16_t len = kDev == 8 ? 28 : 27;
    ASSERT_EQ(entries.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const uchar* e = scan_at(entries[i].offset);
        // Three 16-bit fields, low byte first: the entry's length, 0x88, and the code that tells
        // the two entries apart, 0x1B for the recipe and 0x25 for the PLC file.
        std::vector<uint8_t> want = {uint8_t(len), 0, 0x88, 0, uint8_t(i == 0 ? 0x1B : 0x25), 0};
        const PLC_DEVICE dev = word_dev(i == 0 ? 300 : 400);
        // The device is expected as its bytes lie in memory, so a change to the layout of
        // PLC_DEVICE shows up here.
        const auto* d = reinterpret_cast<const uint8_t*>(&dev);
        want.insert(want.end(), d, d + kDev);
        want.push_back(8);                    // Byte_Device: the four control words
        want.insert(want.end(), 8 + 4 + 1, 0);  // Value_Device, Address_Table, Address_Write
        ASSERT_EQ(want.size(), size_t(len));
        // Comparing the entire entry also catches a value, address or write field that was left
        // unset instead of zeroed.
        EXPECT_EQ(std::vector<uint8_t>(e, e + len), want) << i;
    }
}
