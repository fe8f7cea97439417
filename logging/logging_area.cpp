/*
 * Manages the block each logging area keeps in the history memory: a header, valid flags, a
 * difference record and the ring behind them. init_data_logging_area must run first, because it
 * sets the header pointers that the accessors rely on; an area without one reads as zeros and
 * ignores writes. Header changes follow a read, modify, write pattern and go through to MRAM at
 * once. The count of written records lives in an atomic, with the header as its stored copy. After
 * a restart, recorver_data_logging_area uses the stored state to queue, close, continue or clear
 * what the last run left.
 */
#include "logging/logging_area.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "logging/data_logging.h"
#include "logging/datetime_calc.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"
#include "logging/ring_buffer.h"
#include "parts/hist_mng.h"
#include "plccom/plc_send.h"
#include "store/mram.h"

namespace {

constexpr uint32_t SRAM_INFO_SIZE = sizeof(DATA_LOG_SRAM_INFO);

// Header of each laid-out area (null: not configured, or withdrawn).
std::array<uint8_t*, DATA_LOG_AREA_MAX> data_log_sram_info{};
// Header part H of each laid-out area.
std::array<uint32_t, DATA_LOG_AREA_MAX> header_size{};
// Records of each area's work file already on the card: the panel's own
// count, taken from the header once at start and then only written to it
// (a master may write the header's words, and this count decides when the
// work file closes and how many records a request covers). Atomic because
// the card writer counts on while the main loop asks.
std::array<std::atomic<uint32_t>, DATA_LOG_AREA_MAX> sd_written_num{};
DATETIME record_date_buf;

bool is_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }
const PLC_DATA_LOGGING_CONFIG& cfg(int area) { return logging_config[area]; }
// Null covers both a bad index and an area without a block, so callers need one test for the two
// cases.
uint8_t* header_of(int area) { return is_area(area) ? data_log_sram_info[static_cast<size_t>(area)] : nullptr; }

// Fields sit at fixed byte offsets in little-endian order, some of them unaligned, hence the
// byte-wise helpers. The date has bytes 4 to 10, so DATETIME may not grow beyond 7 bytes.
DATA_LOG_SRAM_INFO decode(const uint8_t* p) {
    DATA_LOG_SRAM_INFO h{};
    h.id = get_le16(p + 0);
    h.is_sampling = p[2];
    h.write_status = p[3];
    std::memcpy(&h.area_first, p + 4, sizeof(DATETIME));
    h.rec_num = get_le32(p + 11);
    h.complete_day = get_le16(p + 15);
    h.complete_month = get_le16(p + 17);
    h.header_addr = get_le32(p + 19);
    h.valid_flag_addr = get_le32(p + 23);
    h.is_valid = p[27];
    h.diff_addr = get_le32(p + 28);
    return h;
}

// Must mirror decode offset by offset; the last field ends at byte 31, and SRAM_INFO_SIZE has to
// cover that.
void encode(uint8_t* p, const DATA_LOG_SRAM_INFO& h) {
    put_le16(p + 0, h.id);
    p[2] = h.is_sampling;
    p[3] = h.write_status;
    std::memcpy(p + 4, &h.area_first, sizeof(DATETIME));
    put_le32(p + 11, h.rec_num);
    put_le16(p + 15, h.complete_day);
    put_le16(p + 17, h.complete_month);
    put_le32(p + 19, h.header_addr);
    put_le32(p + 23, h.valid_flag_addr);
    p[27] = h.is_valid;
    put_le32(p + 28, h.diff_addr);
}

void write_through(const uint8_t* p, int size) { write_history_area(p, get_hist_offset(p), size); }

// The slots physically present, margin included. Valid flags are kept per slot, so bounds and
// sizes use this count and not total_cnt.
uint32_t slot_count(int area) { return cfg(area).area.total_cnt + get_logging_margin_record(area); }

// The three positions of a header at `p`.
void set_positions(int area, const uint8_t* p, DATA_LOG_SRAM_INFO* h) {
    h->header_addr = static_cast<uint32_t>(get_hist_offset(p));
    h->valid_flag_addr = h->header_addr + SRAM_INFO_SIZE;
    // The difference record follows the flags directly. With 116 slots and flags enabled, these
    // take 15 bytes, so it may start at an odd address.
    h->diff_addr = h->valid_flag_addr + get_valid_flag_area_size(area);
}

