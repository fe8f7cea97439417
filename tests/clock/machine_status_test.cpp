/*
 * Runs the panel's status step, watch_machine_status(), one pass at a time and checks which
 * services it calls, in what order, and which globals it changes. A test sets the configuration,
 * run mode and scripted answers, calls step(), and compares the returned trace or the recorded
 * writes. The code under test keeps its state in globals, so the fixture puts these back before
 * each test. On Ethernet models a second mapping of the shared record plays the network-setting
 * daemon. The FTP lock-out tests call check_timers() directly and move the timer count by hand.
 */
#include "clock_fixture.h"
#include "fakes.h"

#include "board/board_gpio.h"
#include "firmware/emmc_record.h"
#include "firmware/ftp_config.h"
#include "firmware/netsetd_share.h"
#include "graphics/canvas.h"
#include "graphics/screen_message.h"
#include "kernel/model.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "plccom/link_ctrl.h"
#include "drivers/plc_driver.h"
#include "plcutil/plcutil.h"
#include "sdcard/sd_drv.h"
#include "store/machine_status.h"

#include <cerrno>
#include <filesystem>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using Trace = std::vector<std::string>;

class MachineStatus : public ClockTest {
protected:
    // The order matters: the base set-up creates the clock that hold_rtc() sets, and the fakes are
    // reset before init_machine_status() so that it finds no card inserted. Tests that need a card
    // at power-on set sd_card and call init_machine_status() again.
    void SetUp() override {
        ClockTest::SetUp();
        reset_fakes();
        hold_rtc(2014, 1, 15, 10, 0, 0);
        // Clears the flags as well, so the low-battery warning is off unless a test sets bit 0x02.
        std::memset(&machine_config.various_config, 0, sizeof machine_config.various_config);
        machine_config.clock_config.refer.setting = 1;
        machine_config.sd_config.conn_mode = 0;
        machine_config.network_config.link_type = 0;
        machine_config.sysmenu_lang_config.default_lang_no = 0;
#if PANEL_HAS_ETHERNET
        machine_config.ether_setting_enable.enabled = 0;
        for (auto& m : machine_config.plc_model_config) m = {255, 0};
        // The shared record is a file in this directory of the test root, so the directory has to
        // exist before the record is made.
        std::filesystem::create_directories(root.path("/dev/shm"));
        QV_NETSETD_SHARE_DATA start{0, 0, 0, 92, 0, 0, 0};
        make_netsetd_share_data(&start);
#endif
        is_initialized_sd = FALSE;
        is_show_screen_message = FALSE;
        // A card is not started while this is 0. Setting it to 1 lets the SD card tests begin with
        // their first pass.
        lcdwork_draw_1st = 1;
        is_to_own_token = FALSE;
        touch_occupied = FALSE;
        link_occupied = -1;
        std::memset(link_ctrl_value, 0, sizeof link_ctrl_value);
        plc_str_sending = 0;
        err_code_table[7] = err_code_table[14] = 0;
        alarming_error = 0;
        init_machine_status();
        // Run mode, menu permission and screen are set after init_machine_status(), so the test
        // starts from these values whatever the initialisation leaves in them.
        machine_info.run_mode = RUNMODE_REGULAR;
        machine_info.enable_sysmenu = 0;
        curr_screen.screen_no = 1;
        // A fixed starting count in milliseconds; time moves for the panel's timers only when a
        // test stores a new value.
        app_timer_cnt.store(1000);
    }
    void TearDown() override {
#if PANEL_HAS_ETHERNET
        // The daemon's mapping exists only if the test raised a notice. The panel's own mapping is
        // released too, and its pointer cleared so that nothing uses the old address.
        if (daemon != nullptr) munmap(daemon, 4096);
        if (pShareData != nullptr) munmap(pShareData, 4096);
        pShareData = nullptr;
        // A test may have pointed this at a local variable, which is gone by now.
        pFtpShareData = nullptr;
#endif
        curr_screen.screen_no = 0;
        machine_info.run_mode = RUNMODE_INITIAL;
    }
    // Runs one pass and returns a copy of its trace, which a later pass does not change. Only the
    // trace is cleared: scripted answers, recorded writes and the globals carry over, so a test
    // can follow the panel across several passes.
    Trace step() {
        fakes.trace.clear();
        watch_machine_status();
        return fakes.trace;
    }
#if PANEL_HAS_ETHERNET
    // Raises a notice bit as the network-setting daemon does, through its
    // own mapping of the shared record.
    void daemon_notice(uint32_t bits) {
        // Mapped at the first notice of a test and reused for later ones. MAP_SHARED makes the
        // bits visible through the panel's mapping of the same file, and needs a descriptor open
        // for writing too.
        if (daemon == nullptr) {
            int fd = open(root.path("/dev/shm/sharedata.dat").c_str(), O_RDWR);
            ASSERT_GE(fd, 0);
            void* m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            // The mapping stays valid after the descriptor is closed.
            close(fd);
            ASSERT_NE(m, MAP_FAILED);
            daemon = static_cast<QV_NETSETD_SHARE_DATA*>(m);
        }
        // OR-ed in, so a notice that has not been taken yet is kept.
        daemon->ipchg_flag |= bits;
    }
    // One value per line: DHCP flag, address, mask, gateway, port, then the six bytes of the MAC
    // address in hexadecimal. The expected values in the notice tests are derived from this text.
    void write_setting_file() {
        root.write_text("/dev/shm/ipsetting.dat",
                        "0\n172.16.5.20\n255.255.0.0\n172.16.0.1\n9100\n00\n1A\nC1\n02\n03\n04\n");
    }
    // Null until daemon_notice() has run, so a test must raise a notice before it reads the record
    // through this pointer.
    QV_NETSETD_SHARE_DATA* daemon = nullptr;
#endif
};

