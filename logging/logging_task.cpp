// The SD writer task: one resumable routine on the main-loop thread that
// writes the data-logging requests and, when none waits, advances the
// alarm-history export, in the turns the kernel's turn switch gives it.
// Wherever its turn may end it keeps a resume point and returns; the next
// call continues there. Also the saving message shown while it writes.
#include <algorithm>

#include "graphics/screen_message.h"
#include "kernel/hardware.h"
#include "kernel/qv_error.h"
#include "kernel/screen_links.h"
#include "kernel/task_table.h"
#include "logging/data_logging.h"
#include "logging/logging_area.h"
#include "logging/logging_csv.h"
#include "logging/logging_ctrl.h"
#include "logging/logging_mng.h"
#include "logging/logging_sd.h"
#include "logging/logging_write.h"
#include "logging/ring_buffer.h"
#include "parts/alarm_ctrl.h"
#include "parts/alarm_sd.h"
#include "plccom/hold_device.h"
#include "sdcard/sd_drv.h"
#include "store/machine_config.h"

// Runs SD writing as a state machine that each call enters at the step kept in
// Resume_point_no_this. A fresh call passes the stop, card-full and error gates and then loops:
// TURN ends the call when the main loop is due, and SELECT takes a data-logging request, or the
// alarm export when no such request waits. Either path switches its configured output bits on,
// gives the main loop a turn, writes, closes its file if needed and returns to TURN. File-level
// variables carry the run across calls, since locals are lost at each return.
SD_MSG_STATUS logging_write_msg_status = MSG_STATUS_IDLE;

namespace {

constexpr int ERR_CLASS_LOGGING = 6;
constexpr errcd_t ERR_SD_WRITE_STOPPED = 0x1043;
constexpr unsigned long MSG_SHOW_MS = 100;
constexpr unsigned short MSG_SCREEN_LOGGING = 0xE117;
constexpr unsigned short MSG_SCREEN_ALARM = 0xE11B;

// Where the next call continues.
enum Resume : int {
    // The working steps set this on entry, so a return that stores no other point makes the next
    // call start afresh and pass the gates again.
    RESUME_START = 0,
    RESUME_TURN = 1,          // its next turn, before choosing a request
    RESUME_ALARM_BIT = 2,     // the SD-writing bit of an alarm export
    RESUME_AREA_BITS = 3,     // the SD-writing and area writing bits
    RESUME_AREA_WRITE = 4,    // inside an area write
    RESUME_ALARM_WRITE = 5,   // inside the alarm export
    RESUME_ALARM_RENAME = 6,  // inside its final rename
};

int Resume_point_no_this = RESUME_START;
int Resume_point_no_write_area = 0;
int32_t Resume_point_no_alarm1 = 0;
int32_t Resume_point_no_alarm2 = 0;
// Becomes TRUE once a request has passed its bits step, even with no writing bit configured; code
// switching the bit off therefore also asks writing_bit_configured.
BOOL is_write_bit_on = FALSE;
// Set when set_finish_alarm_sd fails, so that SELECT looks at the other alarm group once. A fresh
// start clears it, which limits it to one run.
BOOL is_confirm_alarm_sd = FALSE;
BOOL is_disp_force = FALSE;
uint32_t delete_record = 0;
int area_index = -1;
// Kept at file level because rename_file_alarm_sd needs the export's result again when a later
// call resumes the rename.
ALARMSD_WRITE_STATUS stat = ALARMSD_WRITE_OK;

bool writing_bit_configured() { return machine_config.sd_config.writing.is_use != 0; }
bool msg_shown() { return logging_write_msg_status == MSG_STATUS_DISPLAY; }
void close_msg_if_shown() {
    if (msg_shown()) kill_data_log_message();
}

void raise_error(int err_class, errcd_t code) {
    err_code_table[err_class] = code;
    alarming_error = static_cast<WORD>(alarming_error | word_mask_pattern[err_class]);
    put_various_error();
}
bool is_pending(int err_class) { return (alarming_error & word_mask_pattern[err_class]) != 0; }

// The SD-writing output bit on; its write must reach the PLC (or the
// screens watching an internal bit must see it) before writing starts.
void switch_writing_bit_on() {
    set_sd_device_control_writing_on();
    if (is_plc_device_data_logging())
        sd_write_flag_status = WRITE_BIT_ON_TRY;
    else
        sd_write_bit_internal_prepare();
}

unsigned short saving_screen() { return is_now_writing_alarm_sd() ? MSG_SCREEN_ALARM : MSG_SCREEN_LOGGING; }

// End of a run (nothing left to write).
int end_of_run() {
    // Done once after power-on: the flag is cleared here, so later runs skip the clearing of the
    // areas and the timer start.
    if (make_data_log_pow_file) {
        // The power-on writing is over: sampling may start.
        make_data_log_pow_file = FALSE;
        for (int a = 0; a < DATA_LOG_AREA_MAX; ++a) {
            if (!logging_config[a].is_valid) continue;
            if (area_first_flag[a])
                clear_data_logging_area_pow(a);
            else
                clear_data_logging_area(a);
        }
        start_data_logging_timers();
    }
    if (is_write_bit_on) {
        if (writing_bit_configured()) set_sd_device_control_writing_off();
        is_write_bit_on = FALSE;
    }
    // The message is not closed directly; the request lets close_data_log_message hide it the next
    // time that function runs.
    if (logging_write_msg_status != MSG_STATUS_IDLE) logging_write_msg_status = MSG_STATUS_CLEAR_REQ;
    return 0;
}

// The other group's save request, after the control device's answer of
// the last export failed.
int other_alarm_group() { return get_alarm_sd_group_no() == 0 ? 1 : 0; }

}  // namespace