uint8_t* diff_record(int area) {
    uint8_t* p = header_of(area);
    return p == nullptr ? nullptr : p + SRAM_INFO_SIZE + get_valid_flag_area_size(area);
}

// Month 0 cannot occur in a real date and marks one that was never set.
bool is_set(const DATETIME& d) { return d.tm_mon != 0; }

// High-speed and recorder areas give null here; the comparisons below are reached for time and
// calendar interval areas, which have a commit rule.
const DATA_LOG_COMMIT* commit_of(int area) {
    switch (cfg(area).trig_type) {
    case TRIG_TYPE_INTERVAL: return &cfg(area).trig.interval.commit;
    case TRIG_TYPE_TIME: return &cfg(area).trig.time.commit;
    case TRIG_TYPE_DEVICE: return &cfg(area).trig.device.commit;
    default: return nullptr;
    }
}

bool is_interval_calendar(int area) {
    const uint8_t u = cfg(area).trig.interval.commit.unit_type;
    return cfg(area).trig_type == TRIG_TYPE_INTERVAL && (u == COMMIT_UNIT_DAILY || u == COMMIT_UNIT_MONTHLY);
}
bool is_time_area(int area) { return cfg(area).trig_type == TRIG_TYPE_TIME; }

// End of the period that began with the work file's first record.
DATETIME period_end(int area, const DATETIME& first) {
    DATETIME start{};
    calc_data_logging_start_time(area, &first, &start);
    return *get_end_time_data_log(area, &start);
}

bool later(const DATETIME& a, const DATETIME& b) { return compare_time(&a, &b) == COMPARE_LEFT_LARGE; }

// The work file's days or months are complete (bit 6 set, calendar areas).
bool is_period_complete(int area, const DATA_LOG_SRAM_INFO& h) {
    // A time area is judged by the end of its window, which can fall on the day after the first
    // record; an interval area is judged by the first record itself.
    if (is_time_area(area)) {
        const DATETIME end = period_end(area, h.area_first);
        return compare_day_mon(&end, commit_of(area), area) == OK;
    }
    return compare_day_time(&h.area_first, commit_of(area), area) == OK;
}

}  // namespace

// Packs year, month, day, hour, minute and second into 6, 4, 5, 5, 6 and 6 bits from the top, 32
// in all. Later dates give larger numbers as long as the year fits its 6 bits. A real date is
// never 0, because its month is at least 1.
LOG_DATE encode_log_date(const DATETIME* d) {
    return (uint32_t(d->tm_year & 0x3F) << 26) | (uint32_t(d->tm_mon & 0x0F) << 22) |
           (uint32_t(d->tm_mday & 0x1F) << 17) | (uint32_t(d->tm_hour & 0x1F) << 12) |
           (uint32_t(d->tm_min & 0x3F) << 6) | uint32_t(d->tm_sec & 0x3F);
}

DATETIME decode_log_date(LOG_DATE v) {
    // Whatever else DATETIME holds beyond the six packed fields stays zero.
    DATETIME d{};
    d.tm_year = static_cast<uint8_t>(v >> 26 & 0x3F);
    d.tm_mon = static_cast<uint8_t>(v >> 22 & 0x0F);
    d.tm_mday = static_cast<uint8_t>(v >> 17 & 0x1F);
    d.tm_hour = static_cast<uint8_t>(v >> 12 & 0x1F);
    d.tm_min = static_cast<uint8_t>(v >> 6 & 0x3F);
    d.tm_sec = static_cast<uint8_t>(v & 0x3F);
    return d;
}

