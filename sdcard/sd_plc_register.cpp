// Register transfer of a ZB PLC and the register file.
#include "sdcard/sd_plc_register.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board_card.h"
#include "kernel/message.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_file_write.h"
#include "sdcard/sd_screen_copy.h"

const REGISTER_CTRL_TBL register_tbl[REGISTER_TBL_ROWS] = {
    {0, 0, 73, 1, "X", FALSE},     {1, 0, 73, 1, "Y", TRUE},     {2, 0, 255, 16, "R", TRUE},
    {3, 0, 63, 16, "L", TRUE},     {4, 0, 32764, 256, "D", TRUE}, {5, 0, 127, 16, "L", TRUE},
    {6, 0, 1023, 256, "", TRUE},   {7, 0, 1023, 256, "", TRUE},   {8, 0, 0, 0, "", FALSE},
};

namespace {

// Source lines the diagnostics name.
constexpr int LINE_UPLOAD_CLOSE = 363;

// Results of the upload's row step and of writing a line.
constexpr int ROW_DONE = 0;
constexpr int ROW_GOES_ON = 1;
constexpr int ROW_FAILED = 2;

// Chunk in which the download reads its file.
constexpr size_t REGISTER_READ_CHUNK = 4096;

// The two control records live here, aligned for their pointer member;
// the set-ups publish them.
PLC_REGISTER_CTRL_INFO register_ctrl_records[2] = {};
PLC_REGISTER_CTRL_INFO* upload_register_ctrl_info = nullptr;
PLC_REGISTER_CTRL_INFO* download_register_ctrl_info = nullptr;
char* plc_register_buf = nullptr;
int prev_phase = 1;
char register_target[PLC_NAME_MAX + 8] = "";

// The download's reader: a chunk of the file and the line count.
struct RegisterReader {
    char chunk[REGISTER_READ_CHUNK];
    size_t pos;
    size_t len;
    int line_no;
};
RegisterReader register_reader{};

// A name of the PLC folder: no directory part.
bool is_plain_name(const char* name) {
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, "..") != 0 &&
           std::strcmp(name, ".") != 0;
}

void load_register_row(PLC_REGISTER_CTRL_INFO* info, int phase) {
    const REGISTER_CTRL_TBL& row = register_tbl[phase];
    info->phase = phase;
    info->phase_str_cnt = row.phase_str_cnt;
    info->phase_end_cnt = row.phase_end_cnt;
    info->phase_work_cnt = row.phase_work_cnt;
    info->phase_now_cnt = row.phase_str_cnt;
    info->phase_signage[0] = row.phase_signage[0];
    info->phase_signage[1] = '\0';
    info->phase_condition = PLC_DATA_FIRST;
    info->multiple_frame = FALSE;
}

void reset_register_ctrl(PLC_REGISTER_CTRL_INFO* info, int phase) {
    load_register_row(info, phase);
    info->pcfd = -1;
    info->file_offset = 0;
    info->stream = nullptr;
}

// The PLC's code into error class 8; a block-check error leaves
// sd_plc_errorcode at 0, which would read as no error.
void store_register_plc_error(int r) {
    set_sd_error_code(sd_plc_errorcode != 0 ? sd_plc_errorcode : static_cast<uint16_t>(r));
}

STATUS write_register_part(PLC_REGISTER_CTRL_INFO* info, const char* data, size_t n, int line) {
    if (n == 0) return OK;
    if (write_to_data(info->pcfd, reinterpret_cast<const uchar*>(data), static_cast<DWORD>(n)) != 0) {
        put_message("write  func = [%s] Line = [%d] errno = [%s]", "write_register_file", line, std::strerror(errno));
        return NG;
    }
    info->file_offset += static_cast<uint32_t>(n);
    return OK;
}

