#include "compiler/analysis_datalogging.h"

#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/common_analysis.h"
#include "kernel/message.h"
#include "logging/data_logging.h"
#include "logging/logging_schedule.h"
#include "plccom/device_work.h"

namespace {

// Where each area's first device record lies in the image, and the walk's
// position in it.
const uchar* setting_file = nullptr;
DWORD Address_setting[DATA_LOG_AREA_MAX];
int walk_area = -1;
DWORD point_data = 0;
int walk_left = 0;

// set_plc_device_: no index read table.
constexpr int16_t LOG_NO_READ_TABLE = -1;

// The resume bits of the record writer hold 128 devices per area.
constexpr int AREA_DEVICE_MAX = 128;

bool is_scaling_code(uint8_t code) {
    switch (code) {
    case 0x01: case 0x11: case 0x81: case 0x91: case 0x02: case 0x12: case 0x03: case 0x30: case 0x34: return true;
    default: return false;
    }
}

bool take_commit(const uchar* f, DWORD* cnt, DATA_LOG_COMMIT* c, bool with_record) {
    return take_u8(f, cnt, &c->unit_type) && take_be16(f, cnt, &c->cnt) && (!with_record || take_be16(f, cnt, &c->record));
}

bool take_read_plc(const uchar* f, DWORD* cnt, DATA_LOG_READ_PLC* r) {
    return take_u8(f, cnt, &r->unit_type) && take_be16(f, cnt, &r->int_time);
}

// One device record at *cnt; the device decoded without registration.
bool take_device_record(const uchar* f, DWORD* cnt, DEVICE_INFO* info) {
    uint8_t m = 0, u = 0, scaling = 0, skip = 0, run = 0;
    uint16_t chars = 0;
    *info = {};
    if (!take_u8(f, cnt, &m) || !skip_analysis_bytes(f, cnt, m)) return false;
    if (!take_u8(f, cnt, &u) || !skip_analysis_bytes(f, cnt, u)) return false;
    if (!take_u8(f, cnt, &info->accumeration) || !take_u8(f, cnt, &info->data_type)) return false;
    const uint8_t code = info->data_type;
    if (is_scaling_code(code) && info->accumeration == 0) {
        if (!take_u8(f, cnt, &scaling)) return false;
        const bool wide = code == 0x81 || code == 0x91 || code == 0x12;
        if (scaling != 0 && !skip_analysis_bytes(f, cnt, wide ? 16 : 8)) return false;
    }
    if ((code == 0x11 || code == 0x91) && !take_u8(f, cnt, &skip)) return false;
    if (!take_u8(f, cnt, &skip) || !take_u8(f, cnt, &info->display_beams)) return false;
    if (dtoDEV_for_logging_NOSET(f, &info->dev, cnt, 0) != OK) return false;
    if (!take_u8(f, cnt, &skip) || !take_u8(f, cnt, &skip) || !take_u8(f, cnt, &run)) return false;
    if (!take_be16(f, cnt, &chars) || !skip_analysis_bytes(f, cnt, chars)) return false;
    info->continue_num = static_cast<uint16_t>(run + 1);
    info->dev_byte = get_data_logging_data_byte(code, info->display_beams);
    return true;
}

// Registers a device for the continuous read by plc_read (1 global, 2 the
// area's high-speed section); 0 registers nothing.
void register_continuous(PLC_DEVICE* dev, const DEVICE_INFO& info, uint8_t plc_read, int area) {
    const int bytes = get_data_device_byte(info.data_type, info.display_beams) * info.continue_num;
    if (plc_read == 1) set_plc_device_(dev, bytes, info.data_type, TRUE, FALSE, 255, FALSE, LOG_NO_READ_TABLE);
    if (plc_read == 2)
        set_plc_device_(dev, bytes, info.data_type, TRUE, TRUE, static_cast<uint8_t>(area), FALSE, LOG_NO_READ_TABLE);
}

// A trigger or save device, registered for reading as a bit; a range that
// is already read is no failure, only the end of the file is.
bool take_trigger_device(const uchar* f, DWORD* cnt) {
    PLC_DEVICE dev{};
    return dtoDEV_for_global(f, &dev, cnt, 1, 0, 1) != NG || !is_analysis_overrun();
}

// The trigger block of one area; false when the file ends inside it.
bool take_trigger(const uchar* f, DWORD* cnt, PLC_DATA_LOGGING_CONFIG* c) {
    TRIG_CONFIG& t = c->trig;
    uint8_t cond = 0;
    switch (c->trig_type) {
    case TRIG_TYPE_INTERVAL:
        return take_read_plc(f, cnt, &t.interval.sampling_int) && take_u8(f, cnt, &c->plc_read) &&
               take_commit(f, cnt, &t.interval.commit, true);
    case TRIG_TYPE_TIME:
        return take_u8(f, cnt, &t.time.start_time.hour) && take_u8(f, cnt, &t.time.start_time.min) &&
               take_u8(f, cnt, &t.time.start_time.sec) && take_u8(f, cnt, &t.time.int_time.hour) &&
               take_u8(f, cnt, &t.time.int_time.min) && take_u8(f, cnt, &t.time.int_time.sec) &&
               take_be16(f, cnt, &t.time.cnt) && take_u8(f, cnt, &c->plc_read) &&
               take_commit(f, cnt, &t.time.commit, true);
    case TRIG_TYPE_DEVICE: {
        COMMON_CONDITION condition{};
        if (Common_Analysis_Condition_(f, 1, cnt, &condition) == NG && is_analysis_overrun()) return false;
        if (dtoDEV_for_logging_NOSET(f, &t.device.complete_dev, cnt, 0) != OK) return false;
        if (!take_commit(f, cnt, &t.device.commit, false)) return false;
        t.device.commit.record = t.device.commit.cnt;
        c->plc_read = 0;
        return true;
    }
    case TRIG_TYPE_HIGH:
        return take_u8(f, cnt, &cond) && take_trigger_device(f, cnt) && take_read_plc(f, cnt, &t.high.sampling_int) && take_be16(f, cnt, &t.high.cnt) &&
               take_u8(f, cnt, &c->plc_read);
    case TRIG_TYPE_RECORDER:
        return take_u8(f, cnt, &cond) && take_trigger_device(f, cnt) &&
               take_read_plc(f, cnt, &t.recorder.sampling_int) && take_be16(f, cnt, &t.recorder.all_rec) &&
               take_be16(f, cnt, &t.recorder.after_trig) && take_u8(f, cnt, &c->plc_read);
    default: return false;
    }
}

// Areas that keep at most 64 records per write keep at most 64 records.
void revise_data_logging_record(PLC_DATA_LOGGING_CONFIG* c) {
    DATA_LOG_COMMIT* commit = nullptr;
    if (c->trig_type == TRIG_TYPE_INTERVAL) commit = &c->trig.interval.commit;
    if (c->trig_type == TRIG_TYPE_TIME) commit = &c->trig.time.commit;
    if (c->trig_type == TRIG_TYPE_DEVICE) commit = &c->trig.device.commit;
    if (commit != nullptr && c->area.total_cnt >= 64 && commit->record >= 64) {
        c->area.total_cnt = 64;
        commit->record = 64;
    }
}

// One area record at *cnt; -1 for an unknown trigger kind or a record that
// passes the end of the file.
int take_area(const uchar* f, DWORD* cnt) {
    uint8_t area = 0, title = 0, x = 0, groups = 0;
    if (!take_u8(f, cnt, &area) || area >= DATA_LOG_AREA_MAX) return -1;
    PLC_DATA_LOGGING_CONFIG& c = logging_config[area];
    c = {};
    c.is_valid = TRUE;
    if (!skip_analysis_bytes(f, cnt, 4) || !take_u8(f, cnt, &title) || !skip_analysis_bytes(f, cnt, title) ||
        !take_u8(f, cnt, &c.trig_type))
        return -1;
    if (c.trig_type > TRIG_TYPE_RECORDER || !take_trigger(f, cnt, &c)) return -1;
    if (!skip_analysis_bytes(f, cnt, 1) || !take_be32(f, cnt, &c.area.total_cnt) || !take_u8(f, cnt, &x)) return -1;
    if ((x == 1 || x == 2) && !skip_analysis_bytes(f, cnt, 1)) return -1;
    if (!take_u8(f, cnt, &c.area.format) || !take_u8(f, cnt, &c.area.full_action) || !take_u8(f, cnt, &c.save.valid))
        return -1;
    if (c.save.valid != 0) {
        const uchar* name = nullptr;
        if (!take_u8(f, cnt, &c.save.file_byte) || !take_span(f, cnt, c.save.file_byte, &name) ||
            !take_u8(f, cnt, &c.save.setting))
            return -1;
        std::memcpy(c.save.file_name, name, c.save.file_byte);
        if ((c.save.setting & SAVE_SETTING_SD_TRIG) != 0 && !take_trigger_device(f, cnt)) return -1;
        if (!take_u8(f, cnt, &c.save.generation) || !skip_analysis_bytes(f, cnt, 1)) return -1;
    }
    c.save.is_auto_save = is_data_logging_sd_auto(area);
    if (!take_u8(f, cnt, &groups)) return -1;
    c.data_group_cnt = static_cast<uint16_t>(groups + 1);
    Address_setting[area] = *cnt;
    int devices = 0;
    for (int g = 0; g < c.data_group_cnt; ++g) {
        DEVICE_INFO info;
        if (!take_device_record(f, cnt, &info)) return -1;
        if (info.accumeration == 1) c.is_exist_diff = TRUE;
        // Registration reads the device again, this time for reading.
        if (c.plc_read != 0) register_continuous(&info.dev, info, c.plc_read, area);
        c.record_data_size += uint32_t(info.dev_byte) * info.continue_num;
        devices += info.continue_num;
    }
    // Every record starts with its 4-byte time, whatever the format bit
    // says: a size without it would let each record run into the next slot.
    c.record_data_size += 4;
    revise_data_logging_record(&c);
    if (devices > AREA_DEVICE_MAX) {
        put_message("data logging area %d: %d devices, at most %d; the area is not logged\n", area, devices,
                    AREA_DEVICE_MAX);
        c.is_valid = FALSE;
    }
    return 0;
}

}  // namespace

