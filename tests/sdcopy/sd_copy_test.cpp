// Screen data copied panel -> card -> panel with the backup of a replaced
// folder and the byte verification, the folder list's model and name
// rules, the room check, the firmware decision of a card folder and sound
// files from the PC tool.
#include "sdcopy/sdcopy_fixture.h"

namespace fwtest {
namespace {

TEST_F(SdCopy, RoundTripGivesByteIdenticalFilesAndDriversWithoutTheirHeader) {
    // 2 user files + 2 drivers + 1 for the verification.
    EXPECT_EQ(get_total_file_num(), 5);
    FILE_LIST* list = nullptr;
    WORD count = 0;
    get_file_info(&list, &count);
    std::free(list);
    init_file_info();
    std::map<std::string, Bytes> before;
    for (const auto& p : panel_files) before[p] = root.read_file(p);
    int decrements_at_done = -1;
    ASSERT_TRUE(copy_to_card("PROJ", false)) << messages.all();
    decrements_at_done = get_sd_file_datanum();
    EXPECT_EQ(decrements_at_done, 0);
    const std::string card = "/mnt/card/qv_data/PROJ/";
    EXPECT_EQ(root.read_file(card + "02-01-00000003"), before[panel_files[1]]);
    // The driver carries a data-file header on the card: location 1, code 0x51.
    Bytes drv = root.read_file(card + "01-51-00000002");
    ASSERT_EQ(drv.size(), 70000u + 14);
    EXPECT_EQ(drv[8], 1);
    EXPECT_EQ(drv[9], 0x51);
    EXPECT_EQ(Bytes(drv.begin() + 14, drv.end()), before[panel_files[3]]);
    EXPECT_FALSE(root.exists(card + "01-51-00000001"));
    // The firmware file made from the running system is in the folder.
    ASSERT_TRUE(root.exists(card + "00-50-00000000"));
    Bytes fw = root.read_file(card + "00-50-00000000");
    EXPECT_EQ(get_be32(&fw[0]), fw.size() - 4);

    // The panel gets another project; the card's comes back byte for byte.
    for (const auto& p : panel_files) root.write_file(p, pattern(10, 0x77));
    root.write_file("/qv/data/user/02-01-00000009", pattern(10, 0x78));
    ASSERT_TRUE(copy_to_panel("PROJ")) << messages.all();
    for (const auto& p : panel_files) EXPECT_EQ(root.read_file(p), before[p]) << p;
    EXPECT_FALSE(root.exists("/qv/data/user/02-01-00000009"));
    // The data store loads the copied project.
    EXPECT_EQ(start_from(), 0) << messages.all();
    // The firmware file stays on the card.
    EXPECT_FALSE(root.exists("/qv/data/user/00-50-00000000"));
    EXPECT_FALSE(root.exists("/qv/data/system/00-50-00000000"));
}

TEST_F(SdCopy, AReplacedFolderBecomesTheNextFreeBackupUntilTheCopySucceeds) {
    root.write_text("/mnt/card/qv_data/BAK__000/keep", "older backup");
    root.write_text("/mnt/card/qv_data/PROJ/old", "previous copy");
    int firmware_calls = 0;
    ASSERT_TRUE(copy_to_card("PROJ", true, [&](int stage) { firmware_calls += stage == 4; })) << messages.all();
    // The firmware file goes in as many pieces as the SD menu counts steps for.
    EXPECT_GT(firmware_calls, 400);
    EXPECT_LE(firmware_calls, get_copy_to_sd_firm_call_cnt());
    EXPECT_STREQ(get_rename_folder(), "BAK__001");
    EXPECT_EQ(root.read_file("/mnt/card/qv_data/BAK__001/old").size(), 13u);
    EXPECT_FALSE(root.exists("/mnt/card/qv_data/PROJ/old"));
    // After success the SD menu deletes the backup; the older one stays.
    ASSERT_EQ(remove_folder(get_rename_folder()), 0);
    EXPECT_FALSE(root.exists("/mnt/card/qv_data/BAK__001"));
    EXPECT_TRUE(root.exists("/mnt/card/qv_data/BAK__000/keep"));
}

TEST_F(SdCopy, AByteChangedOnTheCardBeforeVerificationFailsTheCopyAndKeepsTheBackup) {
    root.write_text("/mnt/card/qv_data/PROJ/old", "previous copy");
    const std::string screen = "/mnt/card/qv_data/PROJ/02-01-00000003";
    bool changed = false;
    // Stage 4 writes the firmware file after every data file: change one
    // byte of a card copy before the verification reads it.
    EXPECT_FALSE(copy_to_card("PROJ", true, [&](int stage) {
        if (stage == 4 && !changed) {
            Bytes b = root.read_file(screen);
            b[4000] ^= 0xFF;
            root.write_file(screen, b);
            changed = true;
        }
    }));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(said("data diff"));
    EXPECT_EQ(get_sd_copy_stage(), 0);
    EXPECT_TRUE(root.exists("/mnt/card/qv_data/BAK__000/old"));
    // The SD menu's undo with these services: the new folder goes, the
    // backup takes its name back.
    EXPECT_EQ(cancel_copy_to_sd_firm(), 0);
    ASSERT_EQ(remove_folder(get_target_folder()), 0);
    ASSERT_EQ(sd_mv((std::string("/mnt/card/qv_data/") + get_rename_folder()).c_str(), "/mnt/card/qv_data/PROJ"), 0);
    EXPECT_EQ(root.read_file("/mnt/card/qv_data/PROJ/old").size(), 13u);
    EXPECT_FALSE(root.exists("/mnt/card/qv_data/PROJ/02-01-00000003"));
}

TEST_F(SdCopy, ADriverDifferingOnlyInItsCardHeaderVerifies) {
    ASSERT_TRUE(copy_to_card("PROJ", false));
    const std::string drv = "/mnt/card/qv_data/PROJ/01-51-00000000";
    Bytes b = root.read_file(drv);
    b[12] ^= 0x5A;
    root.write_file(drv, b);
    ASSERT_EQ(chdir_sd("/mnt/card/qv_data/PROJ"), 0);
    EXPECT_EQ(sd_verify_file("01-51-00000000"), 0);
    b[20] ^= 0x01;
    root.write_file(drv, b);
    EXPECT_EQ(sd_verify_file("01-51-00000000"), -1);
    b.pop_back();
    root.write_file(drv, b);
    EXPECT_EQ(sd_verify_file("01-51-00000000"), -1);
    EXPECT_TRUE(said("size diff"));
}

TEST_F(SdCopy, OnlyFoldersForThisModelWithShortNonBackupNamesAreListed) {
    const uint8_t other = model::zef_code == 73 ? 49 : 73;
    card_folder("MINE", model::zef_code);
    card_folder("PORTRAIT", model::zef_code | 0x80);
    card_folder("OTHER", other);
    card_folder("BAK__00a", model::zef_code);
    card_folder("BAK__00ab", model::zef_code);
    card_folder("SEVENTEEN_CHARS_X", model::zef_code);
    root.write_text("/mnt/card/qv_data/EMPTY/readme", "no configuration");
    // A title so long that the model byte lies past the 90 bytes read.
    root.write_file("/mnt/card/qv_data/LONGTITLE/02-04-00000000", config_file(model::zef_code, std::string(70, 'T')));
    // A configuration shorter than its own title length says.
    root.write_file("/mnt/card/qv_data/SHORT/02-04-00000000", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 40, 0, 0});
    std::vector<std::string> got = listed();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"BAK__00ab", "MINE", "PORTRAIT"}));
}

