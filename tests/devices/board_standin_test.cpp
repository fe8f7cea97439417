// The device stand-ins themselves: descriptors that follow the board root,
// the sparse eMMC, the frame-buffer driver's state, the ADC's readings and
// the buzzer log.
#include "board/board_adc.h"
#include "board/board_buzzer.h"
#include "board/board_devices.h"
#include "board/board_emmc.h"
#include "board/board_fb.h"
#include "board/board_gpio.h"
#include "board/board_models.h"
#include "fakes.h"
#include "kernel/model.h"
#include "support/this_model.h"

#include <gtest/gtest.h>

#include <linux/fb.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class StandIn : public DeviceTest {};

}  // namespace

TEST_F(StandIn, AKeptDescriptorFollowsTheBoardRoot) {
    int fd = board_gpio_open(O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(board_gpio_set_line(50, 0));
    // The 9 is neither line level, so a request that succeeds without filling in the value cannot
    // pass for a reading of 0 or 1. It is set again before each later read for the same reason.
    GPIO_PARAM p{50, 9};
    ASSERT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
    EXPECT_EQ(p.val, 0u);
    {
        // The inner scope matters: when this root goes away the first one is current again, and
        // the same descriptor must read its low line once more.
        TestRoot other;  // a second root, with the line high
        ASSERT_TRUE(board_create_devices(this_model, false));
        p.val = 9;
        ASSERT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
        EXPECT_EQ(p.val, 1u);
    }
    p.val = 9;
    ASSERT_EQ(board_gpio_ioctl(fd, GPIO_GET, &p), 0);
    EXPECT_EQ(p.val, 0u);
    EXPECT_EQ(board_gpio_close(fd), 0);
}

TEST_F(StandIn, TheEmmcIsAFullSizeSparseFile) {
    struct stat st {};
    ASSERT_EQ(::stat(root.path("/dev/mmcblk0").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), BOARD_EMMC_SIZE);
    // The st_blocks field counts units of 512 bytes, so this limits the space really allocated to
    // under 1 MiB while st_size shows the full device.
    EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512u, 1024u * 1024u);
    const uint8_t word[4] = {1, 2, 3, 4};
    ASSERT_TRUE(board_emmc_write(0x41000, word, 4));
    ASSERT_TRUE(board_create_devices(this_model, false));  // kept
    uint8_t back[4] = {};
    ASSERT_TRUE(board_emmc_read(0x41000, back, 4));
    EXPECT_EQ(back[3], 4);
    ASSERT_TRUE(board_emmc_create(true));  // a new device reads as zero
    ASSERT_TRUE(board_emmc_read(0x41000, back, 4));
    EXPECT_EQ(back[3], 0);
    // Two of the four bytes lie inside the device and two beyond it; such a read fails instead of
    // coming back short.
    EXPECT_FALSE(board_emmc_read(BOARD_EMMC_SIZE - 2, back, 4));
}