// Spare slots on top of total_cnt, doubled for the one-second setting. The result feeds the ring
// geometry and the flag size, so it must depend on the configuration alone and stay the same while
// the block is in use.
uint32_t get_logging_margin_record(int area) {
    if (!is_area(area)) return 16;
    const PLC_DATA_LOGGING_CONFIG& c = cfg(area);
    bool every_second = false;
    if (c.trig_type == TRIG_TYPE_INTERVAL) {
        every_second = c.trig.interval.sampling_int.unit_type == 0 && c.trig.interval.sampling_int.int_time == 1;
    } else if (c.trig_type == TRIG_TYPE_TIME) {
        const DATA_LOG_TIME& t = c.trig.time.int_time;
        every_second = t.hour == 0 && t.min == 0 && t.sec == 1;
    }
    return every_second ? 32 : 16;
}

uint32_t get_valid_flag_area_size(int area) {
    if (!is_area(area) || (cfg(area).area.format & 0x02) == 0) return 0;
    // One bit per slot, rounded up to bytes: 100 records plus 16 spare make 116 slots, and 115 / 8
    // + 1 = 15 bytes.
    return (slot_count(area) - 1) / 8 + 1;
}

uint32_t get_data_logging_header_size(int area) {
    return header_of(area) != nullptr ? header_size[static_cast<size_t>(area)] : 0;
}

uint8_t* get_data_log_sram_info(int area) { return header_of(area); }

DATA_LOG_SRAM_INFO read_data_log_sram_info(int area) {
    const uint8_t* p = header_of(area);
    // The zeroed result makes an area without a block look stopped, with nothing written to the
    // card.
    if (p == nullptr) return DATA_LOG_SRAM_INFO{};
    // The positions are the layout's: the header is a word device a master
    // writes, so its stored positions are never used (and the next write of
    // the header puts the layout's back).
    DATA_LOG_SRAM_INFO h = decode(p);
    set_positions(area, p, &h);
    h.rec_num = sd_written_num[static_cast<size_t>(area)].load();
    return h;
}

int write_data_log_sram_info(int area, const DATA_LOG_SRAM_INFO& info) {
    uint8_t* p = header_of(area);
    if (p == nullptr) return 0;
    // The caller's rec_num replaces the live count. An info that did not come from a fresh read
    // would therefore set the count back.
    sd_written_num[static_cast<size_t>(area)] = info.rec_num;
    encode(p, info);
    write_through(p, SRAM_INFO_SIZE);
    return 0;
}

int init_data_logging_management() {
    init_data_logging_area();
    init_data_logging_area_clear();
    init_data_logging_write_mng();
    return 0;
}

int init_data_logging_area() {
    init_ring_buffer();
    data_log_sram_info.fill(nullptr);
    header_size.fill(0);
    for (std::atomic<uint32_t>& n : sd_written_num) n = 0;
    uint32_t h = 0;
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) {
        set_data_logging_hist_byte(area, 0);
        if (!cfg(area).is_valid) continue;
        h += SRAM_INFO_SIZE + get_valid_flag_area_size(area) + cfg(area).record_data_size;
        // An area whose block does not fit keeps no header: nothing of it
        // is ever written.
        if (init_ring_bugffer_area(area, h, cfg(area).record_data_size, slot_count(area)) != 0) continue;
        uint8_t* p = get_ring_buffer_header_addr(area);
        // Set before the calls below, since clear_data_logging_area and write_data_log_sram_info
        // do nothing without a header pointer.
        data_log_sram_info[static_cast<size_t>(area)] = p;
        header_size[static_cast<size_t>(area)] = h;
        if (is_ring_buffer_renewed(area)) {
            // A ring of another geometry (or none) was found: what the
            // header says about it is stale too.
            clear_data_logging_area(area);
            continue;
        }
        // What the last run left: its count is taken here, once.
        DATA_LOG_SRAM_INFO info = decode(p);
        // The header was decoded directly because read_data_log_sram_info would return the count
        // zeroed above. The write below loads the stored count into the atomic and saves the
        // recomputed positions.
        set_positions(area, p, &info);
        write_data_log_sram_info(area, info);
    }
    return 0;
}

int init_data_logging_area_clear() {
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area)
        if (cfg(area).is_valid) area_first_flag[area] = TRUE;
    return 0;
}

