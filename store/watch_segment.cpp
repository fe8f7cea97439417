// The watch segment of the scan table built once at start-up from the
// machine configuration: basic-communication areas, backlight, language,
// countdown, clock, recipe, sound, SD stop, PLC file, alarm and line
// histories.
#include "store/watch_segment.h"

#include <cstring>

#include "compiler/scantable_build.h"
#include "kernel/mmap.h"
#include "scan/scanning.h"
#include "store/machine_config.h"

namespace {

constexpr uint8_t WATCH_ATTR = SCAN_ACTIVE | SCAN_CHANGE_DEVICE;  // 0x88

// The size stored is that of the whole packed entry, header included.
void set_watch_header(SCAN_HEADER* h, size_t bytes, uint16_t func) {
    h->tbl_bytes = static_cast<int16_t>(bytes);
    h->tbl_attr = WATCH_ATTR;
    h->ext_attr = 0;
    h->func_code = func;
}

// The device is copied as raw bytes because the entries are packed and it may lie at an unaligned
// address.
void set_reference(REFERENCE_DEVICE* ref, const PLC_DEVICE& dev, uint8_t bytes) {
    std::memcpy(&ref->device, &dev, sizeof(PLC_DEVICE));
    ref->Byte_Device = bytes;
}

// Copies an entry image to the write position and advances it.
void append_entry(const void* image, size_t bytes) {
    // The write position is shared with the other entry builders, so entries land in the table in
    // the order of the calls.
    std::memcpy(NexttableAddress, image, bytes);
    NexttableAddress += bytes;
}

// One basic-setting entry: image from the analysis work memory, cleared,
// head and device set, then appended.
template <typename ENTRY>
int make_mainset_entry(uint16_t func, const PLC_DEVICE& dev, uint8_t bytes) {
    // The image is taken before anything is written, so a failure leaves the table and the write
    // position as they were. It is not given back here; MachineconfToScantable restarts the work
    // memory once at the end.
    auto* e = static_cast<ENTRY*>(hold_memory(&Analysis_data_work, sizeof(ENTRY)));
    if (e == nullptr) return -1;
    std::memset(e, 0, sizeof(ENTRY));
    set_watch_header(&e->Scan_Header, sizeof(ENTRY), func);
    set_reference(&e->Reference_Device, dev, bytes);
    append_entry(e, sizeof(ENTRY));
    return 0;
}

// The alarm-history entries: per enabled group its control entry (with the
// control device) linked to the reference entry that follows it.
void make_alarm_entries(ALARM_CONTROLL_DEVICE* ctrl, ALARM_REFERENCE_DEVICE* ref) {
    // The caller supplies both images, and they are reused for every group. Each is cleared before
    // filling so that nothing from the previous group remains.
    const ALARM_HISTORY& ah = machine_config.alarm_history;
    for (int g = 0; g < ALARM_GROUP_MAX; ++g) {
        if ((ah.setting & (1u << g)) == 0) continue;
        // Bit 7 is one switch for all groups, while the low bits enable them one by one. A setting
        // of 0x81 gives group 0 a control and a reference entry; 0x01 gives it the reference entry
        // alone.
        if (ah.setting & 0x80) {
            std::memset(ctrl, 0, sizeof *ctrl);
            set_watch_header(&ctrl->Scan_Header, sizeof *ctrl, FUNC_ALARM_CTRL);
            ctrl->No_Group = static_cast<uint8_t>(g);
            set_reference(&ctrl->Reference_Device, ah.ctrl_dev, 4);
            // The link is worked out before the append, while NexttableAddress is still this
            // entry's own position; adding the entry's size gives the place of the reference
            // entry. Nothing may be appended between the two.
            ctrl->Address_Table = scantable_link(NexttableAddress + sizeof *ctrl);
            append_entry(ctrl, sizeof *ctrl);
        }
        const ALARM_GROUP& grp = ah.group[g];
        std::memset(ref, 0, sizeof *ref);
        set_watch_header(&ref->Scan_Header, sizeof *ref, FUNC_ALARM_REF);
        ref->No_Group = static_cast<uint8_t>(g);
        std::memcpy(&ref->watch_device, &grp.watch_device, sizeof(PLC_DEVICE));
        ref->number_of_watchalarm = grp.watch_cnt;
        ref->level_abnormal = grp.device_level;
        ref->memory_inf = grp.record_info;
        std::memcpy(&ref->memory_device, &grp.rec_device, sizeof(PLC_DEVICE));
        ref->number_of_memory = grp.rec_cnt;
        append_entry(ref, sizeof *ref);
    }
}

// The line-history entries: per enabled group a control entry (with the
// control device) and a trigger entry (with a trigger device), each linked
// to the entry that follows it.
void make_line_entries(LINE_CTRL_DEV* ctrl, LINE_TRIG_REFDEV* trig) {
    const LINE_HISTORY& lh = machine_config.line_history;
    for (int g = 0; g < LINE_GROUP_MAX; ++g) {
        if ((lh.setting & (1u << g)) == 0) continue;
        // As with the alarms, bit 7 adds a control entry to every enabled group, all watching the
        // same control device.
        if (lh.setting & 0x80) {
            std::memset(ctrl, 0, sizeof *ctrl);
            set_watch_header(&ctrl->Scan_Header, sizeof *ctrl, FUNC_LINE_CTRL);
            ctrl->No_Group = static_cast<uint8_t>(g);
            set_reference(&ctrl->Controll_Device, lh.ctrl_dev, 4);
            // Points just past this entry. That is the group's trigger entry if it has one,
            // otherwise whatever is appended next.
            ctrl->Address_Table = scantable_link(NexttableAddress + sizeof *ctrl);
            append_entry(ctrl, sizeof *ctrl);
        }
        const LINE_GROUP& grp = lh.group[g];
        // A zero start condition means the group gets no trigger entry, even though it is enabled.
        if (grp.trigger_joken != 0) {
            std::memset(trig, 0, sizeof *trig);
            set_watch_header(&trig->Scan_Header, sizeof *trig, FUNC_LINE_TRIG);
            trig->No_Group = static_cast<uint8_t>(g);
            // This entry type has no value field, unlike the control entry, and its byte count is
            // 0.
            set_reference(&trig->Trigger_Device, grp.trigger.device, 0);
            trig->Start_Trigger = grp.trigger_joken;
            trig->Address_Table = scantable_link(NexttableAddress + sizeof *trig);
            append_entry(trig, sizeof *trig);
        }
    }
}

}  // namespace

