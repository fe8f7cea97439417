// Services of other subsystems that the watch segment, the basic
// communication, the backlight, paging, language and countdown code call,
// replaced at link time (see CMakeLists.txt): calls are recorded and the
// answers (the read cache, change flags, the SD card) scripted by the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/types.h"
#include "plccom/plc_device.h"

struct WordWrite {
    PLC_DEVICE dev;
    int ref_bytes;
    int data_type;
    std::vector<uint8_t> value;
    BOOL gen_output;
};

struct BitWrite {
    PLC_DEVICE dev;
    int word_idx;
    int bit_idx;
    int flag;
    BOOL gen_output;
};

// One cached device range: consecutive words from `base`.
struct CachedRange {
    PLC_DEVICE base;
    std::vector<uint16_t> words;
    bool changed = false;
};

struct WatchFakes {
    std::vector<std::string> trace;      // builders, screen and language calls
    std::vector<WordWrite> writes;
    std::vector<BitWrite> bit_writes;
    std::vector<CachedRange> cache;
    std::vector<uint8_t> backlight_calls;  // set_backlight arguments
    std::vector<int> low_battery_calls;
    std::vector<uint16_t> screen_requests; // set_change_screen
    std::vector<int> posted;               // post_event
    std::vector<std::vector<uint8_t>> menu_writes;  // set_dev_sysmenu: type, addr lo/hi, len, kind, value...
    uchar* eot = nullptr;                   // last set_watch_scantable_eot
    bool sd_card = false;
    uint16_t prev_keyboard = 0xFFFF;
    BOOL draw_transferring = 0;             // is_draw_transferring
};

extern WatchFakes wf;
void reset_watch_fakes();

// A device reference from its stored fields: 8-byte form {slot, index,
// station, type, address}; the 7-byte form takes {index, station, type,
// address} (slot ignored).
PLC_DEVICE make_dev(uint8_t slot, uint8_t index, uint8_t station, uint8_t type, uint32_t addr);
// The reference's bytes as the scan table holds them.
std::vector<uint8_t> dev_bytes(const PLC_DEVICE& d);
// Caches words from a device (replacing a range with the same base).
CachedRange& cache_words(const PLC_DEVICE& base, std::vector<uint16_t> words);
bool same_device(const PLC_DEVICE& a, const PLC_DEVICE& b);
// The device `words` words behind `base`.
PLC_DEVICE dev_plus(const PLC_DEVICE& base, uint32_t words);
