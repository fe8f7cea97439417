// Storing incoming files whose blocks go to another receiver: sound to the
// SD card, fonts, recipes, the configuration, the user splash picture,
// firmware and PLC drivers. The receivers are recording stand-ins.
#include "receiver_fakes.h"
#include "store_test_util.h"

#include "kernel/qv_error.h"
#include "store/machine_config.h"

namespace {

// Sends one block by hand.
STATUS send_block(const std::vector<uint8_t>& bytes, size_t pos, size_t n, uint8_t flags) {
    set_write_file_from(bytes.data() + pos, uint32_t(n), flags);
    return write_file_from();
}

class ReceiverTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        receivers = ReceiverFakes{};
        receivers.armed = true;
        saved_locate = machine_config.sd_config.data_locate;
        alarming_error = 0;
        err_code_table[8] = 0;
        ASSERT_EQ(load(), 0);
    }
    void TearDown() override {
        receivers = ReceiverFakes{};
        machine_config.sd_config.data_locate = saved_locate;
        alarming_error = 0;
        err_code_table[8] = 0;
        StoreTest::TearDown();
    }
    uint8_t saved_locate = 0;
};

// ---- sound files when the sound data live on the SD card ----------------------------------

TEST_F(ReceiverTest, SoundForTheCardGoesToTheCardAndNotIntoTheImage) {
    machine_config.sd_config.data_locate = 1;
    receivers.sd_card = true;
    auto sound = data_file(2, 0x06, 4, 60);
    EXPECT_EQ(store(sound, 20), (std::vector<int> {0, 0, 0}));
    EXPECT_EQ(receivers.sound_sd_blocks, 3);
    EXPECT_EQ(receivers.sound_sd_bytes, sound);
    EXPECT_FALSE(root.exists("/qv/data/user/02-06-00000004"));
    EXPECT_EQ(from_data_mng.curr_addr, malloc_area1);  // nothing in the variable area
    EXPECT_EQ(alarming_error, 0);
    EXPECT_EQ(receivers.various_errors, 0);
}

TEST_F(ReceiverTest, SoundForTheCardThatCannotBeWrittenGivesTheCardsDetailCode) {
    struct Case {
        const char* what;
        bool card;
        errcd_t sd_error;
        int detail;
    } cases[] = {
        {"no card", false, 0, 6},
        {"card gone while writing", true, 0x1000, 6},
        {"card full", true, 0x1002, 5},
        {"other card error", true, 0x1001, 7},
    };
    machine_config.sd_config.data_locate = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        receivers.sd_card = c.card;
        receivers.sound_sd_answer = -1;
        receivers.various_errors = 0;
        err_code_table[8] = c.sd_error;
        alarming_error = 0;
        EXPECT_EQ(store(data_file(2, 0x06, 4, 40)), (std::vector<int> {kRefused + c.detail}));
        EXPECT_EQ(get_writefile_detailcode(), c.detail);
        // Error class 8 is raised and shown.
        EXPECT_EQ(alarming_error, 0x80);
        EXPECT_EQ(receivers.various_errors, 1);
        EXPECT_FALSE(root.exists("/qv/data/user/02-06-00000004"));
        EXPECT_EQ(get_user_area_usage(), 0u);
    }
}

TEST_F(ReceiverTest, SoundWhileTheCardIsCopiedToThePanelGoesIntoTheImage) {
    machine_config.sd_config.data_locate = 1;
    receivers.sd_card = true;
    receivers.sd_copy_running = true;
    auto sound = data_file(2, 0x06, 4, 40);
    sound[14] = 0x00;
    sound[15] = 0x07;
    EXPECT_EQ(store(sound), (std::vector<int> {0}));
    EXPECT_EQ(receivers.sound_sd_blocks, 0);
    EXPECT_EQ(root.read_file("/qv/data/user/02-06-00000004"), sound);
    EXPECT_EQ(get_sound_address(7), malloc_area1);
}

// ---- fonts ---------------------------------------------------------------------------

TEST_F(ReceiverTest, AFontBeyondTheLastNumberIsRefusedOnItsFirstBlockOnly) {
    auto font = data_file(2, 0x40, 3, 60);
    receivers.true_type_full = true;
    EXPECT_EQ(store(font, 20), (std::vector<int> {kRefused + 8}));
    EXPECT_FALSE(root.exists("/qv/data/user/02-40-00000003"));
    EXPECT_EQ(get_user_area_usage(), 0u);

    // The font that takes the last number fills the table with its first
    // block; its further blocks are still stored.
    receivers.true_type_full = false;
    ASSERT_EQ(send_block(font, 0, 20, BLOCK_FIRST), OK);
    receivers.true_type_full = true;
    ASSERT_EQ(send_block(font, 20, 20, 0), OK);
    ASSERT_EQ(send_block(font, 40, 20, BLOCK_LAST), OK);
    EXPECT_EQ(root.read_file("/qv/data/user/02-40-00000003"), font);
}

TEST_F(ReceiverTest, AStoredFontTakesTheNextFreeFontNumberNotItsOwn) {
    receivers.next_true_type = 9;
    auto font = data_file(2, 0x40, 3, 40);
    EXPECT_EQ(store(font, 20), (std::vector<int> {0, 0}));
    EXPECT_TRUE(true_type_addr[9].valid);
    EXPECT_EQ(true_type_addr[9].data_addr, malloc_area1);
    EXPECT_FALSE(true_type_addr[3].valid);
    EXPECT_EQ(root.read_file("/qv/data/user/02-40-00000003"), font);
}

