// The PC tool's command table and the basic commands. A command whose
// operation is not built yet has no function in its row and answers 64.
#include "kernel/model.h"
#include "plcutil/plcutil.h"
#include "toolcom/tool_com.h"

namespace {
// Cancel: restart without an answer.
int sendcancel_process() { return 1; }

// Complete: answer, then restart.
int sendcomplete_process() {
    make_basic_res_(255);
    toolcom_reset_flag = 1;
    return 0;
}

constexpr uint8_t BAN = TOOL_LOCK_BAN;
constexpr uint8_t PASS = TOOL_LOCK_PASSWORD;
constexpr uint8_t FTP = TOOL_LOCK_FTP;
constexpr uint16_t ANY = 0;
constexpr uint16_t WRITE = TOOL_SCREEN_WRITE;
constexpr uint16_t READ = TOOL_SCREEN_READ;

// Commands 134 and 135 change stored data without a transfer: the password
// lock covers them too.
constexpr TOOL_COMMAND tool_commands[] = {
    {6, 0, ANY, sendcancel_process},
    {9, PASS | FTP, WRITE, nullptr},        // format the file area
    {16, 0, ANY, changepasswordmode_process},
    {18, 0, ANY, nullptr},                  // status
#if PANEL_HAS_ETHERNET
    {26, 0, ANY, nullptr},                  // status
#endif
    {32, 0, ANY, sendcomplete_process},
    {33, 0, ANY, nullptr},                  // panel information
    {34, BAN | PASS, ANY, nullptr},         // history record counts
    {35, BAN | PASS, ANY, nullptr},         // SD card: find first
    {36, BAN | PASS, ANY, nullptr},         // SD card: find next
    {38, BAN | PASS, ANY, nullptr},         // SD card: delete
    {39, 0, ANY, nullptr},                  // read the password
    {85, BAN | PASS | FTP, READ, nullptr},  // firmware read-out
    {87, BAN | PASS | FTP, READ, nullptr},  // PLC-driver read-out
    {96, BAN | PASS | FTP, WRITE, nullptr}, // system-ROM write mode
    {98, 0, ANY, nullptr},                  // normal mode
    {99, BAN | PASS | FTP, WRITE, nullptr}, // system-ROM write mode, restart after writing
    {112, 0, ANY, nullptr},                 // Ethernet information
    {128, BAN | PASS | FTP, WRITE, nullptr},// file write
    {129, BAN | PASS, ANY, nullptr},
    {130, BAN | PASS | FTP, READ, nullptr}, // file read
    {131, BAN | PASS | FTP, READ, nullptr}, // file read
    {132, BAN | PASS, ANY, nullptr},        // file information
    {133, BAN | PASS, ANY, nullptr},        // file list step
    {134, PASS, ANY, nullptr},              // delete a data file
    {135, PASS, ANY, nullptr},              // make the firmware file
    {136, BAN | PASS, ANY, nullptr},        // SD card: read a file
    {144, 0, ANY, nullptr},                 // versions
};
}  // namespace

const TOOL_COMMAND* find_tool_command(uint8_t code) {
    for (const TOOL_COMMAND& c : tool_commands) {
        if (c.code == code) return &c;
    }
    return nullptr;
}
