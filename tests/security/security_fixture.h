// A fresh root with the data folders, the memory map and the data image,
// an injected password mask, and a builder of operator password files.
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
#include "support/test_root.h"
#include "sysscreens/security.h"

inline constexpr BYTE kTestMask[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
inline constexpr const char* kSecurityFile = "/qv/data/user/02-00-0000EE23";

struct TestUser {
    uint8_t num;
    std::string comment;
    uint8_t level;
    std::string pass;  // up to 8 characters, left-aligned
};

// The file as the PC tool writes it: head bytes that are carried unchanged
// follow a pattern, the three lengths and the count are worked out here.
inline std::vector<uint8_t> security_file(const std::string& title, const std::vector<TestUser>& users) {
    std::vector<uint8_t> f(58);
    for (size_t i = 14; i < 57; ++i) f[i] = uint8_t(0x30 + i);
    f[8] = 2;
    f[9] = 0;
    f[10] = 0;
    f[11] = 0;
    f[12] = 0xEE;
    f[13] = 0x23;
    f[57] = uint8_t(title.size());
    f.insert(f.end(), title.begin(), title.end());
    f.push_back(uint8_t(users.size()));
    for (const TestUser& u : users) {
        f.push_back(u.num);
        f.push_back(uint8_t(u.comment.size()));
        f.insert(f.end(), u.comment.begin(), u.comment.end());
        f.push_back(u.level);
        for (int i = 0; i < 8; ++i) {
            uint8_t c = i < int(u.pass.size()) ? uint8_t(u.pass[size_t(i)]) : 0;
            f.push_back(uint8_t(c ^ kTestMask[i]));
        }
    }
    const uint32_t n = uint32_t(f.size());
    auto put = [&](size_t off, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[off + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    put(0, n - 4);
    put(4, n - 8);
    put(41, n - 45);
    return f;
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