TEST_F(SdCopy, NoScreenDataFolderIsAnEmptyListWithoutError) {
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], 0);
}

TEST_F(SdCopy, AtMostSixteenFoldersAreListed) {
    for (int i = 0; i < 20; ++i) card_folder("P" + std::to_string(i), model::zef_code);
    EXPECT_EQ(listed().size(), 16u);
}

TEST_F(SdCopy, AFolderTooBigForThePanelIsRefusedBeforeThePanelChanges) {
    // A ROM-managed screen file larger than the panel's room.
    int code = -1;
    for (int c = 0; c < 0x50 && code < 0; ++c)
        if (is_rom_mngarea(2, static_cast<BYTE>(c), 1)) code = c;
    ASSERT_GE(code, 0);
    card_folder("HUGE", model::zef_code);
    char name[16];
    std::snprintf(name, sizeof name, "02-%02X-00000001", code);
    const std::string big = "/mnt/card/qv_data/HUGE/" + std::string(name);
    root.write_text(big, "x");
    ASSERT_EQ(::truncate(root.path(big).c_str(), static_cast<off_t>(SD_COPY_ROM_MAX + 0x100000)), 0);
    std::map<std::string, Bytes> before;
    for (const auto& p : panel_files) before[p] = root.read_file(p);
    err_code_table[ERR_CLASS_SD] = 0;
    ASSERT_NE(malloc_area1, nullptr);
    EXPECT_FALSE(copy_to_panel("HUGE"));
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_READ);
    EXPECT_NE(malloc_area1, nullptr);  // the loaded project stays too
    for (const auto& p : panel_files) EXPECT_EQ(root.read_file(p), before[p]) << p;
}

