// The PLC download phase machine.
#include "sdcard/sd_plc_download.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kernel/endian.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_list.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_backup.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_comment.h"
#include "sdcard/sd_plc_file.h"
#include "sdcard/sd_plc_file_write.h"
#include "sdcard/sd_plc_genemem.h"
#include "sdcard/sd_plc_upload.h"
#include "sysscreens/set_screen.h"

namespace {

// Runs a PLC download as a series of steps, one block per call, around the shared record
// plc_dl_ctrl_info. init_sd_plc_dl_ctrl allocates the record and picks the starting phase;
// get_download_cnt then fixes the block size, counts the steps and fills download_cnt, on which
// the comment phases depend, so it has to run before the first download_plc. A step fetches a
// portion from the file layer, marks its position and sends it. When a part reports
// PLC_FILE_COMPLETE, move_phase chooses the next one; an error leaves the phase where it is.
PLC_DL_CTRL_INFO* plc_dl_ctrl_info = nullptr;

constexpr std::array<uint8_t, 5> small_block_types = {0x40, 0x41, 0x42, 0x45, 0x72};
// First word of each ZOR area in the PLC.
constexpr std::array<uint32_t, 3> zor_first_word = {0, 100, 300};

bool project() { return is_project_source() != FALSE; }

// The comment types a download considers.
std::vector<uint8_t> comment_types() {
    if (project()) return {KPX_TYPE_PROJECT};
    if (get_backup_location() == 1) return {KPX_TYPE_KPX, KPX_TYPE_CMT};
    return {KPX_TYPE_KPX};
}

// Rounds up, so a part-filled last block still costs a step: 5000 bytes in blocks of 2048 give
// 7047 / 2048 = 3. Zero and negative sizes give no step.
int32_t blocks_of(int32_t bytes, int32_t block) { return bytes > 0 ? (bytes + block - 1) / block : 0; }

// A send that failed: the PLC's error code (or the request's result when
// the PLC gave none) into SD error class 8.
PLC_FILE_RESULT send_failed(int result) {
    set_sd_error_code(static_cast<uint16_t>(sd_plc_errorcode != 0 ? sd_plc_errorcode : result));
    return PLC_FILE_ERROR;
}

int32_t zor_area_size(int index) {
    const ZB_DATA_INFO* z = get_zb_data_info();
    return z != nullptr ? z->zor_config.area_size[index] : 0;
}

// The phase after `from` that has something to send (7 when none).
int next_phase(int from) {
    PLC_DL_CTRL_INFO& c = *plc_dl_ctrl_info;
    // Starting at 2 keeps p - 2 a valid area index: phases 2 to 4 stand for ZOR areas 0 to 2, 5
    // for the KPX comments and 6 for the CMT comments.
    for (int p = std::max(from + 1, 2); p < DL_PHASE_END; ++p) {
        if (p <= 4) {
            if (zor_area_size(p - 2) > 0) {
                init_sd_plc_analysis_zb_phase_zor_config();
                return p;
            }
        } else if (p == 5) {
            if (c.download_cnt[KPX_TYPE_KPX] != 0) return p;
        } else if (c.download_cnt[KPX_TYPE_CMT] != 0) {
            return p;
        }
    }
    return DL_PHASE_END;
}

// Passes over general-memory blocks of no length (a table may hold one
// between two free slots): no step was counted for them, nothing is sent.
void skip_empty_blocks(uint8_t type) {
    PLC_DL_CTRL_INFO& c = *plc_dl_ctrl_info;
    // The count is tested first, so the index stops at the end of the counted blocks. Both move
    // together, which keeps download_cnt equal to the blocks still ahead.
    while (c.download_cnt[type] > 0 && get_genemem_div_size(type, c.current_block_index) <= 0) {
        --c.download_cnt[type];
        ++c.current_block_index;
    }
}

// The last block of a comment type is written: the table marked written.
PLC_FILE_RESULT finish_comments() {
    // The next comment type numbers its blocks from 0 again.
    plc_dl_ctrl_info->current_block_index = 0;
    const int w = SetGenememWriteEnd();
    if (w != 0) return send_failed(w);
    return PLC_FILE_COMPLETE;
}

// Called after a part is complete. A project runs 6, 0, 7: comments first, image last. Other
// downloads run 0, then 1 if there is a second program, then those phases from 2 to 6 that have
// data.
void move_phase() {
    PLC_DL_CTRL_INFO& c = *plc_dl_ctrl_info;
    if (project()) {
        if (c.download_phase == 6 && c.download_cnt[KPX_TYPE_PROJECT] == 0) {
            c.download_phase = 0;
        } else if (c.download_phase == 0) {
            c.download_phase = DL_PHASE_END;
        }
        return;
    }
    if (c.download_phase == 0) {
        const ZB_DATA_INFO* z = get_zb_data_info();
        if (z != nullptr && z->is_SecondProgPlc != FALSE) {
            // Phase 1 uses the same sender as phase 0, so the analysis is restarted and pointed at
            // program 1 before the phase changes.
            init_sd_plc_analysis_zb_phase();
            set_sd_plc_program_num(1);
            c.download_phase = 1;
            return;
        }
        const int n = next_phase(1);
        // Nothing after the program: the count is used up.
        if (n != DL_PHASE_END) c.download_phase = n;
        return;
    }
    c.download_phase = next_phase(c.download_phase);
}

}  // namespace

