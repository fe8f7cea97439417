// Splash pictures in the eMMC stand-in: the default picture, a new default
// file, the user picture rendered into the active area (expected frames
// worked out pixel by pixel from the frame layout), the state switch of
// the configuration, and the start-up step of panelapp run as a process.
#include "emmc_fixture.h"

#include "board/board_devices.h"
#include "board/board_exec.h"
#include "board/board_fb.h"
#include "board/board_models.h"
#include "config/config_file.h"
#include "firmware/splash.h"
#include "kernel/endian.h"
#include "kernel/model.h"
#include "support/programs.h"

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#if PANEL_HAVE_PNG
#include <png.h>
#endif

namespace {

constexpr int W = model::lcd_width;
constexpr int H = model::lcd_height;
constexpr size_t FRAME = PANEL_RGB565 ? 768000 : 153600;
constexpr size_t STRIDE = PANEL_RGB565 ? 1600 : 640;
constexpr uint32_t ACTIVE = 0x42000;
constexpr uint32_t DEFAULT = 0x700000;
constexpr uint32_t STATE = 0x7BE000;
constexpr const char* USER_FILE = "/qv/data/user/02-05-00000000";
constexpr const char* DEFAULT_FILE = "/qv/splash_default.bin";

// The pixel of a picture at its own (x, y): a 6-bit code, or RGB565.
uint16_t pixel_of(int x, int y) {
    if (PANEL_RGB565) return static_cast<uint16_t>(x * 31 + y * 997 + 5);
    return static_cast<uint16_t>((x * 7 + y * 3 + 1) & 0x3F);
}

struct Picture {
    int width, height;
    uint8_t hcode, vcode;
};

int place(uint8_t code, int screen, int length) {
    return code == 0 ? 0 : code == 2 ? screen - length : (screen - length) / 2;
}

// Four 6-bit codes as three bytes, little-endian.
void pack(std::vector<uint8_t>& out, const uint16_t codes[4]) {
    uint32_t v = 0;
    for (int j = 0; j < 4; ++j) v |= uint32_t(codes[j] & 0x3F) << (6 * j);
    out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
}

// The pixel data of a user file: 64-colour rows cover whole frame words
// (pixels outside the picture carry junk that must be ignored); QV350 rows
// of RGB565, the bottom row first.
std::vector<uint8_t> picture_data(const Picture& p) {
    std::vector<uint8_t> data;
    int hpos = place(p.hcode, W, p.width);
    if (PANEL_RGB565) {
        for (int y = p.height - 1; y >= 0; --y)
            for (int x = 0; x < p.width; ++x) {
                uint16_t px = pixel_of(x, y);
                data.insert(data.end(), {uint8_t(px), uint8_t(px >> 8)});
            }
        return data;
    }
    for (int y = 0; y < p.height; ++y)
        for (int word = hpos / 4; word <= (hpos + p.width - 1) / 4; ++word) {
            uint16_t codes[4];
            for (int j = 0; j < 4; ++j) {
                int x = 4 * word + j - hpos;
                codes[j] = x >= 0 && x < p.width ? pixel_of(x, y) : 0x2A;
            }
            pack(data, codes);
        }
    return data;
}

std::vector<uint8_t> user_file(const Picture& p, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f(28, 0);
    put_be32(f.data(), uint32_t(24 + data.size()));                // file length minus 4
    put_be32(f.data() + 4, uint32_t(20 + data.size()));            // valid length minus 8
    f[9] = 0x05;                                                   // file code
    f[20] = 0x01;                                                  // tool version
    f[22] = p.hcode;
    f[23] = p.vcode;
    put_be16(f.data() + 24, uint16_t(p.width));
    put_be16(f.data() + 26, uint16_t(p.height));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// The active area the picture must give, pixel by pixel: outside the
// picture the 0xFF fill; on the 64-colour models a 16-bit word keeps its
// fill bits 12-15 unless its right pixel belongs to the picture.
std::vector<uint8_t> expected_frame(const Picture& p) {
    std::vector<uint8_t> frame(FRAME, 0xFF);
    int hpos = place(p.hcode, W, p.width);
    int vpos = place(p.vcode, H, p.height);
    auto inside = [&](int x, int y) { return x >= hpos && x < hpos + p.width && y >= vpos && y < vpos + p.height; };
    for (int y = vpos; y < vpos + p.height; ++y) {
        if (PANEL_RGB565) {
            for (int x = hpos; x < hpos + p.width; ++x) put_le16(&frame[y * STRIDE + 2 * x], pixel_of(x - hpos, y - vpos));
            continue;
        }
        for (int x = 0; x < int(STRIDE); x += 2) {
            bool in0 = inside(x, y), in1 = inside(x + 1, y);
            if (!in0 && !in1) continue;
            uint16_t lo = in0 ? pixel_of(x - hpos, y - vpos) : 0x3F;
            uint16_t hi = in1 ? pixel_of(x + 1 - hpos, y - vpos) : 0x3F;
            put_le16(&frame[y * STRIDE + x], uint16_t(lo | (hi << 6) | (in1 ? 0 : 0xF000)));
        }
    }
    return frame;
}

// A frame image with a recognisable pattern.
std::vector<uint8_t> pattern_frame(uint8_t seed) {
    std::vector<uint8_t> f(FRAME);
    for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i * 13 + seed + (i >> 9));
    return f;
}

class Splash : public EmmcTest {
protected:
    void SetUp() override {
        EmmcTest::SetUp();
        make_board_dirs("/qv/data/user");
    }
    static uint8_t state() { return raw_byte(STATE); }
    static void set_state(uint8_t s) { put_raw(STATE, {s}); }
    static std::vector<uint8_t> active() { return raw(ACTIVE, FRAME); }
};

// ---- default picture ---------------------------------------------------------------------------

TEST_F(Splash, TheDefaultPictureIsCopiedOverTheActiveOne) {
    std::vector<uint8_t> picture = pattern_frame(1);
    put_raw(DEFAULT, picture);
    set_state(3);
    ASSERT_EQ(image_splash_def_write(), 0);
    EXPECT_EQ(active(), picture);
    EXPECT_EQ(state(), 1);
    // A device that cannot be read gives nothing.
    ASSERT_EQ(::unlink(root.path("/dev/mmcblk0").c_str()), 0);
    EXPECT_EQ(image_splash_def_write(), -1);
    EXPECT_TRUE(messages.has("image_read: open(/dev/mmcblk0) - No such file or directory")) << messages.all();
}

TEST_F(Splash, ANewDefaultFileIsInstalledIntoBothAreas) {
    std::vector<uint8_t> file, expected(FRAME, 0);
    if (PANEL_RGB565) {
        file = pattern_frame(7);
        expected = file;
    } else {
        // Packed rows of the screen's width; the frame words of each row
        // from its start, the rest of the frame memory zero.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; x += 4) {
                uint16_t codes[4] = {pixel_of(x, y), pixel_of(x + 1, y), pixel_of(x + 2, y), pixel_of(x + 3, y)};
                pack(file, codes);
                put_le16(&expected[y * STRIDE + x], uint16_t(codes[0] | (codes[1] << 6)));
                put_le16(&expected[y * STRIDE + x + 2], uint16_t(codes[2] | (codes[3] << 6)));
            }
    }
    ASSERT_EQ(file.size(), PANEL_RGB565 ? 768000u : PANEL_MODEL == MODEL_QV310 ? 69120u : 115200u);
    root.write_file(DEFAULT_FILE, file);
    set_state(5);
    ASSERT_EQ(image_splash_defall_write(), 0);
    EXPECT_EQ(raw(DEFAULT, FRAME), expected);
    EXPECT_EQ(active(), expected);
    EXPECT_EQ(state(), 1);
    EXPECT_FALSE(root.exists(DEFAULT_FILE));
}