// The 6 bytes match the size of the entry's Value_Device array.
int Make_Scantable_Mainset_Word_Refdevice() {
    return make_mainset_entry<MAINSET_WORD_REFDEVICE>(FUNC_MAINSET_WORD,
                                                      machine_config.basic_config.basic_com.word_area, 6);
}

int Make_Scantable_Mainset_Bit_Refdevice() {
    return make_mainset_entry<MAINSET_BIT_REFDEVICE>(FUNC_MAINSET_BIT,
                                                     machine_config.basic_config.basic_com.bit_area, 6);
}

int Make_Scantable_Mainset_Langchange_Refdevice() {
    return make_mainset_entry<MAINSET_LANGCHANGE_REFDEVICE>(FUNC_MAINSET_LANGCHANGE,
                                                            machine_config.various_config.lang_device, 4);
}

// Shares the language entry's layout, but only 2 bytes of the device are counted although the
// value field holds 4.
int Make_Scantable_Mainset_Countdown_Ctrl_Refdevice() {
    return make_mainset_entry<MAINSET_1S_COUNTDOWN_CTRL_REFDEVICE>(FUNC_MAINSET_COUNTDOWN,
                                                                   machine_config.countdown_config.ctrl_dev, 2);
}

// Builds the segment in a fixed order: basic settings, optional functions, alarm groups, line
// groups, end mark. The returned pointer is only a success or failure signal; its target is the
// work memory's control object, not a result.
void* MachineconfToScantable() {
    // Without a laid-out scan table there is no segment to build.
    if (NexttableAddress == nullptr) return nullptr;

    // The work memory is laid over the refer-queue area, up to the flow strip, so building
    // overwrites what is there. This has to run before that area holds anything still needed.
    assign_memory(&Analysis_data_work, get_mmap_address(MMAP_ID_REFER_QUEUE));
    set_memory_max_length(&Analysis_data_work,
                          static_cast<uint32_t>(get_mmap_area_length(MMAP_ID_REFER_QUEUE, MMAP_ID_FLOW_STRIP)));
    // The four history images are taken first and held through the whole build, so the alarm and
    // line builders need no memory of their own and report no failure.
    auto* alarm_ctrl = static_cast<ALARM_CONTROLL_DEVICE*>(hold_memory(&Analysis_data_work, sizeof(ALARM_CONTROLL_DEVICE)));
    auto* alarm_ref = static_cast<ALARM_REFERENCE_DEVICE*>(hold_memory(&Analysis_data_work, sizeof(ALARM_REFERENCE_DEVICE)));
    auto* line_ctrl = static_cast<LINE_CTRL_DEV*>(hold_memory(&Analysis_data_work, sizeof(LINE_CTRL_DEV)));
    auto* line_trig = static_cast<LINE_TRIG_REFDEV*>(hold_memory(&Analysis_data_work, sizeof(LINE_TRIG_REFDEV)));
    if (line_trig == nullptr) {
        // Leaving here happens before any entry is appended and before the end mark is set.
        restart_memory(&Analysis_data_work);
        return &Analysis_data_work;
    }

    const MACHINE_CONFIG& mc = machine_config;
    // Results are 0 or -1, so OR-ing them keeps any failure. A failed entry is left out, but the
    // later ones are still built and the segment is still ended.
    int fail = 0;
    fail |= Make_Scantable_Mainset_Word_Refdevice();
    fail |= Make_Scantable_Mainset_Bit_Refdevice();
    Make_Scantable_Backlight();
    if (mc.various_config.flags & 0x08) fail |= Make_Scantable_Mainset_Langchange_Refdevice();
    if (mc.countdown_config.setting != 0) fail |= Make_Scantable_Mainset_Countdown_Ctrl_Refdevice();
    // This test is the reverse of its neighbours: the entry is left out only for a setting of 1,
    // so 0 builds it.
    if (mc.clock_config.refer.setting != 1) Make_Scantable_Clock_Referencedevice();
    if (mc.recipe_config.setting != 0) Make_Scantable_Recipe();
    if (mc.sound_config.sound_cnt != 0) {
        Make_Scantable_Soundplay_Refdev();
        Make_Scantable_Soundplay_Exec();
    }
    if (mc.clock_config.output.setting != 0) Make_Scantable_Clock_RenewSystime_Output();
    // Only the exact value 1 counts as in use here; other non-zero values add no entry.
    if (mc.sd_config.stop.is_use == 1) Make_Scantable_Stop_Write_SD();
    if (mc.plcfile_config.setting != 0) Make_Scantable_Plcfile();

    make_alarm_entries(alarm_ctrl, alarm_ref);
    make_line_entries(line_ctrl, line_trig);

    // Must follow the last append, because the end mark goes where the write position then stands.
    set_watch_scantable_eot(NexttableAddress);
    restart_memory(&Analysis_data_work);
    return fail != 0 ? &Analysis_data_work : nullptr;
}
