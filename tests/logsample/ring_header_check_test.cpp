// Data-logging ring headers written from outside: the history area is the
// panel's word device 0xAA, which the "?" protocol writes (WMW). Each
// 32-bit field of an area's ring header, and the difference record's
// position in its area header, is written with 0, 1, the block's size,
// 0x7FFF, 0xFFFF, 0x8000 and 0x40000000 while two areas log; samples
// follow and the line graphs' view walks the ring: nothing outside the
// area's block changes, in the RAM image or in backup memory, the samples
// land in the ring as taken, the header in backup memory is the layout's
// again, and the next start keeps both rings.
#include <algorithm>
#include <string>
#include <vector>

#include "kernel/mmap.h"
#include "logging/area_view.h"
#include "logsample/sample_fixture.h"
#include "support/gp_frame.h"
#include "toolcom/memcom.h"

namespace ringcheck {

using namespace logsample;
using logt::dt;

// Both areas keep 4 records and sample every second: 4 + 32 slots.
constexpr uint32_t SLOTS = 4 + 32;
// Area 0: time, D100 (MOMENT), D101 (DIFFERENCE); area 1: time, D200.
constexpr uint32_t REC[2] = {4 + 2 + 2, 4 + 2};
// Header parts: a running sum of 32 + record size (no valid flags).
constexpr uint32_t HEAD[2] = {32 + REC[0], 32 + REC[0] + 32 + REC[1]};
constexpr uint32_t BLOCK[2] = {40 + HEAD[0] + REC[0] * SLOTS, 40 + HEAD[1] + REC[1] * SLOTS};

struct Field {
    const char* name;
    uint32_t at;  // byte offset in the block
};
const Field FIELDS[] = {{"header_head_addr", 0},  {"record_head_addr", 4}, {"next_record_pos", 8},
                        {"head_record_addr", 12}, {"header_size", 16},     {"registered_record", 20},
                        {"total_record_num", 24}, {"record_size", 28},     {"end_accumu_area", 32},
                        {"diff_addr", 40 + 28}};

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

class RingHeaderCheck : public SampleTest {
protected:
    void boot_areas() {
        LogArea a;
        a.trig = TRIG_TYPE_INTERVAL;
        a.trig_block = interval_block(0, 1, 1);  // values from the device cache
        a.total = 4;
        a.devs = {LogDev{reg(100), 0x01, 0, 5, 0}, LogDev{reg(101), 0x01, 1, 5, 0}};
        LogArea b = a;
        b.area = 1;
        b.devs = {LogDev{reg(200), 0x01, 0, 5, 0}};
        boot_with({a, b}, dt(2024, 1, 31, 10, 0, 0));
        ASSERT_EQ(init_area_view_columns(), 0);
        for (int k = 0; k < 2; ++k) ASSERT_EQ(uint32_t(get_data_logging_hist_size(k)), BLOCK[k]) << k;
    }
    size_t block_at(int k) { return size_t(get_ring_buffer_header_addr(k) - 40 - area()); }
    // One sample of area k through the manager's add path, one second on.
    void sample(int k) {
        ++n;
        if (k == 0) {
            set_word(100, uint16_t(n));
            set_word(101, uint16_t(3 * n));
        } else {
            set_word(200, uint16_t(1000 + n));
        }
        taken[k].push_back(uint16_t(k == 0 ? n : 1000 + n));
        t = *add_datetime(&t, DATETIME_UNIT_SEC, 1);
        add_data_logging_record_data(k, 0, &t);
    }
    // The first column of each record area k holds, oldest first, as
    // backup memory has them.
    std::vector<uint16_t> held_values(int k) {
        std::vector<uint16_t> v;
        for (const std::vector<uint8_t>& r : mram_records(k)) v.push_back(uint16_t(r[4] | r[5] << 8));
        return v;
    }
    // The line graphs' view of area k's first column, oldest first.
    std::vector<uint16_t> view_values(int k) {
        std::vector<uint16_t> v;
        long count = 0;
        AREA_VIEW_MNG view{};
        if (analyze_sampling_data_info(k, 0, &count, &view) != 0) return v;
        for (long i = 0; i < count; ++i) {
            DATETIME d{};
            uint32_t value = 0;
            get_sampling_record(&d, &value, &view);
            v.push_back(uint16_t(value));
        }
        return v;
    }
    // The ring header in the history area is the layout's: positions on
    // slots, at most SLOTS records; with `diff`, the area header places the
    // difference record behind itself too (a stored position the panel
    // does not use: it is the layout's again at the next start).
    ::testing::AssertionResult header_sane(int k, bool diff = false) {
        const uint8_t* h = area() + block_at(k);
        const uint32_t block = uint32_t(block_at(k));
        const uint32_t first = block + 40 + HEAD[k], end = first + REC[k] * SLOTS;
        const uint32_t want[] = {block + 40, first};
        if (le32(h) != want[0] || le32(h + 4) != want[1] || le32(h + 16) != HEAD[k] || le32(h + 24) != SLOTS ||
            le32(h + 28) != REC[k] || le32(h + 32) != end)
            return ::testing::AssertionFailure() << "geometry changed";
        if (diff && le32(h + 40 + 28) != block + 40 + 32)
            return ::testing::AssertionFailure() << "difference record at " << le32(h + 40 + 28);
        for (uint32_t pos : {le32(h + 8), le32(h + 12)})
            if (pos < first || pos >= end || (pos - first) % REC[k] != 0)
                return ::testing::AssertionFailure() << "position " << pos << " is no slot";
        if (le32(h + 20) > SLOTS) return ::testing::AssertionFailure() << le32(h + 20) << " records";
        return ::testing::AssertionSuccess();
    }
    std::string write_field(int k, const Field& f, uint32_t value) {
        const std::string req = gp::history_write(uint32_t((block_at(k) + f.at) / 2), 2, gp::le32_words(value));
        uint8_t res[64] = {};
        const int len = qvmem_write_process(res, reinterpret_cast<const uint8_t*>(req.data()), int(req.size()));
        return std::string(reinterpret_cast<const char*>(res), size_t(std::max(len, 0)));
    }

