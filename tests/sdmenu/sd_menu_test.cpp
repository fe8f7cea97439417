// The SD-menu screens built so far: the menu's wake-up, the buttons that
// pick an operation category and open the file list or the name input,
// the name-input keyboard steps, the SD menu of the configured PLCs, and
// leaving the menu (in the SD-menu run mode: settings saved, restart).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>
#include <vector>

#include "kernel/diag.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_send.h"
#include "plcif/fake_driver.h"
#include "sdcard/sd_drv.h"
#include "settings/settings_fixture.h"
#include "store/data_file.h"
#include "sysscreens/sd_menu.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/tool_com.h"

namespace {

class SdMenuTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        start_keyboard = 0;
        put_word(182, 0);  // backups on the card
        curr_screen.screen_no = 0xE006;
    }
    bool sd_error_raised() const { return (alarming_error & word_mask_pattern[ERR_CLASS_SD]) != 0; }
};

struct ButtonCase {
    const char* name;
    STATUS (*button)(uchar*);
    WORD category;  // 0xFFFF: not written
    uint16_t screen;
    uint8_t keyboard;
};

TEST_F(SdMenuTest, ButtonsPickTheirCategoryAndOpenTheListOrTheNameInput) {
    const ButtonCase cases[] = {
        {"program from the PLC", plc_sd_sd_menu, 5, 0xE00B, 1},
        {"registers from the PLC", plcregister_sd_sd_menu, 7, 0xE00B, 1},
        {"registers to the PLC", sd_plc_register_sd_menu, 6, 0xE007, 0},
        {"delete backed-up programs", del_backup_plc_program, 8, 0xE007, 0},
        {"delete backed-up registers", del_backup_plc_register, 9, 0xE007, 0},
        {"panel to card", to_sd_sd_menu, 0xFFFF, 0xE00B, 1},
    };
    for (const ButtonCase& c : cases) {
        put_word(59, 0xFFFF);
        start_keyboard = 0;
        err_code_table[ERR_CLASS_SD] = 0x1234;
        alarming_error = word_mask_pattern[ERR_CLASS_SD];
        curr_screen.screen_no = 0xE006;
        ASSERT_EQ(c.button(nullptr), OK) << c.name;
        EXPECT_EQ(word(59), c.category) << c.name;
        EXPECT_EQ(curr_screen.screen_no, c.screen) << c.name;
        EXPECT_EQ(start_keyboard, c.keyboard) << c.name;
        EXPECT_FALSE(sd_error_raised()) << c.name;
    }
}

TEST_F(SdMenuTest, WithoutACardTheCardOperationsRaiseTheSdError) {
    ASSERT_FALSE(is_exist_sd_card());
    for (auto button : {to_qv_sd_menu, del_sd_menu, sd_plc_sd_menu}) {
        alarming_error = 0;
        put_word(59, 0xFFFF);
        curr_screen.screen_no = 0xE006;
        ASSERT_EQ(button(nullptr), OK);
        EXPECT_TRUE(sd_error_raised());
        EXPECT_EQ(curr_screen.screen_no, 0xE006);
        EXPECT_EQ(word(59), 0xFFFF);
    }
    // Programs to the PLC from the panel's backup folder need no card.
    put_word(182, 1);
    alarming_error = 0;
    ASSERT_EQ(sd_plc_sd_menu(nullptr), OK);
    EXPECT_FALSE(sd_error_raised());
    EXPECT_EQ(word(59), 4);
    EXPECT_EQ(curr_screen.screen_no, 0xE007);
}

TEST_F(SdMenuTest, ACopyBetweenCardAndPanelReleasesTheProjectData) {
    free_user_data = FALSE;
    ASSERT_EQ(to_sd_sd_menu(nullptr), OK);
    EXPECT_TRUE(free_user_data);
    // Without a card nothing is released.
    free_user_data = FALSE;
    ASSERT_EQ(to_qv_sd_menu(nullptr), OK);
    EXPECT_FALSE(free_user_data);
    sd_exist_status = SD_STATUS_MOUNTED;
    ASSERT_EQ(to_qv_sd_menu(nullptr), OK);
    sd_exist_status = SD_STATUS_NO_CARD;
    EXPECT_TRUE(free_user_data);
    EXPECT_EQ(curr_screen.screen_no, 0xE007);
    // Loading the project again ends it.
    ASSERT_EQ(start_from(), 0);
    EXPECT_FALSE(free_user_data);
}

// To panel and To card release the project data for the copy; going back
// without copying leaves them as they were (else the PC tool's next file
// write is refused and data logging stands still), whichever way back.
TEST_F(SdMenuTest, GoingBackWithoutCopyingKeepsTheProjectData) {
    const struct {
        const char* name;
        STATUS (*button)(uchar*);
        STATUS (*back)(uchar*);
    } cases[] = {
        {"to card, Back of the name input's way: the SD menu shown again", to_sd_sd_menu, wakeup_sd_menu},
        {"to card, Back of the password screen: the SD menu left", to_sd_sd_menu, escape_sd_menu},
        {"to panel, Back of the list: the SD menu shown again", to_qv_sd_menu, wakeup_sd_menu},
    };
    sd_exist_status = SD_STATUS_MOUNTED;
    for (const auto& c : cases) {
        free_user_data = FALSE;
        curr_screen.screen_no = 0xE006;
        ASSERT_EQ(c.button(nullptr), OK) << c.name;
        ASSERT_TRUE(free_user_data) << c.name;
        ASSERT_EQ(c.back(nullptr), OK) << c.name;
        EXPECT_FALSE(free_user_data) << c.name;
    }
    // A new visit of the system menu after the choice: nothing was copied.
    free_user_data = FALSE;
    ASSERT_EQ(to_qv_sd_menu(nullptr), OK);
    ASSERT_EQ(init_system_menu_sd(), OK);
    EXPECT_FALSE(free_user_data);
    sd_exist_status = SD_STATUS_NO_CARD;
    // A release that is not the menu's own (a firmware update) is not
    // undone by the menu.
    free_user_data = TRUE;
    ASSERT_EQ(wakeup_sd_menu(nullptr), OK);
    ASSERT_EQ(escape_sd_menu(nullptr), OK);
    EXPECT_TRUE(free_user_data);
    free_user_data = FALSE;
}

