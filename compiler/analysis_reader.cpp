// Bounded reading of screen records and data files.
#include "compiler/analysis_reader.h"

#include "kernel/endian.h"

namespace {

// Bytes of the FILE_HEADER every data file begins with; its second word is
// the valid length minus 8.
constexpr uint64_t FILE_HEADER_BYTES = 14;
constexpr uint64_t VALID_LENGTH_BIAS = 8;

// Starts out failed, so a take_ call made before a bound is set returns false instead of reading.
RECORD_READER analysis_bound = {nullptr, nullptr, true};
// Kept apart from analysis_bound.failed: a refused record is still decoded to its end, while a
// failed bound stops every further read.
bool record_refused = false;
uint32_t left_out_records = 0;

// Addresses as numbers: the bounds and the read may lie in different
// objects, and a pointer past an object may not even be formed.
bool inside(const RECORD_READER* rd, const uchar* p, uint64_t n) {
    const auto lo = reinterpret_cast<uintptr_t>(rd->start);
    const auto hi = reinterpret_cast<uintptr_t>(rd->end);
    const auto at = reinterpret_cast<uintptr_t>(p);
    // n is compared with the bytes left instead of being added to the address, so a huge n cannot
    // wrap. An address equal to end passes with n = 0, which lets an empty field close a file.
    return rd->start != nullptr && at >= lo && at <= hi && n <= uint64_t(hi - at);
}

}  // namespace

RECORD_READER make_file_reader(const uchar* file) {
    if (file == nullptr) return {nullptr, nullptr, true};
    // Widened before the addition, because a stored length of 0xFFFFFFFF plus 8 would wrap to 7 in
    // 32 bits. A stored 86 gives 94 readable bytes.
    const uint64_t valid = uint64_t(get_be32(file + 4)) + VALID_LENGTH_BIAS;
    if (valid < FILE_HEADER_BYTES) return {file, file, true};
    // No stored file comes near the end of the address space; clamp anyway so
    // that the end never wraps.
    const auto room = UINTPTR_MAX - reinterpret_cast<uintptr_t>(file);
    const uint64_t n = valid < room ? valid : room;
    return {file, reinterpret_cast<const uchar*>(reinterpret_cast<uintptr_t>(file) + uintptr_t(n)), false};
}

bool check_record_read(RECORD_READER* rd, const uchar* p, uint64_t n) {
    if (rd->failed) return false;
    if (!inside(rd, p, n)) {
        rd->failed = true;
        return false;
    }
    return true;
}

bool check_record_span(RECORD_READER* rd, uint64_t pos, uint64_t n) {
    if (rd->failed) return false;
    const uint64_t size = rd->start != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(rd->end) -
                                                          reinterpret_cast<uintptr_t>(rd->start))
                                               : 0;
    if (rd->start == nullptr || pos > size || n > size - pos) {
        rd->failed = true;
        return false;
    }
    return true;
}

bool get_record_offset(const RECORD_READER* rd, const uchar* p, uint64_t* pos) {
    // The failed flag is not looked at, so an offset can still be had after an overrun. An address
    // equal to end gives the full size.
    if (!inside(rd, p, 0)) return false;
    *pos = uint64_t(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(rd->start));
    return true;
}

RECORD_READER* get_analysis_bound() { return &analysis_bound; }

// Copies the reader with its failed flag; later reads against the bound do not mark the caller's
// own reader.
void set_analysis_bound(const RECORD_READER* rd) { analysis_bound = *rd; }

// The fresh reader also drops a failure left by the file before.
void set_analysis_file_bound(const uchar* file) { analysis_bound = make_file_reader(file); }

void clear_analysis_bound() { analysis_bound = {nullptr, nullptr, true}; }

// Also TRUE while no bound is set, since the cleared state counts as failed.
BOOL is_analysis_overrun() { return analysis_bound.failed ? TRUE : FALSE; }

uint64_t get_analysis_room(const uchar* p) {
    if (analysis_bound.failed || !inside(&analysis_bound, p, 0)) return 0;
    return uint64_t(reinterpret_cast<uintptr_t>(analysis_bound.end) - reinterpret_cast<uintptr_t>(p));
}

bool check_analysis_read(const uchar* p, uint64_t n) { return check_record_read(&analysis_bound, p, n); }

// The cursor counts from format, which may lie behind the bound's start, as for a part inside a
// screen file. It moves only after the check has passed, so a failed read leaves it at the field
// that did not fit.
bool take_span(const uchar* format, DWORD* cnt, uint32_t n, const uchar** span) {
    if (analysis_bound.failed || format == nullptr) {
        analysis_bound.failed = true;
        return false;
    }
    // The cursor itself may already lie beyond the bound.
    const uint64_t off = *cnt;
    // Checked before format + off is formed. With format 20 bytes into a 100-byte bound, 80 bytes
    // are left: a cursor of 80 passes here and then allows only n = 0, while 81 fails the bound.
    if (!inside(&analysis_bound, format, 0) ||
        off > uint64_t(reinterpret_cast<uintptr_t>(analysis_bound.end) - reinterpret_cast<uintptr_t>(format))) {
        analysis_bound.failed = true;
        return false;
    }
    const uchar* p = format + off;
    if (!check_record_read(&analysis_bound, p, n)) return false;
    if (span != nullptr) *span = p;
    *cnt += n;
    return true;
}

bool take_u8(const uchar* format, DWORD* cnt, uint8_t* value) {
    const uchar* p;
    if (!take_span(format, cnt, 1, &p)) return false;
    *value = p[0];
    return true;
}

bool take_be16(const uchar* format, DWORD* cnt, uint16_t* value) {
    const uchar* p;
    if (!take_span(format, cnt, 2, &p)) return false;
    *value = get_be16(p);
    return true;
}

bool take_be32(const uchar* format, DWORD* cnt, uint32_t* value) {
    const uchar* p;
    if (!take_span(format, cnt, 4, &p)) return false;
    *value = get_be32(p);
    return true;
}

bool skip_analysis_bytes(const uchar* format, DWORD* cnt, uint32_t n) { return take_span(format, cnt, n, nullptr); }

void refuse_analysis_record() { record_refused = true; }

BOOL is_analysis_record_refused() { return record_refused ? TRUE : FALSE; }

void clear_analysis_record_refused() { record_refused = false; }

void count_analysis_left_out() { ++left_out_records; }

uint32_t get_analysis_left_out() { return left_out_records; }
