#include "board/board_adc.h"

#include "board/board_devices.h"
#include "kernel/endian.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr std::string_view adc_dev = "/dev/imx_adc";

// Byte offsets of the fields in the state file. Panel and tools both go by them, so a move must be
// matched in the header's layout; the last field starts at 40 and takes 4 bytes, which makes
// BOARD_ADC_SIZE 44.
constexpr size_t OFF_READING = 0;
constexpr size_t OFF_RELEASE_AT = 4;
constexpr size_t OFF_CONVERSIONS = 12;
constexpr size_t OFF_INIT_REQUESTS = 16;
constexpr size_t OFF_FAIL = 20;
constexpr size_t OFF_NOTED = 21;
constexpr size_t OFF_HALFTURN = 22;
constexpr size_t OFF_CALIBRATION = 24;
constexpr size_t OFF_CHANNELS = 32;
constexpr size_t OFF_PRESS_READS = 40;

// The panel's default calibration (the configuration's defaults).
constexpr BOARD_TOUCH_CAL default_cal{3900, 560, 190, 3750, false, false};

// The monotonic clock is common to the processes of one machine, so an end time written by a tool
// can be compared in the panel.
uint64_t monotonic_ms() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool read_field(int fd, void* data, size_t len, size_t off) { return board_device_read(fd, off, data, len); }

// Whether a press with the end time `release_at` has ended: its time is up
// and the panel has read it often enough to take it.
bool press_ended(const uint8_t release_at[8], const uint8_t press_reads[4]) {
    uint64_t end = static_cast<uint64_t>(get_le32(release_at)) | (static_cast<uint64_t>(get_le32(release_at + 4)) << 32);
    return end != 0 && monotonic_ms() >= end && get_le32(press_reads) >= BOARD_TOUCH_PRESS_READINGS;
}

bool bump_counter(int fd, size_t off) { return board_device_count(fd, off); }

// One conversion on the stand-in.
int convert(int fd, t_adc_convert_param* param) {
    uint8_t fail = 0;
    if (!read_field(fd, &fail, 1, OFF_FAIL)) return -1;
    if (fail != 0) {
        errno = EIO;
        return -1;
    }
    if (param->channel == TS_XY_POS) {
        uint8_t reading[4], release_at[8], press_reads[4];
        if (!read_field(fd, reading, 4, OFF_READING) || !read_field(fd, release_at, 8, OFF_RELEASE_AT) ||
            !read_field(fd, press_reads, 4, OFF_PRESS_READS))
            return -1;
        // The count was read before this conversion adds to it: with the time already up,
        // conversions one to five still see counts 0 to 4 and report the press, and the sixth sees
        // 5 and reports 0, 0.
        bool released = press_ended(release_at, press_reads);
        param->result[0] = released ? 0 : get_le16(reading);
        param->result[1] = released ? 0 : get_le16(reading + 2);
        bump_counter(fd, OFF_CONVERSIONS);
        if (param->result[0] != 0 && param->result[1] != 0) bump_counter(fd, OFF_PRESS_READS);
        return 0;
    }
    int ch = static_cast<int>(param->channel);
    if (ch < GER_PURPOSE_ADC0 || ch > GER_PURPOSE_MULTICHNNEL) {
        errno = EINVAL;
        return -1;
    }
    uint8_t value[2];
    // Each result is two bytes and channel 1 comes first, so channel 3 is read at 32 + 2 * 2 = 36.
    if (!read_field(fd, value, 2, OFF_CHANNELS + 2 * static_cast<size_t>(ch - 1))) return -1;
    param->result[0] = get_le16(value);
    return 0;
}

