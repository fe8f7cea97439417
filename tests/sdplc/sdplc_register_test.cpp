// Register transfer against the ZB PLC simulator: the upload narrows
// refused ranges by halves and writes the register file's lines, the
// download writes the same values back, and malformed lines are refused.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_register.h"
#include "sdplc_fixture.h"

namespace {

class SdPlcRegister : public SdPlcSim {
protected:
    void SetUp() override {
        SdPlcSim::SetUp();
        ASSERT_NO_FATAL_FAILURE(sdplc_test::mount_test_card());
        ASSERT_EQ(cd_plc_data(), OK);
        plc_is(0x50);
    }
    void TearDown() override {
        sd_exist_status = SD_STATUS_NO_CARD;
        init_sd_file();
        SdPlcSim::TearDown();
    }
    std::string card(const std::string& name) { return std::string(PLC_FOLDER_CARD) + "/" + name; }
    std::vector<std::string> file_lines(const std::string& name) {
        auto bytes = root.read_file(card(name));
        std::string text(bytes.begin(), bytes.end());
        std::vector<std::string> v;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    // A whole upload as the SD menu's copy loop drives it: -1 on failure,
    // else the steps that returned 1.
    int run_upload(const char* name) {
        EXPECT_EQ(set_plc_register_write_target(name), OK);
        EXPECT_EQ(init_sd_plc_upload_register_ctrl(), OK);
        set_sd_file_datanum(static_cast<uint16_t>(get_upload_register_cnt()));
        int rows = 0;
        for (int guard = 0; get_sd_file_datanum() != 0 && guard < 100000; ++guard) {
            int r = upload_register();
            if (r < 0) return -1;
            rows += r;
        }
        return rows;
    }
    int run_download(const char* name) {
        std::snprintf(get_sd_target_filename(), 257, "%s", name);
        EXPECT_EQ(init_sd_plc_download_register_ctrl(), OK);
        if (init_sd_register_analysis() != 0) return -2;
        set_sd_file_datanum(static_cast<uint16_t>(get_download_register_cnt()));
        int rows = 0;
        for (int guard = 0; get_sd_file_datanum() != 0 && guard < 100000; ++guard) {
            int r = download_register();
            if (r < 0) return -1;
            rows += r;
        }
        return rows;
    }
    // Request texts seen by the simulator that start with this command.
    size_t requests_of(const std::string& cmd) {
        size_t n = 0;
        for (const auto& r : sim.requests()) n += r.find(cmd) != std::string::npos ? 1 : 0;
        return n;
    }
    // Realistic area ends: D to 32764 and no 'L' data words.
    void limited_plc() {
        sim.set_area_last(zbsim::DATA_D, 32764);
        sim.set_area_last(zbsim::DATA_L, -1);
    }
};

TEST_F(SdPlcRegister, TableAndStepCounts) {
    EXPECT_EQ(get_upload_register_cnt(), 9);
    EXPECT_EQ(get_download_register_cnt(), 8);
    const char letters[] = {'X', 'Y', 'R', 'L', 'D', 'L', 0, 0, 0};
    const int lasts[] = {73, 73, 255, 63, 32764, 127, 1023, 1023, 0};
    const int words[] = {1, 1, 16, 16, 256, 16, 256, 256, 0};
    for (int i = 0; i < REGISTER_TBL_ROWS; ++i) {
        EXPECT_EQ(register_tbl[i].phase, i);
        EXPECT_EQ(register_tbl[i].phase_signage[0], letters[i]) << i;
        EXPECT_EQ(register_tbl[i].phase_end_cnt, lasts[i]) << i;
        EXPECT_EQ(register_tbl[i].phase_work_cnt, words[i]) << i;
        EXPECT_EQ(register_tbl[i].download_target != FALSE, i >= 1 && i <= 7) << i;
    }
}

TEST_F(SdPlcRegister, UploadNarrowsRefusedRangesAndWritesTheLineFormat) {
    limited_plc();
    sim.set_word(zbsim::RELAY_X, 0, 0x0001);
    sim.set_word(zbsim::RELAY_Y, 73, 0xBEEF);
    sim.set_word(zbsim::DATA_D, 32764, 0x1234);
    sim.set_word(zbsim::DATA_D, 0, 0xA5A5);
    ASSERT_EQ(run_upload("REGS"), 8);
    auto lines = file_lines("REGS.rg");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "80");  // type code 0x50
    // Row 0: 74 one-word lines, "#RCC" words go low byte first.
    EXPECT_EQ(lines[1], "00,00000,00000,0100");
    EXPECT_EQ(lines[74], "00,00073,00073,0000");
    EXPECT_EQ(lines[75], "01,00000,00000,0000");
    EXPECT_EQ(lines[148], "01,00073,00073,EFBE");
    // Row 2: 16 lines of 16 words, row 3: 4 lines.
    EXPECT_EQ(lines[149].substr(0, 15), "02,00000,00015,");
    EXPECT_EQ(lines[149].size(), 15u + 16 * 4);
    EXPECT_EQ(lines[164].substr(0, 15), "02,00240,00255,");
    EXPECT_EQ(lines[168].substr(0, 15), "03,00048,00063,");
    // Row 4: 127 whole requests, then the halving down to the exact end.
    EXPECT_EQ(lines[169], "04,00000,00255,A5A5" + std::string(255 * 4, '0'));
    std::vector<std::string> tail;
    for (size_t i = 169 + 127; i < lines.size() && lines[i].rfind("04,", 0) == 0; ++i) tail.push_back(lines[i].substr(0, 15));
    const std::vector<std::string> want = {"04,32512,32639,", "04,32640,32703,", "04,32704,32735,", "04,32736,32751,",
                                           "04,32752,32759,", "04,32760,32763,", "04,32764,32764,"};
    EXPECT_EQ(tail, want);
    EXPECT_EQ(lines[169 + 127 + 6], "04,32764,32764,3412");
    // Row 5 is refused throughout: no line; rows 6 and 7 four lines each.
    size_t at = 169 + 127 + 7;
    ASSERT_EQ(lines.size(), at + 8);
    EXPECT_EQ(lines[at].substr(0, 15), "06,00000,00255,");
    EXPECT_EQ(lines[at + 7].substr(0, 15), "07,00768,01023,");
    // Row 5: 16 words halve to 1 (16, 8, 4, 2, 1) at 0, then one request per
    // address 1..127.
    EXPECT_EQ(requests_of("#RDL"), 5u + 127u);
    EXPECT_EQ(get_sd_file_datanum(), 0);
}

TEST_F(SdPlcRegister, DownloadWritesTheSavedValuesBack) {
    limited_plc();
    sim.set_word(zbsim::RELAY_X, 3, 0x7777);
    sim.set_word(zbsim::RELAY_Y, 5, 0x0102);
    sim.set_word(zbsim::RELAY_R, 200, 0x0304);
    sim.set_word(zbsim::RELAY_L, 63, 0x0506);
    sim.set_word(zbsim::DATA_D, 32764, 0x0708);
    sim.set_word(zbsim::DATA_D, 1000, 0x090A);
    sim.set_word(zbsim::AREA_S, 1023, 0x0B0C);
    sim.set_word(zbsim::AREA_K, 0, 0x0D0E);
    ASSERT_EQ(run_upload("SAVED"), 8);
    // Another PLC (of another type: the type line is not compared) with
    // all registers cleared.
    for (auto [a, addr] : {std::pair{zbsim::RELAY_X, 3}, {zbsim::RELAY_Y, 5}, {zbsim::RELAY_R, 200},
                           {zbsim::RELAY_L, 63}, {zbsim::DATA_D, 32764}, {zbsim::DATA_D, 1000},
                           {zbsim::AREA_S, 1023}, {zbsim::AREA_K, 0}}) {
        sim.set_word(a, static_cast<uint32_t>(addr), 0);
    }
    plc_is(0x47);
    size_t writes_before = requests_of("#W");
    // Rows 2..7 are started by a line (row 5 has none: 2, 3, 4, 6, 7).
    EXPECT_EQ(run_download("SAVED"), 5);
    EXPECT_EQ(sim.get_word(zbsim::RELAY_X, 3), 0);  // row 0 is never written
    EXPECT_EQ(sim.get_word(zbsim::RELAY_Y, 5), 0x0102);
    EXPECT_EQ(sim.get_word(zbsim::RELAY_R, 200), 0x0304);
    EXPECT_EQ(sim.get_word(zbsim::RELAY_L, 63), 0x0506);
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 32764), 0x0708);
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 1000), 0x090A);
    EXPECT_EQ(sim.get_word(zbsim::AREA_S, 1023), 0x0B0C);
    EXPECT_EQ(sim.get_word(zbsim::AREA_K, 0), 0x0D0E);
    // One write per line of rows 1..7: 74 + 16 + 4 + 134 + 4 + 4.
    EXPECT_EQ(requests_of("#W") - writes_before, 74u + 16 + 4 + 134 + 4 + 4);
    EXPECT_EQ(get_sd_file_datanum(), 0);
}

