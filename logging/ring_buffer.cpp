#include "logging/ring_buffer.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "kernel/endian.h"
#include "kernel/message.h"
#include "kernel/qv_error.h"
#include "logging/data_logging.h"
#include "parts/hist_mng.h"
#include "store/mram.h"

namespace {

// Block start of each laid-out area (null: none at this start).
std::array<uint8_t*, DATA_LOG_AREA_MAX> ring_buffer_info{};
std::array<BOOL, DATA_LOG_AREA_MAX> ring_renewed{};
std::array<ITERATOR_INFO, DATA_LOG_AREA_MAX> iterator_info{};

// The ring of each laid-out area as this start laid it out (the geometry,
// fixed until the next start) and its positions and record count: the one
// copy the panel steps. The header in the history area is only written
// from it, for the next start: that area is a word device a master writes
// ("?" protocol, data parts), so what it holds is never read back while
// the panel runs. The positions are atomic because the line-graph thread
// reads them while the main loop adds records; each is on a slot of the
// block and the count never above the slots, whichever values it sees.
struct RingPositions {
    std::atomic<uint32_t> next_record_pos{0};
    std::atomic<uint32_t> head_record_addr{0};
    std::atomic<uint32_t> registered_record{0};
};
std::array<RING_BUFFER_INFO, DATA_LOG_AREA_MAX> ring_geometry{};
std::array<RingPositions, DATA_LOG_AREA_MAX> ring_positions;
// The header was found changed from outside once since start (said once).
std::array<BOOL, DATA_LOG_AREA_MAX> ring_overwritten{};

bool is_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }
bool has_ring(int area) { return is_area(area) && ring_buffer_info[static_cast<size_t>(area)] != nullptr; }

uint8_t* hist_base() { return get_alarm_hist_area(); }

RING_BUFFER_INFO decode(const uint8_t* p) {
    RING_BUFFER_INFO r{};
    r.header_head_addr = get_le32(p + 0);
    r.record_head_addr = get_le32(p + 4);
    r.next_record_pos = get_le32(p + 8);
    r.head_record_addr = get_le32(p + 12);
    r.header_size = get_le32(p + 16);
    r.registered_record = get_le32(p + 20);
    r.total_record_num = get_le32(p + 24);
    r.record_size = get_le32(p + 28);
    r.end_accumu_area = get_le32(p + 32);
    r.over_write_flag = get_le16(p + 36);
    return r;
}

void encode(uint8_t* p, const RING_BUFFER_INFO& r) {
    put_le32(p + 0, r.header_head_addr);
    put_le32(p + 4, r.record_head_addr);
    put_le32(p + 8, r.next_record_pos);
    put_le32(p + 12, r.head_record_addr);
    put_le32(p + 16, r.header_size);
    put_le32(p + 20, r.registered_record);
    put_le32(p + 24, r.total_record_num);
    put_le32(p + 28, r.record_size);
    put_le32(p + 32, r.end_accumu_area);
    put_le16(p + 36, r.over_write_flag);
    p[38] = p[39] = 0;
}

// The ring as the panel keeps it.
RING_BUFFER_INFO load(int area) {
    const auto a = static_cast<size_t>(area);
    RING_BUFFER_INFO r = ring_geometry[a];
    r.next_record_pos = ring_positions[a].next_record_pos.load();
    r.head_record_addr = ring_positions[a].head_record_addr.load();
    r.registered_record = ring_positions[a].registered_record.load();
    return r;
}

