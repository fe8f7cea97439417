// PLC-file jobs through the control device: sections, continuous files,
// automatic names and the error codes.
#include "plcfile_fixture.h"

using namespace plcfiletest;

namespace {


// Runs whole jobs by playing the PLC's part in the handshake. A test stores settings, calls
// start() and sets a request; a successful read also needs run_reads() to fetch the values, while
// writes and early errors finish in the scan. The done bit and code are then checked, and clearing
// the request must clear the done bit before another job is asked for. Card files and registers
// serve as input for one direction and as evidence for the other.
Setting auto_setting(int items) {
    Setting s;
    s.rows = PlcFileTest::rows(items);
    return s;
}

}  // namespace

class PlcFileJobTest : public PlcFileTest {
protected:
    std::string csv(const std::string& folder, const std::string& name) {
        return "/mnt/card/qv_recipe/" + folder + "/" + name + ".csv";
    }
    // The PLC sees the done bit, then clears its request; the panel clears
    // its done bit.
    void acknowledge(WORD request_bit, WORD done_bit) {
        // A failed ASSERT leaves only this helper, so the request would stay set while the calling
        // test carries on.
        ASSERT_EQ(word(CTRL) & done_bit, done_bit);
        clear_request(request_bit);
        EXPECT_EQ(word(CTRL) & done_bit, 0);
    }
};

TEST_F(PlcFileJobTest, TwoHundredFiftyItemsGoInSectionsOfAHundredHeaderDevicesFirst) {
    Setting plain = auto_setting(250);
    Setting headed = plain;
    // The items occupy registers 600 to 849, so header devices at 900 and 901 cannot overlap them.
    headed.heads = {{"A=", 3, US16, FileDev{0, 0, 0, 0xA6, 900}}, {"B=", 3, US16, FileDev{0, 0, 0, 0xA6, 901}}};
    put_setting(0, plain);
    put_setting(1, headed);
    start();
    for (int i = 0; i < 250; ++i) set_word(ITEM + uint32_t(i), uint16_t(i + 1));
    set_word(900, 7);
    set_word(901, 8);

    request(READ, 0, 1);
    // run_reads() notes the entry count as each section begins. Header devices count as entries:
    // 250 + 2 makes the last section 52 instead of 50.
    EXPECT_EQ(run_reads(), (std::vector<int>{100, 100, 50}));
    acknowledge(READ, READ_END);
    request(READ, 1, 1);
    EXPECT_EQ(run_reads(), (std::vector<int>{100, 100, 52}));
    acknowledge(READ, READ_END);
    EXPECT_EQ(word(CTRL + 3), 0);

    std::string lines;
    for (int i = 0; i < 250; ++i) {
        char v[8];
        std::snprintf(v, sizeof v, "%05d\n", i + 1);
        lines += v;
    }
    EXPECT_EQ(card_text(csv("0000", "0001")), ";FILE_INFO=0020\nValue\n" + lines);
    EXPECT_EQ(card_text(csv("0001", "0001")), ";FILE_INFO=0020\n;A=00007\n;B=00008\nValue\n" + lines);

    // The same files back into the devices, the header devices first.
    for (int i = 0; i < 250; ++i) set_word(ITEM + uint32_t(i), 0);
    // Everything the read took its values from is zeroed, so the checks below can pass only on
    // what the write job restores from the file.
    set_word(900, 0);
    set_word(901, 0);
    request(WRITE, 1, 1);
    acknowledge(WRITE, WRITE_END);
    EXPECT_EQ(word(CTRL + 3), 0);
    for (int i = 0; i < 250; ++i) ASSERT_EQ(word(ITEM + uint32_t(i)), i + 1) << i;
    EXPECT_EQ(word(900), 7);
    EXPECT_EQ(word(901), 8);
}

