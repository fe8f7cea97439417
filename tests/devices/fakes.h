// Fakes of the services the device layer calls in other subsystems, with a
// millisecond clock the tests move by hand. Every call is logged by name.
#pragma once

#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "support/test_root.h"

#include <mutex>
#include <string>
#include <vector>

struct DeviceFakes {
    std::mutex lock;  // the worker threads log too
    std::vector<std::string> calls;
    std::vector<std::string> messages;

    // Software timers on a clock the test moves.
    TIMER_COUNT now = 0;
    struct TIMER {
        bool used;
        TIMER_COUNT due;
    } timers[48];
    bool timers_exhausted = false;

    // Backlight and pop-ups.
    bool backlight_basic_com = false;
    bool backlight_auto_off = false;
    bool show_message = false;
    uint16_t message_num = 0;
    uint16_t sd_read_status = 0;
    bool vertical = false;
    int plc_file_screen = 2;

    // Settings files and what load_lcd_file takes from them.
    bool user_lcd_file = false;
    bool factory_lcd_file = false;
    uint8_t file_bright = 0;
    uint8_t file_contrast = 0;
    uint8_t file_vcom = 0;

    // Raw eMMC reads: the splash-state byte and the boot picture.
    uint8_t splash_state = 0;
    std::vector<uint8_t> boot_picture;
    bool image_read_fails = false;
    std::vector<uint32_t> image_reads;

    // Drawing: rectangles inverted and the area they were inverted in.
    std::vector<RECT> inverted;
    std::vector<const uchar*> inverted_in;
    std::vector<RECT> canvas_copies;
    std::vector<uint16_t> screens;
    // The frame memory get_mmap_address answers for area 1 (empty: none).
    std::vector<uint8_t> lcd;

    int count(const std::string& name);
    // A message with this text was put out (as far as the model's message
    // line shows it).
    bool has_message(const std::string& text);
    // A message that starts with this text was put out.
    bool has_message_starting(const std::string& text);
    void log(const std::string& name);
    void reset();
};

extern DeviceFakes& fake;

// Puts the device layer and the run-time records back to their start
// state, clears the fakes and captures put_message.
void reset_device_state();

// Fixture: a fresh root with every stand-in of this model, and fresh state.
class DeviceTest : public ::testing::Test {
protected:
    TestRoot root;
    void SetUp() override;
};