uint16_t get_data_logging_data_byte(uint8_t data_type, uint8_t display_beams) {
    switch (data_type) {
    case 0x20: case 0x01: case 0x11: case 0x02: case 0x04: return 2;
    case 0x10: case 0x81: case 0x91: case 0x12: case 0x06: return 4;
    case 0x07: return static_cast<uint16_t>(((display_beams + 1) & ~1) + 2);
    default: return static_cast<uint16_t>((display_beams + 1) & ~1);
    }
}

uint16_t get_data_device_byte(uint8_t data_type, uint8_t display_beams) {
    switch (data_type) {
    case 0x05: return display_beams;
    case 0x07: return static_cast<uint16_t>(display_beams + 2);
    default: return get_data_logging_data_byte(data_type, display_beams);
    }
}

int AnalysisDataLogging(const uchar* stdata, uchar*, void*) {
    setting_file = stdata;
    walk_area = -1;
    for (DWORD& a : Address_setting) a = 0;
    if (stdata == nullptr) return 0;
    set_analysis_file_bound(stdata);
    DWORD cnt = 22;
    uint8_t title = 0, areas = 0;
    if (!take_u8(stdata, &cnt, &title) || !skip_analysis_bytes(stdata, &cnt, title) ||
        !take_u8(stdata, &cnt, &data_ctrl_config.valid))
        return -1;
    if (data_ctrl_config.valid != 0 && dtoDEV_for_global(stdata, &data_ctrl_config.device, &cnt, 8, 0, 1) == NG &&
        is_analysis_overrun())
        return -1;
    if (!take_u8(stdata, &cnt, &areas)) return -1;
    for (int i = 0; i < areas; ++i)
        if (take_area(stdata, &cnt) != 0) return -1;
    return 0;
}

