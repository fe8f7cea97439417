// Screen data between the panel and the card on the host board: the
// card mounted, the panel's project (configuration, one screen, drivers 0
// and 2) loaded, and the copies driven as the SD menu's copy loop drives
// them.
#pragma once

#include "fwupdate/fw_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "board/board_card.h"
#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_screen_copy.h"
#include "store/data_file.h"
#include "store/file_write.h"
#include "store/machine_config.h"
#include "store_data/store_test_util.h"
#include "store/file_list.h"
#include "kernel/qv_error.h"

namespace fwtest {

// A configuration file (location 2, code 4, number 0) behind its 14-byte
// header, whose title is `title` and whose model byte (at 24 plus the title
// length) is `model_code`.
inline Bytes config_file(uint8_t model_code, const std::string& title = "LINE") {
    Bytes b = data_file(2, 0x04, 0, 120);
    std::fill(b.begin() + 14, b.end(), 0);
    b[22] = static_cast<uint8_t>(title.size());
    std::memcpy(&b[23], title.data(), title.size());
    b[24 + title.size()] = model_code;
    return b;
}

class SdCopy : public FwTest {
protected:
    void SetUp() override {
        FwTest::SetUp();
        install_running_system();
        make_board_dirs("/qv/data/backup");
        init_write_file_from();
        init_sd_drv();
        ASSERT_TRUE(board_card_create(false));
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
        init_sd_file();
        init_file_info();
        init_sd_copy();
        init_sd_copy_firm();
        set_sd_error_code(0);
        static SD_LIST list;
        sd_list = &list;
        // The panel's project: configuration, one screen, two drivers (0, 2).
        root.write_file("/qv/data/user/02-04-00000000", config_file(model::zef_code));
        root.write_file("/qv/data/user/02-00-00000003", data_file(2, 0x00, 3, 5000, 0, 0x21));
        root.write_file("/qv/data/system/01-51-00000000", pattern(3000, 0x51));
        root.write_file("/qv/data/system/01-51-00000002", pattern(70000, 0x52));
        ASSERT_EQ(start_from(), 0);
    }
    bool said(const std::string& text) const { return messages.all().find(text) != std::string::npos; }
    void TearDown() override {
        init_sd_copy();
        init_sd_drv();
        FwTest::TearDown();
    }
    const std::vector<std::string> panel_files = {"/qv/data/user/02-04-00000000", "/qv/data/user/02-00-00000003",
                                                  "/qv/data/system/01-51-00000000",
                                                  "/qv/data/system/01-51-00000002"};

    // Panel to card into `folder` as the SD menu runs it; the calls made and
    // whether every call answered 0 until stage 10.
    bool copy_to_card(const std::string& folder, bool overwrite, std::function<void(int)> between = nullptr) {
        if (set_sd_write_folder(folder.c_str()) != 0) return false;
        if (overwrite) set_over_write();
        set_sd_file_datanum(get_total_file_num());
        for (int calls = 0; calls < 2000; ++calls) {
            if (between) between(get_sd_copy_stage());
            const uint16_t left = get_sd_file_datanum();
            if (copy_qv_to_sd() != 0) return false;
            // The progress count runs out with the last step, not before.
            if (get_sd_copy_stage() == 10) return left == 1;
            if (get_sd_file_datanum() == 0) return false;
        }
        return false;
    }
    // Card to panel from `folder`; steps = entries of the folder.
    bool copy_to_panel(const std::string& folder) {
        if (set_sd_read_folder(folder.c_str()) != 0) return false;
        std::vector<std::string> names;
        list_sd_folder(get_sd_cwd().c_str(), &names);
        set_sd_file_datanum(static_cast<uint16_t>(names.size()));
        bool first = true;
        while (get_sd_file_datanum() > 0) {
            if (copy_sd_to_qv(first ? 1 : 0) != 0) return false;
            first = false;
        }
        cancel_sd_to_qv();
        return true;
    }
    std::vector<std::string> listed() {
        EXPECT_EQ(load_sd_src_list(), 0);
        std::vector<std::string> out;
        for (int i = 0; i < sd_list->list_num; ++i) out.emplace_back(reinterpret_cast<char*>(sd_list->list[i]));
        return out;
    }
    void card_folder(const std::string& name, uint8_t model_code) {
        root.write_file("/mnt/card/qv_data/" + name + "/02-04-00000000", config_file(model_code));
    }
};

}  // namespace fwtest
