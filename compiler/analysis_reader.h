// Bounded reading of screen records and data files by the decoders.
//
// Screen data is big-endian and is read byte by byte at a cursor, never by
// laying a struct over the file. The lengths and counts inside a file are
// the PC tool's and are not trusted: every read is checked against the end
// of the file's valid part (its FILE_HEADER valid length), and a read that
// would pass it fails. A failure is sticky: once a decoder has passed the
// end, every later read fails too, so the top-level decoder only has to ask
// once (is_analysis_overrun) whether the whole record was inside its file.
//
// The decoders of one compile share one bound, set by the decoder that
// starts on a file (the screen compiler, the data-file compilers); that is
// main-loop work. Readers that run elsewhere (the pop-up screens' head walk)
// keep a RECORD_READER of their own.
#pragma once

#include <cstdint>

#include "kernel/types.h"

// A readable stretch of memory and whether a read has passed it.
typedef struct _RECORD_READER {
    const uchar* start;  // first readable byte
    const uchar* end;    // first byte behind the readable ones
    bool failed;         // a read passed the bounds
} RECORD_READER;

// The reader of a data file that begins at `file`: from its first byte to
// the end of its valid part. A header whose valid length is shorter than
// the header itself gives a reader on which every read fails.
RECORD_READER make_file_reader(const uchar* file);
// True when the n bytes at p lie inside the reader's bounds and no read
// failed before; otherwise the reader fails.
bool check_record_read(RECORD_READER* rd, const uchar* p, uint64_t n);
// The same for the n bytes at offset pos from the reader's start.
bool check_record_span(RECORD_READER* rd, uint64_t pos, uint64_t n);
// Offset of p from the reader's start; false when p lies outside it.
bool get_record_offset(const RECORD_READER* rd, const uchar* p, uint64_t* pos);

// The bound the part decoders of a compile read against.
void set_analysis_bound(const RECORD_READER* rd);
// Sets the bound to a data file (make_file_reader).
void set_analysis_file_bound(const uchar* file);
// Clears the bound: every read fails until the next set_analysis_bound.
void clear_analysis_bound();
// A decoder read past the bound since it was set.
BOOL is_analysis_overrun();
// The bound itself (its start, end and failure), for decoders that step
// through offsets of their own.
RECORD_READER* get_analysis_bound();
// Bytes readable from p to the bound's end; 0 outside the bound or after a
// failure.
uint64_t get_analysis_room(const uchar* p);
// Checks n bytes at p against the bound (failing it when they pass).
bool check_analysis_read(const uchar* p, uint64_t n);

// Readers at format + *cnt: each checks the bytes against the bound, reads
// them big-endian and advances *cnt by their number. On failure nothing is
// stored or advanced and false is returned.
bool take_u8(const uchar* format, DWORD* cnt, uint8_t* value);
bool take_be16(const uchar* format, DWORD* cnt, uint16_t* value);
bool take_be32(const uchar* format, DWORD* cnt, uint32_t* value);
// n bytes in place: *span points at them.
bool take_span(const uchar* format, DWORD* cnt, uint32_t n, const uchar** span);
bool skip_analysis_bytes(const uchar* format, DWORD* cnt, uint32_t n);

// A value the panel cannot act on (a condition's bit number past its
// device's width): the decoder that meets it marks the record refused and
// goes on decoding it, so the cursor still steps over the whole record.
// Whoever compiles the record (the screen compiler for a part, the
// write-device compiler for a row, the data-logging compiler for an area)
// asks once the record is decoded, leaves the part, row or area out and
// counts it; the rest of the file goes on. The mark stays until cleared.
void refuse_analysis_record();
BOOL is_analysis_record_refused();
void clear_analysis_record_refused();
// Parts, rows and areas left out since start-up: refused, or not fitting
// their file.
void count_analysis_left_out();
uint32_t get_analysis_left_out();
