// The bump allocator over part of an area (MEM_MNG): kept apart from the
// memory map itself so that code carving records out of any buffer can use
// it without the map's areas.
#include "kernel/mmap.h"

STATUS assign_memory(MEM_MNG* mng, void* start) {
    mng->top_addr = reinterpret_cast<uintptr_t>(start);
    mng->next_addr = mng->top_addr;
    mng->max_addr = 0;
    mng->hold_cnt = 0;
    return OK;
}

STATUS restart_memory(MEM_MNG* mng) {
    mng->next_addr = mng->top_addr;
    mng->hold_cnt = 0;
    return OK;
}

STATUS set_memory_max_address(MEM_MNG* mng, void* end) {
    mng->max_addr = reinterpret_cast<uintptr_t>(end);
    return OK;
}

STATUS set_memory_max_length(MEM_MNG* mng, uint32_t length) {
    mng->max_addr = mng->top_addr + length;
    return OK;
}

void* hold_memory(MEM_MNG* mng, int32_t size) {
    ++mng->hold_cnt;
    if (size < 0) return nullptr;
    uintptr_t candidate = mng->next_addr;
    mng->next_addr += static_cast<uint32_t>(size);
    if (mng->max_addr != 0 && mng->next_addr > mng->max_addr) return nullptr;
    return reinterpret_cast<void*>(candidate);
}

void* get_top_memory(const MEM_MNG* mng) { return reinterpret_cast<void*>(mng->top_addr); }

void* get_next_memory(const MEM_MNG* mng) { return reinterpret_cast<void*>(mng->next_addr); }

int get_hold_memory_count(const MEM_MNG* mng) { return mng->hold_cnt; }

uint32_t get_hold_memory_length(const MEM_MNG* mng) { return static_cast<uint32_t>(mng->next_addr - mng->top_addr); }

uint32_t get_remainder_hold_memory_length(const MEM_MNG* mng) {
    return static_cast<uint32_t>(mng->max_addr - mng->next_addr);
}
