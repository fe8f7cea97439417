// The PLC-file screens in-process on the test clock: the select list and
// its SD list model, the name input with its overwrite question, the
// time-outs, and leaving the screens.
#include "kernel/change_screen.h"
#include "parts/alarmlist.h"
#include "scan/scan_table.h"
#include "sdcard/sd_list.h"
#include "sysscreens/sysscreen_func.h"
#include "store/data_address.h"
#include "sysscreens/sysmenu.h"
#include "plcfile_fixture.h"

using namespace plcfiletest;

namespace {

constexpr uint16_t USER_SCREEN = 3;

}  // namespace

class PlcFileScreenTest : public PlcFileTest {
protected:
    void SetUp() override {
        PlcFileTest::SetUp();
        Setting s;
        s.style = STYLE_MANUAL;
        s.rows = rows(1);
        put_setting(2, s);
        start();
        curr_screen.screen_no = USER_SCREEN;
        // The setting's folder: a write job with names chosen on the panel
        // lists it.
        std::filesystem::create_directories(root.path(folder()));
    }
    // The requested screen has been entered.
    void screen_entered() { init_change_screen(); }
    std::string name_field() {
        char text[17] = {};
        get_dev_sysmenu(0xAF, 0, 16, 5, text);
        return text;
    }
    BYTE name_bit() {
        BYTE b = 0;
        get_dev_sysmenu(0x8E, 512, 1, 0, &b);
        return b;
    }
    std::string folder() { return "/mnt/card/qv_recipe/0002/"; }
    std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (int i = 0; const ALARM_DATA_TIME* r = get_sd_list(i); ++i) out.emplace_back(r->date);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(PlcFileScreenTest, TheSelectListHoldsAtMost64CsvNamesThatFitARow) {
    // The SD list model before any load.
    init_sd_filedata();
    EXPECT_EQ(get_sd_list(0), nullptr);
    EXPECT_EQ(get_sd_list_tailidx(), -1);

    for (int i = 0; i < 70; ++i) put_card(folder() + "F" + std::to_string(100 + i) + ".csv", "x");
    request(WRITE, 2, 0);
    ASSERT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_SELECT);
    WORD category = 0;
    get_dev_sysmenu(0xAF, 59, 2, 1, &category);
    EXPECT_EQ(category, 10);
    ASSERT_EQ(load_plc_file_list(), OK);
    EXPECT_EQ(sd_list->list_num, 64);
    EXPECT_EQ(sd_list, get_mmap_address(6)) << "the list lies in the shared work area";
    // Touches stay off until the list screen has been drawn.
    EXPECT_EQ(get_sd_list_tailidx(), -1);
    set_touch_sd_list();
    EXPECT_EQ(get_sd_list_tailidx(), 63);
    EXPECT_EQ(get_sd_list(64), nullptr);
    const ALARM_DATA_TIME* row = get_sd_list(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text_color->red, 0);
    EXPECT_EQ(row->back_color->red, 255);
    init_sd_filedata();
    EXPECT_EQ(get_sd_list(0), nullptr);

    // Names: 20 characters listed, 21 not; a cut at the last '.' longer
    // than a row not; other extensions not; upper-case ".CSV" listed.
    std::filesystem::remove_all(root.path(folder()));
    for (const char* n : {"ABCDEFGHIJKLMNOP.csv", "ABCDEFGHIJKLMNOPQ.csv", ".csvABCDEFGHIJKLMN.x", "note.txt", "UP.CSV",
                          "a.b.csv"})
        put_card(folder() + n, "x");
    ASSERT_EQ(load_plc_file_list(), OK);
    EXPECT_EQ(listed(), (std::vector<std::string>{"ABCDEFGHIJKLMNOP", "UP", "a.b"}));
    set_touch_sd_list();
    set_sd_targetpos(0);
    EXPECT_STREQ(get_sd_target_filename(), reinterpret_cast<const char*>(sd_list->list[0]));
    ASSERT_NE(get_sd_targetname(), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(get_sd_targetname()), get_sd_target_filename());