STATUS init_download_modules() {
    // The common modules come first because the later calls take their records and buffers from
    // the work memory. The first failure ends the chain.
    if (init_sd_plc_common_modules() != OK || init_sd_plc_dl_ctrl() != OK || init_sd_plc_com_modules() != OK ||
        init_sd_plc_file_read() != OK) {
        return -1;
    }
    return init_sd_plc_analysis();
}

STATUS init_upload_modules() {
    if (init_sd_plc_common_modules() != OK || init_sd_plc_upload_ctrl() != OK || init_sd_plc_com_modules() != OK ||
        init_sd_plc_file_write() != OK || init_sd_plc_write() != OK) {
        return NG;
    }
    return OK;
}

STATUS init_sd_plc_dl_ctrl() {
    plc_dl_ctrl_info = static_cast<PLC_DL_CTRL_INFO*>(sd_plc_mem_alloc_record(sizeof(PLC_DL_CTRL_INFO)));
    if (plc_dl_ctrl_info == nullptr) return NG;
    *plc_dl_ctrl_info = PLC_DL_CTRL_INFO{};
    plc_dl_ctrl_info->download_phase = get_sd_target_filetype() == PLC_LIST_KIND_PROJECT ? 6 : 0;
    plc_dl_ctrl_info->is_first_download_plc = TRUE;
    return OK;
}

const PLC_DL_CTRL_INFO* get_plc_dl_ctrl_info() { return plc_dl_ctrl_info; }

// To affect the download this has to come before get_download_cnt, which reads the flag and leaves
// the comment blocks out of the count and so out of the phases.
void set_genemem_full() {
    if (plc_dl_ctrl_info != nullptr) plc_dl_ctrl_info->is_genemem_full = TRUE;
}

BOOL is_full_general_memory() { return plc_dl_ctrl_info != nullptr ? plc_dl_ctrl_info->is_genemem_full : FALSE; }

