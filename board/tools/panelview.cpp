// panelview: the host board's LCD in a window, with the mouse as the
// finger on its touch panel.
//
//   panelview --root DIR [--model M] [--scale N] [--snapshot OUT.png]
//
// The window shows the frame memory as fbdump decodes it, turned, dimmed
// or dark as the LCD shows it (board/tools/panel_view.h). It is drawn again
// only when the frame memory, the blank state, the backlight or the turn
// changed: the stand-ins are files, looked at every POLL_MS.
//
// The left button is the finger: pressing, holding, dragging and releasing
// it press and release the touch stand-in through the panel's calibration,
// the same call panelsim's touch and release make. The key P toggles the
// power-good input (panelsim power). The title shows the model, the root
// and the power state, and flashes while the panel starts its buzzer.
//
// With --snapshot the window is drawn once, what it shows is read back and
// written as a PNG picture, and panelview ends.
#include "board/board_adc.h"
#include "board/board_buzzer.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_path.h"
#include "board/tools/panel_view.h"
#include "board/tools/tool_common.h"
#include "board/tools/tool_png.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* usage_text =
    "usage: panelview --root DIR [--model M] [--scale N] [--snapshot OUT.png]\n"
    "  left mouse button: the finger on the touch panel; P: power good/fail;\n"
    "  closing the window ends panelview\n";

// How often the stand-in files are looked at: quick enough for a finger's
// eye, rare enough that an idle view costs next to nothing.
constexpr Uint32 POLL_MS = 100;
// How long the title shows a buzzer start.
constexpr Uint32 BEEP_FLASH_MS = 400;
constexpr int SCALE_MAX = 8;

int usage() {
    std::fputs(usage_text, stderr);
    return 2;
}

struct VIEW {
    const BOARD_MODEL* model = nullptr;
    std::string root;
    int scale = 1;
    const uint8_t* fb = nullptr;   // the frame memory, as the panel writes it
    std::vector<uint8_t> shown_fb;  // the copy the picture was made from
    VIEW_STATE state{};
    std::vector<uint8_t> rgb;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool power_good = true;
    off_t buzzer_bytes = 0;
    Uint32 beep_until = 0;
    bool beeping = false;
    std::string title;
    bool held = false;
    int held_x = -1, held_y = -1;
};

int width_of(const VIEW& v) { return v.model->lcd_width * v.scale; }
int height_of(const VIEW& v) { return v.model->lcd_height * v.scale; }

bool draw(VIEW& v) {
    make_view_picture(*v.model, v.shown_fb.data(), v.state, v.scale, &v.rgb);
    if (SDL_UpdateTexture(v.texture, nullptr, v.rgb.data(), 3 * width_of(v)) != 0) return false;
    if (SDL_RenderCopy(v.renderer, v.texture, nullptr, nullptr) != 0) return false;
    SDL_RenderPresent(v.renderer);
    return true;
}

void set_title(VIEW& v) {
    std::string t = std::string(v.beeping ? "(( beep )) " : "") + v.model->name + " - " + v.root + " - power " +
                    (v.power_good ? "good" : "FAIL");
    if (t == v.title) return;
    v.title = t;
    SDL_SetWindowTitle(v.window, t.c_str());
}

off_t buzzer_size() {
    struct stat st {};
    return ::stat(board_path("/dev/buzzer").c_str(), &st) == 0 ? st.st_size : 0;
}

// Whether the buzzer log grew by a start request since the last look.
bool buzzer_started(VIEW& v) {
    const off_t size = buzzer_size();
    if (size == v.buzzer_bytes) return false;
    const size_t seen = size > v.buzzer_bytes ? static_cast<size_t>(v.buzzer_bytes) / BOARD_BUZZER_RECORD : 0;
    v.buzzer_bytes = size;
    std::vector<BOARD_BUZZER_ENTRY> log;
    if (!board_buzzer_read_log(&log)) return false;
    for (size_t i = seen; i < log.size(); ++i)
        if (log[i].request == BUZZER_START) return true;
    return false;
}

