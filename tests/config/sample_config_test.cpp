// The sample project's machine configuration (mksample) through the panel's
// own decoder: every field lands where the sample needs it.
#include <gtest/gtest.h>

#include "config_fixture.h"
#include "sample_project.h"

namespace {

class SampleConfigTest : public ConfigTest {
protected:
    void SetUp() override {
        if (kOldForm) GTEST_SKIP() << "the sample is made for QV310 and QV320";
        ConfigTest::SetUp();
    }
};

TEST_F(SampleConfigTest, TheDecoderTakesEveryField) {
    ASSERT_EQ(decode(sample::configuration(model::zef_code)), 0);
    const MACHINE_CONFIG& mc = machine_config;
    EXPECT_EQ(is_version_NG, 0);
    EXPECT_EQ(mc.basic_config.plc_model, 42);
    EXPECT_EQ(mc.basic_config.hmx_model, model::zef_code);
    EXPECT_EQ(mc.basic_config.com_connect.mode, 0);
    EXPECT_EQ(mc.basic_config.tool_connect.mode, 0);
    expect_dev(mc.basic_config.basic_com.word_area, 0, 0, 0, 0x37, 0);
    expect_dev(mc.basic_config.basic_com.bit_area, 0, 0, 0, 0x22, 0);
    for (const PORT_PARAM* port : {&mc.com_config.com_port, &mc.com_config.tool_port}) {
        EXPECT_EQ(port->src_unit, 0);
        EXPECT_EQ(port->dst_unit, 0);
        EXPECT_EQ(port->speed.baudrate, 10);  // 115200
        EXPECT_EQ(port->speed.character, 0x81);
        EXPECT_EQ(port->wait_msec, 0);
        EXPECT_EQ(port->on_error.retry_cnt, 3);
        EXPECT_EQ(port->on_error.wait_sec, 1);
        EXPECT_EQ(port->on_error.disp_errcode, 1);
        EXPECT_EQ(port->thr_unit, 0);
    }
#if PANEL_HAS_ETHERNET
    EXPECT_EQ(mc.com_config.ether_port.on_error.retry_cnt, 3);
#endif
    EXPECT_EQ(mc.startup_screen.screen_no, 1);
    EXPECT_EQ(mc.startup_screen.delay_sec, 0);
    EXPECT_EQ(mc.auto_paging.group_cnt, 0);
    EXPECT_EQ(mc.various_config.flags, 0x01);  // touch sound, no language device
    EXPECT_EQ(mc.various_config.backlight_min, 0);
    EXPECT_EQ(mc.clock_config.refer.setting, 1);
    EXPECT_EQ(mc.clock_config.output.setting, 0);
    EXPECT_EQ(mc.recipe_config.setting, 0);
    EXPECT_EQ(mc.alarm_history.setting, 0);
    EXPECT_EQ(mc.line_history.setting, 0);
    EXPECT_FALSE(is_vertical_model());
}

TEST_F(SampleConfigTest, TheVerticalMountCodeMakesAPortraitPanel) {
    if (PANEL_MODEL != MODEL_QV320) GTEST_SKIP() << "201 is the QV320's vertical-mount code";
    ASSERT_EQ(decode(sample::configuration(201)), 0);
    EXPECT_EQ(machine_config.basic_config.hmx_model, 201);
    EXPECT_TRUE(is_vertical_model());
}

}  // namespace
