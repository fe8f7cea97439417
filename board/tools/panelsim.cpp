// panelsim: sets the inputs of the host board's device stand-ins while the
// panel runs (or before it starts) and shows their state.
//
//   panelsim --root DIR [--model M] power good|fail
//   panelsim --root DIR [--model M] dip N on|off      switch N (1-4; QV350 1-2)
//   panelsim --root DIR [--model M] dip-value V       all switches from the value,
//                                                  switch 1 its highest bit
//   panelsim --root DIR gpio LINE 0|1                 any GPIO line's level
//   panelsim --root DIR [--model M] touch X Y [MS]    press the LCD point (X, Y)
//   panelsim --root DIR release                       end the press
//   panelsim --root DIR [--model M] show
//   panelsim --root DIR rtc set YYYY-MM-DD HH:MM:SS [hold]   the RTC runs on
//                                                  from there (or stands still)
//   panelsim --root DIR rtc battery down|good      a run-down battery loses
//                                                  the time until it is set
//   panelsim --root DIR rtc show
//   panelsim --root DIR card insert|remove         put the SD card in (a slot
//                                                  is made when the root has
//                                                  none) or pull it out
//   panelsim --root DIR card readonly on|off       its write-protect tab (at
//                                                  the next mount)
//   panelsim --root DIR card free BYTES|off        the free space it reports
//                                                  (off: the folder's own)
//   panelsim --root DIR card show
//
// A touch is given in LCD coordinates (0, 0 the top-left pixel of the
// picture) and turned into the raw reading that the panel's active
// calibration converts back to that point. With MS the press ends by
// itself after that many milliseconds, but not before the panel has read
// it often enough to take it (on a busy machine its sampling may run
// late); else it lasts until "release".
//
// The model defaults to the one mkroot recorded in the root.
#include "board/board_adc.h"
#include "board/board_backlight.h"
#include "board/board_buzzer.h"
#include "board/board_card.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_path.h"
#include "board/board_rtc.h"
#include "board/tools/tool_common.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* usage_text =
    "usage: panelsim --root DIR [--model M] power good|fail\n"
    "       panelsim --root DIR [--model M] dip N on|off\n"
    "       panelsim --root DIR [--model M] dip-value V    (switch 1 the highest bit of V)\n"
    "       panelsim --root DIR gpio LINE 0|1\n"
    "       panelsim --root DIR [--model M] touch X Y [MS]\n"
    "       panelsim --root DIR release\n"
    "       panelsim --root DIR [--model M] show\n"
    "       panelsim --root DIR rtc set YYYY-MM-DD HH:MM:SS [hold]\n"
    "       panelsim --root DIR rtc battery down|good\n"
    "       panelsim --root DIR rtc show\n"
    "       panelsim --root DIR card insert|remove\n"
    "       panelsim --root DIR card readonly on|off\n"
    "       panelsim --root DIR card free BYTES|off\n"
    "       panelsim --root DIR card show\n";

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

// A whole decimal number in [0, limit); -1 otherwise.
long parse_number(const std::string& text, long limit) {
    if (text.empty() || text.size() > 9) return -1;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < 0 || v >= limit) return -1;
    return v;
}

int failed(const char* what) {
    std::fprintf(stderr, "panelsim: cannot %s (is %s a root made by mkroot?)\n", what, board_path("/dev/gpio").c_str());
    return 1;
}