TEST_F(SdCopy, OnlyDataFilesAndSoundDriverFilesReachThePanel) {
    card_folder("MIXED", model::zef_code);
    const std::string f = "/mnt/card/qv_data/MIXED/";
    root.write_text(f + "__upver_.key", "");
    root.write_text(f + "notes.txt", "hello");
    root.write_text(f + "00-50-00000000", "firmware");
    // A driver whose header does not describe its library is refused.
    Bytes bad(14 + 100, 0);
    bad[8] = 1;
    bad[9] = 0x51;
    root.write_file(f + "01-51-00000001", bad);
    EXPECT_FALSE(copy_to_panel("MIXED"));
    EXPECT_FALSE(root.exists("/qv/data/system/01-51-00000001"));
    EXPECT_FALSE(root.exists("/qv/data/user/__upver_.key"));
    EXPECT_FALSE(root.exists("/qv/data/user/notes.txt"));
}

TEST_F(SdCopy, OnlyTheFirmwareFileItselfIsSkipped) {
    card_folder("FW", model::zef_code);
    root.write_text("/mnt/card/qv_data/FW/00-50-0000000A", "not the firmware");
    root.write_text("/mnt/card/qv_data/FW/00-50-00000000", "firmware");
    // Three entries, three steps; the firmware's step copies nothing.
    ASSERT_TRUE(copy_to_panel("FW"));
    EXPECT_EQ(root.read_file("/qv/data/user/02-04-00000000"), config_file(model::zef_code));
    EXPECT_EQ(root.read_file("/qv/data/user/00-50-0000000A").size(), 16u);
    EXPECT_FALSE(root.exists("/qv/data/user/00-50-00000000"));
}

// ---- firmware of a card folder ----------------------------------------------------------------

TEST_F(SdCopy, TheFolderFirmwareIsTakenWhenItsVersionDiffersOrIsForced) {
    card_folder("FW", model::zef_code);
    ASSERT_EQ(chdir_sd("/mnt/card/qv_data/FW"), 0);
    WORD version = 0, hw = 0;
    set_update_force_flag(0);
    EXPECT_FALSE(is_copy_firmware(&version, &hw));
    EXPECT_FALSE(is_err_copy_firm());
    // The running version is 0x0100 (side A record).
    const uint16_t running = get_firm_version();
    // QV350 compares only the high byte with its own: any low byte will do.
    const uint16_t hw_code = static_cast<uint16_t>(own_hw_code() | model::zef_code);
    root.write_file("/mnt/card/qv_data/FW/00-50-00000000", build_file(new_images(), running, hw_code));
    EXPECT_FALSE(is_copy_firmware(&version, &hw));
    root.write_text("/mnt/card/qv_data/FW/__UPVER_.KEY", "");
    EXPECT_TRUE(is_copy_firmware(&version, &hw));
    EXPECT_EQ(get_update_force_flag(), 1);
    ::unlink(root.path("/mnt/card/qv_data/FW/__UPVER_.KEY").c_str());
    ::unlink(root.path("/mnt/card/qv_data/FW/00-50-00000000").c_str());
    root.write_file("/mnt/card/qv_data/FW/00-50-00000000", build_file(new_images(), uint16_t(running + 1), hw_code));
    EXPECT_TRUE(is_copy_firmware(&version, &hw));
    EXPECT_EQ(version, running + 1);
    EXPECT_EQ(get_update_force_flag(), 0);
    // A file for other hardware is refused by its hardware code.
    EXPECT_TRUE(is_able_copy_version(hw));
    EXPECT_FALSE(is_able_copy_version(static_cast<uint16_t>(hw ^ 0x4000)) && PANEL_MODEL == MODEL_QV350);
    // An unreadable header is an error.
    root.write_text("/mnt/card/qv_data/FW/00-50-00000000", "short");
    EXPECT_FALSE(is_copy_firmware(&version, &hw));
    EXPECT_TRUE(is_err_copy_firm());
}

