// Format, data-file delete and firmware-file creation (see tool_maint.h).
#include "toolcom/tool_maint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board_path.h"
#include "firmware/data_area.h"
#include "firmware/firm_file.h"
#include "firmware/splash.h"
#include "graphics/mark.h"
#include "kernel/message.h"
#include "plccom/plc_send.h"
#include "plcutil/plcutil.h"
#include "store/data_area.h"
#include "store/data_file.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_fread.h"

namespace {
// The creation job was started in this run.
bool firm_create_started = false;


// The general-protocol models answer the PLC through the send buffer: a
// telegram left there is cut to one byte before the data goes.
bool is_general_output_model(uint8_t model) { return model == 24 || model == 25 || model == 26 || model == 114; }
}  // namespace

// Only the mark kept in this process is cleared: a job already under way is not stopped, and
// toolcom_create_firm still learns its state from get_firm_create_state.
void init_tool_maint() { firm_create_started = false; }

// Builds the answer before erasing, then sets toolcom_reset_flag and returns normally to its
// caller.
int formatfilearea_process() {
    make_basic_res_(9);
    set_wait_icon_pos(&default_icon_pos);
    if (is_general_output_model(get_cur_plc_model()) && plc_send_len != 0) {
        // The send here is synchronous: once plc_send_len is set nothing
        // more is on its way, so there is nothing to wait for.
        std::memset(plc_send_buff, 0, PLC_SEND_BUFF_SIZE);
        plc_send_len = 1;
    }
    erase_all_from_data(0, 0);
    toolcom_reset_flag = 1;
    return 0;
}

// A name that does not exist, or that is a directory, gets the answer already built, with no error
// code set here. The usage counts change only after the unlink has succeeded.
int filedelete_process() {
    make_basic_res_(134);
    if (!tool_request_has(TOOL_FILE_REF_BYTES)) {
        // The answer built above predates this code, so it is built again after the code is set.
        com_response_code = TOOL_RES_UNKNOWN;
        return make_basic_res_(134);
    }
    const uint8_t location = tool_recv_buff[TOOL_REQ_DATA];
    const uint8_t file_code = tool_recv_buff[TOOL_FILE_CODE_AT];
    const WORD number = tool_request_number();
    char name[64];
    if (location == LOCATION_USER) {
        // The number fills six hex digits behind a fixed 00: file code 0x05 with number 0x1A ends
        // in "-05-0000001A".
        std::snprintf(name, sizeof name, "/qv/data/user/%02X-%02X-00%06X", LOCATION_USER, file_code, unsigned(number));
    } else {
        std::snprintf(name, sizeof name, "/qv/data/system/%02X-%02X-00%06X", location, file_code, unsigned(number));
    }
    const std::string path = board_path(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;

    uint32_t whole = 0;
    uint32_t valid = 0;
    // The sizes must be read while the file still exists. Without them the file is deleted all the
    // same and the usage counts stay as they are.
    const bool sized = get_eMMC_filesize(location, file_code, number, &whole, &valid) == 1;
    if (::unlink(path.c_str()) != 0) {
        com_response_code = errno == ENOENT ? TOOL_RES_UNKNOWN : TOOL_RES_FAILED;
        put_message("filedelete_process: unlink(%s) - %s", name, std::strerror(errno));
        return make_basic_res_(134);
    }
    if (sized) {
        if (is_user_area(location, file_code, number)) {
            const uint32_t usage = get_user_area_usage();
            // Clamped because the counts are unsigned: usage 100 less 300 gives 0 instead of
            // wrapping to a huge value. The user area gives back the valid size, the ROM count
            // below the whole size.
            set_user_area_usage(usage > valid ? usage - valid : 0);
        }
        if (is_rom_mngarea(location, file_code, number)) {
            const uint32_t usage = get_rom_usage();
            set_rom_usage(usage > whole ? usage - whole : 0);
        }
    }
    if (file_code == FILECODE_OTHER) image_splash_def_write();
    return 0;
}

// Each poll maps the job's state to a code, and only an idle state with no earlier start launches
// the job. If the launch fails, the mark stays false and the next poll tries again.
int toolcom_create_firm() {
    const int state = get_firm_create_state();
    uint8_t code = TOOL_RES_FAILED;
    if (state == FIRM_CREATE_RUNNING) {
        code = TOOL_RES_BUSY;
    } else if (state == FIRM_CREATE_DONE) {
        code = TOOL_RES_OK;
    } else if (state != FIRM_CREATE_IDLE) {
        code = TOOL_RES_FAILED;
    } else if (firm_create_started) {
        // Started but still reported idle: answering busy keeps a second poll from launching the
        // job twice.
        code = TOOL_RES_BUSY;
    } else if (exec_backgraound(bg_create_firm_file, nullptr) == 0) {
        firm_create_started = true;
        code = TOOL_RES_BUSY;
    }
    com_response_code = code;
    std::memset(tool_send_buff + TOOL_RES_DATA, 0, TOOL_CREATE_FIRM_DATA);
    return make_data_res(135, 1, TOOL_CREATE_FIRM_DATA);
}
