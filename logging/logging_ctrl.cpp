// The data-logging control device (four words: per area a stop and a clear
// request of the PLC, a writing and a cleared answer of the panel), the
// SD-writing output device and the sampling-complete notice.
#include "logging/logging_ctrl.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "logging/data_logging.h"
#include "logging/logging_area.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"
#include "plccom/device_value.h"
#include "plccom/write_device.h"
#include "sdcard/sd_output.h"
#include "store/machine_config.h"

namespace {

// Local image of the control device, requests and answers together. Words 0 and 1 serve areas 0 to
// 7, words 2 and 3 the areas from 8 on.
std::array<uint16_t, 4> data_log_ctrl_value{};
// Set once a stop request has been seen, and kept until the start that follows it is reported.
std::array<BOOL, DATA_LOG_AREA_MAX> data_log_watch_stopping{};
// Set from the clear until the PLC has taken its request back, so a request that stays on clears
// only once.
std::array<BOOL, DATA_LOG_AREA_MAX> data_log_memory_clearing{};
// A clear that was asked for while the SD writer held the area and still has to be done.
std::array<BOOL, DATA_LOG_AREA_MAX> is_delay_memory_clear{};
// These two marks do not say which area changed, so update_data_logging_ctrl_device has to run for
// the changed area before another area's answer is altered.
BOOL changed_data_log_writing_area = FALSE;
BOOL changed_data_log_mem_cleared = FALSE;

bool is_area(int area) { return area >= 0 && area < DATA_LOG_AREA_MAX; }
bool configured() { return data_ctrl_config.valid == 1; }
// Word of the pair (0 stop/writing, 1 clear/cleared) that carries the area.
int word_of(int area, int pair_word) { return 2 * (area / 8) + pair_word; }
// Request bit k and answer bit 8 + k of the area.
uint16_t request_mask(int area) { return word_mask_pattern[15 - area % 8]; }
// Area 10 has k = 2: its request is bit 2 and its answer bit 10 of words 2 and 3. The bit number
// computed in update_data_logging_ctrl_device must agree with this mask.
uint16_t answer_mask(int area) { return word_mask_pattern[7 - area % 8]; }

bool request(int area, int pair_word) { return (data_log_ctrl_value[word_of(area, pair_word)] & request_mask(area)) != 0; }
bool answer(int area, int pair_word) { return (data_log_ctrl_value[word_of(area, pair_word)] & answer_mask(area)) != 0; }
// Changes the local image only; the device sees the bit after the matching changed mark is set and
// the update has run.
void put_answer(int area, int pair_word, bool on) {
    uint16_t& w = data_log_ctrl_value[word_of(area, pair_word)];
    w = static_cast<uint16_t>(on ? w | answer_mask(area) : w & ~answer_mask(area));
}

bool is_plc_device(const PLC_DEVICE& dev) { return (dev.dev_type & DEVTYPE_INTERNAL) == 0; }

STATUS write_flag(const SD_ALARM& out, int flag) { return out.is_use ? write_sd_output_flag(out.dev, flag) : OK; }

}  // namespace

STATUS init_data_logging_ctrl() {
    data_log_ctrl_value.fill(0);
    data_log_watch_stopping.fill(FALSE);
    data_log_memory_clearing.fill(FALSE);
    is_delay_memory_clear.fill(FALSE);
    changed_data_log_writing_area = FALSE;
    changed_data_log_mem_cleared = FALSE;
    return OK;
}

STATUS get_data_logging_ctrl_device() {
    if (!configured()) return OK;
    // Refreshes the whole image, answer bits included, and the request tests below work on this
    // copy until the next read.
    return get_device_value(&data_ctrl_config.device, data_log_ctrl_value.data(), 2, 4, 0);
}

// More than a query: a stop request that is found is remembered, and is_start_data_logging_watch
// depends on that.
BOOL is_stop_data_logging_watch(int area) {
    if (!is_area(area) || !configured() || !request(area, 0)) return FALSE;
    data_log_watch_stopping[area] = TRUE;
    return TRUE;
}

BOOL is_start_data_logging_watch(int area) {
    if (!is_area(area) || !configured() || request(area, 0)) return FALSE;
    // In regular running a start counts only after a stop was seen, so an area that was never
    // stopped is not started again on every poll. In other run modes the absence of a stop request
    // is enough.
    if (machine_info.run_mode == RUNMODE_REGULAR && !data_log_watch_stopping[area]) return FALSE;
    data_log_watch_stopping[area] = FALSE;
    return TRUE;
}

BOOL is_stopping_data_log(int area) { return is_area(area) ? data_log_watch_stopping[area] : FALSE; }

BOOL is_clear_data_logging_memory(int area) {
    // A clear that is waiting or not yet acknowledged hides the request, so one request leads to
    // one clear.
    if (!is_area(area) || !configured() || data_log_memory_clearing[area] || is_delay_memory_clear[area]) return FALSE;
    return request(area, 1) ? TRUE : FALSE;
}