// One look at the stand-ins: draws again when what the LCD shows changed,
// and keeps the title current.
void look(VIEW& v) {
    bool changed = false;
    const size_t bytes = board_fb_bytes(*v.model);
    if (std::memcmp(v.fb, v.shown_fb.data(), bytes) != 0) {
        std::memcpy(v.shown_fb.data(), v.fb, bytes);
        changed = true;
    }
    VIEW_STATE s{};
    if (read_view_state(*v.model, &s) && !(s == v.state)) {
        v.state = s;
        changed = true;
    }
    if (changed) draw(v);
    int level = 1;
    if (board_gpio_get_line(v.model->power_good_line, &level)) v.power_good = level != 0;
    const Uint32 now = SDL_GetTicks();
    if (buzzer_started(v)) v.beep_until = now + BEEP_FLASH_MS;
    v.beeping = static_cast<Sint32>(v.beep_until - now) > 0;
    set_title(v);
}

void press_at(VIEW& v, int wx, int wy) {
    int x = 0, y = 0;
    window_to_lcd(*v.model, v.state, v.scale, wx, wy, &x, &y);
    if (x == v.held_x && y == v.held_y) return;
    const bool first = v.held_x < 0;
    v.held_x = x;
    v.held_y = y;
    if (!board_touch_press_lcd(*v.model, x, y, 0) && first)
        std::fprintf(stderr, "panelview: cannot press (%d, %d): no touch device in the root, or the panel's "
                     "calibration does not reach that point\n", x, y);
}

void release(VIEW& v) {
    if (!v.held) return;
    v.held = false;
    v.held_x = v.held_y = -1;
    board_touch_release();
}

void toggle_power(VIEW& v) {
    int level = 1;
    if (!board_gpio_get_line(v.model->power_good_line, &level) || !board_power_set_good(*v.model, level == 0)) {
        std::fprintf(stderr, "panelview: cannot set the power-good line\n");
        return;
    }
    v.power_good = level == 0;
    set_title(v);
}

// Handles one event; false when the window is to close.
bool handle(VIEW& v, const SDL_Event& ev) {
    switch (ev.type) {
    case SDL_QUIT:
        return false;
    case SDL_MOUSEBUTTONDOWN:
        if (ev.button.button == SDL_BUTTON_LEFT) {
            v.held = true;
            press_at(v, ev.button.x, ev.button.y);
        }
        break;
    case SDL_MOUSEMOTION:
        if (v.held) press_at(v, ev.motion.x, ev.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (ev.button.button == SDL_BUTTON_LEFT) release(v);
        break;
    case SDL_KEYDOWN:
        if (ev.key.keysym.sym == SDLK_p && ev.key.repeat == 0) toggle_power(v);
        break;
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) draw(v);
        break;
    default:
        break;
    }
    return true;
}

