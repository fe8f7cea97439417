// The lost-records error of error class 6 after an episode of the card
// (no card, a card that refuses writes, a full card): it stays in the
// error box until the card takes a batch of rows again, and then goes.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "kernel/qv_error.h"
#include "logging/logging_csv.h"
#include "logging/logging_mng.h"
#include "logging/logging_write.h"
#include "logsample/sample_fixture.h"
#include "sdcard/sd_drv.h"

using namespace logsample;
using logt::dt;

namespace {

constexpr int AREA = 0;

bool no_turn_change() { return false; }

// The error box: the code it shows, empty when it shows nothing.
std::string box() { return err_showing ? std::string(err_msg) : std::string(); }
// The box's text for a code of classes 2-14.
std::string shown(uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "**%04X", unsigned(code));
    return text;
}

}  // namespace

class BatchError : public SampleTest {
protected:
    void SetUp() override {
        SampleTest::SetUp();
        set_sd_turn_check(no_turn_change);
    }
    void TearDown() override {
        set_sd_turn_check(nullptr);
        clear_error_code_forced();
        SampleTest::TearDown();
    }
    // One US32 column, sampled every second, a file per 1,000 records; a
    // ring of 10 + 32 slots.
    void boot_area() {
        LogArea a;
        a.trig = TRIG_TYPE_INTERVAL;
        a.trig_block = interval_block(0, 1, 0, COMMIT_UNIT_COUNT, 1000, 10);
        a.total = 10;
        a.devs = {LogDev{reg(100), 0x81, 0, 10, 0}};
        a.save.file_name = "B1";
        boot_with({a}, dt(2024, 1, 31, 8, 0, 0));
        clear_error_code_forced();
    }
    void hold(int from, int to) {
        for (int i = from; i < to; ++i) commit(AREA, 1000u + uint32_t(i), dt(2024, 1, 31, 8, i / 60, i % 60));
    }
    // The writer's part of the SD task for the waiting request; its result.
    int run() {
        SD_WRITE_REQUEST r{AREA, COMMIT_AREA_FULL, false, false, FALSE, 0, 0};
        set_sd_write_request(&r, SD_TYPE_WRITE_REQUEST);
        get_shorter_write_request(&now_writing_request);
        is_now_sd_writing = TRUE;
        int resume = 0;
        int result = 0;
        do {
            result = write_data_logging_area_(&now_writing_request, &resume);
        } while (result == -1 && resume != 0);
        if (result == -1) after_write_request_error(AREA);
        if (result != -1 && now_writing_request.record_num <= 0) after_write_request(AREA);
        is_now_sd_writing = FALSE;
        now_writing_request.area_index = -1;
        return result;
    }
    // A card mounted again, as the SD layer does it: class 8 cleared and the
    // writer's error flag with it.
    void remount() {
        clear_various_error(ERR_CLASS_SD);
        data_logging_sd_recovery();
    }
};

TEST_F(BatchError, AGoodBatchAfterACardEpisodeClearsTheLostRecordsError) {
    struct Episode {
        const char* name;
        std::function<void()> fault, mend;
        uint16_t sd_code, lost_code;
    };
    const Episode episodes[] = {
        {"no card", [&] { pull_card(); }, [&] { insert_card(); }, 0x1000, 0x1040},
        {"writes refused",
         [&] {
             ASSERT_EQ(board_card_umount2("/mnt/card", 0), 0);
             ASSERT_TRUE(board_card_set_readonly(true));
             ASSERT_TRUE(mount_sd_card());
         },
         [&] {
             ASSERT_EQ(board_card_umount2("/mnt/card", 0), 0);
             ASSERT_TRUE(board_card_set_readonly(false));
             ASSERT_TRUE(mount_sd_card());
         },
         0x1001, 0x1041},
        {"card full", [&] { ASSERT_TRUE(board_card_set_free(true, 0)); },
         [&] { ASSERT_TRUE(board_card_set_free(false, 0)); }, 0x1002, 0x1042},
    };
    boot_area();
    int next = 0;
    for (const Episode& e : episodes) {
        // The write fails with the card's error.
        hold(next, next + 5);
        next += 5;
        e.fault();
        EXPECT_EQ(run(), -1) << e.name;
        EXPECT_EQ(err_code_table[ERR_CLASS_SD], e.sd_code) << e.name;
        // The ring overwrites records meanwhile: as each sample is added
        // the loss is checked, and shows with the card's lost-records code.
        hold(next, next + 42);
        next += 42;
        ASSERT_GT(get_over_write_record(AREA), 0u) << e.name;
        check_data_logging_over_error(AREA);
        EXPECT_EQ(box(), shown(e.lost_code)) << e.name;
        // The card is back: its own error goes with the mount, the lost
        // records' stays until rows reach the card again.
        e.mend();
        remount();
        EXPECT_EQ(box(), shown(e.lost_code)) << e.name;
        EXPECT_EQ(run(), 0) << e.name;
        EXPECT_EQ(box(), "") << e.name;
        EXPECT_EQ(alarming_error, 0) << e.name;
        clear_over_write_record(AREA);
    }
}

// The no-room error (0x1045) keeps logging off for the whole run: a batch
// written meanwhile (the power-on records) leaves it in the box.
TEST_F(BatchError, TheNoRoomErrorOutlastsAGoodBatch) {
    boot_area();
    hold(0, 3);
    err_code_table[6] = 0x1045;
    raise_various_error(6);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(box(), "**1045");
    EXPECT_FALSE(is_can_data_logging());
}