uint16_t get_download_cnt() {
    if (plc_dl_ctrl_info == nullptr) return DOWNLOAD_CNT_ERROR;
    int32_t program[2] = {0, 0}, zor[3] = {0, 0, 0}, comment[3] = {0, 0, 0};
    if (get_plc_send_size(program, zor, comment) != OK) return DOWNLOAD_CNT_ERROR;
    PLC_DL_CTRL_INFO& c = *plc_dl_ctrl_info;
    const std::vector<uint8_t> types = comment_types();
    int64_t comment_total = 0;
    for (uint8_t t : types) {
        if (comment[t] <= 0) continue;
        // The division has to be made before get_genemem_div_num and get_genemem_div_size are
        // asked about it further down.
        set_genemem_div_size(t);
        comment_total += comment[t];
    }
    const uint8_t plc = GetPLCType();
    int32_t block = DL_BLOCK_NORMAL;
    if (project()) {
        block = DL_BLOCK_PROJECT;
    } else if (std::find(small_block_types.begin(), small_block_types.end(), plc) != small_block_types.end()) {
        block = DL_BLOCK_SMALL;
    }
    set_size_one_rom_block(block);
    // Parts are rounded up separately because a block does not span two of them: programs of 3000
    // and 1000 bytes at 2048 take 2 + 1 = 3 steps, although 4000 bytes would fit in 2.
    int64_t count = blocks_of(program[0], block) + blocks_of(program[1], block);
    for (int32_t z : zor) count += blocks_of(z, block);
    std::fill(std::begin(c.download_cnt), std::end(c.download_cnt), 0);
    const bool genemem = IsHaveGeneMem() != FALSE;
    for (uint8_t t : types) {
        if (comment[t] <= 0 || !genemem || c.is_genemem_full != FALSE) continue;
        const uint16_t n = get_genemem_div_num(t);
        for (int i = 0; i < n; ++i) count += blocks_of(get_genemem_div_size(t, i), block);
        c.download_cnt[t] = static_cast<uint8_t>(n);
    }
    // With no comments in the source the PLC's table is still reset, as one step charged to the
    // first comment type. Comments left out because the memory is full do not lead here, since
    // comment_total is then above 0.
    if (comment_total == 0 && genemem) {
        c.is_genemem_init = TRUE;
        ++count;
        c.download_cnt[types.front()] = 1;
    } else {
        c.is_genemem_init = FALSE;
    }
    // The 64-bit sum cannot wrap before this test. 0xFFFF is the error value, so 65534 is the
    // largest count that passes.
    if (count >= DOWNLOAD_CNT_ERROR) return DOWNLOAD_CNT_ERROR;
    set_sd_file_datanum(static_cast<uint16_t>(count));
    return static_cast<uint16_t>(count);
}

PROG_AREA get_prog_area_num() {
    const ZB_DATA_INFO* z = get_zb_data_info();
    const uint8_t code = z != nullptr ? z->header.plc_info.zb_code : 0;
    if (code != 0x60 && code != 0x62) return PROG_AREA_NORM;
    return plc_dl_ctrl_info->download_phase == 1 ? PROG_AREA_2 : PROG_AREA_1;
}

// Portions with the results CONTINUE, CONTINUE, COMPLETE get 1, 2 and 4; a lone COMPLETE gets 1 |
// 4 = 5, PLC_DATA_SINGLE. The first-portion flag changes here, before the send, so this must be
// called once per portion.
int set_download_plc_condition(PLC_FILE_RESULT result, CONDITION* condition) {
    if (result == PLC_FILE_ERROR) return -1;
    PLC_DL_CTRL_INFO& c = *plc_dl_ctrl_info;
    CONDITION cond = 0;
    if (c.is_first_download_plc != FALSE) {
        c.is_first_download_plc = FALSE;
        cond = PLC_DATA_FIRST;
    } else if (result == PLC_FILE_CONTINUE) {
        cond = PLC_DATA_MIDDLE;
    }
    if (result == PLC_FILE_COMPLETE) {
        cond = static_cast<CONDITION>(cond | PLC_DATA_TAIL);
        c.is_first_download_plc = TRUE;
    }
    *condition = cond;
    return 0;
}

PLC_FILE_RESULT download_plc_program(PROG_AREA area) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const PLC_FILE_RESULT r = create_rom_file(&data, &size);
    CONDITION cond = 0;
    if (set_download_plc_condition(r, &cond) != 0) return PLC_FILE_ERROR;
    const int sent = project() ? DldPLCProjectPortion(cond, data, size) : DldPLCROMPortion(cond, data, size, area);
    if (sent != 0) return send_failed(sent);
    return r;
}

