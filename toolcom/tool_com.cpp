// The PC-tool protocol's dispatcher, locks and transfer mode (see
// tool_com.h).
#include "toolcom/tool_com.h"

#include <array>
#include <atomic>

#include "board/board_stop.h"
#include "firmware/firm_update.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/diag.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/model.h"
#include "kernel/panel_main.h"
#include "kernel/task_table.h"
#include "drivers/plc_driver.h"
#include "plccom/plc_drv.h"
#include "plcutil/plcutil.h"
#include "sdcard/sd_drv.h"
#include "store/own_config.h"
#include "sysscreens/plc_monitor.h"
#include "toolcom/tool_frame.h"
#include "toolcom/tool_fread.h"
#include "toolcom/tool_fwrite.h"
#include "toolcom/tool_maint.h"
#include "toolcom/tool_readout.h"
#include "toolcom/tool_port.h"
#include "toolcom/toolcom.h"

#if PANEL_HAS_ETHERNET
#include "firmware/ftp_config.h"
#include "firmware/netsetd_share.h"
#endif

// Takes received frames from the tool port, serves them or drops them, and holds the main loop
// while a transfer runs. The main loop calls check_tool_com, which hands '~' frames to
// read_tool_com; process_tool_packet1 then checks the frame, applies the locks and runs the
// table's operation. Operations report through com_response_code and the shared send buffer, and
// the dispatcher sends what they built. A frame stays in the receive buffer until it is released,
// which lets the command that opens a transfer be served a second time. init_tool_com must run
// first, as it sets the password lock from the stored file.
uint8_t com_response_code = 0;
uint16_t toolcom_reset_flag = 0;
uint16_t is_toolcom_sram_clear = 0;
BOOL trans_ban_flag = 0;

namespace {
// Transfer mode is on; only a restart ends it.
uint16_t draw_transfer = 0;
// The end (1 USB, 2 TCP) that opened transfer mode; the receive threads
// read it.
std::atomic<uint8_t> possessive_port{0};
// 1 when the link is unlocked (no password file, or command 16 said so).
uint8_t password_flag = 1;
// Built-in driver slot a through frame asked for; -1 none.
std::atomic<int> builtin_driver_request{-1};
// Kinds already reported as dropped (each is reported once).
std::array<bool, 256> drop_reported{};

// How long a restart waits for the last answer to be written.
constexpr int SNDEND_WAIT_MS = 3000;

constexpr uint16_t FILE_PASSWORD = 0xEE00;

// A frame no consumer takes is released, so that the port goes on.
void drop_frame(uint8_t kind) {
    if (!drop_reported[kind]) {
        drop_reported[kind] = true;
        put_message("tool port: frame of kind %d dropped", kind);
    }
    tool_release_frame();
}


// Command 130 for the password file, and 132 for file code 64 or the
// password file, pass the transfer ban.
bool passes_ban(uint8_t cmd) {
    if (cmd != 130 && cmd != 132) return false;
    // The highest offset read below is 12, so 13 bytes must lie before the block check; a shorter
    // request stays banned.
    if (!tool_request_has(13)) return false;
    const uint8_t* r = tool_recv_buff;
    uint8_t file_code = r[8];
    uint16_t number = static_cast<uint16_t>(r[11] << 8 | r[12]);
    // Bytes 11 and 12 are big-endian: 0xEE and 0x00 give 0xEE00, which with file code 0 passes for
    // both commands.
    if (file_code == 0 && number == FILE_PASSWORD) return true;
    return cmd == 132 && file_code == 64;
}

// A refusal counts as a normal answer, so the caller sends it and a running transfer goes on.
int refuse(uint8_t code) {
    com_response_code = code;
    make_basic_res_(255);
    return TOOL_RESULT_ANSWER;
}

// The FTP server gives way to a transfer: busy refuses it, otherwise the
// server is stopped and refuses connections until the restart.
bool is_ftp_busy_state() {
#if PANEL_HAS_ETHERNET
    if (ftp_check_state_is_busy()) return true;
    ftp_kill_process();
    ftp_clear_transfer_prohibited_flag();
    ftp_set_unable_connect_flag();
#endif
    return false;
}

void toolcom_start_draw_screen(uint16_t scr) {
    machine_info.screen_changing = FALSE;
    machine_info.showing_forced = FALSE;
    set_change_screen_forced(scr);
    if (is_conti_beep_on()) beep_off();
}

void apply_builtin_driver_request() {
    // Reading and clearing in one exchange keeps a request stored at the same moment from being
    // lost. The request is used up even when a loaded driver makes it needless.
    int slot = builtin_driver_request.exchange(-1);
    if (slot < 0) return;
    if (plc_drv_idx >= 0 && plc_drv_idx < PLC_DRV_SLOTS && plc_driver_info[plc_drv_idx] != nullptr) return;
    change_plc_drv(slot);
}

bool is_through_kind(uint8_t kind) {
    return kind == TOOL_KIND_THROUGH || kind == TOOL_KIND_THROUGH_CONT || kind == TOOL_KIND_THROUGH_END;
}
}  // namespace

