// Screen data copied panel -> card -> panel with the backup of a replaced
// folder and the byte verification, the folder list's model and name
// rules, the room check, the firmware decision of a card folder and sound
// files from the PC tool.
#include "sdcopy/sdcopy_fixture.h"

#include <filesystem>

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
    EXPECT_EQ(root.read_file(card + "02-00-00000003"), before[panel_files[1]]);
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
    root.write_file("/qv/data/user/02-00-00000009", pattern(10, 0x78));
    ASSERT_TRUE(copy_to_panel("PROJ")) << messages.all();
    for (const auto& p : panel_files) EXPECT_EQ(root.read_file(p), before[p]) << p;
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000009"));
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
    const std::string screen = "/mnt/card/qv_data/PROJ/02-00-00000003";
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
    EXPECT_FALSE(root.exists("/mnt/card/qv_data/PROJ/02-00-00000003"));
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

// Every check before the copy refuses the whole folder with the copy's
// error, before the panel changes: a data file the panel has no place for,
// a head that does not describe its file, and more bytes than the panel's
// room (every file counted, whatever its area).
TEST_F(SdCopy, AFolderTheChecksRefuseLeavesThePanelAsItWas) {
    struct Case {
        const char* what;
        const char* name;
        std::function<void(const std::string&)> put;
        uint16_t code;
    };
    // A data file of `whole` bytes on the card, only its head written (the
    // rest reads as zeros), whose valid part is `valid` bytes.
    auto sparse = [this](const std::string& path, uint8_t location, uint8_t code, uint32_t number, uint64_t whole,
                         uint32_t valid) {
        Bytes head = data_file(location, code, number, 14);
        set_header_lengths(head, uint32_t(whole - 4), valid - 8);
        root.write_file(path, head);
        ASSERT_EQ(::truncate(root.path(path).c_str(), static_cast<off_t>(whole)), 0);
    };
    const Case cases[] = {
        {"a file code the panel does not know (64 MiB)", "02-7F-00000000",
         [&](const std::string& p) { sparse(p, 2, 0x7F, 0, 64u << 20, 100); }, SD_ERR_COPY},
        {"a firmware-like name of another number", "00-50-0000000A",
         [&](const std::string& p) { root.write_file(p, data_file(0, 0x50, 10, 100)); }, SD_ERR_COPY},
        {"a screen file cut short of its head's length", "02-00-00000001",
         [&](const std::string& p) {
             Bytes b = data_file(2, 0x00, 1, 5000);
             b.resize(10);
             root.write_file(p, b);
         },
         SD_ERR_COPY},
        {"a screen file longer than its head says", "02-00-00000001",
         [&](const std::string& p) {
             Bytes b = data_file(2, 0x00, 1, 5000);
             b.resize(6000, 0x5A);
             root.write_file(p, b);
         },
         SD_ERR_COPY},
        {"a head that names another file", "02-00-00000001",
         [&](const std::string& p) { root.write_file(p, data_file(2, 0x00, 2, 5000)); }, SD_ERR_COPY},
        {"a screen file longer than the room", "02-00-00000001",
         [&](const std::string& p) { sparse(p, 2, 0x00, 1, SD_COPY_ROM_MAX + 1, 100); }, SD_ERR_READ},
        // Recipes are counted in no usage area of the panel, but are written.
        {"a recipe file longer than the room", "02-20-00000001",
         [&](const std::string& p) { sparse(p, 2, 0x20, 1, SD_COPY_ROM_MAX + 1, 100); }, SD_ERR_READ},
    };
    std::map<std::string, Bytes> before;
    for (const auto& p : panel_files) before[p] = root.read_file(p);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(root.path("/mnt/card/qv_data/BAD"));
        card_folder("BAD", model::zef_code);
        const std::string path = std::string("/mnt/card/qv_data/BAD/") + c.name;
        c.put(path);
        messages.clear();
        set_sd_error_code(0);
        free_user_data = FALSE;
        ASSERT_NE(malloc_area1, nullptr);
        EXPECT_FALSE(copy_to_panel("BAD"));
        EXPECT_EQ(get_sd_error_code(), c.code);
        EXPECT_TRUE(said(c.code == SD_ERR_COPY ? c.name : "do not fit the panel")) << messages.all();
        // Nothing of the panel changed, its loaded project included; the
        // card keeps the file.
        EXPECT_NE(malloc_area1, nullptr);
        EXPECT_FALSE(free_user_data);
        for (const auto& p : panel_files) EXPECT_EQ(root.read_file(p), before[p]) << p;
        EXPECT_FALSE(root.exists(QV_COPY_STAGE_DIR));
        EXPECT_FALSE(root.exists(std::string("/qv/data/user/") + c.name));
        EXPECT_TRUE(root.exists(path));
    }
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

TEST_F(SdCopy, EntriesThatAreNoDataFilesStayOnTheCard) {
    card_folder("FW", model::zef_code);
    root.write_text("/mnt/card/qv_data/FW/00-50-00000000", "firmware");
    root.write_text("/mnt/card/qv_data/FW/__upver_.key", "");
    root.write_text("/mnt/card/qv_data/FW/notes.txt", "hello");
    root.write_text("/mnt/card/qv_data/FW/pictures/one.bmp", "BM");
    // Five entries, five steps; only the configuration goes in.
    ASSERT_TRUE(copy_to_panel("FW")) << messages.all();
    EXPECT_EQ(root.read_file("/qv/data/user/02-04-00000000"), config_file(model::zef_code));
    for (const char* name : {"00-50-00000000", "__upver_.key", "notes.txt", "pictures"}) {
        EXPECT_FALSE(root.exists(std::string("/qv/data/user/") + name)) << name;
        EXPECT_FALSE(root.exists(std::string("/qv/data/system/") + name)) << name;
    }
    // The firmware file is the firmware update's; the others are named.
    EXPECT_FALSE(said("00-50-00000000"));
    EXPECT_TRUE(said("notes.txt not a data file")) << messages.all();
    EXPECT_TRUE(said("pictures not a data file")) << messages.all();
    // The old project went, its driver files with it.
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000003"));
    EXPECT_FALSE(root.exists("/qv/data/system/01-51-00000000"));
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