TEST_F(PlcFileJobTest, AContinuousFileSendsOneRowPerRequestAndClearsBitFourWithTheLast) {
    Setting s;
    s.style = STYLE_MANUAL;
    s.rows = rows(2);
    put_setting(4, s);
    start();
    // In this layout each line holds the block number followed by one value per item, with no
    // column heading line.
    put_card(csv("0004", "ROWS"), ";FILE_INFO=0021\n10,1,2\n20,3,4\n-30,5,6\n");

    request(WRITE, 4, 0);
    // With a manual name the request only opens the selection screen. The job waits until a file
    // is chosen and the return screen has been entered.
    EXPECT_EQ(screen_id_plc_file, SCREEN_PLC_FILE_SELECT);
    ASSERT_EQ(ok_plc_file_select_screen("ROWS"), 0);
    EXPECT_EQ(screen_id_plc_file, SCREEN_PLC_FILE_INVALID);
    EXPECT_TRUE(is_start_plcfile_watch);
    // No real screen change happens in the test, so the flag is set by hand before the start
    // check, which then sends the first row.
    is_entry_change_plcfile_screen = TRUE;  // the return screen has been entered
    check_plcfile_start();

    const int16_t blocks[] = {10, 20, -30};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(word(CTRL) & WRITE_END, WRITE_END);
        EXPECT_EQ(word(CTRL + 3), 0);
        // The block number is a signed 16-bit value in an unsigned register: -30 is held as
        // 0xFFE2, hence the cast.
        EXPECT_EQ(int16_t(word(CTRL + 2)), blocks[row]);
        EXPECT_EQ(word(ITEM), 2 * row + 1);
        EXPECT_EQ(word(ITEM + 1), 2 * row + 2);
        // Bit 4 stays on until the last row is done.
        EXPECT_EQ((word(CTRL) & CONTINUE) != 0, row < 2);
        clear_request(WRITE);
        EXPECT_EQ(word(CTRL) & WRITE_END, 0);
        // The next row needs a new request, made only after the done bit has gone off. The file
        // stays chosen, so the selection screen is not used again.
        if (row < 2) request(WRITE, 4, 0);
    }
    EXPECT_FALSE(is_attached_plcfile_data());
}

TEST_F(PlcFileJobTest, AutomaticNamesTakeTheFirstFreeNameAndDeleteTheNext) {
    put_setting(0, auto_setting(1));
    start();
    set_word(ITEM, 5);
    for (int i = 0; i < 10; ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "%04X", i);
        // Names 0000 to 0009 exist except 0005. The read below must take that gap and delete 0006
        // but leave 0007, so a free name remains ahead of the newest file.
        if (i != 5) put_card(csv("0000", n), "old");
    }
    request(READ, 0, 0xFFFF);
    run_reads();
    acknowledge(READ, READ_END);
    EXPECT_EQ(word(CTRL + 3), 0);
    EXPECT_EQ(card_text(csv("0000", "0005")), ";FILE_INFO=0020\nValue\n00005\n");
    EXPECT_FALSE(card_has(csv("0000", "0006")));
    EXPECT_TRUE(card_has(csv("0000", "0007")));

    // The name ahead wraps after 003F: all of 0000-003E taken gives 003F
    // and deletes 0000.
    for (int i = 0; i < 63; ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "%04X", i);
        put_card(csv("0000", n), "old");
    }
    // 0xFFFF asks the panel to choose the name itself. Of the 64 names only 003F is free now, and
    // deleting 0000 afterwards leaves a gap for the next such read.
    request(READ, 0, 0xFFFF);
    run_reads();
    acknowledge(READ, READ_END);
    EXPECT_TRUE(card_has(csv("0000", "003F")));
    EXPECT_FALSE(card_has(csv("0000", "0000")));

    // A number from 0 to 63 names its file, replacing an old one.
    request(READ, 0, 0x3E);
    run_reads();
    acknowledge(READ, READ_END);
    EXPECT_EQ(card_text(csv("0000", "003E")), ";FILE_INFO=0020\nValue\n00005\n");
}