STATUS init_tool_com() {
    toolcom_reset_flag = 0;
    draw_transfer = 0;
    tool_release_frame();
    is_toolcom_sram_clear = 0;
    possessive_port = 0;
    password_flag = is_exist_passwd_data() ? 0 : 1;
    com_response_code = 0;
    builtin_driver_request = -1;
    drop_reported.fill(false);
    init_tool_frame();
    init_tool_through();
    init_tool_fwrite();
    init_tool_fread();
    init_tool_readout();
    init_tool_maint();
    return OK;
}

BOOL is_draw_transferring() { return draw_transfer != 0 ? TRUE : FALSE; }
uint8_t get_transfer_port() { return possessive_port.load(); }
BOOL is_tool_unlocked() { return password_flag != 0 ? TRUE : FALSE; }

void request_through_builtin_driver(int slot) { builtin_driver_request = slot; }

// The length field is 4: command, response code and two block bytes. The block check covers bytes
// 0 to 7 and lies at 8, which makes 9 bytes.
int make_basic_res_(int code) {
    uint8_t* a = tool_send_buff;
    const uint8_t* r = tool_recv_buff;
    a[0] = TOOL_HEADER;
    a[1] = 0x01;
    a[2] = 0x00;
    a[3] = 0x04;
    if (code == 255) {
        a[4] = r[TOOL_REQ_CMD];
        a[6] = r[TOOL_REQ_BLOCK];
        a[7] = r[TOOL_REQ_BLOCK + 1];
    } else {
        a[4] = static_cast<uint8_t>(code);
        a[6] = 0x00;
        a[7] = 0x01;
    }
    a[5] = com_response_code;
    a[8] = static_cast<uint8_t>(calc_bcc(a, 8));
    tool_send_len = 9;
    return 0;
}

static_assert(TOOL_RES_DATA_MAX + 9 == TOOL_BUFF_SIZE);

// The extra byte is the block check: asking for 13 bytes needs a received length of at least 14.
bool tool_request_has(uint32_t bytes) { return tool_recv_len >= bytes + 1; }

// The length counts four head bytes besides the data. With 5 data bytes it is 9, the block check
// lands at index 13 and 14 bytes are sent. The response code must be set before the call, because
// the block check covers it.
int make_data_res(uint8_t cmd, uint16_t block, uint32_t data_len) {
    if (data_len > TOOL_RES_DATA_MAX) {
        put_message("tool answer of %u data bytes refused", static_cast<unsigned>(data_len));
        com_response_code = TOOL_RES_FAILED;
        return make_basic_res_(255);
    }
    uint8_t* a = tool_send_buff;
    const uint32_t len = data_len + 4;
    a[0] = TOOL_HEADER;
    a[1] = 0x01;
    a[2] = static_cast<uint8_t>(len >> 8);
    a[3] = static_cast<uint8_t>(len);
    a[4] = cmd;
    a[5] = com_response_code;
    a[6] = static_cast<uint8_t>(block >> 8);
    a[7] = static_cast<uint8_t>(block);
    a[TOOL_RES_DATA + data_len] = static_cast<uint8_t>(calc_bcc(a, static_cast<int>(TOOL_RES_DATA + data_len)));
    tool_send_len = TOOL_RES_DATA + data_len + 1;
    return 0;
}

int process_tool_packet1() {
    const uint8_t* r = tool_recv_buff;
    const uint32_t len = tool_recv_len;
    const uint8_t last = r[len - 1];
    if (last != '*' && last != static_cast<uint8_t>(calc_bcc(r, static_cast<int>(len) - 1))) return refuse(TOOL_RES_BCC);
    // The code is global and keeps the last frame's value, so it is cleared before an operation
    // may set its own.
    com_response_code = TOOL_RES_OK;

    const uint8_t cmd = r[TOOL_REQ_CMD];
    const TOOL_COMMAND* row = find_tool_command(cmd);
    if (row == nullptr) return refuse(TOOL_RES_UNKNOWN);
    if ((row->locks & TOOL_LOCK_BAN) != 0 && trans_ban_flag && !passes_ban(cmd)) return refuse(TOOL_RES_BANNED);
    if ((row->locks & TOOL_LOCK_PASSWORD) != 0 && password_flag == 0) return refuse(TOOL_RES_PASSWORD);
    if constexpr (PANEL_HAS_ETHERNET) {
        // This test comes after the other locks because it stops the FTP server when that is idle;
        // a command refused for ban or password must leave the server running. In transfer mode it
        // is skipped.
        if ((row->locks & TOOL_LOCK_FTP) != 0 && !draw_transfer && is_ftp_busy_state()) return refuse(TOOL_RES_BUSY);
    }
    // The first transfer command is not run here, only its screen is requested. Command 128, for
    // example, requests 0xE100 and returns without an answer; when the same frame comes back with
    // draw_transfer set, it passes this test and filewrite_process runs.
    if (row->transfer_screen != 0 && !draw_transfer) {
        toolcom_start_draw_screen(row->transfer_screen);
        return TOOL_RESULT_TRANSFER;
    }
    if (row->run == nullptr) return refuse(TOOL_RES_UNKNOWN);
    if (row->run() != 0) return TOOL_RESULT_RESTART;
    if (cmd == 128 && tool_send_buff[TOOL_RES_CODE_AT] == TOOL_RES_NO_ROOM) return TOOL_RESULT_ANSWER_RELEASE;
    return TOOL_RESULT_ANSWER;
}

