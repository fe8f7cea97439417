/*
 * Three containers run over memory handed in by the caller, each keeping its state in a small
 * struct of pointers and counts. Records enter the ring queue through in_queue and leave in the
 * same order through de_queue, while pop_stack returns the newest push first. A work-memory list
 * starts empty, gets its blocks from addlist_work_mem and gives them out piece by piece, with no
 * call to return a piece. The init function of a container has to run before its other calls,
 * which use the struct without checking it.
 */
#include "kernel/queue.h"

#include <cstring>

// ---- ring queue -------------------------------------------------------------

STATUS init_queue(SIMPLE_QUEUE* queue, void* area, WORD reclen, WORD qnum, BOOL keep) {
    // The slot length must fit a WORD with its two prefix bytes: reclen 65533 gives qlen 65535,
    // while 65534 would wrap to 0.
    if (queue == nullptr || area == nullptr || qnum == 0 || reclen > 0xFFFF - 2) return NG;
    queue->area = static_cast<BYTE*>(area);
    queue->qlen = static_cast<WORD>(reclen + 2);
    queue->qnum = qnum;
    queue->keep = keep;
    queue->eoqp = queue->area + size_t(queue->qlen) * qnum;
    return clear_queue(queue);
}

// Rewinds the positions and the count only; the old bytes stay in the slots, and qcnt 0 keeps
// de_queue from reading them.
STATUS clear_queue(SIMPLE_QUEUE* queue) {
    queue->qcnt = 0;
    queue->inqp = queue->area;
    queue->deqp = queue->area;
    return OK;
}

STATUS in_queue(SIMPLE_QUEUE* queue, const void* data, int len) {
    // The slot has room for the record length only; a longer or negative
    // length would write past the slot.
    if (len < 0 || len > queue->qlen - 2) return NG;
    // Worked out from the slot count, because in a keep-queue eoqp marks the end of the written
    // records and not the end of the memory.
    BYTE* slots_end = queue->area + size_t(queue->qlen) * queue->qnum;
    if (queue->keep && queue->inqp + queue->qlen > slots_end) return NG;

    int16_t stored = static_cast<int16_t>(len);
    std::memcpy(queue->inqp, &stored, sizeof stored);
    if (len > 0) std::memcpy(queue->inqp + sizeof stored, data, size_t(len));
    queue->inqp += queue->qlen;
    queue->qcnt++;
    if (queue->keep) {
        // Moving eoqp behind the newest record makes de_queue wrap there. With two records in five
        // slots, reads give 1, 2, 1, 2 and never reach the unwritten slots.
        queue->eoqp = queue->inqp;
    } else if (queue->inqp >= queue->eoqp) {
        queue->inqp = queue->area;
    }
    return OK;
}

int de_queue(SIMPLE_QUEUE* queue, void* out) {
    // An empty queue has no record at deqp, only whatever the memory holds.
    if (queue->qcnt == 0) return 0;
    int16_t stored;
    std::memcpy(&stored, queue->deqp, sizeof stored);
    int len = stored;
    // The prefix is read back as a signed number, so it is limited to 0 up to the record length
    // before it becomes a copy size.
    if (len < 0) len = 0;
    if (len > queue->qlen - 2) len = queue->qlen - 2;
    if (len > 0) std::memcpy(out, queue->deqp + sizeof stored, size_t(len));
    queue->deqp += queue->qlen;
    // A keep-queue holds its count, so it never reads as empty once it has a record.
    if (!queue->keep) queue->qcnt--;
    if (queue->deqp >= queue->eoqp) queue->deqp = queue->area;
    return len;
}

// ---- ring stack -------------------------------------------------------------

STATUS init_stack(SIMPLE_STACK* stack, void* area, WORD len, WORD num) {
    if (stack == nullptr || area == nullptr || len == 0 || num == 0) return NG;
    if (size_t(len) * num > 0xFFFF) return NG;  // size is a 16-bit field
    stack->area = static_cast<BYTE*>(area);
    stack->len = len;
    stack->num = num;
    stack->cnt = 0;
    stack->size = static_cast<WORD>(len * num);
    stack->curr = stack->area;
    stack->out = stack->area + stack->size;
    // In the ring, the slot before the first one is the last one, so an empty stack starts with
    // bottom there.
    stack->bottom = stack->out - len;
    stack->last = stack->out - len;
    return OK;
}

