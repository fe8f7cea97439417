// The recipe control device and the recipe jobs on the host board: the
// control device and the items are panel-internal registers, whose writes
// take effect at once; the scan runs the recipe watcher of the watch
// segment, and the read hooks are driven as the send scheduler and the
// receive path drive them.
#include <array>

#include "board/board_path.h"
#include "history/hist_fixture.h"
#include "kernel/qv_error.h"
#include "plccom/write_device.h"
#include "recipe/plc_file.h"
#include "recipe/recipe_ctrl.h"
#include "recipe/recipe_job.h"
#include "recipe/recipe_store.h"
#include "recipe_file.h"
#include "store/data_file.h"
#include "store/machine_config.h"

using namespace recipetest;

namespace {

constexpr uint32_t CTRL = 500;  // control words: registers 500-503
constexpr uint32_t ITEM = 600;  // item registers

// Items: a 16-bit register and a 32-bit pair of registers.
std::vector<Item> items() { return {{"speed", US16, reg(ITEM), 2}, {"count", US32, reg(ITEM + 2), 4}}; }

}  // namespace

class RecipeJobTest : public HistTest {
protected:
    void SetUp() override {
        HistTest::SetUp();
        make_board_dirs("/qv/data/user");
        make_board_dirs("/qv/data/system");
        make_board_dirs("/qv/data/backup");
        machine_config.recipe_config.setting = 1;
        machine_config.recipe_config.ctrl_dev = hist::internal(hist::REG, CTRL);
    }
    void put(int number, const std::vector<uint8_t>& file) { root.write_file(recipe_path(number), file); }
    std::vector<uint8_t> stored(int number) { return root.read_file(recipe_path(number)); }
    void start() {
        boot();
        ASSERT_EQ(start_from(), 0);
        init_from();
        init_recipe_data();
        init_recipe_ctrl();
        started();
        scan();
    }
    // The PLC's side of the handshake: numbers, then the request bit.
    void request(WORD bit, int file, int block) {
        set_word(CTRL + 1, uint16_t(file));
        set_word(CTRL + 2, uint16_t(block));
        set_word(CTRL, uint16_t(word(CTRL) | bit));
        scan();
    }
    void clear_request(WORD bit) {
        set_word(CTRL, uint16_t(word(CTRL) & ~bit));
        scan();
    }
    uint32_t dword(uint32_t addr) { return uint32_t(word(addr)) | uint32_t(word(addr + 1)) << 16; }
    // The send scheduler and the receive path for a read job of internal
    // devices: one request and one answer per item.
    int run_reads() {
        int n = 0;
        while (is_exist_read_recipe() && n < 200) {
            next_read_recipe_denbun();
            DENBUN_MSG req{};
            get_read_recipe_denbun(&req);
            EXPECT_EQ(req.len, 0);  // internal: no telegram
            EXPECT_TRUE(is_exist_hmx_read_recipe_denbun());
            set_read_recipe_value(nullptr);
            ++n;
        }
        return n;
    }
};

TEST_F(RecipeJobTest, TheControlImageBitsFollowTheCodes) {
    init_recipe_ctrl();
    recipe_ctrl_value = {0x0001, 3, 4, 0};
    EXPECT_TRUE(is_started_write_recipe());
    EXPECT_FALSE(is_finished_write_recipe());
    EXPECT_EQ(get_recipe_file_number(), 3);
    EXPECT_EQ(get_recipe_block_number(), 4);
    set_recipe_ctrl_error(2);
    complete_write_recipe();
    EXPECT_EQ(recipe_ctrl_value[0], 0x8101);
    EXPECT_EQ(recipe_ctrl_value[3], 2);
    EXPECT_FALSE(is_started_write_recipe());
    recipe_ctrl_value[0] = 0x8100;  // the PLC cleared its request
    EXPECT_TRUE(is_finished_write_recipe());
    finish_write_recipe();
    EXPECT_EQ(recipe_ctrl_value[0], 0x8000);
    // The next successful job clears the error bit.
    recipe_ctrl_value[0] = 0x8002;
    set_recipe_ctrl_error(0);
    complete_read_recipe();
    EXPECT_EQ(recipe_ctrl_value[0], 0x0202);
    EXPECT_EQ(recipe_ctrl_value[3], 0);
    complete_delete_recipe();
    EXPECT_EQ(recipe_ctrl_value[0], 0x0602);
    recipe_ctrl_value[0] = 0x0010;
    EXPECT_TRUE(is_continue_trans_plcfile());
    EXPECT_TRUE(is_finished_write_plcfile());
}

