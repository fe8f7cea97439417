// Screen data between the panel and the card as the SD menu runs it:
// taking a card folder, the progress maximum, one step per call of the
// copy loop, the result message, the reload after a copy to the panel, and
// the undo of a copy to the card that failed its verification or was
// cancelled (the replaced folder's BAK__ backup takes its name back).
#include "sdcopy/sdcopy_fixture.h"

#include <filesystem>

#include "board/board_devices.h"
#include "firmware/emmc_image.h"
#include "graphics/mark.h"
#include "kernel/change_screen.h"
#include "kernel/mmap.h"
#include "plccom/hold_device.h"
#include "support/held_backup.h"
#include "scan/scan_common.h"
#include "sdcard/sd_operate.h"
#include "scan/scan_bargraph.h"
#include "support/copy_screen_entry.h"
#include "support/internal_areas.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/set_screen.h"
#include "sysscreens/sysmenu.h"

namespace fwtest {
namespace {

class SdCopyMenu : public SdCopy {
protected:
    void SetUp() override {
        SdCopy::SetUp();
        // The device value cache lives in the memory map.
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        exit_mmap();
        ASSERT_EQ(init_mmap(), OK);
        ASSERT_NO_FATAL_FAILURE(register_internal_areas());
        init_change_screen();
        init_system_menu_sd();
        set_backup_location(0);
        custom_rep_num = 0;
        alarming_error = 0;
        set_sd_error_code(0);
    }
    void TearDown() override {
        release_internal_areas();
        exit_mmap();
        is_sd_function_running = FALSE;
        set_sd_error_code(0);
        alarming_error = 0;
        SdCopy::TearDown();
    }
    static WORD word(DWORD addr) { return sysmenu_word(addr); }
    static void put_word(DWORD addr, WORD v) { set_sysmenu_word(addr, v); }
    static PLC_DEVICE message_device() {
#ifndef PLC_IFACE_OLD
        return make_plc_device(0, SYSMENU_DEV_WORDS_F, 300, 0, 0);
#else
        return make_plc_device(0, SYSMENU_DEV_WORDS_F, 300);
#endif
    }
    // The name typed for a copy to the card, an existing folder marked as
    // the file-name screen does.
    void name_card_folder(const char* name) {
        put_word(59, SD_CATEGORY_TO_CARD);
        clear_over_write();
        ASSERT_EQ(init_sd_file_write(name), 0);
        if (is_same_foldername(name)) set_over_write();
    }
    // The copy screen opened: its maximum.
    WORD open_copy_screen() {
        init_sdcopy_screen();
        return get_sd_target_datanum();
    }
    // Steps until the remaining count is 0 or a step fails (between runs
    // before each call with the copy stage); the last answer.
    int run_copy_loop(std::function<void(int)> between = nullptr) {
        int r = SD_COPY_OK;
        bool first = true;
        for (int calls = 0; calls < 5000 && get_sd_file_datanum() > 0; ++calls) {
            if (between) between(get_sd_copy_stage());
            r = copy_sd_file(first ? 1 : 0);
            first = false;
            if (r == SD_COPY_NG) break;
        }
        return r;
    }
    bool card_has(const std::string& path) { return root.exists("/mnt/card/qv_data/" + path); }
};

// 2 user files + 2 drivers + 1: N = 5, each written and verified; the
// firmware file goes in 484 writing steps and one verification step.
constexpr WORD PANEL_FILES = 5;
constexpr WORD FIRMWARE_STEPS = 484;

TEST_F(SdCopyMenu, ACopyToTheCardCountsItsStepsAndOverwritesThroughItsBackup) {
    root.write_text("/mnt/card/qv_data/PROJ/old", "previous copy");
    ASSERT_NO_FATAL_FAILURE(name_card_folder("PROJ"));
    ASSERT_EQ(get_is_over_write(), TRUE);
    EXPECT_EQ(open_copy_screen(), 2 * PANEL_FILES + 1 + FIRMWARE_STEPS + 1);
    EXPECT_EQ(get_sd_file_datanum(), PANEL_FILES);
    ASSERT_EQ(prepare_copy_sd_file(), 0);
    EXPECT_EQ(run_copy_loop(), SD_COPY_OK) << messages.all();
    EXPECT_EQ(get_sd_copy_stage(), 10);
    for (const auto& p : panel_files) {
        const std::string name = p.substr(p.rfind('/') + 1);
        EXPECT_TRUE(card_has("PROJ/" + name)) << name;
    }
    EXPECT_EQ(root.read_file("/mnt/card/qv_data/PROJ/02-00-00000003"), root.read_file(panel_files[1]));
    EXPECT_TRUE(card_has("BAK__000/old"));
    // The overwrite ends with the message that the old copy goes.
    WORD message = 0, sw = 0;
    get_finally_sd_copy(&message, &sw);
    EXPECT_EQ(message, 3);
    EXPECT_EQ(sw, 0);
    set_updated_flag(0);
    complete_copy_sd_file();
    EXPECT_EQ(get_updated_flag(), 0);
}

TEST_F(SdCopyMenu, AVerifyMismatchFailsTheStepAndTheUndoRestoresTheBackup) {
    root.write_text("/mnt/card/qv_data/PROJ/old", "previous copy");
    ASSERT_NO_FATAL_FAILURE(name_card_folder("PROJ"));
    open_copy_screen();
    ASSERT_EQ(prepare_copy_sd_file(), 0);
    const std::string screen = "/mnt/card/qv_data/PROJ/02-00-00000003";
    bool changed = false;
    // Stage 4 writes the firmware file after every data file: one byte of
    // a card copy changes before the verification reads it.
    const int r = run_copy_loop([&](int stage) {
        if (stage == 4 && !changed) {
            Bytes b = root.read_file(screen);
            b[4000] ^= 0xFF;
            root.write_file(screen, b);
            changed = true;
        }
    });
    ASSERT_TRUE(changed);
    EXPECT_EQ(r, SD_COPY_NG);
    EXPECT_TRUE(card_has("BAK__000/old"));
    // The copy screen undoes a failed copy to the card.
    EXPECT_EQ(del_sd_copying(), 0) << messages.all();
    EXPECT_EQ(root.read_file("/mnt/card/qv_data/PROJ/old").size(), 13u);
    EXPECT_FALSE(card_has("PROJ/02-00-00000003"));
    EXPECT_FALSE(card_has("BAK__000"));
}

// The copy screen steps the copy until a stop status: the message part
// draws what is asked of it, a hook runs before each pass with the copy
// stage; the screen's status at the stop.
int run_copy_screen(std::vector<uchar>& screen, uint8_t stop, std::function<void(int)> between = nullptr) {
    for (int i = 0; i < 5000; ++i) {
        if (between) between(get_sd_copy_stage());
        // The bar has drawn its first slice.
        if (get_sd_copy_status() == 2) parcentage = 1;
        if (get_sd_copy_status() == 4 || get_sd_copy_status() == 8) custom_rep_num = uint8_t(sysmenu_word(92));
        const bool again = pass_copy_screen(screen);
        if (get_sd_copy_status() == stop || !again) break;
    }
    return get_sd_copy_status();
}

TEST_F(SdCopyMenu, TheCopyScreenUndoesAFailedVerificationThroughTheBackup) {
    root.write_text("/mnt/card/qv_data/PROJ/old", "previous copy");
    ASSERT_NO_FATAL_FAILURE(name_card_folder("PROJ"));
    std::vector<uchar> screen = copy_screen_entry();
    init_sdcopy_screen();
    const std::string file = "/mnt/card/qv_data/PROJ/02-00-00000003";
    bool changed = false;
    EXPECT_EQ(run_copy_screen(screen, 10,
                              [&](int stage) {
                                  if (stage == 4 && !changed) {
                                      Bytes b = root.read_file(file);
                                      b[4000] ^= 0xFF;
                                      root.write_file(file, b);
                                      changed = true;
                                  }
                              }),
              10);
    ASSERT_TRUE(changed);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(root.read_file("/mnt/card/qv_data/PROJ/old").size(), 13u);
    EXPECT_FALSE(card_has("PROJ/02-00-00000003"));
    EXPECT_FALSE(card_has("BAK__000"));
}

TEST_F(SdCopyMenu, TheCopyScreenFinishesAnOverwriteAndDeletesTheBackup) {
    root.write_text("/mnt/card/qv_data/PROJ/old", "previous copy");
    ASSERT_NO_FATAL_FAILURE(name_card_folder("PROJ"));
    std::vector<uchar> screen = copy_screen_entry();
    init_sdcopy_screen();
    EXPECT_EQ(run_copy_screen(screen, 8), 8) << messages.all();
    // The bar: 496 steps after a first slice of 496 / 50 + 1 = 10.
    EXPECT_EQ(word(91), 506);
    EXPECT_EQ(word(92), 3);
    EXPECT_EQ(word(93), 0);
    EXPECT_TRUE(card_has("BAK__000/old"));
    EXPECT_EQ(run_copy_screen(screen, 7), 7);
    EXPECT_FALSE(card_has("BAK__000"));
    EXPECT_FALSE(card_has("PROJ/old"));
    EXPECT_EQ(root.read_file("/mnt/card/qv_data/PROJ/02-00-00000003"), root.read_file(panel_files[1]));
    EXPECT_EQ(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
}

TEST_F(SdCopyMenu, ACancelShowsItsMessageThenRestoresTheBackup) {
    root.write_text("/mnt/card/qv_data/PROJ/old", "previous copy");
    ASSERT_NO_FATAL_FAILURE(name_card_folder("PROJ"));
    open_copy_screen();
    ASSERT_EQ(prepare_copy_sd_file(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(copy_sd_file(i == 0), SD_COPY_OK);
    ASSERT_TRUE(card_has("BAK__000/old"));
    ASSERT_TRUE(card_has("PROJ/02-04-00000000") || card_has("PROJ/02-00-00000003"));
    const PLC_DEVICE dev = message_device();
    EXPECT_EQ(copy_sd_cancel(&dev), 0);
    EXPECT_EQ(word(300), 4);
    EXPECT_EQ(copy_sd_cancel(&dev), 0) << "waits for the message";
    EXPECT_TRUE(card_has("BAK__000/old"));
    custom_rep_num = 4;
    EXPECT_EQ(copy_sd_cancel(&dev), 1);
    EXPECT_TRUE(card_has("PROJ/old"));
    EXPECT_FALSE(card_has("PROJ/02-04-00000000"));
    EXPECT_FALSE(card_has("BAK__000"));
}

TEST_F(SdCopyMenu, AnUndoBeforeTheBackupWasMadeKeepsTheOldFolder) {
    // An earlier overwrite has left its backup name behind.
    root.write_text("/mnt/card/qv_data/EARLIER/old", "earlier copy");
    ASSERT_NO_FATAL_FAILURE(name_card_folder("EARLIER"));
    open_copy_screen();
    ASSERT_EQ(run_copy_loop(), SD_COPY_OK);
    ASSERT_STREQ(get_rename_folder(), "BAK__000");
    ASSERT_EQ(remove_folder(get_rename_folder()), 0);

    root.write_text("/mnt/card/qv_data/PROJ/old", "previous copy");
    ASSERT_NO_FATAL_FAILURE(name_card_folder("PROJ"));
    // Nothing has been moved aside yet: the folder is still the old copy.
    EXPECT_EQ(del_sd_copying(), 0);
    EXPECT_TRUE(card_has("PROJ/old"));
}

TEST_F(SdCopyMenu, AFailedCopyToANewFolderLeavesNoFolder) {
    ASSERT_NO_FATAL_FAILURE(name_card_folder("NEW"));
    ASSERT_EQ(get_is_over_write(), FALSE);
    open_copy_screen();
    ASSERT_EQ(prepare_copy_sd_file(), 0);
    ASSERT_EQ(copy_sd_file(1), SD_COPY_OK);
    ASSERT_TRUE(card_has("NEW"));
    EXPECT_EQ(del_sd_copying(), 0);
    EXPECT_FALSE(card_has("NEW"));
    WORD message = 0, sw = 0;
    get_finally_sd_copy(&message, &sw);
    EXPECT_EQ(message, 1);
    EXPECT_EQ(sw, 1);
}

TEST_F(SdCopyMenu, AFolderTakenFromTheListIsCopiedToThePanelAndReloaded) {
    ASSERT_NO_FATAL_FAILURE(name_card_folder("CARD"));
    open_copy_screen();
    ASSERT_EQ(run_copy_loop(), SD_COPY_OK) << messages.all();
    std::map<std::string, Bytes> before;
    for (const auto& p : panel_files) {
        before[p] = root.read_file(p);
        root.write_file(p, pattern(10, 0x77));
    }
    init_sd_copy();

    put_word(59, SD_CATEGORY_TO_PANEL);
    ASSERT_EQ(load_sd_src_list(), 0);
    ASSERT_EQ(sd_list->list_num, 1);
    set_sd_targetpos(0);
    // The folder's firmware is the running one: copied without it.
    ASSERT_EQ(copy_select_file(), TOUCH_COPY_OK) << messages.all();
    EXPECT_EQ(word(57), SD_CHOICE_NO_FIRM);
    EXPECT_EQ(word(58), 1);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_CONFIRM);
    const PLC_DEVICE dev = message_device();
    EXPECT_EQ(ok_sd_operate(&dev), 1);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_COPYING);
    EXPECT_EQ(is_sd_function_running, TRUE);
    // Four data files, the driver files and the firmware file.
    EXPECT_EQ(open_copy_screen(), 5);
    ASSERT_EQ(prepare_copy_sd_file(), 0);
    const POINT manual = PANEL_MODEL == MODEL_QV310   ? POINT{256, 32}
                         : PANEL_MODEL == MODEL_QV350 ? POINT{395, 372}
                                                      : POINT{320, 46};
    if (!is_vertical()) {
        EXPECT_EQ(wait_icon_pos.x, manual.x);
        EXPECT_EQ(wait_icon_pos.y, manual.y);
    }
    // Nothing is erased before the first step has checked the folder.
    EXPECT_EQ(root.read_file(panel_files[0]).size(), 10u);
    EXPECT_EQ(run_copy_loop(), SD_COPY_OK) << messages.all();
    for (const auto& p : panel_files) EXPECT_EQ(root.read_file(p), before[p]) << p;
    WORD message = 0, sw = 0;
    get_finally_sd_copy(&message, &sw);
    EXPECT_EQ(message, 1);
    EXPECT_EQ(sw, 1);
    set_updated_flag(0);
    complete_copy_sd_file();
    EXPECT_EQ(get_updated_flag(), 1);
}

// A card-to-panel copy from the SD menu that ends before its switch (the
// card pulled, a folder the checks refuse, the operator's cancel) and is
// closed, or is cut by a power loss half-way (never closed), keeps the old
// project and what backup memory holds for it, byte for byte, through the
// next start. One that switches has the next start clear it, as after a
// new project.
TEST_F(SdCopyMenu, AClosedCopyThatKeptTheOldProjectKeepsItsHeldData) {
    enum class End { pulled, refused, cancelled, power_lost, switched };
    const struct {
        const char* what;
        End end;
    } cases[] = {{"card pulled", End::pulled}, {"folder refused", End::refused}, {"cancelled", End::cancelled},
                 {"power lost", End::power_lost}, {"switched", End::switched}};
    const PLC_DEVICE dev = message_device();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(board_card_insert());
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
        init_sd_file();
        init_sd_copy();
        std::filesystem::remove_all(root.path("/mnt/card/qv_data/NEW"));
        card_folder("NEW", model::zef_code);
        root.write_file("/mnt/card/qv_data/NEW/02-00-00000001", data_file(2, 0x00, 1, 3000, 0, 0x44));
        root.write_file("/mnt/card/qv_data/NEW/02-00-00000002", data_file(2, 0x00, 2, 3000, 0, 0x45));
        // A screen file whose head names another number: refused.
        if (c.end == End::refused)
            root.write_file("/mnt/card/qv_data/NEW/02-00-00000009", data_file(2, 0x00, 3, 3000, 0, 0x46));
        const std::map<std::string, Bytes> old_files = [&] {
            std::map<std::string, Bytes> m;
            for (const auto& p : panel_files) m[p] = root.read_file(p);
            return m;
        }();
        // Backup memory as a panel that has run keeps it.
        Bytes mram = root.read_file("/dev/mtd0");
        ASSERT_GE(mram.size(), size_t(MRAM_HISTORY_POS + MRAM_HISTORY_SIZE));
        put_held_backup_pattern(mram);
        ASSERT_EQ(write_internal_device(mram.data() + MRAM_DEVICE_VALUE_POS, 0, MRAM_DEVICE_VALUE_SIZE), OK);
        ASSERT_EQ(write_plc_hold_device(mram.data() + MRAM_HOLD_DEVICE_POS, 0, MRAM_HOLD_DEVICE_SIZE), OK);
        ASSERT_EQ(write_history_area(mram.data() + MRAM_HISTORY_POS, 0, MRAM_HISTORY_SIZE), OK);
        ASSERT_EQ(write_first_startup(FIRST_STARTUP_DONE), OK);

        put_word(59, SD_CATEGORY_TO_PANEL);
        ASSERT_EQ(set_sd_read_folder("NEW"), 0);
        open_copy_screen();
        ASSERT_EQ(prepare_copy_sd_file(), 0);
        switch (c.end) {
            case End::pulled:
                ASSERT_EQ(copy_sd_file(1), SD_COPY_OK) << messages.all();
                ASSERT_TRUE(board_card_remove());
                sd_exist_status = SD_STATUS_NO_CARD;
                EXPECT_EQ(copy_sd_file(0), SD_COPY_NG);
                break;
            case End::refused: EXPECT_EQ(copy_sd_file(1), SD_COPY_NG); break;
            case End::cancelled:
                ASSERT_EQ(copy_sd_file(1), SD_COPY_OK) << messages.all();
                EXPECT_EQ(copy_sd_cancel(&dev), 1);
                break;
            case End::power_lost:
                ASSERT_EQ(copy_sd_file(1), SD_COPY_OK) << messages.all();
                ASSERT_NE(copy_sd_file(0), SD_COPY_NG) << messages.all();
                break;
            case End::switched: ASSERT_EQ(run_copy_loop(), SD_COPY_OK) << messages.all(); break;
        }
        // The copy screen's Close (none after a power loss: the panel
        // starts again).
        if (c.end != End::power_lost) {
            init_sdcopy_screen();
            init_sd_copy();
            set_updated_flag(0);
            complete_copy_sd_file();
            set_updated_flag(0);
        }
        if (c.end == End::switched) {
            EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000001"), root.read_file("/mnt/card/qv_data/NEW/02-00-00000001"));
        } else {
            for (const auto& [p, bytes] : old_files) EXPECT_EQ(root.read_file(p), bytes) << p;
        }
        // The next start reads backup memory and clears it when asked to:
        // the value and history areas, then the held words.
        exit_mmap();
        ASSERT_EQ(init_mmap(), OK);
        if (is_first_power_on() && is_first_startup_read()) init_hold_device_value();
        const Bytes after = root.read_file("/dev/mtd0");
        if (c.end == End::switched) {
            EXPECT_EQ(held_backup_not_zero(after), 0u);
        } else {
            EXPECT_EQ(held_backup_changed(after), 0u);
        }
        ASSERT_NO_FATAL_FAILURE(register_internal_areas());
        // Back to the old project for the next case.
        for (const auto& [p, bytes] : old_files) root.write_file(p, bytes);
        for (const char* extra : {"/qv/data/user/02-00-00000001", "/qv/data/user/02-00-00000002"})
            std::filesystem::remove(root.path(extra));
    }
}

TEST_F(SdCopyMenu, AFolderFirmwareChoosesTheNextScreen) {
    const uint16_t running = get_firm_version();
    const uint16_t hw = static_cast<uint16_t>(own_hw_code() | model::zef_code);
    // Other hardware: QV350 compares the hardware version in the high byte,
    // the others the model code in the low byte.
    const uint16_t other_hw = PANEL_MODEL == MODEL_QV350 ? uint16_t(hw ^ 0x4000)
                                                         : uint16_t((hw & 0xFF00) | uint8_t(model::zef_code + 1));
    struct Case {
        uint16_t version, hw;
        uint16_t screen;
    } cases[] = {
        {uint16_t(running + 1), hw, SD_SCREEN_CONFIRM},
        {uint16_t(running - 1), hw, SD_SCREEN_FIRM_OLDER},
        {uint16_t(running + 1), other_hw, SD_SCREEN_FIRM_UNSUITED},
    };
    for (const Case& c : cases) EXPECT_EQ(get_next_copy_screennum(c.version, c.hw), c.screen) << c.version;

    card_folder("FW", model::zef_code);
    root.write_file("/mnt/card/qv_data/FW/00-50-00000000", build_file(new_images(), uint16_t(running - 1), hw));
    put_word(59, SD_CATEGORY_TO_PANEL);
    ASSERT_EQ(load_sd_src_list(), 0);
    set_sd_targetpos(0);
    ASSERT_EQ(copy_select_file(), TOUCH_COPY_OK);
    EXPECT_EQ(word(57), SD_CHOICE_WITH_FIRM);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_FIRM_OLDER);
    EXPECT_EQ(is_firmware_update(), TRUE);
    // The firmware's step is counted beside the folder's two entries.
    EXPECT_EQ(open_copy_screen(), 3);
    EXPECT_EQ(get_sd_file_datanum(), 2);
    // Declining the older firmware copies without it.
    cancel_firm_copy();
    EXPECT_EQ(word(57), SD_CHOICE_NO_FIRM);
    EXPECT_EQ(is_firmware_update(), FALSE);
    const PLC_DEVICE dev = message_device();
    EXPECT_EQ(ok_sd_operate(&dev), 1);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_COPYING);
    // With the firmware chosen the OK goes to the update first.
    put_word(57, SD_CHOICE_WITH_FIRM);
    EXPECT_EQ(ok_sd_operate(&dev), 1);
    EXPECT_EQ(curr_screen.screen_no, SD_SCREEN_FIRM_UPDATE);
}

TEST_F(SdCopyMenu, AnUnreadableFolderFirmwareRefusesTheRow) {
    card_folder("BAD", model::zef_code);
    root.write_text("/mnt/card/qv_data/BAD/00-50-00000000", "short");
    put_word(59, SD_CATEGORY_TO_PANEL);
    ASSERT_EQ(load_sd_src_list(), 0);
    set_sd_targetpos(0);
    curr_screen.screen_no = 0xE007;
    EXPECT_EQ(copy_select_file(), TOUCH_COPY_NG);
    EXPECT_EQ(get_sd_error_code(), SD_ERR_READ);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(curr_screen.screen_no, 0xE007);
    EXPECT_EQ(get_sd_cwd(), std::string(SD_QVDATA_FOLDER));
}

}  // namespace
}  // namespace fwtest