// Searches a trace that step() returned, while traced() searches the one being recorded now. Both
// want the full entry with its arguments.
bool contains(const Trace& t, const std::string& e) { return std::find(t.begin(), t.end(), e) != t.end(); }

// ---- order of the step ------------------------------------------------------------------

TEST_F(MachineStatus, StepsRunInOrder) {
    // Everything the step can do in a regular pass: low-battery warning,
    // a MAC notice, a pop-up shown, a card inserted after start-up whose
    // automatic-download check runs, and a completed gesture.
    machine_config.various_config.flags = 0x02;
    ASSERT_TRUE(board_rtc_set_battery_down(true));
    ASSERT_TRUE(is_rtc_down());
#if PANEL_HAS_ETHERNET
    write_setting_file();
    daemon_notice(NETSETD_MAC_CHANGED);
#endif
    is_show_screen_message = TRUE;
    fakes.sd_card = true;
    fakes.automatic_download_answer = 0;
    machine_info.enable_sysmenu = 1;
    fakes.menu_gesture = true;

    // The whole trace is compared, so an added, missing or moved call fails the test. A new call
    // in the step has to be entered here at its place.
    Trace want = {"check_dipsw", "set_systime_from_rtc", "set_low_battery_(0)"};
#if PANEL_HAS_ETHERNET
    want.insert(want.end(), {"IsNotifyIpChange", "IsNotifyMacChange", "emmc_macaddr_set"});
#endif
    // check_screen_msg_timer is in the list because a pop-up is shown, and clear_various_error(8)
    // because the download check answered 0. The fixture's conn_mode of 0 keeps the SD menu shut,
    // so the pass reaches the gesture.
    want.insert(want.end(), {"check_backlight_timer", "check_security_timer", "check_plc_file_timer",
                             "check_screen_msg_timer", "check_1s_timer", "init_sd_drive",
                             "check_insert_sd_card_flag(0)", "automatic_download", "clear_various_error(8)",
                             "is_input_menu_command", "beep_x3", "wait_beep_off"});
#if PANEL_HAS_ETHERNET
    want.push_back("ftp_set_transfer_prohibited_flag");
#endif
    want.push_back("set_change_menu(101,0xE0FF)");
    EXPECT_EQ(step(), want);
}

TEST_F(MachineStatus, QuietPass) {
    // The baseline without card, pop-up, notice or menu permission. The weekday expected below is
    // 3, counted from Sunday as 0, as 15 January 2014 was a Wednesday; hold_rtc() passes no
    // weekday of its own.
    EXPECT_EQ(step(), (Trace{"check_dipsw", "set_systime_from_rtc",
#if PANEL_HAS_ETHERNET
                             "IsNotifyIpChange", "IsNotifyMacChange",
#endif
                             "check_backlight_timer", "check_security_timer", "check_plc_file_timer",
                             "check_1s_timer", "check_insert_sd_card_flag(0)"}));
    // The clock was read into the system time.
    EXPECT_TRUE(dt_eq(machine_info.systime, make_dt(2014, 1, 15, 10, 0, 0, 3)));
}