// Keeps the ring's positions and count, and writes the header into the
// area and through to MRAM. A header that no longer holds what was last
// stored was written from outside: said once, and replaced.
void store(int area, const RING_BUFFER_INFO& r) {
    const auto a = static_cast<size_t>(area);
    uint8_t* p = ring_buffer_info[a];
    uint8_t was[sizeof(RING_BUFFER_INFO)];
    encode(was, load(area));
    if (std::memcmp(was, p, sizeof was) != 0 && !ring_overwritten[a]) {
        ring_overwritten[a] = TRUE;
        put_message("data logging area %d: ring header written from outside", area);
    }
    ring_positions[a].next_record_pos = r.next_record_pos;
    ring_positions[a].head_record_addr = r.head_record_addr;
    ring_positions[a].registered_record = r.registered_record;
    encode(p, load(area));
    write_history_area(p, get_hist_offset(p), sizeof(RING_BUFFER_INFO));
}

uint8_t* at(uint32_t offset) { return hist_base() + offset; }
uint32_t offset_of(const uint8_t* p) { return static_cast<uint32_t>(get_hist_offset(p)); }

uint32_t step_forward(const RING_BUFFER_INFO& r, uint32_t pos) {
    pos += r.record_size;
    return pos >= r.end_accumu_area ? r.record_head_addr : pos;
}

uint32_t step_back(const RING_BUFFER_INFO& r, uint32_t pos) {
    return pos < r.record_head_addr + r.record_size ? r.end_accumu_area - r.record_size : pos - r.record_size;
}

// A position on one of the ring's slots.
bool on_slot(const RING_BUFFER_INFO& r, uint32_t pos) {
    return pos >= r.record_head_addr && pos < r.end_accumu_area && (pos - r.record_head_addr) % r.record_size == 0;
}

// What the last run left is still a ring of this geometry: same header
// size, slot size and count at the same place, positions on its slots, and
// as many records from the oldest to the next position as it says it holds.
bool is_kept(const RING_BUFFER_INFO& found, const RING_BUFFER_INFO& laid) {
    if (found.header_head_addr != laid.header_head_addr || found.record_head_addr != laid.record_head_addr ||
        found.header_size != laid.header_size || found.record_size != laid.record_size ||
        found.total_record_num != laid.total_record_num || found.end_accumu_area != laid.end_accumu_area)
        return false;
    if (!on_slot(laid, found.next_record_pos) || !on_slot(laid, found.head_record_addr)) return false;
    if (found.registered_record > laid.total_record_num) return false;
    const uint64_t ring_bytes = uint64_t(laid.total_record_num) * laid.record_size;
    const uint64_t span = (ring_bytes + found.next_record_pos - found.head_record_addr) % ring_bytes;
    return span == uint64_t(found.registered_record % laid.total_record_num) * laid.record_size;
}

}  // namespace

int init_ring_buffer() {
    ring_buffer_info.fill(nullptr);
    ring_renewed.fill(FALSE);
    iterator_info.fill(ITERATOR_INFO{});
    ring_geometry.fill(RING_BUFFER_INFO{});
    ring_overwritten.fill(FALSE);
    for (RingPositions& p : ring_positions) p.next_record_pos = p.head_record_addr = p.registered_record = 0;
    return 0;
}

