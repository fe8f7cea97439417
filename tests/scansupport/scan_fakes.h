// Fakes of the services the scan runtime and its handlers call in other
// subsystems, for suites built with panel_add_scan_tests (the scan/
// sources with these fakes instead of the application's other objects).
//
// - A memory map with the scan table (area 18, 400,000 bytes), the
//   compiler's work span (areas 12, 2, 5, 4 one behind the other), the
//   base canvas, the LCD frame memory and the general work area.
// - A device value cache keyed by device reference: a bit device (access
//   size bits 0x60 of the type byte clear) holds 0 or 1, a word device a
//   16- or 32-bit value; each has a change flag.
// - Recorders of device writes, one-shot reads, drawing calls, posted
//   events, task-table entries and put_message texts.
// - A data image of screens and the write-device and flowing-display files
//   as addresses the test sets, a driver in the active slot (clear
//   plc_driver_info[plc_drv_idx] for none) and the redraw region.
//
// reset_scan_fakes() clears everything; ScanTest (scan_fixture.h) calls it
// and lays out an empty scan table before every test.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

// A device reference with explicit fields (8-byte form {slot, index,
// station, type, address}; the QV350 7-byte form {index, station, type,
// address} has no slot).
PLC_DEVICE make_test_device(uint8_t type, uint32_t addr, uint8_t station = 0, uint8_t slot = 0);
// The reference `words` addresses further on.
PLC_DEVICE device_plus(const PLC_DEVICE& dev, uint32_t words);
bool same_device(const PLC_DEVICE& a, const PLC_DEVICE& b);

class FakeDeviceCache {
public:
    // Stores a value (a bit device keeps value != 0) and its change flag.
    void set(const PLC_DEVICE& dev, uint32_t value, bool changed = true);
    void set_changed(const PLC_DEVICE& dev, bool changed);
    void clear_changes();
    void erase(const PLC_DEVICE& dev);
    bool holds(const PLC_DEVICE& dev) const;
    uint32_t value(const PLC_DEVICE& dev) const;
    // While set, a change test with `forced` answers changed (a screen
    // change in progress).
    bool forced_changes = false;

    // What get_device_value and is_changed_device_value_ were asked.
    struct Read {
        PLC_DEVICE dev;
        int size;
        int num;
    };
    struct ChangeTest {
        PLC_DEVICE dev;
        int len;
        BOOL forced;
    };
    std::vector<Read> reads;
    std::vector<ChangeTest> change_tests;

    // Used by the fakes.
    STATUS get(const PLC_DEVICE* dev, void* val, int size, int num);
    BOOL is_changed(const PLC_DEVICE* dev, int len, BOOL forced);

private:
    struct Cell {
        uint32_t value;
        bool changed;
    };
    using Key = std::vector<uint8_t>;
    static Key key_of(const PLC_DEVICE& dev);
    const Cell* find(const PLC_DEVICE& dev) const;
    std::map<Key, Cell> cells_;
};

struct DeviceWrite {
    PLC_DEVICE dev;
    int bytes;                   // 0: a bit
    int data_type;
    std::vector<uint8_t> value;  // the bytes written (one byte for a bit)
    BOOL gen_output;
};

// A write of one bit of a word (set_write_bit_device_).
struct BitWrite {
    PLC_DEVICE org;
    int word_idx;
    int bit_idx;
    uint8_t flag;
    BOOL gen_output;
};

struct ReferRead {
    PLC_DEVICE dev;
    int bytes;
    uint8_t data_type;
    void* address;  // where the answer goes
};

struct DrawCall {
    std::string name;
    RECT rect;
};

// A text a drawing fake was given: the bitmap or TrueType drawer, or a
// bar of the missing-font form (text empty, one per bar line).
struct DrawnText {
    std::string name;
    std::string text;
    POINT pos;
    uchar font;
};

struct ScanTask {
    uint16_t func_code;
    void* entry;
};

struct ScanFakes {
    FakeDeviceCache cache;
    std::vector<DeviceWrite> writes;
    std::vector<BitWrite> bit_writes;
    STATUS write_result = OK;
    std::vector<ReferRead> refer_reads;
    STATUS refer_result = OK;
    std::vector<DrawCall> draws;
    std::vector<int> posted;
    // Keyboard areas registered with the compositor.
    std::vector<RECT> keyboard_areas;
    int keyboard_flush_cancels = 0;
    int keyboard_deletes = 0;
    // The screen a keyboard screen was opened from (0xFFFF: a keyboard part).
    uint16_t prev_keyboard_screen = 0xFFFF;
    // A requested screen change has not been performed yet.
    bool post_change_screen = false;
    // The PLC inputting bit as the entry state wrote it.
    std::vector<int> inputting_flags;
    // Trigger pulses started.
    struct TriggerPulse {
        PLC_DEVICE dev;
        TIMER_COUNT msec;
        uint16_t scr_num;
        uint16_t part_num;
    };
    std::vector<TriggerPulse> triggers;
    std::vector<ScanTask> tasks;
    std::vector<std::string> messages;
    std::vector<std::string> calls;  // other services, by name
    std::vector<DrawnText> texts;

    // The device layer's index and read-back state: written devices being
    // read back, the data-input error flags by part, the read tables
    // re-targeted ({table, address}) and the index table selected last.
    std::vector<PLC_DEVICE> written;
    std::map<int, bool> input_errflags;
    std::vector<std::pair<int, uint32_t>> denbun_updates;
    std::vector<PLC_DEVICE> denbun_update_devices;  // the same, whole devices
    std::vector<int> denbun_update_lengths;         // and their byte lengths
    std::vector<int16_t> index_selections;
    std::vector<PLC_DEVICE> marked_changed;
    // Devices with a response held (is_exist_device_res); all when empty.
    bool all_responses = true;

    // Data image: stored screens, the write-device and flowing files.
    std::map<uint16_t, uchar*> screens;
    uchar* wrdev_file = nullptr;
    uchar* flow_file = nullptr;
    // Lengths of memory-map areas that differ from the fake map's own
    // (a test that wants a smaller area).
    std::map<int, int32_t> area_lengths;
    // The pending redraw region (none when redraw_pending is false).
    bool redraw_pending = false;
    RECT redraw_rect{};
    // What add_redraw_rect answers (-1: the rectangle is refused).
    STATUS redraw_result = OK;
    // The SD menu's PLC transfer (autocopy_fakes.cpp): what the PLC answers
    // an unlock (0: the password was right), the SD category and what the
    // program check answers (0 GO_DOWNLOAD, 2 RETURN_NG).
    uint8_t plc_unlock_result = 0;
    WORD sd_category = 0;
    int plc_check_prog_result = 0;

    int count_calls(const std::string& name) const;
    int count_messages(const std::string& text) const;
};

extern ScanFakes scan_fakes;
// Clears every record and setting, the run-time records included.
void reset_scan_fakes();
// Answers the recorded one-shot reads from the cache (a value the cache
// does not hold leaves its destination alone) and forgets them.
void answer_refer_reads();
// Records a drawing call; the graphics fakes call it, and so can the fakes
// a later suite adds.
void record_draw(const char* name, const RECT* rect);
