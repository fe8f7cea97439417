#include "compiler/analysis_datalogging.h"

#include <algorithm>
#include <cstring>

#include "compiler/analysis_reader.h"
#include "compiler/common_analysis.h"
#include "compiler/make_scantable_condition.h"
#include "compiler/make_scantable_datalogging.h"
#include "kernel/message.h"
#include "logging/data_logging.h"
#include "logging/logging_csv.h"
#include "logging/logging_schedule.h"
#include "plccom/device_work.h"
#include "scan/scanning.h"
#include "store/data_file.h"

namespace {

// Where each area's first device record lies in the image (offset from the
// file start, 0 none) and the image bank it was decoded in; the device
// walk's position in it.
const uchar* setting_file = nullptr;
DWORD Address_setting[DATA_LOG_AREA_MAX];
uint8_t Address_setting_bank[DATA_LOG_AREA_MAX];
int walk_area = -1;
DWORD point_data = 0;
int walk_left = 0;

// The device-name walk of one record.
const uchar* point_char = nullptr;
uint16_t point_char_len = 0;
uint8_t point_char_bank = 0;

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
bool is_wide_limit_code(uint8_t code) { return code == 0x81 || code == 0x91 || code == 0x12; }

bool take_commit(const uchar* f, DWORD* cnt, DATA_LOG_COMMIT* c, bool with_record) {
    return take_u8(f, cnt, &c->unit_type) && take_be16(f, cnt, &c->cnt) && (!with_record || take_be16(f, cnt, &c->record));
}

bool take_read_plc(const uchar* f, DWORD* cnt, DATA_LOG_READ_PLC* r) {
    return take_u8(f, cnt, &r->unit_type) && take_be16(f, cnt, &r->int_time);
}

// A text field of a device record: its length byte m, then (when m is not
// 0) one byte not read and m - 1 characters. `text` and `len` get them.
bool take_record_text(const uchar* f, DWORD* cnt, const uchar** text, uint8_t* len) {
    uint8_t m = 0;
    if (!take_u8(f, cnt, &m)) return false;
    *text = nullptr;
    *len = 0;
    if (m == 0) return true;
    if (!skip_analysis_bytes(f, cnt, 1) || !take_span(f, cnt, m - 1u, text)) return false;
    *len = uint8_t(m - 1);
    return true;
}

int32_t take_limit_value(const uchar* f, DWORD* cnt, bool wide, bool* ok) {
    if (wide) {
        uint32_t v = 0;
        *ok = *ok && take_be32(f, cnt, &v);
        return int32_t(v);
    }
    uint16_t v = 0;
    *ok = *ok && take_be16(f, cnt, &v);
    return int32_t(v);
}

// One device record at *cnt with every field; the device decoded without
// registration.
bool take_device_record_detail(const uchar* f, DWORD* cnt, DEVICE_INFO_DETAIL* d) {
    const uchar* name = nullptr;
    const uchar* unit = nullptr;
    uint8_t run = 0;
    *d = {};
    if (!take_record_text(f, cnt, &name, &d->byte_name) || !take_record_text(f, cnt, &unit, &d->byte_unit)) return false;
    if (!take_u8(f, cnt, &d->accumeration) || !take_u8(f, cnt, &d->data_format.code_data)) return false;
    const uint8_t code = d->data_format.code_data;
    if (is_scaling_code(code) && d->accumeration == 0) {
        if (!take_u8(f, cnt, &d->data_format.scaling)) return false;
        if (d->data_format.scaling != 0) {
            bool ok = true;
            const bool wide = is_wide_limit_code(code);
            d->data_format.maxinput = take_limit_value(f, cnt, wide, &ok);
            d->data_format.mininput = take_limit_value(f, cnt, wide, &ok);
            d->data_format.maxdisplay = take_limit_value(f, cnt, wide, &ok);
            d->data_format.mindisplay = take_limit_value(f, cnt, wide, &ok);
            if (!ok) return false;
        }
    }
    if ((code == 0x11 || code == 0x91) && !take_u8(f, cnt, &d->data_format.data_minus)) return false;
    if (!take_u8(f, cnt, &d->rank_datareference) || !take_u8(f, cnt, &d->display_beams)) return false;
    if (dtoDEV_for_logging_NOSET(f, &d->dev, cnt, 0) != OK) return false;
    if (!take_u8(f, cnt, &d->attribute_decimal_point) || !take_u8(f, cnt, &d->style_display) ||
        !take_u8(f, cnt, &run) || !take_be16(f, cnt, &d->byte_character) ||
        !take_span(f, cnt, d->byte_character, &d->Address_refdevinf_char))
        return false;
    // The name fields hold what fits; the image keeps the rest.
    d->byte_name = uint8_t(std::min<size_t>(d->byte_name, sizeof d->name));
    if (d->byte_name != 0) std::memcpy(d->name, name, d->byte_name);
    d->byte_unit = uint8_t(std::min<size_t>(d->byte_unit, sizeof d->unit));
    if (d->byte_unit != 0) std::memcpy(d->unit, unit, d->byte_unit);
    d->continue_num = static_cast<uint16_t>(run + 1);
    d->dev_byte = get_data_logging_data_byte(code, d->display_beams);
    return true;
}

// One device record at *cnt as the sampling reads it.
bool take_device_record(const uchar* f, DWORD* cnt, DEVICE_INFO* info) {
    DEVICE_INFO_DETAIL d;
    *info = {};
    if (!take_device_record_detail(f, cnt, &d)) return false;
    info->dev = d.dev;
    info->accumeration = d.accumeration;
    info->dev_byte = d.dev_byte;
    info->data_type = d.data_format.code_data;
    info->display_beams = d.display_beams;
    info->continue_num = d.continue_num;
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
bool take_trigger_device(const uchar* f, DWORD* cnt, PLC_DEVICE* dev) {
    *dev = {};
    return dtoDEV_for_global(f, dev, cnt, 1, 0, 1) != NG || !is_analysis_overrun();
}

// What the trigger block gives the entries.
struct TriggerEntries {
    COMMON_CONDITION condition;  // trigger kind 2
    PLC_DEVICE device;           // trigger kinds 3 and 4
    uint8_t trigger_condition;
};

// The trigger block of one area; false when the file ends inside it.
bool take_trigger(const uchar* f, DWORD* cnt, PLC_DATA_LOGGING_CONFIG* c, TriggerEntries* te) {
    TRIG_CONFIG& t = c->trig;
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
    case TRIG_TYPE_DEVICE:
        if (Common_Analysis_Condition_(f, 1, cnt, &te->condition) == NG && is_analysis_overrun()) return false;
        if (dtoDEV_for_logging_NOSET(f, &t.device.complete_dev, cnt, 0) != OK) return false;
        if (!take_commit(f, cnt, &t.device.commit, false)) return false;
        t.device.commit.record = t.device.commit.cnt;
        c->plc_read = 0;
        return true;
    case TRIG_TYPE_HIGH:
        return take_u8(f, cnt, &te->trigger_condition) && take_trigger_device(f, cnt, &te->device) &&
               take_read_plc(f, cnt, &t.high.sampling_int) && take_be16(f, cnt, &t.high.cnt) &&
               take_u8(f, cnt, &c->plc_read);
    case TRIG_TYPE_RECORDER:
        return take_u8(f, cnt, &te->trigger_condition) && take_trigger_device(f, cnt, &te->device) &&
               take_read_plc(f, cnt, &t.recorder.sampling_int) && take_be16(f, cnt, &t.recorder.all_rec) &&
               take_be16(f, cnt, &t.recorder.after_trig) && take_u8(f, cnt, &c->plc_read);
    default: return false;
    }
}

// The watch entries of an area's trigger. A full table is not the
// decoder's failure: the table marks itself full and the screen change
// reports it.
void make_trigger_entries(int area, const PLC_DATA_LOGGING_CONFIG& c, const TriggerEntries& te) {
    switch (c.trig_type) {
    case TRIG_TYPE_DEVICE: {
        // The negated condition feeds the notice entry, the plain one the
        // sampling condition entry, which is linked to the notice.
        const uint8_t code = te.condition.code_compare;
        uchar* notice = nullptr;
        Make_Scantable_Common_Permission(code, &te.condition, 1, PERMISSION_LOGGING);
        Make_Scantable_Loging_Sampling_Comp_Notice(area, &notice);
        Make_Scantable_Common_Permission(code, &te.condition, 0, PERMISSION_LOGGING);
        Make_Scantable_Loging_Sampling_Condition(area, notice);
        break;
    }
    case TRIG_TYPE_HIGH: Make_Scantable_Loging_High_Start(area, te.device, te.trigger_condition); break;
    case TRIG_TYPE_RECORDER: Make_Scantable_Loging_Datarecoad_End(area, te.device, te.trigger_condition); break;
    default: break;
    }
}

// A field of an area whose value is none of its codes.
struct BadField {
    const char* name;
    unsigned value;
    const char* codes;
};

// The first enumerated field of a decoded area that holds none of its
// codes, or an interval area's interval of 0; null name when all are
// good. The full action has none to check: 1 stops a full area, every
// other value overwrites.
BadField find_bad_field(const PLC_DATA_LOGGING_CONFIG& c) {
    const TRIG_CONFIG& t = c.trig;
    const auto up_to_2 = [](uint8_t v) { return v <= 2; };
    switch (c.trig_type) {
    case TRIG_TYPE_INTERVAL:
        if (!up_to_2(t.interval.sampling_int.unit_type))
            return {"interval unit", t.interval.sampling_int.unit_type, "0-2"};
        // No period: the area would be due at every pass, every record
        // with the same time stamp.
        if (t.interval.sampling_int.int_time == 0) return {"interval", 0, "1-65535"};
        if (!up_to_2(t.interval.commit.unit_type)) return {"commit unit", t.interval.commit.unit_type, "0-2"};
        break;
    case TRIG_TYPE_TIME:
        if (!up_to_2(t.time.commit.unit_type)) return {"commit unit", t.time.commit.unit_type, "0-2"};
        break;
    case TRIG_TYPE_DEVICE:
        if (!up_to_2(t.device.commit.unit_type)) return {"commit unit", t.device.commit.unit_type, "0-2"};
        break;
    case TRIG_TYPE_RECORDER: {
        const uint8_t u = t.recorder.sampling_int.unit_type;
        if (u != 0 && u != 1 && u != 3) return {"interval unit", u, "0/1/3"};
        break;
    }
    default: break;
    }
    if (!up_to_2(c.plc_read)) return {"read source", c.plc_read, "0-2"};
    if (c.save.valid > 1) return {"file kind", c.save.valid, "0-1"};
    return {nullptr, 0, nullptr};
}

// One area record at *cnt; -1 for an area number above 15 or a record
// that passes the end of the file. An area whose trigger type is unknown
// ends the decoding (its record's length is unknown) with *stop set; an
// area with a field outside its codes is refused with a message and the
// next record is decoded.
int take_area(const uchar* f, DWORD* cnt, bool* stop) {
    uint8_t area = 0, title = 0, x = 0, groups = 0, trig_type = 0;
    if (!take_u8(f, cnt, &area) || area >= DATA_LOG_AREA_MAX) return -1;
    PLC_DATA_LOGGING_CONFIG& c = logging_config[area];
    c = {};
    if (!skip_analysis_bytes(f, cnt, 4) || !take_u8(f, cnt, &title) || !skip_analysis_bytes(f, cnt, title) ||
        !take_u8(f, cnt, &trig_type))
        return -1;
    // An area of an unknown kind is never logged, nor are the areas behind
    // it: where they start is unknown. (The message fits the narrowest
    // panel's line, 58 characters.)
    if (trig_type > TRIG_TYPE_RECORDER) {
        put_message("data logging area %d on refused: trigger type %d not 0-4", area, trig_type);
        *stop = true;
        return 0;
    }
    c.trig_type = trig_type;
    c.is_valid = TRUE;
    TriggerEntries te{};
    const auto fail = [&c] {
        c.is_valid = FALSE;
        return -1;
    };
    clear_analysis_record_refused();
    if (!take_trigger(f, cnt, &c, &te)) return fail();
    // A trigger condition the panel cannot test: the area is read over and
    // never logged, and nothing of it is watched.
    const bool refused = is_analysis_record_refused() != FALSE;
    clear_analysis_record_refused();
    if (!skip_analysis_bytes(f, cnt, 1) || !take_be32(f, cnt, &c.area.total_cnt) || !take_u8(f, cnt, &x)) return fail();
    if ((x == 1 || x == 2) && !skip_analysis_bytes(f, cnt, 1)) return fail();
    if (!take_u8(f, cnt, &c.area.format) || !take_u8(f, cnt, &c.area.full_action) || !take_u8(f, cnt, &c.save.valid))
        return fail();
    bool name_ok = true;
    bool save_entry = false;
    PLC_DEVICE save_dev{};
    if (c.save.valid != 0) {
        const uchar* name = nullptr;
        if (!take_u8(f, cnt, &c.save.file_byte) || !take_span(f, cnt, c.save.file_byte, &name) ||
            !take_u8(f, cnt, &c.save.setting))
            return fail();
        // The name becomes a folder and the start of file names on the card:
        // one that cannot be (too long, a path, "." or "..") refuses the area.
        name_ok = is_valid_logging_name(reinterpret_cast<const char*>(name), c.save.file_byte);
        if (name_ok) std::memcpy(c.save.file_name, name, c.save.file_byte);
        if ((c.save.setting & SAVE_SETTING_SD_TRIG) != 0) {
            if (!take_trigger_device(f, cnt, &save_dev)) return fail();
            save_entry = true;
        }
        if (!take_u8(f, cnt, &c.save.generation) || !skip_analysis_bytes(f, cnt, 1)) return fail();
    }
    // A refused area is read to its end, so that the next record is found,
    // and leaves no entry and no read behind.
    const BadField bad = find_bad_field(c);
    if (bad.name != nullptr) {
        put_message("data logging area %d refused: %s %u is not %s", area, bad.name, bad.value, bad.codes);
        c.is_valid = FALSE;
    } else if (!name_ok) {
        put_message("data logging area %d refused: file name not a folder name", area);
        c.is_valid = FALSE;
    } else if (refused) {
        put_message("data logging area %d: its trigger condition is refused; the area is not logged\n", area);
        count_analysis_left_out();
        c.is_valid = FALSE;
    }
    if (c.is_valid) {
        make_trigger_entries(area, c, te);
        if (save_entry) Make_Scantable_Loging_SD_Save(area, save_dev, 1);
    }
    c.save.is_auto_save = is_data_logging_sd_auto(area);
    if (!take_u8(f, cnt, &groups)) return fail();
    c.data_group_cnt = static_cast<uint16_t>(groups + 1);
    Address_setting[area] = *cnt;
    Address_setting_bank[area] = get_from_curr_bank();
    int devices = 0;
    for (int g = 0; g < c.data_group_cnt; ++g) {
        DEVICE_INFO info;
        if (!take_device_record(f, cnt, &info)) return fail();
        if (info.accumeration == 1) c.is_exist_diff = TRUE;
        // Registration reads the device again, this time for reading.
        if (c.is_valid && c.plc_read != 0) register_continuous(&info.dev, info, c.plc_read, area);
        c.record_data_size += uint32_t(info.dev_byte) * info.continue_num;
        devices += info.continue_num;
    }
    // Every record starts with its 4-byte time, whatever the format bit
    // says: a size without it would let each record run into the next slot.
    c.record_data_size += 4;
    ReviseDataLoggingConfig(&c);
    if (c.is_valid && devices > AREA_DEVICE_MAX) {
        put_message("data logging area %d: %d devices, at most %d; the area is not logged\n", area, devices,
                    AREA_DEVICE_MAX);
        c.is_valid = FALSE;
    }
    return 0;
}

// The walk of a logging-graph query over a valid area's records, with its
// own position (the device walk of the sampling is left alone); the bank
// selected before and the decoders' bound are restored when it ends (the
// line-graph decoder asks in the middle of a screen's compile).
class GraphWalk {
public:
    explicit GraphWalk(int area) : bank_before_(get_from_curr_bank()), bound_before_(*get_analysis_bound()) {
        if (setting_file == nullptr || area < 0 || area >= DATA_LOG_AREA_MAX || !logging_config[area].is_valid ||
            Address_setting[area] == 0)
            return;
        from_bank_enabled(Address_setting_bank[area]);
        set_analysis_file_bound(setting_file);
        pos_ = Address_setting[area];
        left_ = logging_config[area].data_group_cnt;
    }
    ~GraphWalk() {
        if (get_from_curr_bank() != bank_before_) from_bank_enabled(bank_before_);
        set_analysis_bound(&bound_before_);
    }
    GraphWalk(const GraphWalk&) = delete;
    GraphWalk& operator=(const GraphWalk&) = delete;
    int records() const { return left_; }
    bool next(DEVICE_INFO_DETAIL* d) {
        if (left_ <= 0 || !take_device_record_detail(setting_file, &pos_, d)) return false;
        --left_;
        return true;
    }

private:
    BYTE bank_before_;
    RECORD_READER bound_before_;
    DWORD pos_ = 0;
    int left_ = 0;
};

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

int ReviseDataLoggingRecord(PLC_DATA_LOGGING_CONFIG* c) {
    DATA_LOG_COMMIT* commit = nullptr;
    if (c->trig_type == TRIG_TYPE_INTERVAL) commit = &c->trig.interval.commit;
    if (c->trig_type == TRIG_TYPE_TIME) commit = &c->trig.time.commit;
    if (c->trig_type == TRIG_TYPE_DEVICE) commit = &c->trig.device.commit;
    if (commit != nullptr && c->area.total_cnt >= 64 && commit->record >= 64) {
        c->area.total_cnt = 64;
        commit->record = 64;
    }
    return 0;
}

int ReviseDataLoggingConfig(PLC_DATA_LOGGING_CONFIG* plc_data) { return ReviseDataLoggingRecord(plc_data); }

int AnalysisDataLogging(const uchar* stdata, uchar*, void*) {
    setting_file = stdata;
    walk_area = -1;
    for (DWORD& a : Address_setting) a = 0;
    for (uint8_t& b : Address_setting_bank) b = 0;
    if (stdata == nullptr) return 0;
    set_analysis_file_bound(stdata);
    DWORD cnt = 22;
    uint8_t title = 0, areas = 0;
    if (!take_u8(stdata, &cnt, &title) || !skip_analysis_bytes(stdata, &cnt, title) ||
        !take_u8(stdata, &cnt, &data_ctrl_config.valid))
        return -1;
    if (data_ctrl_config.valid != 0) {
        if (dtoDEV_for_global(stdata, &data_ctrl_config.device, &cnt, 8, 0, 1) == NG && is_analysis_overrun())
            return -1;
        Make_Scantable_Loging_Memarea_Control_Device(data_ctrl_config.device);
    }
    if (!take_u8(stdata, &cnt, &areas)) return -1;
    bool stop = false;
    for (int i = 0; i < areas && !stop; ++i)
        if (take_area(stdata, &cnt, &stop) != 0) return -1;
    if (NexttableAddress != nullptr) set_watch_scantable_eot(NexttableAddress);
    return 0;
}

int start_analysis_data_logging_device(int area_index) {
    walk_area = -1;
    walk_left = 0;
    if (setting_file == nullptr || area_index < 0 || area_index >= DATA_LOG_AREA_MAX ||
        Address_setting[area_index] == 0)
        return 0;
    from_bank_enabled(Address_setting_bank[area_index]);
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

int get_analysis_data_logging_dev_detail(DEVICE_INFO_DETAIL* info, uchar*) {
    if (walk_area < 0 || walk_left <= 0) return -1;
    if (!take_device_record_detail(setting_file, &point_data, info)) {
        walk_left = 0;
        return -1;
    }
    info->Bank_refdevinf_char = get_from_curr_bank();
    --walk_left;
    return 0;
}

int end_analysis_data_logging_device() { return 0; }

int start_device_ascii_name(uint16_t string_len, const uchar* dev_name, uint8_t dev_bank) {
    point_char = dev_name;
    point_char_len = dev_name != nullptr ? string_len : 0;
    point_char_bank = dev_bank;
    return 0;
}

int get_device_ascii_name(char*, char* output, size_t size) {
    if (point_char_len == 0 || point_char == nullptr) return 0;
    from_bank_enabled(point_char_bank);
    size_t n = 0;
    while (n < point_char_len && n < size) {
        const char ch = static_cast<char>(point_char[n]);
        output[n++] = ch;
        if (ch == ',') break;
    }
    point_char += n;
    point_char_len = static_cast<uint16_t>(point_char_len - n);
    point_char_bank = get_from_curr_bank();
    return int(n);
}

int end_device_ascii_name() { return 0; }

int get_analysis_logging_graph_dev(DEVICE_INFO_GRAPH* device_info, uchar*, int area_index, int num) {
    if (num < 0) return -1;
    GraphWalk walk(area_index);
    DEVICE_INFO_DETAIL d;
    int first = 0;
    while (walk.next(&d)) {
        if (num < first + d.continue_num) {
            device_info->code_data = d.data_format.code_data;
            device_info->attribute_decimal_point = d.attribute_decimal_point;
            return 0;
        }
        first += d.continue_num;
    }
    return -1;
}

int get_analysis_logging_graph_continue(int area_index, int num, int* group_index) {
    *group_index = 0;
    GraphWalk walk(area_index);
    if (num < 0 || num >= walk.records()) return -1;
    DEVICE_INFO_DETAIL d;
    int first = 0;
    for (int r = 0; r < num; ++r) {
        if (!walk.next(&d)) return -1;
        first += d.continue_num;
    }
    *group_index = first;
    return 0;
}

int Analysis_DataLogging_Device(int area_index, uchar*) {
    if (area_index < 0 || area_index >= DATA_LOG_AREA_MAX) return -1;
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
    if (area_index < 0 || area_index >= DATA_LOG_AREA_MAX) return 0;
    start_analysis_data_logging_device(area_index);
    DEVICE_INFO info;
    for (int g = 0; g < logging_config[area_index].data_group_cnt; ++g) {
        if (get_analysis_data_logging_device(&info) != 0) break;
        n += info.continue_num;
    }
    return n;
}