TEST_F(SdPlcRegister, AllOfRowZeroRefusedStillMakesTheFile) {
    // The rest of the PLC is the realistic one: a D area cut short would
    // add thousands of one-address reads that say nothing about row 0.
    limited_plc();
    sim.set_area_last(zbsim::RELAY_X, -1);
    ASSERT_EQ(run_upload("NOX"), 8);
    auto lines = file_lines("NOX.rg");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "80");
    EXPECT_EQ(lines[1].substr(0, 15), "01,00000,00000,");
}

TEST_F(SdPlcRegister, UnlimitedPlcEndsEachRowAtTheTableEnd) {
    ASSERT_EQ(run_upload("ALL"), 8);
    auto lines = file_lines("ALL.rg");
    // Row 4: 128 requests of 256 words, the last past 32764 answered.
    size_t d = 0;
    for (const auto& l : lines) d += l.rfind("04,", 0) == 0 ? 1 : 0;
    EXPECT_EQ(d, 128u);
}

TEST_F(SdPlcRegister, TimeOutEndsTheUploadWithItsCode) {
    silence_moves_clock(SD_PLC_TIMEOUT_MS + 1);
    ASSERT_EQ(set_plc_register_write_target("LOST"), OK);
    ASSERT_EQ(init_sd_plc_upload_register_ctrl(), OK);
    set_sd_file_datanum(9);
    ASSERT_EQ(upload_register(), 0);  // the first line (X0) was written
    zbsim::Fault f;
    f.silence = true;
    sim.push_fault(f);
    EXPECT_EQ(upload_register(), -1);
    EXPECT_EQ(get_sd_error_code(), SD_PLC_NO_REPLY);
    EXPECT_TRUE(root.exists(card("LOST.rg")));
    EXPECT_EQ(cancel_sd_plc_register_write(), OK);
    EXPECT_FALSE(root.exists(card("LOST.rg")));
}

