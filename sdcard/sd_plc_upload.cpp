// The PLC program upload's step count and phase machine.
#include "sdcard/sd_plc_upload.h"

#include <array>
#include <cstring>
#include <vector>

#include "sdcard/sd_copy.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_comment.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_file_write.h"
#include "sdcard/sd_plc_genemem.h"
#include "sdcard/sd_plc_zbfile.h"
#include "sysscreens/set_screen.h"

// A decoded answer never outgrows the receive buffer.
static_assert(SD_PLC_BLOCK_MAX <= static_cast<int>(UPLOAD_RECV_BYTES));
static_assert(SD_PLC_UPLOAD_SIZES == ZB_UPLOAD_SIZES);

namespace {

PLC_UPLOAD_CTRL_INFO* upload_ctrl_info = nullptr;
uint8_t* plc_recv_data_upload = nullptr;

// First PLC word of each ZOR part.
constexpr std::array<uint32_t, 3> zor_first_word = {0, 100, 300};
// Type code and extension of the PLC whose second program area is counted.
constexpr uint8_t SECOND_AREA_TYPE = 0x60;
constexpr uint16_t SECOND_AREA_EXTENSION = 1;
// Bytes of a ZB7 PLC's project header, read before its data parts.
constexpr int32_t PROJECT_HEAD_BYTES = PROJECT_HEADER_SIZE;

bool zb7_plc() {
    const uint8_t type = GetPLCType();
    return type == 0xB0 || type == 0xB1;
}

// The comment types an upload reads: the project comments of a ZB7 PLC;
// otherwise the ".kpx" comments, and the ".cmt" ones as well when the
// upload goes to the panel's backup folder.
std::vector<uint8_t> comment_types() {
    if (zb7_plc()) return {KPX_TYPE_PROJECT};
    if (get_backup_location() == 1) return {KPX_TYPE_KPX, KPX_TYPE_CMT};
    return {KPX_TYPE_KPX};
}

// Answers of a read of s bytes whose first answer carries f bytes and
// every later one n.
int64_t blocks(int64_t s, int64_t f, int64_t n) {
    if (s <= f) return 1;
    if (n <= 0) return UPLOAD_CNT_ERROR;
    return 1 + (s - f + n - 1) / n;
}

// A request that failed: the PLC's error code (the request's result when
// the PLC gave none, as after a wrong block check) into SD error class 8.
void store_request_error(int result) {
    set_sd_error_code(static_cast<uint16_t>(sd_plc_errorcode != 0 ? sd_plc_errorcode : result));
}

int32_t zor_size(int part) {
    const PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    switch (part) {
    case 1: return c.size_zor_config_common;
    case 2: return c.size_zor_config_axis_setting;
    case 3: return c.size_zor_config_pos_datatable;
    default: return 0;
    }
}

uint16_t notice_of(GENEMEM_STATE state) {
    if (zb7_plc()) return UP_MES_OK;
    switch (state) {
    case GENEMEM_NO_DATA: return UP_MES_NO_DATA;
    case GENEMEM_NO_MEM: return UP_MES_NO_MEM;
    case GENEMEM_INCORRECT: return UP_MES_INCORRECT;
    default: return UP_MES_OK;
    }
}

uint16_t count_failed(int result) {
    store_request_error(result);
    return UPLOAD_CNT_ERROR;
}

// The first ZOR phase from `from` on whose part has bytes, with rest_prog
// set to them; UP_PHASE_COMMENT0 when none has.
int next_zor_phase(int from) {
    PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    for (int p = from; p < UP_PHASE_COMMENT0; ++p) {
        const int32_t size = zor_size(p - UP_PHASE_ZOR1 + 1);
        if (size > 0) {
            c.rest_prog = size;
            return p;
        }
    }
    return UP_PHASE_COMMENT0;
}

void move_phase() {
    PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    if (c.phase == UP_PHASE_PROGRAM) {
        if (is_plc_have_second_prog_area() != FALSE) {
            c.prog_num = 2;
            c.rest_prog = c.size_rom2;
            c.phase = UP_PHASE_PROGRAM2;
            return;
        }
        const int z = next_zor_phase(UP_PHASE_ZOR1);
        if (z < UP_PHASE_COMMENT0) {
            c.phase = z;
        } else if (zb7_plc() && c.rest_comment[KPX_TYPE_PROJECT] > 0) {
            c.phase = UP_PHASE_COMMENT1;
        } else if (c.rest_comment[KPX_TYPE_KPX] > 0) {
            c.phase = UP_PHASE_COMMENT0;
        } else if (c.rest_comment[KPX_TYPE_CMT] > 0) {
            c.phase = UP_PHASE_COMMENT1;
        }
        // Nothing after the program: the phase stays and the count is
        // used up with this step.
        return;
    }
    int p = c.phase + 1;
    if (p <= UP_PHASE_ZOR1 + 2) {
        p = next_zor_phase(p);
        if (p < UP_PHASE_COMMENT0) {
            c.phase = p;
            return;
        }
    }
    if (zb7_plc()) {
        if (p == UP_PHASE_COMMENT1 && c.rest_comment[KPX_TYPE_PROJECT] <= 0) p = UP_PHASE_END;
    } else {
        if (p == UP_PHASE_COMMENT0 && c.rest_comment[KPX_TYPE_KPX] <= 0) p = UP_PHASE_COMMENT1;
        if (p == UP_PHASE_COMMENT1 && c.rest_comment[KPX_TYPE_CMT] <= 0) p = UP_PHASE_END;
    }
    c.phase = p > UP_PHASE_END ? UP_PHASE_END : p;
}

// One portion of a program or ZOR read handed to the writer; final reads
// the rest of the read sequence in the same call.
template <typename Request>
int read_rom_portions(BOOL final, Request request) {
    PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    for (;;) {
        uint16_t size = 0;
        const int r = request(&size);
        if (r != 0) {
            store_request_error(r);
            return PLC_FILE_ERROR;
        }
        c.rest_prog -= size;
        const int w = write_rom_file(plc_recv_data_upload, size, c.rest_prog <= 0 ? TRUE : FALSE);
        if (w == PLC_FILE_ERROR) return PLC_FILE_ERROR;
        if (w == PLC_FILE_CONTINUE) c.condition = PLC_DATA_MIDDLE;
        if (final == FALSE || c.rest_prog <= 0) return w;
    }
}

// The project comments' file, "COMMENT.ZB0H" in the project folder, with
// the general-memory table laid over all of their bytes at its start.
STATUS open_project_comments() {
    const PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    if (chdir_sd(get_plc_write_target_zb()) != OK) return NG;
    if (open_plc_file_write(get_pro_comment_ext(KPX_TYPE_PROJECT)) != OK) {
        chdir_sd(get_strplcfolder());
        return NG;
    }
    if (chdir_sd(get_strplcfolder()) != OK) return NG;
    // The file's table is built in the working copy of the PLC's table;
    // the blocks still to read are found through the PLC's own table, so
    // that copy is put back afterwards.
    uint8_t* table = get_genemem_info_area();
    std::array<uint8_t, GENEMEM_TBL_SIZE> plc_table{};
    std::memcpy(plc_table.data(), table, plc_table.size());
    const STATUS w = write_genemem_info(static_cast<uint32_t>(c.rest_comment[KPX_TYPE_PROJECT]));
    std::memcpy(table, plc_table.data(), plc_table.size());
    return w;
}

}  // namespace

