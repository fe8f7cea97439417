// Recording stand-ins of the receivers the file writer dispatches to. They
// act only while `receivers.armed` is set; otherwise the real functions run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ReceiverFakes {
    bool armed = false;
    bool sd_card = false;
    bool sd_copy_running = false;
    int sound_sd_answer = 0;
    bool true_type_full = false;
    uint16_t next_true_type = 0;
    int recipe_answer = 0;
    int recipe_exists = 1;
    int recipe_erase_answer = 0;
    int config_answer = 0;
    int config_erase_answer = 0;
    int firmware_answer = 0;
    int driver_answer = 0;
    int image_write_answer = 0;
    int various_errors = 0;
    int config_erases = 0;
    int sound_sd_blocks = 0;
    std::vector<std::string> drivers_set_up;
    // Each byte write: offset and the byte written.
    std::vector<std::pair<uint32_t, uint8_t>> image_writes;
    std::vector<uint8_t> sound_sd_bytes;
};

extern ReceiverFakes receivers;
