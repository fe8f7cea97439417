// Writing an area's records: requests written over several turns, records
// leaving the ring only after the flush that carries their rows, the ERR
// rename after lost rows, TIM closing and the card's faults.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "compiler/scantable_build.h"
#include "kernel/hardware.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "logging/logging_csv.h"
#include "logging/logging_write.h"
#include "logsample/sample_fixture.h"

using namespace logsample;
using logt::dt;

namespace {

constexpr int AREA = 0;
constexpr const char* FOLDER = "/mnt/card/qv_log/W1/";

// What the test turn switch does at each check of the writer's turn.
std::function<bool()> on_turn_check;
bool test_turn_check() { return on_turn_check ? on_turn_check() : false; }

DATETIME at_second(int i) { return dt(2024, 1, 31, 8, i / 60, i % 60); }

// The row of record i (value 1000 + i) as the file format gives it.
std::string w_row(int i) {
    const DATETIME t = at_second(i);
    char text[64];
    std::snprintf(text, sizeof text, "20%02d/%2d/%2d,%02d:%02d:%02d,%10u\r\n", t.tm_year, t.tm_mon, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec, 1000u + unsigned(i));
    return text;
}
std::string w_rows(int from, int to) {
    std::string s;
    for (int i = from; i < to; ++i) s += w_row(i);
    return s;
}

const std::string W_HEADER = "Date,Time,1\r\n,,V\r\n,,D\r\n,,MOMENT\r\n,,US32\r\n,,\r\n";

}  // namespace

class AreaWriter : public SampleTest {
protected:
    void SetUp() override {
        SampleTest::SetUp();
        set_sd_turn_check(test_turn_check);
        on_turn_check = nullptr;
    }
    void TearDown() override {
        on_turn_check = nullptr;
        set_sd_turn_check(nullptr);
        power_on = 1;
        SampleTest::TearDown();
    }
    // One US32 column (leading spaces), sampled every second, daily files.
    void boot_area(uint32_t total = 400) {
        LogArea a;
        a.trig = TRIG_TYPE_INTERVAL;
        a.trig_block = interval_block(0, 1, 0, COMMIT_UNIT_DAILY, 1, 10);
        a.total = total;
        LogDev d{reg(100), 0x81, 0, 10, 0};
        d.style = 0x80;
        d.dev_text = "D";
        a.devs = {d};
        a.save.file_name = "W1";
        boot_with({a}, dt(2024, 1, 31, 8, 0, 0));
        power_on = 1;
    }
    void hold(int from, int to) {
        for (int i = from; i < to; ++i) commit(AREA, 1000u + uint32_t(i), at_second(i));
    }
    void queue(COMMIT_TYPE type) {
        SD_WRITE_REQUEST r{AREA, type, false, false, FALSE, 0, 0};
        set_sd_write_request(&r, SD_TYPE_WRITE_REQUEST);
    }
    // The writer's part of the SD task for the next request: called again
    // after every turn change; the number of calls, and the last result.
    int run(int* calls = nullptr, int* result = nullptr) {
        get_shorter_write_request(&now_writing_request);
        if (now_writing_request.area_index < 0) return 0;
        is_now_sd_writing = TRUE;
        int resume = 0;
        int n = 0;
        int r = 0;
        do {
            ++n;
            r = write_data_logging_area_(&now_writing_request, &resume);
        } while (r == -1 && resume != 0);
        if (r != -1 && now_writing_request.record_num <= 0) after_write_request(AREA);
        if (r == -1) after_write_request_error(AREA);
        is_now_sd_writing = FALSE;
        now_writing_request.area_index = -1;
        if (calls) *calls = n;
        if (result) *result = r;
        return r;
    }
    std::string file(const std::string& name) { return card_text(std::string(FOLDER) + name); }
    uint32_t held() { return get_ring_buffer_now_record_num(AREA); }
    static const std::string work;
};
const std::string AreaWriter::work = "W1(-----CURRENT-----).csv";

TEST_F(AreaWriter, ARequestWrittenOverSeveralTurnsContinuesAtTheSameRow) {
    boot_area();
    // A turn ends after every k-th check (one after the preparation, one
    // after each row); each batch appends to the same work file.
    int first = 0;
    for (int k : {1, 3, 7}) {
        hold(first, first + 20);
        queue(COMMIT_AREA_FULL);  // a calendar area: the 20 held records
        int checks = 0;
        on_turn_check = [&] { return ++checks % k == 0; };
        int calls = 0;
        EXPECT_EQ(run(&calls), 0) << k;
        EXPECT_GE(calls, 21 / k) << k;
        first += 20;
        EXPECT_EQ(file(work), W_HEADER + w_rows(0, first)) << k;
        EXPECT_EQ(held(), 0u) << k;
        EXPECT_EQ(read_data_log_sram_info(AREA).rec_num, uint32_t(first)) << k;
        EXPECT_EQ(read_data_log_sram_info(AREA).write_status, WRITE_STATUS_IDLE) << k;
    }
}