// One answer as one line of the register file: ROW_GOES_ON when the row
// continues after it, ROW_DONE when it ends the row, ROW_FAILED.
int write_register_file(PLC_REGISTER_CTRL_INFO* info, const char* data, uint16_t count) {
    // The file is made with the first answer of any row, so that a PLC
    // refusing all of row 0 still gets its registers saved.
    if (info->pcfd < 0) {
        PCFD fd = -1;
        if (open_sd_file_write(register_target, &fd) != 0) return ROW_FAILED;
        info->pcfd = fd;
        info->file_offset = 0;
        char type_line[8];
        int n = std::snprintf(type_line, sizeof type_line, "%d\n", GetPLCType());
        if (write_register_part(info, type_line, static_cast<size_t>(n), __LINE__) != OK) return ROW_FAILED;
    }
    char head[REGISTER_LINE_HEAD + 8];
    int n = std::snprintf(head, sizeof head, "%02d,%05d,%05d,", info->phase, info->phase_now_cnt,
                          info->phase_now_cnt + info->phase_work_cnt - 1);
    if (write_register_part(info, head, static_cast<size_t>(n), __LINE__) != OK ||
        write_register_part(info, data, count, __LINE__) != OK ||
        write_register_part(info, "\n", 1, __LINE__) != OK) {
        return ROW_FAILED;
    }
    std::memset(plc_register_buf, 0, PLC_REGISTER_BUF_BYTES);
    if (info->multiple_frame != FALSE || info->phase_end_cnt != info->phase_now_cnt + info->phase_work_cnt - 1) {
        return ROW_GOES_ON;
    }
    return ROW_DONE;
}

// Reads of one row until an answer arrives; refused ranges are narrowed
// by halves, then passed over one address at a time.
int upload_register_row(PLC_REGISTER_CTRL_INFO* info) {
    const int last = register_tbl[info->phase].phase_end_cnt;
    for (;;) {
        uint16_t count = 0;
        int r = GetRegisterPortion(info, plc_register_buf, &count);
        if (r == SD_PLC_OK) {
            int w = write_register_file(info, plc_register_buf, count);
            if (w != ROW_GOES_ON) return w;
            info->phase_condition = PLC_DATA_MIDDLE;
            if (info->multiple_frame == FALSE) {
                info->phase_now_cnt += info->phase_work_cnt;
                // A PLC that answers past the table's last address would
                // otherwise be read on without end.
                if (info->phase_now_cnt > last) return ROW_DONE;
            }
            return ROW_GOES_ON;
        }
        if (r == SD_PLC_BCC_ERROR || r == SD_PLC_NO_REPLY) {
            store_register_plc_error(r);
            return ROW_FAILED;
        }
        // The PLC refused the range.
        if (info->phase_work_cnt >= 2) {
            info->phase_work_cnt /= 2;
            info->phase_end_cnt = std::min(info->phase_now_cnt + info->phase_work_cnt, last);
        } else {
            if (info->phase_now_cnt >= last) return ROW_DONE;
            info->phase_now_cnt += info->phase_work_cnt;
        }
    }
}

// ---- download reading ----

void close_register_read(PLC_REGISTER_CTRL_INFO* info) {
    if (info->pcfd >= 0) close_sd_file(info->pcfd, 0);
    info->pcfd = -1;
}

// One line without its newline into out (at most max characters): 1 a
// line, 0 end of the file, -1 a read failure, -2 a line longer than max.
int read_register_line(int fd, char* out, size_t max, size_t* len) {
    RegisterReader& rd = register_reader;
    size_t n = 0;
    bool any = false;
    for (;;) {
        if (rd.pos == rd.len) {
            ssize_t r = board_card_read(fd, rd.chunk, sizeof rd.chunk);
            if (r < 0) {
                set_sd_error_code(SD_ERR_READ);
                return -1;
            }
            if (r == 0) break;
            rd.pos = 0;
            rd.len = static_cast<size_t>(r);
        }
        char c = rd.chunk[rd.pos++];
        any = true;
        if (c == '\n') break;
        if (n == max) return -2;
        out[n++] = c;
    }
    *len = n;
    return any ? 1 : 0;
}

