// LCD, frame buffer and backlight.
#include "kernel/lcd.h"

#include "board/board_stop.h"

#include "board/board_adc.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_path.h"
#include "kernel/clock.h"
#include "kernel/device_links.h"
#include "kernel/endian.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/message.h"
#include "kernel/mmap.h"
#include "kernel/utils.h"
#include "store/machine_config.h"

#include <linux/fb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// Drives the panel's picture, half turn and backlight through device files, and carries the
// matching settings. The picture functions write straight into the mapped frame memory and do
// nothing while it is not mapped. Brightness goes from a level, through the table row of the
// current colour, to the two LED strings; panels built with PANEL_RGB565 send the level itself.
// The level and the half turn share one settings word on the eMMC, changed one field at a time. At
// start-up init_lcdc must come before backlight_on_booting, which picks the settings source,
// applies it and lights the panel last.
BACKLIGHT_LED_BRIGHTNESS machine_info_backlight_led_brightness[BACKLIGHT_COLORS];
uchar machine_info_backlightcolor = 1;
BOOL machine_info_backlightblink = 0;
uchar machine_info_brightness = 0;
uchar user_area_brightness = 0;
uchar machine_info_white_brightness = 0;
uchar machine_info_red_brightness = 0;
uchar cont_val = 0, bright_val = 0, vcom_val = 0;

namespace {

constexpr const char* FB_DEVICE = "/dev/fb0";
constexpr const char* EMMC_DEVICE = "/dev/mmcblk0";
constexpr const char* BLANK_FILE = "/sys/class/graphics/fb0/blank";
constexpr const char* RED_POWER = "/sys/class/backlight/mxc_lcdc_bl.0/bl_power";
constexpr const char* RED_BRIGHTNESS = "/sys/class/backlight/mxc_lcdc_bl.0/brightness";
constexpr const char* WHITE_POWER = "/sys/class/backlight/mxc_lcdc_bl.1/bl_power";
constexpr const char* WHITE_BRIGHTNESS = "/sys/class/backlight/mxc_lcdc_bl.1/brightness";

constexpr int DEFAULT_CONTRAST = 32;
// LED values the table is built from when no settings file exists.
constexpr uchar DEFAULT_LED_VALUE = 230;

// Splash states after which the boot picture is black.
constexpr uint8_t SPLASH_STATE_BLACK1 = 3;
constexpr uint8_t SPLASH_STATE_BLACK2 = 4;

// GPIO lines of the picture's half turn.
#if PANEL_RGB565
constexpr unsigned HALFTURN_GPIO_A = 82;
#else
constexpr unsigned HALFTURN_GPIO_A = 98;
#endif
constexpr unsigned HALFTURN_GPIO_B = 80;

// Opened by the first half turn and kept for later ones; a failed request closes it and puts -1
// back, so that the next call opens it afresh.
int halfturn_gpio_fd = -1;

// Opens a panel path below the board root for reading and writing.
int open_panel_file(const char* panel_path, int flags) {
    return ::open(board_path(panel_path).c_str(), flags | O_CLOEXEC);
}

// Null until the frame memory is mapped, so each user tests the result before writing.
void* lcd_area() { return get_mmap_address(MMAP_ID_LCD); }

// Reads, changes and writes back one field of the LCD settings word; the
// word is written only when it was not valid or the field differs.
STATUS update_lcd_setting(uint32_t mask, uint32_t value) {
    // O_SYNC makes the write return only when the data has been handed to the device, so a power
    // cut soon after a reported success does not lose the setting.
    int fd = open_panel_file(EMMC_DEVICE, O_RDWR | O_SYNC);
    if (fd < 0) {
        put_message("open(%s): %s", EMMC_DEVICE, std::strerror(errno));
        return -1;
    }
    STATUS result = -1;
    uint8_t raw[4];
    if (::lseek(fd, LCD_SETTING_WORD_OFFSET, SEEK_SET) < 0) {
        put_message("lseek: %s", std::strerror(errno));
    } else if (::read(fd, raw, sizeof raw) != static_cast<ssize_t>(sizeof raw)) {
        put_message("read: %s", std::strerror(errno));
    } else {
        uint32_t word = get_le32(raw);
        // The valid bit is tested as well as the field: a word never set up could match by chance
        // and would then stay invalid. The value must lie inside the mask, since neither this
        // comparison nor the write below trims it.
        if ((word & LCD_SETTING_VALID) != 0 && (word & mask) == value) {
            // The read moved the file position four bytes on, so it is set back before writing.
            result = 0;
        } else if (::lseek(fd, LCD_SETTING_WORD_OFFSET, SEEK_SET) < 0) {
            put_message("lseek: %s", std::strerror(errno));
        } else {
            // Bits outside the mask are carried over, which lets brightness and half turn be saved
            // independently. With the word 0x80000305, mask 0xFF and value 14, the result is
            // 0x8000030E: the half-turn bits stay.
            put_le32(raw, (word & ~mask) | LCD_SETTING_VALID | value);
            if (::write(fd, raw, sizeof raw) != static_cast<ssize_t>(sizeof raw))
                put_message("write: %s", std::strerror(errno));
            else
                result = 0;
        }
    }
    ::close(fd);
    return result;
}

// Writes a short text at the start of a sysfs file (opened and closed
// around it). False when the file cannot be opened; a failed write is
// reported with `write_fmt` and `write_arg`.
bool write_sysfs(const char* path, const char* text, size_t len, const char* write_fmt, const char* write_arg) {
    int fd = open_panel_file(path, O_RDWR);
    if (fd < 0) {
        put_message("open(%s): %s", path, std::strerror(errno));
        return false;
    }
    if (::write(fd, text, len) != static_cast<ssize_t>(len)) {
        // With a null write_arg the format takes the error text alone; otherwise it takes
        // write_arg first.
        if (write_arg != nullptr)
            put_message(write_fmt, write_arg, std::strerror(errno));
        else
            put_message(write_fmt, std::strerror(errno));
    }
    ::close(fd);
    // True says only that the file could be opened; a failed write has been reported but does not
    // change the result.
    return true;
}

#if !PANEL_RGB565
// Sends one request with a value to the frame-buffer driver.
void fb_value_request(unsigned long request, uintptr_t value, const char* name) {
    int fd = open_panel_file(FB_DEVICE, O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "open(FB_DEVICE) : %s\n", std::strerror(errno));
        return;
    }
    // The value itself travels in the pointer argument; it is not an address the driver could read
    // from.
    if (board_fb_ioctl(fd, request, reinterpret_cast<void*>(value)) < 0)
        std::fprintf(stderr, "ioctl(%s): %s\n", name, std::strerror(errno));
    ::close(fd);
}