int show(const BOARD_MODEL& m) {
    int power = 0;
    unsigned dip = 0;
    if (!board_gpio_get_line(m.power_good_line, &power) || !board_dip_get_value(m, &dip)) return failed("read the GPIO state");
    std::printf("model %s\npower %s (line %u)\ndip value %u:", m.name, power ? "good" : "fail", m.power_good_line, dip);
    for (int n = 1; n <= m.dip_count; ++n) {
        int level = 1;
        board_gpio_get_line(m.dip_lines[n - 1], &level);
        std::printf(" sw%d %s", n, level ? "off" : "on");
    }
    std::printf("\noutputs:");
    for (unsigned line = 0; line < BOARD_GPIO_LINES; ++line) {
        uint8_t state = 0;
        if (board_gpio_get_state(line, &state) && (state & BOARD_GPIO_OUTPUT))
            std::printf(" %u=%d", line, state & BOARD_GPIO_LEVEL);
    }
    std::printf("\n");

    uint16_t tx = 0, ty = 0;
    BOARD_TOUCH_CAL cal{};
    if (board_touch_get(&tx, &ty) && board_touch_get_calibration(&cal)) {
        if (tx != 0 && ty != 0)
            std::printf("touch pressed, raw (%u, %u)\n", tx, ty);
        else
            std::printf("touch released\n");
        std::printf("calibration %s: top (%d, %d), bottom (%d, %d)%s\n", cal.noted ? "of the panel" : "default",
                    cal.top_x, cal.top_y, cal.bottom_x, cal.bottom_y, cal.halfturn ? ", picture turned" : "");
    }
    BOARD_FB_STATE fb{};
    if (board_fb_get_state(&fb))
        std::printf("frame buffer %ux%u (virtual %ux%u) %u bpp, %s, lamp %s, data polarity %s, power fails seen %u\n",
                    fb.xres, fb.yres, fb.xres_virtual, fb.yres_virtual, fb.bits_per_pixel,
                    fb.blank ? "blanked" : "unblanked", fb.lamp ? "on" : "off", fb.data_pol ? "inverted" : "normal",
                    fb.count[BOARD_FB_POWER_FAILS]);
    const std::pair<const char*, std::string_view> files[] = {{"blank", BOARD_FB_BLANK},
                                                              {"white bl_power", BOARD_BL_WHITE_POWER},
                                                              {"white brightness", BOARD_BL_WHITE_BRIGHTNESS},
                                                              {"red bl_power", BOARD_BL_RED_POWER},
                                                              {"red brightness", BOARD_BL_RED_BRIGHTNESS}};
    for (const auto& f : files) {
        int v = 0;
        if (board_sysfs_read_number(f.second, &v)) std::printf("%s %d\n", f.first, v);
    }
    std::vector<BOARD_BUZZER_ENTRY> log;
    if (board_buzzer_read_log(&log)) {
        std::printf("buzzer: %zu requests", log.size());
        size_t first = log.size() > 5 ? log.size() - 5 : 0;
        for (size_t i = first; i < log.size(); ++i) {
            const BOARD_BUZZER_ENTRY& e = log[i];
            if (e.request == BUZZER_START)
                std::printf("; start %d/%d x%d", e.a, e.b, e.c);
            else if (e.request == BUZZER_STOP)
                std::printf("; stop");
            else
                std::printf("; tone %d", e.a);
        }
        std::printf("\n");
    }
    return 0;
}

// "YYYY-MM-DD" and "HH:MM:SS" into a broken-down time; false when either
// is malformed (the RTC stand-in checks the ranges).
bool parse_time(const std::string& date, const std::string& time, struct tm* tm) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    if (std::sscanf(date.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) != 3) return false;
    if (std::sscanf(time.c_str(), "%2d:%2d:%2d%c", &h, &mi, &s, &tail) != 3) return false;
    *tm = {};
    tm->tm_year = y - 1900;
    tm->tm_mon = mo - 1;
    tm->tm_mday = d;
    tm->tm_hour = h;
    tm->tm_min = mi;
    tm->tm_sec = s;
    return true;
}

int rtc_command(const std::vector<std::string>& words) {
    if (words.size() >= 4 && words.size() <= 5 && words[1] == "set") {
        struct tm tm {};
        bool hold = words.size() == 5;
        if (!parse_time(words[2], words[3], &tm) || (hold && words[4] != "hold")) return usage();
        bool down = false;
        if (board_rtc_get_battery_down(&down)) {
            if (board_rtc_set(tm, hold)) return 0;
            std::fprintf(stderr, "panelsim: the RTC cannot hold %s %s\n", words[2].c_str(), words[3].c_str());
            return 1;
        }
    } else if (words.size() == 3 && words[1] == "battery" && (words[2] == "down" || words[2] == "good")) {
        if (board_rtc_set_battery_down(words[2] == "down")) return 0;
    } else if (words.size() == 2 && words[1] == "show") {
        struct tm tm {};
        bool down = false;
        if (board_rtc_get_battery_down(&down)) {
            if (down) {
                std::printf("rtc battery down, time lost\n");
                return 0;
            }
            if (board_rtc_get(&tm)) {
                std::printf("rtc %04d-%02d-%02d %02d:%02d:%02d\n", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                            tm.tm_hour, tm.tm_min, tm.tm_sec);
                return 0;
            }
        }
    } else {
        return usage();
    }
    std::fprintf(stderr, "panelsim: cannot use the RTC (is %s a root made by mkroot?)\n", board_path("/dev/rtc0").c_str());
    return 1;
}

