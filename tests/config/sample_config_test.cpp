// The sample project's machine configuration (mksample) through the panel's
// own decoder: every field lands where the sample needs it, for each PLC
// family whose plug-in this model's interface has.
#include <gtest/gtest.h>

#include "config_fixture.h"
#include "sample_project.h"

namespace {

using SampleConfigTest = ConfigTest;

const sample::Model& this_model() { return *sample::find_model(PANEL_MODEL_NAME); }

// Every family, the configuration model code, the station, the port's data
// format, and the basic-communication areas {type, address}.
struct FamilyCase {
    const char* plc;
    uint8_t type_plc, station, character;
    uint8_t word_type;
    uint32_t word_addr;
    uint8_t bit_type;
    uint32_t bit_addr;
};
const FamilyCase family_cases[] = {
    {"MC", 42, 0, 0x81, 0x37, 0, 0x22, 0},                      // D0, M0 as words; 8 data bits, odd parity
    {"FINS", 58, 0, 0x02, 0x2A, 0, 0x22, 0},                    // DM0, CIO 0; 7 data bits, even parity
    {"ZB", 6, 1, 0x81, 0x26, 0, 0x22, 0},                       // unit 1: D0, R0
    {"ZB7", 11, 1, 0x81, 0x2D, 0xFF000000, 0x22, 0xFFF00000},  // station 1: DT0 and WR0 of bank G
};

// The fields after the areas: the same for every family but the ports'
// station and data format.
void expect_rest(const MACHINE_CONFIG& mc, const FamilyCase& c) {
    for (const PORT_PARAM* port : {&mc.com_config.com_port, &mc.com_config.tool_port}) {
        EXPECT_EQ(port->src_unit, 0);
        EXPECT_EQ(port->dst_unit, c.station);
        EXPECT_EQ(port->speed.baudrate, 10);  // 115200
        EXPECT_EQ(port->speed.character, c.character);
        EXPECT_EQ(port->wait_msec, 0);
        EXPECT_EQ(port->on_error.retry_cnt, 3);
        EXPECT_EQ(port->on_error.wait_sec, 1);
        EXPECT_EQ(port->on_error.disp_errcode, 2);  // shown while it lasts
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

TEST_F(SampleConfigTest, TheDecoderTakesEveryFieldOfEachFamilyThisModelRuns) {
    int decoded = 0;
    for (const FamilyCase& c : family_cases) {
        SCOPED_TRACE(c.plc);
        const sample::Plc& plc = *sample::find_plc(c.plc);
        if (!sample::runs_on(plc, this_model())) continue;
        ++decoded;
        ASSERT_EQ(decode(sample::configuration(plc, this_model(), model::zef_code)), 0);
        const MACHINE_CONFIG& mc = machine_config;
        EXPECT_EQ(is_version_NG, 0);
        EXPECT_EQ(mc.basic_config.plc_model, c.type_plc);
        EXPECT_EQ(mc.basic_config.hmx_model, model::zef_code);
        EXPECT_EQ(mc.basic_config.com_connect.mode, 0);
        EXPECT_EQ(mc.basic_config.tool_connect.mode, 0);
        // 8-byte form {slot 0, index 0, station}; 7-byte form {port 0, unit}.
        const uint8_t b = kOldForm ? c.station : 0;
        expect_dev(mc.basic_config.basic_com.word_area, 0, b, c.station, c.word_type, c.word_addr);
        expect_dev(mc.basic_config.basic_com.bit_area, 0, b, c.station, c.bit_type, c.bit_addr);
        expect_rest(mc, c);
    }
    EXPECT_EQ(decoded, kOldForm ? 2 : 4);
}

TEST_F(SampleConfigTest, TheVerticalMountCodeMakesAPortraitPanel) {
    if (PANEL_MODEL != MODEL_QV320) GTEST_SKIP() << "201 is the QV320's vertical-mount code";
    ASSERT_EQ(decode(sample::configuration(*sample::find_plc("MC"), this_model(), 201)), 0);
    EXPECT_EQ(machine_config.basic_config.hmx_model, 201);
    EXPECT_TRUE(is_vertical_model());
}

}  // namespace
