// Fixture for the stored-configuration tests: a fresh root with the data
// folders, the data image loaded from it, and the record and the globals the
// refresh touches reset. restart() loads the image again from the disk
// files, as a new start of the panel does.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_path.h"
#include "config_file.h"
#include "drivers/plc_driver.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "plcutil/plcutil.h"
#include "store/config_load.h"
#include "store/data_file.h"
#include "store/data_sector.h"
#include "store/file_write.h"
#include "store/ip_file.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "support/test_root.h"

inline constexpr const char* kConfigPath = "/qv/data/user/02-04-00000000";
inline constexpr const char* kIpPath = "/qv/data/system/01-00-0000EE01";
inline constexpr const char* kUnitPath = "/qv/data/user/02-00-0000EE21";
inline constexpr const char* kUserLcdPath = "/qv/data/system/01-61-00000000";
inline constexpr const char* kFactoryLcdPath = "/qv/data/system/01-60-00000000";

class StoredConfigTest : public RootTest {
protected:
    void SetUp() override {
        // A configuration with histories lays their blocks out in the
        // memory map's history area while it loads.
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
        ASSERT_EQ(init_mmap(), OK);
        make_board_dirs("/qv/data/user");
        make_board_dirs("/qv/data/system");
        make_board_dirs("/qv/data/backup");
        init_write_file_from();
        abort_from_write();
        clear_machine_config();
        std::memset(&mc_index_refdev, 0, sizeof(mc_index_refdev));
        com_config = nullptr;
        is_zb7_mode = 0;
        plc_str_sending = 0;
        machine_info.lang_no = 0;
        machine_info.menu_lang_no = 0;
        restart();
    }
    void TearDown() override {
        abort_from_write();
        exit_mmap();
    }

    // The store's part of a start: image, configuration area, own-config
    // area and the settings files.
    void restart() {
        ASSERT_EQ(start_from(), 0);
        init_from();
        init_machine_config();
        init_own_config_data();
        init_shipment_data();
        init_usersetlcd_data();
    }
};

// A 28-byte LCD and touch settings record (header written by the store).
inline std::vector<uint8_t> lcd_setting(uint8_t code, uint8_t contrast, uint8_t vcom, uint8_t bright,
                                        uint16_t lt_x, uint16_t lt_y, uint16_t rb_x, uint16_t rb_y,
                                        uint8_t lang, size_t size = 28) {
    std::vector<uint8_t> f(28, 0);
    uint32_t file_bytes = uint32_t(size) - 4, enable = uint32_t(size) - 8;
    f[0] = 0, f[1] = 0, f[2] = uint8_t(file_bytes >> 8), f[3] = uint8_t(file_bytes);
    f[4] = 0, f[5] = 0, f[6] = uint8_t(enable >> 8), f[7] = uint8_t(enable);
    f[8] = 1;
    f[9] = code;
    f[14] = contrast;
    f[15] = vcom;
    f[16] = bright;
    f[18] = uint8_t(lt_x), f[19] = uint8_t(lt_x >> 8);
    f[20] = uint8_t(lt_y), f[21] = uint8_t(lt_y >> 8);
    f[22] = uint8_t(rb_x), f[23] = uint8_t(rb_x >> 8);
    f[24] = uint8_t(rb_y), f[25] = uint8_t(rb_y >> 8);
    f[26] = 7;
    f[27] = lang;
    f.resize(size);
    return f;
}

// The 14-byte file header of a data file.
inline std::vector<uint8_t> head_bytes(const std::vector<uint8_t>& f) {
    return std::vector<uint8_t>(f.begin(), f.begin() + 14);
}
