/*
 * Stands in for the device cache, memory map, kernel, drawing and data store beneath the scan
 * code, and keeps nearly all its state in scan_fakes. Tests put in device values, screens and
 * result codes; the code under test then calls the functions here, which answer from that state
 * and append what they were asked to its lists. Device reads are answered at once from the cache,
 * whereas refer reads only queue up until answer_refer_reads() delivers them. Writes are recorded
 * but do not reach the cache. Call reset_scan_fakes() before each test, as it also resets the
 * companion fakes and installs the driver.
 */
#include "scansupport/scan_fakes.h"
#include "scansupport/settings_service_fakes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "drivers/plc_driver.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas.h"
#include "kernel/change_screen.h"
#include "graphics/canvas_area.h"
#include "graphics/font.h"
#include "graphics/make_line.h"
#include "graphics/mark.h"
#include "graphics/redraw.h"
#include "graphics/text_draw.h"
#include "kernel/endian.h"
#include "kernel/event_timer.h"
#include "kernel/qv_error.h"
#include "plccom/device_ref.h"
#include "plccom/index_refdev.h"
#include "plccom/read_denbun.h"
#include "kernel/event_mng.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "kernel/task_table.h"
#include "logging/data_logging.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_hist.h"
#include "parts/flowdisplay.h"
#include "parts/line_ctrl.h"
#include "parts/line_hist.h"
#include "plccom/hold_device.h"
#include "plccom/device_value.h"
#include "plccom/refer_device.h"
#include "plccom/write_device.h"
#include "store/countdown.h"
#include "store/data_address.h"
#include "store/data_file.h"
#include "store/machine_config.h"
#include "scansupport/part_runtime_fakes.h"
#include "scansupport/switch_service_fakes.h"
#include "scansupport/clock_bargraph_fakes.h"
#include "store/own_config.h"

ScanFakes scan_fakes;

// ---- device references ------------------------------------------------------------------

PLC_DEVICE make_test_device(uint8_t type, uint32_t addr, uint8_t station, uint8_t slot) {
    // The reference is assembled as raw bytes: slot (not with PLC_IFACE_OLD), index register,
    // station, type, then the four address bytes in host order. It depends on PLC_DEVICE being
    // packed in just this order.
    uint8_t b[sizeof(PLC_DEVICE)];
    size_t at = 0;
#ifndef PLC_IFACE_OLD
    b[at++] = slot;
#else
    (void)slot;
#endif
    b[at++] = 0;        // index register
    b[at++] = station;
    b[at++] = type;
    std::memcpy(b + at, &addr, sizeof addr);
    PLC_DEVICE dev;
    std::memcpy(&dev, b, sizeof dev);
    return dev;
}

PLC_DEVICE device_plus(const PLC_DEVICE& dev, uint32_t words) {
    PLC_DEVICE d = dev;
    // Only the address moves; type, station and the rest stay, so the result names a neighbour in
    // the same device area.
    d.dev_addr_org += words;
    return d;
}

