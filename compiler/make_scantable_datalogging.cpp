/*
 * Fills zeroed local records and appends them to the scan table, one entry for each call. The
 * control device and the SD stop device share one helper, and the three area triggers share
 * another, where only the function code tells them apart. The sampling pair has an order: the
 * notice goes in first, because the condition entry needs its table address for the link. Nothing
 * is kept here between calls, so the caller must carry that address over.
 */
#include "compiler/make_scantable_datalogging.h"

#include <cstring>

#include "compiler/scantable_build.h"
#include "store/machine_config.h"

namespace {

template <typename ENTRY>
void set_header(ENTRY* e, uint8_t attr, uint16_t func) {
    // The entry's length is taken from the record type, so a changed record layout carries its new
    // size into the header by itself.
    e->Scan_Header.tbl_bytes = static_cast<int16_t>(sizeof(ENTRY));
    e->Scan_Header.tbl_attr = attr;
    e->Scan_Header.ext_attr = 0;
    e->Scan_Header.func_code = func;
}

constexpr uint8_t WATCH_ATTR = SCAN_ACTIVE | SCAN_CHANGE_DEVICE;  // 0x88

// bytes goes into the reference unchanged: 8 for the logging control device, 0 for the SD stop
// device.
int make_device_entry(uint16_t func, const PLC_DEVICE& device, uint8_t bytes) {
    LOGING_MEMAREA_CONTROLL_DEVICE e{};
    set_header(&e, WATCH_ATTR, func);
    std::memcpy(&e.Reference_Device.device, &device, sizeof(PLC_DEVICE));
    e.Reference_Device.Byte_Device = bytes;
    return append_scantable_entry(&e, sizeof e) != nullptr ? 0 : -1;
}

int make_trigger_entry(uint16_t func, int area, const PLC_DEVICE& device, uint8_t condition) {
    LOGING_HIGH_START e{};
    set_header(&e, WATCH_ATTR, func);
    std::memcpy(&e.Reference_Device.device, &device, sizeof(PLC_DEVICE));
    // Triggers are given width 0, the form used for a bit device.
    e.Reference_Device.Byte_Device = 0;
    e.Trigger_Condition = condition;
    // The area number is stored in eight bits, so it must stay within 0 to 255; 256 would be
    // stored as 0.
    e.Memory_Area = static_cast<uint8_t>(area);
    return append_scantable_entry(&e, sizeof e) != nullptr ? 0 : -1;
}

}  // namespace

int Make_Scantable_Loging_Memarea_Control_Device(PLC_DEVICE device) {
    return make_device_entry(FUNC_LOG_CTRL_DEVICE, device, 8);
}

int Make_Scantable_Loging_High_Start(int no_logging_group, PLC_DEVICE device, uint8_t Trigger_Condition) {
    return make_trigger_entry(FUNC_LOG_HIGH_START, no_logging_group, device, Trigger_Condition);
}

int Make_Scantable_Loging_Datarecoad_End(int no_logging_group, PLC_DEVICE device, uint8_t Trigger_Condition) {
    return make_trigger_entry(FUNC_LOG_RECORDER_END, no_logging_group, device, Trigger_Condition);
}

int Make_Scantable_Loging_SD_Save(int no_logging_group, PLC_DEVICE device, uint8_t Trigger_Condition) {
    return make_trigger_entry(FUNC_LOG_SD_SAVE, no_logging_group, device, Trigger_Condition);
}

int Make_Scantable_Loging_Sampling_Comp_Notice(int no_logging_group, uchar** entry) {
    LOGGING_SAMPLING_COMP_NOTICE e{};
    set_header(&e, SCAN_DRAWTASK, FUNC_LOG_SMP_END);
    e.Memory_Area = static_cast<uint8_t>(no_logging_group);
    uchar* at = append_scantable_entry(&e, sizeof e);
    if (entry != nullptr) *entry = at;
    return at != nullptr ? 0 : -1;
}

// Uses the same record type as the notice, told apart by its function code. Without a notice
// address the entry is still appended, with link and write offset left at 0.
int Make_Scantable_Loging_Sampling_Condition(int no_logging_group, uchar* samp_comp_notice_addr) {
    LOGGING_SAMPLING_COMP_NOTICE e{};
    set_header(&e, SCAN_DRAWTASK, FUNC_LOG_SMP_TRIG);
    e.Memory_Area = static_cast<uint8_t>(no_logging_group);
    if (samp_comp_notice_addr != nullptr) {
        e.Address_Table = scantable_link(samp_comp_notice_addr);
        e.Address_Write = static_cast<uint8_t>(LOG_NOTICE_ON_OFFSET);
    }
    return append_scantable_entry(&e, sizeof e) != nullptr ? 0 : -1;
}

int Make_Scantable_Stop_Write_SD() {
    // The device is read from machine_config at the moment of the call, so the configuration must
    // be loaded before this runs.
    return make_device_entry(FUNC_LOG_SD_STOP, machine_config.sd_config.stop.dev, 0);
}
