// A fresh root with the data folders, the memory map and the data image,
// an injected password mask, and operator password files made with it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_path.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/timer_mng.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/file_write.h"
#include "store/machine_config.h"
#include "support/password_file.h"
#include "support/test_root.h"
#include "sysscreens/security.h"

inline constexpr BYTE kTestMask[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
inline constexpr const char* kSecurityFile = kPasswordFilePath;

// The file as the PC tool writes it, masked with the injected mask.
inline std::vector<uint8_t> security_file(const std::string& title, const std::vector<TestUser>& users) {
    return password_file(title, users, std::to_array(kTestMask));
}

// 8 bytes of a typed password field.
inline std::vector<BYTE> field(const std::string& text) {
    std::vector<BYTE> f(8, ' ');
    std::copy(text.begin(), text.end(), f.begin());
    return f;
}

class SecurityTest : public RootTest {
protected:
    void SetUp() override {
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        ASSERT_EQ(init_mmap(), OK);
        make_board_dirs("/qv/data/user");
        make_board_dirs("/qv/data/system");
        make_board_dirs("/qv/data/backup");
        clear_machine_config();
        init_machine_info();
        init_curr_screen();
        init_write_file_from();
        set_pass_pattern(kTestMask);
        std::fill(std::begin(timer_table), std::end(timer_table), TIMER_TABLE{});
        app_timer_cnt = 1000;
        init_security_timer();
        init_security_set_screen();
    }
    void TearDown() override {
        reset_pass_pattern();
        exit_mmap();
    }
    // Stores the file and runs the data store's start-up over the root.
    void start_with(const std::vector<uint8_t>& file) {
        root.write_file(kSecurityFile, file);
        start();
    }
    void start() {
        ASSERT_EQ(start_from(), 0);
        init_from();
        init_security_data();
    }
    std::vector<uint8_t> stored() const { return root.read_file(kSecurityFile); }
};