bool write_press(uint16_t x, uint16_t y, uint32_t hold_ms) {
    uint8_t release_at[8];
    uint64_t end = hold_ms == 0 ? 0 : monotonic_ms() + hold_ms;
    put_le32(release_at, static_cast<uint32_t>(end));
    put_le32(release_at + 4, static_cast<uint32_t>(end >> 32));
    uint8_t reading[4];
    put_le16(reading, x);
    put_le16(reading + 2, y);
    // Not touched first, then the end time and no readings of the press
    // yet, then the new reading: the panel never sees an old reading with
    // the new press's end time, nor the new reading with the old end time,
    // and only its readings of the new press count towards its end.
    const uint8_t untouched[4] = {0, 0, 0, 0};
    // A release (0, 0) needs no last write, as the first has already left the reading at zero. A
    // failed write stops those after it.
    return board_write_state(adc_dev, OFF_READING, untouched, 4) &&
           board_write_state(adc_dev, OFF_PRESS_READS, untouched, 4) &&
           board_write_state(adc_dev, OFF_RELEASE_AT, release_at, 8) &&
           ((x == 0 && y == 0) || board_write_state(adc_dev, OFF_READING, reading, 4));
}

// The panel's conversion of one raw axis to a canvas coordinate (the screen
// plus an 8-pixel margin), turned with the picture when `turned`.
int raw_to_canvas(int raw, int top, int bottom, int span, bool turned) {
    int c = 0;
    if (bottom != top) {
        // bottom may be less than top, as on the default X axis (3900 to 190). per_pixel is then
        // negative, and so is raw - top inside the range, so the coordinate still grows from top
        // to bottom.
        double per_pixel = static_cast<double>(bottom - top) / span;
        c = static_cast<int>(static_cast<double>(raw - top) / per_pixel + 8 + 0.5);
    }
    if (turned) c = static_cast<int16_t>(span - 1 - c + 16);
    return c;
}