// All bytes take part, so the same address on another station or slot counts as a different
// device.
bool same_device(const PLC_DEVICE& a, const PLC_DEVICE& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- device value cache -------------------------------------------------------------------

namespace {
// A type with no size bits set is a bit; any other is handled as words.
bool is_bit_form(const PLC_DEVICE& dev) { return (dev.dev_type & DEVTYPE_SIZE_MASK) == 0; }
}  // namespace

// The key is the reference's full byte image, so a lookup succeeds only with a reference equal in
// every field to the one that was set.
FakeDeviceCache::Key FakeDeviceCache::key_of(const PLC_DEVICE& dev) {
    const auto* p = reinterpret_cast<const uint8_t*>(&dev);
    return Key(p, p + sizeof dev);
}

const FakeDeviceCache::Cell* FakeDeviceCache::find(const PLC_DEVICE& dev) const {
    auto it = cells_.find(key_of(dev));
    return it == cells_.end() ? nullptr : &it->second;
}

void FakeDeviceCache::set(const PLC_DEVICE& dev, uint32_t value, bool changed) {
    // Bits are stored as 0 or 1 whatever the test passes, so 5 becomes 1.
    if (is_bit_form(dev)) value = value != 0 ? 1 : 0;
    cells_[key_of(dev)] = {value, changed};
}
// A device that is not cached is left out rather than added, because a new cell would make holds()
// true and let reads of it succeed.
void FakeDeviceCache::set_changed(const PLC_DEVICE& dev, bool changed) {
    auto it = cells_.find(key_of(dev));
    if (it != cells_.end()) it->second.changed = changed;
}
void FakeDeviceCache::clear_changes() {
    for (auto& [key, cell] : cells_) cell.changed = false;
}
void FakeDeviceCache::erase(const PLC_DEVICE& dev) { cells_.erase(key_of(dev)); }
bool FakeDeviceCache::holds(const PLC_DEVICE& dev) const { return find(dev) != nullptr; }
// The 0 for a missing device looks like a stored 0; holds() tells the two apart.
uint32_t FakeDeviceCache::value(const PLC_DEVICE& dev) const {
    const Cell* c = find(dev);
    return c != nullptr ? c->value : 0;
}

// A bit comes back as one byte 0 or 1; words and double words as `num`
// native values of consecutive addresses (a double word spans two word
// addresses). NG, leaving val alone, when any of them is not cached.
STATUS FakeDeviceCache::get(const PLC_DEVICE* dev, void* val, int size, int num) {
    // The read is logged before the lookup, so reads that end in NG are counted too.
    reads.push_back({*dev, size, num});
    if (is_bit_form(*dev)) {
        // A bit ignores size and num: one byte is written, whatever the caller asked for.
        const Cell* c = find(*dev);
        if (c == nullptr) return NG;
        *static_cast<uint8_t*>(val) = static_cast<uint8_t>(c->value);
        return OK;
    }
    // Three double words at address 100 are looked up at 100, 102 and 104, three words at 100, 101
    // and 102. A double word is one cell at its first address, so it is not put together from two
    // word cells.
    const uint32_t step = size == 4 ? 2 : 1;
    // All cells are collected before anything is copied; this first pass is what keeps val
    // untouched when a later one is missing.
    std::vector<const Cell*> cells;
    for (int i = 0; i < num; ++i) {
        const Cell* c = find(device_plus(*dev, step * static_cast<uint32_t>(i)));
        if (c == nullptr) return NG;
        cells.push_back(c);
    }
    for (int i = 0; i < num; ++i) {
        if (size == 4) {
            std::memcpy(static_cast<uint8_t*>(val) + 4 * i, &cells[i]->value, 4);
        } else {
            // A word read takes the low 16 bits of the cell, so a cell holding 0x12345 gives
            // 0x2345.
            const auto w = static_cast<uint16_t>(cells[i]->value);
            std::memcpy(static_cast<uint8_t*>(val) + 2 * i, &w, 2);
        }
    }
    return OK;
}

// Any change flag among the words `len` bytes cover (one unit for a bit or
// len 0).
BOOL FakeDeviceCache::is_changed(const PLC_DEVICE* dev, int len, BOOL forced) {
    change_tests.push_back({*dev, len, forced});
    // A forced test reports a change only if the test also switched forced_changes on; otherwise
    // the flags below decide, as for an unforced one.
    if (forced && forced_changes) return TRUE;
    // An odd length is rounded up to whole words: 3 bytes cover 2 words and 5 bytes cover 3.
    const int units = is_bit_form(*dev) || len <= 0 ? 1 : (len + 1) / 2;
    for (int i = 0; i < units; ++i) {
        const Cell* c = find(device_plus(*dev, static_cast<uint32_t>(i)));
        // A word that is not cached counts as unchanged, and one changed word is enough for the
        // whole range.
        if (c != nullptr && c->changed) return TRUE;
    }
    return FALSE;
}

// ---- records ----------------------------------------------------------------------------

int ScanFakes::count_calls(const std::string& name) const {
    // The whole recorded text has to match, so a call logged with an argument must be asked for
    // with it, for example "clear_line_memory(2)".
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}
int ScanFakes::count_messages(const std::string& text) const {
    return static_cast<int>(std::count(messages.begin(), messages.end(), text));
}

void record_draw(const char* name, const RECT* rect) {
    // A null rectangle is recorded as an all-zero one, so the draw still counts.
    scan_fakes.draws.push_back({name, rect != nullptr ? *rect : RECT{}});
}

// Plays the part of the PLC's answer: values set in the cache by now go to the addresses the
// queued reads gave, so those buffers must still exist. A read of an uncached device leaves its
// buffer alone, and is dropped from the queue all the same.
void answer_refer_reads() {
    for (const ReferRead& r : scan_fakes.refer_reads) {
        if (!scan_fakes.cache.holds(r.dev)) continue;
        const uint32_t v = scan_fakes.cache.value(r.dev);
        // The size is held between 1 and 4 because the source is one 32-bit value: a request for 0
        // bytes copies 1, and one for 8 copies 4.
        std::memcpy(r.address, &v, static_cast<size_t>(std::clamp(r.bytes, 1, 4)));
    }
    scan_fakes.refer_reads.clear();
}

// ---- memory map ---------------------------------------------------------------------------

namespace {

// The sizes below scale with this, so the areas hold two bytes per pixel on an RGB565 panel and
// one on the others.
constexpr int32_t pixel_bytes = PANEL_RGB565 ? 2 : 1;
constexpr int32_t canvas_bytes = model::canvas_width * model::canvas_height * pixel_bytes;
constexpr int32_t lcd_bytes = model::lcd_width * model::lcd_height * pixel_bytes;
constexpr int32_t flow_strip_bytes = model::canvas_width * 70 * pixel_bytes;

struct FakeArea {
    int id;
    int32_t length;
};
// In memory-map order: the compiler's work span (12, 2, 5, 4) must be one
// run.
constexpr FakeArea fake_areas[] = {
    {MMAP_ID_LCD, lcd_bytes},
    {MMAP_ID_BASE_CANVAS, canvas_bytes},
    {MMAP_ID_REFER_QUEUE, 7488},
    {MMAP_ID_WORK_CANVAS, canvas_bytes},
    {MMAP_ID_OVERLAY_CANVAS, canvas_bytes},
    {MMAP_ID_FLOW_STRIP, flow_strip_bytes},
    {MMAP_ID_GENERAL_WORK, 64000},
    {MMAP_ID_SCAN_TABLE, 400000},
};

// The block is allocated once, at first use, from the fixed lengths, so area addresses stay the
// same for the whole run. reset_scan_fakes() does not clear it, so bytes written by one test are
// still there in the next.
std::vector<uint8_t>& fake_block() {
    static std::vector<uint8_t> block = [] {
        size_t total = 0;
        for (const FakeArea& a : fake_areas) total += static_cast<size_t>(a.length);
        return std::vector<uint8_t>(total);
    }();
    return block;
}

// Gives the position in fake_areas, which also decides where the area lies in the block, or -1 for
// an id that is not listed.
int area_row(int id) {
    for (size_t i = 0; i < std::size(fake_areas); ++i) {
        if (fake_areas[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void* get_mmap_address(int id) {
    const int row = area_row(id);
    if (row < 0) return nullptr;
    // The offset is the sum of the fixed lengths of the rows before it. Lengths overridden in
    // area_lengths are left out on purpose of layout: they change what is reported, not where an
    // area starts.
    size_t at = 0;
    for (int i = 0; i < row; ++i) at += static_cast<size_t>(fake_areas[i].length);
    return fake_block().data() + at;
}

namespace {
// A test can make an area look smaller through area_lengths to reach the code for a full table.
// The block keeps its size, so an override larger than the fixed length would report bytes that
// belong to the next area.
int32_t area_length(int row) {
    auto it = scan_fakes.area_lengths.find(fake_areas[row].id);
    return it != scan_fakes.area_lengths.end() ? it->second : fake_areas[row].length;
}
}  // namespace

int32_t get_mmap_length(int id) {
    const int row = area_row(id);
    return row < 0 ? -1 : area_length(row);
}

// Adds up the rows from the first area to the last, both included, so the work canvas to the
// general work area covers four rows. An unknown id, or an end that lies before the top, gives -1.
int32_t get_mmap_area_length(int top_id, int end_id) {
    const int top = area_row(top_id), end = area_row(end_id);
    if (top < 0 || end < top) return -1;
    int32_t total = 0;
    for (int i = top; i <= end; ++i) total += area_length(i);
    return total;
}

// ---- run-time records, driver, data image -------------------------------------------------

MACHINE_INFO machine_info;
CURRENT_SCREEN curr_screen;
FLOW_ADDRESS flow_addr;

namespace {
// Stands for a loaded driver; nothing reads its fields.
const PLC_DRIVER fake_driver{};
}  // namespace

extern "C" {
// Empty until reset_scan_fakes() puts the fake driver into slot 0, the slot plc_drv_idx points to.
const PLC_DRIVER* plc_driver_info[PLC_DRV_SLOTS];
}
int plc_drv_idx = 0;

// A screen nobody registered gives null, and the lookup adds no entry for it.
BYTE* get_screen_address(WORD number) {
    auto it = scan_fakes.screens.find(number);
    return it == scan_fakes.screens.end() ? nullptr : it->second;
}
int set_screen_address(WORD number, BYTE* address) {
    // Only the pointer is kept, and a second call for the same number replaces it. The caller's
    // buffer has to outlive its use.
    scan_fakes.screens[number] = address;
    return 0;
}
BYTE* get_flow_data_address() { return scan_fakes.flow_file; }
WORD is_exist_wrdev_data() { return scan_fakes.wrdev_file != nullptr ? 1 : 0; }
BYTE* get_wrdev_data_address() { return scan_fakes.wrdev_file; }

STATUS init_flowdisplay_use() {
    scan_fakes.calls.emplace_back("init_flowdisplay_use");
    return OK;
}

// ---- kernel -------------------------------------------------------------------------------

int put_message(const char* format, ...) {
    char text[mesg_buf_size];
    va_list ap;
    va_start(ap, format);
    // vsnprintf limits the text to the buffer, and the NUL written at mesg_max_len then cuts it to
    // the message limit. For a shorter text that byte lies behind the end and changes nothing.
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    text[mesg_max_len] = '\0';
    scan_fakes.messages.emplace_back(text);
    return 0;
}

// The error box's key table, which the keyboard state clears.
uchar* over_err_key_table[OVER_ERR_KEY_MAX];

int set_trigger_device(PLC_DEVICE* dev, TIMER_COUNT msec, uint16_t scr_num, uint16_t part_num) {
    scan_fakes.triggers.push_back({*dev, msec, scr_num, part_num});
    return 0;
}

int set_inputting_flag(int flag) {
    scan_fakes.inputting_flags.push_back(flag);
    return 0;
}

STATUS delete_keyboard() {
    ++scan_fakes.keyboard_deletes;
    return OK;
}

uint16_t get_prev_keyboard_screen() { return scan_fakes.prev_keyboard_screen; }

BOOL is_post_change_screen() { return scan_fakes.post_change_screen ? TRUE : FALSE; }

STATUS cancel_start_keyboard() {
    ++scan_fakes.keyboard_flush_cancels;
    return OK;
}

STATUS set_keyboard_area(const RECT* rect) {
    scan_fakes.keyboard_areas.push_back(*rect);
    return OK;
}

int post_event(int event) {
    // The same list feeds get_event() and search_event_queue(), so an event posted by a handler is
    // also what a later get_event() hands out.
    scan_fakes.posted.push_back(event);
    return 0;
}

int enq_tasktable(uint16_t func_code, void* param) {
    // The task is only noted, not run, and param is kept as a bare pointer.
    scan_fakes.tasks.push_back({func_code, param});
    return 0;
}

// ---- device access ------------------------------------------------------------------------

STATUS get_device_value(const PLC_DEVICE* dev, void* val, int size, int num, uint8_t) {
    return scan_fakes.cache.get(dev, val, size, num);
}

BOOL is_changed_device_value_(const PLC_DEVICE* dev, int len, BOOL forced, BOOL) {
    return scan_fakes.cache.is_changed(dev, len, forced);
}

// The write is recorded even when write_result is set to a failure. The cache is not updated, so
// reading the device back gives the old value until the test sets a new one.
STATUS set_write_device_(PLC_DEVICE* dev, int ref_bytes, int data_type, const void* value, BOOL gen_output,
                         BOOL) {
    const auto* p = static_cast<const uint8_t*>(value);
    // A length of 0 or less is recorded as one byte, so value must point to at least one readable
    // byte even then.
    const size_t n = ref_bytes > 0 ? static_cast<size_t>(ref_bytes) : 1;
    scan_fakes.writes.push_back({*dev, ref_bytes, data_type, std::vector<uint8_t>(p, p + n), gen_output});
    return scan_fakes.write_result;
}

STATUS set_write_bit_device_(const PLC_DEVICE* org, int word_idx, int bit_idx, uint8_t flag, BOOL gen_output) {
    // Word and bit index are recorded as given, not turned into an address. This call answers OK
    // whatever write_result says.
    scan_fakes.bit_writes.push_back({*org, word_idx, bit_idx, flag, gen_output});
    return OK;
}

STATUS set_refer_device(const PLC_DEVICE* dev, int8_t ref_bytes, uint8_t data_type, void* value) {
    // The destination is remembered, not filled: it stays as it was until answer_refer_reads()
    // runs. The request is queued even when refer_result reports a failure.
    scan_fakes.refer_reads.push_back({*dev, ref_bytes, data_type, value});
    return scan_fakes.refer_result;
}

// ---- graphics -----------------------------------------------------------------------------

BOOL is_redraw_rect(const RECT* rect) {
    if (!scan_fakes.redraw_pending) return FALSE;
    const RECT& r = scan_fakes.redraw_rect;
    // With y growing downwards, leftbottom.y is the larger y. Edges are inclusive: against a
    // redraw area of columns 10 to 20, a rectangle starting at column 20 overlaps and one starting
    // at 21 is apart.
    const bool apart = rect->righttop.x < r.leftbottom.x || r.righttop.x < rect->leftbottom.x ||
                       rect->leftbottom.y < r.righttop.y || r.leftbottom.y < rect->righttop.y;
    return apart ? FALSE : TRUE;
}

STATUS add_redraw_rect(const RECT* rect) {
    // The rectangle goes into the draw log only; redraw_pending and redraw_rect stay as the test
    // set them, so is_redraw_rect() does not see it.
    record_draw("add_redraw_rect", rect);
    return scan_fakes.redraw_result;
}

STATUS add_canvas_(const RECT* rect, BOOL) {
    record_draw("add_canvas_", rect);
    return OK;
}

STATUS make_rect_bitmap_core(const RECT*, const RECT* draw_rect, const RGB*, uchar*) {
    // The first rectangle is dropped and the one to be drawn is logged; tests compare against that
    // one.
    record_draw("make_rect_bitmap_core", draw_rect);
    return OK;
}

STATUS forward_bitmap_mask_core(const RECT* srce_rect_, const RECT*, int, int, const RECT*, const RECT*,
                                const MARGINMASK*) {
    // Here the source rectangle is the one logged, not the place it is copied to.
    record_draw("forward_bitmap_mask_core", srce_rect_);
    return OK;
}

STATUS turnover_bmp_core(const RECT*, const RECT* rect, uchar*) {
    record_draw("turnover_bmp_core", rect);
    return OK;
}

// ---- handlers of other subsystems in the scan-function table -----------------------------

int check_countdown_ctrl_device(uchar*) {
    scan_fakes.calls.emplace_back("check_countdown_ctrl_device");
    return 0;
}

// ---- data store ---------------------------------------------------------------------------

// Stored data files by name, as the store names them (language 2).
const char* get_filename(WORD full_path, BYTE file_code, WORD file_number) {
    // One static buffer serves all calls, so a name must be used or copied before the next call.
    // Code 0x40 with number 0x0100 and no path gives "02-40-00000100".
    static char name[DATA_FILENAME_BUF];
    std::snprintf(name, sizeof name, "%s%02X-%02X-00%06X", full_path ? "/qv/data/user/" : "", 2, file_code,
                  unsigned(file_number));
    return name;
}
MACHINE_CONFIG machine_config;
std::mutex machine_config_lock;

// ---- alarm and line histories and their control devices ----------------------------------
// Recorded by name and group; every request test answers "not asked".

namespace {
// A negative group means the call has none and is logged by its bare name; otherwise the group
// follows in brackets, as in "is_stop_line_watch(3)". The constant 0 is both the success result
// and the "not asked" answer.
int history_call(const char* name, int group = -1) {
    scan_fakes.calls.emplace_back(group < 0 ? std::string(name) : std::string(name) + "(" + std::to_string(group) + ")");
    return 0;
}
}  // namespace

int check_alarm_device(int g) { return history_call("check_alarm_device", g); }
int escape_alarm_values(int g) { return history_call("escape_alarm_values", g); }
int clear_alarm_values(int g, int) { return history_call("clear_alarm_values", g); }
int refresh_alarm_info(int g) { return history_call("refresh_alarm_info", g); }
int set_alarm_device_changed(int g) { return history_call("set_alarm_device_changed", g); }
STATUS get_alarm_ctrl_device() { return history_call("get_alarm_ctrl_device"); }
int is_stop_alarm_watch(int g) { return history_call("is_stop_alarm_watch", g); }
int is_start_alarm_watch(int g) { return history_call("is_start_alarm_watch", g); }
int is_clear_alarm_memory(int g) { return history_call("is_clear_alarm_memory", g); }
int clear_alarm_memory(int g) { return history_call("clear_alarm_memory", g); }
int is_cleared_alarm_memory(int g) { return history_call("is_cleared_alarm_memory", g); }
int cleared_alarm_memory(int g) { return history_call("cleared_alarm_memory", g); }
int is_save_sd_alarm_history(int g) { return history_call("is_save_sd_alarm_history", g); }
int is_waiting_save_sd_alarm_history(int g) { return history_call("is_waiting_save_sd_alarm_history", g); }
int request_save_sd_alarm_history(int g) { return history_call("request_save_sd_alarm_history", g); }
int is_saved_sd_alarm_history(int g) { return history_call("is_saved_sd_alarm_history", g); }
int saved_sd_alarm_history(int g) { return history_call("saved_sd_alarm_history", g); }
int update_alarm_ctrl_device(int g) { return history_call("update_alarm_ctrl_device", g); }
int is_power_on_saving_sd_alarm_history() { return history_call("is_power_on_saving_sd_alarm_history"); }
int set_power_on_saving_sd_alarm_history(int) { return history_call("set_power_on_saving_sd_alarm_history"); }
BOOL is_request_write_alarm_sd() { return history_call("is_request_write_alarm_sd"); }
BYTE get_alarm_sd_group_no() { return 0; }
STATUS get_line_ctrl_device() { return history_call("get_line_ctrl_device"); }
int is_stop_line_watch(int g) { return history_call("is_stop_line_watch", g); }
int is_start_line_watch(int g) { return history_call("is_start_line_watch", g); }
int set_line_trig_changed(int g) { return history_call("set_line_trig_changed", g); }
int is_clear_line_memory(int g) { return history_call("is_clear_line_memory", g); }
int clear_line_memory(int g) { return history_call("clear_line_memory", g); }
int is_cleared_line_memory(int g) { return history_call("is_cleared_line_memory", g); }
int cleared_line_memory(int g) { return history_call("cleared_line_memory", g); }
int update_line_ctrl_device(int g) { return history_call("update_line_ctrl_device", g); }
int is_occured_line_trig(int g) { return history_call("is_occured_line_trig", g); }
int get_line_sampling_value(int g) { return history_call("get_line_sampling_value", g); }

// ---- reset --------------------------------------------------------------------------------

// ---- data-part drawing and device index ----------------------------------------------

// Text rectangles in 8x16 bitmap cells (TrueType: the given cell).
uchar check_ASCII = 0;
errcd_t err_code_table[ERR_CLASS_NUM];
WORD alarming_error = 0;
// Class 0 is the highest bit, so the mask for class n is 0x8000 shifted right by n.
const WORD word_mask_pattern[16] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100,
                                    0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001};
int16_t rdden_cnt = -2;
int16_t rdden_max = 0;

namespace {
void record_text(const char* name, const uchar* text, const POINT* pos, uchar font) {
    scan_fakes.texts.push_back({name, reinterpret_cast<const char*>(text), *pos, font});
}
RECT text_rect(int length, int cell_w, int cell_h, const POINT* pos) {
    // Both corners are inclusive: five 8x16 characters at (10,100) reach from (10,100) to (49,85),
    // which is 40 columns and 16 rows.
    return RECT{{pos->x, pos->y}, {short(pos->x + cell_w * length - 1), short(pos->y - cell_h + 1)}};
}
}  // namespace

RECT* draw_text_core(uchar* text, uchar font, uchar, const RGB*, const POINT* pos, const RECT*, uchar*) {
    record_text("draw_text_core", text, pos, font);
    // Both bitmap-font drawers put this flag back to 0 after a text, so a caller has to set it
    // again for each one. The TrueType drawer leaves it alone.
    check_ASCII = 0;
    return nullptr;
}
RECT* draw_text_core_vertical(uchar* text, uchar font, uchar, const RGB*, const POINT* pos, const POINT*,
                              const RECT*, uchar*) {
    record_text("draw_text_core_vertical", text, pos, font);
    check_ASCII = 0;
    return nullptr;
}
RECT* draw_true_text_core(const uchar* text, WORD, WORD, WORD, const RGB*, const POINT* pos, const RECT*,
                          uchar*) {
    // TrueType text has no font code, so '@' is recorded in that field to mark it in the log.
    record_text("draw_true_text_core", text, pos, '@');
    return nullptr;
}
STATUS get_text_rect_(int length, uchar, uchar, const POINT* pos, RECT* rect, BOOL) {
    *rect = text_rect(length, 8, 16, pos);
    return OK;
}
// The height comes before the width in these parameters, while text_rect() takes the width first,
// so the two are swapped on the way.
STATUS get_true_text_rect_(int length, WORD height, WORD width, const POINT* pos, BOOL, RECT* rect) {
    *rect = text_rect(length, width, height, pos);
    return OK;
}
STATUS make_frame_main(const RECT*, const RECT* rect, const RGB*, int) {
    record_draw("make_frame_main", rect);
    return OK;
}
STATUS make_line_core(const RECT*, const POINT* start_, const POINT* end_, uchar, const RGB*, uchar*) {
    // The line's ends are stored as they come: the start as left-bottom, the end as right-top.
    // They are not sorted, so a line drawn from right to left keeps its larger x in leftbottom.
    const RECT r{*start_, *end_};
    record_draw("make_line_core", &r);
    return OK;
}
STATUS put_various_error() {
    scan_fakes.calls.push_back("put_various_error");
    return OK;
}
STATUS clear_various_error(int err_class) {
    // Only the bit of this class is cleared: with 0x9000 raised, clearing class 0 leaves 0x1000
    // for class 3. err_class must lie within both tables.
    alarming_error = WORD(alarming_error & ~word_mask_pattern[err_class]);
    err_code_table[err_class] = 0;
    scan_fakes.calls.push_back("clear_various_error");
    return OK;
}
uint32_t get_dev_addr_for_index(const PLC_DEVICE* dev) { return get_le32(&dev->dev_addr_org); }
void set_dev_addr_for_index(PLC_DEVICE* dev, uint32_t a) { put_le32(&dev->dev_addr_org, a); }
BOOL is_exist_device_res(const PLC_DEVICE* dev, int) {
    // A device counts as answered once it is in the cache; all_responses makes that true for every
    // device, cached or not.
    return scan_fakes.all_responses || scan_fakes.cache.holds(*dev) ? TRUE : FALSE;
}
BOOL is_written_device(const PLC_DEVICE* dev, int32_t) {
    // Looks in the list written, not in the writes recorded by set_write_device_(), so a recorded
    // write alone does not make a device count as written.
    for (const auto& w : scan_fakes.written)
        if (same_device(w, *dev)) return TRUE;
    return FALSE;
}
// The latest call for a part wins. Clearing stores false instead of removing the part, which is
// why the query below tests the value and not just whether an entry exists.
void set_errflag_pos(int no, int set, int) { scan_fakes.input_errflags[no] = set != 0; }
BOOL is_index_refdev_err_remained(int) {
    for (const auto& [part, set] : scan_fakes.input_errflags)
        if (set) return TRUE;
    return FALSE;
}
STATUS update_denbun_table(int addr, const PLC_DEVICE* dev, int byte_len) {
    // The three lists grow together, so the same index in each describes one call: slot and
    // address, full device, and byte length.
    scan_fakes.denbun_updates.push_back({addr, get_le32(&dev->dev_addr_org)});
    scan_fakes.denbun_update_devices.push_back(*dev);
    scan_fakes.denbun_update_lengths.push_back(byte_len);
    return OK;
}
void set_index_refdata(int16_t no) { scan_fakes.index_selections.push_back(no); }
int reset_index_refdata(int x) { return x; }
STATUS set_device_changed(const PLC_DEVICE* dev, updflg_t flag) {
    scan_fakes.marked_changed.push_back(*dev);
    // The device is listed as marked in any case, even when flag is 0, but the flag itself changes
    // only if the device is already cached.
    scan_fakes.cache.set_changed(*dev, flag != 0);
    return OK;
}
int search_event_queue(int event) {
    // The answer is 1 or 0, neither a count nor a position, and the event stays in the queue.
    return std::count(scan_fakes.posted.begin(), scan_fakes.posted.end(), event) > 0 ? 1 : 0;
}

void reset_scan_fakes() {
    // This one assignment empties the logs, the device cache, the registered screens and the event
    // queue together. Pointers or references into those lists do not survive it.
    scan_fakes = ScanFakes{};
    check_ASCII = 0;
    alarming_error = 0;
    std::fill(std::begin(err_code_table), std::end(err_code_table), errcd_t(0));
    rdden_cnt = -2;
    rdden_max = 0;
    // The companion fakes keep their state in objects of their own, which the assignment above
    // does not reach.
    reset_part_runtime_fakes();
    reset_switch_service_fakes();
    reset_clock_bargraph_fakes();
    reset_settings_service_fakes();
    machine_info = MACHINE_INFO{};
    curr_screen = CURRENT_SCREEN{};
    flow_addr = FLOW_ADDRESS{};
    machine_config = MACHINE_CONFIG{};
    std::fill(std::begin(plc_driver_info), std::end(plc_driver_info), nullptr);
    plc_drv_idx = 0;
    // Has to follow the fill, which empties all slots. Code that looks up the current driver then
    // finds one in slot 0; a test for a panel without a driver clears the slot after the reset.
    plc_driver_info[0] = &fake_driver;
}

// The recipe watcher (recipe/recipe_job.cpp) is not linked into the scan
// suites: the 0x1B entry records its call.
#include "recipe/plc_file.h"
STATUS check_recipe_ctrl_device(uchar*) {
    scan_fakes.calls.push_back("check_recipe_ctrl_device");
    return OK;
}