    // Escape from the select list: back, bits 0 and 4 cleared, job over.
    set_word(CTRL, uint16_t(word(CTRL) | CONTINUE));
    cancel_plc_file_select_screen();
    EXPECT_EQ(curr_screen.screen_no, USER_SCREEN);
    EXPECT_EQ(word(CTRL) & (WRITE | CONTINUE), 0);
    EXPECT_FALSE(is_attached_plcfile_data());

    // Control-device changes are not acted on while the select screen is
    // shown; the next change after it is.
    curr_screen.screen_no = SCRNO_PLC_FILE_SELECT;
    request(READ, 2, 0);
    EXPECT_FALSE(is_attached_plcfile_data());
    EXPECT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_SELECT);
    curr_screen.screen_no = USER_SCREEN;
    set_word(CTRL + 2, 0);
    scan();
    EXPECT_TRUE(is_attached_plcfile_data());
    EXPECT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_INPUT);
}

TEST_F(PlcFileScreenTest, TheTargetNameAndTheStepCount) {
    const char* names[] = {"AB", "CDE"};
    SD_LIST* list = static_cast<SD_LIST*>(get_mmap_address(6));
    init_sd_filedata();
    sd_list = list;
    list->list_num = 2;
    for (int i = 0; i < 2; ++i) {
        std::snprintf(reinterpret_cast<char*>(list->list[i]), SD_LIST_NAME_BYTES, "%s", names[i]);
        list->file_type[i] = uint8_t(10 + i);
    }
    EXPECT_EQ(get_sd_targetname(), nullptr);
    set_sd_targetpos(0);
    EXPECT_STREQ(get_sd_target_filename(), "AB");
    EXPECT_EQ(get_sd_target_filetype(), 10);
    for (auto [category, shown] : {std::pair<WORD, std::string>{4, std::string(14, ' ') + "AB"},
                                   {6, std::string(14, ' ') + "AB"}, {0, "AB"}, {10, "AB"}}) {
        set_dev_sysmenu(0xAF, 59, 2, 1, &category);
        EXPECT_EQ(reinterpret_cast<const char*>(get_sd_targetname()), shown) << category;
    }
    // With touches off a loaded list still draws but takes no touch.
    EXPECT_NE(get_sd_list(1), nullptr);
    EXPECT_EQ(get_sd_list_tailidx(), -1);
    list->list_num = 0;
    set_touch_sd_list();
    EXPECT_EQ(get_sd_list_tailidx(), -1);
    EXPECT_EQ(get_sd_list(0), nullptr);

    set_sd_file_datanum(1);
    EXPECT_EQ(dec_sd_file_datanum(), 0);
    EXPECT_EQ(dec_sd_file_datanum(), 0xFFFF);
    EXPECT_EQ(get_sd_file_datanum(), 0xFFFF);
}