int start_analysis_data_logging_device(int area_index) {
    walk_area = -1;
    walk_left = 0;
    if (setting_file == nullptr || area_index < 0 || area_index >= DATA_LOG_AREA_MAX ||
        Address_setting[area_index] == 0)
        return 0;
    set_analysis_file_bound(setting_file);
    walk_area = area_index;
    walk_left = logging_config[area_index].data_group_cnt;
    point_data = Address_setting[area_index];
    return 0;
}

int get_analysis_data_logging_device(DEVICE_INFO* info) {
    if (walk_area < 0 || walk_left <= 0) return -1;
    if (!take_device_record(setting_file, &point_data, info)) {
        walk_left = 0;
        return -1;
    }
    --walk_left;
    return 0;
}

int end_analysis_data_logging_device() { return 0; }

int Analysis_DataLogging_Device(int area_index, uchar*) {
    start_analysis_data_logging_device(area_index);
    DEVICE_INFO info;
    for (int g = 0; g < logging_config[area_index].data_group_cnt; ++g) {
        if (get_analysis_data_logging_device(&info) != 0) return -1;
        const int bytes = get_data_device_byte(info.data_type, info.display_beams) * info.continue_num;
        // A range an earlier record covers answers NG too: only the read
        // module knows a device it could not take (is_data_logging_read_whole).
        set_data_logging_plc_device(&info.dev, bytes, info.data_type);
    }
    end_analysis_data_logging_device();
    return 0;
}

int get_data_logging_device_count(int area_index) {
    int n = 0;
    start_analysis_data_logging_device(area_index);
    DEVICE_INFO info;
    for (int g = 0; g < logging_config[area_index].data_group_cnt; ++g) {
        if (get_analysis_data_logging_device(&info) != 0) break;
        n += info.continue_num;
    }
    return n;
}
