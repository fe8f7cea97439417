// The PC tool's file and status commands in-process: a fresh root with the
// data folders and the board's devices, the memory map laid out (the file
// write stages its packets below its end) and the store loaded from the
// root. A request is put in the receive buffer as a receive thread leaves
// it and served either through the dispatcher (commands of any mode) or by
// calling its operation as the dispatcher does in transfer mode.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "plcutil/plcutil.h"
#include "store/config_load.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "store_data/store_test_util.h"
#include "support/pctool_client.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_fread.h"
#include "toolcom/tool_fwrite.h"

class ToolFileTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        ASSERT_EQ(init_mmap(), OK);
        clear_machine_config();
        restart_store();
        init_tool_com();
        trans_ban_flag = 0;
        toolcom_reset_flag = 0;
        is_toolcom_sram_clear = 0;
        machine_info.run_mode = RUNMODE_REGULAR;
    }
    void TearDown() override {
        init_tool_fread();
        StoreTest::TearDown();
        exit_mmap();
    }

    // The store's part of a start: the image and the tables of every kind.
    void restart_store() {
        ASSERT_EQ(load(), 0);
        init_machine_config();
        init_own_config_data();
        init_wrdev_data();
        init_passwd_data();
        init_font_data();
    }

    static void put_request(const pctool::Bytes& req) {
        std::memcpy(tool_recv_buff, req.data(), req.size());
        tool_recv_len = static_cast<uint32_t>(req.size());
        tool_send_len = 0;
    }
    static pctool::Answer answer() {
        pctool::Bytes out(tool_send_buff, tool_send_buff + tool_send_len);
        auto a = pctool::parse(out);
        return a ? *a : pctool::Answer{};
    }
    // Through the dispatcher, with all its checks.
    static pctool::Answer serve(const pctool::Bytes& req, int* result = nullptr) {
        put_request(req);
        int r = process_tool_packet1();
        if (result != nullptr) *result = r;
        return answer();
    }
    // The operation of a transfer command, as the dispatcher runs it in
    // transfer mode.
    template <typename OP>
    static pctool::Answer run(const pctool::Bytes& req, OP op) {
        put_request(req);
        com_response_code = 0;
        op();
        return answer();
    }

    // File code and number as the file commands carry them from byte 7.
    static pctool::Bytes file_ref(uint8_t code, uint32_t number) {
        return {0x00, code, uint8_t(number >> 24), uint8_t(number >> 16), uint8_t(number >> 8), uint8_t(number)};
    }
};