TEST_F(PlcFileScreenTest, AnExistingNameAsksBeforeItIsOverwritten) {
    put_card(folder() + "DATA.csv", "old");
    set_word(ITEM, 42);
    request(READ, 2, 0);
    ASSERT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_INPUT);
    EXPECT_EQ(name_field(), std::string(16, ' '));
    EXPECT_EQ(name_bit(), 1);
    screen_entered();

    // A blank name and a name with a path are refused; the screen stays.
    for (const char* bad : {"                ", "            ../x", "             a/b"}) {
        EXPECT_EQ(ent_input_plc_file_screen(bad), -1) << bad;
        EXPECT_EQ(err_code_table[ERR_CLASS_SD], 0x1005) << bad;
        EXPECT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_INPUT);
    }

    EXPECT_EQ(ent_input_plc_file_screen("            DATA"), 0);
    EXPECT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_OVERWRITE);
    EXPECT_EQ(screen_id_plc_file, SCREEN_PLC_FILE_INPUT);
    screen_entered();
    esc_plc_file_overwrite_screen();
    EXPECT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_INPUT);
    EXPECT_EQ(name_field(), "            DATA");
    EXPECT_EQ(name_bit(), 1);
    screen_entered();

    // Control-device changes wait while the screens are shown.
    set_word(CTRL, uint16_t(word(CTRL) | WRITE));
    scan();
    EXPECT_EQ(word(CTRL) & RECIPE_CTRL_WRITE_END, 0);
    set_word(CTRL, uint16_t(word(CTRL) & ~WRITE));

    // Enter again, then OK: the old file goes and the read starts once the
    // return screen has been entered.
    ASSERT_EQ(ent_input_plc_file_screen("            DATA"), 0);
    screen_entered();
    ASSERT_EQ(ok_plc_file_overwrite_screen(), 0);
    EXPECT_FALSE(card_has(folder() + "DATA.csv"));
    EXPECT_EQ(curr_screen.screen_no, USER_SCREEN);
    EXPECT_EQ(screen_id_plc_file, SCREEN_PLC_FILE_INVALID);
    char chosen[32];
    EXPECT_EQ(get_plc_file_file_name(chosen, sizeof chosen), 0);
    EXPECT_STREQ(chosen, "DATA");
    is_entry_change_plcfile_screen = TRUE;
    check_plcfile_start();
    run_reads();
    EXPECT_EQ(word(CTRL) & RECIPE_CTRL_READ_END, RECIPE_CTRL_READ_END);
    EXPECT_EQ(word(CTRL + 3), 0);
    EXPECT_EQ(card_text(folder() + "DATA.csv"), ";FILE_INFO=0020\nValue\n00042\n");

    // The next read offers the name chosen last.
    clear_request(READ);
    request(READ, 2, 0);
    EXPECT_EQ(name_field(), "            DATA");
    esc_input_plc_file_screen();
    EXPECT_EQ(word(CTRL) & READ, 0);
    EXPECT_FALSE(is_attached_plcfile_data());
}

TEST_F(PlcFileScreenTest, ATimeOutReturnsAndClearsTheRequestTouchingHoldsIt) {
    machine_config.plcfile_config.select_timeout = 3;  // 30 s
    uint64_t t = 2000000;
    at(t);
    set_word(CTRL, CONTINUE);
    request(WRITE, 2, 0);
    ASSERT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_SELECT);
    screen_entered();
    at(t += 29999);
    EXPECT_EQ(check_plc_file_timer(), 0);
    EXPECT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_SELECT);

    // Held while touched; the full time again from the release.
    stop_plc_file_screen_timer();
    at(t += 60000);
    EXPECT_EQ(check_plc_file_timer(), -1);
    start_plc_file_screen_timer(screen_id_plc_file);
    at(t += 29999);
    EXPECT_EQ(check_plc_file_timer(), 0);
    EXPECT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_SELECT);
    at(t += 1);
    EXPECT_EQ(check_plc_file_timer(), 0);
    EXPECT_EQ(curr_screen.screen_no, USER_SCREEN);
    EXPECT_EQ(word(CTRL) & (WRITE | CONTINUE), 0);
    EXPECT_FALSE(is_attached_plcfile_data());
    EXPECT_EQ(screen_id_plc_file, SCREEN_PLC_FILE_INVALID);
    EXPECT_EQ(check_plc_file_timer(), -1);
}

TEST_F(PlcFileScreenTest, AnotherScreenCancelsTheJob) {
    set_word(CTRL, CONTINUE);
    request(WRITE, 2, 0);
    ASSERT_EQ(screen_id_plc_file, SCREEN_PLC_FILE_SELECT);
    // A change to one of the PLC-file screens keeps it.
    curr_screen.screen_no = SCRNO_PLC_FILE_SELECT;
    init_plc_file_screen_use();
    EXPECT_TRUE(is_attached_plcfile_data());
    curr_screen.screen_no = 7;
    init_plc_file_screen_use();
    EXPECT_FALSE(is_attached_plcfile_data());
    EXPECT_EQ(screen_id_plc_file, SCREEN_PLC_FILE_INVALID);
    EXPECT_EQ(word(CTRL) & (WRITE | CONTINUE), 0);
}

