// A fresh root with a card in the slot, the SD layer reset and the fakes
// at rest.
#pragma once

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <string>

#include "board/board_card.h"
#include "board/board_path.h"
#include "fakes.h"
#include "kernel/qv_error.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "support/test_root.h"
#include "support/wait.h"

class SdTest : public RootTest {
protected:
    void SetUp() override {
        sdf.reset();
        init_sd_drv();
        ASSERT_TRUE(board_card_create(false));
    }
    // The card as start-up leaves it after a successful mount (no watch
    // thread).
    void mount() {
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
    }
    // Start-up with its watch thread, once that listens.
    void start() {
        ASSERT_EQ(init_sd_exist_card(), 0);
        ASSERT_TRUE(eventually([] { return board_uevent_listeners() == 1; }));
    }
    static uint16_t code() { return err_code_table[ERR_CLASS_SD]; }
    std::string text(const std::string& panel_path) const {
        auto b = root.read_file(panel_path);
        return std::string(b.begin(), b.end());
    }
    // Block size of the folder that holds the card's files.
    uint32_t block_size() const {
        struct statvfs st {};
        if (::statvfs(root.path("/mnt/card").c_str(), &st) != 0) return 0;
        return static_cast<uint32_t>(st.f_frsize);
    }
    static uint8_t mount_kind() {
        BOARD_CARD_STATE s{};
        board_card_get(&s);
        return s.mounted;
    }
};
