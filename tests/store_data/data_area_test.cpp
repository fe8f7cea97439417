// Address tables of the variable area, their rebuild and clearing the data.
#include "store_test_util.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using AreaTest = StoreTest;

// Each class of screen numbers fills its own run of table slots, and the cases sit on the borders
// of these runs. Plain numbers are their own index up to 1023. In the 0xF0FF to 0xFFFF class the
// low byte stays 0xFF and the next digit counts, so 0xF7FF is 1024 + 7 = 1031. 0xE0FE is 1096 +
// 254 = 1350, while its neighbour 0xE0FF belongs to another class and gets 1040. A number outside
// all classes gives -1.
TEST(ScreenIndex, EveryScreenClassAndTheNumbersOutside) {
    struct Case {
        uint16_t number;
        int index;
    } cases[] = {
        {0x0000, 0},     {0x0005, 5},     {0x03FF, 1023},  {0x0400, -1},    {0xF0FF, 1024},
        {0xF7FF, 1031},  {0xF8FF, 1032},  {0xFFFF, 1039},  {0xE0FF, 1040},  {0xE7FF, 1047},
        {0xE8FF, -1},    {0xEFFF, -1},    {0xE100, 1048},  {0xE12F, 1095},  {0xE130, -1},
        {0xE000, 1096},  {0xE0FE, 1350},  {0xE400, 1352},  {0xE40F, 1367},  {0xE410, -1},
        {0xE200, 1368},  {0xE201, 1369},  {0xE202, -1},    {0xE20F, -1},    {0xE300, 1370},
        {0xE30F, 1385},  {0xE310, -1},    {0xE210, 1386},  {0xE211, 1387},  {0xE212, 1388},
        {0xE213, -1},    {0xE500, 1389},  {0xE513, 1408},  {0xE514, -1},    {0xEE00, -1},
        {0x1000, -1},    {0xD0FF, -1},    {0xF0FE, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(get_screen_index(c.number), c.index) << std::hex << c.number;
}

// With no files the fill position stays at the start of the image, and the free size equals the
// total of 0x2600000 bytes, which is 38 MiB.
TEST_F(AreaTest, EmptyAreaGivesEmptyTablesAndTheWholeAreaFree) {
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(from_data_mng.curr_addr, malloc_area1);
    EXPECT_EQ(from_data_mng.curr_size, 0);
    EXPECT_EQ(from_data_mng.avail_size, 0x2600000);
    EXPECT_EQ(from_data_mng.total_size, 0x2600000);
    EXPECT_EQ(from_data_mng.acrs_bank, 1);
    EXPECT_EQ(get_screen_address(0), nullptr);
    EXPECT_EQ(get_flow_data_address(), nullptr);
    EXPECT_EQ(get_variable_file_data_address(), nullptr);
    EXPECT_EQ(get_data_log_data_address(), nullptr);
    EXPECT_EQ(get_plc_file_address(0), nullptr);
    // Number 0 has a slot that is empty, while 100 lies just past the last slot, 99. Both are
    // answered with nullptr.
    EXPECT_EQ(get_plc_file_address(100), nullptr);
}

TEST_F(AreaTest, EveryKindIsFoundByItsNumber) {
    // The six files have different lengths, so an address worked out from the wrong neighbour
    // cannot match by chance.
    auto screen = data_file(2, 0x00, 0xE300, 20);
    auto plc = data_file(2, 0x21, 42, 22);
    auto variable = data_file(2, 0x70, 0, 24);
    auto log = data_file(2, 0x30, 0, 26);
    auto splash = data_file(2, 0x05, 0, 28);
    auto font = data_file(2, 0x40, 3, 30);
    put_user("02-00-0000E300", screen);
    put_user("02-05-00000000", splash);
    put_user("02-21-0000002A", plc);
    put_user("02-30-00000000", log);
    put_user("02-40-00000003", font);
    put_user("02-70-00000000", variable);
    ASSERT_EQ(load(), 0);
    // Loaded in name order: E300 screen, splash, PLC file, logging, font, variable.
    EXPECT_EQ(get_screen_address(0xE300), malloc_area1);
    // Each address is the sum of the lengths before it: 20 + 28 = 48 here, then 48 + 22 = 70, 70 +
    // 26 = 96, 96 + 30 = 126, and 126 + 24 = 150 as the end.
    EXPECT_EQ(get_plc_file_address(42), malloc_area1 + 48);
    EXPECT_EQ(get_data_log_data_address(), malloc_area1 + 70);
    EXPECT_EQ(true_type_addr[3].data_addr, malloc_area1 + 96);
    EXPECT_TRUE(true_type_addr[3].valid);
    EXPECT_EQ(get_variable_file_data_address(), malloc_area1 + 126);
    EXPECT_EQ(from_data_mng.curr_addr, malloc_area1 + 150);
    EXPECT_EQ(from_data_mng.avail_size, 0x2600000 - 150);
    // The screen 0xE300 is found by its number but does not count as a user screen.
    EXPECT_EQ(machine_info.screen_cnt, 0);
}

TEST_F(AreaTest, UnknownCodeInTheChainEndsTheWalk) {
    // Loading comes first because it provides the image that the test then fills by hand.
    ASSERT_EQ(load(), 0);
    auto first = data_file(2, 0x00, 1, 20);
    auto strange = data_file(2, 0x07, 2, 20);
    auto behind = data_file(2, 0x00, 3, 20);
    std::copy(first.begin(), first.end(), malloc_area1);
    std::copy(strange.begin(), strange.end(), malloc_area1 + 20);
    std::copy(behind.begin(), behind.end(), malloc_area1 + 40);
    // The length covers all three files, so nothing but the unknown code 0x07 can end the walk.
    set_user_area_usage(60);
    init_from_data();
    EXPECT_EQ(get_screen_address(1), malloc_area1);
    // The third file is well formed but unreachable, as the walk does not step over a file whose
    // code it does not know.
    EXPECT_EQ(get_screen_address(3), nullptr);
    // The fill position stays where the unknown file starts, not behind it.
    EXPECT_EQ(from_data_mng.curr_addr, malloc_area1 + 20);
    EXPECT_EQ(machine_info.screen_cnt, 1);
}

TEST_F(AreaTest, WalkStopsAtALyingHeaderAndAtTheLoadedLength) {
    ASSERT_EQ(load(), 0);
    auto first = data_file(2, 0x00, 1, 20);
    auto lying = data_file(2, 0x00, 2, 20);
    // The header stores the whole length less 4 and the valid length less 8. So 16 is right for
    // the 20 bytes, but the second value claims 0x7FFFFFF8 valid bytes where only 20 are left.
    set_header_lengths(lying, 16, 0x7FFFFFF0);
    std::copy(first.begin(), first.end(), malloc_area1);
    std::copy(lying.begin(), lying.end(), malloc_area1 + 20);
    set_user_area_usage(40);
    init_from_data();
    EXPECT_EQ(get_screen_address(1), malloc_area1);
    EXPECT_EQ(get_screen_address(2), nullptr);

    // A chain longer than the loaded length is walked only that far.
    auto second = data_file(2, 0x00, 2, 20);
    std::copy(second.begin(), second.end(), malloc_area1 + 20);
    // 33 bytes hold the first file and 13 of the 20 bytes of the second, so the second is left out
    // although its own header is right.
    set_user_area_usage(33);
    init_from_data();
    EXPECT_EQ(get_screen_address(1), malloc_area1);
    EXPECT_EQ(get_screen_address(2), nullptr);
}

TEST_F(AreaTest, RebuildKeepsSystemMenuScreensAndCountsUserScreens) {
    put_user("02-00-00000000", data_file(2, 0x00, 0, 20));
    put_user("02-00-0000F1FF", data_file(2, 0x00, 0xF1FF, 20));
    ASSERT_EQ(load(), 0);
    // Two screens were loaded, but 0xF1FF is not counted as a user screen.
    EXPECT_EQ(machine_info.screen_cnt, 1);
    BYTE menu[16] = {};
    // These screens are entered by hand with a buffer outside the image, so no walk through the
    // image could bring them back.
    for (uint16_t number : {0xE0FFu, 0xE100u, 0xE001u, 0xE201u, 0xE211u, 0xF9FFu})
        ASSERT_EQ(set_screen_address(WORD(number), menu), 0);
    // 0xE130 has no table slot, so the setter refuses it.
    EXPECT_EQ(set_screen_address(0xE130, menu), -1);
    ASSERT_EQ(set_screen_address(0xE400, menu), 0);

    // A length of 0 leaves the rebuild nothing to walk, so whatever is still found afterwards was
    // kept on purpose.
    set_user_area_usage(0);
    create_address_table();
    EXPECT_EQ(machine_info.screen_cnt, 0);
    for (uint16_t number : {0xE0FFu, 0xE100u, 0xE001u, 0xE201u, 0xE211u, 0xF9FFu})
        EXPECT_EQ(get_screen_address(WORD(number)), menu) << std::hex << number;
    // Cleared although its bytes are still in the image.
    EXPECT_EQ(get_screen_address(0), nullptr);
    EXPECT_EQ(get_screen_address(0xF1FF), nullptr);
    // This screen was also entered by hand and has a valid slot, but its class is not among those
    // kept.
    EXPECT_EQ(get_screen_address(0xE400), nullptr);
    EXPECT_EQ(malloc_area1[9], 0x00);
}

TEST_F(AreaTest, BuiltInTestSoundAnswersWithoutSoundFiles) {
    ASSERT_EQ(load(), 0);
    const BYTE* sound = get_sound_address(0xFF00);
    ASSERT_NE(sound, nullptr);
    // A sound data file of 18,507 bytes, numbered 0xFF00.
    EXPECT_EQ(std::vector<uint8_t>(sound, sound + 16),
              (std::vector<uint8_t> {0x00, 0x00, 0x48, 0x47, 0x00, 0x00, 0x48, 0x43, 0x02, 0x06, 0x00, 0x00,
                                     0xFF, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(get_sound_address(129), nullptr);
    EXPECT_EQ(get_sound_address(0), nullptr);
    // The built-in sound has slot 128, whereas an ordinary number such as 17 is its own slot.
    EXPECT_EQ(get_sound_index(0xFF00), 128);
    EXPECT_EQ(get_sound_index(17), 17);
    BYTE data[4] = {};
    EXPECT_EQ(set_sound_address(200, data), -1);
    ASSERT_EQ(set_sound_address(7, data), 0);
    // The table keeps the caller's pointer and makes no copy, so the data must live as long as the
    // entry is used.
    EXPECT_EQ(get_sound_address(7), data);
    EXPECT_EQ(set_sound_number(7), 0);
    EXPECT_EQ(sound_playnum, 7);
    // Choosing a sound stores the address of its table slot, not of its data, so a later change of
    // slot 7 is seen through this pointer.
    EXPECT_EQ(sound_addrtbl, &sound_addr[7]);
}

// Tries the numbers on both sides of each limit: the PLC file table ends at 99 and the font table
// at 63. The screen number 0x0400 follows the last plain number and has no slot.
TEST_F(AreaTest, SettersRefuseNumbersOutsideTheirTables) {
    ASSERT_EQ(load(), 0);
    BYTE data[4] = {};
    EXPECT_EQ(set_plc_file_address(100, data), -1);
    EXPECT_EQ(set_plc_file_address(99, data), 0);
    EXPECT_EQ(get_plc_file_address(99), data);
    EXPECT_EQ(set_true_type_address(64, data), -1);
    EXPECT_EQ(set_true_type_address(63, data), 0);
    EXPECT_EQ(set_screen_address(0x0400, data), -1);
}

// ---- clearing the stored data --------------------------------------------------------

class EraseTest : public StoreTest {
protected:
    void SetUp() override {
        // The override hides the fixture's own SetUp, so it has to be called explicitly.
        StoreTest::SetUp();
        put_system("01-00-0000EE00", data_file(1, 0x00, 0xEE00, 20));
        put_system("01-00-0000EE01", data_file(1, 0x00, 0xEE01, 20));
        put_user("02-00-0000EE21", data_file(2, 0x00, 0xEE21, 20));
        put_system("01-61-00000000", data_file(1, 0x61, 0, 28));
        put_system("01-60-00000000", data_file(1, 0x60, 0, 28));
        put_user("02-00-00000001", data_file(2, 0x00, 1, 20));
        put_user("02-00-00000002", data_file(2, 0x00, 2, 30));
        put_user("02-04-00000000", data_file(2, 0x04, 0, 40));
        put_system("01-51-00000000", data_file(1, 0x51, 0, 50));
    }
};

TEST_F(EraseTest, KeepsProtectedFilesUnlessCompletely) {
    // With the first argument 0, the ordinary screens, the configuration and the driver file go,
    // while the three special screens and the files of code 0x60 and 0x61 stay.
    ASSERT_EQ(erase_all_from_data(0, 0), 0);
    EXPECT_TRUE(root.exists("/qv/data/system/01-00-0000EE00"));
    EXPECT_TRUE(root.exists("/qv/data/system/01-00-0000EE01"));
    EXPECT_TRUE(root.exists("/qv/data/user/02-00-0000EE21"));
    EXPECT_TRUE(root.exists("/qv/data/system/01-61-00000000"));
    EXPECT_TRUE(root.exists("/qv/data/system/01-60-00000000"));
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000001"));
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000002"));
    EXPECT_FALSE(root.exists("/qv/data/user/02-04-00000000"));
    EXPECT_FALSE(root.exists("/qv/data/system/01-51-00000000"));

    // With 1 the protected files go too, except for the file of code 0x60, which survives even
    // this.
    ASSERT_EQ(erase_all_from_data(1, 0), 0);
    EXPECT_FALSE(root.exists("/qv/data/system/01-00-0000EE00"));
    EXPECT_FALSE(root.exists("/qv/data/system/01-00-0000EE01"));
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-0000EE21"));
    EXPECT_FALSE(root.exists("/qv/data/system/01-61-00000000"));
    EXPECT_TRUE(root.exists("/qv/data/system/01-60-00000000"));
}

TEST_F(EraseTest, SizeIsWhatWouldGoFromTheUserFolder) {
    // The two screens and the configuration make 90 bytes. The driver file would be erased as
    // well, but it lies in the system folder and is not counted.
    EXPECT_EQ(erase_all_from_data_size(0), 20u + 30u + 40u);
    // Adds the 20 bytes of 0xEE21, the one protected file in the user folder.
    EXPECT_EQ(erase_all_from_data_size(1), 20u + 20u + 30u + 40u);
}

TEST_F(EraseTest, BackupClearDeletesOnlyTheBackupFolderWithItsSubfolders) {
    root.write_file("/qv/data/backup/plc0/prog/a.bin", {1, 2, 3});
    root.write_file("/qv/data/backup/b.bin", {4});
    // The second argument turns the call to the backup folder: its content goes at every depth,
    // the folder itself stays, and the user data is left alone.
    ASSERT_EQ(erase_all_from_data(0, 1), 0);
    EXPECT_TRUE(root.exists("/qv/data/backup"));
    EXPECT_FALSE(root.exists("/qv/data/backup/plc0"));
    EXPECT_FALSE(root.exists("/qv/data/backup/b.bin"));
    EXPECT_TRUE(root.exists("/qv/data/user/02-00-00000001"));
}

TEST_F(EraseTest, LinkToAFolderOutsideIsRemovedNotFollowed) {
    root.write_file("/outside/keep.txt", {1});
    ASSERT_EQ(::symlink(root.path("/outside").c_str(), root.path("/qv/data/user/link").c_str()), 0);
    // The complete erase is used, so that the link is certainly among the things to be removed.
    ASSERT_EQ(erase_all_from_data(1, 0), 0);
    // is_symlink looks at the link itself and not at the folder it points to.
    EXPECT_FALSE(std::filesystem::is_symlink(root.path("/qv/data/user/link")));
    EXPECT_TRUE(root.exists("/outside/keep.txt"));
}

}  // namespace