TEST_F(SdPlcRegister, MalformedLinesAreRefusedWithTheirNumber) {
    struct Case {
        const char* line;
        bool refused;
    };
    const Case cases[] = {
        {"01,00000,00000,0100", false},
        {"00,00000,00000,FFFF", false},  // row 0 lines are skipped
        {"09,00000,00000,0100", false},  // no such row: skipped
        {"1,00000,00000,0100", true},
        {"01,0000,00000,0100", true},
        {"01,00000,0000x,0100", true},
        {"01;00000;00000;0100", true},
        {"01,00000", true},
        {"", true},
        // A write continued over two lines goes out as one write.
        {"01,00002,00002,03&\n01,00002,00002,04", false},
        // The file ends inside a continued write, or the next line is
        // not its continuation.
        {"01,00002,00002,03&", true},
        {"01,00002,00002,03&\n01,00003,00003,04", true},
        {"01,00002,00002,03&\n00,00002,00002,04", true},
    };
    for (const auto& c : cases) {
        root.write_text(card("ONE.rg"), std::string("80\n01,00001,00001,0200\n") + c.line + "\n");
        set_sd_error_code(0);
        int r = run_download("ONE");
        EXPECT_EQ(r < 0, c.refused) << c.line;
        if (c.refused) {
            EXPECT_EQ(get_sd_error_code(), SD_ERR_READ) << c.line;
        }
    }
    EXPECT_EQ(sim.get_word(zbsim::RELAY_Y, 0), 0x0001);
    EXPECT_EQ(sim.get_word(zbsim::RELAY_Y, 1), 0x0002);
    EXPECT_EQ(sim.get_word(zbsim::RELAY_Y, 2), 0x0403);
    EXPECT_EQ(sim.get_word(zbsim::RELAY_X, 0), 0);
}

