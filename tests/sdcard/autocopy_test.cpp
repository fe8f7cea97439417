// The automatic download's instruction file "/mnt/card/AUTO_DL.txt": a
// table of valid and invalid files read from the card, with the start-up
// error each gives.
#include <string>

#include "sdcard/sd_autocopy.h"
#include "sdcard_fixture.h"

namespace {

// Puts instruction files on the mounted test card, has load_autocopy_file read them and checks
// what it reports. A result of 0 means the file was accepted, and the flags are then read through
// get_autocopy_bool. A result of 1 means it was refused, with the reason in
// get_occured_auto_error, and -1 means there was no file. SetUp mounts the card before a test
// loads anything, and TearDown sets the card status back to no card.
class AutoDlFile : public SdTest {
protected:
    void SetUp() override {
        SdTest::SetUp();
        mount();
    }
    void TearDown() override { sd_exist_status = SD_STATUS_NO_CARD; }
};

TEST_F(AutoDlFile, TableOfFiles) {
    struct Case {
        const char* what;
        std::string text;
        int result;       // load_autocopy_file
        uint16_t error;   // start-up error
        int auto_dl, pro_run, qv_scr;
    };
    // The key line after this starts at offset 255, so only its semicolon lies within the first
    // 256 bytes and QV_SCR is not found.
    const std::string padding = std::string(254, '#') + "\n";  // 255 bytes
    // Each accepted row sets AUTO_DL or QV_SCR to 1; PRO_RUN=1 alone is refused. An empty value
    // refuses the file even though a valid QV_SCR=1 follows it.
    const Case cases[] = {
        {"three lines", ";AUTO_DL=1\n;PRO_RUN=1\n;QV_SCR=0\n", 0, 0, 1, 1, 0},
        {"spaces and CR LF", " ;AUTO_DL = 1 \r\n\t;QV_SCR\t=\t1\t\r\n", 0, 0, 1, 0, 1},
        {"lone CR records", "\r\n\r\n;QV_SCR=1\r\n", 0, 0, 0, 0, 1},
        {"no final line feed", ";QV_SCR=1", 0, 0, 0, 0, 1},
        {"unknown keys ignored", "COMMENT=hello\n;AUTO_DL=1\n", 0, 0, 1, 0, 0},
        {"rest after three keys unread", ";AUTO_DL=1\n;PRO_RUN=0\n;QV_SCR=0\n;AUTO_DL=7\n", 0, 0, 1, 0, 0},
        {"repeated key", ";AUTO_DL=1\n;AUTO_DL=1\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"value 2", ";AUTO_DL=2\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"value of two characters", ";AUTO_DL=11\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"empty value", ";AUTO_DL=\n;QV_SCR=1\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"nothing to do", ";AUTO_DL=0\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"only PRO_RUN", ";PRO_RUN=1\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"keys compared with case", ";auto_dl=1\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"key without semicolon", "AUTO_DL=1\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"CR inside a value", ";AUTO_DL=1\r1\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"key past 256 bytes", padding + ";QV_SCR=1\n", 1, SD_ERR_AUTODL_CONTENT, 0, 0, 0},
        {"empty file", "", 1, SD_ERR_AUTODL_READ, 0, 0, 0},
    };
    for (const auto& c : cases) {
        root.write_text(AUTOCOPY_FILE, c.text);
        EXPECT_EQ(load_autocopy_file(), c.result) << c.what;
        // The flag columns of refused rows are fillers and are not compared, nor is the error
        // column of accepted rows.
        if (c.result != 0) {
            EXPECT_EQ(get_occured_auto_error(), c.error) << c.what;
            continue;
        }
        EXPECT_EQ(get_autocopy_bool(AUTOCOPY_AUTO_DL), c.auto_dl) << c.what;
        EXPECT_EQ(get_autocopy_bool(AUTOCOPY_PRO_RUN), c.pro_run) << c.what;
        EXPECT_EQ(get_autocopy_bool(AUTOCOPY_QV_SCR), c.qv_scr) << c.what;
    }
}

TEST_F(AutoDlFile, NoFileIsNothingToDo) {
    EXPECT_EQ(load_autocopy_file(), -1);
    EXPECT_EQ(get_autocopy_bool(AUTOCOPY_AUTO_DL), FALSE);
    EXPECT_EQ(get_autocopy_bool(AUTOCOPY_QV_SCR), FALSE);
}

}  // namespace
