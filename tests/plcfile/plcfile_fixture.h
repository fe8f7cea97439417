// PLC-file jobs on the host board: the control device and the items are
// panel-internal registers (their writes take effect at once), the settings
// are data files loaded as at start-up, the card a writable image mounted
// below the root. The scan runs the PLC-file watcher of the watch segment;
// the read hooks are driven as the send scheduler and the receive path
// drive them.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "board/board_path.h"
#include "history/hist_fixture.h"
#include "kernel/device_links.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "plcfile_setting.h"
#include "recipe/plc_file.h"
#include "recipe/plc_file_csv.h"
#include "recipe/plc_file_job.h"
#include "recipe/plc_file_screen.h"
#include "recipe/recipe_ctrl.h"
#include "recipe/recipe_job.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "store/data_area.h"
#include "store/data_file.h"
#include "store/machine_config.h"

namespace plcfiletest {
constexpr WORD WRITE = RECIPE_CTRL_WRITE, READ = RECIPE_CTRL_READ, CONTINUE = RECIPE_CTRL_CONTINUE;
constexpr WORD WRITE_END = RECIPE_CTRL_WRITE_END, READ_END = RECIPE_CTRL_READ_END, ERROR_BIT = RECIPE_CTRL_ERROR;
}  // namespace plcfiletest

class PlcFileTest : public HistTest {
protected:
    static constexpr uint32_t CTRL = 500;  // control words: registers 500-503
    static constexpr uint32_t ITEM = 600;  // item registers from here

    void SetUp() override {
        HistTest::SetUp();
        make_board_dirs("/qv/data/user");
        make_board_dirs("/qv/data/system");
        make_board_dirs("/qv/data/backup");
        machine_config.plcfile_config.setting = 1;
        machine_config.plcfile_config.ctrl_dev = hist::internal(hist::REG, CTRL);
        insert_card();
    }
    void TearDown() override {
        initial_recipe_data();
        init_plc_file_screen();
        HistTest::TearDown();
    }

    void insert_card() {
        init_sd_drv();
        init_sd_file();
        ASSERT_TRUE(board_card_create(true));
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
    }
    void pull_card() { sd_exist_status = SD_STATUS_NO_CARD; }

    void put_setting(int number, const plcfiletest::Setting& s) {
        root.write_file(plcfiletest::setting_path(number), plcfiletest::setting_file(uint32_t(number), s));
    }
    void start() {
        boot();
        ASSERT_EQ(start_from(), 0);
        init_from();
        init_from_data();  // the settings' address table
        init_recipe_data();
        init_recipe_ctrl();
        init_plc_file_screen();
        started();
        scan();
    }
    // The PLC's side: numbers, then the request bits.
    void request(WORD bits, int file, int block) {
        set_word(CTRL + 1, uint16_t(file));
        set_word(CTRL + 2, uint16_t(block));
        set_word(CTRL, uint16_t(word(CTRL) | bits));
        scan();
    }
    void clear_request(WORD bits) {
        set_word(CTRL, uint16_t(word(CTRL) & ~bits));
        scan();
    }
    // The scheduler and the receive path for reads of internal devices;
    // the entry count of every section started.
    std::vector<int> run_reads() {
        std::vector<int> sections;
        for (int n = 0; is_exist_read_recipe() && n < 10000; ++n) {
            if (recipe_mng.table_idx == -1) sections.push_back(recipe_mng.table_cnt);
            next_read_recipe_denbun();
            DENBUN_MSG req{};
            get_read_recipe_denbun(&req);
            set_read_recipe_value(nullptr);
        }
        return sections;
    }
    // A card file's text ("" when absent).
    std::string card_text(const std::string& panel_path) {
        const auto b = root.read_file(panel_path);
        return std::string(b.begin(), b.end());
    }
    bool card_has(const std::string& panel_path) { return std::filesystem::exists(root.path(panel_path)); }
    void put_card(const std::string& panel_path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root.path(panel_path)).parent_path());
        root.write_file(panel_path, std::vector<uint8_t>(text.begin(), text.end()));
    }

public:
    // n rows of internal registers ITEM + i, 16-bit unsigned, 5 digits.
    static std::vector<plcfiletest::Row> rows(int n) {
        std::vector<plcfiletest::Row> r;
        for (int i = 0; i < n; ++i) {
            plcfiletest::Row row;
            row.dev = FileDev{0, 0, 0, 0xA6, ITEM + uint32_t(i)};
            row.name = "D" + std::to_string(ITEM + i);
            row.comment = "c" + std::to_string(i);
            r.push_back(row);
        }
        return r;
    }
};
