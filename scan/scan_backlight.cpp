// Backlight: under PLC control (bit area) its colour, steady light or
// blink; otherwise the screen's colour and blink and the idle timer.
#include "scan/scan_backlight.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board_fb.h"
#include "board/board_path.h"
#include "kernel/hardware.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "store/basic_com.h"

namespace {

// Runs `act` with the frame buffer's power-detect interrupt held off.
template <typename Act>
void with_irq_guard(Act act) {
    // If the device cannot be opened or the interrupt cannot be held off, act() is not run, so the
    // light keeps its state and the caller is not told.
    const int fd = ::open(board_path("/dev/fb0").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "open(FB_DEVICE) : %s\n", std::strerror(errno));
        return;
    }
    // The argument is the switch: 1 holds the interrupt off, the null pointer (0) after act() lets
    // it through again.
    if (board_fb_ioctl(fd, FBIO_MX2FB_PWR_DET_IRQ_DISABLE, reinterpret_cast<void*>(uintptr_t(1))) < 0) {
        std::fprintf(stderr, "ioctl(FBIO_MX2FB_PWR_DET_IRQ_DISABLE): %s\n", std::strerror(errno));
        ::close(fd);
        return;
    }
    act();
    if (board_fb_ioctl(fd, FBIO_MX2FB_PWR_DET_IRQ_DISABLE, nullptr) < 0)
        std::fprintf(stderr, "ioctl(FBIO_MX2FB_PWR_DET_IRQ_DISABLE): %s\n", std::strerror(errno));
    ::close(fd);
}

#if !PANEL_RGB565
// A new colour: its levels, shown at once when the backlight is lit.
void change_colour(uchar colour) {
    // The colour is stored first because apply_backlight_colour takes it from there and not from a
    // parameter.
    machine_info_backlightcolor = colour;
    apply_backlight_colour();
    if (machine_info.backlight_on == 1) set_backlight(1);
}
#endif

}  // namespace

// Colours count from 1, so colour 2 reads row 1 of the LED table. Colour 0 or one above
// BACKLIGHT_COLORS leaves both levels at 0.
void apply_backlight_colour() {
#if !PANEL_RGB565
    const uchar c = machine_info_backlightcolor;
    // A brightness beyond the last level falls back to level 0 before it serves as an index.
    const uchar level = machine_info_brightness < BRIGHTNESS_LEVELS ? machine_info_brightness : 0;
    int white = 0, red = 0;
    if (c >= 1 && c <= BACKLIGHT_COLORS) {
        white = machine_info_backlight_led_brightness[c - 1].led_white[level];
        red = machine_info_backlight_led_brightness[c - 1].led_red[level];
    }
    set_backlight_bright_white(white);
    set_backlight_bright_red(red);
#endif
}

// Each run takes its settings from the PLC or from the screen, then sets steady light or the
// current blink phase. prev_blink refers into the entry itself, so it survives to the next run and
// the end of PLC control is handled once.
STATUS check_backlight(uchar* entry) {
    if (!is_power_on()) return NG;
    uchar& prev_blink = entry[offsetof(BACKLIGHT_EXEC, prev_blink)];
    const WORD w = basic_bit_value[0];
    bool blink = true;
    if (w & BASIC_BIT_BACKLIGHT_CTRL) {
        prev_blink = 1;
#if !PANEL_RGB565
        // The shift turns the masked field into a colour number: 0x0800 gives 2.
        const uchar colour = uchar((w & BASIC_BIT_BACKLIGHT_COLOR) >> 10);
        if (colour != machine_info_backlightcolor) change_colour(colour);
#endif
        machine_info_backlightblink = curr_screen.backlightblink;
        blink = (w & BASIC_BIT_BACKLIGHT_BLINK) != 0;
    } else {
        // Once the idle timer has put the light out, the screen's settings must not relight it.
        // With prev_blink still 1 the run goes on, so the hand-back below happens.
        if (prev_blink == 0 && is_backlight_auto_off()) return OK;
#if !PANEL_RGB565
        if (curr_screen.backlightcolor != machine_info_backlightcolor) change_colour(curr_screen.backlightcolor);
#endif
        machine_info_backlightblink = curr_screen.backlightblink;
        if (prev_blink == 1) {
            // PLC control has just ended: light up and restart the idle timer.
            with_irq_guard([] { set_backlight_on(); });
            prev_blink = 0;
        }
        if (curr_screen.backlightblink == 0) return OK;
    }
    if (!blink) {
        with_irq_guard([] { set_backlight(1); });
        return OK;
    }
#if !PANEL_RGB565
    // The screen's blink_on gives the phase for a blink ordered by the PLC as well.
    if (curr_screen.blink_on == 1) {
        if (need_lcd_on) with_irq_guard([] { set_backlight(1); });
        else set_backlight_only(1);
    } else {
        set_backlight_only(0);
    }
#else
    if (curr_screen.blink_on == 1) with_irq_guard([] { set_backlight(1); });
    else set_backlight(0);
#endif
    return OK;
}
