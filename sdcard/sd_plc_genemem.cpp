// The general-memory management table copy.
#include "sdcard/sd_plc_genemem.h"

#include <cstring>

#include "kernel/endian.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_file_write.h"

namespace {

// Null until init_sd_plc_genemem_info succeeds; the functions here use it unchecked, so that call
// must come first.
BLOCK_MANAGEMENT_TABLE* work_genemem = nullptr;

// Indexed by comment type 0, 1, 2.
constexpr const char* KPX_BLOCK_NAMES[] = {"ZBWIN30E", "COMMENT", "CMNTLX5"};

constexpr uint16_t GENEMEM_TBL_VERSION = 0x0100;
constexpr uint32_t GENEMEM_DATA_START = GENEMEM_TBL_SIZE;

// The type's 8 name bytes, NUL-padded ("ZBWIN30E" fills all 8).
void genemem_type_name(uint8_t type, char name[8]) {
    // A type out of range leaves 8 zero bytes, which is how an empty slot's name looks.
    std::memset(name, 0, 8);
    if (type > KPX_TYPE_PROJECT) return;
    std::memcpy(name, KPX_BLOCK_NAMES[type], std::strlen(KPX_BLOCK_NAMES[type]));
}

uint16_t genemem_table_sum(const uint8_t* t) {
    uint16_t sum = 0;
    // The words are combined by exclusive or, not added: 0x1234 and 0x00FF give 0x12CB. The
    // table's last word is left out.
    for (int i = 0; i < GENEMEM_TBL_SIZE - 2; i += 2) sum ^= get_le16(t + i);
    return sum;
}

}  // namespace

STATUS init_sd_plc_genemem_info() {
    work_genemem = static_cast<BLOCK_MANAGEMENT_TABLE*>(sd_plc_mem_alloc(GENEMEM_TBL_SIZE));
    return work_genemem != nullptr ? OK : NG;
}

uint8_t* get_genemem_info_area() { return reinterpret_cast<uint8_t*>(work_genemem); }

// Changes the head word alone; the sum must be renewed afterwards, as set_genemem_kpxtbl does.
void set_genemen_tblwriting() { put_le16(work_genemem->Head, GENEMEM_HEAD_WRITING); }
void set_genemen_tblwritten() { put_le16(work_genemem->Head, GENEMEM_HEAD_VALID); }

void set_genemem_tblsum() {
    put_le16(work_genemem->CheckSum, genemem_table_sum(reinterpret_cast<const uint8_t*>(work_genemem)));
}

int IsGeneMemCorrect() {
    const auto* t = reinterpret_cast<const uint8_t*>(work_genemem);
    // A table still marked as being written is not correct, even when its sum fits.
    return get_le16(work_genemem->Head) == GENEMEM_HEAD_VALID &&
           get_le16(work_genemem->CheckSum) == genemem_table_sum(t);
}

// The slot of the type's block number index, counted in slot order. With blocks in slots 0 and 3,
// index 1 gives 3 and index 2 gives 255, meaning none.
uint8_t get_genemem_kpxblocknum(uint8_t type, int index) {
    if (type > KPX_TYPE_PROJECT) return 255;
    int seen = 0;
    for (int b = 0; b < GENEMEM_BLOCKS; ++b) {
        if (is_genemem_kpx_area(type, static_cast<uint8_t>(b)) == FALSE) continue;
        if (seen++ == index) return static_cast<uint8_t>(b);
    }
    return 255;
}

void get_genemem_kpxaddr(uint8_t slot, uint32_t* start, uint32_t* end) {
    // A slot out of range wraps round instead of leaving the array, so a 255 must be caught before
    // this call.
    const BLOCK_INFO& b = work_genemem->BlockInfo[slot % GENEMEM_BLOCKS];
    *start = get_le32(b.StOffset);
    *end = get_le32(b.EdOffset);
}

void get_kpxhead_info(uint8_t type, uint32_t sizes[GENEMEM_BLOCKS], int* count) {
    int n = 0;
    // Stops at the first missing index, after at most GENEMEM_BLOCKS rounds, so sizes cannot
    // overflow.
    for (uint8_t b; (b = get_genemem_kpxblocknum(type, n)) != 255; ++n) {
        uint32_t start = 0, end = 0;
        get_genemem_kpxaddr(b, &start, &end);
        // The end address belongs to the block: 0x400 to 0x7FF is 0x400 bytes. An end of start - 1
        // marks a block of zero length.
        sizes[n] = end >= start ? end - start + 1 : 0;
    }
    *count = n;
}

BOOL IsHaveKPXData(uint8_t type) { return get_genemem_kpxblocknum(type, 0) != 255 ? TRUE : FALSE; }

// ---- slots ----

BOOL is_genemem_kpx_area(uint8_t type, uint8_t slot) {
    if (type > KPX_TYPE_PROJECT || slot >= GENEMEM_BLOCKS) return FALSE;
    char name[8];
    genemem_type_name(type, name);
    // All 8 bytes are compared, padding included, so a longer name beginning with "COMMENT" does
    // not match.
    return std::memcmp(work_genemem->BlockInfo[slot].Name, name, sizeof name) == 0 ? TRUE : FALSE;
}

BOOL is_genemem_empty_area(uint8_t slot) {
    // The first name byte alone decides; clr_genemem_tblblk makes a slot empty by zeroing it.
    return slot < GENEMEM_BLOCKS && work_genemem->BlockInfo[slot].Name[0] == 0 ? TRUE : FALSE;
}

