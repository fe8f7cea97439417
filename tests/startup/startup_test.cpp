// panelapp started as a process on a fresh host root: the start-up steps
// come in their order, the main loop runs, and SIGTERM or SIGINT end it.
#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/model.h"
#include "support/programs.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// panelapp runs on a root prepared as mkroot prepares one: every device
// stand-in present with its default state.
class AppRoot : public RootTest {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no process is started on a
    // half-made root. The model record is dereferenced, so PANEL_MODEL must have one.
    void SetUp() override { ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false)); }
};

// `want` appears in `steps` in this order (other steps may lie between).
::testing::AssertionResult in_order(const std::vector<std::string>& steps, const std::vector<std::string>& want) {
    // Index of the name awaited next. One pass is enough: with steps a, x, b and wanted a, b it
    // becomes 1 at a, stays at x and becomes 2 at b. A step uses up at most one name, so a name
    // wanted twice must also appear twice, and an empty list succeeds.
    size_t i = 0;
    for (const auto& s : steps) {
        if (i < want.size() && s == want[i]) ++i;
    }
    if (i == want.size()) return ::testing::AssertionSuccess();
    // Reached only while a name is still awaited, so the index is valid here. It names the first
    // step that did not come after its predecessor.
    return ::testing::AssertionFailure() << "step \"" << want[i] << "\" missing or out of order";
}

// Runs the process once and compares its recorded steps with three separate lists, so a failure
// tells which stage of the start went wrong.
TEST_F(AppRoot, StartsInOrderRunsItsLoopAndStopsOnSigterm) {
    PanelRun run = run_panelapp(root.dir(), SIGTERM);
    // The exit code has a meaning only if the process ended by itself; a process killed by the
    // signal stops the test here.
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // front() and back() below are undefined on an empty list.
    ASSERT_FALSE(run.steps.empty());
    EXPECT_EQ(run.steps.front(), "splash");
    EXPECT_EQ(run.steps.back(), "main_loop");

    // Built in pieces because the position counts: on models with Ethernet the FTP step must lie
    // between the card check and the DIP switch check.
    std::vector<std::string> process = {"splash", "options", "init_signal", "init_mmap", "init_sd_exist_card"};
    if (PANEL_HAS_ETHERNET) process.push_back("ftp_get_config");
    for (const char* s : {"check_dipsw_startup", "setup_plc_drv", "fb_power_flags", "root_task", "init_hardware",
                          "init_system", "start_rtc", "init_system_middleware", "init_qv_canvas", "init_app",
                          "init_modules"})
        process.push_back(s);
    EXPECT_TRUE(in_order(run.steps, process));

    // The module initialisers in their fixed order.
    std::vector<std::string> modules = {
        "init_frame_address", "init_hold_device_value", "init_firmware_update", "init_event", "init_blink_timer",
        "init_trigger_timer", "init_hist_mng", "init_scanning", "init_global_scantable", "init_machine_config",
        "init_change_lang", "init_machine_status", "init_basic_com_bit", "init_basic_com_word", "init_auto_paging",
        "init_menu_modules", "init_security_module", "init_security_timer", "init_security_set_screen",
        "init_plc_file_screen", "init_security_data", "init_own_config_data", "init_screen_data",
        "init_sound_data", "init_sd_sound_file", "init_flow_data", "init_wrdev_data", "init_recipe_data",
        "init_passwd_data", "init_font_data", "init_write_file_from", "init_shipment_data",
        "init_usersetlcd_data", "init_plc_moni_setting_data", "init_variable_file_data", "init_touch",
        "init_sd_sound", "init_sd_copy", "init_sd_copy_firm", "init_sd_plc_autocopy", "init_tool_com",
        "init_write_firmware", "init_plc_monitor_init_app", "init_device_work", "init_read_device",
        "init_read_denbun", "init_write_device", "init_write_denbun", "init_refer_device", "init_plc_driver",
        "get_plc_errcode", "init_plc_send", "init_plc_recv", "init_memcom", "init_plc_com_error",
        "input_data_change_screen", "init_alarmlist_first", "init_linegraph_first", "init_flowdisplay_use",
        "init_keyboard_doc", "init_key_screen", "init_switch_data", "init_screen_message",
        "init_custom_parts_module", "init_redraw_control", "init_startup_screen", "init_change_screen",
        "init_tasktable"};
    // A new step between two of these does not disturb the check, but swapping two listed ones
    // does.
    EXPECT_TRUE(in_order(run.steps, modules));

    // The rest of the application start-up (a first start without drivers).
    std::vector<std::string> app = {"init_tasktable", "init_hmx_device", "load_machine_config", "com_config"};
    // The list starts with init_tasktable, the name that ended the module list, so the two checks
    // join up.
    if (PANEL_HAS_ETHERNET) app.push_back("init_plc_info_table");
    for (const char* s : {"load_data_logging_config", "check_plc_drivers", "init_hold_device", "init_histories",
                          "init_file_data", "init_menu", "set_hardware_config", "start_timers", "clock",
                          "start_screen", "post_event", "root_thread_create"})
        app.push_back(s);
    // Expected after root_thread_create and before the main loop, hence added between the two.
    if (PANEL_HAS_ETHERNET) app.push_back("ftp_flags");
    app.push_back("main_loop");
    EXPECT_TRUE(in_order(run.steps, app));
}

