// End to end: the panel's project (configuration, start-up screen, ZB
// driver) laid out on the card as the panel writes it, copied back into an
// emptied panel one file per step, and panelapp starting with the result.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_screen_copy.h"
#include "store/data_file.h"
#include "support/zb_panelapp.h"

namespace sf = screenfile;

namespace {

constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;

std::vector<uint8_t> configuration() {
    ConfigFile f;
    zb_config_head(f);
    f.u32(0).u8(0);  // no alarm history
    f.u32(0).u8(0);  // no line history
    f.end();
    return f.finish();
}

std::vector<uint8_t> screen_zero() {
    sf::ScreenFile s(0, kForm);
    s.attribute.back_color = {0, 0, 0x20};
    return s.bytes();
}

class PanelappCardCopy : public ZbPanelapp {
protected:
    void SetUp() override {
        ZbPanelapp::SetUp();
        if (!ready()) return;
        root.write_file("/qv/data/user/02-04-00000000", configuration());
        root.write_file("/qv/data/user/02-00-00000000", screen_zero());
        init_sd_drv();
        ASSERT_TRUE(board_card_create(true));  // a card in the empty slot
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
        init_sd_file();
        init_sd_copy();
        ASSERT_EQ(start_from(), 0);
    }
    void TearDown() override {
        init_sd_copy();
        init_sd_drv();
        ZbPanelapp::TearDown();
    }
    const std::vector<std::string> files = {"/qv/data/user/02-04-00000000", "/qv/data/user/02-00-00000000",
                                            "/qv/data/system/01-51-00000000"};
};

TEST_F(PanelappCardCopy, AProjectCopiedFromTheCardStartsThePanel) {
    if (!ready()) return;
    std::map<std::string, std::vector<uint8_t>> before;
    for (const auto& f : files) before[f] = root.read_file(f);
    // The card folder as a panel-to-card copy writes it.
    ASSERT_EQ(chdir_mkdir("/mnt/card/qv_data"), MKDIR_OK);
    ASSERT_EQ(chdir_mkdir("PROJ"), MKDIR_OK);
    for (const char* name : {"02-04-00000000", "02-00-00000000", "01-51-00000000"})
        ASSERT_EQ(write_file_sd(name, nullptr, 0), 0) << name;
    // Another project on the panel; the copy puts the card's in its place.
    for (const auto& f : files) std::filesystem::remove(root.path(f));
    root.write_file("/qv/data/user/02-00-00000007", std::vector<uint8_t>(100, 1));

    SD_LIST list{};
    ASSERT_EQ(get_sd_scr_list(&list), 0);
    ASSERT_EQ(list.list_num, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(list.list[0]), "PROJ");
    ASSERT_EQ(set_sd_read_folder("PROJ"), 0);
    set_sd_file_datanum(3);
    for (int first = 1; get_sd_file_datanum() > 0; first = 0) ASSERT_EQ(copy_sd_to_qv(first), 0);
    cancel_sd_to_qv();

    for (const auto& f : files) EXPECT_EQ(root.read_file(f), before[f]) << f;
    EXPECT_FALSE(root.exists("/qv/data/user/02-00-00000007"));
    // The copy marked the default splash picture due: the first start puts
    // it back and restarts, as the board's supervisor then does; the second
    // start runs the project.
    EXPECT_GE(wait_program(run(panelapp_path(), panelapp_args(root.dir(), {"-p", "0"}))), 0);
    ASSERT_TRUE(start_panel());
}

}  // namespace
