/*
 * Checks the files that stand in for the board's devices below a test root: GPIO lines, DIP
 * switches, power-good line, frame memory, backup memory and network interface. The fixture makes
 * the whole set anew before each of its tests, and a test then changes state from one side,
 * through the panel's open, ioctl and map calls or through a tool's call or file write, and looks
 * at it from the other. The BoardFrame tests work on plain buffers and need no root. The current
 * root and the list of state notes outlive a single call, so the order of steps matters where a
 * test switches roots or counts notes.
 */
#include "board/board_devices.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_mram.h"
#include "board/board_net.h"
#include "board/board_path.h"
#include "kernel/endian.h"
#include "kernel/model.h"
#include "support/test_root.h"
#include "support/this_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The second argument, true, replaces files that are already there, so a test starts from known
// contents. A failed ASSERT in SetUp keeps the test body from running on a half-made root.
class BoardTest : public RootTest {
protected:
    void SetUp() override { ASSERT_TRUE(board_create_devices(this_model, true)); }
};

// Starts from -1, which is no level, so a caller's comparison with 0 or 1 fails as well when the
// line cannot be read. It uses EXPECT because a gtest ASSERT cannot stand in a function that
// returns a value.
int level_of(unsigned line) {
    int level = -1;
    EXPECT_TRUE(board_gpio_get_line(line, &level)) << line;
    return level;
}

// Read system calls this process has made so far.
long read_calls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = -1;
    // Each line of the file is a word and a number, such as "syscr: 42", so the two are read in
    // pairs until the wanted key turns up. Reading the file adds to the count itself, which is why
    // callers compare with some slack.
    while (io >> key >> value)
        if (key == "syscr:") return value;
    // Reached when the file cannot be opened or has no such key; callers check for it before they
    // trust a difference.
    return -1;
}

}  // namespace

TEST_F(BoardTest, NewBoardIsANormalStart) {
    std::vector<uint8_t> gpio = root.read_file("/dev/gpio");
    ASSERT_EQ(gpio.size(), 256u);
    // One byte holds one line. A new line is high with no output bit set, and the values further
    // down follow from that: the DIP switches pull low, so all high reads as 0, and a high
    // power-good line means no power failure.
    for (uint8_t s : gpio) ASSERT_EQ(s, BOARD_GPIO_LEVEL);
    std::vector<uint8_t> mram = root.read_file("/dev/mtd0");
    ASSERT_EQ(mram.size(), 131072u);
    for (uint8_t b : mram) ASSERT_EQ(b, 0xFF);
    std::vector<uint8_t> fb = root.read_file("/dev/fb0");
    ASSERT_EQ(fb.size(), board_fb_bytes(this_model));
    for (uint8_t b : fb) ASSERT_EQ(b, 0x00);
    // 99 is a value no DIP switch block can give, so a call that succeeds without storing its
    // result is noticed.
    unsigned dip = 99;
    EXPECT_TRUE(board_dip_get_value(this_model, &dip));
    EXPECT_EQ(dip, 0u);
    EXPECT_EQ(read_power_fail_input(), 0);
}

