// Fakes of the services the screen change, the start-up steps, the display
// step and the main loop's modules call in other subsystems: every answer
// can be set, and every call is logged by name.
#pragma once

#include "plccom/plc_device.h"

#include <set>
#include <string>
#include <vector>

struct Fakes {
    std::vector<std::string> calls;
    std::vector<std::string> messages;
    // Screen store and scan table.
    std::set<uint16_t> defined_screens;
    uint16_t scan_last_screen = 0xFFFF;
    std::vector<uint16_t> loaded;        // load_scantable arguments
    int load_result = 0;                 // load_scantable answer
    bool scantable_full = false;
    bool device_work_full = false;
    int create_denbun_result = 0;        // create_read_denbun answer
    bool change_replace = false;
    bool error_change_screen = false;
    // PLC line and link.
    bool read_rounded = false;
    bool link_error = false;
    bool retrying = false;
    int driver_model_idx[6] = {255, 255, 255, 255, 255, 255};
    std::vector<uint16_t> screen_numbers_sent;
    std::vector<long> non_com_timer_ms;
    int8_t hmx_lang = 0;
    std::vector<int> lang_written;
    // Display.
    bool backlight_basic_com = false;
    std::vector<std::pair<int, int>> led_levels;   // white, red
    // Histories and logging.
    bool logging_hist_full = false;
    bool transferring = false;

    int count(const std::string& name) const;
    void reset();
};

extern Fakes fake;

// Puts every module back to its start state and clears the fakes and the
// run-time records (run mode 10, screen 0 loaded, nothing shown).
void reset_scrchange_state();