TEST_F(MachineStatus, LowBatteryIconOnlyWhenConfigured) {
    ASSERT_TRUE(board_rtc_set_battery_down(true));
    ASSERT_TRUE(is_rtc_down());
    // The battery is down in both passes; only the configuration bit differs between them.
    EXPECT_FALSE(contains(step(), "set_low_battery_(0)"));
    machine_config.various_config.flags = 0x02;
    EXPECT_TRUE(contains(step(), "set_low_battery_(0)"));
}

// Card, download answer and gesture are all made ready, so that their absence from the trace is
// due to the run mode alone.
TEST_F(MachineStatus, MenuRunModesOnlyKeepTheClockDevicesUpToDate) {
    fakes.sd_card = true;
    fakes.automatic_download_answer = 0;
    machine_info.enable_sysmenu = 1;
    fakes.menu_gesture = true;
    for (RUN_MODE mode : {RUNMODE_SYSMENU, RUNMODE_SD_MENU, RUNMODE_SET_ENV, RUNMODE_SET_SHUKKA}) {
        machine_info.run_mode = mode;
        // The clock is held still, so the devices would have nothing new to receive after the
        // first mode. Forgetting the last values makes the next pass write them all again.
        init_last_clock_values();
        fakes.menu_writes.clear();
        Trace t = step();
        EXPECT_FALSE(contains(t, "check_insert_sd_card_flag(0)")) << mode;
        EXPECT_FALSE(contains(t, "automatic_download")) << mode;
        EXPECT_FALSE(contains(t, "is_input_menu_command")) << mode;
        EXPECT_EQ(fakes.menu_writes.size(), 7u) << mode; // every clock device written once
    }
    for (RUN_MODE mode : {RUNMODE_CLEAR_MEMORY, RUNMODE_TRANSFER}) {
        machine_info.run_mode = mode;
        init_last_clock_values();
        fakes.menu_writes.clear();
        Trace t = step();
        EXPECT_FALSE(contains(t, "check_insert_sd_card_flag(0)")) << mode;
        EXPECT_FALSE(contains(t, "is_input_menu_command")) << mode;
        // In these two modes not even the clock devices are written, although their last values
        // have just been forgotten.
        EXPECT_TRUE(fakes.menu_writes.empty()) << mode;
    }
}

TEST_F(MachineStatus, SystemTimeChange) {
    watch_machine_status();
    // The first pass takes the system time from the zeroed value to 2014, which counts as a
    // change. Asking takes the answer away, so the second call says no until a pass reads a
    // different time.
    EXPECT_TRUE(is_changed_systime());
    EXPECT_FALSE(is_changed_systime());
    watch_machine_status();
    EXPECT_FALSE(is_changed_systime());
    // One second is enough: the next pass reports a change again, once.
    hold_rtc(2014, 1, 15, 10, 0, 1);
    watch_machine_status();
    EXPECT_TRUE(is_changed_systime());
    EXPECT_FALSE(is_changed_systime());
}

// ---- network-setting notices ------------------------------------------------------------

#if PANEL_HAS_ETHERNET
TEST_F(MachineStatus, IpChangeIntoTheConfigurationRewritesAndRestarts) {
    // This setting picks where a new address is stored: 1 for the machine configuration, 0 for the
    // eMMC record.
    machine_config.ether_setting_enable.enabled = 1;
    write_setting_file();
    daemon_notice(NETSETD_IP_CHANGED);
    Trace t = step();
    // The trace ends with restart(0). The timers and the SD card check are not reached in this
    // pass, even though the fake restart returns.
    EXPECT_EQ(t, (Trace{"check_dipsw", "set_systime_from_rtc", "IsNotifyIpChange", "rewrite_machine_config",
                        "refresh_machine_config(0)", "restart(0)"}));
    const PORT_PARAM_ETHER& e = machine_config.com_config.ether_port;
    EXPECT_EQ(e.ipv4_dhcp, 0);
    EXPECT_EQ(e.ipv4_addr, 0xAC100514u);
    EXPECT_EQ(e.ipv4_mask, 0xFFFF0000u);
    EXPECT_EQ(e.ipv4_gw, 0xAC100001u);
    EXPECT_EQ(e.ipv4_port, 9100);
    // Cleared through the panel's mapping and read back through the daemon's, so the same notice
    // does not cause a second restart.
    EXPECT_EQ(daemon->ipchg_flag & NETSETD_IP_CHANGED, 0u); // taken
    EXPECT_FALSE(traced("Update_EMMC_IPAddress"));
}