// Row 3 of the table (both strings), fixed per model.
#if PANEL_MODEL == MODEL_QV310
constexpr int white_step = 60;
constexpr int red_step = 40;
constexpr uchar both_white[BRIGHTNESS_LEVELS] = {46, 48, 51, 54, 57, 59, 62, 65, 68, 71, 73, 76, 79, 82, 84};
constexpr uchar both_red[BRIGHTNESS_LEVELS] = {90, 96, 102, 109, 115, 121, 127, 134, 140, 146, 152, 159, 165, 171, 177};
#else
// Thousandths of the LED setting gained per brightness level, used by make_brightnesstable. Over
// 14 steps white gains 476 and red 196, which brings 840 and 560 both down to 364.
constexpr int white_step = 34;
constexpr int red_step = 14;
constexpr uchar both_white[BRIGHTNESS_LEVELS] = {57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71};
constexpr uchar both_red[BRIGHTNESS_LEVELS] = {117, 120, 122, 125, 128, 131, 134, 137, 140, 143, 146, 149, 152, 155, 157};
#endif

// One LED string: its power switch and its level.
void set_led_string(int level, const char* power_path, const char* bright_path, const char* power_name, char which) {
    // A level out of range leaves the string as it was, both power and level.
    if (level < 0 || level > 255) {
        put_message("Invalid brightness%c(%d)", which, level);
        return;
    }
    // The bl_power file counts the other way round from a switch: "0" is on and "1" is off.
    write_sysfs(power_path, level != 0 ? "0" : "1", 1, "write(%s): %s", power_name);
    // A dark string needs only its power switched off; its brightness file keeps the last level.
    if (level == 0) return;
    // The level as decimal text in one 3-byte write, zero bytes after a
    // shorter number.
    char text[4] = {0, 0, 0, 0};
    // The range check above keeps the number to three digits, so it fits with its end mark. Level
    // 60 gives '6', '0' and a zero byte.
    std::snprintf(text, sizeof text, "%d", level);
    write_sysfs(bright_path, text, 3, "write(%s): %s", bright_path);
}
#endif