TEST_F(BoardTest, GpioRequestsReadAndDriveLines) {
    int fd = board_gpio_open(0);
    ASSERT_GE(fd, 0);
    // The 7 must be overwritten: a GET that returns 0 without storing the level would leave it
    // there.
    GPIO_PARAM p{this_model.power_good_line, 7};
    EXPECT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
    EXPECT_EQ(p.val, 1u);

    p = {80, 0};
    EXPECT_EQ(board_gpio_ioctl(fd, GPIO_SET, &p), 0);
    EXPECT_EQ(level_of(80), 0);
    p = {80, 5};  // any non-zero value drives the line high
    EXPECT_EQ(board_gpio_ioctl(fd, GPIO_SET, &p), 0);
    EXPECT_EQ(level_of(80), 1);
    p = {80, 1};
    EXPECT_EQ(board_gpio_ioctl(fd, GPIO_DIR, &p), 0);
    uint8_t state = 0;
    EXPECT_TRUE(board_gpio_get_state(80, &state));
    EXPECT_EQ(state, BOARD_GPIO_LEVEL | BOARD_GPIO_OUTPUT);

    for (unsigned long req : {GPIO_GET, GPIO_SET, GPIO_DIR}) {
        // Lines run from 0 to 255, so 256 is the first number out of range.
        p = {256, 0};
        errno = 0;
        EXPECT_EQ(board_gpio_ioctl(fd, req, &p), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    p = {1, 0};
    errno = 0;
    EXPECT_EQ(board_gpio_ioctl(fd, 0x1234, &p), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(board_gpio_ioctl(fd, GPIO_GET, nullptr), -1);
    EXPECT_EQ(board_gpio_close(fd), 0);
}

TEST_F(BoardTest, DipSwitchValuesPullTheirLinesLow) {
    struct CASE {
        int model;
        unsigned value;
        std::vector<std::pair<unsigned, int>> lines;
    };
    const std::vector<CASE> cases = {
        {320, 0, {{104, 1}, {103, 1}, {102, 1}, {101, 1}}},
        {320, 10, {{104, 0}, {103, 1}, {102, 0}, {101, 1}}},  // switches 1 and 3 on
        {320, 3, {{104, 1}, {103, 1}, {102, 0}, {101, 0}}},   // switches 3 and 4: shipping mode
        {310, 15, {{104, 0}, {103, 0}, {102, 0}, {101, 0}}},
        {350, 1, {{98, 1}, {85, 0}}},  // line 98 high, 85 low: value 1
        {350, 2, {{98, 0}, {85, 1}}},
        {350, 3, {{98, 0}, {85, 0}}},
    };
    for (const CASE& tc : cases) {
        const BOARD_MODEL& m = *board_model_of(tc.model);
        SCOPED_TRACE(testing::Message() << m.name << " value " << tc.value);
        ASSERT_TRUE(board_dip_set_value(m, tc.value));
        for (auto [line, level] : tc.lines) EXPECT_EQ(level_of(line), level) << line;
        unsigned back = 99;
        EXPECT_TRUE(board_dip_get_value(m, &back));
        EXPECT_EQ(back, tc.value);
    }
    const BOARD_MODEL& qv320 = *board_model_of(320);
    const BOARD_MODEL& qv350 = *board_model_of(350);
    // Four switches reach 15 and two reach 3, so 16 and 4 are the first values refused. Switches
    // count from 1, which makes 0 invalid as well as 3 on the two-switch model.
    EXPECT_FALSE(board_dip_set_value(qv320, 16));
    EXPECT_FALSE(board_dip_set_value(qv350, 4));
    EXPECT_FALSE(board_dip_set_switch(qv320, 0, true));
    EXPECT_FALSE(board_dip_set_switch(qv350, 3, true));
    EXPECT_TRUE(board_dip_set_switch(qv320, 4, true));
    EXPECT_EQ(level_of(101), 0);
}

TEST_F(BoardTest, PowerFailInputFollowsThePowerGoodLine) {
    EXPECT_EQ(read_power_fail_input(), 0);
    ASSERT_TRUE(board_power_set_good(this_model, false));
    EXPECT_EQ(level_of(this_model.power_good_line), 0);
    EXPECT_EQ(read_power_fail_input(), 1);
    ASSERT_TRUE(board_power_set_good(this_model, true));
    EXPECT_EQ(read_power_fail_input(), 0);

    // Another root: the kept descriptor follows it.
    {
        // While this object lives its folder is the root, so the same read must now look at
        // another GPIO file, even though a descriptor for the first one is held.
        TestRoot other;
        EXPECT_EQ(read_power_fail_input(), 1);  // no GPIO device there: unreadable counts as failing
        ASSERT_TRUE(board_gpio_create(true));
        EXPECT_EQ(read_power_fail_input(), 0);
        ASSERT_TRUE(board_power_set_good(this_model, false));
        EXPECT_EQ(read_power_fail_input(), 1);
    }
    // The first root is current again. Its line was left high and the other root's low, so a 0
    // here shows that the read came back to the right file.
    EXPECT_EQ(read_power_fail_input(), 0);
}

TEST_F(BoardTest, PolledLinesCostNoSystemCallAndFollowTheFile) {
    int fd = board_gpio_open(0);
    ASSERT_GE(fd, 0);
    GPIO_PARAM p{this_model.power_good_line, 0};
    // One request before counting starts, so that whatever the first poll needs to set up is not
    // charged to the loop.
    ASSERT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
    const long before = read_calls();
    ASSERT_GE(before, 0);
    // One read per poll would raise the count by about 1000, far above the limit of 10.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
    EXPECT_LT(read_calls() - before, 10);  // the /proc reads themselves
    EXPECT_EQ(p.val, 1u);

    // A tool's positioned write is seen by the next poll, and the panel's
    // output by the tool.
    ASSERT_TRUE(board_power_set_good(this_model, false));
    ASSERT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
    EXPECT_EQ(p.val, 0u);
    GPIO_PARAM out{80, 0};
    ASSERT_EQ(board_gpio_ioctl(fd, GPIO_SET, &out), 0);
    EXPECT_EQ(level_of(80), 0);

    // The file cut short under the panel (an unreadable device) fails the
    // request as a short read does; made whole again, it is polled again.
    ASSERT_EQ(::truncate(root.path("/dev/gpio").c_str(), 0), 0);
    errno = 0;
    EXPECT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), -1);
    EXPECT_EQ(errno, EIO);
    ASSERT_TRUE(board_gpio_create(true));
    ASSERT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
    EXPECT_EQ(p.val, 1u);
    ASSERT_TRUE(board_power_set_good(this_model, false));
    ASSERT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
    EXPECT_EQ(p.val, 0u);
    // Measured a second time because a poll that fell back to plain reads after the failure would
    // still give right levels, and only the count would show it.
    const long again = read_calls();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
    EXPECT_LT(read_calls() - again, 10);
    EXPECT_EQ(board_gpio_close(fd), 0);
}

TEST_F(BoardTest, FrameMemoryMapsTheStateFileShared) {
    size_t bytes = board_fb_bytes(this_model);
    auto fb = static_cast<uint8_t*>(board_fb_map(bytes));
    ASSERT_NE(fb, nullptr);
    // One byte near each end, so the mapping must cover the full length. The file is read while
    // the mapping is still in place, which only works if it is shared.
    fb[1] = 0x21;
    fb[bytes - 2] = 0x43;
    std::vector<uint8_t> file = root.read_file("/dev/fb0");
    EXPECT_EQ(file[1], 0x21);
    EXPECT_EQ(file[bytes - 2], 0x43);
    board_fb_unmap(fb, bytes);

    errno = 0;
    // The size asked for must be the file's own; one byte more is refused rather than mapped past
    // the end.
    EXPECT_EQ(board_fb_map(bytes + 1), nullptr);
    EXPECT_EQ(errno, EINVAL);
    ASSERT_EQ(::unlink(root.path("/dev/fb0").c_str()), 0);
    EXPECT_EQ(board_fb_map(bytes), nullptr);
}

TEST(BoardFrame, SixtyFourColourWordsHoldTwoCodes) {
    const BOARD_MODEL& m = *board_model_of(320);
    std::vector<uint8_t> fb(board_fb_bytes(m), 0);
    // Each 16-bit word holds two pixels of six bits, the left one in bits 0-5. 0x0FC1 has 000001
    // there and 111111 in bits 6-11. A line of 640 pixels therefore takes 320 words, or 640 bytes.
    put_le16(&fb[0], 0x0FC1);             // x 0: code 0x01, x 1: code 0x3F
    put_le16(&fb[640 + 2], 0xFA95);       // y 1, x 2: 0x15, x 3: 0x2A; bits 12-15 carry nothing
    put_le16(&fb[640 * 239 + 638], 0x0C00);  // x 639 of the last line: 0x30
    EXPECT_EQ(board_fb_code_at(m, fb.data(), 0, 0), 0x01);
    EXPECT_EQ(board_fb_code_at(m, fb.data(), 1, 0), 0x3F);
    EXPECT_EQ(board_fb_code_at(m, fb.data(), 2, 1), 0x15);
    EXPECT_EQ(board_fb_code_at(m, fb.data(), 3, 1), 0x2A);
    EXPECT_EQ(board_fb_code_at(m, fb.data(), 638, 239), 0x00);
    EXPECT_EQ(board_fb_code_at(m, fb.data(), 639, 239), 0x30);
    BOARD_RGB c = board_fb_pixel(m, fb.data(), 639, 239);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.green, 0);
}