TEST_F(Splash, ADefaultFileOfAnyOtherSizeIsNotInstalled) {
    // A frame image's size is not a packed picture's (QV350: one byte more).
    std::vector<uint8_t> file(PANEL_RGB565 ? FRAME + 1 : FRAME, 0x11);
    root.write_file(DEFAULT_FILE, file);
    set_state(1);
    EXPECT_EQ(image_splash_defall_write(), -1);
    EXPECT_TRUE(root.exists(DEFAULT_FILE));
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(raw(DEFAULT, 16), std::vector<uint8_t>(16, 0));
}

// ---- user picture ------------------------------------------------------------------------------

std::vector<Picture> pictures() {
    return {
        {101, 50, 1, 1},     // centred
        {W, H, 0, 0},        // the whole screen
        {1, 1, 2, 2},        // one pixel in the bottom right corner
        {2, 3, 1, 0},        // two pixels over two frame words, top
        {3, 2, 2, 1},        // right edge: pixels 1-3 of one word
        {6, 4, 0, 2},        // left, bottom
        {37, 11, 2, 0},
    };
}

TEST_F(Splash, UserPicturesAreRenderedByteForByte) {
    for (const Picture& p : pictures()) {
        SCOPED_TRACE(testing::Message() << p.width << "x" << p.height << " at " << int(p.hcode) << "," << int(p.vcode));
        root.write_file(USER_FILE, user_file(p, picture_data(p)));
        set_state(4);
        ASSERT_EQ(image_splash_usr_write(), 0) << messages.all();
        EXPECT_TRUE(active() == expected_frame(p));
        EXPECT_EQ(state(), 2);
    }
}