// Resets the header, the written count and the difference record, and stops sampling. The ring's
// records and the valid flags are left as they are.
int clear_data_logging_area(int area) {
    uint8_t* p = header_of(area);
    if (p == nullptr || !cfg(area).is_valid) return 0;
    DATA_LOG_SRAM_INFO info{};
    info.id = DATA_LOG_SRAM_ID;
    info.write_status = WRITE_STATUS_IDLE;
    set_positions(area, p, &info);
    sd_written_num[static_cast<size_t>(area)] = 0;
    encode(p, info);
    // Needs the header encoded just above, since it reads the header back, changes the sampling
    // byte and writes it again.
    set_data_logging_end(area);
    // The difference record no longer exists.
    std::memset(diff_record(area), 0, 4);
    // Covers the header, the flags and the four date bytes of the difference record in one write,
    // as they lie next to each other.
    write_through(p, static_cast<int>(SRAM_INFO_SIZE + get_valid_flag_area_size(area) + 4));
    return 0;
}

// Unlike clear_data_logging_area, this keeps the written count, the first date and the day and
// month counters, so the work file can be continued.
int clear_data_logging_area_pow(int area) {
    if (header_of(area) == nullptr || !cfg(area).is_valid) return 0;
    DATA_LOG_SRAM_INFO info = read_data_log_sram_info(area);
    info.write_status = WRITE_STATUS_IDLE;
    write_data_log_sram_info(area, info);
    return set_data_logging_end(area);
}

int set_data_logging_start(int area) {
    if (header_of(area) == nullptr) return 0;
    DATA_LOG_SRAM_INFO info = read_data_log_sram_info(area);
    info.is_sampling = 1;
    write_data_log_sram_info(area, info);
    // The high-speed mode is one state for the whole program, so it follows the area started last.
    // Whether the PLC sender is ready selects the waiting state.
    if (cfg(area).trig_type == TRIG_TYPE_HIGH && cfg(area).plc_read == 2) {
        data_logging_high_mode_status = is_ready_plc_send() == 0 ? HIGH_MODE_WAITING : HIGH_MODE_WAITING_SCAN;
        high_mode_area_index = static_cast<uint8_t>(area);
    }
    return 0;
}

int set_data_logging_end(int area) {
    if (header_of(area) == nullptr) return 0;
    DATA_LOG_SRAM_INFO info = read_data_log_sram_info(area);
    info.is_sampling = 0;
    write_data_log_sram_info(area, info);
    // Takes back the mode that set_data_logging_start chose, under the same condition; the two
    // tests must stay alike.
    if (cfg(area).trig_type == TRIG_TYPE_HIGH && cfg(area).plc_read == 2) data_logging_high_mode_status = HIGH_MODE_NONE;
    return 0;
}

BOOL is_data_logging_starting(int area) { return read_data_log_sram_info(area).is_sampling != 0 ? TRUE : FALSE; }

uint32_t get_sd_written_num(int area) { return read_data_log_sram_info(area).rec_num; }

int set_data_recorder_end_trig_recover(int area) {
    const DATETIME now = machine_info.systime;
    start_data_logging(area, &now);
    return 0;
}

int set_data_recorder_end_trig(int) { return 0; }

// The packed date doubles as the presence mark: 0 means there is no difference record, which is
// why clearing the area zeroes just those four bytes.
BOOL is_exist_data_diff_area(int area) {
    const uint8_t* d = diff_record(area);
    return d != nullptr && get_le32(d) != 0 ? TRUE : FALSE;
}

uint8_t* get_data_diff_record(int area) { return diff_record(area); }

// The ring's previous record comes first and the difference record stands in when the ring has
// none. The pointer is past the date, at the first value; null means there is nothing to repeat or
// subtract from.
uint8_t* get_prev_data_logging(int area) {
    if (uint8_t* r = ring_buffer_prev_data(area)) return r + 4;
    if (is_exist_data_diff_area(area)) return diff_record(area) + 4;
    return nullptr;
}

int set_valid_flag(int area, uint32_t slot, BOOL value) {
    uint8_t* p = header_of(area);
    if (p == nullptr || (cfg(area).area.format & 0x02) == 0 || slot >= slot_count(area)) return 0;
    // The highest bit of a byte is its first slot: slot 10 is byte 1, mask 0x20. One byte is
    // changed and written through, so neighbouring flags keep their state.
    uint8_t* byte = p + SRAM_INFO_SIZE + slot / 8;
    const auto bit = static_cast<uint8_t>(0x80u >> (slot % 8));
    *byte = static_cast<uint8_t>(value ? (*byte | bit) : (*byte & ~bit));
    write_through(byte, 1);
    return 0;
}

