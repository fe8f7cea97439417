// The display polarity the PLC sets through the bit area, as the host
// board's frame-buffer driver records it.
#include <cstring>

#include "board/board_fb.h"
#include "scan/scan_basic_com.h"
#include "scan/scanning.h"
#include "store/basic_com.h"
#include "store/watch_segment.h"
#include "watch/watch_fixture.h"

namespace {

// Feeds a hand-made bit-area entry straight to check_basic_com_bit_value, without building a scan
// table.
class Polarity : public WatchTest {
protected:
    void SetUp() override {
        WatchTest::SetUp();
        // A global that outlives the test, so it is cleared to give each test the same start.
        reverse_bit = 0;
        area = make_dev(0, 0, 0, 0x21, 10);
        machine_config.basic_config.basic_com.bit_area = area;
        std::memset(&entry, 0, sizeof entry);
        entry.Scan_Header = SCAN_HEADER{int16_t(sizeof entry), 0x88, 0, FUNC_MAINSET_BIT};
        // Six bytes are the three words control_word caches.
        entry.Reference_Device = REFERENCE_DEVICE{area, 6};
    }
    void control_word(uint16_t w0) {
        // Marked changed on each call, so the change query answers TRUE whatever the word was
        // before.
        cache_words(area, {w0, 0, 0}).changed = true;
        check_basic_com_bit_value(reinterpret_cast<uchar*>(&entry));
    }
    PLC_DEVICE area{};
    MAINSET_BIT_REFDEVICE entry{};
};

TEST_F(Polarity, TheFrameBufferStandInRecordsThePolarityTheBitAreaAsksFor) {
    BOARD_FB_STATE st{};
    // Bit 8 of the first word is the one that asks for the reversed polarity.
    control_word(0x0100);
    ASSERT_TRUE(board_fb_get_state(&st));
    if constexpr (PANEL_MODEL == MODEL_QV350) {
        // One polarity only: no request.
        EXPECT_EQ(st.count[BOARD_FB_REQ_DATA_POL], 0u);
        return;
    }
    EXPECT_EQ(st.data_pol, 1u);
    EXPECT_EQ(st.count[BOARD_FB_REQ_DATA_POL], 1u);
    EXPECT_EQ(reverse_bit, 1);
    control_word(0x0000);
    ASSERT_TRUE(board_fb_get_state(&st));
    EXPECT_EQ(st.data_pol, 0u);
    // The count runs on from the first request, so 2 means exactly one more.
    EXPECT_EQ(st.count[BOARD_FB_REQ_DATA_POL], 2u);
    EXPECT_EQ(reverse_bit, 0);
}

}  // namespace