TEST(BoardFrame, ColoursHaveTwoBitsPerChannelOrRgb565) {
    struct CODE_CASE {
        uint8_t code, r, g, b;
    };
    // Red is bits 4-5, green bits 2-3 and blue bits 0-1, and each step is worth 85. 0x24 is 10 01
    // 00, which gives 170, 85, 0.
    for (CODE_CASE tc : {CODE_CASE{0x00, 0, 0, 0}, CODE_CASE{0x30, 255, 0, 0}, CODE_CASE{0x0C, 0, 255, 0},
                         CODE_CASE{0x03, 0, 0, 255}, CODE_CASE{0x3F, 255, 255, 255}, CODE_CASE{0x15, 85, 85, 85},
                         CODE_CASE{0x2A, 170, 170, 170}, CODE_CASE{0x24, 170, 85, 0}}) {
        BOARD_RGB c = board_code_to_rgb(tc.code);
        EXPECT_EQ(c.red, tc.r) << int(tc.code);
        EXPECT_EQ(c.green, tc.g) << int(tc.code);
        EXPECT_EQ(c.blue, tc.b) << int(tc.code);
    }
    struct PIXEL_CASE {
        uint16_t pixel;
        uint8_t r, g, b;
    };
    // Full scale in each channel must reach 255. 0x8410 holds red 16 of 31, green 32 of 63 and
    // blue 16 of 31, which come out as 132, 130 and 132.
    for (PIXEL_CASE tc : {PIXEL_CASE{0x0000, 0, 0, 0}, PIXEL_CASE{0xF800, 255, 0, 0}, PIXEL_CASE{0x07E0, 0, 255, 0},
                          PIXEL_CASE{0x001F, 0, 0, 255}, PIXEL_CASE{0xFFFF, 255, 255, 255},
                          PIXEL_CASE{0x8410, 132, 130, 132}}) {
        BOARD_RGB c = board_rgb565_to_rgb(tc.pixel);
        EXPECT_EQ(c.red, tc.r) << tc.pixel;
        EXPECT_EQ(c.green, tc.g) << tc.pixel;
        EXPECT_EQ(c.blue, tc.b) << tc.pixel;
    }
    const BOARD_MODEL& m = *board_model_of(350);
    std::vector<uint8_t> fb(board_fb_bytes(m), 0);
    put_le16(&fb[1600 * 2 + 2 * 799], 0x07E0);
    BOARD_RGB c = board_fb_pixel(m, fb.data(), 799, 2);
    EXPECT_EQ(c.green, 255);
    EXPECT_EQ(c.red, 0);
}

