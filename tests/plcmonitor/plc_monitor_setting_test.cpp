// The monitor setting file: defaults on first use, the record's bytes, the
// save-when-changed rule and the setting read back after a restart.
#include "settings/settings_fixture.h"

#include "kernel/endian.h"
#include "sysscreens/plc_list.h"
#include "sysscreens/plc_monitor.h"

namespace {

// The file name repeats the head of the record: location 01, code 62 and number 00000000, which
// the record test reads at bytes 8 to 13.
constexpr const char* kMoniFile = "/qv/data/system/01-62-00000000";
// Bytes of one stored device. The type and the four address bytes are its last five in both sizes,
// so the tests count back from kDev to reach them.
constexpr size_t kDev = PANEL_MODEL == MODEL_QV350 ? 7 : 8;
// The parts follow each other without padding: a list is one count byte and its slots of kDev + 4
// bytes. For the QV350 the 32 entries end at 41 + 1 + 32 * 11 = 394, where the forced list starts,
// and its 16 slots end at 394 + 1 + 16 * 11 = 571. A change in a list length or slot size moves
// every later offset.
constexpr size_t kSize = PANEL_MODEL == MODEL_QV350 ? 571 : 620;
// Offsets of the easy device, the entry list and the forced list.
constexpr size_t kEasy = 30;
constexpr size_t kEntry = PANEL_MODEL == MODEL_QV350 ? 41 : 42;
constexpr size_t kForced = PANEL_MODEL == MODEL_QV350 ? 394 : 427;

// A test changes the system-menu words and the two global lists, saves them with
// setsave_plc_monitor_setting, and checks either the bytes of the file or what
// init_plc_monitor_device brings back after restart.
class PlcMonitorSetting : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ASSERT_EQ(init_plc_moni_setting_data(), OK);
#ifndef PLC_IFACE_OLD
        // The devices made in the tests carry this selection, model index 1 and PLC index 5, so
        // both must turn up in the defaults and in the record.
        select_plc = {1, 5};
#endif
    }
    static DWORD dword(DWORD addr) {
        DWORD v = 0;
        get_dev_sysmenu(0xAF, addr, 4, 129, &v);
        return v;
    }
    static void put_dword(DWORD addr, DWORD v) { set_dev_sysmenu(0xAF, addr, 4, 129, &v); }
    // The power cycle: the data store starts again from the stored files.
    void restart() {
        // The order matters: the work area is reset before the store is started from the files,
        // and the setting data is set up on top of the store.
        init_device_work();
        ASSERT_EQ(start_from(), 0);
        init_from();
        ASSERT_EQ(init_plc_moni_setting_data(), OK);
    }
    // Gives 0 when the file does not exist.
    ino_t inode() const {
        struct stat st {};
        return ::stat(root.path(kMoniFile).c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

TEST_F(PlcMonitorSetting, DefaultsOnFirstUse) {
    init_plc_monitor_device();
    EXPECT_EQ(word(196), 0);
    EXPECT_EQ(word(197), 1);
    for (DWORD w : {198, 199, 200, 201}) EXPECT_EQ(word(w), 0) << w;
    EXPECT_EQ(word(307), 2);
    EXPECT_EQ(dword(298), 0u);
    EXPECT_EQ(text(301, 8), "        ");
    EXPECT_EQ(word(230), US1_STYLE);
    // An easy row takes 3 words, address (two words) and kind, with one style in word 230 for all
    // rows. Entry and forced rows take 4, as each has its own style or status.
    for (int row = 0; row < MONI_ROWS; ++row) {
        EXPECT_EQ(dword(DWORD(206 + 3 * row)), DWORD(100 + row));
        EXPECT_EQ(word(DWORD(208 + 3 * row)), DT_DEVICE);
        EXPECT_EQ(word(DWORD(236 + 4 * row)), ADD_DEVICE);
        EXPECT_EQ(word(DWORD(237 + 4 * row)), ADD_STYLE);
        EXPECT_EQ(dword(DWORD(266 + 4 * row)), 0x0100u);
        EXPECT_EQ(word(DWORD(268 + 4 * row)), ADD_DEVICE);
        EXPECT_EQ(word(DWORD(269 + 4 * row)), FORCED_ADD);
    }
    EXPECT_EQ(entry_monitor.entry_num, 0);
    // The last slot of each list is checked because the defaults must fill the unused slots too,
    // although the count is 0.
    EXPECT_EQ(entry_monitor.entry_device[31].m_dev.dev_type, 38);
    EXPECT_EQ(entry_monitor.entry_device[31].m_dev.dev_addr_org, 100u);
    EXPECT_EQ(forced_bits.forced_num, 0);
    EXPECT_EQ(forced_bits.forced_device[15].dev.dev_type, 2);
    EXPECT_EQ(forced_bits.forced_device[15].stat, FORCED_ADD);
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(forced_bits.forced_device[15].dev.model_index, 1);
    EXPECT_EQ(forced_bits.forced_device[15].dev.plc_index, 5);
#else
    EXPECT_EQ(forced_bits.forced_device[15].dev.unit_no_org, 0xEE);
#endif
}

TEST_F(PlcMonitorSetting, RecordBytesAndTheSaveWhenChangedRule) {
    init_plc_monitor_device();
    put_word(196, 123);
    put_word(197, 2);
    put_word(198, 3);
    put_word(199, 2);
    put_word(200, 5);
    put_word(201, 4);
    put_dword(206, 0x0998);
    put_word(208, R_DEVICE);
    put_word(230, NO_STYLE);
    entry_monitor.entry_num = 1;
    entry_monitor.entry_device[0] = {make_moni_device(34, 0x1234), H1_STYLE};
    forced_bits.forced_num = 1;
    forced_bits.forced_device[0] = {make_moni_device(1, 0x0012), FORCED_ON};
    ASSERT_EQ(setsave_plc_monitor_setting(), 0);

    const std::vector<uint8_t> f = root.read_file(kMoniFile);
    ASSERT_EQ(f.size(), kSize);
    // Head: whole length - 4, valid length - 8, location 1, code 0x62, number 0.
    EXPECT_EQ(get_be32(&f[0]), kSize - 4);
    EXPECT_EQ(get_be32(&f[4]), kSize - 8);
    EXPECT_EQ(f[8], 1);
    EXPECT_EQ(f[9], 0x62);
    EXPECT_EQ(get_be32(&f[10]), 0u);
    const std::vector<uint8_t> fields(f.begin() + 14, f.begin() + 30);
    // Unlike the big-endian head, the words are stored low byte first: 196 as 123, 0, then 197 as
    // 2, 0. Two zero bytes stand before 198 to 201 and two more close the block.
    EXPECT_EQ(fields, (std::vector<uint8_t>{123, 0, 2, 0, 0, 0, 3, 0, 2, 0, 5, 0, 4, 0, 0, 0}));
    // Easy device: R (type 2) at 0x0998 of the selected PLC, style NO_STYLE.
#ifndef PLC_IFACE_OLD
    EXPECT_EQ(f[kEasy], 1);
    EXPECT_EQ(f[kEasy + 2], 5);
#else
    EXPECT_EQ(f[kEasy + 1], 0xEE);
#endif
    EXPECT_EQ(f[kEasy + kDev - 5], 2);
    EXPECT_EQ(get_le32(&f[kEasy + kDev - 4]), 0x0998u);
    EXPECT_EQ(get_le32(&f[kEasy + kDev]), 10u);
    EXPECT_EQ(f[kEntry], 1);
    EXPECT_EQ(f[kEntry + 1 + kDev - 5], 34);
    EXPECT_EQ(get_le32(&f[kEntry + 1 + kDev - 4]), 0x1234u);
    EXPECT_EQ(get_le32(&f[kEntry + 1 + kDev]), uint32_t(H1_STYLE));
    // The second slot is beyond the count of 1 and is stored all the same, with its add style; the
    // record keeps its size however many entries are in use.
    EXPECT_EQ(get_le32(&f[kEntry + 1 + (kDev + 4) + kDev]), uint32_t(ADD_STYLE));
    EXPECT_EQ(f[kForced], 1);
    EXPECT_EQ(f[kForced + 1 + kDev - 5], 1);
    EXPECT_EQ(get_le32(&f[kForced + 1 + kDev - 4]), 0x0012u);
    EXPECT_EQ(get_le32(&f[kForced + 1 + kDev]), uint32_t(FORCED_ON));
    EXPECT_EQ(get_le32(&f[kForced + 1 + (kDev + 4) + kDev]), uint32_t(FORCED_ADD));

    // Unchanged: the file is not written again (a rewrite renames a new
    // file over it).
    const ino_t first = inode();
    ASSERT_EQ(setsave_plc_monitor_setting(), 0);
    EXPECT_EQ(inode(), first);
    // Changed: written again.
    put_word(196, 124);
    ASSERT_EQ(setsave_plc_monitor_setting(), 0);
    // The old file still holds its inode while the new one is created, so a rewrite cannot end up
    // with the same number.
    EXPECT_NE(inode(), first);
    EXPECT_EQ(root.read_file(kMoniFile)[14], 124);
}

TEST_F(PlcMonitorSetting, ReadBackAfterARestart) {
    init_plc_monitor_device();
    put_word(196, 999);
    put_word(197, 0);
    put_word(198, 31);
    put_word(199, 255);
    put_word(200, 1023);
    put_dword(206, 9996);
    put_word(208, C_DEVICE);
    put_word(230, NO_STYLE);
    entry_monitor.entry_num = 5;
    for (int i = 0; i < 5; ++i) entry_monitor.entry_device[i] = {make_moni_device(38, DWORD(200 + i)), S1_STYLE};
    forced_bits.forced_num = 2;
    forced_bits.forced_device[0] = {make_moni_device(0, 0x9029), FORCED_ON};
    forced_bits.forced_device[1] = {make_moni_device(4, 12), FORCED_OFF};
    ASSERT_EQ(setsave_plc_monitor_setting(), 0);

    restart();
    // restart does not touch these globals; without clearing them the checks below could pass on
    // values left from before the save.
    entry_monitor = {};
    forced_bits = {};
    init_plc_monitor_device();
    EXPECT_EQ(word(196), 999);
    EXPECT_EQ(word(197), 0);
    // Each field is at its maximum, which shows that none runs into its neighbour in the combined
    // word.
    EXPECT_EQ(dword(298), (31u << 20) | (255u << 12) | 1023u);
    EXPECT_EQ(word(208), C_DEVICE);
    EXPECT_EQ(dword(206), 9996u);
    if constexpr (MONI_ROWS == 3) {
        // The second bit row lies 8 further on, and the C addresses wrap at 10000: 9996 + 8 gives
        // 4.
        EXPECT_EQ(dword(209), 4u);
    }
    EXPECT_EQ(entry_monitor.entry_num, 5);
    EXPECT_EQ(dword(234), 200u);
    EXPECT_EQ(word(236), DT_DEVICE);
    EXPECT_EQ(word(237), S1_STYLE);
    // With five entries the page may start at 3, which leaves its third row on slot 5, the first
    // unused one. The full list of 32 has no such slot and stops at 29.
    EXPECT_EQ(get_entry_list_index_down(0, entry_monitor.entry_num), MONI_ROWS == 3 ? 3 : 1);
    // What the PLC forces is not known after a restart.
    EXPECT_EQ(forced_bits.forced_num, 2);
    // Stored ON and OFF both come back as FORCED_NONE, while the unused slot 2 keeps FORCED_ADD.
    EXPECT_EQ(forced_bits.forced_device[0].stat, FORCED_NONE);
    EXPECT_EQ(forced_bits.forced_device[1].stat, FORCED_NONE);
    EXPECT_EQ(forced_bits.forced_device[2].stat, FORCED_ADD);
    EXPECT_EQ(dword(266), 0x9029u);
    EXPECT_EQ(word(268), X_DEVICE);
    EXPECT_EQ(word(269), FORCED_NONE);
    EXPECT_FALSE(get_forced_status_qv());
    // The statuses now unknown differ from the stored ones: the next leave
    // stores them, and the one after that, with nothing changed, writes
    // nothing.
    ASSERT_EQ(setsave_plc_monitor_setting(), 0);
    EXPECT_EQ(get_le32(&root.read_file(kMoniFile)[kForced + 1 + kDev]), uint32_t(FORCED_NONE));
    const ino_t before = inode();
    ASSERT_EQ(setsave_plc_monitor_setting(), 0);
    EXPECT_EQ(inode(), before);
}

TEST_F(PlcMonitorSetting, AStoredListLongerThanItsRoomIsNotTaken) {
    init_plc_monitor_device();
    ASSERT_EQ(setsave_plc_monitor_setting(), 0);
    std::vector<uint8_t> f = root.read_file(kMoniFile);
    // The list has room for 32, so a count of 33 would lead past its last slot. The file length
    // stays right; the count byte alone is wrong.
    f[kEntry] = 33;
    root.write_file(kMoniFile, f);
    restart();
    // A value that differs from the default shows that the init really writes word 196 when it
    // meets such a record.
    put_word(196, 77);
    init_plc_monitor_device();
    EXPECT_EQ(word(196), 0);
    EXPECT_EQ(entry_monitor.entry_num, 0);
}

}  // namespace
