#include "kernel/mmap.h"

#include "board/board_stop.h"

#include "board/board_fb.h"
#include "kernel/lcd.h"
#include "kernel/message.h"
#include "kernel/mmap_records.h"
#include "kernel/model.h"
#include "store/mram.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t pixel_bytes = PANEL_RGB565 ? 2 : 1;
constexpr int32_t canvas_bytes = model::canvas_width * model::canvas_height * pixel_bytes;
constexpr int32_t flow_strip_bytes = model::canvas_width * 70 * pixel_bytes;
constexpr int32_t lcd_bytes = static_cast<int32_t>(board_fb_bytes(*board_model_of(PANEL_MODEL)));

// Areas of records that hold pointers are sized as count x sizeof, so that
// they keep room for the same number of records on a 64-bit host.
constexpr int32_t read_denbun_bytes = 1600 * sizeof(mmap_rec::READ_DENBUN);
constexpr int32_t log_denbun_bytes = 256 * sizeof(mmap_rec::DATA_LOG_READ_DEVICE);
constexpr int32_t write_denbun_bytes = sizeof(mmap_rec::WRITE_DENBUN) + 2;
constexpr int32_t write_queue_bytes = 132 * (2 + sizeof(mmap_rec::WRITE_DEVICE));
constexpr int32_t refer_queue_bytes = 416 * (2 + sizeof(mmap_rec::REFER_DEVICE));
constexpr int32_t general_work_bytes = 1600 * sizeof(mmap_rec::READ_DEVICE);
constexpr int32_t device_work_bytes = PANEL_RGB565 ? 14336 : 16384;

// Layout order is row order. The compiler's work run needs rows 11-14
// (ids 12, 2, 5, 4) adjacent and in this order.
constexpr MEM_MAP initial_map[MMAP_ROWS] = {
    {MMAP_ID_LCD, lcd_bytes, 0, 0},
    {MMAP_ID_HISTORY, 93696, 0, 1},
    {MMAP_ID_DEVICE_VALUE, 8592, 0, 1},
    {MMAP_ID_CHANGE_FLAG, 4296, 0, 1},
    {MMAP_ID_BASE_CANVAS, canvas_bytes, 0, 1},
    {MMAP_ID_DEVICE_WORK, device_work_bytes, 0, 1},
    {MMAP_ID_READ_DENBUN, read_denbun_bytes, 0, 1},
    {MMAP_ID_LOG_DENBUN, log_denbun_bytes, 0, 1},
    {MMAP_ID_LOG_TEXT, 1024, 0, 1},
    {MMAP_ID_WRITE_DENBUN, write_denbun_bytes, 0, 1},
    {MMAP_ID_WRITE_QUEUE, write_queue_bytes, 0, 1},
    {MMAP_ID_REFER_QUEUE, refer_queue_bytes, 0, 1},
    {MMAP_ID_WORK_CANVAS, canvas_bytes, 0, 1},
    {MMAP_ID_OVERLAY_CANVAS, canvas_bytes, 0, 1},
    {MMAP_ID_FLOW_STRIP, flow_strip_bytes, 0, 1},
    {MMAP_ID_SHARED_WORK, 20480, 0, 1},
    {MMAP_ID_GENERAL_WORK, general_work_bytes, 0, 1},
    {MMAP_ID_SCAN_TABLE, 400000, 0, 1},
    {MMAP_ID_SPARE, 0, 0, 1},
    {MMAP_ID_END, 0, 0, 0},
};

// The backup-memory images must match the byte map of the MRAM.
static_assert(initial_map[1].area_size == MRAM_HISTORY_SIZE);
static_assert(initial_map[2].area_size == MRAM_DEVICE_VALUE_SIZE);

// On the 32-bit target every area has the size it was made for (the write
// request slot holds the longest write text a driver builds: 146 bytes).
#if PANEL_MODEL != MODEL_QV350
static_assert(sizeof(void*) != 4 || (read_denbun_bytes == 416000 && log_denbun_bytes == 7168 &&
                                     write_denbun_bytes == 250 && write_queue_bytes == 13464 &&
                                     refer_queue_bytes == 7488 && general_work_bytes == 64000));
#else
static_assert(sizeof(void*) != 4 || (read_denbun_bytes == 409600 && log_denbun_bytes == 6144 &&
                                     write_denbun_bytes == 246 && write_queue_bytes == 12936 &&
                                     refer_queue_bytes == 7488 && general_work_bytes == 57600));
#endif

// Areas start on 4-byte boundaries (the target's layout); a 64-bit host
// rounds to its pointer alignment, because several areas hold records with
// pointers.
constexpr uint32_t AREA_ALIGN = alignof(void*) > 4 ? alignof(void*) : 4;
constexpr uint32_t round_up4(int32_t size) { return (static_cast<uint32_t>(size) + AREA_ALIGN - 1) & ~(AREA_ALIGN - 1); }

// The row of an id among the first mmap_num rows, or null.
MEM_MAP* find_mmap_row(int id) {
    for (int i = 0; i < mmap_num; ++i)
        if (mem_map[i].id == id) return &mem_map[i];
    return nullptr;
}

}  // namespace

MEM_MAP mem_map[MMAP_ROWS] = {};
int mmap_num = 0;
BYTE* malloc_sram = nullptr;
BYTE* sram_end_addr = nullptr;

