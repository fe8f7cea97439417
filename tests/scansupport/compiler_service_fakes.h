// Fakes of the services the screen compiler calls in other subsystems, for
// compiler suites built with panel_add_scan_tests and the real compiler
// sources (list tests/scansupport/compiler_service_fakes.cpp among UNITS,
// with graphics/rect_geometry.cpp and board/board_path.cpp).
//
// - A data image (malloc_area1) the tests place screen files in, with its
//   two banks and the bank selection.
// - The machine configuration, the orientation and the vertical-mount
//   model flag.
// - Recorders of the base-bitmap and pop-up drawings, the background,
//   device registrations (screen and data logging) and the flowing
//   messages' base colour (the backlight's are settings_service_fakes.h); other calls go by name into
//   scan_fakes.calls.
// - The compile work memory's bump allocator (over the fake memory map of
//   scan_fakes.cpp).
//
// reset_compiler_service_fakes() clears all of it; CompilerTest
// (compiler_fixture.h) calls it before every test.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "graphics/bitmap_core.h"
#include "graphics/graphics_types.h"
#include "kernel/types.h"
#include "plccom/plc_device.h"

// One bitmap drawn by the screen compiler or the pop-up drawing.
struct BitmapDraw {
    std::string target;  // "base" (draw_base_bmp) or "popup" (draw_screen_message_bmp)
    RECT rect;           // as passed (LCD coordinates)
    const uchar* bmp;
    uchar compress;
    unsigned long bytes;
    uchar head_bank;
    bool has_ctbl;
    COLORTBL ctbl;
};

// One registration of a device for reading.
struct DeviceRegistration {
    PLC_DEVICE dev;
    int bytes;
    uint8_t format;
    BOOL watching;
    BOOL is_logging;
    uint8_t area;
    BOOL is_index;
    int16_t rddbn_no;
};

struct BackgroundDraw {
    RGB pattern;
    RGB back;
    uchar kind;
};

struct CompilerServiceFakes {
    std::vector<BitmapDraw> bitmaps;
    // Stored lengths of single bitmaps registered with the drawers.
    std::map<const uchar*, uint32_t> stored_lengths;
    std::vector<BackgroundDraw> backgrounds;
    std::vector<DeviceRegistration> registrations;
    STATUS registration_result = OK;
    std::vector<DeviceRegistration> logging_devices;  // set_data_logging_plc_device
    std::vector<RGB> flow_base_colours;
    bool flowdisplay_shown = false;
    bool vertical_model = false;
    std::vector<BOOL> vertical_types;  // set_vertical_type
    bool backlight_basic_com = false;
    std::vector<uint8_t> banks_selected;  // from_bank_enabled
    uchar* passwd_file = nullptr;         // the stored screen-password file
};

extern CompilerServiceFakes compiler_services;
void reset_compiler_service_fakes();

// Copies a file into the fake data image (each at a fresh 16-byte aligned
// place) and returns its address there.
uchar* place_in_image(const std::vector<uint8_t>& file);
// Empties the fake data image.
void clear_image();
