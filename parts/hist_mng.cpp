// The history area's layout: block sizes from the configuration, block
// places, the fit checks and the type-170 references of the blocks.
#include "parts/hist_mng.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "kernel/diag.h"
#include "kernel/lcd.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_hist.h"
#include "parts/line_ctrl.h"
#include "parts/line_hist.h"
#include "plccom/device_ref.h"
#include "store/machine_config.h"

namespace {

// Bytes per alarm slot. A group with a count of 100 takes 1000 bytes plus its header.
constexpr int32_t ALARM_RECORD_SIZE = 10;

// Sizes recorded at run time, separate from the configuration that decides whether a group exists.
// Block places are not stored but summed from these values on each request, so changing one count
// moves every later block, and addresses handed out before the change no longer match the layout.
std::array<int32_t, ALARM_GROUP_MAX> alarm_hist_count{};
std::array<int32_t, LINE_GROUP_MAX> line_hist_byte{};
std::array<int32_t, DATA_LOG_HIST_AREAS> data_logging_byte{};
// Latched result of is_full_data_logging_hist; only init_hist_mng clears it.
BOOL is_full_data_logging_area = FALSE;

// The static records get_alarm_hist_device and get_line_hist_device answer.
PLC_DEVICE alarm_hist_device_ref{};
PLC_DEVICE line_hist_device_ref{};

bool is_group(int group, int max) { return group >= 0 && group < max; }

// The header counts slots in a signed 16-bit field: a group of no slots, or
// of more than that field holds, has no block.
bool is_slot_count(uint16_t rec_cnt) { return rec_cnt != 0 && rec_cnt <= INT16_MAX; }

// Where the panel cannot go on with a block: the operator must see it.
std::nullptr_t report_not_enough(const char* text) {
    put_message("%s", text);
    set_backlight(1);
    pause_plc(nullptr);
    return nullptr;
}

// The nullptr_t result lets a getter report and return null in one statement, whatever pointer
// type it answers. Text beyond 63 characters is cut.
std::nullptr_t report_not_enough(const char* format, int number) {
    char text[64];
    std::snprintf(text, sizeof text, format, number);
    return report_not_enough(text);
}

int32_t area_length() { return get_mmap_length(MMAP_ID_HISTORY); }

// A block of `size` bytes at `offset` lies wholly inside the area (it may
// end exactly at the area's end).
bool fits(int64_t offset, int64_t size) { return offset >= 0 && size >= 0 && offset + size <= area_length(); }

// Groups without a block add 0, so the blocks lie back to back with no gaps. The sum is 64-bit
// because the individual sizes are 32-bit and could overflow together.
int64_t alarm_part_size() {
    int64_t n = 0;
    for (int g = 0; g < ALARM_GROUP_MAX; ++g) n += get_alarm_hist_size(g);
    return n;
}

int64_t line_part_size() {
    int64_t n = 0;
    for (int g = 0; g < LINE_GROUP_MAX; ++g) n += get_line_hist_size(g);
    return n;
}

// Fills the caller's static record, so a later successful request for any group of the same kind
// overwrites what an earlier pointer shows. A block at byte offset 1010 gets word address 505.
PLC_DEVICE* device_of(PLC_DEVICE* ref, const uint8_t* block) {
    if (block == nullptr) return nullptr;
    const int32_t offset = get_hist_offset(block);
    // Word address: the offset halved, rounded up.
    const uint32_t addr = static_cast<uint32_t>((offset + 1) / 2);
#ifndef PLC_IFACE_OLD
    *ref = make_plc_device(0, HIST_DEVICE_TYPE, addr, 0, 0);
#else
    *ref = make_plc_device(0, HIST_DEVICE_TYPE, addr);
#endif
    return ref;
}

}  // namespace

// Until the set functions run again, each configured alarm or line group counts as a bare header
// and data logging takes no space.
STATUS init_hist_mng() {
    alarm_hist_count.fill(0);
    line_hist_byte.fill(0);
    data_logging_byte.fill(0);
    is_full_data_logging_area = FALSE;
    return OK;
}

void init_history_modules() {
    init_alarm_hist();
    init_alarm_info();
    init_alarm_ctrl();
    init_line_hist();
    init_line_info();
    init_line_ctrl();
}

bool is_alarm_hist_group(int group) {
    if (!is_group(group, ALARM_GROUP_MAX)) return false;
    const ALARM_HISTORY& ah = machine_config.alarm_history;
    // Group 2 needs bit 0x04 of the setting as well as a usable slot count.
    return (ah.setting & (1u << group)) != 0 && is_slot_count(ah.group[group].rec_cnt);
}

bool is_line_hist_group(int group) {
    if (!is_group(group, LINE_GROUP_MAX)) return false;
    const LINE_HISTORY& lh = machine_config.line_history;
    return (lh.setting & (1u << group)) != 0 && is_slot_count(lh.group[group].rec_cnt);
}

int set_alarm_hist_count(int group, uint16_t rec_cnt) {
    if (is_group(group, ALARM_GROUP_MAX)) alarm_hist_count[group] = rec_cnt;
    return 0;
}

int set_line_hist_count(int group, int data_type, int ch_cnt, uint16_t rec_cnt) {
    if (!is_group(group, LINE_GROUP_MAX)) return 0;
    // The channel count is one byte of the configuration.
    const int64_t bytes = int64_t(static_cast<uint8_t>(ch_cnt)) * rec_cnt * get_graph_datasize(data_type);
    // A count no area could hold is kept as one that never fits.
    line_hist_byte[group] = bytes < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX - 16));
    return 0;
}