#if PANEL_RGB565
// The firmware-update picture: 312 x 40 RGB565 pixels, a white panel with a
// dark frame of two pixels, centred on the 800 x 480 screen.
constexpr int FIRMUP_W = 312;
constexpr int FIRMUP_H = 40;
// Centring gives (800 - 312) / 2 = 244 here and (480 - 40) / 2 = 220 for the row.
constexpr int FIRMUP_X = 244;
constexpr int FIRMUP_Y = 220;
constexpr uint16_t FIRMUP_FRAME = 0x0010;
constexpr uint16_t FIRMUP_FILL = 0xFFFF;

uint16_t firmup_pixel(int x, int y) {
    // The frame covers columns 0, 1, 310 and 311 and rows 0, 1, 38 and 39.
    bool frame = x < 2 || y < 2 || x >= FIRMUP_W - 2 || y >= FIRMUP_H - 2;
    return frame ? FIRMUP_FRAME : FIRMUP_FILL;
}
#endif

}  // namespace

// ---- frame memory and pictures ------------------------------------------------------

void* lcd_mem_alloc() {
    // Waits for the power-good line; on the host board a stop request ends
    // the wait (and the start-up).
    while (check_power_off() == 1) {
        if (board_stop_requested()) return nullptr;
        // The supply is looked at once a second, so start-up may go on up to a second after power
        // returns.
        sleep_ms(1000);
    }
    int fd = open_panel_file(FB_DEVICE, O_RDWR);
    if (fd < 0) {
        std::fprintf(stderr, "open(FB_DEVICE) : %s\n", std::strerror(errno));
        return nullptr;
    }
    fb_var_screeninfo var;
    std::memset(&var, 0, sizeof var);
    void* mem = nullptr;
    if (board_fb_ioctl(fd, FBIOGET_VSCREENINFO, &var) < 0) {
        std::fprintf(stderr, "ioctl(FBIOGET_VSCREENINFO): %s\n", std::strerror(errno));
    } else if (board_fb_ioctl(fd, FBIOBLANK, reinterpret_cast<void*>(static_cast<uintptr_t>(FB_BLANK_UNBLANK))) < 0) {
        std::fprintf(stderr, "ioctl(FBIOBLANK): %s\n", std::strerror(errno));
    } else {
        // Making the virtual screen as large as the visible one, with no offset, puts the top left
        // pixel at the first byte of the mapping; the drawing code counts its addresses from
        // there.
        var.xres_virtual = var.xres;
        var.yres_virtual = var.yres;
        var.xoffset = 0;
        var.yoffset = 0;
        if (board_fb_ioctl(fd, FBIOPUT_VSCREENINFO, &var) < 0) {
            std::fprintf(stderr, "ioctl(FBIOPUT_VSCREENINFO): %s\n", std::strerror(errno));
        } else {
            // An 800 x 480 screen with 16 bits per pixel gives 768000 bytes, exactly
            // LCD_FRAME_BYTES of the PANEL_RGB565 build.
            size_t len = static_cast<size_t>(var.xres) * var.yres * (var.bits_per_pixel / 8);
            // The drawing code writes the whole frame memory of the model:
            // a smaller screen cannot be used.
            if (len < LCD_FRAME_BYTES) {
                // No system call failed here, so errno means nothing and EINVAL is reported in its
                // place.
                std::fprintf(stderr, "mmap(): %s\n", std::strerror(EINVAL));
            } else {
                // Maps the size the drawing code uses, even when the screen has more memory. The
                // mapping outlives the descriptor, which is closed below.
                mem = ::mmap(nullptr, LCD_FRAME_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (mem == MAP_FAILED) {
                    std::fprintf(stderr, "mmap(): %s\n", std::strerror(errno));
                    // Callers test for null, while mmap reports failure with MAP_FAILED, so it is
                    // translated.
                    mem = nullptr;
                }
            }
        }
    }
    ::close(fd);
    return mem;
}

void lcd_clear() { lcd_mem_full_white_int(); }

void lcd_mem_full_white_int() {
    void* lcd = lcd_area();
    if (lcd != nullptr) std::memset(lcd, 0xFF, LCD_FRAME_BYTES);
}

void draw_firmup() {
#if PANEL_RGB565
    auto* lcd = static_cast<uint8_t*>(lcd_area());
    if (lcd == nullptr) return;
    constexpr size_t line_bytes = 2 * static_cast<size_t>(model::lcd_width);
    for (int y = 0; y < FIRMUP_H; ++y) {
        // Two bytes per pixel: with lines of 1600 bytes, the picture starts at 220 * 1600 + 2 *
        // 244 = 352488.
        uint8_t* row = lcd + static_cast<size_t>(FIRMUP_Y + y) * line_bytes + 2 * static_cast<size_t>(FIRMUP_X);
        for (int x = 0; x < FIRMUP_W; ++x) put_le16(row + 2 * x, firmup_pixel(x, y));
    }
#else
    lcd_mem_full_white_int();
#endif
}

void draw_booting() {
    void* lcd = lcd_area();
    if (lcd == nullptr) return;
    // If the read stores nothing, the zero stays and the boot picture is shown rather than black.
    uint8_t state = 0;
    image_read(SPLASH_STATE_OFFSET, &state, 1);
    if (state == SPLASH_STATE_BLACK1 || state == SPLASH_STATE_BLACK2) {
        std::memset(lcd, 0, LCD_FRAME_BYTES);
        return;
    }
    // The picture is read into a buffer first, so a failed read leaves the screen as it was
    // instead of half overwritten.
    void* picture = std::malloc(LCD_FRAME_BYTES);
    if (picture == nullptr) {
        put_message("malloc func = [%s] Line = [%d] errno = [%s]", "draw_booting", 315, std::strerror(errno));
        return;
    }
    if (image_read(BOOT_PICTURE_OFFSET, picture, LCD_FRAME_BYTES) != 0)
        put_message("image_read func = [%s] Line = [%d] errno = [%s]", "draw_booting", 310, std::strerror(errno));
    else
        std::memcpy(lcd, picture, LCD_FRAME_BYTES);
    std::free(picture);
}

// ---- half turn ---------------------------------------------------------------------------

void lcd_halfturn_setting(BOOL halfturn_flg, BOOL /*vertical_flg*/) {
    if (halfturn_gpio_fd < 0) {
        halfturn_gpio_fd = board_gpio_open(O_WRONLY);
        if (halfturn_gpio_fd < 0) {
            put_message("open  func = [%s] Line = [%d] errno = [%s]", "lcd_halfturn_setting", 228,
                        std::strerror(errno));
            return;
        }
    }
    uint32_t on = halfturn_flg ? 1 : 0;
#if PANEL_RGB565
    // On this board the two lines carry opposite values: a half turn sets A to 1 and B to 0, the
    // normal picture A to 0 and B to 1.
    uint32_t second = on ^ 1u;
#else
    uint32_t second = on;
#endif
    const struct {
        GPIO_PARAM param;
        int line;
    } steps[] = {{{HALFTURN_GPIO_A, on}, 241}, {{HALFTURN_GPIO_B, second}, 261}};
    // Each step is copied because the table is const and the request takes a pointer to a
    // changeable parameter.
    for (auto step : steps) {
        if (board_gpio_ioctl(halfturn_gpio_fd, GPIO_SET, &step.param) != 0) {
            put_message("ioctl  func = [%s] Line = [%d] errno = [%s]", "lcd_halfturn_setting", step.line,
                        std::strerror(errno));
            // A failed line ends the call here, before the new direction is saved or passed on to
            // the touch side.
            board_gpio_close(halfturn_gpio_fd);
            halfturn_gpio_fd = -1;
            return;
        }
    }
    save_halfturn(halfturn_flg);
    board_touch_note_halfturn(halfturn_flg != 0);
}

STATUS save_halfturn(BOOL halfturn_flg) {
    // Both bits of the field are set or cleared together: 0x300 for a half turn, 0 for none.
    return update_lcd_setting(LCD_SETTING_HALFTURN_MASK, halfturn_flg ? LCD_SETTING_HALFTURN_MASK : 0);
}

// ---- backlight switching ----------------------------------------------------------------

STATUS set_backlight(uchar flag) {
    if (flag) {
        backlight_on();
        // Records the state asked for, as the switching functions return no result.
        machine_info.backlight_on = 1;
    } else {
        backlight_off();
        machine_info.backlight_on = 0;
    }
    return 0;
}

void backlight_on() {
    if (!write_sysfs(BLANK_FILE, "0", 1, "write(): %s", nullptr)) return;
#if !PANEL_RGB565
    // Reached only when the blank file could be opened; otherwise the request raised by
    // recover_power stays up.
    __atomic_store_n(&need_lcd_on, 0, __ATOMIC_RELAXED);
#endif
}

void backlight_off() { write_sysfs(BLANK_FILE, "1", 1, "write(): %s", nullptr); }

STATUS init_backlight() { return 0; }

#if !PANEL_RGB565
// Keeps the same machine_info flag as set_backlight, but leaves the blank file alone, so the
// picture is not blanked with the lamp.
STATUS set_backlight_only(uchar flag) {
    if (flag) {
        backlight_on_only();
        machine_info.backlight_on = 1;
    } else {
        backlight_off_only();
        machine_info.backlight_on = 0;
    }
    return 0;
}

void backlight_on_only() {
    fb_value_request(FBIO_MX2FB_BACKLIGHT_ON_OFF_ONLY, 1, "FBIO_MX2FB_BACKLIGHT_ON_OFF_ONLY");
}

void backlight_off_only() {
    fb_value_request(FBIO_MX2FB_BACKLIGHT_ON_OFF_ONLY, 0, "FBIO_MX2FB_BACKLIGHT_ON_OFF_ONLY");
}
#endif

// ---- brightness ----------------------------------------------------------------------------

#if PANEL_RGB565
int set_brightness(int level) {
    // A level out of range is refused here, not clamped, and the stored level stays; the result is
    // 0 either way.
    if (level < 0 || level > BRIGHTNESS_MAX) {
        put_message("Invalid brightness(%d)", level);
        return 0;
    }
    machine_info_brightness = static_cast<uchar>(level);
    char text[3] = {0, 0, 0};
    std::snprintf(text, sizeof text, "%d", level);
    int fd = open_panel_file(RED_BRIGHTNESS, O_RDWR);
    if (fd < 0) {
        put_message("open(%s): %s", RED_BRIGHTNESS, std::strerror(errno));
    } else {
        // Two bytes are written whatever the number, so level 7 goes out as '7' and a zero byte.
        if (::write(fd, text, 2) != 2) put_message("write(): %s", std::strerror(errno));
        ::close(fd);
    }
    // The second device, where the board has it.
    fd = open_panel_file(WHITE_BRIGHTNESS, O_RDWR);
    if (fd >= 0) {
        if (::write(fd, text, 2) != 2) put_message("write(): %s", std::strerror(errno));
        ::close(fd);
    }
    return 0;
}
#else
void set_backlight_bright_white(int level) { set_led_string(level, WHITE_POWER, WHITE_BRIGHTNESS, "bl_power2", 'W'); }

void set_backlight_bright_red(int level) { set_led_string(level, RED_POWER, RED_BRIGHTNESS, "bl_power1", 'R'); }

// Looks the level up in the row of the current colour and sends both strings their values. The
// table must be filled beforehand: it starts as zeros, and a zero switches a string off.
int set_brightness(int level) {
    // A level outside the table is clamped to it.
    int index = std::clamp(level, 0, BRIGHTNESS_LEVELS - 1);
    // The level is remembered even when colour 0 keeps both strings dark, so choosing a colour and
    // calling again with this level restores the light.
    machine_info_brightness = static_cast<uchar>(index);
    uchar white = 0, red = 0;
    if (machine_info_backlightcolor != 0) {
        // Colours count from 1 and rows from 0; a colour above 3 uses the last row, with both
        // strings lit.
        const BACKLIGHT_LED_BRIGHTNESS& row =
            machine_info_backlight_led_brightness[std::min<int>(machine_info_backlightcolor, BACKLIGHT_COLORS) - 1];
        white = row.led_white[index];
        red = row.led_red[index];
    }
    machine_info_white_brightness = white;
    machine_info_red_brightness = red;
    set_backlight_bright_white(white);
    set_backlight_bright_red(red);
    return 0;
}

// Fills row 0 for white alone, row 1 for red alone and row 2 from the fixed values. A larger
// setting gives lower LED values, and the 500 rounds to the nearest whole number. With white 230
// and step 34, level 0 gives 255 - 193 = 62 and level 14 gives 255 - 84 = 171. Even a setting of
// 255 subtracts no more than 214, so the results fit a uchar.
STATUS make_brightnesstable(uchar white_val, uchar red_val) {
    const int w = white_val, r = red_val;
    for (int i = 0; i < BRIGHTNESS_LEVELS; ++i) {
        machine_info_backlight_led_brightness[0].led_white[i] =
            static_cast<uchar>(255 - ((w * 840 - w * white_step * i + 500) / 1000));
        machine_info_backlight_led_brightness[0].led_red[i] = 0;
        machine_info_backlight_led_brightness[1].led_white[i] = 0;
        machine_info_backlight_led_brightness[1].led_red[i] =
            static_cast<uchar>(255 - ((r * 560 - r * red_step * i + 500) / 1000));
        machine_info_backlight_led_brightness[2].led_white[i] = both_white[i];
        machine_info_backlight_led_brightness[2].led_red[i] = both_red[i];
    }
    return 0;
}
#endif

STATUS save_brightness(int level) {
    // The mask keeps the level out of the half-turn bits; just its low eight bits are stored.
    return update_lcd_setting(LCD_SETTING_BRIGHT_MASK, static_cast<uint32_t>(level) & LCD_SETTING_BRIGHT_MASK);
}

// ---- LCD controller values and start-up -----------------------------------------------------

void init_lcdc() {
    init_lcdcdrv();
    set_default_lcdc();
}

// Only the contrast is sent on here. The brightness is a working value, and the strings get their
// level later, in backlight_on_booting.
void set_default_lcdc() {
    cont_val = DEFAULT_CONTRAST;
    set_contrast(cont_val);
    bright_val = BRIGHTNESS_MAX;
}

// Needs machine_config loaded first; takes contrast and level from it into the working values and
// sends them on. set_config_lcdc_param copies the other way.
void apply_lcdc() {
    cont_val = machine_config.lcd_config.contrast;
    set_contrast(cont_val);
    bright_val = machine_config.lcd_config.bright;
    set_brightness(bright_val);
}

// Changes machine_config in memory only; writing it to storage is left to the caller.
void set_config_lcdc_param() {
    machine_config.lcd_config.bright = bright_val;
    machine_config.lcd_config.contrast = cont_val;
    machine_config.lcd_config.vcom = vcom_val;
}

// The user's settings win over the shipment settings, and the built-in defaults serve when neither
// exists. Whichever is used, the resulting level is saved, and the panel is lit only after the
// level has been set.
STATUS backlight_on_booting() {
    init_usersetlcd_data();
    init_shipment_data();
    if (is_exist_usersetlcd_data()) {
        load_lcd_file(0);
        apply_lcdc();
    } else if (is_exist_shipment_data()) {
        load_lcd_file(1);
        apply_lcdc();
    } else {
#if !PANEL_RGB565
        // Must come before set_brightness, which reads its LED values from this table.
        make_brightnesstable(DEFAULT_LED_VALUE, DEFAULT_LED_VALUE);
#endif
        set_brightness(BRIGHTNESS_MAX);
        user_area_brightness = BRIGHTNESS_MAX;
    }
    save_brightness(machine_info_brightness);
    init_backlight();
    init_machine_config();
#if !PANEL_RGB565
    // Start-up begins with colour 1, white alone, without blinking. The level is then sent again,
    // because the earlier call used whatever colour was set at that time.
    machine_info_backlightcolor = 1;
    machine_info_backlightblink = 0;
    set_brightness(machine_info_brightness);
#endif
    // The panel stays unlit if the driver has cleared power_on in the meantime.
    if (is_power_on()) set_backlight(1);
    return 0;
}
