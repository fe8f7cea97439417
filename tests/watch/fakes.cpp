/*
 * Functions of other subsystems are stood in for here by versions that note their arguments in the
 * one global record wf and answer from what the test has put there. Device reads and change
 * queries look the device up in wf.cache through find_range, so a test fills it with cache_words
 * before the code under test runs. The table builders go through fake_builder, which writes at
 * NexttableAddress and moves it on, so that pointer must be set to writable memory first. Since wf
 * outlives a single test, reset_watch_fakes has to run before each one.
 */
#include "watch/fakes.h"

#include <cstring>

#include "compiler/scantable_build.h"
#include "graphics/canvas.h"
#include "kernel/change_screen.h"
#include "kernel/event_mng.h"
#include "kernel/lcd.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "sdcard/sd_drv.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/tool_com.h"

WatchFakes wf;

// Assigning a fresh value brings back the member defaults too, such as 0xFFFF in prev_keyboard,
// and ends the life of any reference cache_words returned.
void reset_watch_fakes() { wf = WatchFakes{}; }

PLC_DEVICE make_dev(uint8_t slot, uint8_t index, uint8_t station, uint8_t type, uint32_t addr) {
    // Large enough for the 8-byte form; the 7-byte form leaves the last byte unset, and it is not
    // copied.
    uint8_t b[8];
#ifndef PLC_IFACE_OLD
    b[0] = slot; b[1] = index; b[2] = station; b[3] = type;
    // The address goes in with the host's byte order: 0x00012345 becomes 45 23 01 00 on a
    // little-endian host.
    std::memcpy(b + 4, &addr, 4);
#else
    (void)slot;
    b[0] = index; b[1] = station; b[2] = type;
    std::memcpy(b + 3, &addr, 4);
#endif
    PLC_DEVICE d;
    // Copying raw bytes works for both forms because sizeof d decides how many are taken; it must
    // not exceed the 8 bytes of b.
    std::memcpy(&d, b, sizeof d);
    return d;
}

std::vector<uint8_t> dev_bytes(const PLC_DEVICE& d) {
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    return std::vector<uint8_t>(p, p + sizeof d);
}

