#include "watch/fakes.h"

#include <cstring>

#include "compiler/scantable_build.h"
#include "scan/scan_table.h"

WatchFakes wf;

void reset_watch_fakes() { wf = WatchFakes{}; }

PLC_DEVICE make_dev(uint8_t slot, uint8_t index, uint8_t station, uint8_t type, uint32_t addr) {
    uint8_t b[8];
#ifndef PLC_IFACE_OLD
    b[0] = slot; b[1] = index; b[2] = station; b[3] = type;
    std::memcpy(b + 4, &addr, 4);
#else
    (void)slot;
    b[0] = index; b[1] = station; b[2] = type;
    std::memcpy(b + 3, &addr, 4);
#endif
    PLC_DEVICE d;
    std::memcpy(&d, b, sizeof d);
    return d;
}

std::vector<uint8_t> dev_bytes(const PLC_DEVICE& d) {
    const auto* p = reinterpret_cast<const uint8_t*>(&d);
    return std::vector<uint8_t>(p, p + sizeof d);
}

bool same_device(const PLC_DEVICE& a, const PLC_DEVICE& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

PLC_DEVICE dev_plus(const PLC_DEVICE& base, uint32_t words) {
    PLC_DEVICE d = base;
    d.dev_addr_org += words;
    return d;
}

CachedRange& cache_words(const PLC_DEVICE& base, std::vector<uint16_t> words) {
    for (auto& r : wf.cache) {
        if (same_device(r.base, base)) {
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
        uint32_t off = b.dev_addr_org - a.dev_addr_org;
        a.dev_addr_org = b.dev_addr_org = 0;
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
    std::memset(NexttableAddress, 0, len);
    std::memcpy(NexttableAddress, &h, sizeof h);
    NexttableAddress += len;
    if (ends) NexttableAddress[0] = NexttableAddress[1] = 0xFF;
    return 0;
}
}  // namespace

extern "C" {

// ---- write queue and read cache ----
STATUS __wrap__Z17set_write_device_P11_PLC_DEVICEiiPKvtt(PLC_DEVICE* dev, int ref_bytes, int data_type,
                                                          const void* value, BOOL gen_output, BOOL) {
    const auto* p = static_cast<const uint8_t*>(value);
    wf.writes.push_back({*dev, ref_bytes, data_type, std::vector<uint8_t>(p, p + ref_bytes), gen_output});
    return OK;
}
STATUS __wrap__Z21set_write_bit_device_P11_PLC_DEVICEiiit(PLC_DEVICE* org, int word_idx, int bit_idx, int flag,
                                                           BOOL gen_output) {
    wf.bit_writes.push_back({*org, word_idx, bit_idx, flag, gen_output});
    return OK;
}
STATUS __wrap__Z16get_device_valuePK11_PLC_DEVICEPviih(const PLC_DEVICE* dev, void* val, int size, int num,
                                                       uint8_t) {
    uint32_t off = 0;
    CachedRange* r = find_range(dev, &off);
    if (r == nullptr || size != 2 || off + num > r->words.size()) return NG;
    std::memcpy(val, &r->words[off], 2 * num);
    return OK;
}
BOOL __wrap__Z24is_changed_device_value_PK11_PLC_DEVICEitt(const PLC_DEVICE* dev, int, BOOL, BOOL) {
    uint32_t off = 0;
    CachedRange* r = find_range(dev, &off);
    return r != nullptr && r->changed ? TRUE : FALSE;
}

// ---- devices, screens, events ----
STATUS __wrap__Z13set_backlighth(uchar flag) {
    wf.backlight_calls.push_back(flag);
    return OK;
}
STATUS __wrap__Z16set_low_battery_t(BOOL flag) {
    wf.low_battery_calls.push_back(flag);
    return OK;
}
BOOL __wrap__Z16is_exist_sd_cardv() { return wf.sd_card ? TRUE : FALSE; }
int __wrap__Z17set_change_screent(uint16_t scr) {
    wf.screen_requests.push_back(scr);
    return 0;
}
int __wrap__Z17chgscr_for_redrawv() {
    wf.trace.push_back("chgscr_for_redraw");
    return 0;
}
uint16_t __wrap__Z24get_prev_keyboard_screenv() {
    uint16_t s = wf.prev_keyboard;
    wf.prev_keyboard = 0xFFFF;
    return s;
}
int __wrap__Z10post_eventi(int event) {
    wf.posted.push_back(event);
    return 0;
}
int __wrap__Z15set_dev_sysmenuijiiPKv(int dev_type, DWORD addr, int len, int type, const void* val) {
    std::vector<uint8_t> rec{static_cast<uint8_t>(dev_type), static_cast<uint8_t>(addr & 0xFF),
                             static_cast<uint8_t>(addr >> 8), static_cast<uint8_t>(len), static_cast<uint8_t>(type)};
    const auto* p = static_cast<const uint8_t*>(val);
    rec.insert(rec.end(), p, p + len);
    wf.menu_writes.push_back(rec);
    return 0;
}

// ---- scan table ----
STATUS __wrap__Z23set_watch_scantable_eotPh(uchar* addr) {
    wf.eot = addr;
    addr[0] = addr[1] = 0xFF;
    return OK;
}
int __wrap__Z24Make_Scantable_Backlightv() { return fake_builder("backlight", 7, 0xA0, 0, 0x7B, true); }
int __wrap__Z36Make_Scantable_Clock_Referencedevicev() { return fake_builder("clock_refer", 20, 0x88, 0, 0x0F, false); }
int __wrap__Z21Make_Scantable_Recipev() { return fake_builder("recipe", 28, 0x88, 0, 0x1B, false); }
int __wrap__Z31Make_Scantable_Soundplay_Refdevv() { return fake_builder("sound_dev", 22, 0x88, 0, 0x2F, false); }
int __wrap__Z29Make_Scantable_Soundplay_Execv() { return fake_builder("sound_exec", 11, 0x01, 0, 0xA4, true); }
int __wrap__Z40Make_Scantable_Clock_RenewSystime_Outputv() {
    return fake_builder("clock_output", 20, 0x90, 0x80, 0x81, false);
}
int __wrap__Z28Make_Scantable_Stop_Write_SDv() { return fake_builder("sd_stop", 15, 0x88, 0, 0x34, false); }
int __wrap__Z22Make_Scantable_Plcfilev() { return fake_builder("plcfile", 28, 0x88, 0, 0x25, false); }
BOOL __wrap__Z20is_draw_transferringv() { return wf.draw_transferring; }
}
