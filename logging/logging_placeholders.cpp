// PLACEHOLDERS of data-logging services; they do nothing (no logging
// configured) and go away when the real code lands.
#include <string>
#include <vector>

#include "kernel/screen_links.h"
#include "kernel/machine_info.h"
#include "kernel/qv_error.h"
#include "logging/data_logging.h"
#include "logging/datetime_calc.h"
#include "logging/logging_area.h"
#include "logging/logging_schedule.h"
#include "logging/logging_sd.h"

// PLACEHOLDER of the SD-stop service the trigger watchers call: it keeps
// the stop mark and records its action in placeholder_log_calls ("run
// sd"); no area is re-checked.
#include "logging/logging_ctrl.h"

std::vector<std::string> placeholder_log_calls;
BOOL is_stopping_write_sd = FALSE;

STATUS set_run_write_sd() {
    if (!is_stopping_write_sd) return OK;
    is_stopping_write_sd = FALSE;
    alarming_error = WORD(alarming_error & ~word_mask_pattern[6]);
    err_code_table[6] = 0;
    placeholder_log_calls.emplace_back("run sd");
    return OK;
}
// Resets the stand-in's state (tests).
void reset_placeholder_log_ctrl() {
    placeholder_log_calls.clear();
    is_stopping_write_sd = FALSE;
}