TEST_F(SdPlcRegister, LineTooLongForTheSendBufferIsRefused) {
    std::string data(2040, '0');
    root.write_text(card("BIG.rg"), "80\n04,00000,00509," + data + "\n");
    size_t before = sim.requests().size();
    EXPECT_EQ(run_download("BIG"), -1);
    EXPECT_EQ(sim.requests().size(), before);
    EXPECT_EQ(get_sd_error_code(), SD_PLC_NO_REPLY);
}

TEST_F(SdPlcRegister, FilesThatCannotBeDownloaded) {
    root.write_text(card("BAK__000.rg"), "80\n01,00000,00000,0100\n");
    root.write_text(card("EMPTY.rg"), "");
    EXPECT_EQ(run_download("BAK__000"), -2);
    EXPECT_EQ(run_download("EMPTY"), -2);
    EXPECT_EQ(run_download("MISSING"), -2);
    EXPECT_EQ(run_download("../x"), -2);
    EXPECT_EQ(remove_register_files("EMPTY"), OK);
    EXPECT_FALSE(root.exists(card("EMPTY.rg")));
    EXPECT_EQ(remove_register_files("../EMPTY"), NG);
    EXPECT_EQ(set_plc_register_write_target("a/b"), NG);
}

}  // namespace

namespace {

TEST_F(SdPlcRegister, RefusedWriteEndsTheDownloadAndKeepsWhatWasSent) {
    sim.set_area_last(zbsim::DATA_D, 99);
    root.write_text(card("PART.rg"), "80\n04,00000,00000,3412\n04,00100,00100,7856\n06,00000,00000,0100\n");
    EXPECT_EQ(run_download("PART"), -1);
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 0), 0x1234);
    EXPECT_EQ(sim.get_word(zbsim::AREA_S, 0), 0);
    EXPECT_EQ(get_sd_error_code(), zbsim::ERR_ADDRESS);
}

}  // namespace

namespace {

TEST_F(SdPlcRegister, SetUpsLeaveATransferReadyToStep) {
    // Upload: the record at row 0, no file until the first answer.
    ASSERT_EQ(init_upload_register(), 0);
    // The status record is taken afresh: the SD menu connects (a status
    // read) after the set-up.
    plc_is(0x50);
    const uint8_t* send_buf = get_sd_plc_send_buf();
    ASSERT_EQ(set_plc_register_write_target("SETUP"), OK);
    const PLC_REGISTER_CTRL_INFO* up = get_upload_register_ctrl_info();
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->phase, 0);
    EXPECT_EQ(up->phase_now_cnt, 0);
    EXPECT_EQ(up->phase_end_cnt, 73);
    EXPECT_EQ(up->phase_work_cnt, 1);
    EXPECT_EQ(up->phase_signage[0], 'X');
    EXPECT_EQ(up->phase_condition, PLC_DATA_FIRST);
    EXPECT_EQ(up->multiple_frame, FALSE);
    EXPECT_EQ(up->pcfd, -1);
    EXPECT_EQ(up->file_offset, 0u);
    set_sd_file_datanum(static_cast<uint16_t>(get_upload_register_cnt()));
    sim.set_word(zbsim::RELAY_X, 0, 0x0102);
    EXPECT_EQ(upload_register(), 0);
    // "80\n" and "00,00000,00000,0201\n".
    EXPECT_EQ(up->file_offset, 3u + 20u);
    EXPECT_EQ(up->phase_now_cnt, 1);
    EXPECT_EQ(cancel_sd_plc_register_write(), OK);