// Sets the password lock from data byte 7: 0 locked, 1 unlocked.
int changepasswordmode_process() {
    if (!tool_request_has(TOOL_REQ_DATA + 1) || tool_recv_buff[TOOL_REQ_DATA] > 1) {
        com_response_code = TOOL_RES_UNKNOWN;
    } else {
        // The lock lives in memory only: init_tool_com sets it again from the password file.
        // Command 16 has no locks in the table, so it can be served while the link is locked.
        password_flag = tool_recv_buff[TOOL_REQ_DATA];
    }
    make_basic_res_(255);
    return 0;
}

// Outside transfer mode the loop makes one pass and releases the frame at the end. In transfer
// mode it keeps polling, so each branch has to see to its own frame.
void read_tool_com() {
    for (;;) {
        const uint8_t kind = tool_take_received();
        if (kind != TOOL_KIND_NONE) {
            const uint8_t port = __atomic_load_n(&tool_input_port, __ATOMIC_RELAXED);
            // Once an end owns the transfer, frames from the other end are released without an
            // answer. Port 0 means that there is no owner yet.
            if (possessive_port != 0 && port != possessive_port) {
                tool_release_frame();
            } else if (kind == TOOL_KIND_GENERAL) {
                process_qvmem_com(1);
            } else if (kind == TOOL_KIND_PCTOOL) {
                const int result = process_tool_packet1();
                switch (result) {
                case TOOL_RESULT_ANSWER:
                    send_tool_data();
                    // In transfer mode the release behind the loop is not reached, so the frame is
                    // released here to let the next one in.
                    if (draw_transfer) tool_release_frame();
                    // The answer goes out before the update starts. A non-zero checksum result
                    // skips the update, and firmware_update is called again for as long as it
                    // returns 0.
                    if (get_updating_flag() != UPDATING_IDLE && toolcom_check_md5sum() == 0) {
                        while (firmware_update() == 0) {
                        }
                    }
                    break;
                case TOOL_RESULT_RESTART: toolcom_reset(1); break;
                case TOOL_RESULT_TRANSFER:
                    // The same frame is served again once the transfer
                    // screen has set run mode 200.
                    draw_transfer = 1;
                    possessive_port = port;
                    terminate_sd_write_task();
                    // Leaves past the release at the end, since the frame must still be waiting
                    // when the transfer screen is up.
                    return;
                default:
                    send_tool_data();
                    tool_release_frame();
                    break;
                }
                // Command 32 sets the flag and yields result 0, so toolcom_reset waits for its
                // answer to be written; passing 1 would skip that wait.
                if (toolcom_reset_flag) toolcom_reset(result);
            } else if (is_through_kind(kind) && draw_transfer) {
                tool_release_frame();
            } else {
                drop_frame(kind);
            }
        }
        if (!draw_transfer) break;
        // On the host board a stop signal ends a transfer as its restart
        // would.
        if (board_stop_requested()) toolcom_reset(1);
        wait_tool_port(1);
    }
    tool_release_frame();
}

int check_tool_com() {
    // Returns before the port is read, so a waiting frame is left untouched.
    if (is_sd_function_running) return -1;
    if (is_req_moni_den_send()) through_plc();
    const uint8_t kind = tool_take_received();
    switch (kind) {
    case TOOL_KIND_NONE: break;
    case TOOL_KIND_PCTOOL:
        // Between the request for the transfer screen and its run mode, the frame is left waiting.
        // read_tool_com takes it again itself.
        if (!draw_transfer || machine_info.run_mode == RUNMODE_TRANSFER) read_tool_com();
        break;
    case TOOL_KIND_THROUGH:
        apply_builtin_driver_request();
        through_plc();
        break;
    case TOOL_KIND_THROUGH_CONT:
    case TOOL_KIND_THROUGH_END: through_plc(); break;
    case TOOL_KIND_GENERAL: process_qvmem_com(1); break;
#if PANEL_HAS_ETHERNET
    case TOOL_KIND_NETSET: process_netsetd_com(); break;
#endif
    default: drop_frame(kind); break;
    }
    is_multi_through_timeup();
    return 0;
}

int toolcom_reset(int behaviour) {
    if (behaviour != 1) {
        // A failed send never completes: the restart goes on after a while.
        for (int ms = 0; ms < SNDEND_WAIT_MS && sndendflg1 != 1; ++ms) wait_tool_port(1);
    }
    // The initialisation has to be marked before restart, which ends the run.
    if (is_toolcom_sram_clear) set_system_initial();
    restart(0);
    return 0;
}
