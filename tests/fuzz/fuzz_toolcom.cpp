// PC-tool frames on any bytes, through the tool port's framing and the
// dispatcher to every command handler. Byte 0 sets the panel's state:
//   bits 0-1  0, 3: regular mode; 1: transfer mode into the panel (opened
//             by a file write, screen 0xE100); 2: transfer mode out of it
//             (opened by a file read, screen 0xE101)
//   bit 2     the transfer password lock is on
//   bit 3     transfers are banned
// The rest is the byte stream of the tool port, framed byte by byte as a
// receive thread frames it; each complete '~' frame is served by the
// dispatcher as the main loop serves it (frames of other kinds are
// dropped here: their own harnesses serve them). Whatever the bytes, the
// answer fits the send buffer and is a whole frame (its length field and
// block check agree with it).
//
// The project store starts empty; an input that left a file in the data
// folders, formatted or gave the image up for a firmware file has the
// folders emptied, the image released and the store loaded again after it,
// as the restart after a transfer loads it (the image block is kept for the
// process, fuzz_image.cpp: only the pages the input wrote are cleared).
// Outside programs (the firmware file's tar and md5sum) answer a failure at
// once: the harness is about the frames, not the archiver.
//
// Seeds: requests as the PC tool sends them (make_seeds.py, the layout of
// pctool::request in tests/support/pctool_client.h).
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fuzz_common.h"
#include "board/board_exec.h"
#include "board/board_path.h"
#include "firmware/firm_file.h"
#include "kernel/machine_info.h"
#include "plcutil/plcutil.h"
#include "store/config_load.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_frame.h"
#include "toolcom/tool_fread.h"
#include "toolcom/tool_fwrite.h"
#include "toolcom/tool_maint.h"

namespace {
int no_program(const std::vector<std::string>&, std::string*) { return 1; }

void load_store() {
    start_from();
    init_from();
    init_screen_data();
    init_machine_config();
    init_own_config_data();
    init_wrdev_data();
    init_passwd_data();
    init_font_data();
}

// The answer in the send buffer is one whole frame.
void check_answer() {
    const uint32_t n = tool_send_len;
    if (n == 0) return;
    if (n > TOOL_BUFF_SIZE || n < 9) std::abort();
    const uint8_t* a = tool_send_buff;
    if (a[0] != TOOL_HEADER) std::abort();
    if (uint32_t(a[2] << 8 | a[3]) + 5 != n) std::abort();
    if (a[n - 1] != uint8_t(calc_bcc(a, int(n - 1)))) std::abort();
}

// Opens transfer mode as a transfer command does: the dispatcher asks for
// the transfer screen, and the main loop holds the link from then on.
void open_transfer(uint8_t cmd) {
    const uint8_t frame[] = {TOOL_HEADER, 0x01, 0x00, 0x09, cmd, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0};
    std::memcpy(tool_recv_buff, frame, sizeof frame);
    tool_recv_buff[sizeof frame - 1] = uint8_t(calc_bcc(tool_recv_buff, int(sizeof frame - 1)));
    tool_publish_received(sizeof frame, TOOL_PORT_USB, TOOL_KIND_PCTOOL);
    read_tool_com();
    tool_release_frame();
    machine_info.run_mode = RUNMODE_TRANSFER;
}

// A data folder holds something (the store started with both empty).
bool holds_files(const char* panel_dir) {
    std::error_code ec;
    return !std::filesystem::is_empty(board_path(panel_dir), ec) && !ec;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_start_panel(true);
    board_set_runner(no_program);
    std::freopen("/dev/null", "w", stdout);
    load_store();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t state = data[0];
    init_tool_com();
    init_tool_fread();
    init_tool_fwrite();
    init_tool_maint();
    init_firm_file();
    toolcom_reset_flag = 0;
    is_toolcom_sram_clear = 0;
    machine_info.run_mode = RUNMODE_REGULAR;
    trans_ban_flag = 0;
    if ((state & 3) == 1) open_transfer(128);
    if ((state & 3) == 2) open_transfer(130);
    if (state & 4) {
        const uint8_t lock[] = {TOOL_HEADER, 0x01, 0x00, 0x04, 16, 0x00, 0x01, 0x00, '*'};
        std::memcpy(tool_recv_buff, lock, sizeof lock);
        tool_recv_len = sizeof lock;
        process_tool_packet1();
    }
    trans_ban_flag = (state & 8) ? 1 : 0;

    bool changed = false;
    fuzz_frame_tool_bytes(data + 1, size - 1, [&changed](RCV_STATUS st, uint8_t kind, uint32_t len) {
        if (st != RCV_END || kind != TOOL_KIND_PCTOOL) return;
        tool_recv_len = len;
        tool_send_len = 0;
        const uint8_t cmd = tool_recv_len > TOOL_REQ_CMD ? tool_recv_buff[TOOL_REQ_CMD] : 0;
        changed = changed || cmd == 9;  // a format erases the image
        const bool idle = get_firm_create_state() == FIRM_CREATE_IDLE;
        process_tool_packet1();
        check_answer();
        // A creation started (answered busy from idle) runs in a thread of
        // its own; its end is awaited before anything else. It gave the
        // project image up: in the panel the restart follows, here the
        // store's reload below.
        if (cmd == 135 && idle && tool_send_len > TOOL_RES_CODE_AT && tool_send_buff[TOOL_RES_CODE_AT] == TOOL_RES_BUSY) {
            changed = true;
            for (int s = get_firm_create_state(); s == FIRM_CREATE_IDLE || s == FIRM_CREATE_RUNNING;
                 s = get_firm_create_state())
                sched_yield();
        }
    });
    init_tool_fread();
    init_tool_fwrite();
    if (changed || holds_files("/qv/data/user") || holds_files("/qv/data/system")) {
        fuzz_clear_folder("/qv/data/system");
        fuzz_clear_folder("/qv/data/user");
        free_user_area();
        load_store();
    }
    return 0;
}