int snapshot(VIEW& v, const std::string& out) {
    std::vector<uint8_t> shown(3 * static_cast<size_t>(width_of(v)) * static_cast<size_t>(height_of(v)));
    if (SDL_RenderReadPixels(v.renderer, nullptr, SDL_PIXELFORMAT_RGB24, shown.data(), 3 * width_of(v)) != 0) {
        std::fprintf(stderr, "panelview: cannot read the window back: %s\n", SDL_GetError());
        return 1;
    }
    if (!write_png_file(out, width_of(v), height_of(v), shown)) {
        std::fprintf(stderr, "panelview: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

int run(VIEW& v, const std::string& snapshot_file) {
    // Shown only once it has its title and picture.
    v.window = SDL_CreateWindow("panelview", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width_of(v),
                                height_of(v), SDL_WINDOW_HIDDEN);
    if (v.window != nullptr) v.renderer = SDL_CreateRenderer(v.window, -1, SDL_RENDERER_SOFTWARE);
    if (v.renderer != nullptr)
        v.texture = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width_of(v),
                                      height_of(v));
    if (v.texture == nullptr) {
        std::fprintf(stderr, "panelview: cannot open the window: %s\n", SDL_GetError());
        return 1;
    }
    v.buzzer_bytes = buzzer_size();
    look(v);
    if (!draw(v)) {
        std::fprintf(stderr, "panelview: cannot draw: %s\n", SDL_GetError());
        return 1;
    }
    if (!snapshot_file.empty()) return snapshot(v, snapshot_file);
    SDL_ShowWindow(v.window);

    Uint32 next = SDL_GetTicks() + POLL_MS;
    for (;;) {
        const Uint32 now = SDL_GetTicks();
        const Sint32 wait = static_cast<Sint32>(next - now);
        SDL_Event ev;
        if (wait > 0 && SDL_WaitEventTimeout(&ev, wait) != 0) {
            if (!handle(v, ev)) break;
            while (SDL_PollEvent(&ev) != 0)
                if (!handle(v, ev)) goto closed;
            continue;
        }
        look(v);
        next = SDL_GetTicks() + POLL_MS;
    }
closed:
    release(v);
    return 0;
}

}  // namespace

static int run_panelview(int argc, char** argv) {
    if (print_help(argc, argv, usage_text)) return 0;
    std::string root, model_name, scale_text, snapshot_file;
    for (int i = 1; i < argc;) {
        bool missing = false;
        if (take_option(argc, argv, &i, "--root", &root, &missing) ||
            take_option(argc, argv, &i, "--model", &model_name, &missing) ||
            take_option(argc, argv, &i, "--scale", &scale_text, &missing) ||
            take_option(argc, argv, &i, "--snapshot", &snapshot_file, &missing)) {
            if (missing) return usage();
            continue;
        }
        return usage();
    }
    if (root.empty()) return usage();
    if (!is_root_folder("panelview", root)) return 2;
    VIEW v;
    v.model = choose_model("panelview", model_name, root);
    if (v.model == nullptr) return 2;
    v.root = root;
    v.scale = default_view_scale(*v.model);
    if (!scale_text.empty()) {
        char* end = nullptr;
        long s = std::strtol(scale_text.c_str(), &end, 10);
        if (*end != '\0' || s < 1 || s > SCALE_MAX) {
            std::fprintf(stderr, "panelview: --scale takes 1 to %d\n", SCALE_MAX);
            return 2;
        }
        v.scale = static_cast<int>(s);
    }
    set_board_root(root);
    const size_t bytes = board_fb_bytes(*v.model);
    void* fb = board_fb_map(bytes);
    if (fb == nullptr || !read_view_state(*v.model, &v.state)) {
        std::fprintf(stderr, "panelview: no %s frame memory at %s (is %s a root made by mkroot?)\n", v.model->name,
                     board_path("/dev/fb0").c_str(), root.c_str());
        return 1;
    }
    v.fb = static_cast<const uint8_t*>(fb);
    v.shown_fb.assign(v.fb, v.fb + bytes);

    // A viewer should not keep the PC's screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A finger on the glass is a touch even when it also brings the window
    // to the front.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Only a desktop's display: SDL's console and off-screen drivers would
    // run a window nobody sees.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    const char* driver = SDL_Init(SDL_INIT_VIDEO) == 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver == nullptr || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        std::fprintf(stderr, "panelview: no display (X11 or Wayland) to open the window on\n");
        SDL_Quit();
        board_fb_unmap(fb, bytes);
        return 1;
    }
    int status = run(v, snapshot_file);
    if (v.texture != nullptr) SDL_DestroyTexture(v.texture);
    if (v.renderer != nullptr) SDL_DestroyRenderer(v.renderer);
    if (v.window != nullptr) SDL_DestroyWindow(v.window);
    SDL_Quit();
    board_fb_unmap(fb, bytes);
    return status;
}

int main(int argc, char** argv) {
    const int status = run_panelview(argc, argv);
#ifdef __SANITIZE_ADDRESS__
    // SDL loads the desktop's message-bus library, which keeps buffers to
    // the end of the process, and unloads it again, so a leak report at exit
    // cannot even name them. panelview's own memory is all held by owners:
    // in sanitizer builds it ends without the exit-time leak report (the
    // address checks stay on while it runs).
    std::fflush(nullptr);
    _exit(status);
#endif
    return status;
}
