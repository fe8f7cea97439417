// The write tag that lets a recipe write job count its own telegrams: it
// travels with its write through the queue to the request slot, and the
// job answers done only after its own writes completed, whatever was queued
// before it.
#include "fixture.h"

#include <vector>

#include "board/board_path.h"
#include "recipe/plc_file.h"
#include "recipe/recipe_ctrl.h"
#include "recipe/recipe_file.h"
#include "store/data_sector.h"
#include "recipe/recipe_job.h"
#include "store/data_file.h"
#include "store/machine_config.h"

using namespace wtest;

namespace {

STATUS queue_word(uint32_t addr, uint16_t v) {
    PLC_DEVICE d = device(0x20, addr);
    return set_write_device_(&d, 2, 0, &v, TRUE, FALSE);
}

// The receive path after a write telegram completed.
void complete_one_write() {
    ASSERT_EQ(create_write_denbun(), OK);
    delete_write_denbun();
    if (is_exist_write_recipe()) delete_write_recipe();
}

}  // namespace

TEST_F(WriteTest, AWriteTagTravelsWithItsWriteToTheSlot) {
    ASSERT_EQ(queue_word(1, 1), OK);
    dev_write_tag = 5;
    ASSERT_EQ(queue_word(2, 2), OK);
    EXPECT_EQ(dev_write_tag, 0);  // used up
    ASSERT_EQ(queue_word(3, 3), OK);
    std::vector<int> tags;
    while (create_write_denbun() == OK) {
        delete_write_denbun();
        tags.push_back(get_completed_write_tag());
    }
    EXPECT_EQ(tags, (std::vector<int>{0, 5, 0}));
}

TEST_F(WriteTest, ARecipeWriteJobEndsAfterItsOwnWritesOnly) {
    make_board_dirs("/qv/data/user");
    make_board_dirs("/qv/data/system");
    make_board_dirs("/qv/data/backup");
    using recipetest::Item;
    const FileDev word_700{0, 0, 0, 0x20, 700}, word_701{0, 0, 0, 0x20, 701};
    root.write_file(recipetest::recipe_path(2),
                    recipetest::recipe_file(2, {Item{"a", recipetest::US16, word_700, 2}, Item{"b", recipetest::US16, word_701, 2}},
                                            {{1, "", {0x11, 0x22}}}));
    ASSERT_EQ(start_from(), 0);
    init_from();
    init_recipe_data();
    init_recipe_ctrl();
    machine_config.recipe_config.ctrl_dev = device(0xA6, 800);

    // Three writes of others wait in the queue before the job's two.
    for (uint32_t a : {10u, 11u, 12u}) ASSERT_EQ(queue_word(a, 9), OK);
    attach_recipe_data(2, 1, RECIPE_TASK_RECIPE);
    ASSERT_EQ(set_write_recipe_data(), 0);
    EXPECT_EQ(get_write_device_count(), 5);
    std::vector<bool> attached;
    for (int i = 0; i < 5; ++i) {
        complete_one_write();
        attached.push_back(is_attached_recipe_data() != 0);
    }
    EXPECT_EQ(attached, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(recipe_ctrl_value[0] & RECIPE_CTRL_WRITE_END, RECIPE_CTRL_WRITE_END);
    EXPECT_EQ(recipe_ctrl_value[3], 0);
}