uint32_t get_genemem_startaddr(uint8_t slot) { return get_le32(work_genemem->BlockInfo[slot % GENEMEM_BLOCKS].StOffset); }
uint32_t get_genemem_endaddr(uint8_t slot) { return get_le32(work_genemem->BlockInfo[slot % GENEMEM_BLOCKS].EdOffset); }
uint32_t get_genemem_size() { return get_le32(work_genemem->DevSize); }

void clr_genemem_tblblk(uint8_t slot) {
    std::memset(&work_genemem->BlockInfo[slot % GENEMEM_BLOCKS], 0, sizeof(BLOCK_INFO));
}

void set_genemem_block_ident(uint8_t type, uint8_t slot) {
    genemem_type_name(type, work_genemem->BlockInfo[slot % GENEMEM_BLOCKS].Name);
}

void set_genemem_blockoffset(uint8_t slot, uint32_t start, uint32_t end) {
    BLOCK_INFO& b = work_genemem->BlockInfo[slot % GENEMEM_BLOCKS];
    put_le32(b.StOffset, start);
    put_le32(b.EdOffset, end);
}

uint32_t conv_genemen_size(uint32_t kib) { return kib * 1024u; }

// ---- the table as a whole ----

void init_genemem_info_area() {
    const PLC_STATUS* st = get_plc_status_info();
    std::memset(work_genemem, 0, GENEMEM_TBL_SIZE);
    put_le16(work_genemem->Head, GENEMEM_HEAD_VALID);
    put_le16(work_genemem->PlcType, st->plc_type);
    put_le16(work_genemem->Ver, GENEMEM_TBL_VERSION);
    put_le32(work_genemem->DevSize, conv_genemen_size(st->genemem_size));
    put_le16(work_genemem->DevType, st->genemem_type);
    work_genemem->Year = 7;
    work_genemem->Month = 1;
    work_genemem->Day = 1;
    // Comes last, as the sum covers the fields set above.
    set_genemem_tblsum();
}

namespace {

// Lays size bytes of a type over the free gaps of the table, in slot order;
// the bytes reserved. Slots of the type must have been cleared.
uint64_t reserve_genemem_blocks(uint8_t type, uint32_t size) {
    // 64-bit arithmetic, so that end + 1 cannot wrap to 0 at the top of the 32-bit range.
    const uint64_t dev_size = get_genemem_size();
    uint64_t total = 0;
    for (int b = 0; b < GENEMEM_BLOCKS; ++b) {
        const auto slot = static_cast<uint8_t>(b);
        if (is_genemem_empty_area(slot) == FALSE) continue;
        // Slots are kept in address order: a gap begins right behind the previous slot's block, or
        // behind the table for slot 0.
        const uint64_t start = b == 0 ? GENEMEM_DATA_START : uint64_t{get_genemem_endaddr(static_cast<uint8_t>(b - 1))} + 1;
        if (dev_size < start) break;
        int n = b + 1;
        while (n < GENEMEM_BLOCKS && is_genemem_empty_area(static_cast<uint8_t>(n)) == TRUE) ++n;
        // The gap ends at the next block in use, or at the end of the memory when only empty slots
        // follow.
        uint64_t limit = n == GENEMEM_BLOCKS ? dev_size : uint64_t{get_genemem_startaddr(static_cast<uint8_t>(n))};
        // A block in use that begins before this gap (a table of another
        // writer) leaves no room: a block of zero length, never a negative one.
        if (limit < start) limit = start;
        uint64_t end = limit - 1;  // start - 1 when the gap is empty
        const uint64_t need = size - total;
        // With a gap from 1,000 to a limit of 5,000 and 6,000 bytes needed, the block takes 1,000
        // to 4,999 and 2,000 bytes go on to the next gap. Further empty slots of the same gap get
        // blocks of zero length.
        if (limit - start >= need) end = start + need - 1;
        set_genemem_block_ident(type, slot);
        set_genemem_blockoffset(slot, static_cast<uint32_t>(start), static_cast<uint32_t>(end));
        total += end + 1 - start;
        if (n == GENEMEM_BLOCKS || total == size) break;
    }
    return total;
}

void clear_genemem_type(uint8_t type) {
    for (int b = 0; b < GENEMEM_BLOCKS; ++b) {
        if (is_genemem_kpx_area(type, static_cast<uint8_t>(b)) == TRUE) clr_genemem_tblblk(static_cast<uint8_t>(b));
    }
}

}  // namespace

GENEMEM_STATE set_genemem_kpxtbl(uint8_t type, uint32_t size) {
    // The type's old blocks are freed first, so their room counts for the new size. GENEMEM_FULL
    // returns with the copy already changed and its sum not renewed.
    clear_genemem_type(type);
    if (reserve_genemem_blocks(type, size) < size) return GENEMEM_FULL;
    set_genemen_tblwriting();
    set_genemem_tblsum();
    return GENEMEM_OK;
}

STATUS write_genemem_info(uint32_t comment_size) {
    // With every slot empty there is one gap, so the comments land in a single block right behind
    // the table. DevSize must be set, as it limits that gap.
    for (int b = 0; b < GENEMEM_BLOCKS; ++b) clr_genemem_tblblk(static_cast<uint8_t>(b));
    if (reserve_genemem_blocks(KPX_TYPE_PROJECT, comment_size) < comment_size) return NG;
    set_genemem_tblsum();
    // The output file must be open, and this call has to precede write_comment_file_kpx, because
    // the table stands in front of the comment data.
    uint8_t* out = get_buffer_plc_file(GENEMEM_TBL_SIZE);
    if (out == nullptr) return NG;
    std::memcpy(out, work_genemem, GENEMEM_TBL_SIZE);
    return OK;
}
