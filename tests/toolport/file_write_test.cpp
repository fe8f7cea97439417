// Command 128 in-process: packets staged 16 at a time and handed to the
// store's writer as pieces; the writer's detail codes as response codes.
#include <algorithm>

#include "firmware/emmc_image.h"
#include "config/config_file.h"
#include "plccom/plc_drv.h"
#include "store/machine_config.h"
#include "toolcom/toolcom.h"
#include "tool_file_fixture.h"

namespace {
using pctool::Bytes;

class FileWriteTest : public ToolFileTest {
protected:
    // One packet of a file: `size` bytes from `pos`, with block number
    // `block`; its answer.
    pctool::Answer packet(const std::vector<uint8_t>& file, size_t pos, size_t size, uint16_t block) {
        size_t n = std::min(size, file.size() - pos);
        Bytes data(file.begin() + long(pos), file.begin() + long(pos + n));
        return run(pctool::request(128, block, data), filewrite_process);
    }
    // Sends a whole file in packets of `size` data bytes, block numbers
    // counting down to 1; the response code of each packet (each answer
    // echoes its block number).
    std::vector<int> download(const std::vector<uint8_t>& file, size_t size) {
        const size_t packets = (file.size() + size - 1) / size;
        std::vector<int> codes;
        for (size_t i = 0; i < packets; ++i) {
            const uint16_t block = uint16_t(packets - i);
            pctool::Answer a = packet(file, i * size, size, block);
            EXPECT_EQ(a.cmd, 128);
            EXPECT_EQ(a.block, block);
            EXPECT_TRUE(a.bcc_ok);
            codes.push_back(a.code);
        }
        return codes;
    }
};

std::vector<int> all_ok(size_t n) { return std::vector<int>(n, 0); }

TEST_F(FileWriteTest, FilesOfOneToManyPacketsLandByteIdentical) {
    struct Case {
        size_t bytes;
        size_t packet;
    } cases[] = {
        {100, 100},          // one packet: the whole file in one piece
        {16 * 1000, 1000},   // 16 packets: still one piece
        {17 * 1000, 1000},   // 17: a first piece of 16, a last of 1
        {33 * 500 + 7, 500}, // 34: first, middle, last
        {3 * 16376, 16376},  // packets of the largest frame
    };
    uint32_t number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto file = data_file(2, 0x00, number, c.bytes, 0, uint8_t(number));
        const size_t packets = (c.bytes + c.packet - 1) / c.packet;
        EXPECT_EQ(download(file, c.packet), all_ok(packets));
        char name[32];
        std::snprintf(name, sizeof name, "/qv/data/user/02-00-%08X", number);
        EXPECT_EQ(root.read_file(name), file);
        EXPECT_EQ(toolcom_reset_flag, 0);
        ++number;
    }
    restart_store();
    for (uint32_t n = 10; n < number; ++n) EXPECT_NE(get_screen_address(WORD(n)), nullptr) << n;
}

TEST_F(FileWriteTest, BlockTypeFollowsThePiecesOfAFile) {
    struct Case {
        std::vector<uint16_t> flushed;  // block numbers that end a piece
        std::vector<uint8_t> types;
    } cases[] = {
        {{1}, {TOOL_BLOCK_WHOLE}},
        {{2, 1}, {TOOL_BLOCK_FIRST, TOOL_BLOCK_LAST}},
        {{33, 17, 1}, {TOOL_BLOCK_FIRST, TOOL_BLOCK_MIDDLE, TOOL_BLOCK_LAST}},
        // After a file's last piece the next one starts afresh.
        {{1, 1}, {TOOL_BLOCK_WHOLE, TOOL_BLOCK_WHOLE}},
    };
    for (const Case& c : cases) {
        init_tool_fwrite();
        std::vector<uint8_t> got;
        for (uint16_t n : c.flushed) got.push_back(get_block_type(n));
        EXPECT_EQ(got, c.types);
    }
}

