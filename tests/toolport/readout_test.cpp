// Firmware and PLC-driver read-out (commands 85, 87) checked against
// srec_info and srec_cat, and the system-ROM modes (96, 98, 99).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "kernel/mmap.h"
#include "kernel/srec.h"
#include "store/data_sector.h"
#include "store/mram.h"
#include "tool_file_fixture.h"
#include "toolcom/tool_firmwork.h"
#include "toolcom/tool_readout.h"
#include "toolcom/toolcom.h"

namespace {
using pctool::Bytes;

// Where the areas lie in the data image of this model (worked out from the
// image layout: the main and driver areas start 0x20000 lower on QV350).
#if PANEL_MODEL == MODEL_QV350
constexpr uint32_t kMainTop = 0x26C0000;
constexpr uint32_t kBootSector = 0x270A000;
#else
constexpr uint32_t kMainTop = 0x26E0000;
constexpr uint32_t kBootSector = 0x272A000;
#endif
// The boot sector is a small (8 KiB) sector; the main area ends with it.
constexpr uint32_t kMainEnd = kBootSector + 0x2000;
constexpr uint32_t kBootEnd = kBootSector + 0x2000 - 16;
constexpr uint32_t kDriverSize = 0x20000;

// Runs a host program (never under the target emulator); its exit status.
int run_host(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int null_fd = ::open("/dev/null", O_WRONLY);
        if (null_fd >= 0) ::dup2(null_fd, 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string text_of(const pctool::Answer& a) { return std::string(a.data.begin(), a.data.end()); }

class ReadoutTest : public ToolFileTest {
protected:
    void SetUp() override {
        ToolFileTest::SetUp();
        init_write_firmware();
        // Bytes no two areas share by accident.
        for (uint32_t off = kMainTop; off < kMainEnd; ++off)
            malloc_area1[off] = static_cast<uint8_t>((off * 131u) ^ (off >> 9) ^ 0x5A);
    }
    void TearDown() override {
        set_system_copy(0);
        ToolFileTest::TearDown();
    }
    // Requests of one command until the end record; the record texts.
    std::vector<std::string> read_all(uint8_t cmd, int (*op)(), size_t limit) {
        std::vector<std::string> records;
        for (size_t i = 0; i < limit; ++i) {
            pctool::Answer a = run(pctool::request(cmd, 1), op);
            EXPECT_EQ(a.cmd, cmd);
            EXPECT_EQ(a.code, 0);
            EXPECT_EQ(a.block, 1);
            EXPECT_TRUE(a.bcc_ok);
            records.push_back(text_of(a));
            if (records.back().rfind("S7", 0) == 0) break;
        }
        return records;
    }
    std::string write_records(const std::vector<std::string>& records) {
        std::string text;
        for (const auto& r : records) text += r + "\n";
        std::ofstream(root.path("/read.srec")) << text;
        return root.path("/read.srec");
    }
    // srec_cat's binary of the records, moved down by `base`.
    std::vector<uint8_t> binary_of(const std::string& srec, uint32_t base) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "-0x%X", base);
        const std::string out = root.path("/out.bin");
        EXPECT_EQ(run_host({"srec_cat", srec, "-motorola", "-offset", offset, "-o", out, "-binary"}), 0);
        return root.read_file("/out.bin");
    }
    std::vector<uint8_t> image(uint32_t from, uint32_t to) const {
        return std::vector<uint8_t>(malloc_area1 + from, malloc_area1 + to);
    }
};

TEST_F(ReadoutTest, FirmwareRecordsGiveTheMainAndBootAreas) {
    const size_t main_records = (kMainEnd - kMainTop) / 16;
    const size_t boot_records = (kBootEnd - kBootSector) / 16;
    std::vector<std::string> records = read_all(85, firmware_process, main_records + boot_records + 2);
    ASSERT_EQ(records.size(), main_records + boot_records + 1);

    // The first record: the main area's first 16 bytes at its image offset.
    MOTOROLA_S_DATA rec{};
    BYTE data[srec_max_data];
    rec.data = data;
    const char* pos = records[0].data();
    ASSERT_EQ(conv_s_to_bin(&pos, records[0].data() + records[0].size(), &rec), OK);
    EXPECT_EQ(records[0].size(), 46u);
    EXPECT_EQ(rec.format, 3);
    EXPECT_EQ(rec.load_addr, kMainTop);
    EXPECT_EQ(std::vector<uint8_t>(data, data + 16), image(kMainTop, kMainTop + 16));
    // The boot area follows at the boot sector's offset.
    EXPECT_EQ(records[main_records].substr(0, 12), "S315" + [] {
        char a[9];
        std::snprintf(a, sizeof a, "%08X", kBootSector);
        return std::string(a);
    }());
    EXPECT_EQ(records.back(), "S70500000000FA");

    const std::string srec = write_records(records);
    EXPECT_EQ(run_host({"srec_info", srec}), 0);
    EXPECT_EQ(binary_of(srec, kMainTop), image(kMainTop, kMainEnd));

    // The next request starts over with the main area.
    pctool::Answer again = run(pctool::request(85, 1), firmware_process);
    EXPECT_EQ(text_of(again), records[0]);
}

TEST_F(ReadoutTest, ReadOutResumesWhereItStopped) {
    std::vector<std::string> first = read_all(85, firmware_process, 3);
    ASSERT_EQ(first.size(), 3u);
    // A driver read-out between them keeps its own place.
    run(pctool::request(87, 1), plcdriver_process);
    pctool::Answer fourth = run(pctool::request(85, 1), firmware_process);
    char expect[13];
    std::snprintf(expect, sizeof expect, "S315%08X", kMainTop + 48);
    EXPECT_EQ(text_of(fourth).substr(0, 12), expect);
}

TEST_F(ReadoutTest, DriverRecordsStartAt7FA000) {
    const size_t n = kDriverSize / 16;
    std::vector<std::string> records = read_all(87, plcdriver_process, n + 2);
    ASSERT_EQ(records.size(), n + 1);
    // First answer: length field = 46 record characters + 4.
    pctool::Answer first = run(pctool::request(87, 1), plcdriver_process);
    EXPECT_EQ(first.raw[2], 0);
    EXPECT_EQ(first.raw[3], 50);
    EXPECT_EQ(text_of(first).substr(0, 12), "S315007FA000");
    EXPECT_EQ(records.back(), "S70500000000FA");

    const std::string srec = write_records(records);
    EXPECT_EQ(run_host({"srec_info", srec}), 0);
    EXPECT_EQ(binary_of(srec, 0x7FA000), image(kMainTop, kMainTop + kDriverSize));
}

TEST_F(ReadoutTest, TransferCommandsOpenTheReadScreenFirst) {
    for (uint8_t cmd : {85, 87}) {
        int result = -1;
        serve(pctool::request(cmd, 1), &result);
        EXPECT_EQ(result, TOOL_RESULT_TRANSFER) << int(cmd);
    }
}

TEST_F(ReadoutTest, Mode99ErasesTheHistoryStartOnly) {
    auto* history = static_cast<uint8_t*>(get_mmap_address(MMAP_ID_HISTORY));
    const int32_t length = get_mmap_length(MMAP_ID_HISTORY);
    ASSERT_GT(length, 0x10000);
    for (int32_t i = 0; i < length; ++i) history[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(write_history_area(history, 0, length), OK);
    sound_data_buf[0] = 0x12;

    pctool::Answer a = run(pctool::request(99, 5), [] { return changesysromwritemode_process(1); });
    EXPECT_EQ(a.cmd, 99);
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.block, 5);
    for (int32_t i = 0; i < 0x10000; ++i) ASSERT_EQ(history[i], 0xFF) << i;
    for (int32_t i = 0x10000; i < length; ++i) ASSERT_EQ(history[i], static_cast<uint8_t>(i * 7 + 1)) << i;
    EXPECT_EQ(sound_data_buf[0], 0x12);  // the general work buffer is not the work area now
    EXPECT_EQ(reset_after_write, 1);
    EXPECT_EQ(get_system_copy(), 1);

    // The backup-memory chip holds the same bytes.
    const std::vector<uint8_t> chip = root.read_file("/dev/mtd0");
    ASSERT_GE(chip.size(), size_t(MRAM_HISTORY_POS + length));
    EXPECT_TRUE(std::equal(history, history + length, chip.begin() + MRAM_HISTORY_POS));

    pctool::Answer back = run(pctool::request(98, 1), changenormalmode_process);
    EXPECT_EQ(back.cmd, 98);
    EXPECT_EQ(back.code, 0);
    EXPECT_EQ(get_system_copy(), 0);
}

TEST_F(ReadoutTest, Mode96UsesTheWorkBuffer) {
    auto* history = static_cast<uint8_t*>(get_mmap_address(MMAP_ID_HISTORY));
    history[0] = 0x34;
    sound_data_buf[0] = 0;
    pctool::Answer a = run(pctool::request(96, 1), [] { return changesysromwritemode_process(0); });
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(history[0], 0x34);
    EXPECT_EQ(sound_data_buf[0], 0xFF);
    EXPECT_EQ(reset_after_write, 0);
    EXPECT_EQ(get_system_copy(), 1);
    // 98 is served in any mode, through the dispatcher.
    serve(pctool::request(98, 1));
    EXPECT_EQ(get_system_copy(), 0);
}
}  // namespace