// Compares every stored byte, the address included, so two devices that differ in address alone
// are not the same.
bool same_device(const PLC_DEVICE& a, const PLC_DEVICE& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

PLC_DEVICE dev_plus(const PLC_DEVICE& base, uint32_t words) {
    PLC_DEVICE d = base;
    d.dev_addr_org += words;
    return d;
}

// The reference points into the wf.cache vector, so use it at once: a later call that appends a
// range may move the elements.
CachedRange& cache_words(const PLC_DEVICE& base, std::vector<uint16_t> words) {
    for (auto& r : wf.cache) {
        if (same_device(r.base, base)) {
            // Only the words are replaced; a changed flag set earlier stays as it was, while a new
            // range starts unchanged.
            r.words = std::move(words);
            return r;
        }
    }
    wf.cache.push_back({base, std::move(words), false});
    return wf.cache.back();
}

namespace {
// The range holding `dev` and its word offset, or null.
CachedRange* find_range(const PLC_DEVICE* dev, uint32_t* offset) {
    for (auto& r : wf.cache) {
        PLC_DEVICE a = r.base, b = *dev;
        // The subtraction is unsigned, so a device below the base wraps to a huge offset and fails
        // the size test. With base 10, address 12 gives 2 and address 9 gives 0xFFFFFFFF.
        uint32_t off = b.dev_addr_org - a.dev_addr_org;
        // Cleared only after the offset is taken, so that same_device compares the remaining
        // fields alone.
        a.dev_addr_org = b.dev_addr_org = 0;
        // The first matching range wins when ranges overlap, and a range without words never
        // matches.
        if (same_device(a, b) && off < r.words.size()) {
            *offset = off;
            return &r;
        }
    }
    return nullptr;
}

// Builders of the compiler: an entry of the builder's length and head,
// zero payload; the two that end the segment write the end mark behind.
int fake_builder(const char* name, int len, uint8_t attr, uint8_t ext, uint16_t func, bool ends) {
    wf.trace.push_back(name);
    SCAN_HEADER h{static_cast<int16_t>(len), attr, ext, func};
    // The whole entry is zeroed first and the head laid over its start, so len counts the head and
    // must not be smaller than it.
    std::memset(NexttableAddress, 0, len);
    std::memcpy(NexttableAddress, &h, sizeof h);
    NexttableAddress += len;
    // The mark is written without moving NexttableAddress, so the next entry built overwrites it.
    if (ends) NexttableAddress[0] = NexttableAddress[1] = 0xFF;
    return 0;
}
}  // namespace

extern "C" {
// Declared from the functions themselves: a stand-in whose signature
// drifts from its function fails to compile.
decltype(set_write_device_) __wrap_set_write_device_;
decltype(set_write_bit_device_) __wrap_set_write_bit_device_;
decltype(get_device_value) __wrap_get_device_value;
decltype(is_changed_device_value_) __wrap_is_changed_device_value_;
decltype(set_backlight) __wrap_set_backlight;
decltype(set_low_battery_) __wrap_set_low_battery_;
decltype(is_exist_sd_card) __wrap_is_exist_sd_card;
decltype(set_change_screen) __wrap_set_change_screen;
decltype(chgscr_for_redraw) __wrap_chgscr_for_redraw;
decltype(get_prev_keyboard_screen) __wrap_get_prev_keyboard_screen;
decltype(post_event) __wrap_post_event;
decltype(set_dev_sysmenu) __wrap_set_dev_sysmenu;
decltype(set_watch_scantable_eot) __wrap_set_watch_scantable_eot;
decltype(Make_Scantable_Backlight) __wrap_Make_Scantable_Backlight;
decltype(Make_Scantable_Clock_Referencedevice) __wrap_Make_Scantable_Clock_Referencedevice;
decltype(Make_Scantable_Recipe) __wrap_Make_Scantable_Recipe;
decltype(Make_Scantable_Soundplay_Refdev) __wrap_Make_Scantable_Soundplay_Refdev;
decltype(Make_Scantable_Soundplay_Exec) __wrap_Make_Scantable_Soundplay_Exec;
decltype(Make_Scantable_Clock_RenewSystime_Output) __wrap_Make_Scantable_Clock_RenewSystime_Output;
decltype(Make_Scantable_Stop_Write_SD) __wrap_Make_Scantable_Stop_Write_SD;
decltype(Make_Scantable_Plcfile) __wrap_Make_Scantable_Plcfile;
decltype(is_draw_transferring) __wrap_is_draw_transferring;

// ---- write queue and read cache ----
STATUS __wrap_set_write_device_(PLC_DEVICE* dev, int ref_bytes, int data_type,
                                                          const void* value, BOOL gen_output, BOOL) {
    const auto* p = static_cast<const uint8_t*>(value);
    // The value is copied, ref_bytes long, so the record stays valid after the caller's buffer is
    // gone. The last argument is not recorded.
    wf.writes.push_back({*dev, ref_bytes, data_type, std::vector<uint8_t>(p, p + ref_bytes), gen_output});
    return OK;
}
STATUS __wrap_set_write_bit_device_(const PLC_DEVICE* org, int word_idx, int bit_idx,
                                                            uint8_t flag, BOOL gen_output) {
    wf.bit_writes.push_back({*org, word_idx, bit_idx, flag, gen_output});
    return OK;
}
STATUS __wrap_get_device_value(const PLC_DEVICE* dev, void* val, int size, int num,
                                                       uint8_t) {
    uint32_t off = 0;
    CachedRange* r = find_range(dev, &off);
    // The request must lie wholly within the one range found: with 3 cached words, offset 2 and
    // num 2 give 4 > 3 and the read fails, even if another range holds the next word.
    if (r == nullptr || size != 2 || off + num > r->words.size()) return NG;
    std::memcpy(val, &r->words[off], 2 * num);
    return OK;
}
BOOL __wrap_is_changed_device_value_(const PLC_DEVICE* dev, int, BOOL, BOOL) {
    uint32_t off = 0;
    CachedRange* r = find_range(dev, &off);
    // The flag belongs to the whole range and asking does not clear it, so each device in the
    // range reports a change until the test resets it. An uncached device counts as unchanged.
    return r != nullptr && r->changed ? TRUE : FALSE;
}

// ---- devices, screens, events ----
STATUS __wrap_set_backlight(uchar flag) {
    wf.backlight_calls.push_back(flag);
    return OK;
}
STATUS __wrap_set_low_battery_(BOOL flag) {
    wf.low_battery_calls.push_back(flag);
    return OK;
}
BOOL __wrap_is_exist_sd_card() { return wf.sd_card ? TRUE : FALSE; }
int __wrap_set_change_screen(uint16_t scr) {
    wf.screen_requests.push_back(scr);
    return 0;
}
int __wrap_chgscr_for_redraw() {
    // Shares the trace with the builders, so a test can check the order between them.
    wf.trace.push_back("chgscr_for_redraw");
    return 0;
}
uint16_t __wrap_get_prev_keyboard_screen() {
    uint16_t s = wf.prev_keyboard;
    // The answer is given once; a second call returns 0xFFFF unless the test sets it again.
    wf.prev_keyboard = 0xFFFF;
    return s;
}
int __wrap_post_event(int event) {
    wf.posted.push_back(event);
    return 0;
}
int __wrap_set_dev_sysmenu(int dev_type, DWORD addr, int len, int type, const void* val) {
    // Only the low 16 bits of the address are kept, low byte first: 0x1234 is stored as 34 12.
    std::vector<uint8_t> rec{static_cast<uint8_t>(dev_type), static_cast<uint8_t>(addr & 0xFF),
                             static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(len), static_cast<uint8_t>(type)};
    const auto* p = static_cast<const uint8_t*>(val);
    rec.insert(rec.end(), p, p + len);
    wf.menu_writes.push_back(rec);
    return 0;
}

// ---- scan table ----
STATUS __wrap_set_watch_scantable_eot(uchar* addr) {
    // Points at the mark itself, which lets a test take the bytes before it as the segment.
    wf.eot = addr;
    addr[0] = addr[1] = 0xFF;
    return OK;
}
int __wrap_Make_Scantable_Backlight() { return fake_builder("backlight", 7, 0xA0, 0, 0x7B, true); }
int __wrap_Make_Scantable_Clock_Referencedevice() { return fake_builder("clock_refer", 20, 0x88, 0, 0x0F, false); }
int __wrap_Make_Scantable_Recipe() { return fake_builder("recipe", 28, 0x88, 0, 0x1B, false); }
int __wrap_Make_Scantable_Soundplay_Refdev() { return fake_builder("sound_dev", 22, 0x88, 0, 0x2F, false); }
int __wrap_Make_Scantable_Soundplay_Exec() { return fake_builder("sound_exec", 11, 0x01, 0, 0xA4, true); }
int __wrap_Make_Scantable_Clock_RenewSystime_Output() {
    return fake_builder("clock_output", 20, 0x90, 0x80, 0x81, false);
}
int __wrap_Make_Scantable_Stop_Write_SD() { return fake_builder("sd_stop", 15, 0x88, 0, 0x34, false); }
int __wrap_Make_Scantable_Plcfile() { return fake_builder("plcfile", 28, 0x88, 0, 0x25, false); }
BOOL __wrap_is_draw_transferring() { return wf.draw_transferring; }
}