TEST_F(FileWriteTest, SecondDownloadReplacesTheFile) {
    auto first = data_file(2, 0x00, 3, 5000, 0, 1);
    auto second = data_file(2, 0x00, 3, 7000, 0, 2);
    EXPECT_EQ(download(first, 2000), all_ok(3));
    EXPECT_EQ(download(second, 2000), all_ok(4));
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000003"), second);
    restart_store();
    BYTE* stored = get_screen_address(3);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + second.size()), second);
}

// A packet whose number did not grow continues the file: a repeated packet
// is appended again, and the file no longer matches its header.
TEST_F(FileWriteTest, RepeatedBlockNumberIsAppendedAgain) {
    auto file = data_file(2, 0x00, 4, 300);
    EXPECT_EQ(packet(file, 0, 150, 2).code, 0);
    EXPECT_EQ(packet(file, 0, 150, 2).code, 0);
    pctool::Answer last = packet(file, 150, 150, 1);
    EXPECT_EQ(last.code, TOOL_RES_FAILED);
    EXPECT_EQ(toolcom_reset_flag, 1);  // the panel restarts after this answer
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000004"));
}

// A larger block number starts a new file even in the middle of one whose
// first piece the writer already holds: the new file is stored whole and
// the unfinished one is dropped.
TEST_F(FileWriteTest, NewFileGivesUpAnUnfinishedOne) {
    auto dropped = data_file(2, 0x00, 7, 20 * 100, 0, 3);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(packet(dropped, i * 100, 100, uint16_t(20 - i)).code, 0);
    auto kept = data_file(2, 0x00, 6, 250, 0, 4);
    EXPECT_EQ(packet(kept, 0, 100, 30).code, 0);
    EXPECT_EQ(packet(kept, 100, 100, 2).code, 0);
    EXPECT_EQ(packet(kept, 200, 100, 1).code, 0);
    EXPECT_EQ(root.read_file("/qv/data/user/02-00-00000006"), kept);
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000007"));
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000007-PART"));
}

TEST_F(FileWriteTest, SettingsFilesMarkBackupMemoryForTheRestart) {
    // Data-logging settings.
    auto logging = data_file(2, 0x30, 0, 200);
    EXPECT_EQ(download(logging, 100), all_ok(2));
    EXPECT_EQ(is_toolcom_sram_clear, 1);
    EXPECT_EQ(root.read_file("/qv/data/user/02-30-00000000"), logging);

    // The configuration: stored, and the record rebuilt from it at once.
    is_toolcom_sram_clear = 0;
    std::vector<uint8_t> config = head::minimal().end().finish();
    ASSERT_NE(machine_config.startup_screen.screen_no, 12);
    EXPECT_EQ(download(config, 40), all_ok((config.size() + 39) / 40));
    EXPECT_EQ(is_toolcom_sram_clear, 1);
    EXPECT_EQ(machine_config.startup_screen.screen_no, 12);
    EXPECT_EQ(root.read_file("/qv/data/user/02-04-00000000"), config);
    EXPECT_EQ(toolcom_reset_flag, 0);
}

