// Data parts of the login and change-password screens: the format code (on
// 0xE200 and 0xE201 the part's name) names the security field, whose value
// device becomes its system-menu word (type 0xAF) read with the field's
// byte count; the login field starts its input on system-menu bit 64, a new
// password pulses that bit, the level is checked against 1-15, and the
// password lengths are reported. Elsewhere the codes change nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/analysis_data.h"
#include "compiler/analysis_reader.h"
#include "kernel/machine_info.h"
#include "kernel/model.h"
#include "scan/data_part.h"
#include "scan/scan_datapart_input.h"
#include "scansupport/compiler_service_fakes.h"
#include "scansupport/scan_fixture.h"
#include "scansupport/screen_file.h"
#include "scansupport/switch_service_fakes.h"
#include "store/machine_config.h"

namespace sf = screenfile;

namespace {
constexpr sf::DevForm kSecForm = PANEL_MODEL == MODEL_QV350 ? sf::DevForm::seven : sf::DevForm::eight;

// An input part as the PC tool writes it on these screens: input on, keyboard
// 0, its device a user word (the field replaces it).
struct FieldRecord {
    std::string name;
    uint8_t format = '3';
    uint8_t digits = 8;
    bool scaling_byte = false;  // the record's format has a scaling byte

    sf::Bytes bytes() const {
        sf::Part p(33, kSecForm);
        p.u16(3).u8(unsigned(name.size())).text(name).u8(0).u8(digits).u8(DATA_INPUT_ON).u8(0).u8(0);
        p.font(1, 0x00);
        p.u8(0).u8(0x80).u8(format);
        if (scaling_byte) p.u8(0);
        p.dev(sf::Dev{0, 0, 0, 0xA6, 900}).u8(0).rgb({255, 255, 255}).u8(0);
        p.reverse_normal(0).reverse_condition(0);
        p.u8(0).u8(0).u8(0).u8(0);
        p.u16(100).u16(50);
        return p.end();
    }
};

struct FieldCase {
    const char* label;
    uint16_t screen;
    FieldRecord record;
    uint8_t code;       // decoded format
    uint32_t word;      // system-menu word of the value
    int bytes;          // value bytes read
    uint8_t attribute;  // input attribute bits after the rewrite
    int* pass_size;     // the length reported, or null
};

class SecurityFields : public ScanTest, public ::testing::WithParamInterface<FieldCase> {
protected:
    void SetUp() override {
        ScanTest::SetUp();
        reset_compiler_service_fakes();
        machine_info.run_mode = RUNMODE_REGULAR;
        std::memset(&mc_index_refdev, 0xFF, sizeof mc_index_refdev);
    }
    void TearDown() override { clear_analysis_bound(); }

    CUSTOM_DATA decode(const sf::Bytes& record, uint16_t screen) {
        held = record;
        curr_screen.screen_no = screen;
        const RECORD_READER bound{held.data(), held.data() + held.size(), false};
        set_analysis_bound(&bound);
        CUSTOM_DATA d{};
        LEN_ANALYSIS len{};
        Analysis_data(held.data(), &len, &d, 0);
        EXPECT_FALSE(is_analysis_overrun());
        EXPECT_EQ(len.partdata, held.size());
        return d;
    }
    // Registrations of a device with this type and address.
    static std::vector<DeviceRegistration> registered(uint8_t type, uint32_t addr) {
        std::vector<DeviceRegistration> out;
        for (const auto& r : compiler_services.registrations)
            if (r.dev.dev_type == type && r.dev.dev_addr_org == addr) out.push_back(r);
        return out;
    }
    sf::Bytes held;
};

TEST_P(SecurityFields, FieldTakesItsSystemMenuWordAndSettings) {
    const FieldCase& c = GetParam();
    const CUSTOM_DATA d = decode(c.record.bytes(), c.screen);
    EXPECT_EQ(d.data_format.code_data, c.code);
    EXPECT_EQ(d.device_plc.dev_type, 0xAF);
    EXPECT_EQ(d.device_plc.dev_addr_org, c.word);
    EXPECT_EQ(d.byte_device, c.bytes);
    EXPECT_EQ(d.is_index, 0);
    EXPECT_EQ(d.index_serial_no, -1);
    EXPECT_EQ(d.attribute_inputdata.attribute_setting, c.attribute);
    const auto reg = registered(0xAF, c.word);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].bytes, c.bytes);
    EXPECT_TRUE(registered(0xA6, 900).empty()) << "the record's own device is not read";
    if (c.pass_size != nullptr) {
        EXPECT_EQ(*c.pass_size, c.record.digits);
    }
}