PLC_FILE_RESULT download_plc_zor_config(int data_type) {
    if (data_type < 1 || data_type > 3) return PLC_FILE_ERROR;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const PLC_FILE_RESULT r = create_zor_config(data_type, &data, &size);
    CONDITION cond = 0;
    if (set_download_plc_condition(r, &cond) != 0) return PLC_FILE_ERROR;
    // The file keeps each word low byte first.
    const uint32_t count = size / 2 + size % 2;
    std::vector<uint16_t> words(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        words[i] = 2 * i + 1 < size ? get_le16(data + 2 * i) : data[2 * i];
    }
    const int t = data_type - 1;
    // The range is that of the whole area, the same for each of its portions, in words and
    // inclusive: data type 2 with 400 bytes runs from 100 to 200 + 100 - 1 = 299.
    const uint32_t start = zor_first_word[t];
    const uint32_t end = static_cast<uint32_t>(zor_area_size(t) / 2) + start - 1;
    const int sent = DldZorConfigPortion(cond, words.data(), count, start, end);
    if (sent != 0) return send_failed(sent);
    return r;
}

PLC_FILE_RESULT download_plc_comment(uint8_t info_type) {
    if (info_type >= KPX_TYPE_COUNT) return PLC_FILE_ERROR;
    PLC_DL_CTRL_INFO& c = *plc_dl_ctrl_info;
    if (c.is_genemem_init != FALSE) {
        if (c.download_cnt[info_type] > 0) --c.download_cnt[info_type];
        init_genemem_info_area();
        // A table that did not reach the PLC would leave its old comments
        // listed: the download stops.
        const int w = SetGenememWriteEnd();
        if (w != 0) return send_failed(w);
        return PLC_FILE_COMPLETE;
    }
    skip_empty_blocks(info_type);
    if (c.download_cnt[info_type] == 0) return finish_comments();
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const PLC_FILE_RESULT r = create_comment_file(info_type, c.current_block_index, &data, &size);
    CONDITION cond = 0;
    if (set_download_plc_condition(r, &cond) != 0) return PLC_FILE_ERROR;
    const int sent = DldKPXFilePortion(info_type, cond, data, size, c.current_block_index);
    if (sent != 0) return send_failed(sent);
    // The block has more portions: index and count stay, so the next step asks for the same block.
    if (r == PLC_FILE_CONTINUE) return PLC_FILE_CONTINUE;
    // The block is complete, but with others left the step reports CONTINUE although r is
    // COMPLETE. Empty blocks at the end are passed here too, so the table is closed in the same
    // step as the last block sent.
    if (c.download_cnt[info_type] > 0) --c.download_cnt[info_type];
    ++c.current_block_index;
    skip_empty_blocks(info_type);
    if (c.download_cnt[info_type] > 0) return PLC_FILE_CONTINUE;
    return finish_comments();
}

STATUS download_plc() {
    if (plc_dl_ctrl_info == nullptr) return -1;
    PLC_DL_CTRL_INFO& c = *plc_dl_ctrl_info;
    // A project without comment blocks or table step has nothing to send
    // in its first phase: its first step is the project image.
    if (project() && c.download_phase == 6 && c.download_cnt[KPX_TYPE_PROJECT] == 0) c.download_phase = 0;
    PLC_FILE_RESULT r = PLC_FILE_ERROR;
    switch (c.download_phase) {
    case 0:
    case 1: r = download_plc_program(get_prog_area_num()); break;
    case 2:
    case 3:
    case 4: r = download_plc_zor_config(c.download_phase - 1); break;
    case 5: r = download_plc_comment(KPX_TYPE_KPX); break;
    case 6: r = download_plc_comment(project() ? KPX_TYPE_PROJECT : KPX_TYPE_CMT); break;
    default:
        // Steps left after the end: the count and the phases disagree; the
        // copy stops rather than wait for a step that never comes.
        return -1;
    }
    dec_sd_file_datanum();
    if (r == PLC_FILE_ERROR) return -1;
    if (r == PLC_FILE_COMPLETE) move_phase();
    return 0;
}
