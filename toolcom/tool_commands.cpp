// The PC tool's command table and the basic commands. A command whose
// operation is not built yet has no function in its row and answers 64.
#include "kernel/model.h"
#include "plcutil/plcutil.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_fread.h"
#include "toolcom/tool_fwrite.h"
#include "toolcom/tool_maint.h"
#include "toolcom/tool_readout.h"
#include "toolcom/tool_status.h"
#include "toolcom/tool_sd.h"

namespace {
// Cancel: close a file being read, restart without an answer.
int sendcancel_process() {
    init_tool_fread();
    return 1;
}

// Complete: answer, close a file being read, then restart.
int sendcomplete_process() {
    make_basic_res_(255);
    init_tool_fread();
    toolcom_reset_flag = 1;
    return 0;
}

int fileread_130() { return fileread_process(130); }
int fileread_131() { return fileread_process(131); }
int sysromwrite_96() { return changesysromwritemode_process(0); }
int sysromwrite_99() { return changesysromwritemode_process(1); }

constexpr uint8_t BAN = TOOL_LOCK_BAN;
constexpr uint8_t PASS = TOOL_LOCK_PASSWORD;
constexpr uint8_t FTP = TOOL_LOCK_FTP;
constexpr uint16_t ANY = 0;
constexpr uint16_t WRITE = TOOL_SCREEN_WRITE;
constexpr uint16_t READ = TOOL_SCREEN_READ;

// Commands 134 and 135 change stored data without a transfer: the password
// lock covers them too. 135 waits for transfer mode: making the firmware
// file reads the project image, which running screens must not hold.
constexpr TOOL_COMMAND tool_commands[] = {
    {6, 0, ANY, sendcancel_process},
    {9, PASS | FTP, WRITE, formatfilearea_process},
    {16, 0, ANY, changepasswordmode_process},
    {18, 0, ANY, statusread_process},
#if PANEL_HAS_ETHERNET
    {26, 0, ANY, statusread_process},
#endif
    {32, 0, ANY, sendcomplete_process},
    {33, 0, ANY, qv_infomation_read_process},
    {34, BAN | PASS, ANY, record_num_read_process},
    {35, BAN | PASS, ANY, sd_file_find_first_process},
    {36, BAN | PASS, ANY, sd_file_find_next_process},
    {38, BAN | PASS, ANY, sd_file_delete_process},
    {39, 0, ANY, password_read_process},
    {85, BAN | PASS | FTP, READ, firmware_process},
    {87, BAN | PASS | FTP, READ, plcdriver_process},
    {96, BAN | PASS | FTP, WRITE, sysromwrite_96},
    {98, 0, ANY, changenormalmode_process},
    {99, BAN | PASS | FTP, WRITE, sysromwrite_99},
    {112, 0, ANY, read_ether_info},
    {128, BAN | PASS | FTP, WRITE, filewrite_process},
    {129, BAN | PASS, ANY, nullptr},
    {130, BAN | PASS | FTP, READ, fileread_130},
    {131, BAN | PASS | FTP, READ, fileread_131},
    {132, BAN | PASS, ANY, fileinforead_process},
    {133, BAN | PASS, ANY, filesequential_process},
    {134, PASS, ANY, filedelete_process},
    {135, PASS, READ, toolcom_create_firm},
    {136, BAN | PASS, ANY, sd_file_read_process},
    {144, 0, ANY, toolcom_ask_firm_version},
};
}  // namespace

const TOOL_COMMAND* find_tool_command(uint8_t code) {
    for (const TOOL_COMMAND& c : tool_commands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}
