// Fakes of the services the switch handlers call in other subsystems, for
// suites built with panel_add_scan_tests:
//
// - The touch point (curr_touch_pos) and the real inclusive area test.
// - Overlays a press may fall on: the permanent keyboard's rectangle, the
//   flowing strip, the alarm guide and a pop-up message.
// - Recorders of screen and menu changes, language changes, key-table
//   entries, reverse areas, multi-panel occupation requests, error beeps
//   and the line-graph stop; the FTP busy state and the previous-screen
//   answer.
// - Operator security: the level check against the configuration and the
//   logged-in level, the login screen as a recorded screen change, the
//   level and password-screen calls recorded (the level itself unchanged),
//   the password lengths the data-part compiler reports recorded.
//
// reset_scan_fakes() resets these too.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/graphics_types.h"
#include "kernel/types.h"

struct SwitchServiceFakes {
    std::vector<uint16_t> screen_changes;           // set_change_screen
    std::vector<std::pair<int, uint16_t>> menus;    // set_change_menu (run mode, screen)
    int halttask_changes = 0;                       // set_change_screen_halttask
    int prev_screen_changes = 0;
    bool last_screen_exists = true;
    std::vector<int> languages;                     // set_change_lang
    std::vector<uchar*> key_table;                  // set_key_table
    std::vector<std::pair<RECT, uint16_t>> reverse_areas;
    std::vector<BOOL> occupy_requests;              // set_touch_occupied_
    STATUS occupy_result = OK;
    int error_beeps = 0;
    int linegraph_stops = 0;
    bool ftp_busy = false;
    int ftp_prohibits = 0;
    std::vector<uint8_t> levels_sent;               // set_send_security_level
    std::vector<uint16_t> password_screens;         // wakeup_change_password
    int password_operations = 0;                    // change/delete/cancel calls
    // set_pass_size_login, _current, _new, _confirm; -1 not reported.
    int pass_size_login = -1, pass_size_current = -1, pass_size_new = -1, pass_size_confirm = -1;
};

extern SwitchServiceFakes switch_services;
void reset_switch_service_fakes();