TEST_F(AreaWriter, RecordsLeaveTheRingOnlyAfterTheFlushThatCarriesThem) {
    boot_area();
    hold(0, 300);
    queue(COMMIT_POWER_ON);  // all 300, closed as POW
    // At every turn check: held records and rows on the card add up.
    int checks = 0;
    on_turn_check = [&] {
        ++checks;
        const std::string text = root.exists(std::string(FOLDER) + work) ? file(work) : W_HEADER;
        const size_t on_card = (text.size() - W_HEADER.size()) / w_row(0).size();
        EXPECT_EQ(held() + on_card, 300u) << "check " << checks;
        return checks % 50 == 0;
    };
    EXPECT_EQ(run(), 0);
    EXPECT_GT(checks, 290);
    EXPECT_EQ(card_files("W1"), std::vector<std::string>{"W1(240131_080000_POW).csv"});
    EXPECT_EQ(file("W1(240131_080000_POW).csv"), W_HEADER + w_rows(0, 300));
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(read_data_log_sram_info(AREA).rec_num, 0u);
    EXPECT_EQ(read_data_log_sram_info(AREA).area_first.tm_mon, 0);
}

TEST_F(AreaWriter, LostBufferedRowsGiveTheErrRenameBeforeTheNextWrite) {
    boot_area();
    hold(0, 300);
    queue(COMMIT_POWER_ON);
    // After the first flush (about 125 rows) the card goes.
    int checks = 0;
    on_turn_check = [&] {
        if (++checks == 200) pull_card();
        return false;
    };
    int result = 0;
    run(nullptr, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    const std::string first = file(work);
    const size_t flushed = (first.size() - W_HEADER.size()) / w_row(0).size();
    // 4,096 bytes hold the 45-byte header and 126 rows of 32 bytes.
    ASSERT_EQ(flushed, 126u);
    // The flush came inside row 127: the card holds the first 4,096 bytes.
    EXPECT_EQ(first, (W_HEADER + w_rows(0, 127)).substr(0, 4096));
    EXPECT_EQ(held(), 300u - flushed);  // only what reached the card left

    // The card is back: the work file is set aside as ERR first, then the
    // held records go into a new file, each once.
    on_turn_check = nullptr;
    insert_card();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(card_files("W1"),
              (std::vector<std::string>{"W1(240131_080000_ERR).csv", "W1(240131_080206_POW).csv"}));
    EXPECT_EQ(file("W1(240131_080000_ERR).csv"), first);
    EXPECT_EQ(file("W1(240131_080206_POW).csv"), W_HEADER + w_rows(int(flushed), 300));
    EXPECT_EQ(held(), 0u);
}

TEST_F(AreaWriter, ATimeRequestClosesTheFileAsTim) {
    boot_area();
    hold(0, 5);
    queue(COMMIT_AREA_FULL);
    ASSERT_EQ(run(), 0);
    hold(5, 8);
    queue(COMMIT_TIME);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(card_files("W1"), std::vector<std::string>{"W1(240131_080000_TIM).csv"});
    EXPECT_EQ(file("W1(240131_080000_TIM).csv"), W_HEADER + w_rows(0, 8));
    const DATA_LOG_SRAM_INFO h = read_data_log_sram_info(AREA);
    EXPECT_EQ(h.rec_num, 0u);
    EXPECT_EQ(h.area_first.tm_mon, 0);
    EXPECT_EQ(h.write_status, WRITE_STATUS_IDLE);
}

TEST_F(AreaWriter, CardFaultsKeepEveryRecordForTheNextRun) {
    boot_area();
    // No card: nothing written, nothing removed; the card back, all of it.
    hold(0, 40);
    queue(COMMIT_AREA_FULL);
    alarming_error = 0;
    pull_card();
    int result = 0;
    run(nullptr, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(held(), 40u);
    EXPECT_TRUE(is_set_sd_write_request());
    insert_card();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(file(work), W_HEADER + w_rows(0, 40));
    EXPECT_EQ(held(), 0u);

    // A full card: 0x1002, the work file set aside as ERR, nothing removed;
    // with room again every held record goes into a new work file once.
    hold(40, 80);
    queue(COMMIT_AREA_FULL);
    alarming_error = 0;
    err_code_table[ERR_CLASS_SD] = 0;
    ASSERT_TRUE(board_card_set_free(true, 0));
    run(nullptr, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_FULL);
    EXPECT_NE(alarming_error & word_mask_pattern[ERR_CLASS_SD], 0);
    EXPECT_EQ(held(), 40u);
    ASSERT_TRUE(board_card_set_free(false, 0));
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(card_files("W1"), (std::vector<std::string>{"W1(-----CURRENT-----).csv", "W1(240131_080000_ERR).csv"}));
    EXPECT_EQ(file("W1(240131_080000_ERR).csv"), W_HEADER + w_rows(0, 40));
    EXPECT_EQ(file(work), W_HEADER + w_rows(40, 80));
    EXPECT_EQ(held(), 0u);

    // A card that refuses writes (mounted read-only): 0x1001, nothing
    // removed, the buffered rows lost; writable again, the work file is set
    // aside as ERR and the held records go into a new one.
    hold(80, 100);
    queue(COMMIT_AREA_FULL);
    err_code_table[ERR_CLASS_SD] = 0;
    auto remount = [](bool readonly) {
        ASSERT_EQ(board_card_umount2("/mnt/card", 0), 0);
        ASSERT_TRUE(board_card_set_readonly(readonly));
        ASSERT_TRUE(mount_sd_card());
    };
    remount(true);
    run(nullptr, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(err_code_table[ERR_CLASS_SD], SD_ERR_WRITE);
    EXPECT_EQ(held(), 20u);
    remount(false);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(file("W1(240131_080040_ERR).csv"), W_HEADER + w_rows(40, 80));
    EXPECT_EQ(file(work), W_HEADER + w_rows(80, 100));
    EXPECT_EQ(held(), 0u);
}

namespace {

// The backup memory's writes stop after the k-th one (-1: never).
std::atomic<int> mram_writes_left{-1};
std::atomic<int> mram_writes_made{0};
ssize_t cut_mram_pwrite(int fd, const void* buf, size_t count, off_t offset) {
    ++mram_writes_made;
    if (mram_writes_left == 0) {
        errno = EIO;
        return -1;
    }
    if (mram_writes_left > 0) --mram_writes_left;
    return ::pwrite(fd, buf, count, offset);
}

// The values of every row of every CSV file of the folder.
std::vector<uint32_t> values_on_card(const std::string& host_dir) {
    std::vector<uint32_t> out;
    for (const auto& e : std::filesystem::directory_iterator(host_dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() != 31 || line.compare(0, 4, "2024") != 0) continue;  // headers, a torn row
            out.push_back(uint32_t(std::stoul(line.substr(20, 10))));
        }
    }
    return out;
}

}  // namespace

// A power cut during the write: the panel stops (no later card or backup
// memory write) after the k-th backup-memory write, for every k the write
// makes; so also after each flush, before the ring update that follows it.
// After the restart and its recovery every record that was in the ring
// is in a CSV file on the card.
TEST_F(AreaWriter, APowerCutAtAnyPointLosesNoRecord) {
    constexpr int N = 300;
    auto fresh = [this] {
        NexttableAddress = nullptr;
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        std::filesystem::remove_all(root.path("/mnt/card/qv_log"));
        insert_card();
        boot_area();
        hold(0, N);
        queue(COMMIT_POWER_ON);
    };
    auto write_until_cut = [this](int allowed) {
        mram_writes_left = allowed;
        mram_writes_made = 0;
        set_mram_io(nullptr, cut_mram_pwrite);
        // The turn ends where the power fails: the writer never goes on.
        on_turn_check = [] { return mram_writes_left == 0; };
        run();
        on_turn_check = nullptr;
        set_mram_io(nullptr, nullptr);
        mram_writes_left = -1;
        return int(mram_writes_made);
    };
    fresh();
    const int writes = write_until_cut(-1);
    ASSERT_GT(writes, 3);
    for (int k = 0; k <= writes; ++k) {
        SCOPED_TRACE("power cut after backup-memory write " + std::to_string(k) + " of " + std::to_string(writes));
        fresh();
        write_until_cut(k);
        restart_logging(true);
        insert_card();
        for (int turns = 0; is_set_sd_write_request() && turns < 10; ++turns) run();
        std::vector<uint32_t> seen = values_on_card(root.path("/mnt/card/qv_log/W1"));
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        ASSERT_EQ(seen.size(), size_t(N));
        EXPECT_EQ(seen.front(), 1000u);
        EXPECT_EQ(seen.back(), 1000u + N - 1);
        EXPECT_EQ(held(), 0u);
    }
}