TEST_F(MachineStatus, IpChangeIntoTheEmmcRecordRestarts) {
    machine_config.ether_setting_enable.enabled = 0;
    write_setting_file();
    daemon_notice(NETSETD_IP_CHANGED);
    Trace t = step();
    // Neither configuration call appears on this path: the address goes straight to the eMMC
    // record and the restart follows.
    EXPECT_EQ(t, (Trace{"check_dipsw", "set_systime_from_rtc", "IsNotifyIpChange", "Update_EMMC_IPAddress",
                        "restart(0)"}));
    // DHCP byte, then address, mask, gateway and port least significant
    // byte first.
    EXPECT_EQ(fakes.emmc_ipv4, (std::vector<uint8_t>{0, 20, 5, 16, 172, 0, 0, 255, 255, 1, 0, 16, 172, 0x8C, 0x23}));
    EXPECT_FALSE(traced("rewrite_machine_config"));
}

TEST_F(MachineStatus, IpChangeThatCannotBeStoredIsReportedWithoutRestart) {
    // The first two cases let the store itself fail, one for each destination. The last two take
    // the setting file away, which gives the same message whichever destination is configured.
    struct Case {
        uint16_t enabled;
        bool file;
        int rewrite, update;
        const char* message;
    } cases[] = {
        {1, true, -1, 0, "IP setting change: rewrite_machine_config failed\n"},
        {0, true, 0, -1, "IP setting change: Update_EMMC_IPAddress failed\n"},
        {1, false, 0, 0, "IP setting change: /dev/shm/ipsetting.dat cannot be read\n"},
        {0, false, 0, 0, "IP setting change: /dev/shm/ipsetting.dat cannot be read\n"},
    };
    for (const Case& c : cases) {
        machine_config.ether_setting_enable.enabled = c.enabled;
        // Removed first, so that a case without a file does not find the one written for the case
        // before.
        std::filesystem::remove(root.path("/dev/shm/ipsetting.dat"));
        if (c.file) write_setting_file();
        fakes.rewrite_result = c.rewrite;
        fakes.update_emmc_result = c.update;
        // Each case has to raise the error anew; a code or class bit left by the previous one
        // would hide a missing report.
        err_code_table[7] = 0;
        alarming_error = 0;
        daemon_notice(NETSETD_IP_CHANGED);
        testing::internal::CaptureStdout();
        Trace t = step();
        // Compared as a whole, so any other output during the pass fails the case too.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_FALSE(contains(t, "restart(0)")) << c.message;
        EXPECT_FALSE(contains(t, "refresh_machine_config(0)")) << c.message;
        // Shown in the error box as a data-store write error, and the panel
        // runs on with the rest of the step.
        EXPECT_TRUE(contains(t, "put_various_error")) << c.message;
        EXPECT_EQ(fakes.shown_class7, 0x10A0) << c.message;
        // Class 7 shows as bit 0x0100, which is 0x8000 shifted right by the class number. It is
        // still set when the step ends, unlike the bit for a busy FTP transfer.
        EXPECT_NE(alarming_error & 0x0100, 0) << c.message;
        EXPECT_TRUE(contains(t, "check_1s_timer")) << c.message;
        // The notice is taken even though storing failed, so the error is not raised again on the
        // next pass.
        EXPECT_EQ(daemon->ipchg_flag & NETSETD_IP_CHANGED, 0u);
    }
}

TEST_F(MachineStatus, MacChangeGoesToTheEmmcRecord) {
    write_setting_file();
    daemon_notice(NETSETD_MAC_CHANGED);
    Trace t = step();
    EXPECT_TRUE(contains(t, "emmc_macaddr_set"));
    // Each line of the file is read as hexadecimal: the text 1A becomes the byte 0x1A.
    EXPECT_EQ(fakes.mac, (std::vector<uint8_t>{0x00, 0x1A, 0xC1, 0x02, 0x03, 0x04}));
    EXPECT_EQ(daemon->ipchg_flag, 0u);
    // Unlike a new IP address, a new MAC address is stored without restarting the panel.
    EXPECT_FALSE(contains(t, "restart(0)"));
    EXPECT_FALSE(contains(step(), "emmc_macaddr_set")); // once
}