int init_check_data_logging_write() {
    Resume_point_no_this = RESUME_START;
    Resume_point_no_write_area = 0;
    Resume_point_no_alarm1 = 0;
    Resume_point_no_alarm2 = 0;
    is_write_bit_on = FALSE;
    is_confirm_alarm_sd = FALSE;
    is_disp_force = FALSE;
    delete_record = 0;
    area_index = -1;
    stat = ALARMSD_WRITE_OK;
    logging_write_msg_status = MSG_STATUS_IDLE;
    return 0;
}

// Returns 0 when the turn ends, a gate refuses the work or the run is over, and -1 after a failed
// area write outside the power-on writing.
int check_data_logging_write() {
    // Labels of the routine's steps; a resume point enters at its step.
    enum Step { TURN, SELECT, ALARM_BIT_DONE, AREA_BITS_DONE, AREA_WRITE, ALARM_WRITE, ALARM_RENAME, ALARM_FINISH };
    Step step = TURN;
    // A resumed call jumps straight to its step and skips the gates of the default branch, so a
    // stop or error flag raised meanwhile is not looked at there.
    switch (Resume_point_no_this) {
    case RESUME_TURN: step = TURN; break;
    case RESUME_ALARM_BIT: step = ALARM_BIT_DONE; break;
    case RESUME_AREA_BITS: step = AREA_BITS_DONE; break;
    case RESUME_AREA_WRITE: step = AREA_WRITE; break;
    case RESUME_ALARM_WRITE: step = ALARM_WRITE; break;
    case RESUME_ALARM_RENAME: step = ALARM_RENAME; break;
    default:
        is_write_bit_on = FALSE;
        is_confirm_alarm_sd = FALSE;
        Resume_point_no_write_area = 0;
        Resume_point_no_alarm1 = 0;
        Resume_point_no_alarm2 = 0;
        if (is_stopping_write_sd) {
            if ((is_set_sd_write_request() || is_request_write_alarm_sd()) && !is_pending(ERR_CLASS_LOGGING))
                raise_error(ERR_CLASS_LOGGING, ERR_SD_WRITE_STOPPED);
            return 0;
        }
        if (is_pending(ERR_CLASS_SD) && err_code_table[ERR_CLASS_SD] == SD_ERR_FULL) return 0;
        if (data_log_err_flag) return 0;
        break;
    }

    for (;;) {
        switch (step) {
        case TURN:
            // Storing RESUME_TURN rather than starting afresh keeps is_write_bit_on and
            // is_confirm_alarm_sd for the rest of the run.
            if (is_sd_turn_over()) {
                Resume_point_no_this = RESUME_TURN;
                return 0;
            }
            [[fallthrough]];
        case SELECT:
            Resume_point_no_this = RESUME_START;
            // Only a look: the request stays in the table until get_shorter_write_request takes
            // it, so returning below loses nothing. -1 means no area waits, hence the check before
            // the lock test.
            area_index = get_shorter_write_area_index();
            if (!is_continue_sd_write() || !is_power_on() ||
                (area_index >= 0 && is_lock_write_logging_area(area_index))) {
                close_msg_if_shown();
                // The next call starts afresh and forgets this run: its
                // SD-writing bit must not stay on meanwhile.
                if (is_write_bit_on && writing_bit_configured()) set_sd_device_control_writing_off();
                is_write_bit_on = FALSE;
                return 0;
            }
            if (is_confirm_alarm_sd) {
                is_confirm_alarm_sd = FALSE;
                // After an export of group 0 this is group 1, otherwise 0. Going back to TURN lets
                // the new save request be chosen like any other.
                const int other = other_alarm_group();
                if (!is_request_write_alarm_sd() && is_save_sd_alarm_history(other)) {
                    request_save_sd_alarm_history(other);
                    step = TURN;
                    continue;
                }
            }
            if (is_request_write_alarm_sd() && !is_set_sd_write_request()) {
                stat = ALARMSD_WRITE_OK;
                if (is_writing_alarm_sd() && is_finish_write_alarm_sd()) {
                    step = ALARM_RENAME;
                    Resume_point_no_alarm2 = 0;
                    continue;
                }
                if (writing_bit_configured() && sd_write_flag_status == WRITE_BIT_ON_IDLE) {
                    switch_writing_bit_on();
                    task_dispatch_forced_main();
                    Resume_point_no_this = RESUME_ALARM_BIT;
                    return 0;
                }
                step = ALARM_BIT_DONE;
                continue;
            }
            // Data logging.
            if (is_request_write_alarm_sd() && is_set_sd_write_request() && msg_shown()) {
                // The alarm message goes and its flag is cleared, so that show_saving_log_file
                // picks the logging screen for the request taken below.
                kill_data_log_message();
                set_now_writing_alarm_sd(FALSE);
            }
            if (!is_set_sd_write_request()) return end_of_run();
            // Set before the request is taken, so that the writer already counts as active when
            // now_writing_request names the area.
            is_now_sd_writing = TRUE;
            get_shorter_write_request(&now_writing_request);
            area_index = now_writing_request.area_index;
            // A graph may have locked the area since the check above: the
            // lock is looked at again now that the writer shows its area,
            // and the request goes back unwritten. The look is a
            // read-modify-write, so it is ordered after the stores above
            // and against the graph's own read-modify-write of the bit.
            if ((is_lock_write_logging.fetch_or(0) & (area_index >= 0 && area_index < DATA_LOG_AREA_MAX
                                                          ? 0x8000u >> area_index
                                                          : 0u)) != 0) {
                // The lock bits run from the top: area 0 tests 0x8000, area 3 tests 0x8000 >> 3 =
                // 0x1000, and an index out of range tests 0, which never counts as locked.
                reentry_sd_write_request(&now_writing_request);
                now_writing_request.area_index = -1;
                is_now_sd_writing = FALSE;
                close_msg_if_shown();
                if (is_write_bit_on && writing_bit_configured()) set_sd_device_control_writing_off();
                is_write_bit_on = FALSE;
                return 0;
            }
            is_disp_force = FALSE;
            if (writing_bit_configured() && sd_write_flag_status == WRITE_BIT_ON_IDLE) {
                switch_writing_bit_on();
                is_disp_force = TRUE;
            }
            // The area's own bit is handled like the common one, but only with a valid control
            // configuration. If either was switched on, is_disp_force ends the turn once for both.
            if (data_ctrl_config.valid == 1 && sd_write_area_bit_status[area_index] == WRITE_BIT_ON_IDLE) {
                set_data_logging_writing_area(area_index);
                if (is_plc_device_data_logging()) {
                    sd_write_area_bit_status[area_index] = WRITE_BIT_ON_TRY;
                    sd_write_area_bit_stat = WRITE_BIT_ON_TRY;
                } else {
                    sd_write_bit_internal_prepare();
                }
                is_disp_force = TRUE;
            }
            if (is_disp_force) {
                task_dispatch_forced_main();
                Resume_point_no_this = RESUME_AREA_BITS;
                return 0;
            }
            [[fallthrough]];
        case AREA_BITS_DONE: {
            Resume_point_no_this = RESUME_START;
            is_disp_force = FALSE;
            is_write_bit_on = TRUE;
            sd_write_flag_status = WRITE_BIT_ON_IDLE;
            const int area = now_writing_request.area_index;
            delete_record = get_delete_write_record_num(area);
            // Settles records overwritten in the ring before this request is written. Calendar
            // areas and COMMIT_POWER_ON shrink the request: 64 records with 10 overwritten leave
            // 54. Other areas keep its size, but for COMMIT_NORMAL and COMMIT_AREA_FULL the open
            // work file is closed first, so the rows after the gap go to a new file.
            if (delete_record != 0) {
                const COMMIT_TYPE c = now_writing_request.commit_type;
                if (is_calendar_logging_area(area) || c == COMMIT_POWER_ON) {
                    now_writing_request.record_num =
                        std::max<int32_t>(0, now_writing_request.record_num - static_cast<int32_t>(delete_record));
                } else if ((c == COMMIT_NORMAL || c == COMMIT_AREA_FULL) &&
                           data_log_status[area].next_rename_type == NO_RENAME) {
                    // The work file is closed as SET before these records.
                    data_log_status[area].next_rename_type = RENAME_SET;
                }
                // The count has been applied; clearing it keeps the record loop from subtracting
                // it a second time.
                clear_over_write_record(area);
            }
            // Without records to write or rows in the work file that may need closing, no message
            // is shown.
            if (machine_config.sd_config.show_access == 1 &&
                (now_writing_request.record_num > 0 || read_data_log_sram_info(area).rec_num > 0))
                show_saving_log_file(COMMIT_DUMMY);
            Resume_point_no_write_area = 0;
        }
            [[fallthrough]];
        case AREA_WRITE: {
            Resume_point_no_this = RESUME_START;
            const int area = now_writing_request.area_index;
            // -1 has two meanings: with a nonzero resume point the turn ended inside the write,
            // with 0 the write failed.
            const int r = write_data_logging_area_(&now_writing_request, &Resume_point_no_write_area);
            if (r != -1) {
                // A request that gave way to another area comes back with records left; it is
                // already in the table again and must not be reported as done.
                if (now_writing_request.record_num <= 0) after_write_request(area);
                is_now_sd_writing = FALSE;
                check_clear_data_logging_memory(area);
                step = TURN;
                continue;
            }
            if (Resume_point_no_write_area != 0) {
                Resume_point_no_this = RESUME_AREA_WRITE;
                return 0;
            }
            // While this flag stands, fresh calls return at the gate above without writing.
            if (now_writing_request.is_error) data_log_err_flag = TRUE;
            if (now_writing_request.is_error || now_writing_request.is_continue) close_msg_if_shown();
            is_now_sd_writing = FALSE;
            after_write_request_error(area);
            check_clear_data_logging_memory(area);
            // During the power-on writing a failure still goes through end_of_run, because that is
            // where the sampling timers are started.
            if (!make_data_log_pow_file) return -1;
            return end_of_run();
        }
        case ALARM_BIT_DONE:
            Resume_point_no_this = RESUME_START;
            // A logging request may have arrived while the main loop ran; it goes first and the
            // export is chosen again later.
            if (is_set_sd_write_request()) {
                step = TURN;
                continue;
            }
            if (is_writing_alarm_sd() && is_finish_write_alarm_sd()) {
                Resume_point_no_alarm2 = 0;
                step = ALARM_RENAME;
                continue;
            }
            set_writing_alarm_sd(TRUE);
            is_write_bit_on = TRUE;
            sd_write_flag_status = WRITE_BIT_ON_IDLE;
            if (machine_config.sd_config.show_access == 1) {
                if (logging_write_msg_status == MSG_STATUS_CLEAR_REQ) kill_data_log_message();
                set_now_writing_alarm_sd(TRUE);
                show_saving_log_file(COMMIT_DUMMY);
            }
            [[fallthrough]];
        case ALARM_WRITE:
            Resume_point_no_this = RESUME_START;
            stat = write_alarm_list_sd(&Resume_point_no_alarm1);
            if (stat == ALARMSD_WRITE_INTERRUPTION) {
                Resume_point_no_this = RESUME_ALARM_WRITE;
                return 0;
            }
            if (stat == ALARMSD_WRITE_SUSPEND) {
                // A data-logging request goes first; the export appends to
                // its working file when it comes back.
                Resume_point_no_alarm1 = 0;
                close_msg_if_shown();
                set_now_writing_alarm_sd(FALSE);
                step = TURN;
                continue;
            }
            // One call need not finish the list. Without an error the loop returns to TURN, where
            // the main loop or a logging request can step in; a finished list or ALARMSD_WRITE_NG
            // goes on to the rename.
            if (!is_finish_write_alarm_sd() && stat != ALARMSD_WRITE_NG) {
                step = TURN;
                continue;
            }
            Resume_point_no_alarm2 = 0;
            [[fallthrough]];
        case ALARM_RENAME: {
            Resume_point_no_this = RESUME_START;
            // As with the area write, -1 with a nonzero resume point is an interruption and -1
            // with 0 a failure. A failure raises the SD error, yet the export is still finished
            // below.
            const int r = rename_file_alarm_sd(stat, &Resume_point_no_alarm2);
            if (r == -1 && Resume_point_no_alarm2 != 0) {
                Resume_point_no_this = RESUME_ALARM_RENAME;
                return 0;
            }
            if (r == -1) {
                raise_error(ERR_CLASS_SD, SD_ERR_WRITE);
                if (machine_config.sd_config.error.is_use) send_sd_error_device(1);
            }
        }
            [[fallthrough]];
        case ALARM_FINISH:
            Resume_point_no_alarm1 = 0;
            Resume_point_no_alarm2 = 0;
            if (set_finish_alarm_sd() == -1) is_confirm_alarm_sd = TRUE;
            close_msg_if_shown();
            set_now_writing_alarm_sd(FALSE);
            step = TURN;
            continue;
        }
    }
}