    // Download: the record at row 1 and the chosen file open past its
    // type line; the work memory is rebuilt the same way.
    root.write_text(card("SETUP.rg"), "80\n01,00002,00002,3412\n");
    std::snprintf(get_sd_target_filename(), 257, "%s", "SETUP");
    ASSERT_EQ(init_download_register(), 0);
    plc_is(0x50);
    EXPECT_EQ(get_sd_plc_send_buf(), send_buf);
    const PLC_REGISTER_CTRL_INFO* down = get_download_register_ctrl_info();
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->phase, 1);
    EXPECT_EQ(down->phase_signage[0], 'Y');
    EXPECT_EQ(down->phase_condition, PLC_DATA_FIRST);
    EXPECT_GE(down->pcfd, 0);
    set_sd_file_datanum(static_cast<uint16_t>(get_download_register_cnt()));
    EXPECT_EQ(download_register(), 0);  // still row 1: no new row
    EXPECT_EQ(sim.get_word(zbsim::RELAY_Y, 2), 0x1234);

    // A file that cannot be downloaded fails the set-up.
    for (const char* name : {"MISSING", "BAK__000"}) {
        root.write_text(card("BAK__000.rg"), "80\n01,00000,00000,0100\n");
        std::snprintf(get_sd_target_filename(), 257, "%s", name);
        EXPECT_EQ(init_download_register(), -1) << name;
    }
}

}  // namespace

namespace {

// Answers of more than 200 characters come in frames, each further one
// for a continuation request; the lines of one answer go back to the PLC
// as one write in as many frames.
TEST_F(SdPlcRegister, MultiFrameAnswersRoundTrip) {
    limited_plc();
    sim.set_register_frame_chars(200);
    sim.set_word(zbsim::DATA_D, 0, 0xA5A5);
    sim.set_word(zbsim::DATA_D, 255, 0x0102);
    sim.set_word(zbsim::DATA_D, 32764, 0x0304);
    sim.set_word(zbsim::AREA_K, 1000, 0x0506);
    sim.set_word(zbsim::RELAY_R, 255, 0x0708);
    auto continuations = [this] {
        size_t n = 0;
        for (const auto& r : sim.requests()) n += r.find('#') == std::string::npos ? 1 : 0;
        return n;
    };
    const size_t cont_before = continuations();
    ASSERT_EQ(run_upload("MULTI"), 8);
    // 256 words are 1024 characters: frames of 200 x 5 and 24. Row 4: 127
    // whole requests (5 continuations each), then 128 words (512: 2) and
    // 64 words (256: 1); rows 6 and 7: 4 requests of 256 words each.
    const size_t conts = 127 * 5 + 2 + 1 + 8 * 5;
    EXPECT_EQ(continuations() - cont_before, conts);
    auto lines = file_lines("MULTI.rg");
    // Rows 0-3 as before: 74 + 74 + 16 + 4 single lines after the type.
    ASSERT_GT(lines.size(), 169u + 6);
    EXPECT_EQ(lines[168].substr(0, 15), "03,00048,00063,");
    for (size_t i = 0; i < 6; ++i) {
        const std::string& l = lines[169 + i];
        EXPECT_EQ(l.substr(0, 15), "04,00000,00255,") << i;
        EXPECT_EQ(l.size(), i < 5 ? 15u + 200 + 1 : 15u + 24) << i;
        EXPECT_EQ(l.back() == '&', i < 5) << i;
    }
    EXPECT_EQ(lines[169].substr(15, 8), "A5A50000");
    // Word 255 is the last of the 1024 characters: the last four of the
    // sixth line, low byte first.
    EXPECT_EQ(lines[174].substr(lines[174].size() - 4), "0201");
    EXPECT_EQ(lines[175].substr(0, 15), "04,00256,00511,");

    for (auto [a, addr] : {std::pair{zbsim::DATA_D, 0}, {zbsim::DATA_D, 255}, {zbsim::DATA_D, 32764},
                           {zbsim::AREA_K, 1000}, {zbsim::RELAY_R, 255}}) {
        sim.set_word(a, static_cast<uint32_t>(addr), 0);
    }
    const size_t writes_before = requests_of("#W");
    const size_t data_frames_before = continuations();
    EXPECT_EQ(run_download("MULTI"), 5);
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 0), 0xA5A5);
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 255), 0x0102);
    EXPECT_EQ(sim.get_word(zbsim::DATA_D, 32764), 0x0304);
    EXPECT_EQ(sim.get_word(zbsim::AREA_K, 1000), 0x0506);
    EXPECT_EQ(sim.get_word(zbsim::RELAY_R, 255), 0x0708);
    // One command frame per answer, one data frame per continued line.
    EXPECT_EQ(requests_of("#W") - writes_before, 74u + 16 + 4 + 134 + 4 + 4);
    EXPECT_EQ(continuations() - data_frames_before, conts);
    EXPECT_EQ(get_sd_file_datanum(), 0);
}

}  // namespace