// Inverts raw_to_canvas by estimate and trial. With the default X range and a span of 320, LCD 100
// gives target 108 and centre 2740.6; the first candidate, 2741, converts back to 108 and is
// taken. False when the axis has no range or no candidate fits.
bool lcd_axis_to_raw(int lcd, int top, int bottom, int span, bool turned, uint16_t* raw) {
    if (bottom == top) return false;
    int target = lcd + 8;
    // The unturned canvas coordinate that the turn maps onto the target.
    int straight = turned ? span - 1 + 16 - target : target;
    double centre = top + static_cast<double>(straight - 8) * (bottom - top) / span;
    long base = std::lround(centre);
    // Rounding can put the estimate beside the pixel, so the search goes outwards from it. When
    // the calibrated range is narrower than the screen, one raw step skips pixels and some points
    // have no raw value.
    for (long d = 0; d <= 8; ++d) {
        for (long cand : {base - d, base + d}) {
            // 0 would read as not touched, and the field holds 16 bits.
            if (cand < 1 || cand > 0xFFFF) continue;
            if (raw_to_canvas(static_cast<int>(cand), top, bottom, span, turned) == target) {
                *raw = static_cast<uint16_t>(cand);
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int board_adc_open(int flags) { return board_open_device(adc_dev, flags); }

int board_adc_ioctl(int fd, unsigned long request, void* arg) {
    if (!board_is_stand_in(fd)) return ::ioctl(fd, request, arg);
    board_refresh_device(fd);
    switch (request) {
    case IMX_ADC_INIT:
        return bump_counter(fd, OFF_INIT_REQUESTS) ? 0 : -1;
    case IMX_ADC_CONVERT:
        if (arg == nullptr) {
            errno = EFAULT;
            return -1;
        }
        return convert(fd, static_cast<t_adc_convert_param*>(arg));
    default:
        errno = ENOTTY;
        return -1;
    }
}

int board_adc_close(int fd) { return board_close_device(fd); }

void board_touch_note_calibration(int16_t top_x, int16_t top_y, int16_t bottom_x, int16_t bottom_y) {
    uint8_t cal[8];
    put_le16(cal, static_cast<uint16_t>(top_x));
    put_le16(cal + 2, static_cast<uint16_t>(top_y));
    put_le16(cal + 4, static_cast<uint16_t>(bottom_x));
    put_le16(cal + 6, static_cast<uint16_t>(bottom_y));
    uint8_t noted = 1;
    // The flag goes in last, and only once the calibration is written, so a reader that finds it
    // set finds the values too.
    if (board_write_state(adc_dev, OFF_CALIBRATION, cal, 8)) board_write_state(adc_dev, OFF_NOTED, &noted, 1);
}

void board_touch_note_halfturn(bool turned) {
    uint8_t v = turned ? 1 : 0;
    board_write_state(adc_dev, OFF_HALFTURN, &v, 1);
}

bool board_adc_create(bool replace) { return board_create_state_file(adc_dev, BOARD_ADC_SIZE, 0x00, replace); }

bool board_touch_press_raw(uint16_t x, uint16_t y, uint32_t hold_ms) { return write_press(x, y, hold_ms); }

bool board_touch_release() { return write_press(0, 0, 0); }

bool board_touch_get(uint16_t* x, uint16_t* y) {
    uint8_t reading[4], release_at[8], press_reads[4];
    if (!board_read_state(adc_dev, OFF_READING, reading, 4) || !board_read_state(adc_dev, OFF_RELEASE_AT, release_at, 8) ||
        !board_read_state(adc_dev, OFF_PRESS_READS, press_reads, 4))
        return false;
    // The same test as in convert, but nothing is counted: looking at the reading does not bring
    // the press nearer its end.
    bool released = press_ended(release_at, press_reads);
    *x = released ? 0 : get_le16(reading);
    *y = released ? 0 : get_le16(reading + 2);
    return true;
}

bool board_touch_get_calibration(BOARD_TOUCH_CAL* cal) {
    uint8_t noted = 0, turned = 0;
    uint8_t raw[8];
    if (!board_read_state(adc_dev, OFF_NOTED, &noted, 1) || !board_read_state(adc_dev, OFF_HALFTURN, &turned, 1) ||
        !board_read_state(adc_dev, OFF_CALIBRATION, raw, 8))
        return false;
    *cal = default_cal;
    if (noted) {
        cal->top_x = static_cast<int16_t>(get_le16(raw));
        cal->top_y = static_cast<int16_t>(get_le16(raw + 2));
        cal->bottom_x = static_cast<int16_t>(get_le16(raw + 4));
        cal->bottom_y = static_cast<int16_t>(get_le16(raw + 6));
        cal->noted = true;
    }
    cal->halfturn = turned != 0;
    return true;
}

bool board_touch_lcd_to_raw(const BOARD_MODEL& model, const BOARD_TOUCH_CAL& cal, int x, int y, uint16_t* raw_x,
                            uint16_t* raw_y) {
    if (x < 0 || y < 0 || x >= model.lcd_width || y >= model.lcd_height) return false;
    // X is settled first, so *raw_x may already be set when the Y axis has no answer and the
    // result is false.
    return lcd_axis_to_raw(x, cal.top_x, cal.bottom_x, model.lcd_width, cal.halfturn, raw_x) &&
           lcd_axis_to_raw(y, cal.top_y, cal.bottom_y, model.lcd_height, cal.halfturn, raw_y);
}

bool board_touch_press_lcd(const BOARD_MODEL& model, int x, int y, uint32_t hold_ms) {
    BOARD_TOUCH_CAL cal{};
    uint16_t rx = 0, ry = 0;
    if (!board_touch_get_calibration(&cal) || !board_touch_lcd_to_raw(model, cal, x, y, &rx, &ry)) return false;
    return write_press(rx, ry, hold_ms);
}

bool board_adc_set_fail(bool fail) {
    uint8_t v = fail ? 1 : 0;
    return board_write_state(adc_dev, OFF_FAIL, &v, 1);
}

bool board_adc_get_counts(uint32_t* conversions, uint32_t* init_requests) {
    uint8_t c[4], i[4];
    if (!board_read_state(adc_dev, OFF_CONVERSIONS, c, 4) || !board_read_state(adc_dev, OFF_INIT_REQUESTS, i, 4))
        return false;
    *conversions = get_le32(c);
    *init_requests = get_le32(i);
    return true;
}

bool board_adc_set_channel(int channel, uint16_t value) {
    // Channel 0 is the touch screen, whose reading is set by a press instead.
    if (channel < 1 || channel > 4) return false;
    uint8_t v[2];
    put_le16(v, value);
    return board_write_state(adc_dev, OFF_CHANNELS + 2 * static_cast<size_t>(channel - 1), v, 2);
}