TEST_F(PlcFileJobTest, ErrorsAnswerTheirCodeWithTheDoneAndErrorBits) {
    Setting manual = auto_setting(1);
    manual.style = STYLE_MANUAL;
    put_setting(0, auto_setting(1));
    put_setting(1, manual);
    // The prefix is joined directly to the number, so "../x" with setting 9 would lead to x0009
    // beside the PLC-file folder.
    const char* prefixes[] = {"../x", "a\\b", ".."};
    for (int i = 0; i < 3; ++i) {
        Setting bad = auto_setting(1);
        bad.prefix = prefixes[i];
        put_setting(9 + i, bad);
    }
    start();
    put_card(csv("0000", "0002"), ";FILE_INFO=0020\nValue\nxyz\n");
    put_card(csv("0000", "0003"), ";FILE_INFO=0021\n1,2\n");
    struct Case {
        const char* what;
        WORD bits;
        int file, block;
        uint16_t code;
    } cases[] = {
        {"write: setting number 100", WRITE, 100, 0, 1},
        {"read: setting number 100", READ, 100, 0, 1},
        {"read: no setting 7", READ, 7, 0, 1},
        {"write: no setting 7", WRITE, 7, 0, 1},
        {"write: CSV file absent", WRITE, 0, 1, 2},
        {"write: a malformed value", WRITE, 0, 2, 6},
        {"write: continuous file with automatic names", WRITE, 0, 3, 8},
        {"write: automatic name above 63", WRITE, 0, 70, 7},
        {"read: automatic name neither 0-63 nor 0xFFFF", READ, 0, 64, 7},
        {"read: continuous with automatic names", READ | CONTINUE, 0, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WORD done = (c.bits & WRITE) ? WRITE_END : READ_END;
        // These errors are answered in the scan that sees the request, so not even the read cases
        // need run_reads().
        request(c.bits, c.file, c.block);
        EXPECT_EQ(word(CTRL + 3), c.code);
        EXPECT_EQ(word(CTRL) & (done | ERROR_BIT), done | ERROR_BIT);
        clear_request(c.bits);
        EXPECT_EQ(word(CTRL) & done, 0);
        EXPECT_FALSE(is_attached_plcfile_data());
    }
    // Code 8 leaves the card alone: no folder was made for the read.
    EXPECT_FALSE(card_has("/mnt/card/qv_recipe/0000/0001.csv"));

    // A folder prefix that would leave the PLC-file folder is refused: the
    // write cannot enter the folder (4), the read cannot make it (5).
    const std::string outside = ";FILE_INFO=0020\nValue\n1\n";
    // A well-formed file waits at the outside path, so code 4 cannot come from a missing or
    // malformed file. Its unchanged text at the end shows that the read wrote nothing there.
    put_card("/mnt/card/x0009/0001.csv", outside);
    for (int number : {9, 10, 11}) {
        SCOPED_TRACE(number);
        request(WRITE, number, 1);
        EXPECT_EQ(word(CTRL + 3), 4);
        clear_request(WRITE);
        request(READ, number, 1);
        EXPECT_EQ(word(CTRL + 3), 5);
        clear_request(READ);
    }
    EXPECT_EQ(card_text("/mnt/card/x0009/0001.csv"), outside);

    // No card: a write answers 4 (SD error 0x1003), a read 5 (0x1001).
    pull_card();
    // With the card in, this same request answered 2 for the absent file; now 4 shows that the
    // missing card is noticed first.
    request(WRITE, 0, 1);
    EXPECT_EQ(word(CTRL + 3), 4);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], 0x1003);
    clear_request(WRITE);
    request(READ, 0, 1);
    EXPECT_EQ(word(CTRL + 3), 5);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], 0x1001);
    EXPECT_EQ(word(CTRL) & (READ_END | ERROR_BIT), READ_END | ERROR_BIT);
    clear_request(READ);
}