STATUS clear_data_logging_memory(int area) {
    if (!is_area(area) || !configured()) return OK;
    if (is_writing_sd_logging_index(area)) {
        // The writer holds the area's records: the clear follows when it
        // leaves the area (check_clear_data_logging_memory).
        is_delay_memory_clear[area] = TRUE;
        return OK;
    }
    // Both states are taken before anything is cleared, because the restart at the end depends on
    // what the area was doing until now.
    const bool was_sampling = is_data_logging_starting(area);
    const bool was_stopped = is_data_logging_stop[area];
    clear_data_logging_area(area);
    put_answer(area, 1, true);
    changed_data_log_mem_cleared = TRUE;
    // Sends more than the writing bit: its update call also finds the cleared mark set above and
    // writes that answer. The mark therefore has to be set first.
    cancel_data_logging_writing_area(area);
    data_log_memory_clearing[area] = TRUE;
    clear_ring_buffer_record_area(area);
    clear_write_request(area);
    clear_various_error(6);
    // An area that was sampling goes on from the current time with an empty memory. One that was
    // stopped keeps its stop flag through the restart.
    if (was_sampling) {
        set_data_logging_start(area);
        if (!was_stopped) set_is_data_logging_stop(area, FALSE);
        DATETIME now = machine_info.systime;
        start_data_logging(area, &now);
    }
    return OK;
}

STATUS check_clear_data_logging_memory(int area) {
    if (!is_area(area) || !is_delay_memory_clear[area]) return OK;
    // Dropped before the call, since clear_data_logging_memory sets it again if the writer is
    // still in the area; the other order would lose that delay.
    is_delay_memory_clear[area] = FALSE;
    return clear_data_logging_memory(area);
}

BOOL is_cleared_data_logging_memory(int area) {
    if (!is_area(area) || !configured() || !data_log_memory_clearing[area]) return FALSE;
    // The last step of the exchange: the PLC has seen the cleared answer and switched its request
    // off, so the answer can be withdrawn.
    return request(area, 1) ? FALSE : TRUE;
}

STATUS cleared_data_logging_memory(int area) {
    if (!is_area(area) || !configured()) return OK;
    // Withdraws the answer in the image and marks it; unlike the writing calls this one does not
    // send it, so an update for the area has to follow.
    put_answer(area, 1, false);
    changed_data_log_mem_cleared = TRUE;
    data_log_memory_clearing[area] = FALSE;
    return OK;
}

STATUS set_data_logging_writing_area(int area) {
    if (!is_area(area) || !configured()) return OK;
    // NG says that the area was already marked as writing, and nothing is sent to the device.
    if (answer(area, 0)) return NG;
    put_answer(area, 0, true);
    changed_data_log_writing_area = TRUE;
    return update_data_logging_ctrl_device(area);
}

STATUS cancel_data_logging_writing_area(int area) {
    if (!is_area(area) || !configured()) return OK;
    // Sent without looking at the former state, so the device bit is written as 0 even if the
    // image already had it off.
    put_answer(area, 0, false);
    changed_data_log_writing_area = TRUE;
    return update_data_logging_ctrl_device(area);
}

STATUS update_data_logging_ctrl_device(int area) {
    if (!is_area(area) || !configured()) return OK;
    const int w = word_of(area, 0);
    const int bit = 8 + area % 8;
    // Only this area's bit is written, taken from the image, and not the whole word, which also
    // carries the PLC's request bits. For area 10 that is word 2, bit 10, and word 3 for the
    // cleared answer.
    if (changed_data_log_writing_area) {
        set_write_bit_device_(&data_ctrl_config.device, w, bit, answer(area, 0) ? 1 : 0, TRUE);
        changed_data_log_writing_area = FALSE;
    }
    if (changed_data_log_mem_cleared) {
        set_write_bit_device_(&data_ctrl_config.device, w + 1, bit, answer(area, 1) ? 1 : 0, TRUE);
        changed_data_log_mem_cleared = FALSE;
    }
    return OK;
}

BOOL is_plc_device_logging_control() { return configured() && is_plc_device(data_ctrl_config.device) ? TRUE : FALSE; }
BOOL is_plc_device_sd_control_writing() {
    const SD_ALARM& w = machine_config.sd_config.writing;
    return w.is_use && is_plc_device(w.dev) ? TRUE : FALSE;
}
BOOL is_plc_device_data_logging() {
    // True only if both the control device and the SD-writing output are in use and lie in the
    // PLC; one internal device is enough for FALSE.
    return is_plc_device_logging_control() && is_plc_device_sd_control_writing() ? TRUE : FALSE;
}

STATUS set_sd_device_control_writing(int flag) { return write_flag(machine_config.sd_config.writing, flag); }
STATUS set_sd_device_control_writing_on() { return set_sd_device_control_writing(1); }
STATUS set_sd_device_control_writing_off() { return set_sd_device_control_writing(0); }

STATUS data_logging_smp_comp_notice_on(int area, int flag) {
    // The completion device is part of the device trigger's settings, so the trigger type is
    // tested before trig.device is read. Despite the name, `flag` decides whether the device goes
    // on or off.
    if (!is_area(area) || logging_config[area].trig_type != TRIG_TYPE_DEVICE) return OK;
    return write_sd_output_flag(logging_config[area].trig.device.complete_dev, flag);
}
STATUS data_logging_smp_comp_notice_off(int area) { return data_logging_smp_comp_notice_on(area, 0); }
