// Driver loader: the slot a file name selects, loading, refused files and
// run modes, the active slot and change_plc_drv.
#include "port_fixture.h"

#include <cstring>

namespace {

using LoaderTest = PortTest;

// Checks which slot a driver file name selects, what loading leaves in plc_driver_info and
// dl_handle, and how change_plc_drv switches the active slot plc_drv_idx, loads built-in drivers
// and reopens the port. Tests place a plugin under a device path, load it and tell the plugins
// apart by get_plc_drv_model_idx: zb gives 6, melq 42 and fake 99. Slots and the active index are
// global, so the order of loads matters. Builds without Ethernet follow other slot rules and have
// their own tests at the end.
constexpr const char* DRV_FILE[4] = {"/qv/data/system/01-51-00000000", "/qv/data/system/01-51-00000001",
                                     "/qv/data/system/01-51-00000002", "/qv/data/system/01-51-00000003"};

#if PANEL_HAS_ETHERNET

// Needs no fixture, because the slot follows from the text of the name alone and no file has to
// exist. Folder and trailing text do not count, and 255 means that no slot matches.
TEST(LoaderName, SlotByPatternAnywhereInTheName) {
    const struct {
        const char* name;
        int slot;
    } cases[] = {
        {"/qv/data/system/01-51-00000000", 0},
        {"/qv/data/system/01-51-00000001", 1},
        {"/qv/data/system/01-51-00000002", 2},
        {"/qv/data/system/01-51-00000003", 3},
        {"/qv/plc_driver/plcdrv_zb.so.1.0.0", 4},
        {"/qv/plc_driver/plcdrv_zb7.so.1.0.0", 5},  // not 4: "plcdrv_zb.so." is not in it
        {"/somewhere/else/plcdrv_zb7.so.2", 5},
        {"01-51-00000002.old", 2},
        {"/qv/data/system/01-51-00000004", 255},
        {"/qv/plc_driver/plcdrv_zb.so", 255},       // the pattern ends with a dot
        {"", 255},
    };
    for (const auto& c : cases) EXPECT_EQ(get_plc_fname_index(c.name), c.slot) << c.name;
}

TEST_F(LoaderTest, SlotFivePatternInAnyFolderLoadsAndBecomesActive) {
    place("/opt/extra/plcdrv_zb7.so.7.1", shipped_plugin("zb7"));
    EXPECT_EQ(setup_plc_drv("/opt/extra/plcdrv_zb7.so.7.1"), OK);
    ASSERT_NE(plc_driver_info[5], nullptr);
    EXPECT_NE(dl_handle[5], nullptr);
    // The active index was 0 and slot 0 was empty, so this first load moves it to 5.
    EXPECT_EQ(plc_drv_idx, 5);
    EXPECT_EQ(get_plc_drv_model_idx(5), 11);  // the ZB7 driver's model code
    for (int s : {0, 1, 2, 3, 4}) EXPECT_EQ(plc_driver_info[s], nullptr) << s;
}

// Traced through the loop: file 0 is missing, so slot 0 stays empty and active; file 1 loads and
// takes over as active; file 2 finds active slot 1 filled and leaves it; file 3 is missing.
// Missing files still give OK, so start-up can try the whole list.
TEST_F(LoaderTest, FirstLoadedFileMakesItsSlotActiveOnlyWhileTheActiveSlotIsEmpty) {
    place(DRV_FILE[1], shipped_plugin("melq"));
    place(DRV_FILE[2], shipped_plugin("zb"));
    // As at start-up: files 0 to 3; 0 and 3 are missing.
    for (const char* f : DRV_FILE) EXPECT_EQ(setup_plc_drv(f), OK) << f;
    EXPECT_EQ(plc_drv_idx, 1);
    EXPECT_EQ(get_plc_drv_model_idx(0), 255);
    EXPECT_EQ(get_plc_drv_model_idx(1), 42);
    EXPECT_EQ(get_plc_drv_model_idx(2), 6);   // ZB code 8 counts as model 6
    EXPECT_EQ(get_plc_drv_model_idx(3), 255);
    // Driver file 0 arriving later fills its slot but leaves slot 1 active.
    place(DRV_FILE[0], shipped_plugin("zb"));
    EXPECT_EQ(setup_plc_drv(DRV_FILE[0]), OK);
    EXPECT_EQ(get_plc_drv_model_idx(0), 6);
    EXPECT_EQ(plc_drv_idx, 1);
}

// A filled slot answers OK without looking at the file. The path holds melq by the second call,
// which would give model 42, so the unchanged pointers and model 6 show that the first library
// stayed.
TEST_F(LoaderTest, SecondLoadIntoAFilledSlotOpensNothing) {
    place(DRV_FILE[2], shipped_plugin("zb"));
    EXPECT_EQ(setup_plc_drv(DRV_FILE[2]), OK);
    const PLC_DRIVER* first = plc_driver_info[2];
    void* handle = dl_handle[2];
    ASSERT_NE(first, nullptr);
    place(DRV_FILE[2], shipped_plugin("melq"));  // a new file under the same name
    EXPECT_EQ(setup_plc_drv(DRV_FILE[2]), OK);
    EXPECT_EQ(plc_driver_info[2], first);
    EXPECT_EQ(dl_handle[2], handle);
    EXPECT_EQ(get_plc_drv_model_idx(2), 6);
    EXPECT_EQ(load_plc_drv(2, DRV_FILE[2]), OK);
    EXPECT_EQ(get_plc_drv_model_idx(2), 6);
}

// Slot 1 is active because its file is loaded first. The forced load then swaps slot 0 from model
// 6 to 99 without touching the active index.
TEST_F(LoaderTest, ForceReplacesTheLibraryAndKeepsTheActiveSlot) {
    place(DRV_FILE[0], shipped_plugin("zb"));
    place(DRV_FILE[1], shipped_plugin("melq"));
    setup_plc_drv(DRV_FILE[1]);
    setup_plc_drv(DRV_FILE[0]);
    ASSERT_EQ(plc_drv_idx, 1);
    place(DRV_FILE[0], test_plugin("fake"));
    EXPECT_EQ(setup_plc_drv_force(DRV_FILE[0]), OK);
    EXPECT_EQ(get_plc_drv_model_idx(0), 99);
    EXPECT_EQ(plc_drv_idx, 1);
    // A forced load of a missing file leaves the slot empty and still says OK.
    std::filesystem::remove(root.path(DRV_FILE[0]));
    // The old library is given up even though nothing can replace it, so callers cannot rely on OK
    // to mean that a driver is present.
    EXPECT_EQ(setup_plc_drv_force(DRV_FILE[0]), OK);
    EXPECT_EQ(plc_driver_info[0], nullptr);
    EXPECT_EQ(dl_handle[0], nullptr);
}

// The two functions report differently: setup_plc_drv gives NG for a name without a slot but OK
// when the file itself cannot be used, while load_plc_drv gives NG for that same file.
TEST_F(LoaderTest, RefusedFilesLeaveTheirSlotEmpty) {
    place(DRV_FILE[3], test_plugin("nodesc"));
    place("/qv/data/system/01-51-00000009", shipped_plugin("zb"));
    EXPECT_EQ(setup_plc_drv("/qv/data/system/01-51-00000009"), NG);  // no slot for this name
    EXPECT_EQ(setup_plc_drv(DRV_FILE[2]), OK);                      // missing file
    EXPECT_EQ(setup_plc_drv(DRV_FILE[3]), OK);                      // no descriptor in it
    EXPECT_EQ(load_plc_drv(3, DRV_FILE[3]), NG);
    EXPECT_EQ(load_plc_drv(2, DRV_FILE[2]), NG);
    for (int s = 0; s < PLC_DRV_SLOTS; ++s) {
        EXPECT_EQ(plc_driver_info[s], nullptr) << s;
        // The handle has to be null as well, so that a file without a descriptor does not leave a
        // half-filled slot.
        EXPECT_EQ(dl_handle[s], nullptr) << s;
    }
    EXPECT_EQ(plc_drv_idx, 0);
    EXPECT_EQ(load_plc_drv(6, DRV_FILE[0]), NG);
    EXPECT_EQ(load_plc_drv(-1, DRV_FILE[0]), NG);
}

#endif  // PANEL_HAS_ETHERNET

// Both calls report OK although they load nothing, so callers need no special case for these
// modes. The mode is read on each call: the same file loads once it is back to regular.
TEST_F(LoaderTest, ShippingAndMemoryClearModesLoadNothing) {
    place(DRV_FILE[0], shipped_plugin("zb"));
    for (RUN_MODE m : {RUNMODE_SET_SHUKKA, RUNMODE_CLEAR_MEMORY}) {
        machine_info.run_mode = m;
        EXPECT_EQ(setup_plc_drv(DRV_FILE[0]), OK);
        EXPECT_EQ(setup_plc_drv_force(DRV_FILE[0]), OK);
        EXPECT_EQ(plc_driver_info[0], nullptr) << m;
        EXPECT_EQ(dl_handle[0], nullptr) << m;
    }
    machine_info.run_mode = RUNMODE_REGULAR;
    EXPECT_EQ(setup_plc_drv(DRV_FILE[0]), OK);
    EXPECT_NE(plc_driver_info[0], nullptr);
}

TEST_F(LoaderTest, ModelIndexOfSlots) {
    place(DRV_FILE[0], shipped_plugin("zb"));
    setup_plc_drv(DRV_FILE[0]);
    EXPECT_EQ(get_plc_drv_model_idx(0), 6);
    EXPECT_EQ(get_plc_drv_model_idx(1), 255);
    EXPECT_EQ(get_plc_drv_model_idx(-1), 255);
    // PLC_DRV_SLOTS is the first index past the table, so this checks the upper limit exactly.
    EXPECT_EQ(get_plc_drv_model_idx(PLC_DRV_SLOTS), 255);
}

// An index that names no slot is refused before plc_drv_idx is written. A known slot whose file is
// missing behaves differently, as the next test shows.
TEST_F(LoaderTest, ChangeToAnUnknownSlotChangesNothing) {
    place(DRV_FILE[0], shipped_plugin("zb"));
    setup_plc_drv(DRV_FILE[0]);
    ASSERT_EQ(plc_drv_idx, 0);
    // The value 7 is left out because it is PLC_DRV_CURRENT_STATION, which has a meaning of its
    // own.
    for (int idx : {-1, PLC_DRV_SLOTS, 8, 255}) {
        EXPECT_EQ(change_plc_drv(idx), NG) << idx;
        EXPECT_EQ(plc_drv_idx, 0) << idx;
    }
#if !PANEL_HAS_ETHERNET
    EXPECT_EQ(change_plc_drv(PLC_DRV_CURRENT_STATION), NG);  // no station slots on this model
    EXPECT_EQ(plc_drv_idx, 0);
#endif
}

// The active index is switched before the load is tried and is not put back on failure, so after
// NG it can point to an empty slot.
TEST_F(LoaderTest, ChangeToAMissingBuiltInLeavesTheEmptySlotActive) {
    EXPECT_EQ(change_plc_drv(PLC_DRV_SLOT_ZB7), NG);
    EXPECT_EQ(plc_drv_idx, PLC_DRV_SLOT_ZB7);
    EXPECT_EQ(plc_driver_info[PLC_DRV_SLOT_ZB7], nullptr);
    EXPECT_EQ(plc_fd, -1);  // the port is not reopened
}

// The plugin answers 1 to both queries, and change_plc_drv turns these answers into the global
// mode flags, even though slot 0 was active already.
TEST_F(LoaderTest, CapabilityAnswersSetTheModes) {
    place(DRV_FILE[0], test_plugin("fake7"));
    setup_plc_drv(DRV_FILE[0]);
    EXPECT_EQ(change_plc_drv(0), OK);
    EXPECT_EQ(is_zb7_mode, TRUE);
#if PANEL_HAS_ETHERNET
    EXPECT_EQ(is_device_table_new, TRUE);
#endif
    EXPECT_EQ(call_get_plc_errcode(0, DRV_QUERY_EXTENDED_ADDR), 1);
    EXPECT_EQ(call_get_plc_errcode(0, DRV_QUERY_NEW_TABLES), 1);
    // An empty slot answers 0, which reads the same as a driver without the capability;
    // call_init_plc_driver reports it as NG instead.
    EXPECT_EQ(call_get_plc_errcode(1, DRV_QUERY_EXTENDED_ADDR), 0);  // empty slot
    EXPECT_EQ(call_init_plc_driver(0), OK);
    EXPECT_EQ(call_init_plc_driver(1), NG);
}

#if PANEL_HAS_ETHERNET

TEST_F(LoaderTest, ChangeToBuiltInZbLoadsItUpdatesTheStationModelAndReopensThePort) {
    make_pty("/dev/ttymxc0");
    place(DRV_FILE[0], test_plugin("fake"));
    // Only placed, not loaded: change_plc_drv has to load the built-in driver by itself.
    place(PLC_DRV_ZB_FILE, shipped_plugin("zb"));
    setup_plc_drv(DRV_FILE[0]);
    machine_config.plc_model_config[0].model = 99;
    machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_9600, 0x80};
    // The serial station owns the line.
    set_req_plc_index(PLC_INFO_SERIAL);
    plc_speed = SIO_PARAM{SIO_SPEED_9600, 0x80};
    ASSERT_EQ(change_plc_com(), 0);
    ASSERT_EQ(get_cur_plc_index(), PLC_INFO_SERIAL);
    // Changed after the port was opened at 9600, so 38400 can reach plc_speed and the line only if
    // change_plc_drv copies the stored setting and reopens the port.
    machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_38400, 0x82};

    EXPECT_EQ(change_plc_drv(PLC_DRV_SLOT_ZB), OK);
    EXPECT_EQ(plc_drv_idx, PLC_DRV_SLOT_ZB);
    EXPECT_NE(plc_driver_info[PLC_DRV_SLOT_ZB], nullptr);
    EXPECT_EQ(is_zb7_mode, FALSE);
    // The serial station belongs to slot 0, so that slot's model follows the new driver, from 99
    // to 6.
    EXPECT_EQ(machine_config.plc_model_config[0].model, 6);
    EXPECT_EQ(plc_speed.baudrate, SIO_SPEED_38400);
    EXPECT_EQ(plc_speed.character, 0x82);
    termios t{};
    uint32_t baud = 0;
    // Reads the settings back from the terminal itself, since plc_speed alone would not prove that
    // the port was reopened.
    ASSERT_TRUE(line("/dev/ttymxc0", &t, &baud));
    EXPECT_EQ(baud, 38400u);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD), static_cast<tcflag_t>(PARENB));  // even

    // 7 selects the current station's slot again.
    EXPECT_EQ(change_plc_drv(PLC_DRV_CURRENT_STATION), OK);
    EXPECT_EQ(plc_drv_idx, 0);
}

