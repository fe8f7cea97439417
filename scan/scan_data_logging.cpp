/*
 * Drives data logging from watched PLC devices: starts, ends, stops and clears areas and requests
 * SD saves. The device handlers copy the reference out of the entry, leave unless its value has
 * changed, and then act on the bit or the control words. The two sampling handlers instead test a
 * condition byte kept in the entry; one starts a sampling and arms the linked notice entry, the
 * other answers that notice and disarms it. is_stopping_write_sd, set by the SD-stop handler,
 * makes the SD-save handler refuse requests.
 */
#include "scan/scan_data_logging.h"

#include <cstring>

#include "kernel/endian.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "logging/data_logging.h"
#include "logging/logging_area.h"
#include "logging/logging_csv.h"
#include "logging/logging_ctrl.h"
#include "logging/logging_mng.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"
#include "plccom/device_value.h"
#include "sdcard/sd_drv.h"

namespace {

// Until the clock has been set (year 2005 or earlier) no sampling is
// started or ended by a device: the event is lost, not queued.
bool is_log_clock_set() { return machine_info.systime.tm_year > 5; }

bool is_log_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }

// The trigger record's offset also serves the control and SD-stop records, because
// Reference_Device directly follows Scan_Header in both layouts.
REFERENCE_DEVICE entry_reference(const uchar* entry) {
    REFERENCE_DEVICE ref;
    std::memcpy(&ref, entry + offsetof(LOGING_HIGH_START, Reference_Device), sizeof ref);
    return ref;
}

// The trigger entry's device changed (watched entries only run then).
bool is_trigger_changed(REFERENCE_DEVICE* ref) {
    return is_changed_device_value_(&ref->device, ref->Byte_Device, FALSE, FALSE) != 0;
}

uint32_t read_trigger_bit(REFERENCE_DEVICE* ref) {
    uint8_t bit = 0;
    get_device_value(&ref->device, &bit, 0, 1, 0);
    return bit != 0 ? 1u : 0u;
}

void show_data_log_error(errcd_t code) {
    // The class holds one code, so a newer error replaces the older; code and alarm bit are both
    // set before put_various_error runs.
    err_code_table[ERR_CLASS_DATA_LOG] = code;
    alarming_error = WORD(alarming_error | word_mask_pattern[ERR_CLASS_DATA_LOG]);
    put_various_error();
}

// Areas the control device's stop bits apply to.
bool obeys_stop_bits(const PLC_DATA_LOGGING_CONFIG& c) {
    // Interval and time areas obey the stop bits unconditionally, a device-triggered area only
    // with bit 0 of its format set.
    return c.trig_type == TRIG_TYPE_INTERVAL || c.trig_type == TRIG_TYPE_TIME ||
           (c.trig_type == TRIG_TYPE_DEVICE && (c.area.format & 0x01) != 0);
}

constexpr size_t NOTICE_AREA = offsetof(LOGGING_SAMPLING_COMP_NOTICE, Memory_Area);
constexpr size_t NOTICE_NOW = offsetof(LOGGING_SAMPLING_COMP_NOTICE, Now_Valid_Condition);
constexpr size_t NOTICE_BEFORE = offsetof(LOGGING_SAMPLING_COMP_NOTICE, Before_Valid_Condition);
constexpr size_t NOTICE_ON = offsetof(LOGGING_SAMPLING_COMP_NOTICE, Is_Samp_Comp_Notice_On);
constexpr size_t NOTICE_LINK = offsetof(LOGGING_SAMPLING_COMP_NOTICE, Address_Table);
constexpr size_t NOTICE_WRITE = offsetof(LOGGING_SAMPLING_COMP_NOTICE, Address_Write);
constexpr size_t TRIG_CONDITION = offsetof(LOGING_HIGH_START, Trigger_Condition);
constexpr size_t TRIG_AREA = offsetof(LOGING_HIGH_START, Memory_Area);

}  // namespace

STATUS check_data_log_smp_trig(uchar* entry) {
    const int area = entry[NOTICE_AREA];
    if (!is_log_clock_set() || !is_log_area(area) || is_stopping_data_log(area)) return OK;
    const uint8_t now = entry[NOTICE_NOW];
    // Sampling starts on the rising edge only: condition values 0, 1, 1, 0, 1 over five runs start
    // one at the second and fifth.
    if (now == 0) {
        data_log_smp_comp_flag[area] = FALSE;
    } else if (now != entry[NOTICE_BEFORE]) {
        // The condition has just become true: one sampling, and the notice
        // entry waits for it to become false again.
        data_log_smp_comp_flag[area] = TRUE;
        start_data_logging_plc_interval(area);
        // An Address_Write of 9 sets the notice's Is_Samp_Comp_Notice_On; 0 means no write, and
        // the upper bound keeps the write inside the 15-byte record.
        const uint8_t at = entry[NOTICE_WRITE];
        if (at != 0 && at < sizeof(LOGGING_SAMPLING_COMP_NOTICE)) get_link_entry(entry, NOTICE_LINK)[at] = 1;
    }
    // Stored last because the edge test above needs the previous value; the early return leaves it
    // as it was.
    entry[NOTICE_BEFORE] = now;
    return OK;
}

