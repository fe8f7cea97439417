// Comment files of a download.
#include "sdcard/sd_plc_comment.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sdcard/sd_drv.h"
#include "sdcard/sd_plc_api.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_file.h"

namespace {

// Null until init_sd_plc_analysis_kpx has taken the records from work memory; type_ok tests it, so
// earlier calls do nothing or return 0 or an error.
KPX_FILE_INFO* kpx_info = nullptr;
// Bytes of the file still to be read, counted down across its blocks; create_comment_file_kpx
// closes the file once none are left.
int32_t rest_kpx_size[KPX_TYPE_COUNT] = {};
int32_t rest_block_size_kpx[KPX_TYPE_COUNT] = {};
// 0 between blocks, 1 while one is being read.
int kpx_work_phase[KPX_TYPE_COUNT] = {};

bool type_ok(uint8_t type) { return kpx_info != nullptr && type < KPX_TYPE_COUNT; }

}  // namespace

STATUS init_sd_plc_analysis_kpx() {
    kpx_info = static_cast<KPX_FILE_INFO*>(sd_plc_mem_alloc_record(sizeof(KPX_FILE_INFO) * KPX_TYPE_COUNT));
    if (kpx_info == nullptr) return NG;
    for (uint8_t t = 0; t < KPX_TYPE_COUNT; ++t) {
        kpx_info[t] = KPX_FILE_INFO{};
        make_comment_filename(t, kpx_info[t].file_name, sizeof kpx_info[t].file_name);
        rest_kpx_size[t] = 0;
        rest_block_size_kpx[t] = 0;
        kpx_work_phase[t] = 0;
    }
    return OK;
}

// Has to run before the blocks are read, because it loads the count that tells when the file is
// finished. A project file of 600 bytes gives 88, one of 300 gives -212.
int32_t get_comment_size_kpx(uint8_t type) {
    if (!type_ok(type) || cd_plc_data() != OK) return 0;
    KPX_FILE_INFO& k = kpx_info[type];
    if (is_exist_sd_file(k.file_name) != TRUE) {
        k.kpx_total_size = 0;
    } else {
        const auto bytes = static_cast<int64_t>(get_sd_file_size(k.file_name));
        const int64_t send = type == KPX_TYPE_PROJECT ? bytes - KPX_PROJECT_TABLE_BYTES : bytes;
        k.kpx_total_size = static_cast<int32_t>(std::clamp<int64_t>(send, INT32_MIN, INT32_MAX));
    }
    rest_kpx_size[type] = k.kpx_total_size;
    return k.kpx_total_size;
}

void set_genemem_div_size(uint8_t type) {
    if (!type_ok(type)) return;
    uint32_t sizes[GENEMEM_BLOCKS] = {};
    int count = 0;
    GetKPXGenememInfo(type, sizes, &count);
    KPX_FILE_INFO& k = kpx_info[type];
    k.block_num = static_cast<uint16_t>(std::clamp(count, 0, GENEMEM_BLOCKS));
    // Slots past the count are zeroed, so no size of an earlier division stays behind.
    for (int i = 0; i < GENEMEM_BLOCKS; ++i) k.block_size[i] = i < k.block_num ? static_cast<int32_t>(sizes[i]) : 0;
}

uint16_t get_genemem_div_num(uint8_t type) { return type_ok(type) ? kpx_info[type].block_num : 0; }

int32_t get_genemem_div_size(uint8_t type, int index) {
    if (!type_ok(type) || index < 0 || index >= GENEMEM_BLOCKS) return 0;
    return kpx_info[type].block_size[index];
}

PLC_FILE_RESULT create_comment_file_kpx(uint8_t type, int index, uint8_t* buffer, uint32_t* size) {
    *size = 0;
    if (!type_ok(type) || index < 0 || index >= GENEMEM_BLOCKS) return PLC_FILE_ERROR;
    if (kpx_work_phase[type] == 0) {
        if (cd_plc_data() != OK) return PLC_FILE_ERROR;
        // A file left open by the previous block is read on from where it stands, so blocks have
        // to be asked for in file order.
        if (is_sd_plc_file_open() == FALSE) {
            if (open_plc_file(kpx_info[type].file_name) != OK ||
                (type == KPX_TYPE_PROJECT && plc_file_seek(KPX_PROJECT_TABLE_BYTES) != OK)) {
                close_plc_file_err();
                return PLC_FILE_ERROR;
            }
        }
        rest_block_size_kpx[type] = kpx_info[type].block_size[index];
        kpx_work_phase[type] = 1;
    }
    // With a portion limit of 2048, a block of 5000 bytes comes out as 2048, 2048 and 904; a block
    // of size 0 completes with no bytes.
    const int32_t n = std::max(0, std::min(rest_block_size_kpx[type], get_size_one_rom_block()));
    int32_t got = 0;
    // One read may deliver fewer bytes than asked for; a file that ends before n bytes is an
    // error.
    while (got < n) {
        const long r = read_plc_file(static_cast<uint32_t>(n - got), buffer + got);
        if (r <= 0) {
            close_plc_file_err();
            kpx_work_phase[type] = 0;
            return PLC_FILE_ERROR;
        }
        got += static_cast<int32_t>(r);
    }
    *size = static_cast<uint32_t>(n);
    rest_kpx_size[type] -= n;
    rest_block_size_kpx[type] -= n;
    if (rest_block_size_kpx[type] > 0) return PLC_FILE_CONTINUE;
    kpx_work_phase[type] = 0;
    if (rest_kpx_size[type] <= 0 && close_plc_file() != OK) return PLC_FILE_ERROR;
    return PLC_FILE_COMPLETE;
}
