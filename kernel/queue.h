// Small containers over memory the caller provides; none of them allocates.
// - SIMPLE_QUEUE: ring queue of fixed-size slots, each a 16-bit length and
//   the record bytes (event queue, device write and reference queues, queued
//   screen numbers, data-logging wait queue).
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

// Bytes of memory a queue of `qnum` records of `reclen` bytes needs.
constexpr size_t queue_memory_size(size_t reclen, size_t qnum) { return qnum * (reclen + 2); }

STATUS init_queue(SIMPLE_QUEUE* queue, void* area, WORD reclen, WORD qnum, BOOL keep);
STATUS clear_queue(SIMPLE_QUEUE* queue);
STATUS in_queue(SIMPLE_QUEUE* queue, const void* data, int len);
int de_queue(SIMPLE_QUEUE* queue, void* out);