TEST_F(RecipeJobTest, SdCodesRaiseTheSdError) {
    start();
    for (auto [code, err] : {std::pair{4, 0x1003}, std::pair{5, 0x1001}}) {
        set_recipe_ctrl_error(code);
        EXPECT_EQ(err_code_table[ERR_CLASS_SD], err) << code;
        EXPECT_TRUE(alarming_error & word_mask_pattern[ERR_CLASS_SD]);
        EXPECT_EQ(recipe_ctrl_value[0] & 0x8000, 0x8000);
    }
}

TEST_F(RecipeJobTest, WriteBacksWriteTheirOwnBitsOnly) {
    start();
    // The recipe write-back writes word 3 and bits 15, 8, 9, 10 whatever
    // changed; the request bits stay as the PLC set them.
    set_word(CTRL, 0x0007);
    recipe_ctrl_value = {0x8700, 0, 0, 9};
    update_recipe_ctrl_device();
    EXPECT_EQ(word(CTRL), 0x8707);
    EXPECT_EQ(word(CTRL + 3), 9);

    // The PLC-file write-back after only the read-done bit changed: words
    // 2 and 3 and bit 9.
    machine_config.plcfile_config.ctrl_dev = hist::internal(hist::REG, CTRL + 10);
    update_plcfile_ctrl_device();  // clears the marks
    set_word(CTRL + 10, 0x0013);
    recipe_ctrl_value = {0x8100, 1, 42, 6};
    complete_read_recipe();
    update_plcfile_ctrl_device();
    EXPECT_EQ(word(CTRL + 10), 0x0213);
    EXPECT_EQ(word(CTRL + 12), 42);
    EXPECT_EQ(word(CTRL + 13), 6);
}

TEST_F(RecipeJobTest, AWriteOfInternalItemsCompletesAtOnce) {
    put(2, recipe_file(2, items(), {{1, "", {11, 0x00012345}}, {5, "five", {0xFFFF, 0xDEADBEEF}}}));
    start();
    set_word(CTRL + 3, 77);
    request(RECIPE_CTRL_WRITE, 2, 5);
    EXPECT_EQ(word(ITEM), 0xFFFF);
    EXPECT_EQ(dword(ITEM + 2), 0xDEADBEEFu);
    EXPECT_EQ(word(CTRL), 0x0101);
    EXPECT_EQ(word(CTRL + 3), 0);
    EXPECT_FALSE(is_attached_recipe_data());
    EXPECT_FALSE(is_exist_write_device());
    // The PLC clears its request: the panel clears the done bit.
    clear_request(RECIPE_CTRL_WRITE);
    EXPECT_EQ(word(CTRL), 0x0000);
}

TEST_F(RecipeJobTest, AReadCreatesTheBlockInOrder) {
    const auto before = recipe_file(2, items(), {{3, "", {1, 2}}, {20, "", {3, 4}}});
    put(2, before);
    start();
    set_word(ITEM, 0x1234);
    set_word(ITEM + 2, 0x5678);
    set_word(ITEM + 3, 0x9ABC);
    request(RECIPE_CTRL_READ, 2, 12);
    ASSERT_TRUE(is_attached_recipe_data());
    EXPECT_EQ(run_reads(), 2);
    EXPECT_EQ(stored(2), recipe_file(2, items(), {{3, "", {1, 2}}, {12, "", {0x1234, 0x9ABC5678}}, {20, "", {3, 4}}}));
    EXPECT_EQ(word(CTRL), 0x0202);
    EXPECT_EQ(word(CTRL + 3), 0);
    clear_request(RECIPE_CTRL_READ);
    EXPECT_EQ(word(CTRL), 0x0000);
    // A restart loads the same blocks.
    restart();
    ASSERT_EQ(start_from(), 0);
    init_from();
    init_recipe_data();
    std::array<RECIPE_TABLE, RECIPE_TABLE_MAX> t{};
    ASSERT_EQ(get_recipe_table(2, 12, t.data()), 2);
    EXPECT_EQ(t[0].value, 0x1234u);
    EXPECT_EQ(t[1].value, 0x9ABC5678u);
}