STATUS init_sd_plc_upload_ctrl() {
    plc_recv_data_upload = static_cast<uint8_t*>(sd_plc_mem_alloc(UPLOAD_RECV_BYTES));
    upload_ctrl_info = static_cast<PLC_UPLOAD_CTRL_INFO*>(sd_plc_mem_alloc_record(sizeof(PLC_UPLOAD_CTRL_INFO)));
    if (plc_recv_data_upload == nullptr || upload_ctrl_info == nullptr) {
        upload_ctrl_info = nullptr;
        return NG;
    }
    *upload_ctrl_info = PLC_UPLOAD_CTRL_INFO{};
    upload_ctrl_info->phase = UP_PHASE_PROGRAM;
    upload_ctrl_info->prog_num = 1;
    upload_ctrl_info->cur_block = 0;
    upload_ctrl_info->condition = PLC_DATA_FIRST;
    upload_ctrl_info->up_mes = UP_MES_NONE;
    return OK;
}

const PLC_UPLOAD_CTRL_INFO* get_plc_upload_ctrl_info() { return upload_ctrl_info; }

uint16_t get_upload_cnt() {
    if (upload_ctrl_info == nullptr) return UPLOAD_CNT_ERROR;
    PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    GENEMEM_STATE state = GENEMEM_OK;
    int r = GetGeneMemStatus(&state);
    if (r != 0) return count_failed(r);
    c.up_mes = notice_of(state);

    const bool zb7 = zb7_plc();
    uint32_t* sizes = get_zb_file_rom_size_addr();
    std::array<uint8_t, PROJECT_HEADER_SIZE> head{};
    r = zb7 ? GetProjectHeader(head.data()) : GetROMFileSize(sizes);
    if (r != 0) return count_failed(r);

    const std::vector<uint8_t> types = comment_types();
    std::array<int, 3> block_num{};
    for (uint8_t t : types) {
        if (state == GENEMEM_OK) {
            r = GetKPXFileSize(t, get_kpx_file_size_addr(t), &block_num[t]);
            if (r != 0) return count_failed(r);
            // The table holds at most GENEMEM_BLOCKS blocks.
            if (block_num[t] < 0 || block_num[t] > GENEMEM_BLOCKS) block_num[t] = 0;
        }
        set_kpx_block_num_upload(t, static_cast<uint16_t>(block_num[t]));
    }

    uint16_t prog_answer[2] = {0, 0}, zor_answer[2] = {0, 0}, kpx_answer[2] = {0, 0};
    if ((r = GetZBRecvOneSize(prog_answer)) != 0 || (r = GetZorConfigRecvOneSize(zor_answer)) != 0 ||
        (r = GetKPXRecvOneSize(kpx_answer)) != 0) {
        return count_failed(r);
    }

    int m = 1;
    if (zb7) {
        PROJECT_HEADER h{};
        decode_project_header(head.data(), &h);
        // The header comes from the PLC: only its table's entries count.
        const int num = h.num < PROJECT_DATA_INFO_MAX ? h.num : PROJECT_DATA_INFO_MAX;
        int64_t total = PROJECT_HEAD_BYTES;
        for (int k = 0; k < num; ++k) total += 2 * int64_t{h.project_data_info[k].size};
        if (total > INT32_MAX) return UPLOAD_CNT_ERROR;
        c.total_prog = c.size_rom1 = static_cast<int32_t>(total);
        c.size_rom2 = 0;
        c.size_zor_config_common = c.size_zor_config_axis_setting = c.size_zor_config_pos_datatable = 0;
        sizes[2] = static_cast<uint32_t>(c.size_rom1);
    } else {
        const uint8_t type = GetPLCType();
        if (type == SECOND_AREA_TYPE &&
            (get_extension_plc_type(type, GetPLCTotalProg()) & 0xFF) == SECOND_AREA_EXTENSION) {
            m = 2;
        }
        c.size_rom1 = static_cast<int32_t>(sizes[0] + sizes[1] + sizes[2] + sizes[4] + sizes[5]);
        c.size_rom2 = static_cast<int32_t>(sizes[0] + sizes[1] + sizes[3] + sizes[4] + sizes[5]);
        c.size_zor_config_common = static_cast<int32_t>(sizes[6]);
        c.size_zor_config_axis_setting = static_cast<int32_t>(sizes[7]);
        c.size_zor_config_pos_datatable = static_cast<int32_t>(sizes[8]);
    }

    c.rest_prog = c.size_rom1;
    for (uint8_t t : types) {
        const uint32_t* block_size = get_kpx_file_size_addr(t);
        int64_t sum = 0;
        for (int i = 0; i < block_num[t]; ++i) sum += block_size[i];
        c.total_comment[t] = c.rest_comment[t] = static_cast<int32_t>(sum);
    }

    int64_t count = blocks(c.size_rom1, prog_answer[0], prog_answer[1]);
    if (!zb7) {
        if (m == 2) count += blocks(c.size_rom2, prog_answer[0], prog_answer[1]);
        for (int part = 1; part <= 3; ++part) {
            if (zor_size(part) > 0) count += blocks(zor_size(part), zor_answer[0], zor_answer[1]);
        }
    }
    for (uint8_t t : types) {
        const uint32_t* block_size = get_kpx_file_size_addr(t);
        for (int i = 0; i < block_num[t]; ++i) count += blocks(block_size[i], kpx_answer[0], kpx_answer[1]);
    }
    if (count >= UPLOAD_CNT_ERROR) return UPLOAD_CNT_ERROR;

    set_sd_file_datanum(static_cast<uint16_t>(count));
    if (prepare_sd_plc_write() != OK) return UPLOAD_CNT_ERROR;
    return static_cast<uint16_t>(count);
}

