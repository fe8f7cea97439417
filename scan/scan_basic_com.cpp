// Basic communication: the screen the PLC asks for in the word area, and
// the buzzer, display polarity, brightness and forced screen of the bit
// area.
#include "scan/scan_basic_com.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board_fb.h"
#include "board/board_path.h"
#include "kernel/buzzer.h"
#include "kernel/change_screen.h"
#include "kernel/lcd.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "plccom/device_value.h"
#include "recipe/plc_file_screen.h"
#include "scan/scan_backlight.h"
#include "scan/scanning.h"
#include "store/basic_com.h"
#include "store/watch_segment.h"

// Carries out what the PLC orders through its two basic-communication areas. A change in the word
// area requests a screen; a change in the bit area refreshes basic_bit_value, from which the
// separate actions then take their bits. This variable holds the display polarity last set with
// success, so the driver is called only for a real change.
uint8_t reverse_bit = 0;

STATUS check_basic_com_word_value(uchar* entry) {
    if (!is_enabled_change_screen_basic()) return OK;
    MAINSET_WORD_REFDEVICE e;
    std::memcpy(&e, entry, sizeof e);
    if (!is_changed_device_value_(&e.Reference_Device.device, 2, FALSE, TRUE)) return OK;
    uint16_t scr = get_plc_screen_number();
    // Numbers from 1024 up are folded into SCRNO_UNDEFINED before the comparisons, so 1024 and
    // 5000 are the same request.
    if (scr >= 1024) scr = SCRNO_UNDEFINED;
    // The PLC-file screens go back to their screen themselves.
    const uint16_t back = get_prev_plc_file_screen();
    // While a PLC-file screen is open, a request for the screen it will return to is dropped;
    // forcing it would close the PLC-file screen early.
    if (is_plc_file_screen(curr_screen.screen_no) && back != 0xFFFF && scr == back) return OK;
    if (scr != curr_screen.screen_no) set_change_screen_forced(scr);
    return OK;
}

STATUS check_basic_com_bit_value(uchar* entry) {
    MAINSET_BIT_REFDEVICE e;
    std::memcpy(&e, entry, sizeof e);
    if (!is_changed_device_value_(&e.Reference_Device.device, e.Reference_Device.Byte_Device, FALSE, TRUE))
        return OK;
    // This has to come first, since the actions below read basic_bit_value and not the device.
    get_basic_com_bit_device();
    check_basic_com_buzzer();
    if constexpr (PANEL_MODEL != MODEL_QV350) check_basic_com_display_reverse();
    check_basic_com_backlight();
    check_basic_com_screen();
    return OK;
}

STATUS check_basic_com_buzzer() {
    if (basic_bit_value[0] & BASIC_BIT_BUZZER) {
        beep_on();
    } else if (is_conti_beep_on()) {
        // A touch beep in progress is left alone.
        beep_off();
    }
    return OK;
}

STATUS check_basic_com_display_reverse() {
    const uint8_t wanted = (basic_bit_value[0] & BASIC_BIT_REVERSE) != 0 ? 1 : 0;
    if (wanted == reverse_bit) return OK;
    const int fd = ::open(board_path("/dev/fb0").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "open(FB_DEVICE) : %s\n", std::strerror(errno));
        return OK;
    }
    // reverse_bit follows only a successful call. After a failure it still differs from the wanted
    // polarity, so the next change of the bit area tries again.
    if (board_fb_ioctl(fd, FBIO_MX2FB_LCDC_DATA_POL_REQ, reinterpret_cast<void*>(uintptr_t(wanted))) < 0)
        std::fprintf(stderr, "ioctl(FBIO_MX2FB_LCDC_DATA_POL): %s\n", std::strerror(errno));
    else
        reverse_bit = wanted;
    ::close(fd);
    return OK;
}

STATUS check_basic_com_backlight() {
    // Level 0 means that the PLC sets no brightness, and the user's own setting applies.
    const int level = (basic_bit_value[0] & BASIC_BIT_BRIGHTNESS) >> 4;
    if constexpr (PANEL_RGB565) {
        // Level 1 gives 7 and level 2 gives 11 on this scale.
        machine_info_brightness = level != 0 ? uchar(level * 4 + 3) : user_area_brightness;
        set_brightness(machine_info_brightness);
    } else {
        // Here the PLC's levels count from 1 and the stored ones from 0, so level 1 becomes 0.
        machine_info_brightness = level != 0 ? uchar(level - 1) : user_area_brightness;
        apply_backlight_colour();
    }
    return OK;
}

STATUS check_basic_com_screen() {
    // The bit area is one more way to reach the requested screen, with its own enabling test. The
    // screen already shown is not forced again.
    if (!is_change_screen_basic_com()) return OK;
    const uint16_t scr = get_plc_screen_number();
    if (scr != curr_screen.screen_no) set_change_screen_forced(scr);
    return OK;
}
