// The buzzer.
#include "kernel/buzzer.h"

#include "board/board_buzzer.h"
#include "kernel/message.h"
#include "kernel/model.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

// Plays the panel's sounds by turning a sound kind into an on/off pattern and handing it to the
// buzzer device opened by buzzer_init, which must run first. The beep operations go through
// sound(), which records the kind here before starting it. That record lets a continuous tone hold
// off clicks and double beeps, and lets it resume after a power-down.
volatile uchar buzzer_on_msec = 0;

namespace {

int buzzer_fd = -1;

// The tone setting sent once at start-up.
constexpr int32_t BUZZER_TONE_SETTING = 2048;

// Source lines the diagnostics name (they differ on QV350).
#if PANEL_RGB565
constexpr int LINE_OPEN = 85, LINE_TONE = 92, LINE_START = 148, LINE_STOP = 156;
#else
constexpr int LINE_OPEN = 89, LINE_TONE = 96, LINE_START = 152, LINE_STOP = 160;
#endif

// Kinds without a case are taken as a length in ms: 50 gives {50, 0, 1}, one 50 ms tone. The named
// values are therefore not free as lengths: beep_msec(224) plays the double beep and
// beep_msec(255) the continuous tone.
buzzer_param pattern_of(uchar kind) {
    switch (kind) {
    case BEEP_KIND_CLICK:
        return {96, 0, 1};
    case BEEP_KIND_DOUBLE:
        return {48, 48, 2};
    case BEEP_KIND_TRIPLE:
        return {32, 32, 3};
    case BEEP_KIND_CONTINUOUS:
        return {-1, 0, 1};
    default:
        return {kind, 0, 1};
    }
}

// The kind is recorded even when the device call fails, as the result of buzzer_set is dropped.
void sound(uchar kind) {
    buzzer_on_msec = kind;
    buzzer_set(kind);
}

}  // namespace

STATUS init_buzzer() {
    buzzer_init();
    return 0;
}

STATUS buzzer_init() {
    buzzer_fd = board_buzzer_open(O_RDWR);
    if (buzzer_fd < 0) {
        put_message("open  func = [%s] Line = [%d] errno = [%s]", "buzzer_init", LINE_OPEN, std::strerror(errno));
        return -1;
    }
    int32_t tone = BUZZER_TONE_SETTING;
    if (board_buzzer_ioctl(buzzer_fd, BUZZER_TONE, &tone) < 0) {
        put_message("ioctl  func = [%s] Line = [%d] errno = [%s]", "buzzer_init", LINE_TONE, std::strerror(errno));
        return -1;
    }
    return 0;
}

STATUS buzzer_set(uchar buzzer_kind) {
    if (buzzer_kind == BEEP_KIND_OFF) {
        if (board_buzzer_ioctl(buzzer_fd, BUZZER_STOP, nullptr) < 0) {
            put_message("ioctl  func = [%s] Line = [%d] errno = [%s]", "buzzer_set", LINE_STOP, std::strerror(errno));
            return -1;
        }
        return 0;
    }
    buzzer_param param = pattern_of(buzzer_kind);
    if (board_buzzer_ioctl(buzzer_fd, BUZZER_START, &param) < 0) {
        put_message("ioctl  func = [%s] Line = [%d] errno = [%s]", "buzzer_set", LINE_START, std::strerror(errno));
        return -1;
    }
    return 0;
}

void beep_x1() {
    if (!is_conti_beep_on()) sound(BEEP_KIND_CLICK);
}

void beep_x2() {
    if (!is_conti_beep_on()) sound(BEEP_KIND_DOUBLE);
}

void beep_x3() { sound(BEEP_KIND_TRIPLE); }

void beep_on() { sound(BEEP_KIND_CONTINUOUS); }

void beep_off() { sound(BEEP_KIND_OFF); }

void beep_msec(uchar msec) { sound(msec); }

// Calls buzzer_set directly, not sound(), so buzzer_on_msec keeps its value and
// beep_power_recovery can tell that a continuous tone was running.
void beep_power_down() { buzzer_set(BEEP_KIND_OFF); }

void beep_power_recovery() {
    if (buzzer_on_msec == BEEP_KIND_CONTINUOUS) buzzer_set(BEEP_KIND_CONTINUOUS);
}

void wait_beep_off() {
    if (is_conti_beep_on()) return;
    // An empty spin the compiler must keep.
    for (int i = 0; i < 2000; ++i) asm volatile("" ::: "memory");
}

BOOL is_beep_on() { return buzzer_on_msec != 0 ? 1 : 0; }

BOOL is_conti_beep_on() { return buzzer_on_msec == BEEP_KIND_CONTINUOUS ? 1 : 0; }