// No request was served, so no station is current. The built-in slot can still be chosen, but
// there is no station whose model could be updated, and 42 stays.
TEST_F(LoaderTest, ChangeWithoutCurrentStationSkipsTheStationModel) {
    place(PLC_DRV_ZB_FILE, shipped_plugin("zb"));
    machine_config.plc_model_config[0].model = 42;
    EXPECT_EQ(change_plc_drv(PLC_DRV_CURRENT_STATION), NG);  // no current station: no slot
    EXPECT_EQ(change_plc_drv(PLC_DRV_SLOT_ZB), OK);
    EXPECT_EQ(machine_config.plc_model_config[0].model, 42);
}

TEST_F(LoaderTest, GeneralProtocolSlotKeepsItsOpenPort) {
    make_pty("/dev/ttymxc0");
    place(DRV_FILE[0], test_plugin("fake"));
    setup_plc_drv(DRV_FILE[0]);
    // With model 24 in the slot, change_plc_drv leaves the port as it is.
    machine_config.plc_model_config[0].model = 24;
    set_req_plc_index(PLC_INFO_SERIAL);
    plc_speed = SIO_PARAM{SIO_SPEED_57600, 0x81};
    ASSERT_EQ(change_plc_com(), 0);
    plc_speed = SIO_PARAM{SIO_SPEED_57600, 0x81};
    // Differs from the open port on purpose: a reopen would show up as 9600 in place of 57600.
    machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_9600, 0x80};
    EXPECT_EQ(change_plc_drv(0), OK);
    // Neither plc_speed nor the line was touched.
    EXPECT_EQ(plc_speed.baudrate, SIO_SPEED_57600);
    termios t{};
    uint32_t baud = 0;
    ASSERT_TRUE(line("/dev/ttymxc0", &t, &baud));
    EXPECT_EQ(baud, 57600u);
}

