// File write from the PC tool (see tool_fwrite.h).
#include "toolcom/tool_fwrite.h"

#include <cstring>

#include "kernel/device_links.h"
#include "kernel/endian.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "plcutil/plcutil.h"
#include "store/config_load.h"
#include "store/file_write.h"
#include "toolcom/tool_com.h"
#include "toolcom/tool_frame.h"

static_assert(TOOL_STAGED_PACKETS * TOOL_PACKET_DATA_MAX <= TOOL_STAGING_SIZE);
static_assert(TOOL_PACKET_DATA_MAX == TOOL_FRAME_MAX_LEN - 3);

namespace {
// A file is being received.
uint16_t first_packet_received = 0;
// The file's first piece went to the writer.
uint16_t first_block_written = 0;
// Block number of the previous packet; 0 after a file's last packet.
uint16_t prev_blocknum = 0;
// Packets in the staging area, 0 to 16.
uint16_t received_packetnum = 0;
// Where the next packet's data goes; null while nothing is staged.
BYTE* write_buf = nullptr;

BYTE* staging_top() { return sram_end_addr - TOOL_STAGING_SIZE; }

void clear_staging() {
    write_buf = sram_end_addr == nullptr ? nullptr : staging_top();
    received_packetnum = 0;
}

// The response code of a writer's detail code; the writer's own failures
// are never answered as success.
uint8_t response_of(BYTE detail, bool stored) {
    switch (detail) {
    case WRITEFILE_DETAIL_STORED: return TOOL_RES_OK;
    case WRITEFILE_DETAIL_NOT_STORED:
        // The transfer cannot go on: the panel restarts after the answer.
        toolcom_reset_flag = 1;
        return TOOL_RES_FAILED;
    case WRITEFILE_DETAIL_DATALOG: is_toolcom_sram_clear = 1; return TOOL_RES_OK;
    case WRITEFILE_DETAIL_CONFIG:
        is_toolcom_sram_clear = 1;
        if constexpr (PANEL_MODEL != MODEL_QV350) ClearSelectPLC();
        refresh_machine_config(1);
        rewrite_machine_config();
        return TOOL_RES_OK;
    case WRITEFILE_DETAIL_NO_ROOM: return TOOL_RES_NO_ROOM;
    case WRITEFILE_DETAIL_NO_SD: return TOOL_RES_NO_SD;
    case WRITEFILE_DETAIL_SD_WRITE: return TOOL_RES_SD_OTHER;
    case WRITEFILE_DETAIL_TRUETYPE_MAX: return TOOL_RES_TRUETYPE_MAX;
    default:
        // The firmware and driver receivers' own codes (32 not written, 48
        // other hardware, 64 bad data) go to the tool as they are.
        if (detail == TOOL_RES_FAILED || detail == TOOL_RES_UNKNOWN) return detail;
        if constexpr (PANEL_MODEL != MODEL_QV350) {
            if (detail == TOOL_RES_OTHER_HARDWARE) return detail;
        }
        return stored ? TOOL_RES_OK : TOOL_RES_FAILED;
    }
}
}  // namespace

void init_tool_fwrite() {
    first_packet_received = 0;
    first_block_written = 0;
    prev_blocknum = 0;
    clear_staging();
}

uint8_t get_block_type(uint16_t blocknum) {
    if (!first_block_written) {
        if (blocknum != 1) {
            first_block_written = 1;
            return TOOL_BLOCK_FIRST;
        }
        first_packet_received = 0;
        return TOOL_BLOCK_WHOLE;
    }
    if (blocknum != 1) return TOOL_BLOCK_MIDDLE;
    first_packet_received = 0;
    first_block_written = 0;
    return TOOL_BLOCK_LAST;
}

int write_from_toolcom() {
    const bool stored = write_file_from() == OK;
    com_response_code = response_of(get_writefile_detailcode(), stored);
    return stored ? 0 : -1;
}

int filewrite_process() {
    // The framing keeps a packet within 16376 data bytes; the staging area
    // relies on it.
    const uint32_t bytes = tool_recv_len > TOOL_REQ_DATA ? tool_recv_len - (TOOL_REQ_DATA + 1) : 0;
    if (sram_end_addr == nullptr || !tool_request_has(TOOL_REQ_DATA) || bytes > TOOL_PACKET_DATA_MAX) {
        com_response_code = TOOL_RES_FAILED;
        return make_basic_res_(255);
    }
    const uint16_t blocknum = get_be16(tool_recv_buff + TOOL_REQ_BLOCK);

    if (first_packet_received && prev_blocknum >= blocknum) {
        std::memcpy(write_buf, tool_recv_buff + TOOL_REQ_DATA, bytes);
        write_buf += bytes;
        ++received_packetnum;
    } else {
        // A new file. One that starts before the previous file's last
        // packet gives that file up: its first piece is marked again, and
        // the writer drops the unfinished file when it sees a first piece.
        first_block_written = 0;
        clear_staging();
        std::memcpy(write_buf, tool_recv_buff + TOOL_REQ_DATA, bytes);
        write_buf += bytes;
        received_packetnum = 1;
        first_packet_received = 1;
    }

    if (blocknum == 1 || received_packetnum == TOOL_STAGED_PACKETS) {
        const uint8_t type = get_block_type(blocknum);
        BYTE* top = staging_top();
        set_write_file_from(top, static_cast<uint32_t>(write_buf - top), type);
        write_from_toolcom();
        clear_staging();
    }

    make_basic_res_(255);
    prev_blocknum = blocknum == 1 ? 0 : blocknum;
    return 0;
}
