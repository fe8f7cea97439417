// Sound selection: the sound device selects one of the project's sounds
// (the lowest set bit), and the player starts or stops it.
#include "scan/scan_sound_play.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/utils.h"
#include "plccom/device_value.h"
#include "store/data_address.h"

namespace {
// In these four run modes both handlers return before touching their entries, so No_Sound and
// PrePlay_No_Sound keep their values until the mode is left.
bool is_menu_run_mode() {
    const RUN_MODE m = machine_info.run_mode;
    return m == RUNMODE_SYSMENU || m == RUNMODE_SD_MENU || m == RUNMODE_SET_ENV || m == RUNMODE_SET_SHUKKA;
}
}  // namespace

uint16_t get_sound_number(const uint16_t* val, int bits) {
    // For words 0x0000, 0x0008 the search stops at k = 19, which is bit 3 of word 1. With bits 0
    // the loop does not run and the answer is SOUND_NONE.
    for (int k = 0; k < bits; ++k)
        if (val[k / 16] & (1u << (k % 16))) return uint16_t(k);
    return SOUND_NONE;
}

STATUS check_sound_device(uchar* entry) {
    if (is_menu_run_mode()) return OK;
    SOUNDPLAY_REFERENCE_DEVICE e;
    std::memcpy(&e, entry, sizeof e);
    // The device is read into a buffer of SOUND_MAX bits.
    const int count = std::min<int>(e.Number_Sound, SOUND_MAX);
    // Rounds up to whole bytes: 9 sounds need 2 bytes, and 128 need 16, which just fills the
    // buffer.
    const int width = (count + 7) / 8;
    if (!is_changed_device_value_(&e.Reference_Device.device, width, FALSE, FALSE)) return OK;
    uint8_t bytes[SOUND_MAX / 8] = {};
    // Bytes that are not read stay zero, so a project without sounds yields SOUND_NONE.
    if (width > 0) get_device_value(&e.Reference_Device.device, bytes, 1, width, 0);
    uint16_t words[SOUND_MAX / 16];
    for (size_t i = 0; i < std::size(words); ++i) words[i] = get_le16(bytes + 2 * i);
    uchar* exec = get_link_entry(entry, offsetof(SOUNDPLAY_REFERENCE_DEVICE, Address_Table));
    // The number is stored before the player entry is switched on, so the player finds the new
    // selection when it runs.
    put_le16(exec + offsetof(SOUNDPLAY_EXEC, No_Sound), get_sound_number(words, count));
    set_scan_active(exec);
    return OK;
}

STATUS play_sound_data(uchar* entry) {
    if (is_menu_run_mode()) return OK;
    const uint16_t no = get_le16(entry + offsetof(SOUNDPLAY_EXEC, No_Sound));
    const uint16_t before = get_le16(entry + offsetof(SOUNDPLAY_EXEC, PrePlay_No_Sound));
    if (no == before) return OK;
    // Going from one sound straight to another starts the new one without a stop_sound call in
    // between.
    if (no != SOUND_NONE) {
        set_sound_number(no);
        start_sound(0);
    } else if (before != SOUND_NONE) {
        stop_sound(0);
    }
    // SOUND_NONE is remembered too, so choosing the same sound again after a stop counts as a
    // change and starts it.
    put_le16(entry + offsetof(SOUNDPLAY_EXEC, PrePlay_No_Sound), no);
    return OK;
}
