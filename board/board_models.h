// What the host board knows about each panel model: LCD frame memory size
// and form, and the GPIO lines wired to the power-good input and the DIP
// switch. The panel picks its own row at compile time (board_model_of with
// PANEL_MODEL); the host tools pick one at run time from a --model option.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

typedef struct _BOARD_MODEL {
    const char* name;         // "QV320"
    int code;                 // 320
    int lcd_width;            // visible pixels
    int lcd_height;
    int fb_line_bytes;        // bytes from one frame-memory line to the next
    int fb_lines;             // lines held in the frame memory
    bool rgb565;              // 16-bit RGB565 pixels; else two 6-bit codes per 16-bit word
    unsigned power_good_line; // reads 1 while the supply is good
    unsigned dip_lines[4];    // switch 1 first; a switch that is on reads 0
    int dip_count;
    bool ethernet;            // has the Ethernet interface "eth0"
} BOARD_MODEL;

inline constexpr BOARD_MODEL board_models[] = {
    // QV310 shows 480 x 192 but its frame memory keeps the 640-pixel line
    // and the 240 lines of the QV320.
    {"QV310", 310, 480, 192, 640, 240, false, 106, {104, 103, 102, 101}, 4, true},
    {"QV320", 320, 640, 240, 640, 240, false, 106, {104, 103, 102, 101}, 4, true},
    {"QV350", 350, 800, 480, 1600, 480, true, 100, {98, 85, 0, 0}, 2, false},
};

inline constexpr size_t board_fb_bytes(const BOARD_MODEL& m) {
    return static_cast<size_t>(m.fb_line_bytes) * static_cast<size_t>(m.fb_lines);
}

// The row of a model code (310, 320, 350), or null.
inline constexpr const BOARD_MODEL* board_model_of(int code) {
    for (const BOARD_MODEL& m : board_models)
        if (m.code == code) return &m;
    return nullptr;
}

// The row of a model name ("QV320"; "320" is accepted too), or null.
inline const BOARD_MODEL* find_board_model(std::string_view name) {
    for (const BOARD_MODEL& m : board_models) {
        std::string_view full(m.name);
        if (name == full || name == full.substr(2)) return &m;
    }
    return nullptr;
}

static_assert(board_fb_bytes(board_models[0]) == 153600);
static_assert(board_fb_bytes(board_models[1]) == 153600);
static_assert(board_fb_bytes(board_models[2]) == 768000);
static_assert(board_models[0].ethernet && board_models[1].ethernet && !board_models[2].ethernet);
