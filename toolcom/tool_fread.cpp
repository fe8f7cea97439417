// File read for the PC tool, commands 130 and 131 (see tool_fread.h).
#include "toolcom/tool_fread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "board/board_path.h"
#include "compiler/flowingdata_to_scantable.h"
#include "compiler/screendata_to_scantable.h"
#include "kernel/endian.h"
#include "kernel/message.h"
#include "plcutil/plcutil.h"
#include "kernel/qv_error.h"
#include "sdcard/sd_drv.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "store/own_config.h"
#include "toolcom/tool_com.h"

namespace {
// Where the block read goes in the general work buffer: behind the bytes
// the information searches (SearchFileAttribute) use, so that a command
// 132 between two blocks leaves the block kept for a repeat as it was.
constexpr uint32_t READ_BLOCK_OFFSET = 256;
static_assert(READ_BLOCK_OFFSET + TOOL_READ_BLOCK_SIZE <= SOUND_DATA_BUF_SIZE);
static_assert(TOOL_READ_BLOCK_SIZE <= TOOL_RES_DATA_MAX);
// A full block's answer fills the PC tool's largest frame.
static_assert(TOOL_READ_BLOCK_SIZE + 9 == 16384);
// The font header command 130 reads of a TrueType font file.
constexpr uint32_t TRUETYPE_HEADER_SIZE = 28;
constexpr uint8_t COMMAND_INFO_READ = 130;

int readfile_descriptor = -1;
uint32_t readfile_pos = 0;
// Block number last answered; bytes still to send, the current block's
// included; file code of the read; 0 when no read is in progress.
uint16_t blocknum = 0;
uint32_t file_len = 0;
uint8_t file_type = 0;
uint16_t prev_blocknum = 0;

uint8_t* block_buffer() { return sound_data_buf + READ_BLOCK_OFFSET; }

void close_read_file() {
    if (readfile_descriptor >= 0) ::close(readfile_descriptor);
    init_readfile_descriptor();
}

void reset_read_state() {
    close_read_file();
    init_readfile_pos();
    blocknum = 0;
    file_len = 0;
    file_type = 0;
    prev_blocknum = 0;
}

int refuse_read(uint8_t code) {
    reset_read_state();
    com_response_code = code;
    return make_basic_res_(COMMAND_INFO_READ);
}

// A read or seek that failed while the file was being sent.
int fail_read() {
    raise_various_error(ERR_CLASS_SD);
    return refuse_read(TOOL_RES_SD_ERROR);
}

uint32_t block_bytes() { return blocknum == 1 ? file_len : TOOL_READ_BLOCK_SIZE; }

// Reads the current block at the read position and moves past it.
int read_block() {
    const uint32_t size = block_bytes();
    if (read_eMMC_tool_read(readfile_descriptor, readfile_pos, size, block_buffer()) != 0) return -1;
    readfile_pos += size;
    return 0;
}

int answer_block(bool repeat) {
    if (make_res_file_read(blocknum, block_buffer(), block_bytes(), file_type, repeat, &prev_blocknum) != 0)
        return fail_read();
    return 0;
}
}  // namespace

WORD tool_request_number() { return get_be16(tool_recv_buff + TOOL_FILE_NUMBER_AT + 2); }

WORD tool_stored_number(uint8_t file_code, WORD number) {
    if (file_code == FILECODE_BASE && number >= FILENUM_FONT && number <= FILENUM_FONT_LAST &&
        is_exist_font_data() && get_font_data_screen_num() == number)
        return FILENUM_FONT;
    return number;
}

void init_readfile_descriptor() { readfile_descriptor = -1; }
void set_readfile_descriptor(int fd) { readfile_descriptor = fd; }
int get_readfile_descriptor() { return readfile_descriptor; }
void init_readfile_pos() { readfile_pos = 0; }
void set_readfile_pos(uint32_t pos) { readfile_pos = pos; }
uint32_t get_readfile_pos() { return readfile_pos; }
void init_tool_fread() { reset_read_state(); }