int upload_plc_program(BOOL final) {
    PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    const bool zb7 = zb7_plc();
    return read_rom_portions(final, [&](uint16_t* size) {
        return zb7 ? GetProjectDataPortion(c.condition, plc_recv_data_upload, size)
                   : GetZBFilePortion(c.condition, c.prog_num, plc_recv_data_upload, size);
    });
}

int upload_plc_zor_config(BOOL final, int part) {
    if (part < 1 || part > 3) return PLC_FILE_ERROR;
    const PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    const uint32_t first = zor_first_word[part - 1];
    const uint32_t last = static_cast<uint32_t>(zor_size(part) / 2) + first - 1;
    return read_rom_portions(final, [&](uint16_t* size) {
        return GetZorConfigPortion(c.condition, first, last, plc_recv_data_upload, size);
    });
}

int upload_plc_comment(uint8_t type, BOOL final) {
    if (type >= KPX_TYPE_COUNT) return PLC_FILE_ERROR;
    PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    int result = PLC_FILE_CONTINUE;
    for (;;) {
        uint16_t size = 0;
        const int r = GetKPXFilePortion(type, c.condition, c.cur_block, plc_recv_data_upload, &size);
        if (r != 0) {
            store_request_error(r);
            return PLC_FILE_ERROR;
        }
        if (type == KPX_TYPE_PROJECT && c.rest_comment[type] == c.total_comment[type] && c.cur_block == 0) {
            if (open_project_comments() != OK) return PLC_FILE_ERROR;
        }
        const int w = write_comment_file_kpx(type, c.cur_block, plc_recv_data_upload, size);
        if (w == PLC_FILE_CONTINUE) {
            c.condition = PLC_DATA_MIDDLE;
        } else if (w == PLC_FILE_COMPLETE) {
            // Each general-memory block is a read sequence of its own.
            c.condition = PLC_DATA_FIRST;
            ++c.cur_block;
            if (c.cur_block >= get_kpx_block_num_upload(type)) {
                c.cur_block = 0;
                result = PLC_FILE_COMPLETE;
            }
        } else {
            return PLC_FILE_ERROR;
        }
        c.rest_comment[type] -= size;
        if (final == FALSE || c.rest_comment[type] < 1) return result;
    }
}

