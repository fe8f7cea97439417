// Fakes of the services the panel-settings handlers call (basic
// communication, language, backlight, sound, flowing messages and the
// frame buffer's polarity request), for suites built with
// panel_add_scan_tests: the answers are scripted, the calls recorded.
//
// reset_scan_fakes() resets these too.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/graphics_types.h"
#include "kernel/types.h"

struct FlowMessage {
    int num;
    SIZE size;
    const uchar* bmp;
    BOOL comp;
    uchar head_bank;
};

struct FlowDetail {
    int num;
    uchar char_type;
    RGB bgcolor;
};

struct SettingsServiceFakes {
    // Answers.
    bool change_screen_basic_enabled = true;  // is_enabled_change_screen_basic
    bool change_screen_enabled = true;        // is_enabled_change_screen
    uint16_t plc_screen = 0;                  // get_plc_screen_number
    int8_t plc_lang = 0;                      // get_plc_lang_number
    uint16_t bit_area[3] = {};                // get_basic_com_bit_device copies it to basic_bit_value
    bool forced_bit_rises = false;            // is_change_screen_basic_com
    bool backlight_auto_off = false;
    bool conti_beep = false;                  // is_conti_beep_on; beep_on sets it, beep_off clears it
    int fb_result = 0;                        // board_fb_ioctl
    // Records.
    std::vector<uint16_t> forced_screens;     // set_change_screen_forced
    std::vector<unsigned long> fb_requests;   // board_fb_ioctl request codes
    std::vector<uintptr_t> fb_values;
    std::vector<int> white_levels;            // set_backlight_bright_white
    std::vector<int> red_levels;
    std::vector<int> brightness;              // set_brightness
    std::vector<uint16_t> sounds;             // set_sound_number
    int beep_ons = 0;
    int beep_offs = 0;
    // The flowing-message widget.
    int flow_count = -1;                      // init_flowdisplay
    std::vector<FlowMessage> flow_messages;
    std::vector<FlowDetail> flow_details;
    std::vector<std::pair<int, int>> flow_draws;  // draw_flowdisplay_main (num, scroll)
    int flow_disposals = 0;
};

extern SettingsServiceFakes settings_services;
void reset_settings_service_fakes();