    uint32_t n = 0;
    DATETIME t = dt(2024, 1, 31, 10, 0, 0);
    std::vector<uint16_t> taken[2];
};

TEST_F(RingHeaderCheck, HeaderWordsWrittenFromOutsideNeverMoveARingOutOfItsBlock) {
    boot_areas();
    ASSERT_EQ(static_cast<uint8_t*>(get_mmap_address(MMAP_ID_DEVICE_VALUE)), area() + get_mmap_length(MMAP_ID_HISTORY));
    for (int k = 0; k < 2; ++k) {
        for (const Field& f : FIELDS) {
            for (uint32_t value : {0u, 1u, BLOCK[k], 0x7FFFu, 0xFFFFu, 0x8000u, 0x40000000u}) {
                SCOPED_TRACE(::testing::Message() << "area " << k << ", " << f.name << " := " << value);
                sample(0);
                sample(1);
                const std::vector<uint8_t> ram = ram_image();
                const std::vector<uint8_t> mram = mram_history();
                ASSERT_EQ(write_field(k, f, value).substr(0, 6), "?01WMW");

                // The next samples, the ring as backup memory and the line
                // graphs' view have it.
                for (int i = 0; i < 3; ++i) sample(k);
                const std::vector<uint16_t> held = held_values(k);
                ASSERT_GE(held.size(), 3u);
                EXPECT_EQ(std::vector<uint16_t>(held.end() - 3, held.end()),
                          std::vector<uint16_t>(taken[k].end() - 3, taken[k].end()));
                EXPECT_EQ(view_values(k), held);
                EXPECT_TRUE(header_sane(k));
                EXPECT_EQ(changed_outside(ram, ram_image(), block_at(k), BLOCK[k]), "");
                EXPECT_EQ(changed_outside(mram, mram_history(), block_at(k), BLOCK[k]), "");
                EXPECT_TRUE(mirrored());
                if (::testing::Test::HasFailure()) return;
            }
            // The next start keeps both rings as they were.
            const std::vector<uint16_t> before[2] = {held_values(0), held_values(1)};
            restart_logging(false);
            for (int j = 0; j < 2; ++j) {
                EXPECT_TRUE(header_sane(j, true)) << j;
                EXPECT_EQ(held_values(j), before[j]) << j;
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The two writes of a PC tool that made the panel write outside its
// blocks: the next-record position 0x40000000 and 60,000 (history offset
// 60,000 lies far past both blocks).
TEST_F(RingHeaderCheck, TheNextRecordPositionOutsideTheBlockIsNotFollowed) {
    boot_areas();
    for (int i = 0; i < 9; ++i) sample(0);
    for (uint32_t value : {0x40000000u, 60000u}) {
        const std::vector<uint8_t> ram = ram_image();
        ASSERT_EQ(write_field(0, FIELDS[2], value).substr(0, 6), "?01WMW");
        for (int i = 0; i < 2; ++i) sample(0);
        EXPECT_EQ(changed_outside(ram, ram_image(), block_at(0), BLOCK[0]), "") << value;
    }
    EXPECT_EQ(held_values(0), taken[0]);
    EXPECT_TRUE(header_sane(0));
}

}  // namespace ringcheck