TEST_F(StandIn, TheFrameBufferDriverReportsTheModelsFrameMemory) {
    int fd = ::open(root.path("/dev/fb0").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    fb_var_screeninfo var{};
    ASSERT_EQ(board_fb_ioctl(fd, FBIOGET_VSCREENINFO, &var), 0);
    // The cast makes the whole product a size_t, and dividing last turns bits into bytes for the
    // full frame.
    EXPECT_EQ(static_cast<size_t>(var.xres) * var.yres * var.bits_per_pixel / 8, board_fb_bytes(this_model));
    EXPECT_EQ(var.yres_virtual, 2 * var.yres);
    // Another visible mode is refused; the virtual size is taken.
    fb_var_screeninfo bad = var;
    bad.xres = 100;
    EXPECT_EQ(board_fb_ioctl(fd, FBIOPUT_VSCREENINFO, &bad), -1);
    EXPECT_EQ(errno, EINVAL);
    // Only the virtual height changes here, from two frames to one, so the visible mode still
    // matches and the request is accepted.
    var.yres_virtual = var.yres;
    EXPECT_EQ(board_fb_ioctl(fd, FBIOPUT_VSCREENINFO, &var), 0);
    EXPECT_EQ(board_fb_ioctl(fd, 0x46FF, nullptr), -1);
    EXPECT_EQ(errno, ENOTTY);
    ::close(fd);
    BOARD_FB_STATE st{};
    ASSERT_TRUE(board_fb_get_state(&st));
    EXPECT_EQ(st.yres_virtual, st.yres);
    EXPECT_EQ(st.count[BOARD_FB_REQ_GET_VSCREENINFO], 1u);
    // Two mode changes were sent, but the refused one is not counted.
    EXPECT_EQ(st.count[BOARD_FB_REQ_PUT_VSCREENINFO], 1u);
}

TEST_F(StandIn, TheAdcAnswersTouchAndStrapChannels) {
    int fd = board_adc_open(O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(board_adc_ioctl(fd, IMX_ADC_INIT, nullptr), 0);
    t_adc_convert_param p{};
    p.channel = TS_XY_POS;
    ASSERT_EQ(board_adc_ioctl(fd, IMX_ADC_CONVERT, &p), 0);
    EXPECT_EQ(p.result[0], 0);
    ASSERT_TRUE(board_touch_press_raw(1234, 2345, 0));
    ASSERT_EQ(board_adc_ioctl(fd, IMX_ADC_CONVERT, &p), 0);
    EXPECT_EQ(p.result[0], 1234);
    EXPECT_EQ(p.result[1], 2345);
    ASSERT_TRUE(board_adc_set_channel(2, 777));
    // Clearing the block removes the 1234 left by the touch conversion, so the 777 must come from
    // this request.
    p = {};
    p.channel = GER_PURPOSE_ADC1;
    ASSERT_EQ(board_adc_ioctl(fd, IMX_ADC_CONVERT, &p), 0);
    EXPECT_EQ(p.result[0], 777);
    uint32_t conversions = 0, inits = 0;
    ASSERT_TRUE(board_adc_get_counts(&conversions, &inits));
    // Three conversions ran: touch without a press, touch with one, and the strap channel, which
    // leaves this count alone.
    EXPECT_EQ(conversions, 2u);  // touch conversions only
    EXPECT_EQ(inits, 1u);
    EXPECT_EQ(board_adc_close(fd), 0);
}

TEST_F(StandIn, TheBuzzerLogsEveryRequestInOrder) {
    int fd = board_buzzer_open(O_RDWR);
    ASSERT_GE(fd, 0);
    int32_t tone = 2048;
    buzzer_param p{48, 48, 2};
    ASSERT_EQ(board_buzzer_ioctl(fd, BUZZER_TONE, &tone), 0);
    ASSERT_EQ(board_buzzer_ioctl(fd, BUZZER_START, &p), 0);
    ASSERT_EQ(board_buzzer_ioctl(fd, BUZZER_STOP, nullptr), 0);
    EXPECT_EQ(board_buzzer_ioctl(fd, 0x7899, nullptr), -1);
    std::vector<BOARD_BUZZER_ENTRY> log;
    ASSERT_TRUE(board_buzzer_read_log(&log));
    // Four requests were sent; the unknown one failed and left no entry.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].request, BUZZER_TONE);
    EXPECT_EQ(log[0].a, 2048);
    EXPECT_EQ(log[1].request, BUZZER_START);
    // A start keeps its parameters in order as a, b and c, here 48, 48 and 2, while a tone request
    // uses a alone.
    EXPECT_EQ(log[1].b, 48);
    EXPECT_EQ(log[1].c, 2);
    EXPECT_EQ(log[2].request, BUZZER_STOP);
    board_buzzer_close(fd);
    ASSERT_TRUE(board_buzzer_create(true));
    ASSERT_TRUE(board_buzzer_read_log(&log));
    EXPECT_TRUE(log.empty());
}
