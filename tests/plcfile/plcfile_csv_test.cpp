// The value texts of PLC-file CSV files, and the files a read job writes
// and a write job reads, worked out line by line from the file format.
#include <cstring>

#include "plcfile_fixture.h"

using namespace plcfiletest;

namespace {

// Checks the text-to-value conversion directly, then whole CSV files in both directions. Settings
// go onto the board before start() loads them; registers, clock and card files are prepared
// afterwards. A read job takes register values to a card file whose text is compared in full, and
// a write job takes a file back into registers. Both jobs run through the control words and return
// the answer from the fourth, where 0 means success. The request is cleared after a job so that
// the next one starts from a finished handshake.
uint32_t bits_of(float f) {
    uint32_t u = 0;
    // Copying the bytes avoids reading a float through an integer pointer, which is undefined in
    // C++. With IEEE floats -12.5f gives 0xC1480000.
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

TEST(PlcFileValues, EachTextGivesItsValueOrTheContentCode) {
    struct Case {
        const char* text;
        // The digit count excludes sign and point. With 4 digits and 1 decimal a signed text may
        // have 4 + 1 + 1 = 6 characters, so " -12.5" fits and one more leading space is refused.
        uint8_t type, decimal, digit;
        int code;
        // Signed results are expected sign-extended to 32 bits, even for 16-bit types: -125 is
        // 0xFFFFFF83.
        uint32_t value;
    } cases[] = {
        {"12345", US16, 0, 5, 0, 12345},
        {"65535", US16, 0, 5, 0, 65535},
        {"  123", US16, 0, 5, 0, 123},            // leading spaces count towards the length
        {"65536", US16, 0, 5, 6, 0},              // out of range
        {"123456", US16, 0, 5, 6, 0},             // longer than the digits
        {"", US16, 0, 5, 6, 0},                   // empty
        {"   ", US16, 0, 5, 6, 0},                // no digit
        {"-1", US16, 0, 5, 6, 0},                 // no sign for unsigned types
        {"12a", US16, 0, 5, 6, 0},
        {"1 2", US16, 0, 5, 6, 0},
        {"12.5", US16, 1, 4, 0, 125},             // the point goes, the digits stay
        {"1..2", US16, 2, 4, 6, 0},               // one point only
        {" -12.5", S16, 1, 4, 0, uint32_t(-125)}, // space, sign, 12.5: six characters allowed
        {"  -12.5", S16, 1, 4, 6, 0},             // two spaces: seven, too long
        {"12.34", S16, 1, 4, 6, 0},               // the point is too far left
        {"-", S16, 0, 4, 6, 0},
        {"-32768", S16, 0, 5, 0, uint32_t(-32768)},
        {"-32769", S16, 0, 5, 6, 0},
        {"--1", S16, 0, 5, 6, 0},
        {"FFFF", HEX16, 0, 4, 0, 0xFFFF},
        {"00A0", HEX16, 0, 4, 0, 0x00A0},
        {"ffff", HEX16, 0, 4, 6, 0},              // lower-case letters are refused
        {"FG", HEX16, 0, 4, 6, 0},
        {"DEADBEEF", HEX32, 0, 8, 0, 0xDEADBEEF},
        {"1234", BCD4, 0, 4, 0, 0x1234},
        {"12A4", BCD4, 0, 4, 6, 0},               // letters only for the hexadecimal types
        {"87654321", BCD8, 0, 8, 0, 0x87654321},
        {"4294967295", US32, 0, 10, 0, 0xFFFFFFFF},
        {"-2147483648", S32, 0, 10, 0, 0x80000000},
        {"2147483648", S32, 0, 10, 6, 0},
        {"-12.50", FLT, 2, 6, 0, bits_of(-12.5f)},
    };
    for (const Case& c : cases) {
        // A fresh pattern for each text shows up a conversion that reports success without storing
        // a value. After a refusal the value is left unchecked.
        uint32_t v = 0xA5A5A5A5;
        EXPECT_EQ(convert_str_to_digit(c.text, c.type, c.decimal, c.digit, &v), c.code) << '"' << c.text << '"';
        if (c.code == 0) {
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        }
    }
}

namespace {

// Items: D600 unsigned 16-bit zero-filled, D601 signed 16-bit with one
// decimal and D602-3 unsigned 32-bit, both with leading zeros suppressed;
// the second comment holds a comma.
Setting three_items(uint8_t format) {
    Setting s;
    s.prefix = "LINE";
    s.format = format;
    s.rows.resize(3);
    // After the type come digits and then decimals, the reverse of the order in the conversion
    // table above. The 0x80 stands on the two rows whose leading zeros are suppressed.
    s.rows[0] = {FileDev{0, 0, 0, 0xA6, 600}, US16, 5, 0, 0, "D600", "speed"};
    s.rows[1] = {FileDev{0, 0, 0, 0xA6, 601}, S16, 4, 1, 0x80, "D601", "temp, max"};
    s.rows[2] = {FileDev{0, 0, 0, 0xA6, 602}, US32, 10, 0, 0x80, "D602", "count"};
    return s;
}

}  // namespace

class PlcFileCsvTest : public PlcFileTest {
protected:
    void set_values() {
        set_word(600, 1234);
        set_word(601, uint16_t(-125));
        // A 32-bit item fills two registers, low word first: 100000 is 0x186A0, so 602 gets 0x86A0
        // and 603 gets 1.
        set_word(602, uint16_t(100000 & 0xFFFF));
        set_word(603, uint16_t(100000 >> 16));
        set_word(700, 42);
    }
    void set_clock() {
        // The fields run upwards from the seconds, and the year has two digits.
        machine_info.systime = DATETIME{9, 5, 8, 31, 1, 24, 3};  // 2024-01-31 08:05:09
    }
    // A read job of setting `number` with the automatic name `block`:
    // done and code.
    uint16_t read_job(int number, int block) {
        request(RECIPE_CTRL_READ, number, block);
        run_reads();
        scan();
        // The code is picked up while the done bit is still on; only then is the request
        // withdrawn, which must make the panel drop that bit.
        const uint16_t code = word(CTRL + 3);
        EXPECT_EQ(word(CTRL) & RECIPE_CTRL_READ_END, RECIPE_CTRL_READ_END);
        clear_request(RECIPE_CTRL_READ);
        EXPECT_EQ(word(CTRL) & RECIPE_CTRL_READ_END, 0);
        return code;
    }
    uint16_t write_job(int number, int block) {
        // No read hooks are needed here: writes to internal registers take effect at once, so the
        // scan inside request() finishes the job.
        request(RECIPE_CTRL_WRITE, number, block);
        const uint16_t code = word(CTRL + 3);
        EXPECT_EQ(word(CTRL) & RECIPE_CTRL_WRITE_END, RECIPE_CTRL_WRITE_END);
        EXPECT_EQ((word(CTRL) & RECIPE_CTRL_ERROR) != 0, code != 0);
        clear_request(RECIPE_CTRL_WRITE);
        return code;
    }
};

TEST_F(PlcFileCsvTest, AReadJobWritesEachColumnChoiceAndHeaderKind) {
    // A date of an unknown format leaves its title alone on the line.
    const std::string head =
        ";FILE_INFO=0020\n;LOT A\n;Date:2024/01/31\n;01/31/2024\n;Time 08:05:09\n;Odd\n;Lot=00042\n";
    // Each value is padded to its full width. The raw -125 with one decimal becomes "-12.5", and
    // one space fills it to six characters: four digits, sign and point.
    const std::string values[] = {"01234\n", " -12.5\n", "    100000\n"};
    struct Case {
        uint8_t format;
        std::string column_head;
        std::string line_start[3];
    } cases[] = {
        {0, "Value\n", {"", "", ""}},
        {FORMAT_COMMENT, "Comment,Value\n", {"speed,", "\"temp, max\",", "count,"}},
        {FORMAT_DEVICE, "Device,Value\n", {"D600,", "D601,", "D602,"}},
        {FORMAT_DEVICE | FORMAT_COMMENT, "Device,Comment,Value\n",
         {"D600,speed,", "D601,\"temp, max\",", "D602,count,"}},
    };
    int number = 0;
    for (const Case& c : cases) {
        Setting s = three_items(c.format);
        // The number after the title picks the kind: 0 plain text, 1 date, 2 time, 3 a device
        // value. Date format 2 is the unknown one, so "Odd" stands alone, while "Lot=" prints
        // register 700.
        s.heads = {{"LOT A", 0}, {"Date:", 1, 0}, {"", 1, 1}, {"Time ", 2, 0}, {"Odd", 1, 2},
                   {"Lot=", 3, US16, FileDev{0, 0, 0, 0xA6, 700}}};
        put_setting(number++, s);
    }
    start();
    set_values();
    set_clock();
    number = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(read_job(number, 5), 0) << number;
        std::string want = head + c.column_head;
        for (int i = 0; i < 3; ++i) want += c.line_start[i] + values[i];
        char folder[64];
        // The folder is the prefix plus the setting number, the file name the block number:
        // setting 2 with block 5 gives LINE0002/0005.csv.
        std::snprintf(folder, sizeof folder, "/mnt/card/qv_recipe/LINE%04x/0005.csv", number);
        EXPECT_EQ(card_text(folder), want) << int(c.format);
        ++number;
    }
}

TEST_F(PlcFileCsvTest, AWriteJobTakesEveryValueBackWithLfOrCrLf) {
    Setting s = three_items(FORMAT_DEVICE | FORMAT_COMMENT);
    s.heads = {{"Lot=", 3, US16, FileDev{0, 0, 0, 0xA6, 700}}, {"Note", 0}};
    put_setting(2, s);
    start();
    const std::string lf =
        ";FILE_INFO=0020\n;Lot=   77\n;Note\nDevice,Comment,Value\nD600,speed,  321\nD601,\"temp, max\",  -3.5\n"
        "D602,count,4000000000\n";
    std::string crlf;
    for (char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (const std::string& text : {lf, crlf}) {
        put_card("/mnt/card/qv_recipe/LINE0002/0009.csv", text);
        // Without this reset the CR LF pass could succeed on values left by the LF pass.
        for (uint32_t r : {600u, 601u, 602u, 603u, 700u}) set_word(r, 0);
        ASSERT_EQ(write_job(2, 9), 0);
        EXPECT_EQ(word(600), 321);
        // The point is dropped on the way in, so -3.5 with one decimal is stored as -35.
        EXPECT_EQ(word(601), uint16_t(-35));
        EXPECT_EQ(uint32_t(word(602)) | uint32_t(word(603)) << 16, 4000000000u);
        EXPECT_EQ(word(700), 77);
    }
}

TEST_F(PlcFileCsvTest, MalformedFilesAnswerTheContentCode) {
    put_setting(3, three_items(FORMAT_COMMENT));
    start();
    // The comments "t" and "c" differ from the setting's "temp, max" and "count", yet the file is
    // accepted: the comment column is not compared. This good file also shows that the refusals
    // below come from the one change made in each text.
    const std::string good = ";FILE_INFO=0020\nComment,Value\nspeed,1\nt,2\nc,3\n";
    struct Case {
        const char* what;
        std::string text;
        uint16_t code;
    } cases[] = {
        {"good", good, 0},
        {"two characters after the equals sign", ";FILE_INFO=00\nComment,Value\nspeed,1\nt,2\nc,3\n", 6},
        {"no first line", "Comment,Value\nspeed,1\nt,2\nc,3\n", 6},
        {"unknown layout", ";FILE_INFO=0022\nComment,Value\nspeed,1\nt,2\nc,3\n", 6},
        {"a line with too few fields", ";FILE_INFO=0020\nComment,Value\nspeed,1\n2\nc,3\n", 6},
        {"too few lines", ";FILE_INFO=0020\nComment,Value\nspeed,1\nt,2\n", 6},
        {"a bad value", ";FILE_INFO=0020\nComment,Value\nspeed,1\nt,x\nc,3\n", 6},
        {"a value of 24 characters", ";FILE_INFO=0020\nComment,Value\nspeed,1\nt," + std::string(23, ' ') + "2\nc,3\n", 6},
        {"only the first line", ";FILE_INFO=0020\n", 6},
        {"empty", "", 2},
    };
    // An empty file answers 2, the code an absent file also gets, whereas a file that stops after
    // its first line answers 6.
    for (const Case& c : cases) {
        put_card("/mnt/card/qv_recipe/LINE0003/0001.csv", c.text);
        EXPECT_EQ(write_job(3, 1), c.code) << c.what;
    }
}
