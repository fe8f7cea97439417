// Logging areas on the host board: the history suite's fixture (memory
// map, MRAM stand-in, alarm and line blocks) plus logging areas laid out by
// the start-up's data-logging set-up. A restart lays everything out again
// from what MRAM holds, as a power-on does.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "history/hist_fixture.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "logging/data_logging.h"
#include "logging/datetime_calc.h"
#include "logging/logging_area.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"
#include "logging/ring_buffer.h"
#include "store/mram.h"

// What the SD placeholders were asked (until the SD writer lands).
struct PlaceholderSdCall {
    std::string op;
    int area;
    int commit_type;
    DATETIME date;
};
extern std::vector<PlaceholderSdCall> placeholder_sd_calls;
extern int placeholder_recover_result;
extern int placeholder_restart_result;

namespace logt {

inline DATETIME dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DATETIME{static_cast<uint8_t>(s),  static_cast<uint8_t>(mi), static_cast<uint8_t>(h),
                    static_cast<uint8_t>(d),  static_cast<uint8_t>(mo), static_cast<uint8_t>(y - 2000), 0};
}

}  // namespace logt

class LogTest : public HistTest {
protected:
    void SetUp() override {
        HistTest::SetUp();
        std::memset(&logging_config, 0, sizeof logging_config);
        placeholder_sd_calls.clear();
        placeholder_recover_result = 0;
        placeholder_restart_result = 0;
        make_data_log_pow_file = FALSE;
    }
    void TearDown() override {
        std::memset(&logging_config, 0, sizeof logging_config);
        // Lays out no area: the rings of this test point into the memory
        // map that the next test's start-up allocates anew.
        init_data_logging_area();
        make_data_log_pow_file = FALSE;
        HistTest::TearDown();
    }

    // An interval area of `total` records of `rec_size` bytes sampled every
    // `sec` seconds, saved to the SD card.
    PLC_DATA_LOGGING_CONFIG& interval_area(int area, uint32_t total, uint32_t rec_size, uint16_t sec = 10,
                                           uint8_t format = 0x01) {
        PLC_DATA_LOGGING_CONFIG& c = logging_config[area];
        c = {};
        c.is_valid = TRUE;
        c.trig_type = TRIG_TYPE_INTERVAL;
        c.area.total_cnt = total;
        c.area.format = format;
        c.record_data_size = rec_size;
        c.save.valid = 1;
        c.trig.interval.sampling_int = {0, sec};
        c.trig.interval.commit = {COMMIT_UNIT_COUNT, 100, 10};
        return c;
    }

    // The data-logging part of the start-up: set-up, then (unless the chip
    // was new) the power-on recovery at `now`.
    void boot_logging(bool recover = false) {
        boot();
        machine_info.systime = now;
        init_data_logging_mng();
        if (recover) data_logging_reset();
        // The start-up has completed: the next power-on keeps MRAM.
        started();
    }
    void restart_logging(bool recover = true) {
        restart();
        machine_info.systime = now;
        init_data_logging_mng();
        if (recover) data_logging_reset();
    }

    // A sampled record: time stamp and one 32-bit value, written through,
    // then committed.
    void commit(int area, uint32_t value, const DATETIME& when = logt::dt(2024, 1, 31, 8)) {
        uint8_t* r = get_ring_buffer_next_record_addr(area);
        ASSERT_NE(r, nullptr);
        uint8_t* values = set_record_date(&when, r);
        put_le32(values, value);
        write_history_area(values, get_hist_offset(values), 4);
        add_ring_buffer_record_num(area);
    }
    // Values of the records held, oldest first.
    std::vector<uint32_t> held(int area) {
        std::vector<uint32_t> out;
        uint8_t* r = get_ring_buffer_record_first(area);
        for (uint32_t i = 0; i < get_ring_buffer_now_record_num(area); ++i) {
            out.push_back(get_le32(r + 4));
            r = get_ring_buffer_record_next(area, r);
        }
        return out;
    }
    // Offset of a record in the history area.
    uint32_t pos(const uint8_t* p) { return static_cast<uint32_t>(get_hist_offset(p)); }
    const uint8_t* hist() { return area(); }
};