int init_ring_bugffer_area(int area, uint32_t header_size, uint32_t record_size, uint32_t record_num) {
    if (!is_area(area)) return -1;
    const auto a = static_cast<size_t>(area);
    ring_buffer_info[a] = nullptr;
    ring_renewed[a] = FALSE;
    iterator_info[a] = {};
    ring_geometry[a] = {};
    ring_overwritten[a] = FALSE;
    const uint64_t bytes = uint64_t(sizeof(RING_BUFFER_INFO)) + header_size + uint64_t(record_size) * record_num;
    uint8_t* part = get_data_logging_hist_area();
    if (record_size == 0 || record_num == 0 || bytes > uint64_t(INT32_MAX) || part == nullptr) {
        set_data_logging_hist_byte(area, 0);
        return -1;
    }
    // The size is registered and checked before anything is written, so an
    // area that does not fit never writes past the history area.
    set_data_logging_hist_byte(area, static_cast<int32_t>(bytes));
    if (is_full_data_logging_hist()) {
        set_data_logging_hist_byte(area, 0);
        return -1;
    }
    int64_t offset = get_hist_offset(part);
    for (int i = 0; i < area; ++i) offset += get_data_logging_hist_size(i);
    uint8_t* block = hist_base() + offset;
    ring_buffer_info[a] = block;

    RING_BUFFER_INFO laid{};
    laid.header_head_addr = static_cast<uint32_t>(offset) + sizeof(RING_BUFFER_INFO);
    laid.record_head_addr = laid.header_head_addr + header_size;
    laid.header_size = header_size;
    laid.total_record_num = record_num;
    laid.record_size = record_size;
    laid.end_accumu_area = laid.record_head_addr + record_size * record_num;
    const RING_BUFFER_INFO found = decode(block);
    if (is_kept(found, laid)) {
        laid.next_record_pos = found.next_record_pos;
        laid.head_record_addr = found.head_record_addr;
        laid.registered_record = found.registered_record;
    } else {
        laid.next_record_pos = laid.head_record_addr = laid.record_head_addr;
        laid.registered_record = 0;
        ring_renewed[a] = TRUE;
    }
    ring_geometry[a] = laid;
    ring_geometry[a].next_record_pos = ring_geometry[a].head_record_addr = ring_geometry[a].registered_record = 0;
    // What was found is replaced as a whole: not a change from outside.
    ring_positions[a].next_record_pos = laid.next_record_pos;
    ring_positions[a].head_record_addr = laid.head_record_addr;
    ring_positions[a].registered_record = laid.registered_record;
    encode(block, laid);
    store(area, laid);
    return 0;
}

BOOL is_ring_buffer_renewed(int area) { return is_area(area) ? ring_renewed[static_cast<size_t>(area)] : FALSE; }
BOOL is_ring_buffer_area(int area) { return has_ring(area) ? TRUE : FALSE; }

uint8_t* get_ring_buffer_header_addr(int area) { return has_ring(area) ? at(load(area).header_head_addr) : nullptr; }
uint8_t* get_ring_buffer_record_header_addr(int area) {
    return has_ring(area) ? at(load(area).record_head_addr) : nullptr;
}
uint8_t* get_ring_buffer_record_first(int area) { return has_ring(area) ? at(load(area).head_record_addr) : nullptr; }
uint8_t* get_ring_buffer_head_record_addr(int area) { return get_ring_buffer_record_first(area); }

uint8_t* get_ring_buffer_record_next(int area, const uint8_t* record) {
    if (!has_ring(area) || record == nullptr) return nullptr;
    const RING_BUFFER_INFO& g = ring_geometry[static_cast<size_t>(area)];
    return on_slot(g, offset_of(record)) ? at(step_forward(g, offset_of(record))) : nullptr;
}

uint8_t* get_ring_buffer_record_prev(int area, const uint8_t* record) {
    if (!has_ring(area) || record == nullptr) return nullptr;
    const RING_BUFFER_INFO& g = ring_geometry[static_cast<size_t>(area)];
    return on_slot(g, offset_of(record)) ? at(step_back(g, offset_of(record))) : nullptr;
}

uint8_t* get_ring_buffer_next_record_addr(int area) { return has_ring(area) ? at(load(area).next_record_pos) : nullptr; }

uint8_t* add_ring_buffer_record_num(int area) {
    if (!has_ring(area)) return nullptr;
    RING_BUFFER_INFO r = load(area);
    ITERATOR_INFO& it = iterator_info[static_cast<size_t>(area)];
    r.next_record_pos = step_forward(r, r.next_record_pos);
    if (r.registered_record < r.total_record_num) {
        ++r.registered_record;
    } else {
        // The new record has replaced the oldest one.
        ++it.over_write_record_num;
        if (it.next_record_addr == at(r.head_record_addr)) it.next_record_addr = at(step_forward(r, r.head_record_addr));
        r.head_record_addr = step_forward(r, r.head_record_addr);
    }
    store(area, r);
    if (it.head_record_addr != nullptr) it.head_record_addr = at(r.head_record_addr);
    return at(r.next_record_pos);
}

