// End to end on the host board: panelapp starts with a configuration and a
// screen 1 holding a background colour and one base bitmap, compiles the
// screen as its start screen, and the LCD frame memory, read back with
// fbdump, shows the bitmap at its place over the background.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "board/board_devices.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "kernel/model.h"
#include "scansupport/screen_file.h"
#include "support/emulated.h"
#include "support/programs.h"
#include "support/test_root.h"
#include "support/wait.h"

#ifdef PANEL_HAVE_PNG
#include <png.h>
#endif

namespace {

namespace sf = screenfile;

constexpr sf::DevForm kForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;
constexpr sf::PixelForm kPixels = PANEL_RGB565 ? sf::PixelForm::rgb565 : sf::PixelForm::code64;

// The bitmap: 40 x 20 pixels with its left-bottom corner at LCD (100, 99).
constexpr int kLeft = 100, kTop = 80, kWidth = 40, kHeight = 20;
// Red and blue: 64-colour codes (two bits per channel, red in bits 4-5)
// or RGB565.
constexpr uint16_t kRed = PANEL_RGB565 ? 0xF800 : 0x30;
constexpr sf::Rgb kBlueBackground = PANEL_RGB565 ? sf::Rgb{0, 0, 31} : sf::Rgb{0, 0, 3};

// The smallest configuration with screen 1 as the start screen, shown at
// once.
std::vector<uint8_t> configuration() {
    ConfigFile f;
    f.start();
    head::plc(f);
    head::ports(f);
    head::ether(f);
    head::rest(f, 1, 0);  // start-up screen 1, no delay
    f.end();
    return f.finish();
}

std::vector<uint8_t> screen_one() {
    sf::ScreenFile f(1, kForm);
    f.attribute.back_color = kBlueBackground;
    f.attribute.pattern = 10;  // plain background
    sf::BaseArea a;
    a.variants = {sf::Variant{0, sf::solid_bitmap(kPixels, kLeft + model::canvas_margin, kWidth, kHeight, kRed),
                              sf::Box{kLeft, kTop + kHeight - 1, kLeft + kWidth - 1, kTop}}};
    f.add_base_area(a);
    return f.bytes();
}

std::vector<uint8_t> read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PanelappScreen : public RootTest {
protected:
    void SetUp() override { ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false)); }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    void start() {
        const std::string app = std::string(PANEL_BUILD_DIR) + "/" + PANEL_MODEL_NAME + "/panelapp";
        const std::string log = root.path("/panelapp.log");
        const std::string dir = root.dir();
        pid = fork();
        if (pid == 0) {
            std::freopen(log.c_str(), "w", stderr);
            std::freopen(log.c_str(), "a", stdout);
            std::vector<std::string> args = emulated_command(app, panelapp_args(dir, {"--trace-startup"}));
            std::vector<char*> argv = argv_of(args);
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }

    std::string log() { return std::string(reinterpret_cast<const char*>(read_all(root.path("/panelapp.log")).data())); }

    // Colour of an LCD pixel in the frame memory now.
    BOARD_RGB lcd(const std::vector<uint8_t>& fb, int x, int y) {
        return board_fb_pixel(*board_model_of(PANEL_MODEL), fb.data(), x, y);
    }

    // The bitmap over the background: every pixel of its rectangle red, the
    // pixels around it blue.
    bool shows_screen(const std::vector<uint8_t>& fb) {
        if (fb.size() < board_fb_bytes(*board_model_of(PANEL_MODEL))) return false;
        const auto is = [](BOARD_RGB c, int r, int g, int b) { return c.red == r && c.green == g && c.blue == b; };
        for (int y = kTop; y < kTop + kHeight; ++y)
            for (int x = kLeft; x < kLeft + kWidth; ++x)
                if (!is(lcd(fb, x, y), 255, 0, 0)) return false;
        return is(lcd(fb, kLeft - 1, kTop), 0, 0, 255) && is(lcd(fb, kLeft + kWidth, kTop + kHeight - 1), 0, 0, 255) &&
               is(lcd(fb, kLeft, kTop - 1), 0, 0, 255) && is(lcd(fb, kLeft + kWidth - 1, kTop + kHeight), 0, 0, 255) &&
               is(lcd(fb, kLeft - 1, kTop + 5), 0, 0, 255) && is(lcd(fb, kLeft + kWidth, kTop + 5), 0, 0, 255) &&
               is(lcd(fb, kLeft + 5, kTop - 1), 0, 0, 255) && is(lcd(fb, kLeft + 5, kTop + kHeight), 0, 0, 255) &&
               is(lcd(fb, 300, 150), 0, 0, 255);
    }

    pid_t pid = -1;
};

TEST_F(PanelappScreen, TheStartScreensBitmapIsShownAtItsPlaceOverTheBackground) {
    root.write_file("/qv/data/user/02-04-00000000", configuration());
    root.write_file("/qv/data/user/02-00-00000001", screen_one());
    // The configured PLC model (ZB) needs its driver in slot 0.
    const auto so = read_all(std::string(PANEL_BUILD_DIR) + "/drivers/" + (PANEL_MODEL == MODEL_QV350 ? "old" : "new") +
                             "/plcdrv_zb.so.1.0.0");
    ASSERT_FALSE(so.empty());
    root.write_file("/qv/data/system/01-51-00000000", so);
    start();
    const std::string fb_file = root.path("/dev/fb0");
    auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const bool shown = eventually(
        [&] {
            // Look at the frame memory every 50 ms.
            if (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50)) return false;
            last = std::chrono::steady_clock::now();
            return shows_screen(read_all(fb_file));
        },
        60000);
    ASSERT_TRUE(shown) << log();

#ifdef PANEL_HAVE_PNG
    // fbdump's picture of the LCD, read with libpng.
    const std::string png = root.dir() + "/screen.png";
    const std::string cmd = std::string(FBDUMP_PATH) + " --root " + root.dir() + " --model " + PANEL_MODEL_NAME + " " + png;
    std::vector<std::string> words = emulated_command(FBDUMP_PATH, {"--root", root.dir(), "--model", PANEL_MODEL_NAME, png});
    std::vector<char*> argv = argv_of(words);
    const pid_t dump = fork();
    if (dump == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    waitpid(dump, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(int(image.width), model::lcd_width);
    ASSERT_EQ(int(image.height), model::lcd_height);
    const auto px = [&](int x, int y) {
        const uint8_t* p = &rgb[3 * (size_t(y) * image.width + size_t(x))];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> red{255, 0, 0}, blue{0, 0, 255};
    for (int y = kTop; y < kTop + kHeight; ++y)
        for (int x = kLeft; x < kLeft + kWidth; ++x) ASSERT_EQ(px(x, y), red) << x << "," << y;
    EXPECT_EQ(px(kLeft - 1, kTop + 5), blue);
    EXPECT_EQ(px(kLeft + kWidth, kTop + 5), blue);
    EXPECT_EQ(px(kLeft + 5, kTop - 1), blue);
    EXPECT_EQ(px(kLeft + 5, kTop + kHeight), blue);
    EXPECT_EQ(px(300, 150), blue);
#endif
}

}  // namespace