STATUS check_data_log_smp_end(uchar* entry) {
    const int area = entry[NOTICE_AREA];
    // Tests the level, not an edge: a condition already true when the notice is armed still
    // answers it at the next run. Clearing the flag limits this to once per armed notice.
    if (is_log_area(area) && entry[NOTICE_ON] == 1 && entry[NOTICE_NOW] != 0) {
        data_logging_smp_comp_notice_off(area);
        entry[NOTICE_ON] = 0;
    }
    entry[NOTICE_BEFORE] = entry[NOTICE_NOW];
    return OK;
}

STATUS check_data_log_high_trig(uchar* entry) {
    const int area = entry[TRIG_AREA];
    if (!is_log_clock_set() || !is_log_area(area)) return OK;
    REFERENCE_DEVICE ref = entry_reference(entry);
    if (!is_trigger_changed(&ref)) return OK;
    const uint32_t bit = read_trigger_bit(&ref);
    // A trigger that arrives while the area is already starting is ignored rather than restarting
    // it.
    if (is_occured_smp_start_trig(area, bit, entry[TRIG_CONDITION]) && !is_data_logging_starting(area)) {
        const DATETIME now = machine_info.systime;
        start_data_logging(area, &now);
    }
    return OK;
}

STATUS check_data_log_end_trig(uchar* entry) {
    const int area = entry[TRIG_AREA];
    if (!is_log_clock_set() || !is_log_area(area)) return OK;
    REFERENCE_DEVICE ref = entry_reference(entry);
    if (!is_trigger_changed(&ref) || is_stopping_data_log(area)) return OK;
    const uint32_t bit = read_trigger_bit(&ref);
    if (is_occured_smp_end_trig(area, bit, entry[TRIG_CONDITION])) {
        set_data_recorder_end_trig(area);
    } else {
        // A change that does not meet the end condition takes this path, so a device that turns
        // back calls the recovery for its area.
        set_data_recorder_end_trig_recover(area);
    }
    return OK;
}

STATUS check_data_log_sd_trig(uchar* entry) {
    const int area = entry[TRIG_AREA];
    if (!is_log_area(area)) return OK;
    REFERENCE_DEVICE ref = entry_reference(entry);
    if (!is_trigger_changed(&ref)) return OK;
    if (is_stopping_write_sd) {
        show_data_log_error(DATA_LOG_ERR_SD_STOPPED);
        return OK;
    }
    if (is_power_down_sd != 0) return OK;
    const uint32_t bit = read_trigger_bit(&ref);
    if (is_occured_smp_sd_trig(area, bit, 1)) {
        SD_WRITE_REQUEST request{};
        request.area_index = area;
        request.commit_type = COMMIT_WRITE_TRIG;
        set_sd_write_request(&request, SD_TYPE_WRITE_REQUEST);
    }
    return OK;
}

STATUS check_data_log_ctrl_device(uchar* entry) {
    REFERENCE_DEVICE ref = entry_reference(entry);
    if (!is_trigger_changed(&ref)) return OK;
    get_data_logging_ctrl_device();
    for (int area = 0; area < DATA_LOG_AREA_MAX; ++area) {
        const PLC_DATA_LOGGING_CONFIG& c = logging_config[area];
        if (!c.is_valid) continue;
        if (is_clear_data_logging_memory(area)) clear_data_logging_memory(area);
        // Tested after the clear request, so a clear that has finished by now is acknowledged and
        // written to the control device in the same pass.
        if (is_cleared_data_logging_memory(area)) {
            cleared_data_logging_memory(area);
            update_data_logging_ctrl_device(area);
        }
        if (!obeys_stop_bits(c)) continue;
        // Stop wins when both stop and start are requested; start is looked at only for a stopped
        // area, and with neither the state stays.
        if (is_stop_data_logging_watch(area)) {
            set_is_data_logging_stop(area, TRUE);
        } else if (is_data_logging_stop[area] && is_start_data_logging_watch(area)) {
            set_is_data_logging_stop(area, FALSE);
        }
    }
    return OK;
}

STATUS check_data_log_sd_stop(uchar* entry) {
    REFERENCE_DEVICE ref = entry_reference(entry);
    if (!is_trigger_changed(&ref)) return OK;
    if (read_trigger_bit(&ref) != 0) {
        is_stopping_write_sd = TRUE;
        // Only a code the box holds now: a cleared class keeps its last code.
        const bool pending = (alarming_error & word_mask_pattern[ERR_CLASS_DATA_LOG]) != 0;
        const errcd_t shown = err_code_table[ERR_CLASS_DATA_LOG];
        // Only these three pending overflow errors are replaced by the stopped one; another code
        // in the box stays as it is.
        if (pending && (shown == DATA_LOG_ERR_OVER_NO_CARD || shown == DATA_LOG_ERR_OVER_WRITE_FAIL ||
                        shown == DATA_LOG_ERR_OVER_CARD_FULL))
            show_data_log_error(DATA_LOG_ERR_OVER_STOPPED);
    } else {
        set_run_write_sd();
    }
    return OK;
}