bool digits_at(const char* s, int pos, int n) {
    for (int i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

int number_at(const char* s, int pos, int n) {
    int v = 0;
    for (int i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// The next line to send into buf: 1 (count set), 0 end of the file, -1 a
// refused line (its number is printed) or a read failure.
void refuse_register_line(int line_no) {
    put_message("register file line refused  func = [%s] Line = [%d] line = [%d]", "data_get", __LINE__, line_no);
    set_sd_error_code(SD_ERR_READ);
}

int data_get(PLC_REGISTER_CTRL_INFO* info, char* buf, uint16_t* count) {
    // The previous line ended with '&': this one continues its write.
    const bool continues = info->multiple_frame != FALSE;
    for (;;) {
        std::memset(buf, 0, PLC_REGISTER_BUF_BYTES);
        size_t len = 0;
        int r = read_register_line(info->pcfd, buf, PLC_REGISTER_BUF_BYTES - 1, &len);
        if (r == 0 && continues) {
            // The file ends inside a continued write: the PLC never gets
            // the rest of it, so the download must not report success.
            refuse_register_line(register_reader.line_no + 1);
            return -1;
        }
        if (r == 0) return 0;
        if (r == -1) return -1;
        int line_no = ++register_reader.line_no;
        // Fields of fixed width; anything else would send a wrong range
        // or the characters of another line.
        if (r == -2 || len < static_cast<size_t>(REGISTER_LINE_HEAD) || buf[2] != ',' || buf[8] != ',' ||
            buf[14] != ',' || !digits_at(buf, 0, 2) || !digits_at(buf, 3, 5) || !digits_at(buf, 9, 5)) {
            refuse_register_line(line_no);
            return -1;
        }
        int row = number_at(buf, 0, 2);
        // A continuation carries the three fields of the line it continues.
        if (continues && (row != info->phase || number_at(buf, 3, 5) != info->phase_now_cnt ||
                          number_at(buf, 9, 5) != info->phase_end_cnt)) {
            refuse_register_line(line_no);
            return -1;
        }
        if (row >= REGISTER_TBL_ROWS || register_tbl[row].download_target == FALSE) continue;
        info->phase_condition = continues ? PLC_DATA_MIDDLE : PLC_DATA_FIRST;
        info->phase = row;
        info->phase_signage[0] = register_tbl[row].phase_signage[0];
        info->phase_signage[1] = '\0';
        info->phase_now_cnt = number_at(buf, 3, 5);
        info->phase_end_cnt = number_at(buf, 9, 5);
        char* amp = std::strchr(buf + REGISTER_LINE_HEAD, '&');
        if (amp != nullptr) {
            *amp = '\0';
            len = static_cast<size_t>(amp - buf);
        }
        info->multiple_frame = amp != nullptr ? TRUE : FALSE;
        size_t data = len - REGISTER_LINE_HEAD;
        std::memmove(buf, buf + REGISTER_LINE_HEAD, data);
        buf[data] = '\0';
        *count = static_cast<uint16_t>(data);
        return 1;
    }
}

}  // namespace

STATUS init_upload_register() {
    if (init_sd_plc_common_modules() != OK || init_sd_plc_upload_register_ctrl() != OK ||
        init_sd_plc_com_modules() != OK || init_sd_plc_file_write() != OK || init_sd_register_write() != OK) {
        return -1;
    }
    return 0;
}

STATUS init_download_register() {
    if (init_sd_plc_common_modules() != OK || init_sd_plc_download_register_ctrl() != OK ||
        init_sd_plc_com_modules() != OK || init_sd_plc_file_read() != OK) {
        return -1;
    }
    return init_sd_register_analysis();
}

STATUS init_sd_plc_upload_register_ctrl() {
    plc_register_buf = static_cast<char*>(sd_plc_mem_alloc(PLC_REGISTER_BUF_BYTES));
    if (plc_register_buf == nullptr) return NG;
    upload_register_ctrl_info = &register_ctrl_records[0];
    std::memset(plc_register_buf, 0, PLC_REGISTER_BUF_BYTES);
    reset_register_ctrl(upload_register_ctrl_info, 0);
    return OK;
}

STATUS init_sd_plc_download_register_ctrl() {
    plc_register_buf = static_cast<char*>(sd_plc_mem_alloc(PLC_REGISTER_BUF_BYTES));
    if (plc_register_buf == nullptr) return NG;
    download_register_ctrl_info = &register_ctrl_records[1];
    std::memset(plc_register_buf, 0, PLC_REGISTER_BUF_BYTES);
    reset_register_ctrl(download_register_ctrl_info, 1);
    prev_phase = 1;
    return OK;
}

int get_upload_register_cnt() { return REGISTER_TBL_ROWS; }

int get_download_register_cnt() {
    int n = 0;
    for (const auto& row : register_tbl) n += row.download_target != FALSE ? 1 : 0;
    return n + 1;
}

int upload_register() {
    PLC_REGISTER_CTRL_INFO* info = upload_register_ctrl_info;
    if (info == nullptr) return -1;
    if (info->phase >= REGISTER_END_PHASE) {
        if (info->pcfd >= 0 && close_sd_file(info->pcfd, SD_ERR_WRITE) != 0) {
            put_message("close_sd_file_write NG  func = [%s] Line = [%d] ", "upload_register_to_phase",
                        LINE_UPLOAD_CLOSE);
        }
        info->pcfd = -1;
        dec_sd_file_datanum();
        return 0;
    }
    int r = upload_register_row(info);
    if (r == ROW_DONE) {
        dec_sd_file_datanum();
        load_register_row(info, info->phase + 1);
        return 1;
    }
    return r == ROW_FAILED ? -1 : 0;
}

int download_register() {
    PLC_REGISTER_CTRL_INFO* info = download_register_ctrl_info;
    if (info == nullptr) return -1;
    if (info->pcfd < 0) {
        // The end of the file was met before: only the count runs down.
        dec_sd_file_datanum();
        return 0;
    }
    uint16_t count = 0;
    int g = data_get(info, plc_register_buf, &count);
    if (g < 0) {
        close_register_read(info);
        return -1;
    }
    if (g == 0) {
        dec_sd_file_datanum();
        close_register_read(info);
        return 0;
    }
    uint8_t r = Send_SD_RegisterData(info, plc_register_buf, &count);
    if (r != SD_PLC_OK) {
        store_register_plc_error(r);
        close_register_read(info);
        return -1;
    }
    if (info->phase != prev_phase) {
        dec_sd_file_datanum();
        prev_phase = info->phase;
        return 1;
    }
    return 0;
}

STATUS init_sd_register_analysis() {
    PLC_REGISTER_CTRL_INFO* info = download_register_ctrl_info;
    if (info == nullptr) return -1;
    const char* target = get_sd_target_filename();
    if (!is_plain_name(target)) return -1;
    char name[SD_PATH_MAX];
    std::snprintf(name, sizeof name, "%s%s", target, get_reg_ext());
    if (is_bak_register_file(name) == TRUE) return -1;
    PCFD fd = -1;
    if (open_sd_file_read(name, &fd) != 0) return -1;
    info->pcfd = fd;
    register_reader.pos = 0;
    register_reader.len = 0;
    register_reader.line_no = 0;
    // The type line is read and passed over: a file saved from a PLC of
    // another type is written as it is.
    size_t len = 0;
    if (read_register_line(fd, plc_register_buf, PLC_REGISTER_BUF_BYTES - 1, &len) != 1) {
        close_register_read(info);
        return -1;
    }
    register_reader.line_no = 1;
    return 0;
}

STATUS remove_register_files(const char* name) {
    if (!is_plain_name(name)) return NG;
    char path[SD_PATH_MAX];
    std::snprintf(path, sizeof path, "%s%s", name, get_reg_ext());
    return delete_file(path) == 0 ? OK : NG;
}

STATUS set_plc_register_write_target(const char* name) {
    if (!is_plain_name(name)) return NG;
    std::snprintf(register_target, sizeof register_target, "%.*s%s", static_cast<int>(PLC_NAME_MAX), name,
                  get_reg_ext());
    return OK;
}

const char* get_plc_register_write_target() { return register_target; }

STATUS cancel_sd_plc_register_write() {
    STATUS st = OK;
    PLC_REGISTER_CTRL_INFO* info = upload_register_ctrl_info;
    if (info != nullptr && info->pcfd >= 0) {
        if (close_sd_file(info->pcfd, SD_ERR_WRITE) != 0) st = NG;
        info->pcfd = -1;
    }
    if (register_target[0] != '\0' && is_exist_sd_file(register_target) == TRUE &&
        delete_file(register_target) != 0 && st == OK) {
        st = NG;
    }
    // The register file the upload replaced goes back under its name, even
    // when the delete above failed.
    if (get_is_over_write() == TRUE && restore_rename_register_files() != OK && st == OK) st = NG;
    return st;
}

PLC_REGISTER_CTRL_INFO* get_upload_register_ctrl_info() { return upload_register_ctrl_info; }
PLC_REGISTER_CTRL_INFO* get_download_register_ctrl_info() { return download_register_ctrl_info; }
