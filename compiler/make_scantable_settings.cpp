// Watch entries of the panel settings the configuration compile appends:
// the backlight watcher and the sound-selection watcher with its player.
#include <cstring>

#include "compiler/scantable_build.h"
#include "plccom/device_work.h"
#include "scan/scan_backlight.h"
#include "scan/scan_sound_play.h"
#include "scan/scanning.h"
#include "store/machine_config.h"

// Returns 0 only when both the append and the end mark succeed. The append moves NexttableAddress
// behind the new entry, so the end mark set there closes the segment after it; any entry appended
// later needs the mark set again.
int Make_Scantable_Backlight() {
    BACKLIGHT_EXEC e{};
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_ACTIVE | SCAN_TIMER, 0, FUNC_BACKLIGHT_EXEC};
    if (append_scantable_entry(&e, sizeof e) == nullptr) return -1;
    return set_watch_scantable_eot(NexttableAddress) == OK ? 0 : -1;
}

int Make_Scantable_Soundplay_Refdev() {
    auto* e = static_cast<SOUNDPLAY_REFERENCE_DEVICE*>(
        hold_memory(&Analysis_data_work, int32_t(sizeof(SOUNDPLAY_REFERENCE_DEVICE))));
    if (e == nullptr) return -1;
    // The held bytes come from the shared work memory, so the fields not assigned below are
    // cleared here.
    std::memset(e, 0, sizeof *e);
    // A local copy is completed, so the device stored in machine_config stays as configured.
    PLC_DEVICE dev = machine_config.sound_config.sound_device;
    set_plc_device_(&dev, 2, 0, TRUE, FALSE, 255, FALSE, -1);
    e->Scan_Header = SCAN_HEADER{int16_t(sizeof *e), SCAN_ACTIVE | SCAN_CHANGE_DEVICE, 0, FUNC_SOUNDPLAY_REFDEV};
    e->Reference_Device = REFERENCE_DEVICE{dev, 2};
    e->Number_Sound = machine_config.sound_config.sound_cnt;
    // Links to the place right behind this entry, so the sound player must be the next entry
    // appended. The link is taken before the append, while NexttableAddress still marks this
    // entry's own start.
    e->Address_Table = scantable_link(NexttableAddress + sizeof *e);
    // A byte offset inside the linked entry, not an address: it selects the player's No_Sound
    // field.
    e->Address_Write = uint8_t(offsetof(SOUNDPLAY_EXEC, No_Sound));
    return append_scantable_entry(e, sizeof *e) != nullptr ? 0 : -1;
}

int Make_Scantable_Soundplay_Exec() {
    SOUNDPLAY_EXEC e{};
    // Unlike the two watchers above, this entry starts without SCAN_ACTIVE.
    e.Scan_Header = SCAN_HEADER{int16_t(sizeof e), SCAN_DRAWTASK, 0, FUNC_SOUNDPLAY_EXEC};
    e.Data_Locate = machine_config.sd_config.data_locate;
    e.No_Sound = SOUND_NONE;
    e.PrePlay_No_Sound = SOUND_NONE;
    if (append_scantable_entry(&e, sizeof e) == nullptr) return -1;
    return set_watch_scantable_eot(NexttableAddress) == OK ? 0 : -1;
}
