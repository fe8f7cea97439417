// Logging areas on the host board: the history suite's fixture (memory
// map, MRAM stand-in, alarm and line blocks) plus logging areas laid out by
// the start-up's data-logging set-up. A restart lays everything out again
// from what MRAM holds, as a power-on does.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/board_card.h"
#include "board/board_path.h"
#include "history/hist_fixture.h"
#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "logging/data_logging.h"
#include "logging/datetime_calc.h"
#include "logging/logging_area.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"
#include "logging/ring_buffer.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "store/mram.h"

namespace logt {

inline DATETIME dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DATETIME{static_cast<uint8_t>(s),  static_cast<uint8_t>(mi), static_cast<uint8_t>(h),
                    static_cast<uint8_t>(d),  static_cast<uint8_t>(mo), static_cast<uint8_t>(y - 2000), 0};
}

// Takes every request waiting in the SD write request table, in the order
// the writer would take them.
inline std::vector<SD_WRITE_REQUEST> drain_requests() {
    std::vector<SD_WRITE_REQUEST> out;
    for (;;) {
        SD_WRITE_REQUEST r{};
        get_shorter_write_request(&r);
        if (r.area_index < 0) return out;
        out.push_back(r);
    }
}

}  // namespace logt

class LogTest : public HistTest {
protected:
    void SetUp() override {
        HistTest::SetUp();
        std::memset(&logging_config, 0, sizeof logging_config);
        make_data_log_pow_file = FALSE;
        insert_card();
    }
    void TearDown() override {
        std::memset(&logging_config, 0, sizeof logging_config);
        // Lays out no area: the rings of this test point into the memory
        // map that the next test's start-up allocates anew.
        init_data_logging_area();
        make_data_log_pow_file = FALSE;
        HistTest::TearDown();
    }

    // A writable card in the slot, mounted as start-up leaves it.
    void insert_card() {
        init_sd_drv();
        init_sd_file();
        ASSERT_TRUE(board_card_create(true));
        ASSERT_TRUE(mount_sd_card());
        sd_exist_status = SD_STATUS_MOUNTED;
    }
    // The card is gone as the watch thread would record it.
    void pull_card() { sd_exist_status = SD_STATUS_NO_CARD; }
    // The names in a folder of the card (its panel path), sorted.
    std::vector<std::string> card_folder_files(const std::string& panel_folder) {
        std::vector<std::string> out;
        const std::string dir = root.path(panel_folder);
        if (DIR* d = ::opendir(dir.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (e->d_name[0] != '.') out.emplace_back(e->d_name);
            ::closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // The names in an area's folder on the card, sorted.
    std::vector<std::string> card_files(const std::string& folder = "AR") {
        return card_folder_files("/mnt/card/qv_log/" + folder);
    }
    // Puts a file on the card (folders made as needed).
    void put_card_file(const std::string& panel_path, const std::string& text) {
        root.write_file(panel_path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::string card_text(const std::string& panel_path) {
        const std::vector<uint8_t> b = root.read_file(panel_path);
        return std::string(b.begin(), b.end());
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
        c.save.file_byte = 2;
        std::memcpy(c.save.file_name, "AR", 2);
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
