// Ring buffers of the data-logging areas. Each configured area keeps its
// records in fixed-size slots of its block in the history area (the
// battery-free backup memory's mirror): a 40-byte ring header at the block
// start, the area's header part (logging_area.h), then the slots. Every
// change writes the 40-byte header through to MRAM at once; record bytes
// are written through by whoever writes them.
//
// The four position fields are stored as 32-bit offsets from the start of
// the history area, little-endian: in-memory addresses would not survive a
// restart (nor fit in 32 bits on a 64-bit host). The operations hand out
// record positions as pointers into the history area.
//
// The history area is a word device a master writes (the "?" protocol's
// WMW, data parts on its words): the header is read only at start, where a
// ring that does not match its layout is emptied. While the panel runs the
// geometry, positions and count live in RAM and the header is only written
// from them; a header changed from outside is said once and replaced at
// the next change. Every position handed out is on a slot of the block.
//
// One read cursor (iterator) per area, RAM only, lets the SD writer walk
// the records while new ones arrive. Main-loop thread, except the reads
// of the line graphs' area view (area_view.h).
#pragma once

#include <cstdint>

#include "kernel/types.h"

// The ring header as it lies in the history area.
typedef struct _RING_BUFFER_INFO {
    uint32_t header_head_addr;   // area header (block + 40)
    uint32_t record_head_addr;   // first slot (header_head_addr + header_size)
    uint32_t next_record_pos;    // slot the next record goes to
    uint32_t head_record_addr;   // oldest record held
    uint32_t header_size;        // bytes between ring header and first slot
    uint32_t registered_record;  // records held
    uint32_t total_record_num;   // slots
    uint32_t record_size;        // bytes of a slot
    uint32_t end_accumu_area;    // first byte after the last slot
    uint16_t over_write_flag;    // cleared on set-up and clearing
    uint8_t padding[2];
} PACKED RING_BUFFER_INFO;
static_assert(sizeof(RING_BUFFER_INFO) == 40);

typedef struct _ITERATOR_INFO {
    uint8_t* head_record_addr;  // null: the iterator is not in use
    uint8_t* next_record_addr;
    uint32_t over_write_record_num;
} ITERATOR_INFO;

// Clears the module's tables (no area laid out).
int init_ring_buffer();
// Registers the block (40 + header_size + record_size x record_num bytes)
// and lays the ring out in it. A ring found from the last run is kept when
// its geometry is unchanged and its positions lie on slots of the block;
// otherwise it is emptied (is_ring_buffer_renewed answers 1). 0, or -1 when
// the data-logging blocks do not fit: the area's size is withdrawn and
// nothing is written.
int init_ring_bugffer_area(int area, uint32_t header_size, uint32_t record_size, uint32_t record_num);
BOOL is_ring_buffer_renewed(int area);
// The area has a ring laid out at this start.
BOOL is_ring_buffer_area(int area);

uint8_t* get_ring_buffer_header_addr(int area);
uint8_t* get_ring_buffer_record_header_addr(int area);
uint8_t* get_ring_buffer_record_first(int area);
// The slot after / before a record, wrapping; null for a record that is
// not on a slot of the area.
uint8_t* get_ring_buffer_record_next(int area, const uint8_t* record);
uint8_t* get_ring_buffer_record_prev(int area, const uint8_t* record);
uint8_t* get_ring_buffer_next_record_addr(int area);
uint8_t* add_ring_buffer_record_num(int area);
uint32_t get_ring_buffer_now_record_num(int area);
uint8_t* get_ring_buffer_head_record_addr(int area);
STATUS clear_ring_buffer_record_area(int area);
uint32_t delete_ring_buffer_record_area(int area, uint32_t n);
uint8_t* ring_buffer_prev_data(int area);

int create_iterator(int area);
int delete_iterator(int area);
BOOL is_used_iterator(int area);
int reset_iterator(int area);
uint32_t iterator_has_next(int area, uint8_t** record);
uint8_t* iterator_has_head(int area);
uint8_t* iterator_prev_data(int area);
uint32_t get_over_write_record(int area);
int clear_over_write_record(int area);

// Tests: the ring as the panel keeps it.
RING_BUFFER_INFO get_ring_buffer_info(int area);