TEST_F(BoardTest, CreatingKeepsStateUnlessReplaced) {
    const uint8_t marker[2] = {0x96, 0x69};
    ASSERT_TRUE(board_write_state("/dev/mtd0", 8640, marker, 2));
    ASSERT_TRUE(board_power_set_good(this_model, false));
    EXPECT_TRUE(board_create_devices(this_model, false));
    std::vector<uint8_t> mram = root.read_file("/dev/mtd0");
    EXPECT_EQ(mram[8640], 0x96);
    EXPECT_EQ(read_power_fail_input(), 1);

    // Another model's frame memory is simply made anew.
    const BOARD_MODEL& other = *board_model_of(this_model.code == 350 ? 320 : 350);
    // The flag says to keep the file, but a frame memory of the wrong size cannot be kept, so it
    // is replaced all the same.
    EXPECT_TRUE(board_fb_create(other, false));
    EXPECT_EQ(root.read_file("/dev/fb0").size(), board_fb_bytes(other));

    EXPECT_TRUE(board_create_devices(this_model, true));
    EXPECT_EQ(root.read_file("/dev/mtd0")[8640], 0xFF);
    EXPECT_EQ(root.read_file("/dev/fb0").size(), board_fb_bytes(this_model));
    EXPECT_EQ(read_power_fail_input(), 0);

}

TEST_F(BoardTest, CreatingKeepsWhatThePanelWroteAndRemakesOnlyAnUnusableFile) {
    // Taking the notes also empties the list, so the count checked below covers only the call
    // under test and not the fixture's own creation.
    board_take_state_notes();
    // What a run of the panel leaves: a buzzer log, a clock, power flags.
    root.write_file("/dev/buzzer", std::vector<uint8_t>(48, 0x11));
    root.write_file("/dev/rtc0", std::vector<uint8_t>(48, 0x22));
    const uint8_t marker = 0x5A;
    ASSERT_TRUE(board_write_state("/dev/fb0.ctl", 40, &marker, 1));
    // A backup memory cut short cannot be the chip's contents.
    root.write_file("/dev/mtd0", std::vector<uint8_t>(100, 0));

    EXPECT_TRUE(board_create_devices(this_model, false));
    EXPECT_EQ(root.read_file("/dev/buzzer"), std::vector<uint8_t>(48, 0x11));
    EXPECT_EQ(root.read_file("/dev/rtc0"), std::vector<uint8_t>(48, 0x22));
    EXPECT_EQ(root.read_file("/dev/fb0.ctl")[40], 0x5A);
    std::vector<uint8_t> mram = root.read_file("/dev/mtd0");
    ASSERT_EQ(mram.size(), 131072u);
    // The short file held zeros, so 0xFF throughout shows it was made anew and not merely
    // lengthened.
    EXPECT_EQ(std::count(mram.begin(), mram.end(), 0xFF), 131072);
    std::vector<BOARD_STATE_NOTE> notes = board_take_state_notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].panel_path, "/dev/mtd0");
    EXPECT_EQ(notes[0].what, "has 100 bytes, not 131072: made anew");
    EXPECT_FALSE(notes[0].failed);
    EXPECT_EQ(board_find_unusable_device(this_model), "");

    // A folder where a stand-in belongs is named, and left alone.
    ASSERT_EQ(::unlink(root.path("/dev/imx_adc").c_str()), 0);
    ASSERT_EQ(::mkdir(root.path("/dev/imx_adc").c_str(), 0755), 0);
    EXPECT_FALSE(board_create_devices(this_model, false));
    notes = board_take_state_notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].panel_path, "/dev/imx_adc");
    EXPECT_TRUE(notes[0].failed);
    EXPECT_EQ(board_find_unusable_device(this_model), "/dev/imx_adc");
}

