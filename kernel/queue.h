// Small containers over memory the caller provides; none of them allocates.
// - SIMPLE_QUEUE: ring queue of fixed-size slots, each a 16-bit length and
//   the record bytes (event queue, device write and reference queues, queued
//   screen numbers, data-logging wait queue).
// - SIMPLE_STACK: ring stack that overwrites its oldest entry when full
//   (screen history).
// - WORK_MEM_LIST: free blocks carved first-fit (SD-PLC work memory).
// Each is used by one thread only (the main thread); there are no locks.
#pragma once

#include "kernel/types.h"

// Holds pointers, so it is sized by sizeof and never written anywhere.
typedef struct _SIMPLE_QUEUE {
    BYTE* area;   // start of the caller's memory
    WORD qlen;    // slot length: record length + 2 (the length prefix)
    WORD qnum;    // number of slots
    WORD qcnt;    // number of records held
    BYTE* inqp;   // where the next record is written
    BYTE* deqp;   // where the next record is read
    BYTE* eoqp;   // end of the slots
    BOOL keep;    // reading leaves the records in place
} SIMPLE_QUEUE;

typedef struct _SIMPLE_STACK {
    BYTE* area;    // start of the caller's memory
    WORD len;      // entry length
    WORD num;      // number of entries
    WORD cnt;      // entries held (at most num)
    WORD size;     // len * num
    BYTE* bottom;  // slot just before the oldest entry
    BYTE* curr;    // slot the next push writes
    BYTE* last;    // slot of the newest entry
    BYTE* out;     // one past the last slot
} SIMPLE_STACK;

typedef struct _WORK_MEM_LIST {
    BYTE* mem_head;   // first free byte; null for an empty entry
    DWORD mem_size;   // free bytes
} WORK_MEM_LIST;

typedef struct _WORK_MEM_LIST_MNG {
    int list_num;
    WORK_MEM_LIST* mem_list;
} WORK_MEM_LIST_MNG;

// Bytes of memory a queue of `qnum` records of `reclen` bytes needs.
constexpr size_t queue_memory_size(size_t reclen, size_t qnum) { return qnum * (reclen + 2); }

// Sets the queue up empty over `area` (queue_memory_size(reclen, qnum)
// bytes). NG when the slot length would not fit 16 bits.
STATUS init_queue(SIMPLE_QUEUE* queue, void* area, WORD reclen, WORD qnum, BOOL keep);
STATUS clear_queue(SIMPLE_QUEUE* queue);
// Stores `len` bytes of `data` in the slot at inqp. The count is not
// checked: a producer that can meet a full queue compares qcnt with qnum
// first. NG (nothing stored) when `len` does not fit a slot, or when a
// keep-queue has no slot left (it never wraps on writing).
STATUS in_queue(SIMPLE_QUEUE* queue, const void* data, int len);
// Copies the record at deqp to `out` (room for the record length) and
// returns its stored length; 0 and nothing moved when the queue is empty.
int de_queue(SIMPLE_QUEUE* queue, void* out);

// Sets the stack up empty over `len` * `num` bytes at `area`; NG for a zero
// length or count.
STATUS init_stack(SIMPLE_STACK* stack, void* area, WORD len, WORD num);
// Copies the smaller of `len` and the entry length into the next slot.
STATUS push_stack(SIMPLE_STACK* stack, const void* entry, WORD len);
// Pops the newest entry into `out` (room for the entry length); returns the
// entry length, or 0 when the stack is empty.
int pop_stack(SIMPLE_STACK* stack, void* out);

STATUS new_work_mem_list(WORK_MEM_LIST_MNG* mng, WORK_MEM_LIST* list, int num);
// Puts a free block into the first empty entry; NG when none is empty.
STATUS addlist_work_mem(WORK_MEM_LIST_MNG* mng, void* addr, DWORD size);
// First entry, in array order, with at least `size` free bytes; the block is
// taken from its front. Null when no entry is big enough. No alignment added.
void* work_mem_alloc(WORK_MEM_LIST_MNG* mng, DWORD size);
// Takes the whole largest free block (the first of equal ones) and writes its
// size to `size`; null and size 0 when every entry is empty.
void* work_mem_alloc_special(WORK_MEM_LIST_MNG* mng, DWORD* size);