FieldRecord named(const std::string& name, uint8_t format, bool scaling = false) {
    FieldRecord r;
    r.name = name;
    r.format = format;
    r.scaling_byte = scaling;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SecurityFields,
    ::testing::Values(
        FieldCase{"LoginOnE403", 0xE403, FieldRecord{}, DATA_TYPE_ASC, 161, 8, 0x83,
                  &switch_services.pass_size_login},
        FieldCase{"CurrentByNameOnE201", 0xE201, named("CUR", DATA_TYPE_ASC), DATA_TYPE_ASC, 165, 8, DATA_INPUT_ON,
                  &switch_services.pass_size_current},
        FieldCase{"NewByNameOnE200", 0xE200, named("NEW", DATA_TYPE_ASC), DATA_TYPE_ASC, 169, 8,
                  DATA_INPUT_ON | DATA_INPUT_TRIGGER, &switch_services.pass_size_new},
        FieldCase{"ConfirmationByNameOnE200", 0xE200, named("CHECK", DATA_TYPE_ASC), DATA_TYPE_ASC, 173, 8,
                  DATA_INPUT_ON | DATA_INPUT_CONDITION_START, &switch_services.pass_size_confirm},
        FieldCase{"UserNumberByNameOnE200", 0xE200, named("NO", DATA_TYPE_US16, true), DATA_TYPE_US16, 177, 2,
                  DATA_INPUT_ON, nullptr},
        FieldCase{"LevelByNameOnE201", 0xE201, named("LEVEL", DATA_TYPE_US16, true), DATA_TYPE_US16, 178, 2,
                  DATA_INPUT_ON | DATA_INPUT_RANGE_CHECK, nullptr},
        FieldCase{"LevelByCodeOnE30F", 0xE30F, named("", '4', true), DATA_TYPE_US16, 178, 2,
                  DATA_INPUT_ON | DATA_INPUT_RANGE_CHECK, nullptr},
        FieldCase{"CurrentByCodeOnE300", 0xE300, named("", '2'), DATA_TYPE_ASC, 165, 8, DATA_INPUT_ON,
                  &switch_services.pass_size_current}),
    [](const ::testing::TestParamInfo<FieldCase>& i) { return std::string(i.param.label); });

TEST_F(SecurityFields, LoginFieldStartsOnBitSixtyFourWhichIsReadAsOneByte) {
    const CUSTOM_DATA d = decode(FieldRecord{}.bytes(), 0xE400);
    const COMMON_CONDITION& c = d.attribute_inputdata.common_condition;
    EXPECT_EQ(c.code_compare & 0x0F, 0);  // compare kind 0: on
    EXPECT_EQ(c.device_origin_compare.dev_plc.dev_type, 0x8E);
    EXPECT_EQ(c.device_origin_compare.dev_plc.dev_addr_org, 64u);
    EXPECT_EQ(c.device_origin_compare.no_bit, 0);
    const auto reg = registered(0x8E, 64);
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg[0].bytes, 1);
}

TEST_F(SecurityFields, NewPasswordPulsesBitSixtyFourForHalfASecond) {
    const CUSTOM_DATA d = decode(named("NEW", DATA_TYPE_ASC).bytes(), 0xE201);
    const ATTRIBUTE_TRIGGEROUTPUT& t = d.attribute_inputdata.attribute_triggeroutput;
    EXPECT_EQ(t.device_plc.dev_type, 0x8E);
    EXPECT_EQ(t.device_plc.dev_addr_org, 64u);
    EXPECT_EQ(t.on_time, 5);
}

TEST_F(SecurityFields, LevelIsCheckedFromOneToFifteen) {
    const CUSTOM_DATA d = decode(named("LEVEL", DATA_TYPE_US16, true).bytes(), 0xE200);
    const ATTRIBUTE_CHECKINPUT& k = d.attribute_inputdata.attribute_checkinput;
    EXPECT_EQ(k.byte_value, 2);
    EXPECT_EQ(k.maxvalue.value16, 15);
    EXPECT_EQ(k.minvalue.value16, 1);
}

TEST_F(SecurityFields, ConfirmationStartsOnBitSixtyFourOnlyInLandscape) {
    compiler_services.vertical_model = true;
    const CUSTOM_DATA d = decode(named("CHECK", DATA_TYPE_ASC).bytes(), 0xE200);
    EXPECT_EQ(d.device_plc.dev_addr_org, 173u);
    EXPECT_EQ(d.attribute_inputdata.attribute_setting, DATA_INPUT_ON);
}

TEST_F(SecurityFields, NamesCountOnlyOnE200AndE201) {
    // A name that only begins with "NO" is the user number.
    const CUSTOM_DATA note = decode(named("NOTE", DATA_TYPE_US16, true).bytes(), 0xE201);
    EXPECT_EQ(note.device_plc.dev_addr_org, 177u);
    // On a user-designed change-password screen the name is not read: the
    // ordinary text code keeps the record's device.
    const CUSTOM_DATA d = decode(named("NEW", DATA_TYPE_ASC).bytes(), 0xE305);
    EXPECT_EQ(d.data_format.code_data, DATA_TYPE_ASC);
    EXPECT_EQ(d.device_plc.dev_type, 0xA6);
    EXPECT_EQ(d.device_plc.dev_addr_org, 900u);
}

TEST_F(SecurityFields, CodesOutsideTheSecurityScreensChangeNothing) {
    const CUSTOM_DATA d = decode(FieldRecord{}.bytes(), 1);
    EXPECT_EQ(d.data_format.code_data, '3');
    EXPECT_EQ(d.device_plc.dev_type, 0xA6);
    EXPECT_EQ(d.device_plc.dev_addr_org, 900u);
    EXPECT_EQ(d.attribute_inputdata.attribute_setting, DATA_INPUT_ON);
    EXPECT_EQ(switch_services.pass_size_login, -1);
}

}  // namespace