BOOL get_valid_flag(int area, uint32_t slot) {
    const uint8_t* p = header_of(area);
    // Areas without flags answer FALSE for all slots, so FALSE alone does not prove that a record
    // was marked invalid.
    if (p == nullptr || (cfg(area).area.format & 0x02) == 0 || slot >= slot_count(area)) return FALSE;
    return (p[SRAM_INFO_SIZE + slot / 8] & (0x80u >> (slot % 8))) != 0 ? TRUE : FALSE;
}

// Turns a record address into its slot number: 72 bytes past the first record with records of 24
// bytes is slot 3. A null or earlier address gives 0, the same as the first slot.
uint32_t get_valid_flag_pos_(int area, const uint8_t* record) {
    const uint8_t* first = get_ring_buffer_record_header_addr(area);
    const uint32_t size = cfg(area).record_data_size;
    if (first == nullptr || record == nullptr || record <= first || size == 0) return 0;
    return static_cast<uint32_t>(record - first) / size;
}

// The result points to one shared buffer that the next call overwrites, so copy it before decoding
// another record.
DATETIME* get_record_date(const uint8_t* record) {
    record_date_buf = decode_log_date(get_le32(record));
    return &record_date_buf;
}

uint8_t* set_record_date(const DATETIME* date, uint8_t* record) {
    // Just the date is stored and written through here; the caller fills the values behind it and
    // writes them itself.
    put_le32(record, encode_log_date(date));
    write_through(record, 4);
    return record + 4;
}

int get_next_date_interval(int area, DATETIME* date) {
    if (!is_area(area)) return 0;
    // Areas without a fixed period keep the date unchanged.
    if (cfg(area).trig_type == TRIG_TYPE_INTERVAL) {
        const DATA_LOG_READ_PLC& s = cfg(area).trig.interval.sampling_int;
        *date = *add_datetime(date, s.unit_type, s.int_time);
    } else if (cfg(area).trig_type == TRIG_TYPE_TIME) {
        *date = *add_datetime_detail(date, &cfg(area).trig.time.int_time);
    }
    return 0;
}

int check_data_logging_error(int area) {
    if (!is_area(area) || cfg(area).save.valid != 1 || !cfg(area).is_valid || header_of(area) == nullptr) return 0;
    const DATA_LOG_SRAM_INFO info = read_data_log_sram_info(area);
    // Reports -1 when power failed while a write or rename was under way. The id is checked too,
    // so leftover bytes in a header that was never set up do not count as an interrupted write.
    return info.id == DATA_LOG_SRAM_ID && info.write_status != WRITE_STATUS_IDLE ? -1 : 0;
}

