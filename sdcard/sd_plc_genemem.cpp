// The general-memory management table copy.
#include "sdcard/sd_plc_genemem.h"

#include <cstring>

#include "sdcard/sd_plc_com.h"

namespace {

BLOCK_MANAGEMENT_TABLE* work_genemem = nullptr;

constexpr const char* KPX_BLOCK_NAMES[] = {"ZBWIN30E", "COMMENT", "CMNTLX5"};

void tbl_put_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t tbl_le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t tbl_le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t genemem_table_sum(const uint8_t* t) {
    uint16_t sum = 0;
    for (int i = 0; i < GENEMEM_TBL_SIZE - 2; i += 2) sum ^= tbl_le16(t + i);
    return sum;
}

}  // namespace

STATUS init_sd_plc_genemem_info() {
    work_genemem = static_cast<BLOCK_MANAGEMENT_TABLE*>(sd_plc_mem_alloc(GENEMEM_TBL_SIZE));
    return work_genemem != nullptr ? OK : NG;
}

uint8_t* get_genemem_info_area() { return reinterpret_cast<uint8_t*>(work_genemem); }

void set_genemen_tblwriting() { tbl_put_le16(work_genemem->Head, GENEMEM_HEAD_WRITING); }
void set_genemen_tblwritten() { tbl_put_le16(work_genemem->Head, GENEMEM_HEAD_VALID); }

void set_genemem_tblsum() {
    tbl_put_le16(work_genemem->CheckSum, genemem_table_sum(reinterpret_cast<const uint8_t*>(work_genemem)));
}

int IsGeneMemCorrect() {
    const auto* t = reinterpret_cast<const uint8_t*>(work_genemem);
    return tbl_le16(work_genemem->Head) == GENEMEM_HEAD_VALID &&
           tbl_le16(work_genemem->CheckSum) == genemem_table_sum(t);
}

uint8_t get_genemem_kpxblocknum(uint8_t type, int index) {
    if (type > KPX_TYPE_PROJECT) return 255;
    char name[8] = {};
    std::memcpy(name, KPX_BLOCK_NAMES[type], std::strlen(KPX_BLOCK_NAMES[type]));
    int seen = 0;
    for (int b = 0; b < GENEMEM_BLOCKS; ++b) {
        if (std::memcmp(work_genemem->BlockInfo[b].Name, name, sizeof(name)) != 0) continue;
        if (seen++ == index) return static_cast<uint8_t>(b);
    }
    return 255;
}

void get_genemem_kpxaddr(uint8_t slot, uint32_t* start, uint32_t* end) {
    const BLOCK_INFO& b = work_genemem->BlockInfo[slot % GENEMEM_BLOCKS];
    *start = tbl_le32(b.StOffset);
    *end = tbl_le32(b.EdOffset);
}

void get_kpxhead_info(uint8_t type, uint32_t sizes[GENEMEM_BLOCKS], int* count) {
    int n = 0;
    for (uint8_t b; (b = get_genemem_kpxblocknum(type, n)) != 255; ++n) {
        uint32_t start = 0, end = 0;
        get_genemem_kpxaddr(b, &start, &end);
        sizes[n] = end >= start ? end - start + 1 : 0;
    }
    *count = n;
}