TEST_F(FileWriteTest, RefusalsAnswerTheirCodes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> first_packet;
        uint8_t code;
        bool restarts;
    };
    // A screen whose header announces more than the user area holds.
    auto huge = data_file(2, 0x00, 8, 64);
    set_header_lengths(huge, 0x7FFFFFF0, 0x7FFFFFF0 - 4);
    // A sound for the SD card while no card is inserted.
    auto sound = data_file(2, 0x06, 1, 64);
    // The firmware receiver's refusals: a first piece too short for the
    // 186-byte firmware header is bad data (64); a file whose hardware code
    // (bytes 16-17) is another panel's answers 48.
    auto firmware = data_file(0, 0x50, 0, 64);
    std::vector<uint8_t> short_firmware(firmware.begin(), firmware.begin() + 12);
    auto foreign = data_file(0, 0x50, 0, 400);
    const uint16_t foreign_hw = PANEL_MODEL == MODEL_QV350 ? uint16_t(get_hw_version() ^ 0x8000) : uint16_t(0x027F);
    foreign[16] = uint8_t(foreign_hw >> 8);
    foreign[17] = uint8_t(foreign_hw);
    const Case cases[] = {
        {"no room", huge, TOOL_RES_NO_ROOM, false},
        {"no SD card", sound, TOOL_RES_NO_SD, false},
        {"firmware shorter than its header", firmware, TOOL_RES_UNKNOWN, false},
        // (QV350's file-write answer carries 48 as 32.)
        {"firmware for another panel", foreign,
         PANEL_MODEL == MODEL_QV350 ? TOOL_RES_FAILED : TOOL_RES_OTHER_HARDWARE, false},
        {"short firmware header", short_firmware, TOOL_RES_UNKNOWN, false},
    };
    machine_config.sd_config.data_locate = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toolcom_reset_flag = 0;
        pctool::Answer a = run(pctool::request(128, 1, c.first_packet), filewrite_process);
        EXPECT_EQ(a.code, c.code);
        EXPECT_EQ(a.block, 1);
        EXPECT_EQ(toolcom_reset_flag != 0, c.restarts);
    }
}

TEST_F(FileWriteTest, TooManyTrueTypeFontsAnswer24) {
    for (uint32_t n = 0; n < 64; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "02-40-%08X", n);
        put_user(name, data_file(2, 0x40, n, 32));
    }
    restart_store();
    pctool::Answer a = run(pctool::request(128, 1, data_file(2, 0x40, 0, 40)), filewrite_process);
    EXPECT_EQ(a.code, TOOL_RES_TRUETYPE_MAX);
}
}  // namespace

namespace {
// The test driver plug-in of this model's interface.
std::vector<uint8_t> test_driver_bytes() {
    const std::string path = std::string(PANEL_BUILD_DIR) + "/drivers/" +
                             (PANEL_MODEL == MODEL_QV350 ? "old" : "new") + "/plcdrv_test.so.1.0.0";
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<uint8_t> bytes;
    if (f == nullptr) return bytes;
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

// A driver file: the 14-byte data-file head, then the plug-in.
std::vector<uint8_t> driver_file(uint32_t number, const std::vector<uint8_t>& body) {
    auto f = data_file(1, 0x51, number, 14 + body.size());
    std::copy(body.begin(), body.end(), f.begin() + 14);
    return f;
}

TEST_F(FileWriteTest, ADriverIsStoredUnderItsNameAndLoaded) {
    const auto plugin = test_driver_bytes();
    ASSERT_FALSE(plugin.empty());
    const WORD number = PANEL_MODEL == MODEL_QV350 ? 0 : 2;
    const std::string name = get_filename(1, 0x51, number);
    // An older, longer file in its place.
    std::vector<uint8_t> longer = plugin;
    longer.resize(plugin.size() + 5000, 0xAB);
    root.write_file(name, longer);
    EXPECT_TRUE(is_exist_plc_driver_file(number));

    auto file = driver_file(number, plugin);
    const size_t packets = (file.size() + 999) / 1000;
    EXPECT_EQ(download(file, 1000), all_ok(packets));
    // Stored without its head and without the old tail.
    EXPECT_EQ(root.read_file(name), plugin);
    EXPECT_FALSE(root.exists(name + ".part"));
    EXPECT_NE(get_plc_drv_model_idx(number), 255);
}

TEST_F(FileWriteTest, AFolderNamedLikeADriverIsNoDriver) {
    make_board_dirs(get_filename(1, 0x51, 2));
    EXPECT_FALSE(is_exist_plc_driver_file(2));
    EXPECT_FALSE(is_exist_plc_driver_file(3));
    root.write_text(get_filename(1, 0x51, 3), "driver");
    EXPECT_TRUE(is_exist_plc_driver_file(3));
}
}  // namespace