// Start-up recovery in order: an interrupted write or rename is settled first, then records still
// held are queued, then a work file without held records is closed or continued. What remains is
// cleared. Returns -1 when closing the work file did not succeed and the area is not set to keep
// its current file.
int recorver_data_logging_area(int area) {
    if (!is_area(area) || cfg(area).save.valid != 1 || !cfg(area).is_valid) return 0;
    // A withdrawn area has no block to recover.
    if (header_of(area) == nullptr) return 0;
    DATA_LOG_SRAM_INFO info = read_data_log_sram_info(area);
    // Without the id the other header fields mean nothing, so the area starts afresh.
    if (info.id != DATA_LOG_SRAM_ID) {
        clear_data_logging_area(area);
        return 0;
    }
    DATA_LOG_STATUS& st = data_log_status[area];
    if (info.write_status == WRITE_STATUS_WRITING) {
        // Power failed while records went to the work file: it may hold a
        // torn row, so it is closed as an ERR file.
        if (recover_data_logging_sd(area, &info.area_first, COMMIT_AREA_FULL) == 0) {
            info.area_first = {};
        } else {
            st.next_rename_type = RENAME_ERR;
        }
        // Zeroed whether or not the file could be closed. The branches below then see no open work
        // file, so the power-on branch leaves the ERR rename in place.
        info.rec_num = 0;
        write_data_log_sram_info(area, info);
    }
    if (info.write_status == WRITE_STATUS_RENAMING) {
        // Power failed while the work file got its final name: recovered
        // as an idle area. The records still held are queued again and the
        // work file, if it is still there, is closed or continued, so no
        // record is lost whether the rename had finished or not.
        info.write_status = WRITE_STATUS_IDLE;
        write_data_log_sram_info(area, info);
    }
    const uint8_t trig = cfg(area).trig_type;
    // These kinds do not resume a run after power-on. The check stands after the repair above, so
    // a file torn by the power failure has been dealt with by then.
    if (trig == TRIG_TYPE_HIGH || trig == TRIG_TYPE_RECORDER) {
        clear_data_logging_area(area);
        return 0;
    }
    const bool keep_current = (cfg(area).save.setting & SAVE_SETTING_KEEP_CURRENT) != 0;
    const bool calendar = is_time_area(area) || is_interval_calendar(area);
    const DATETIME now = machine_info.systime;
    if (get_ring_buffer_now_record_num(area) != 0) {
        SD_WRITE_REQUEST req{};
        req.area_index = area;
        if (!keep_current) {
            req.commit_type = COMMIT_POWER_ON;
            // Rows already on the card belong to the file from before the power failure. It gets
            // its own rename type, and the count restarts at 0 for the records queued now.
            if (info.rec_num != 0) {
                st.next_rename_type = RENAME_ADD_POW;
                info.rec_num = 0;
                write_data_log_sram_info(area, info);
            }
        } else {
            req.commit_type = COMMIT_POWER_ON_CURR;
            if (calendar) {
                // The first date can be missing, for example after the interrupted-write step
                // cleared it. The oldest held record then supplies it, because the period is
                // calculated from this date.
                if (!is_set(info.area_first)) {
                    info.area_first = *get_record_date(get_ring_buffer_record_first(area));
                    write_data_log_sram_info(area, info);
                }
                if (is_time_area(area)) {
                    const DATETIME end = period_end(area, info.area_first);
                    // The window must have ended by now and its days or months must be complete;
                    // otherwise the file stays open.
                    if (!later(end, now) && compare_day_mon(&end, commit_of(area), area) == OK)
                        st.next_rename_type = RENAME_POW_SET;
                } else if (compare_day_time(&info.area_first, commit_of(area), area) == OK) {
                    st.next_rename_type = RENAME_POW_SET;
                } else if (!is_set(st.first_date)) {
                    // The period is still running, so the present time becomes the first date
                    // unless one is already set.
                    st.first_date = now;
                }
            }
        }
        // Queued after the rename type, the count and the first date are settled, as the request
        // is served with them in place.
        set_sd_write_request(&req, SD_TYPE_WRITE_REQUEST);
        make_data_log_pow_file = TRUE;
        return 0;
    }
    // Nothing is held in the ring, but the work file has rows on the card.
    if (info.rec_num != 0) {
        if (!keep_current) {
            // On failure the count is dropped but the rest of the header stays; on success control
            // falls through to the full clear at the end.
            if (recover_data_logging_sd_restart(area, &info.area_first, COMMIT_POWER_ON) != 0) {
                info.rec_num = 0;
                write_data_log_sram_info(area, info);
                return -1;
            }
        } else if (calendar) {
            // An unfinished day or month goes on in the same file, so its count and first date are
            // kept.
            if (!is_period_complete(area, info)) return clear_data_logging_area_pow(area);
            if (recover_data_logging_sd_restart(area, &info.area_first, COMMIT_NORMAL) != 0) {
                // The period is over but the file could not be closed now. The rename type is
                // noted for later, and the count is kept.
                st.next_rename_type = RENAME_SET;
                return clear_data_logging_area_pow(area);
            }
        } else {
            // Files closed by record count simply continue from the number of rows already
            // written.
            return clear_data_logging_area_pow(area);
        }
    }
    // Reached when there is neither a held record nor a counted row, or when the work file has
    // just been closed.
    clear_data_logging_area(area);
    return 0;
}