TEST_F(RecipeJobTest, ErrorAnswersCarryTheirCodeAndBits) {
    struct Case {
        const char* what;
        WORD request;
        int file, block;
        uint16_t code;
        WORD done;
    };
    const Case cases[] = {
        {"read of file 100", RECIPE_CTRL_READ, 100, 0, 1, RECIPE_CTRL_READ_END},
        {"write of a missing file", RECIPE_CTRL_WRITE, 4, 1, 1, RECIPE_CTRL_WRITE_END},
        {"write of block 100", RECIPE_CTRL_WRITE, 2, 100, 2, RECIPE_CTRL_WRITE_END},
        {"write of a missing block", RECIPE_CTRL_WRITE, 2, 9, 2, RECIPE_CTRL_WRITE_END},
        {"delete of the only block", RECIPE_CTRL_DELETE, 3, 1, 2, RECIPE_CTRL_DELETE_END},
        {"delete of a missing block", RECIPE_CTRL_DELETE, 2, 9, 2, RECIPE_CTRL_DELETE_END},
        {"read of a malformed file", RECIPE_CTRL_READ, 7, 1, 9, RECIPE_CTRL_READ_END},
    };
    auto malformed = recipe_file(7, items(), {{1, "", {1, 2}}});
    malformed[22 + 1 + 6 + 1] = 101;  // item count above 100
    put(2, recipe_file(2, items(), {{1, "", {1, 2}}, {5, "", {3, 4}}}));
    put(3, recipe_file(3, items(), {{1, "", {1, 2}}}));
    put(7, malformed);
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        request(c.request, c.file, c.block);
        EXPECT_EQ(word(CTRL), c.request | c.done | RECIPE_CTRL_ERROR);
        EXPECT_EQ(word(CTRL + 3), c.code);
        EXPECT_FALSE(is_attached_recipe_data());
        EXPECT_FALSE(is_exist_write_device());
        clear_request(c.request);
        EXPECT_EQ(word(CTRL), RECIPE_CTRL_ERROR);
    }
    EXPECT_EQ(stored(3), recipe_file(3, items(), {{1, "", {1, 2}}}));
    EXPECT_EQ(stored(7), malformed);
    // The next successful job clears the error.
    request(RECIPE_CTRL_DELETE, 2, 5);
    EXPECT_EQ(word(CTRL), RECIPE_CTRL_DELETE | RECIPE_CTRL_DELETE_END);
    EXPECT_EQ(word(CTRL + 3), 0);
    EXPECT_EQ(stored(2), recipe_file(2, items(), {{1, "", {1, 2}}}));
}

TEST_F(RecipeJobTest, AFullStoreAnswersThreeOnRead) {
    // 65,530 bytes in use: the new block of 2 + 2 + 4 bytes does not fit an
    // edit.
    const auto file = recipe_file(2, items(), {{1, "", {1, 2}}});
    put(0, filler(0, 65530 - uint32_t(file.size())));
    put(2, file);
    start();
    ASSERT_EQ(get_recipe_area_used(), 65530u);
    request(RECIPE_CTRL_READ, 2, 4);
    run_reads();
    EXPECT_EQ(word(CTRL), RECIPE_CTRL_READ | RECIPE_CTRL_READ_END | RECIPE_CTRL_ERROR);
    EXPECT_EQ(word(CTRL + 3), 3);
    EXPECT_EQ(stored(2), file);
}

TEST_F(RecipeJobTest, RequestsWaitWhileAJobRuns) {
    put(2, recipe_file(2, items(), {{1, "", {1, 2}}, {5, "", {3, 4}}}));
    start();
    // A read job runs: a delete request meanwhile is not acted on.
    request(RECIPE_CTRL_READ, 2, 1);
    ASSERT_TRUE(is_attached_recipe_data());
    request(RECIPE_CTRL_DELETE, 2, 5);
    EXPECT_EQ(word(CTRL) & RECIPE_CTRL_DELETE_END, 0);
    set_word(CTRL + 2, 1);
    run_reads();
    EXPECT_EQ(word(CTRL), RECIPE_CTRL_READ | RECIPE_CTRL_DELETE | RECIPE_CTRL_READ_END);
    // The delete is taken at the next change of the control device.
    set_word(CTRL + 2, 5);
    scan();
    EXPECT_EQ(word(CTRL) & RECIPE_CTRL_DELETE_END, RECIPE_CTRL_DELETE_END);
    EXPECT_EQ(stored(2), recipe_file(2, items(), {{1, "", {0, 0}}}));

    // While a PLC-file job is attached the recipe watcher does nothing.
    clear_request(RECIPE_CTRL_READ | RECIPE_CTRL_DELETE);
    clear_request(0);
    const uint16_t w = word(CTRL);
    attach_recipe_data(0, 0, RECIPE_TASK_PLCFILE);
    request(RECIPE_CTRL_WRITE, 2, 1);
    EXPECT_EQ(word(CTRL), w | RECIPE_CTRL_WRITE);
    detach_recipe_data();
}