int read_eMMC_tool_read(int fd, uint32_t pos, uint32_t size, uint8_t* buffer) {
    if (::lseek(fd, off_t(pos), SEEK_SET) < 0) {
        PUT_ERRNO_MESSAGE("lseek");
        return -1;
    }
    // A file shorter than its length field says fails here, instead of
    // sending what the buffer held before.
    uint32_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            PUT_ERRNO_MESSAGE("read");
            return -1;
        }
        if (n == 0) return -1;
        done += uint32_t(n);
    }
    return 0;
}

int open_read_file_size(uint8_t file_code, uint32_t* length, uint8_t command) {
    const WORD number = tool_request_number();
    const WORD stored = tool_stored_number(file_code, number);
    uint32_t start = 0;
    if (command == COMMAND_INFO_READ && file_code == FILECODE_BASE) {
        if (SearchFileInfo(FILECODE_BASE, stored, &start) == nullptr) return -1;
    } else if (command == COMMAND_INFO_READ && file_code == FILECODE_FLOW) {
        if (SearchFlowingFileInfo(&start) == nullptr) return -1;
    }
    int fd = ::open(board_path(get_filename(1, file_code, stored)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    uint8_t head[TRUETYPE_HEADER_SIZE];
    if (command == COMMAND_INFO_READ && file_code == FILECODE_TRUETYPE) {
        if (read_eMMC_tool_read(fd, 0, TRUETYPE_HEADER_SIZE, head) != 0) {
            ::close(fd);
            return -1;
        }
        *length = uint32_t(head[TRUETYPE_HEADER_SIZE - 1]) + 24;
    } else {
        if (read_eMMC_tool_read(fd, start, 4, head) != 0) {
            ::close(fd);
            return -1;
        }
        *length = get_be32(head);
    }
    set_readfile_descriptor(fd);
    set_readfile_pos(start);
    return 0;
}

int make_res_file_read(uint16_t block, const uint8_t* data, uint32_t length, uint8_t file_code, bool repeat,
                       uint16_t* prev_block) {
    const uint32_t bytes = block == 1 ? length : TOOL_READ_BLOCK_SIZE;
    if (block == 1 && !repeat && file_code == FILECODE_SOUND && machine_config.sd_config.data_locate == 1) {
        if (close_sd_sound() != OK) return -1;
    }
    std::memcpy(tool_send_buff + TOOL_RES_DATA, data, bytes);
    make_data_res(tool_recv_buff[TOOL_REQ_CMD], block, bytes);
    if (block == 1) {
        *prev_block = 0;
        close_read_file();
    } else {
        *prev_block = block;
    }
    return 0;
}

int fileread_process(uint8_t command) {
    const uint16_t n = get_be16(tool_recv_buff + TOOL_REQ_BLOCK);
    if (n == 1 && prev_blocknum == 0) {
        reset_read_state();
        if (!tool_request_has(TOOL_FILE_REF_BYTES)) return refuse_read(TOOL_RES_UNKNOWN);
        file_type = tool_recv_buff[TOOL_FILE_CODE_AT];
        uint32_t length = 0;
        if (open_read_file_size(file_type, &length, command) != 0) return refuse_read(TOOL_RES_UNKNOWN);
        // The block count is a 16-bit number: a longer file is refused
        // rather than counted wrong.
        const uint64_t total = uint64_t(length) + 4;
        const uint64_t blocks = (total + TOOL_READ_BLOCK_SIZE - 1) / TOOL_READ_BLOCK_SIZE;
        if (blocks > 0xFFFF) return refuse_read(TOOL_RES_UNKNOWN);
        blocknum = uint16_t(blocks);
        file_len = uint32_t(total);
        if (read_block() != 0) return fail_read();
        return answer_block(false);
    }
    if (prev_blocknum != 0 && n <= blocknum && blocknum != 1 && n != 1) {
        --blocknum;
        file_len -= TOOL_READ_BLOCK_SIZE;
        if (read_block() != 0) return fail_read();
        return answer_block(false);
    }
    // No read is in progress: there is no block to repeat.
    if (prev_blocknum == 0) return refuse_read(TOOL_RES_UNKNOWN);
    return answer_block(true);
}