STATUS push_stack(SIMPLE_STACK* stack, const void* entry, WORD len) {
    // A shorter entry leaves the rest of the slot as it was.
    std::memcpy(stack->curr, entry, len < stack->len ? len : stack->len);
    stack->last = stack->curr;
    stack->curr += stack->len;
    stack->cnt++;
    // With three slots, pushes A, B, C, D put D over A in slot 0; bottom goes from slot 2 round to
    // slot 0, just before B, now the oldest.
    if (stack->cnt > stack->num) {
        // The oldest entry has just been overwritten.
        stack->bottom += stack->len;
        stack->cnt = stack->num;
    }
    if (stack->bottom == stack->out) stack->bottom = stack->area;
    if (stack->curr == stack->out) stack->curr = stack->area;
    if (stack->last == stack->out) stack->last = stack->area;
    return OK;
}

int pop_stack(SIMPLE_STACK* stack, void* out) {
    if (stack->cnt == 0) return 0;
    std::memcpy(out, stack->last, stack->len);
    // Step back in the ring; compare offsets so that no pointer is formed
    // before the start of the caller's memory.
    auto step_back = [stack](BYTE*& p) {
        if (p == stack->area)
            p = stack->out - stack->len;
        else
            p -= stack->len;
    };
    // Both positions go back together, so the next push overwrites the entry just popped; bottom
    // stays, as the oldest entry has not changed.
    step_back(stack->last);
    step_back(stack->curr);
    stack->cnt--;
    return stack->len;
}

// ---- work-memory list -------------------------------------------------------

STATUS new_work_mem_list(WORK_MEM_LIST_MNG* mng, WORK_MEM_LIST* list, int num) {
    if (mng == nullptr || (list == nullptr && num > 0) || num < 0) return NG;
    mng->list_num = num;
    mng->mem_list = list;
    for (int i = 0; i < num; ++i) {
        list[i].mem_head = nullptr;
        list[i].mem_size = 0;
    }
    return OK;
}

STATUS addlist_work_mem(WORK_MEM_LIST_MNG* mng, void* addr, DWORD size) {
    for (int i = 0; i < mng->list_num; ++i) {
        WORK_MEM_LIST& e = mng->mem_list[i];
        // A used-up block keeps a non-null mem_head, so its entry is not taken again for a new
        // block.
        if (e.mem_head == nullptr) {
            e.mem_head = static_cast<BYTE*>(addr);
            e.mem_size = size;
            return OK;
        }
    }
    return NG;
}

void* work_mem_alloc(WORK_MEM_LIST_MNG* mng, DWORD size) {
    for (int i = 0; i < mng->list_num; ++i) {
        WORK_MEM_LIST& e = mng->mem_list[i];
        // A request for 0 bytes matches even an empty entry, which is why the null check follows.
        if (e.mem_size >= size) {
            BYTE* block = e.mem_head;
            if (block == nullptr) return nullptr;  // an empty entry has nothing to give
            e.mem_head += size;
            e.mem_size -= size;
            return block;
        }
    }
    return nullptr;
}

void* work_mem_alloc_special(WORK_MEM_LIST_MNG* mng, DWORD* size) {
    int best = -1;
    for (int i = 0; i < mng->list_num; ++i) {
        // The strict comparison keeps the first of equally large blocks.
        if (best < 0 || mng->mem_list[i].mem_size > mng->mem_list[best].mem_size) best = i;
    }
    if (best < 0 || mng->mem_list[best].mem_size == 0) {
        *size = 0;
        return nullptr;
    }
    WORK_MEM_LIST& e = mng->mem_list[best];
    BYTE* block = e.mem_head;
    *size = e.mem_size;
    e.mem_head += e.mem_size;
    e.mem_size = 0;
    return block;
}