// On a root the interface requests are answered by the stand-in or fail:
// never by an interface of this machine (here its loopback "lo", whose
// flags the kernel would give).
TEST_F(BoardTest, InterfaceRequestsNeverReachThisMachinesInterfaces) {
    ASSERT_EQ(::unlink(root.path("/dev/eth0").c_str()), 0);
    int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    for (unsigned long request : {static_cast<unsigned long>(SIOCGIFFLAGS), static_cast<unsigned long>(SIOCGIFADDR),
                                  static_cast<unsigned long>(SIOCGIFHWADDR)}) {
        ifreq ifr{};
        // The structure starts zeroed and one byte is held back, so the name stays terminated.
        std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
        errno = 0;
        EXPECT_EQ(board_net_ioctl(sock, request, &ifr), -1) << request;
        EXPECT_EQ(errno, ENODEV) << request;
    }
    // The tool port listens on the loopback address whatever "eth0" holds,
    // and netsetd's answers stay on this machine.
    in_addr lan{};
    lan.s_addr = htonl(0x0A4D0002);  // 10.77.0.2
    EXPECT_EQ(ntohl(board_listen_address(lan).s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohl(board_broadcast_address(htons(9090)).sin_addr.s_addr), INADDR_LOOPBACK);
    // With the stand-in back, its flags answer.
    ASSERT_TRUE(board_net_create(false));
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "eth0", IFNAMSIZ - 1);
    ASSERT_EQ(board_net_ioctl(sock, SIOCGIFFLAGS, &ifr), 0);
    EXPECT_NE(ifr.ifr_flags & IFF_UP, 0);
    ::close(sock);
    if (this_model.ethernet) {
        EXPECT_EQ(board_find_unusable_device(this_model), "");
    }
}

// An Ethernet model's root needs the interface's stand-in like its other
// devices; the model without Ethernet does not.
TEST_F(BoardTest, OnlyTheEthernetModelsNeedTheInterfaceStandIn) {
    ASSERT_EQ(::unlink(root.path("/dev/eth0").c_str()), 0);
    for (const BOARD_MODEL& m : board_models) {
        SCOPED_TRACE(m.name);
        // The frame memory has to fit the model being asked about; otherwise "/dev/fb0" could be
        // named in place of the interface.
        ASSERT_TRUE(board_fb_create(m, true));
        EXPECT_EQ(board_find_unusable_device(m), m.ethernet ? "/dev/eth0" : "");
    }
    EXPECT_TRUE(board_models[0].ethernet && board_models[1].ethernet && !board_models[2].ethernet);
}

TEST_F(BoardTest, AnUnpreparedRootNamesItsFirstMissingDevice) {
    EXPECT_EQ(board_find_unusable_device(this_model), "");
    ASSERT_EQ(::unlink(root.path("/dev/rtc0").c_str()), 0);
    EXPECT_EQ(board_find_unusable_device(this_model), "/dev/rtc0");
    // Another model's frame memory is not this model's.
    ASSERT_TRUE(board_create_devices(this_model, false));
    const BOARD_MODEL& other = *board_model_of(this_model.code == 350 ? 320 : 350);
    ASSERT_TRUE(board_fb_create(other, false));
    EXPECT_EQ(board_find_unusable_device(this_model), "/dev/fb0");
}
