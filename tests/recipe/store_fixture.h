// The recipe store on a fresh root: recipe data files written to the user
// folder and loaded into the current recipe area as the start-up does.
#pragma once

#include <gtest/gtest.h>

#include <numeric>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_path.h"
#include "kernel/machine_info.h"
#include "store/machine_config.h"
#include "kernel/mmap.h"
#include "recipe/plc_file.h"
#include "recipe/recipe_job.h"
#include "recipe/recipe_store.h"
#include "recipe_file.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/file_write.h"

class RecipeStoreTest : public RootTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        ASSERT_EQ(init_mmap(), OK);
        make_board_dirs("/qv/data/user");
        make_board_dirs("/qv/data/system");
        make_board_dirs("/qv/data/backup");
        clear_machine_config();
        init_machine_info();
        init_write_file_from();
    }
    void TearDown() override {
        recipe_write_hook = nullptr;
        exit_mmap();
    }

    void put(int number, const std::vector<uint8_t>& file) { root.write_file(recipetest::recipe_path(number), file); }
    std::vector<uint8_t> stored(int number) { return root.read_file(recipetest::recipe_path(number)); }
    // The start-up: data files into the image, then the recipe store.
    void boot() {
        ASSERT_EQ(start_from(), 0);
        init_from();
        init_recipe_data();
    }
    // The file of a number as the current area holds it.
    std::vector<uint8_t> in_area(int number) {
        const BYTE* f = get_recipe_file_address(WORD(number));
        if (f == nullptr) return {};
        const uint32_t n = (uint32_t(f[0]) << 24 | uint32_t(f[1]) << 16 | uint32_t(f[2]) << 8 | f[3]) + 4;
        return std::vector<uint8_t>(f, f + n);
    }
};