TEST_F(MachineStatus, MacChangeWithoutAnAddressInTheFileStoresNothing) {
    // The second file is readable but stops after the port, its fifth line. The two messages keep
    // a missing file apart from one without a MAC address.
    struct Case {
        const char* file;  // nullptr: no setting file
        const char* message;
    } cases[] = {
        {nullptr, "MAC change: /dev/shm/ipsetting.dat cannot be read\n"},
        {"0\n192.168.1.10\n255.255.255.0\n192.168.1.1\n9094\n",
         "MAC change: /dev/shm/ipsetting.dat holds no address\n"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(root.path("/dev/shm/ipsetting.dat"));
        if (c.file != nullptr) root.write_text("/dev/shm/ipsetting.dat", c.file);
        daemon_notice(NETSETD_MAC_CHANGED);
        testing::internal::CaptureStdout();
        Trace t = step();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_FALSE(contains(t, "emmc_macaddr_set")) << c.message;
        EXPECT_EQ(daemon->ipchg_flag, 0u) << c.message;  // the notice is dropped, not retried every pass
    }
}
#endif

// ---- SD card ----------------------------------------------------------------------------

TEST_F(MachineStatus, CardPresentAtStartOpensNoSdMenu) {
    fakes.sd_card = true;
    // Called again because the fixture's call ran without a card; this one finds the card in place
    // and makes it count as present since power-on. The run mode is set once more afterwards.
    init_machine_status();
    machine_info.run_mode = RUNMODE_REGULAR;
    machine_config.sd_config.conn_mode = 1;
    // With this answer ready, a wrong call of automatic_download would go on to clear class 8,
    // which the loop would notice.
    fakes.automatic_download_answer = 0;
    // More than one pass, since after an insertion the SD menu opens only on the pass that follows
    // the download check.
    for (int pass = 0; pass < 3; ++pass) {
        Trace t = step();
        EXPECT_FALSE(contains(t, "automatic_download"));
        // Only its automatic download is looked at, as after an insertion;
        // a card without the instruction file leaves everything alone.
        EXPECT_TRUE(contains(t, "automatic_download_at_power_on"));
        EXPECT_FALSE(contains(t, "clear_various_error(8)"));
        EXPECT_FALSE(contains(t, "set_change_menu(102,0xE01A)"));
    }
    EXPECT_TRUE(is_initialized_sd); // the card is still made usable
    // Removed and inserted again: now the card start is handled.
    fakes.sd_card = false;
    // Removal is noticed by a pass that finds no card; without this pass the card would never have
    // been away as far as the step can tell.
    step();
    EXPECT_FALSE(is_initialized_sd);
    fakes.sd_card = true;
    fakes.automatic_download_answer = 0;
    Trace t = step();
    EXPECT_TRUE(contains(t, "init_sd_drive"));
    EXPECT_TRUE(contains(t, "automatic_download"));
    EXPECT_TRUE(contains(t, "clear_various_error(8)"));
    // The download check answered 0, so this pass is spent on it and the SD menu has to wait. With
    // -1 the menu opens in the same pass as the card start.
    EXPECT_FALSE(contains(t, "set_change_menu(102,0xE01A)"));
    // One pass later the SD menu opens.
    t = step();
    EXPECT_TRUE(contains(t, "set_change_menu(102,0xE01A)"));
    EXPECT_FALSE(contains(t, "is_input_menu_command"));
}

TEST_F(MachineStatus, ACardPresentAtStartWithTheInstructionFileIsExaminedOnce) {
    fakes.sd_card = true;
    init_machine_status();
    machine_info.run_mode = RUNMODE_REGULAR;
    machine_config.sd_config.conn_mode = 1;
    // Answered once. Later passes get -1, which is why the loop below expects no second clearing
    // of class 8.
    fakes.power_on_download_answer = 0;
    Trace t = step();
    EXPECT_TRUE(contains(t, "init_sd_drive"));
    EXPECT_TRUE(contains(t, "automatic_download_at_power_on"));
    // Examined: class 8 cleared as after an insertion, and still no SD menu.
    EXPECT_TRUE(contains(t, "clear_various_error(8)"));
    for (int pass = 0; pass < 2; ++pass) {
        t = step();
        EXPECT_FALSE(contains(t, "clear_various_error(8)"));
        EXPECT_FALSE(contains(t, "set_change_menu(102,0xE01A)"));
    }
}

TEST_F(MachineStatus, SdMenuOnlyWhenConfigured) {
    fakes.sd_card = true;
    fakes.automatic_download_answer = 0;
    // Uses up the answer 0, which holds the SD menu back for this pass. The two passes below are
    // the ones in which it would open if conn_mode were 1.
    step();
    for (int pass = 0; pass < 2; ++pass) {
        Trace t = step();
        // The download check is repeated on each pass while the card stays in, but with -1 it
        // clears nothing.
        EXPECT_TRUE(contains(t, "automatic_download"));
        EXPECT_FALSE(contains(t, "clear_various_error(8)"));
        EXPECT_EQ(trace_of({"set_change_menu"}), Trace{});
    }
}

TEST_F(MachineStatus, SdMenuTopScreenByDriver) {
    machine_config.sd_config.conn_mode = 1;
    fakes.sd_card = true;
    // Descriptors standing for loaded drivers: only the model code counts
    // (8 the plain ZB driver, 10 the ZB panel-link driver).
    PLC_DRIVER zb{}, zb_link{};
    [[maybe_unused]] PLC_DRIVER other{};  // a case of the Ethernet models only
    zb.plc_model[0] = PLC_DRV_MODEL_ZB;
    zb_link.plc_model[0] = PLC_DRV_MODEL_ZB_LINK;
    other.plc_model[0] = 42;
    // Slot -1 means that no driver is loaded. On Ethernet models the screen depends on both driver
    // and configured model: the plain ZB driver in slot 1 gives 0xE006 with model 3 but 0xE01A
    // with model 24.
    struct Case {
        int slot;
        const PLC_DRIVER* drv;
        int model;
        uint16_t screen;
    } cases[] = {
#if PANEL_HAS_ETHERNET
        {-1, nullptr, 0, 0xE01A}, {1, &zb, 3, 0xE006},  {3, &zb_link, 9, 0xE006}, {1, &zb, 24, 0xE01A},
        {2, &zb_link, 25, 0xE01A}, {0, &zb, 26, 0xE01A}, {0, &other, 3, 0xE01A},
        {4, &zb, 3, 0xE01A}, // the built-in slot is not one of the four configured ones
#else
        // The current driver slot decides.
        {-1, nullptr, 0, 0xE01A}, {0, &zb, 0, 0xE006}, {0, &zb_link, 0, 0xE01A}, {1, &zb, 0, 0xE01A},
        {0, &other, 0, 0xE01A},
#endif
    };
    for (const Case& c : cases) {
        // Taken by reference to the pointer, so the array itself is cleared and the driver of the
        // previous case does not count.
        for (const PLC_DRIVER*& d : plc_driver_info) d = nullptr;
#if PANEL_HAS_ETHERNET
        for (auto& m : machine_config.plc_model_config) m = {255, 0};
        // Only slots 0 to 3 have a model entry; the case with slot 4 loads a driver and leaves all
        // four entries at their reset value.
        if (c.slot >= 0 && c.slot < 4) machine_config.plc_model_config[c.slot].model = static_cast<uint8_t>(c.model);
#endif
        // Makes slot 0 the current one. On models without Ethernet, a ZB driver in slot 1
        // therefore has no effect.
        plc_drv_idx = 0;
        if (c.slot >= 0) plc_driver_info[c.slot] = c.drv;
        // The fake set_change_menu leaves the run mode alone, so the panel stays in the regular
        // mode and asks for the SD menu again in each case. The download answer is -1 throughout,
        // so no pass is lost to it.
        step();
        char want[40];
        std::snprintf(want, sizeof want, "set_change_menu(102,0x%04X)", c.screen);
        EXPECT_EQ(trace_of({"set_change_menu"}), Trace{want}) << c.slot << " " << c.model;
    }
    // The descriptors are local to this test; no pointer to them may remain once it returns.
    for (const PLC_DRIVER*& d : plc_driver_info) d = nullptr;
}

TEST_F(MachineStatus, CardStartWaitsForTheFirstScreenAndTheLink) {
    fakes.sd_card = true;
    // The same card is started or held back by this value alone: nothing happens while it is 0.
    lcdwork_draw_1st = 0;
    EXPECT_FALSE(contains(step(), "init_sd_drive"));
    lcdwork_draw_1st = 1;

    machine_config.network_config.link_type = 0x01;
    // This unit's number on the link. The running mask has one bit per unit, so 1u << 3 means only
    // this unit and 1u << 4 means another one.
    plc_str_sending = 3;
    // Holding the token or a touch in progress is enough, even with all 32 bits of the mask set.
    // Otherwise a running neighbour matters: with link_occupied at -1 the card starts and the
    // receive side is cleared, with 1 nothing is started.
    struct Case {
        BOOL own_token, touch;
        uint32_t running;
        int occupied;
        Trace want;
    } cases[] = {
        {TRUE, FALSE, 0xFFFFFFFF, 1, {"init_sd_drive"}},
        {FALSE, TRUE, 0xFFFFFFFF, 1, {"init_sd_drive"}},
        {FALSE, FALSE, 1u << 3, 1, {"init_sd_drive"}}, // only this unit runs
        {FALSE, FALSE, 0, 1, {"init_sd_drive"}},
        {FALSE, FALSE, 1u << 4, -1, {"init_sd_drive", "clear_plc_recv"}},
        {FALSE, FALSE, 1u << 4, 1, {}}, // another unit runs and this one holds the line
    };
    for (const Case& c : cases) {
        // The fake init_sd_drive sets this flag, so it is taken back to make a card start due
        // again in each case.
        is_initialized_sd = FALSE;
        is_to_own_token = c.own_token;
        touch_occupied = c.touch;
        link_ctrl_value[1] = c.running;
        link_occupied = c.occupied;
        step();
        EXPECT_EQ(trace_of({"init_sd_drive", "clear_plc_recv"}), c.want) << c.running << " " << c.occupied;
    }
}

// ---- factory test screen ------------------------------------------------------------------

TEST_F(MachineStatus, FactoryTestScreen) {
    ASSERT_TRUE(board_gpio_create(true));
    // Starts at 0, so that a level of 1 after the pass must come from the step.
    ASSERT_TRUE(board_gpio_set_line(92, 0));
    // The step does its factory-test work on this screen. The result screen needs two things more:
    // background tests passed and the card taken out.
    curr_screen.screen_no = 0xE020;
    fakes.sd_card = true;
    fakes.background_tests_passed = true;
    step();
    int level = 0;
    ASSERT_TRUE(board_gpio_get_line(92, &level));
#if PANEL_HAS_ETHERNET
    EXPECT_EQ(level, 1); // SD lamp lit
#else
    EXPECT_EQ(level, 0); // QV350 has no SD lamp
#endif
    EXPECT_EQ(trace_of({"set_change_screen"}), Trace{}); // a card is still inserted

    fakes.sd_card = false;
    // The language number chooses the result screen. 1 has a screen of its own on Ethernet models
    // only, and 5, which has none, falls back to the same screen as 0.
    struct Case {
        uint8_t lang;
        const char* screen;
    } cases[] = {
        {2, "set_change_screen(0xE027)"},
#if PANEL_HAS_ETHERNET
        {1, "set_change_screen(0xE029)"},
#else
        {1, "set_change_screen(0xE028)"},
#endif
        {0, "set_change_screen(0xE028)"},
        {5, "set_change_screen(0xE028)"},
    };
    for (const Case& c : cases) {
        machine_config.sysmenu_lang_config.default_lang_no = c.lang;
        // The fake set_change_screen does not move curr_screen, so the test screen stays current
        // and each pass reports its result afresh.
        step();
        EXPECT_EQ(trace_of({"set_change_screen", "write_"}),
                  (Trace{c.screen, "write_shipment", "write_userset"}));
    }
    // The settings are not saved while the system-menu bit 93 is on.
    fakes.menu_words[{0x8E, 93}] = 1;
    // Only the two writes are held back by the bit; this check says nothing about the screen
    // change.
    step();
    EXPECT_EQ(trace_of({"write_"}), Trace{});
    // Background tests not passed: no result screen.
    fakes.background_tests_passed = false;
    step();
    EXPECT_EQ(trace_of({"set_change_screen"}), Trace{});
}

#if PANEL_HAS_ETHERNET
TEST_F(MachineStatus, FactoryTestScreenWithoutGpioGoesOn) {
    // Without the device file the lamp cannot be driven. The pass must print the error and still
    // reach the result screen.
    std::filesystem::remove(root.path("/dev/gpio"));
    curr_screen.screen_no = 0xE020;
    fakes.background_tests_passed = true;
    testing::internal::CaptureStdout();
    Trace t = step();
    std::string out = testing::internal::GetCapturedStdout();
    // Only the beginning is compared, as the system's error text follows it.
    EXPECT_EQ(out.rfind("open(/dev/gpio): ", 0), 0u) << out;
    // The fixture's language 0 gives this screen.
    EXPECT_TRUE(contains(t, "set_change_screen(0xE028)"));
}
#endif

// ---- system-menu gesture ------------------------------------------------------------------

TEST_F(MachineStatus, GestureOpensTheSystemMenu) {
    machine_info.enable_sysmenu = 1;
    EXPECT_EQ(trace_of({"set_change_menu"}), Trace{});
    step();
    EXPECT_EQ(trace_of({"set_change_menu"}), Trace{}); // polled, not completed
    EXPECT_TRUE(traced("is_input_menu_command"));
    fakes.menu_gesture = true;
    fakes.conti_beep = true;
    // A continuous beep is stopped and waited for before the confirming beeps begin. Without one,
    // as in the order test, the sequence starts at beep_x3.
    step();
    EXPECT_EQ(trace_of({"beep", "wait_beep", "set_change_menu"}),
              (Trace{"beep_off", "wait_beep_off", "beep_x3", "wait_beep_off", "set_change_menu(101,0xE0FF)"}));
    // Not allowed by the DIP switch: the gesture is not even looked at.
    machine_info.enable_sysmenu = 0;
    step();
    EXPECT_FALSE(traced("is_input_menu_command"));
}

TEST_F(MachineStatus, GestureWhileFtpIsBusy) {
    machine_info.enable_sysmenu = 1;
    fakes.menu_gesture = true;
    // Matters on Ethernet models only, where it keeps the menu shut; elsewhere the step does not
    // ask and the menu opens.
    fakes.ftp_busy = true;
    step();
#if PANEL_HAS_ETHERNET
    // Shown as **1150 in the error box; the class bit is cleared again at
    // once and the run mode stays.
    EXPECT_TRUE(traced("put_various_error"));
    EXPECT_EQ(fakes.shown_class14, 0x1150);
    // Class 14 is bit 0x0002, or 0x8000 shifted right by 14. It has to be set while the error box
    // is filled, so it is taken from the copy made during the call; the next line reads the value
    // left after the step.
    EXPECT_EQ(fakes.alarming_at_put & 0x0002, 0x0002);
    EXPECT_EQ(alarming_error & 0x0002, 0);
    EXPECT_EQ(trace_of({"set_change_menu", "ftp_set"}), Trace{});
    // The confirming beeps sound even though the menu is refused.
    EXPECT_TRUE(traced("beep_x3"));
#else
    EXPECT_EQ(trace_of({"set_change_menu"}), Trace{"set_change_menu(101,0xE0FF)"});
#endif
}

// ---- FTP login lock-out -------------------------------------------------------------------

#if PANEL_HAS_ETHERNET
TEST_F(MachineStatus, FtpLockOutEndsAfterItsTime) {
    // A local record in place of the shared one, with a lock-out of 30 seconds; TearDown() clears
    // the pointer to it.
    QV_FTP_SHARE_DATA rec{0, 30};
    pFtpShareData = &rec;
    app_timer_cnt.store(1000);
    check_timers(); // first seen: timer of 30 s
    // The timer began at 1000 and runs 30 x 1000 ms, so it ends at 31000. This is the last
    // millisecond before that, and the lock-out must still stand.
    app_timer_cnt.store(30999);
    check_timers();
    EXPECT_EQ(rec.lockout_time, 30);
    app_timer_cnt.store(31000);
    check_timers();
    EXPECT_EQ(rec.lockout_time, 0);

    // A lock-out the FTP side ends early stops the panel's timer; the next
    // one gets a fresh timer.
    rec.lockout_time = 30;
    // This timer would run until 70000. It is dropped at 45000, when the record already holds 0,
    // and a new one of 10 seconds starts at 50000 and ends at 60000. Had the old timer lived on,
    // the last check would still find 10.
    app_timer_cnt.store(40000);
    check_timers();
    rec.lockout_time = 0;
    app_timer_cnt.store(45000);
    // This call is needed for the panel to see the 0; without it the two lock-outs would look like
    // one.
    check_timers();
    rec.lockout_time = 10;
    app_timer_cnt.store(50000);
    check_timers();
    app_timer_cnt.store(59999);
    check_timers();
    EXPECT_EQ(rec.lockout_time, 10);
    app_timer_cnt.store(60000);
    check_timers();
    EXPECT_EQ(rec.lockout_time, 0);
}

TEST_F(MachineStatus, NoFtpRecordNoLockOut) {
    pFtpShareData = nullptr;
    // With no record mapped the check must not touch it and returns 0.
    EXPECT_EQ(check_timers(), 0);
}
#endif

} // namespace