uint32_t get_ring_buffer_now_record_num(int area) { return has_ring(area) ? load(area).registered_record : 0; }

STATUS clear_ring_buffer_record_area(int area) {
    if (!has_ring(area) || !logging_config[area].is_valid) return OK;
    RING_BUFFER_INFO r = load(area);
    r.next_record_pos = r.head_record_addr = r.record_head_addr;
    r.registered_record = 0;
    r.over_write_flag = 0;
    store(area, r);
    clear_various_error(ERR_CLASS_SD);
    return OK;
}

uint32_t delete_ring_buffer_record_area(int area, uint32_t n) {
    if (!has_ring(area)) return 0;
    RING_BUFFER_INFO r = load(area);
    if (n > r.registered_record) n = r.registered_record;
    uint64_t p = r.head_record_addr + uint64_t(n) * r.record_size;
    if (p >= r.end_accumu_area) p = r.record_head_addr + (p - r.end_accumu_area) / r.record_size * r.record_size;
    r.head_record_addr = static_cast<uint32_t>(p);
    ITERATOR_INFO& it = iterator_info[static_cast<size_t>(area)];
    if (it.head_record_addr != nullptr) it.head_record_addr = at(r.head_record_addr);
    r.registered_record -= n;
    store(area, r);
    return r.registered_record;
}

uint8_t* ring_buffer_prev_data(int area) {
    if (!has_ring(area)) return nullptr;
    const RING_BUFFER_INFO r = load(area);
    if (r.registered_record == 0) return nullptr;
    return at(step_back(r, r.next_record_pos));
}

int create_iterator(int area) {
    if (!has_ring(area)) return 0;
    ITERATOR_INFO& it = iterator_info[static_cast<size_t>(area)];
    it.head_record_addr = it.next_record_addr = get_ring_buffer_record_first(area);
    it.over_write_record_num = 0;
    return 0;
}

int delete_iterator(int area) {
    if (is_area(area)) iterator_info[static_cast<size_t>(area)] = {};
    return 0;
}

BOOL is_used_iterator(int area) {
    return is_area(area) && iterator_info[static_cast<size_t>(area)].head_record_addr != nullptr ? TRUE : FALSE;
}

int reset_iterator(int area) {
    if (has_ring(area)) iterator_info[static_cast<size_t>(area)].next_record_addr = get_ring_buffer_record_first(area);
    return 0;
}

uint32_t iterator_has_next(int area, uint8_t** record) {
    if (!has_ring(area)) {
        *record = nullptr;
        return 0;
    }
    ITERATOR_INFO& it = iterator_info[static_cast<size_t>(area)];
    *record = it.next_record_addr;
    if (it.next_record_addr != nullptr) it.next_record_addr = get_ring_buffer_record_next(area, it.next_record_addr);
    return it.over_write_record_num;
}

uint8_t* iterator_has_head(int area) { return get_ring_buffer_record_first(area); }

uint8_t* iterator_prev_data(int area) {
    if (!has_ring(area)) return nullptr;
    const ITERATOR_INFO& it = iterator_info[static_cast<size_t>(area)];
    if (it.next_record_addr == nullptr || it.next_record_addr == get_ring_buffer_record_first(area)) return nullptr;
    return get_ring_buffer_record_prev(area, it.next_record_addr);
}

uint32_t get_over_write_record(int area) {
    return is_area(area) ? iterator_info[static_cast<size_t>(area)].over_write_record_num : 0;
}

int clear_over_write_record(int area) {
    if (is_area(area)) iterator_info[static_cast<size_t>(area)].over_write_record_num = 0;
    return 0;
}

RING_BUFFER_INFO get_ring_buffer_info(int area) { return has_ring(area) ? load(area) : RING_BUFFER_INFO{}; }