int set_data_logging_hist_byte(int area, int32_t bytes) {
    if (is_group(area, DATA_LOG_HIST_AREAS)) data_logging_byte[area] = bytes < 0 ? 0 : bytes;
    return 0;
}

// The alarm blocks come first, so this is also the start of the whole history area, and the other
// address getters build on it. A missing area therefore stops the panel through any of them.
uint8_t* get_alarm_hist_area() {
    auto* area = static_cast<uint8_t*>(get_mmap_address(MMAP_ID_HISTORY));
    if (area == nullptr || area_length() <= 0) return report_not_enough("alarm history area is not enough.");
    return area;
}

int32_t get_alarm_hist_size(int group) {
    if (!is_alarm_hist_group(group)) return 0;
    return int32_t(sizeof(ALARM_HIST_HEADER)) + ALARM_RECORD_SIZE * alarm_hist_count[group];
}

// A group that is not configured gets null quietly, while a block that does not fit also raises
// the message and pauses the PLC. With only groups 0 and 2 configured, group 2 starts right after
// group 0.
uint8_t* get_alarm_hist_address(int group) {
    if (!is_alarm_hist_group(group)) return nullptr;
    uint8_t* area = get_alarm_hist_area();
    if (area == nullptr) return nullptr;
    int64_t offset = 0;
    for (int g = 0; g < group; ++g) offset += get_alarm_hist_size(g);
    if (!fits(offset, get_alarm_hist_size(group))) return report_not_enough("alarm history area (%d) is not enough.", group);
    return area + offset;
}

PLC_DEVICE* get_alarm_hist_device(int group) { return device_of(&alarm_hist_device_ref, get_alarm_hist_address(group)); }

uint8_t* get_line_hist_area() {
    uint8_t* area = get_alarm_hist_area();
    if (area == nullptr) return nullptr;
    const int64_t offset = alarm_part_size();
    // Size 0 checks only the starting point, so the result may be the area's very end when nothing
    // follows.
    if (!fits(offset, 0)) return report_not_enough("linegraph history area is not enough.");
    return area + offset;
}

int32_t get_line_hist_size(int group) {
    if (!is_line_hist_group(group)) return 0;
    return int32_t(sizeof(LINE_HIST_HEADER)) + line_hist_byte[group];
}

// Checks only the range of the number: an unconfigured group has size 0 and gets the place where
// its block would start.
uint8_t* get_line_hist_address(int group) {
    if (!is_group(group, LINE_GROUP_MAX)) return nullptr;
    uint8_t* part = get_line_hist_area();
    if (part == nullptr) return nullptr;
    // Counted from the start of the whole area, not of the line part, because fits compares with
    // the whole length.
    int64_t offset = get_hist_offset(part);
    for (int g = 0; g < group; ++g) offset += get_line_hist_size(g);
    if (!fits(offset, get_line_hist_size(group))) return report_not_enough("linegraph area (%d) is not enough.", group);
    return get_alarm_hist_area() + offset;
}

PLC_DEVICE* get_line_hist_device(int group) {
    // Needed because get_line_hist_address also answers for unconfigured groups, which must not
    // get a device reference.
    if (!is_line_hist_group(group)) return nullptr;
    return device_of(&line_hist_device_ref, get_line_hist_address(group));
}

uint8_t* get_data_logging_hist_area() {
    uint8_t* area = get_alarm_hist_area();
    if (area == nullptr) return nullptr;
    // Data logging comes last, so any growth of the alarm or line blocks pushes it back.
    const int64_t offset = alarm_part_size() + line_part_size();
    if (!fits(offset, 0)) return report_not_enough("DataLogging hist area is not enough.");
    return area + offset;
}

int32_t get_data_logging_hist_size(int area) {
    return is_group(area, DATA_LOG_HIST_AREAS) ? data_logging_byte[area] : 0;
}

uint8_t* get_data_logging_hist_address(int area) {
    // An area number out of range also has size 0, so this test guards the array accesses below
    // too.
    if (get_data_logging_hist_size(area) == 0) return nullptr;
    uint8_t* part = get_data_logging_hist_area();
    if (part == nullptr) return nullptr;
    int64_t offset = get_hist_offset(part);
    for (int i = 0; i < area; ++i) offset += data_logging_byte[i];
    if (!fits(offset, data_logging_byte[area])) return report_not_enough("DataLogging AREA (%d) is not enough.", area);
    return get_alarm_hist_area() + offset;
}

// Asks without reporting or pausing. Ending exactly at the area's length is not full, but once
// found full the answer stays TRUE even if sizes shrink later.
BOOL is_full_data_logging_hist() {
    if (is_full_data_logging_area) return TRUE;
    int64_t end = alarm_part_size() + line_part_size();
    for (int32_t bytes : data_logging_byte) end += bytes;
    if (end > area_length()) is_full_data_logging_area = TRUE;
    return is_full_data_logging_area;
}

// Meaningful only for addresses within the history area; null is not checked here, so device_of
// filters it out first.
int32_t get_hist_offset(const void* address) {
    auto* area = static_cast<const uint8_t*>(get_mmap_address(MMAP_ID_HISTORY));
    return static_cast<int32_t>(static_cast<const uint8_t*>(address) - area);
}