int card_command(const std::vector<std::string>& words) {
    const std::string verb = words.size() >= 2 ? words[1] : "";
    if (verb == "insert" && words.size() == 2) {
        BOARD_CARD_STATE s{};
        if (!board_card_get(&s)) return board_card_create(false) ? 0 : failed("make the card slot");
        return board_card_insert() ? 0 : failed("insert the card");
    }
    BOARD_CARD_STATE s{};
    if (!board_card_get(&s)) {
        std::fprintf(stderr, "panelsim: the root has no card slot (panelsim card insert makes one)\n");
        return 1;
    }
    if (verb == "remove" && words.size() == 2) return board_card_remove() ? 0 : failed("remove the card");
    if (verb == "readonly" && words.size() == 3 && (words[2] == "on" || words[2] == "off"))
        return board_card_set_readonly(words[2] == "on") ? 0 : failed("set the write protection");
    if (verb == "free" && words.size() == 3) {
        if (words[2] == "off") return board_card_set_free(false, 0) ? 0 : failed("set the free space");
        const std::string& t = words[2];
        if (t.empty() || t.size() > 19 || t.find_first_not_of("0123456789") != std::string::npos) return usage();
        return board_card_set_free(true, std::strtoull(t.c_str(), nullptr, 10)) ? 0 : failed("set the free space");
    }
    if (verb == "show" && words.size() == 2) {
        std::printf("card %s, %s, %s", s.present ? "present" : "absent", s.readonly ? "write-protected" : "writable",
                    s.mounted == 0 ? "not mounted" : s.mounted == 1 ? "mounted" : "mounted read-only");
        if (s.free_set) std::printf(", free %llu bytes", static_cast<unsigned long long>(s.free_bytes));
        std::printf(", removed %u times\n", s.removals);
        return 0;
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv) {
    if (print_help(argc, argv, usage_text)) return 0;
    std::string root, model_name;
    std::vector<std::string> words;
    for (int i = 1; i < argc;) {
        bool missing = false;
        if (take_option(argc, argv, &i, "--root", &root, &missing) ||
            take_option(argc, argv, &i, "--model", &model_name, &missing)) {
            if (missing) return usage();
            continue;
        }
        words.emplace_back(argv[i++]);
    }
    if (root.empty() || words.empty()) return usage();
    if (!is_root_folder("panelsim", root)) return 2;
    set_board_root(root);
    const std::string& cmd = words[0];

    if (cmd == "gpio") {
        long line = words.size() == 3 ? parse_number(words[1], BOARD_GPIO_LINES) : -1;
        long level = words.size() == 3 ? parse_number(words[2], 2) : -1;
        if (line < 0 || level < 0) return usage();
        return board_gpio_set_line(static_cast<unsigned>(line), static_cast<int>(level)) ? 0 : failed("set the line");
    }

    if (cmd == "rtc") return rtc_command(words);
    if (cmd == "card") return card_command(words);
    if (cmd == "release" && words.size() == 1)
        return board_touch_release() ? 0 : failed("release the touch");

    const BOARD_MODEL* m = choose_model("panelsim", model_name, root);
    if (m == nullptr) return 2;
    if (cmd == "show" && words.size() == 1) return show(*m);
    if (cmd == "power" && words.size() == 2 && (words[1] == "good" || words[1] == "fail"))
        return board_power_set_good(*m, words[1] == "good") ? 0 : failed("set the power-good line");
    if (cmd == "dip" && words.size() == 3 && (words[2] == "on" || words[2] == "off")) {
        long n = parse_number(words[1], m->dip_count + 1);
        if (n < 1) return usage();
        return board_dip_set_switch(*m, static_cast<int>(n), words[2] == "on") ? 0 : failed("set the switch");
    }
    if (cmd == "touch" && (words.size() == 3 || words.size() == 4)) {
        long x = parse_number(words[1], m->lcd_width);
        long y = parse_number(words[2], m->lcd_height);
        long ms = words.size() == 4 ? parse_number(words[3], 3600000) : 0;
        if (x < 0 || y < 0 || ms < 0) return usage();
        if (!board_touch_press_lcd(*m, static_cast<int>(x), static_cast<int>(y), static_cast<uint32_t>(ms))) {
            std::fprintf(stderr, "panelsim: cannot press (%ld, %ld): no touch device in the root, or the panel's "
                         "calibration does not reach that point\n", x, y);
            return 1;
        }
        return 0;
    }
    if (cmd == "dip-value" && words.size() == 2) {
        long v = parse_number(words[1], 1L << m->dip_count);
        if (v < 0) return usage();
        return board_dip_set_value(*m, static_cast<unsigned>(v)) ? 0 : failed("set the switches");
    }
    return usage();
}