TEST_F(Splash, AnyOtherPositionCodeCentres) {
    Picture centred{101, 50, 1, 1}, odd{101, 50, 7, 9};
    root.write_file(USER_FILE, user_file(odd, picture_data(centred)));
    ASSERT_EQ(image_splash_usr_write(), 0);
    EXPECT_TRUE(active() == expected_frame(centred));
}

TEST_F(Splash, TheCentredExampleOfAQv320) {
    if (PANEL_MODEL != MODEL_QV320) GTEST_SKIP() << "the example is a QV320 picture";
    // Column 269: frame words 67 to 92, 26 groups of 3 bytes per row.
    Picture p{101, 50, 1, 1};
    EXPECT_EQ(picture_data(p).size(), 3900u);
    root.write_file(USER_FILE, user_file(p, picture_data(p)));
    ASSERT_EQ(image_splash_usr_write(), 0);
    std::vector<uint8_t> frame = active();
    size_t row = 95 * STRIDE;  // the picture's first row
    // Word 67: pixel 0 (column 268) keeps the fill, pixel 1 is the
    // picture's first.
    uint32_t first = get_le32(&frame[row + 67 * 4]);
    EXPECT_EQ(first & 0x3F, 0x3Fu);
    EXPECT_EQ((first >> 6) & 0x3F, pixel_of(0, 0));
    // Word 92: pixels 2 and 3 (columns 370, 371) keep the fill.
    uint32_t last = get_le32(&frame[row + 92 * 4]);
    EXPECT_EQ(last >> 16, 0xFFFFu);
    EXPECT_EQ((last >> 6) & 0x3F, pixel_of(100, 0));
    EXPECT_EQ(get_le32(&frame[row + 93 * 4]), 0xFFFFFFFFu);
}

TEST_F(Splash, AUserFileThatDoesNotFitIsRefusedAndChangesNothing) {
    Picture p{101, 50, 1, 1};
    std::vector<uint8_t> good = picture_data(p);
    std::vector<uint8_t> short_data(good.begin(), good.end() - 1);
    std::vector<uint8_t> truncated = user_file(p, good);
    truncated.pop_back();  // the header claims one byte more than the file holds
    Picture too_wide{W + 1, 1, 0, 0}, empty{0, 5, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"one byte short", user_file(p, short_data)},
        {"one byte long", [&] { auto d = good; d.push_back(0); return user_file(p, d); }()},
        {"file shorter than its header", truncated},
        {"wider than the screen", user_file(too_wide, std::vector<uint8_t>(PANEL_RGB565 ? 2 * (W + 1) : 3 * (W / 4 + 1)))},
        {"no width", user_file(empty, {})},
        {"header only", std::vector<uint8_t>(truncated.begin(), truncated.begin() + 20)},
    };
    std::vector<uint8_t> before = pattern_frame(3);
    put_raw(ACTIVE, before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root.write_file(USER_FILE, c.file);
        set_state(4);
        EXPECT_EQ(image_splash_usr_write(), -1);
        EXPECT_EQ(state(), 4);
        EXPECT_TRUE(active() == before);
    }
    // Too big a file, a folder and no file at all.
    root.write_file(USER_FILE, std::vector<uint8_t>((PANEL_RGB565 ? 768028 : PANEL_MODEL == MODEL_QV310 ? 69148 : 115228) + 1));
    EXPECT_EQ(image_splash_usr_write(), -1);
    ::unlink(root.path(USER_FILE).c_str());
    EXPECT_EQ(image_splash_usr_write(), -1);
    make_board_dirs(USER_FILE);
    EXPECT_EQ(image_splash_usr_write(), -1);
    EXPECT_EQ(state(), 4);
}