TEST_F(AppRoot, SigintAlsoEndsTheLoopCleanly) {
    // The options also show that -d and -f with a value do not keep the process from starting and
    // reaching its loop.
    PanelRun run = run_panelapp(root.dir(), SIGINT, {"-p", "7", "-d", "x", "-f", "y"});
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.steps.back(), "main_loop");
}
// Picks the driver files out of the steps in the order they were set up: "setup_plc_drv /tmp/a.so"
// gives "/tmp/a.so".
std::vector<std::string> driver_steps(const std::vector<std::string>& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps) {
        // The prefix is 14 characters long including its space. Because of that space the bare
        // step "setup_plc_drv", which carries no file, is left out.
        if (s.rfind("setup_plc_drv ", 0) == 0) out.push_back(s.substr(14));
    }
    return out;
}

// Compares whole steps, so "sio0_port 1" is not found in "sio0_port 10".
bool has_step(const std::vector<std::string>& steps, const std::string& step) {
    for (const auto& s : steps) {
        if (s == step) return true;
    }
    return false;
}

TEST_F(AppRoot, WithoutDriverArgumentsTheDefaultDriverFilesAreLoaded) {
    PanelRun run = run_panelapp(root.dir(), SIGTERM);
    std::vector<std::string> expect = {"/qv/data/system/01-51-00000000"};
    // QV350 loads one default driver, the other models four, numbered 0 to 3.
    if (PANEL_MODEL != MODEL_QV350) {
        for (const char* f : {"/qv/data/system/01-51-00000001", "/qv/data/system/01-51-00000002",
                              "/qv/data/system/01-51-00000003"})
            expect.push_back(f);
    }
    // The whole lists are compared, so an extra file or another order fails as well.
    EXPECT_EQ(driver_steps(run.steps), expect);
    // No -p: chosen from the hardware (the first board variant here); QV350 keeps 2.
    EXPECT_TRUE(has_step(run.steps, PANEL_MODEL == MODEL_QV350 ? "sio0_port 2" : "sio0_port 0"));
}

// None of the default files may be left in the list once a driver file is given.
TEST_F(AppRoot, DriverArgumentsReplaceTheDefaultFiles) {
    PanelRun run = run_panelapp(root.dir(), SIGTERM, {"-p", "7", "/tmp/a.so", "/tmp/b.so"});
    std::vector<std::string> expect = {"/tmp/a.so"};
    // QV350 takes the first file and leaves out the second.
    if (PANEL_MODEL != MODEL_QV350) expect.push_back("/tmp/b.so");
    EXPECT_EQ(driver_steps(run.steps), expect);
    // A port given with -p wins over the choice made without it, on QV350 too.
    EXPECT_TRUE(has_step(run.steps, "sio0_port 7"));
}

TEST_F(AppRoot, PortOptionTakesAnyNumberBase) {
    // Read as a decimal number, the text would end at the x and give port 0 instead of 1.
    PanelRun run = run_panelapp(root.dir(), SIGTERM, {"-p", "0x1"});
    EXPECT_TRUE(has_step(run.steps, "sio0_port 1"));
}
}  // namespace