uint32_t get_mmap_block_size() {
    uint32_t total = 0;
    for (int i = 0; i <= 17; ++i) total += round_up4(initial_map[i].area_size);
    return total;
}

STATUS init_mmap() {
    if (malloc_sram != nullptr) return OK;

    std::memcpy(mem_map, initial_map, sizeof mem_map);
    mmap_num = MMAP_ROWS;

    uint32_t block_size = get_mmap_block_size();
    auto* block = static_cast<BYTE*>(std::malloc(block_size));
    if (block == nullptr) {
        put_call_error("malloc", "init_mmap", __LINE__, "errno", errno);
        mmap_num = 0;
        return NG;
    }
    std::memset(block, 0, block_size);
    malloc_sram = block;

    mem_map[0].top_addr = reinterpret_cast<uintptr_t>(lcd_mem_alloc());
    if (mem_map[0].top_addr == 0 && board_stop_requested()) return NG;  // stopped while waiting for power
    if (mem_map[0].top_addr == 0) {
        set_backlight(1);
        pause_plc(nullptr);
    }

    MEM_MAP& last = mem_map[MMAP_ROWS - 1];
    if (last.top_addr == 0) last.top_addr = reinterpret_cast<uintptr_t>(block) + block_size;

    for (int i = 1; i <= MMAP_ROWS - 2; ++i) {
        MEM_MAP& row = mem_map[i];
        if (i == 1)
            row.top_addr = reinterpret_cast<uintptr_t>(block);
        else
            row.top_addr = mem_map[i - 1].top_addr + round_up4(mem_map[i - 1].area_size);
        if (row.area_size == 0) {
            uintptr_t next_top = i + 1 == MMAP_ROWS - 1 ? last.top_addr : mem_map[i + 1].top_addr;
            row.area_size = static_cast<int32_t>(static_cast<intptr_t>(next_top) - static_cast<intptr_t>(row.top_addr));
        }
        if (row.area_size < 0) {
            put_message("MEMORY MAP : SRAM OVER [%d]=%d", i, row.id);
            set_backlight(1);
            pause_plc(nullptr);
        }
    }
    sram_end_addr = reinterpret_cast<BYTE*>(last.top_addr);

    init_mram_backup();
    clear_mmap();

    // Zeroes go back to the chip only when the chip itself asked for a
    // clear; when it could not be read the held data stay untouched there
    // and this run works on zeroed copies.
    if (first_startup == FIRST_STARTUP_CLEAR && is_first_startup_read()) {
        write_internal_device(get_mmap_address(MMAP_ID_DEVICE_VALUE), 0, get_mmap_length(MMAP_ID_DEVICE_VALUE));
        write_history_area(get_mmap_address(MMAP_ID_HISTORY), 0, get_mmap_length(MMAP_ID_HISTORY));
    }
    return OK;
}

STATUS clear_mmap() {
    for (int i = 0; i < mmap_num && mem_map[i].id != MMAP_ID_END; ++i) {
        MEM_MAP& row = mem_map[i];
        if (row.id == 0 || row.top_addr == 0) continue;
        bool zero;
        if (row.id == MMAP_ID_DEVICE_VALUE || row.id == MMAP_ID_HISTORY)
            zero = first_startup == FIRST_STARTUP_CLEAR;
        else
            zero = row.clear != 0;
        if (zero && row.area_size > 0) std::memset(reinterpret_cast<void*>(row.top_addr), 0, static_cast<size_t>(row.area_size));
    }
    return OK;
}

void* get_mmap_address(int id) {
    MEM_MAP* row = find_mmap_row(id);
    return row != nullptr ? reinterpret_cast<void*>(row->top_addr) : nullptr;
}

int32_t get_mmap_length(int id) {
    MEM_MAP* row = find_mmap_row(id);
    return row != nullptr ? row->area_size : -1;
}

int32_t get_mmap_area_length(int top_id, int end_id) {
    int32_t total = 0;
    for (int i = 0; i < mmap_num; ++i) {
        if (total != 0) total += mem_map[i].area_size;
        if (mem_map[i].id == end_id) return total;
        if (mem_map[i].id == top_id) total = mem_map[i].area_size;
    }
    return -1;
}

BOOL is_valid_mmap_address(int id, const void* address) {
    MEM_MAP* row = find_mmap_row(id);
    if (row == nullptr) return 0;
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return (row->top_addr <= a && a < row->top_addr + static_cast<uint32_t>(row->area_size)) ? 1 : 0;
}

STATUS set_mmap_value(int id, BYTE value) {
    MEM_MAP* row = find_mmap_row(id);
    if (row == nullptr || row->top_addr == 0) return NG;
    std::memset(reinterpret_cast<void*>(row->top_addr), value, static_cast<size_t>(row->area_size));
    return OK;
}

void exit_mmap() {
    close_mram_backup();
    if (mmap_num > 0 && mem_map[0].top_addr != 0)
        board_fb_unmap(reinterpret_cast<void*>(mem_map[0].top_addr), static_cast<size_t>(mem_map[0].area_size));
    std::free(malloc_sram);
    malloc_sram = nullptr;
    sram_end_addr = nullptr;
    mmap_num = 0;
    std::memset(mem_map, 0, sizeof mem_map);
}