// Writes the eMMC stand-in was asked for since the count was cleared: the
// state byte is one each time, the frame several.
int emmc_writes = 0;
void count_emmc_write(const char* what) {
    if (std::string(what) == "emmc") ++emmc_writes;
}

TEST_F(Splash, AnUnchangedPictureIsNotWrittenAgainAChangeAnywhereIs) {
    Picture p{37, 11, 2, 2};  // bottom right: the picture lies in the area's last bytes
    root.write_file(USER_FILE, user_file(p, picture_data(p)));
    ASSERT_EQ(image_splash_usr_write(), 0);
    board_set_write_hook(count_emmc_write);
    struct Case {
        const char* what;
        size_t changed;  // byte of the active area changed before the call, or FRAME for none
        bool written;
    };
    const Case cases[] = {
        {"unchanged", FRAME, false},
        {"first byte changed", 0, true},
        {"last byte changed", FRAME - 1, true},
        {"a byte in the middle changed", FRAME / 2 + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.changed < FRAME) put_raw(ACTIVE + c.changed, {uint8_t(raw_byte(ACTIVE + c.changed) ^ 0x01)});
        set_state(4);
        emmc_writes = 0;
        ASSERT_EQ(image_splash_usr_write(), 0);
        EXPECT_EQ(emmc_writes > 2, c.written) << emmc_writes;
        EXPECT_TRUE(active() == expected_frame(p));
        EXPECT_EQ(state(), 2);
    }
    board_set_write_hook(nullptr);
}

TEST_F(Splash, AnActiveAreaThatCannotBeReadIsWrittenAnyway) {
    // The device ends inside the active area: the comparison cannot read
    // it, so the picture is written rather than the state alone.
    ASSERT_EQ(::truncate(root.path("/dev/mmcblk0").c_str(), ACTIVE + 100), 0);
    Picture p{37, 11, 2, 0};
    root.write_file(USER_FILE, user_file(p, picture_data(p)));
    ASSERT_EQ(image_splash_usr_write(), 0);
    EXPECT_TRUE(active() == expected_frame(p));
    EXPECT_EQ(state(), 2);
}

// ---- the configuration's switch and the file for a firmware file -------------------------------

TEST_F(Splash, TheConfigurationMovesTheStateTowardItsPicture) {
    struct Case {
        uint8_t use_splash, before, after;
    } cases[] = {{1, 1, 4}, {1, 3, 4}, {1, 2, 2}, {1, 4, 4}, {1, 0xFF, 0xFF},
                 {0, 2, 3}, {0, 4, 3}, {0, 1, 1}, {0, 3, 3}, {2, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.use_splash) << " " << int(c.before));
        root.write_file(USER_FILE, {1, 2, 3});
        set_state(c.before);
        EXPECT_EQ(check_splash(c.use_splash), OK);
        EXPECT_EQ(state(), c.after);
        // Without its own picture the project's user file goes.
        EXPECT_EQ(root.exists(USER_FILE), c.use_splash == 1);
    }
}

TEST_F(Splash, TheDefaultAreaIsCopiedIntoTheDefaultFile) {
    std::vector<uint8_t> picture = pattern_frame(9);
    put_raw(DEFAULT, picture);
    make_board_dirs("/qv");
    ASSERT_EQ(create_splash_def_file(), 0);
    EXPECT_TRUE(root.read_file(DEFAULT_FILE) == picture);
}

// ---- the start-up step in panelapp ---------------------------------------------------------------

class SplashStart : public Splash {
protected:
    void SetUp() override {
        Splash::SetUp();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
    }
    // A project whose configuration asks for its own splash picture.
    void write_project() const {
        ConfigFile cfg = head::minimal();
        cfg.section(26, {1, 1, 1}).end();
        root.write_file("/qv/data/user/02-04-00000000", cfg.finish());
    }
};

bool has_step(const PanelRun& run, const std::string& step) {
    return std::find(run.steps.begin(), run.steps.end(), step) != run.steps.end();
}

TEST_F(SplashStart, AFreshDeviceGetsTheDefaultPictureAndRestartsOnce) {
    std::vector<uint8_t> picture = pattern_frame(5);
    put_raw(DEFAULT, picture);
    set_state(0xFF);
    PanelRun first = run_panelapp(root.dir());
    ASSERT_TRUE(WIFEXITED(first.status)) << first.status;
    EXPECT_EQ(WEXITSTATUS(first.status), 0);
    EXPECT_FALSE(first.reached_loop);
    EXPECT_EQ(first.steps, std::vector<std::string>{"splash"});
    EXPECT_TRUE(active() == picture);
    EXPECT_EQ(state(), 1);

    PanelRun second = run_panelapp(root.dir());
    EXPECT_TRUE(second.reached_loop);
    EXPECT_EQ(state(), 1);
}