// ---- the saving message ---------------------------------------------------------

STATUS show_saving_log_file(int commit_type) {
    // The power-on kinds register no close callback and use the logging screen whatever
    // is_now_writing_alarm_sd says.
    if (commit_type == COMMIT_POWER_ON || commit_type == COMMIT_POWER_ON_CURR)
        show_screen_message(MSG_SHOW_MS, MSG_SCREEN_LOGGING, nullptr);
    else
        show_screen_message(MSG_SHOW_MS, saving_screen(), close_data_log_message);
    logging_write_msg_status = MSG_STATUS_DISPLAY;
    return OK;
}

// Close callback of the saving message. While the status is DISPLAY it only restarts the timer and
// returns -1, so the message stays up during writing; after a clear request it hides the message
// and returns OK.
STATUS close_data_log_message() {
    if (logging_write_msg_status == MSG_STATUS_DISPLAY) {
        start_message_timer(MSG_SHOW_MS);
        return -1;
    }
    logging_write_msg_status = MSG_STATUS_IDLE;
    hide_screen_message();
    return OK;
}

// Closes at once: CLEAR_REQ makes close_data_log_message take its hiding branch. The timer is
// stopped only when no screen message is shown, since another message may still need it.
STATUS kill_data_log_message() {
    logging_write_msg_status = MSG_STATUS_CLEAR_REQ;
    close_data_log_message();
    if (!is_show_screen_message) kill_message_timer();
    return OK;
}

// Leaves logging_write_msg_status alone, so a clear request that is already pending still takes
// effect after the redraw.
STATUS redraw_saving_log_file() {
    return show_screen_message_sd(MSG_SHOW_MS, saving_screen(), close_data_log_message);
}