TEST_F(PlcFileScreenTest, TheSaveScreenShowsWhileTheReadRunsThenTheScreenBeforeReturns) {
    static BYTE stored_screen[16] = {};
    constexpr uint16_t SAVE_SCREEN = 5;
    machine_config.plcfile_config.save_scr_setting = 1;
    machine_config.plcfile_config.save_screen_no[1] = SAVE_SCREEN;
    ASSERT_EQ(set_screen_address(SAVE_SCREEN, stored_screen), 0);
    set_word(ITEM, 9);
    request(READ, 2, 0);
    ASSERT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_INPUT);
    screen_entered();
    ASSERT_EQ(ent_input_plc_file_screen("             NEW"), 0);
    EXPECT_EQ(curr_screen.screen_no, SAVE_SCREEN);
    EXPECT_TRUE(is_plc_file_save_screen(SAVE_SCREEN));
    EXPECT_FALSE(is_plc_file_trans_screen(SAVE_SCREEN));
    // Nothing is read before the save screen has been entered.
    EXPECT_TRUE(is_start_plcfile_watch);
    EXPECT_FALSE(is_exist_read_recipe());
    screen_entered();
    is_entry_change_plcfile_screen = TRUE;
    check_plcfile_start();
    run_reads();
    EXPECT_EQ(word(CTRL) & READ_END, READ_END);
    EXPECT_EQ(card_text(folder() + "NEW.csv"), ";FILE_INFO=0020\nValue\n00009\n");
    clear_request(READ);
    EXPECT_FALSE(is_attached_plcfile_data());
    EXPECT_EQ(curr_screen.screen_no, USER_SCREEN);
    set_screen_address(SAVE_SCREEN, nullptr);
}

// The select screen's list in the list widget: the file list's wake-up
// loads it over four scan passes (kept active until the last), opens it
// for touches with row 1 selected; a touch on another row and OK (code 74)
// take that file for the job and go back to the screen the list was
// opened over, where the job starts.
TEST_F(PlcFileScreenTest, TheWidgetListsTheFilesAndItsOkTakesTheSelectedOne) {
    for (const char* n : {"LOTA.csv", "LOTB.csv"}) put_card(folder() + n, "x");
    request(WRITE, 2, 0);
    ASSERT_EQ(curr_screen.screen_no, SCRNO_PLC_FILE_SELECT);
    screen_entered();
    const RGB black{0, 0, 0}, white{255, 255, 255};
    init_alarmlist(3, 2, &black, &white, POINT{20, 180}, SIZE{300, 103});
    init_alarmlist_time(1, 0, 7);

    uchar entry[32] = {};
    int passes = 0;
    do {
        entry[SCAN_TBL_ATTR_OFFSET] = 0;
        ASSERT_EQ(wakeup_select_file(entry), OK);
        ++passes;
    } while ((entry[SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE) != 0 && passes < 10);
    EXPECT_EQ(passes, 4);
    EXPECT_EQ(get_sd_list_tailidx(), 1);
    EXPECT_EQ(alarmlist_cursor, 1);

    // Row 2 touched (its name, in the card's order), then OK.
    ASSERT_EQ(alarmlist_select_list(2, 0), 0);
    const std::string second = reinterpret_cast<const char*>(sd_list->list[1]);
    EXPECT_EQ(operate_alarmlist(74), 0);
    char name[32] = {};
    get_plcfile_csv_name(name, sizeof name);
    EXPECT_EQ(std::string(name).rfind(second, 0), 0u) << name;
    EXPECT_EQ(curr_screen.screen_no, USER_SCREEN);
    EXPECT_TRUE(is_start_plcfile_watch);
    EXPECT_EQ(get_prev_plc_file_screen(), 0xFFFF);
}