STATUS upload_plc() {
    if (upload_ctrl_info == nullptr) return -1;
    PLC_UPLOAD_CTRL_INFO& c = *upload_ctrl_info;
    const BOOL final = get_sd_file_datanum() == 1 ? TRUE : FALSE;
    int r = PLC_FILE_CONTINUE;
    switch (c.phase) {
    case UP_PHASE_PROGRAM:
    case UP_PHASE_PROGRAM2: r = upload_plc_program(final); break;
    case UP_PHASE_ZOR1:
    case UP_PHASE_ZOR1 + 1:
    case UP_PHASE_ZOR1 + 2: r = upload_plc_zor_config(final, c.phase - UP_PHASE_ZOR1 + 1); break;
    case UP_PHASE_COMMENT0: r = upload_plc_comment(KPX_TYPE_KPX, final); break;
    case UP_PHASE_COMMENT1: r = upload_plc_comment(zb7_plc() ? KPX_TYPE_PROJECT : KPX_TYPE_CMT, final); break;
    default: break;
    }
    dec_sd_file_datanum();
    if (r == PLC_FILE_ERROR) return -1;
    if (r == PLC_FILE_COMPLETE) {
        c.condition = PLC_DATA_FIRST;
        move_phase();
    }
    // The count can run out while the program file still waits for data
    // (a PLC with a second program area that the count leaves out): ending
    // there as a success would leave the file unfinished and let the copy
    // screen delete the backup of the program it replaced. Fail the step so
    // the upload is undone and the backup restored.
    if (get_sd_file_datanum() == 0 && is_plc_file_opened() == TRUE) {
        set_sd_error_code(SD_ERR_WRITE);
        return -1;
    }
    return 0;
}

WORD get_comment_upload_mes() { return upload_ctrl_info != nullptr ? upload_ctrl_info->up_mes : UP_MES_NONE; }