TEST_F(SplashStart, AnInstalledUserPictureLeavesTheStartAlone) {
    write_project();
    std::vector<uint8_t> picture = pattern_frame(6);
    put_raw(ACTIVE, picture);
    set_state(2);
    PanelRun run = run_panelapp(root.dir());
    EXPECT_TRUE(run.reached_loop);
    EXPECT_FALSE(has_step(run, "splash_error"));
    EXPECT_EQ(state(), 2);
    EXPECT_TRUE(active() == picture);
}

TEST_F(SplashStart, AUserPictureIsInstalledThenTheNextStartGoesOn) {
    write_project();
    Picture p{101, 50, 1, 1};
    root.write_file(USER_FILE, user_file(p, picture_data(p)));
    set_state(4);
    PanelRun first = run_panelapp(root.dir());
    EXPECT_FALSE(first.reached_loop);
    EXPECT_EQ(state(), 2);
    EXPECT_TRUE(active() == expected_frame(p));
    PanelRun second = run_panelapp(root.dir());
    EXPECT_TRUE(second.reached_loop);
    EXPECT_EQ(state(), 2);
}

TEST_F(SplashStart, AUserFileOneByteShortRaisesError0103AfterStartUp) {
    write_project();
    Picture p{101, 50, 1, 1};
    std::vector<uint8_t> data = picture_data(p);
    data.pop_back();
    root.write_file(USER_FILE, user_file(p, data));
    std::vector<uint8_t> before = pattern_frame(8);
    put_raw(ACTIVE, before);
    set_state(4);
    PanelRun run = run_panelapp(root.dir());
    ASSERT_TRUE(run.reached_loop);
    // Raised once the application is initialised, before the loop runs.
    auto at = [&](const std::string& s) { return std::find(run.steps.begin(), run.steps.end(), s) - run.steps.begin(); };
    ASSERT_TRUE(has_step(run, "splash_error"));
    EXPECT_LT(at("init_app"), at("splash_error"));
    EXPECT_LT(at("splash_error"), at("main_loop"));
    EXPECT_EQ(state(), 4);
    EXPECT_TRUE(active() == before);
}

#if PANEL_HAVE_PNG
TEST_F(Splash, FbdumpShowsTheActiveSplashArea) {
    Picture p{101, 50, 1, 1};
    root.write_file(USER_FILE, user_file(p, picture_data(p)));
    ASSERT_EQ(image_splash_usr_write(), 0);
    const BOARD_MODEL& m = *board_model_of(PANEL_MODEL);
    std::string png = root.dir() + "/splash.png";
    ProgramRun dump = run_program(FBDUMP_PATH, {"--root", root.dir(), "--model", m.name, "--splash", "active", png});
    ASSERT_EQ(dump.exit_code(), 0) << dump.err;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(int(image.width), W);
    ASSERT_EQ(int(image.height), H);
    int hpos = (W - p.width) / 2, vpos = (H - p.height) / 2;
    auto colour = [&](int x, int y) {
        const uint8_t* c = &rgb[3 * (size_t(y) * W + x)];
        return std::vector<uint8_t>{c[0], c[1], c[2]};
    };
    auto of = [](BOARD_RGB c) { return std::vector<uint8_t>{c.red, c.green, c.blue}; };
    auto picture_colour = [&](int x, int y) {
        uint16_t px = pixel_of(x, y);
        return of(PANEL_RGB565 ? board_rgb565_to_rgb(px) : board_code_to_rgb(uint8_t(px)));
    };
    EXPECT_EQ(colour(hpos, vpos), picture_colour(0, 0));
    EXPECT_EQ(colour(hpos + 100, vpos + 49), picture_colour(100, 49));
    EXPECT_EQ(colour(hpos + 33, vpos + 17), picture_colour(33, 17));
    // The fill around it is white.
    EXPECT_EQ(colour(hpos - 1, vpos), of(PANEL_RGB565 ? board_rgb565_to_rgb(0xFFFF) : board_code_to_rgb(0x3F)));
    EXPECT_EQ(colour(0, 0), colour(W - 1, H - 1));
}
#endif

}  // namespace