// ---- recipes -------------------------------------------------------------------------

TEST_F(ReceiverTest, RecipeStoreAnswersBecomeDetailCodes) {
    auto recipe = data_file(2, 0x20, 1, 40);
    struct Case {
        const char* what;
        int exists, erase, answer;
        std::vector<int> expected;
    } cases[] = {
        {"stored", 1, 0, 0, {0, 0}},
        {"store full", 1, 0, 3, {kRefused + 5}},
        {"store failed", 1, 0, 2, {kRefused + 1}},
        {"empty store emptied first", 0, 0, 0, {0, 0}},
        {"empty store cannot be emptied", 0, -1, 0, {kRefused + 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        receivers.recipe_exists = c.exists;
        receivers.recipe_erase_answer = c.erase;
        receivers.recipe_answer = c.answer;
        EXPECT_EQ(store(recipe, 20), c.expected);
    }
}

// ---- the configuration ---------------------------------------------------------------

TEST_F(ReceiverTest, ConfigurationBlocksAnswerDetailFour) {
    auto config = data_file(2, 0x04, 0, 40);
    EXPECT_EQ(store(config, 20), (std::vector<int> {4, 4}));
    EXPECT_EQ(receivers.config_erases, 1);
    receivers.config_answer = -1;
    EXPECT_EQ(store(config, 20), (std::vector<int> {kRefused + 1}));
}

TEST_F(ReceiverTest, RefusedConfigurationKeepsTheStoredOne) {
    auto stored_config = data_file(2, 0x04, 0, 30, 0, 7);
    put_user("02-04-00000000", stored_config);
    // Larger than the configuration area: refused before anything is erased.
    EXPECT_EQ(store(data_file(2, 0x04, 0, 0x2001)), (std::vector<int> {kRefused + 5}));
    EXPECT_EQ(receivers.config_erases, 0);
    EXPECT_EQ(root.read_file("/qv/data/user/02-04-00000000"), stored_config);
    // Its store cannot be emptied: refused with 1, the stored file stays.
    receivers.config_erase_answer = -1;
    EXPECT_EQ(store(data_file(2, 0x04, 0, 40)), (std::vector<int> {kRefused + 1}));
    EXPECT_EQ(root.read_file("/qv/data/user/02-04-00000000"), stored_config);
}

// ---- the user splash picture -------------------------------------------------------------

TEST_F(ReceiverTest, UserSplashWritesTheSplashStateAfterEachBlock) {
    auto splash = data_file(2, 0x05, 0, 60);
    EXPECT_EQ(store(splash, 20), (std::vector<int> {0, 0, 0}));
    const std::pair<uint32_t, uint8_t> state {0x7BE000, 4};
    EXPECT_EQ(receivers.image_writes, (std::vector<std::pair<uint32_t, uint8_t>>(3, state)));
    EXPECT_EQ(root.read_file("/qv/data/user/02-05-00000000"), splash);
}

TEST_F(ReceiverTest, UserSplashWhoseStateCannotBeWrittenFailsTheBlock) {
    auto splash = data_file(2, 0x05, 0, 60);
    receivers.image_write_answer = -1;
    EXPECT_EQ(store(splash, 20), (std::vector<int> {kRefused + 1}));
    EXPECT_FALSE(root.exists("/qv/data/user/02-05-00000000"));
    EXPECT_EQ(get_user_area_usage(), 0u);
}

// ---- firmware and PLC drivers ----------------------------------------------------------

TEST_F(ReceiverTest, ReceiverCodesPassThroughAsDetailCodes) {
    auto firmware = data_file(0, 0x50, 0, 40);
    auto driver = data_file(1, 0x51, 3, 40);
    for (int code : {32, 48, 64}) {
        SCOPED_TRACE(code);
        receivers.firmware_answer = code;
        receivers.driver_answer = code;
        EXPECT_EQ(store(firmware), (std::vector<int> {kRefused + code}));
        EXPECT_EQ(store(driver), (std::vector<int> {kRefused + code}));
    }
    EXPECT_TRUE(receivers.drivers_set_up.empty());
    receivers.firmware_answer = 0;
    EXPECT_EQ(store(firmware, 20), (std::vector<int> {0, 0}));
}

TEST_F(ReceiverTest, PlcDriverIsLoadedRightAfterItsLastBlock) {
    auto driver = data_file(1, 0x51, 3, 40);
    EXPECT_EQ(store(driver), (std::vector<int> {0}));
    EXPECT_EQ(receivers.drivers_set_up, (std::vector<std::string> {"/qv/data/system/01-51-00000003"}));

    receivers.drivers_set_up.clear();
    ASSERT_EQ(send_block(driver, 0, 20, BLOCK_FIRST), OK);
    EXPECT_TRUE(receivers.drivers_set_up.empty());
    ASSERT_EQ(send_block(driver, 20, 20, BLOCK_LAST), OK);
    EXPECT_EQ(receivers.drivers_set_up, (std::vector<std::string> {"/qv/data/system/01-51-00000003"}));
}

}  // namespace