TEST_F(SdMenuTest, TheMenusWakeUpResetsTheNameAndTheRunningFlag) {
    put_text(80, "old-name-typed!!");
    is_sd_function_running = TRUE;
    is_enable_sysmenu_com = TRUE;
    token_mode = TOKEN_STANDBY;
    machine_config.network_config.link_type = 0x02;
    ASSERT_EQ(wakeup_sd_menu(nullptr), OK);
    EXPECT_EQ(word(58), 1);
    EXPECT_EQ(text(80, 16), std::string(16, ' '));
    EXPECT_FALSE(is_sd_function_running);
    EXPECT_EQ(token_mode, TOKEN_INVALID);
    // Only a multi-panel link stops the system screens' PLC communication.
    EXPECT_TRUE(is_enable_sysmenu_com);
    machine_config.network_config.link_type = 0x01;
    ASSERT_EQ(wakeup_sd_menu(nullptr), OK);
    EXPECT_FALSE(is_enable_sysmenu_com);
    is_enable_sysmenu_com = TRUE;
}

TEST_F(SdMenuTest, TheNameInputProposesAClockNameForThePanelsBackupsAndMarksTheOperationRunning) {
    put_word(182, 1);
    machine_info.systime = DATETIME{9, 5, 8, 31, 1, 24, 3};
    start_keyboard = SD_KEYBOARD_REQUESTED;
    ASSERT_EQ(wakeup_input_filename(nullptr), OK);
    EXPECT_TRUE(bit(176));
    EXPECT_EQ(text(80, 16), "   240131-080509");
    EXPECT_EQ(start_keyboard, SD_KEYBOARD_SHOWN);
    EXPECT_FALSE(is_sd_function_running);
    ASSERT_EQ(wakeup_input_filename(nullptr), OK);
    EXPECT_EQ(start_keyboard, SD_KEYBOARD_DONE);
    EXPECT_TRUE(is_sd_function_running);
    // Backups on the card: no name is proposed.
    put_word(182, 0);
    put_text(80, "                ");
    start_keyboard = SD_KEYBOARD_REQUESTED;
    ASSERT_EQ(wakeup_input_filename(nullptr), OK);
    EXPECT_EQ(text(80, 16), std::string(16, ' '));
}

// The keyboard's last step marks the operation running: from then on the
// PLC sending and the tool port wait; the menu's wake-up frees them.
TEST_F(SdMenuTest, WhileAnOperationRunsPlcSendingAndTheToolPortWait) {
    is_enable_sysmenu_com = TRUE;
    start_keyboard = SD_KEYBOARD_SHOWN;
    ASSERT_EQ(wakeup_input_filename(nullptr), OK);
    ASSERT_TRUE(is_sd_function_running);
    EXPECT_EQ(is_disable_send_plc_setting(), 1);
    EXPECT_EQ(check_tool_com(), -1);
    ASSERT_EQ(wakeup_sd_menu(nullptr), OK);
    EXPECT_EQ(is_disable_send_plc_setting(), 0);
}

TEST_F(SdMenuTest, TheSdMenuOfTheConfiguredPlcs) {
    DriverTableGuard guard;
    const PLC_DRIVER zb = make_fake_driver<0>(PLC_DRV_MODEL_ZB);
    struct Case {
        const PLC_DRIVER* driver;
        uint8_t model;
        uint16_t screen;
    } cases[] = {
        {nullptr, 6, 0xE01A},
        {&zb, 6, 0xE006},
        // QV350 asks only for the driver kind.
        {&zb, 24, PANEL_MODEL == MODEL_QV350 ? uint16_t(0xE006) : uint16_t(0xE01A)},
    };
    for (const Case& c : cases) {
        plc_driver_info[0] = c.driver;
        set_plc_model(c.model);
        put_word(182, 1);
        ASSERT_EQ(sd_memory_card(nullptr), OK);
        EXPECT_EQ(word(182), 0);
        EXPECT_EQ(curr_screen.screen_no, c.screen) << int(c.model);
    }
}

TEST_F(SdMenuTest, LeavingTheMenuGoesBackWhereItCameFrom) {
    machine_info.run_mode = RUNMODE_SYSMENU;
    is_sd_function_running = TRUE;
    curr_screen.screen_no = 0xE014;
    ASSERT_EQ(escape_sd_menu(nullptr), OK);
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        EXPECT_EQ(curr_screen.screen_no, 0xE000);
    } else {
        EXPECT_EQ(curr_screen.screen_no, 0xE032);
    }
    EXPECT_FALSE(is_sd_function_running);
    curr_screen.screen_no = 0xE006;
    ASSERT_EQ(escape_sd_menu(nullptr), OK);
    EXPECT_EQ(curr_screen.screen_no, 0xE000);
}

TEST_F(SdMenuTest, LeavingTheSdMenuRunModeSavesTheSettingsAndRestarts) {
    machine_info.run_mode = RUNMODE_SD_MENU;
    // The restart ends the process: status 0, or the reboot status when
    // the board's records say an update is pending.
    const auto restarted = [](int status) {
        return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == RESTART_REBOOT_STATUS);
    };
    EXPECT_EXIT(escape_sd_menu(nullptr), restarted, "");
}

}  // namespace