TEST_F(SdCopy, TheForceFileMakesEveryImageATarget) {
    // Images of exactly the installed versions (boot loader 0x0105, kernel
    // 0x0106, both trees 0x0100): nothing to update unless forced.
    FirmImages im = new_images();
    im.boot.version = 0x0105;
    im.kernel.version = 0x0106;
    im.rootfs.version = 0x0100;
    im.apl.version = 0x0100;
    card_folder("FW", model::zef_code);
    root.write_file("/mnt/card/qv_data/FW/00-50-00000000",
                    build_file(im, 0x0300, static_cast<uint16_t>(own_hw_code() | model::zef_code)));
    ASSERT_EQ(chdir_sd("/mnt/card/qv_data/FW"), 0);
    WORD version = 0, hw = 0;
    ASSERT_TRUE(is_copy_firmware(&version, &hw));
    EXPECT_EQ(check_firm_update(), 0);
    root.write_text("/mnt/card/qv_data/FW/__upver_.key", "");
    ASSERT_TRUE(is_copy_firmware(&version, &hw));
    EXPECT_EQ(check_firm_update(), 1);
    EXPECT_EQ(get_update_target(), 0x0F);
}

TEST_F(SdCopy, TheCardFirmwareWrittenByThePanelDividesIntoTheRunningImages) {
    ASSERT_TRUE(copy_to_card("PROJ", false)) << messages.all();
    const std::string fw = "/mnt/card/qv_data/PROJ/00-50-00000000";
    ASSERT_EQ(read_firm_file_hdr(fw.c_str()), 0);
    EXPECT_TRUE(is_able_copy_version(get_firm_file_hw_version()));
    free_user_data = FALSE;
    EXPECT_EQ(divide_firm_file(fw.c_str()), 0) << messages.all();
    // The update released the project data: data logging stands still.
    EXPECT_TRUE(free_user_data);
    EXPECT_EQ(malloc_area1, nullptr);
}

// ---- sound files ------------------------------------------------------------------------------

TEST_F(SdCopy, SoundBlocksLandInTheCardsTopFolderUnderTheSoundFileName) {
    const std::string path = "/mnt/card/02-06-00000005";
    ASSERT_EQ(chdir_sd("/mnt/card/qv_data"), -1);  // wherever the SD layer stands
    const Bytes one = pattern(700, 1);
    EXPECT_EQ(write_sound_sd(one.data(), 700, 0x03, 5), 0);
    EXPECT_EQ(root.read_file(path), one);
    // A new first block replaces the old file; blocks follow in order.
    const Bytes a = pattern(300, 2), b = pattern(200, 3);
    EXPECT_EQ(write_sound_sd(a.data(), 300, 0x01, 5), 0);
    EXPECT_EQ(write_sound_sd(b.data(), 200, 0x02, 5), 0);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(root.read_file(path), both);
    // A block without its first block has no file.
    EXPECT_EQ(write_sound_sd(b.data(), 200, 0x02, 6), -1);
    EXPECT_FALSE(root.exists("/mnt/card/02-06-00000006"));
    EXPECT_FALSE(is_playing_sound());
    EXPECT_EQ(close_sd_sound(), 0);
}

TEST_F(SdCopy, AWriteFailureInAMiddleBlockLeavesNoPartialFile) {
    const Bytes a = pattern(300, 2), b = pattern(5000, 3);
    ASSERT_EQ(write_sound_sd(a.data(), 300, 0x01, 8), 0);
    ASSERT_TRUE(root.exists("/mnt/card/02-06-00000008"));
    ASSERT_TRUE(board_card_set_free(true, 100));  // the card fills up
    err_code_table[ERR_CLASS_SD] = 0;
    EXPECT_EQ(write_sound_sd(b.data(), 5000, 0x00, 8), -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_FULL);
    EXPECT_FALSE(root.exists("/mnt/card/02-06-00000008"));
}

TEST_F(SdCopy, ASoundFileFromThePcToolIsStoredOnTheCard) {
    // The project keeps its sounds on the card; the PC tool's file write
    // hands the sound file (location 2, file code 6, number 4) over in blocks.
    const uint8_t saved = machine_config.sd_config.data_locate;
    machine_config.sd_config.data_locate = 1;
    const std::vector<uint8_t> sound = data_file(2, 0x06, 4, 3000);
    for (size_t at = 0; at < sound.size(); at += 1024) {
        const size_t n = std::min<size_t>(1024, sound.size() - at);
        const BYTE flags = static_cast<BYTE>((at == 0 ? 1 : 0) | (at + n == sound.size() ? 2 : 0));
        set_write_file_from(sound.data() + at, static_cast<uint32_t>(n), flags);
        EXPECT_EQ(write_file_from(), OK) << at;
    }
    machine_config.sd_config.data_locate = saved;
    EXPECT_EQ(root.read_file("/mnt/card/02-06-00000004"), sound);
    EXPECT_FALSE(root.exists("/qv/data/user/02-06-00000004"));
}

}  // namespace
}  // namespace fwtest