#else  // QV350

TEST_F(LoaderTest, EveryFileGoesToSlotZeroAndNeverChangesTheActiveSlot) {
    place("/anywhere/driver.bin", shipped_plugin("zb"));
    // With Ethernet, loading while the active slot is empty would make slot 0 active; here the
    // index must stay at 1.
    plc_drv_idx = 1;
    EXPECT_EQ(setup_plc_drv("/anywhere/driver.bin"), OK);
    EXPECT_EQ(get_plc_drv_model_idx(0), 6);
    EXPECT_EQ(plc_drv_idx, 1);
    place("/anywhere/other.bin", test_plugin("fake"));
    // The forced call is needed because slot 0 is already filled by the first file.
    EXPECT_EQ(setup_plc_drv_force("/anywhere/other.bin"), OK);
    EXPECT_EQ(get_plc_drv_model_idx(0), 99);
    EXPECT_EQ(plc_drv_idx, 1);
}

TEST_F(LoaderTest, ChangeToBuiltInZbSetsTheSingleModelAndOpensThePort) {
    make_pty("/dev/ttymxc1");
    // Port number 2 goes with /dev/ttymxc1 and has to be set before the change, which opens the
    // port.
    sio0_port = 2;
    place(PLC_DRV_ZB_FILE, shipped_plugin("zb"));
    machine_config.basic_config.plc_model = 42;
    machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_19200, 0x81};
    EXPECT_EQ(change_plc_drv(PLC_DRV_SLOT_ZB), OK);
    EXPECT_EQ(plc_drv_idx, 1);
    // This build keeps one model for the whole panel in basic_config, so it is updated without a
    // current station.
    EXPECT_EQ(machine_config.basic_config.plc_model, 6);
    termios t{};
    uint32_t baud = 0;
    ASSERT_TRUE(line("/dev/ttymxc1", &t, &baud));
    EXPECT_EQ(baud, 19200u);
    // Index 3 names no slot on this model, so the built-in driver stays active.
    EXPECT_EQ(change_plc_drv(3), NG);
    EXPECT_EQ(plc_drv_idx, 1);
}

#endif

}  // namespace
