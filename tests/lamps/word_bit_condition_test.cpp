// A condition on one bit of a word device ("D100 bit 3 ON") through every
// user of the condition block: each user is compiled from its own record or
// file, D100 is set in the device cache, one device-change walk runs the
// real handlers, and the user's own target shows whether the condition
// held. Worked out by hand: of 0, 8, 7 and 0xFFF7 only 8 has bit 3 set;
// of 0x00100000, 0x000FFFFF and 0xFFEFFFFF only the first has bit 20 set
// (the device taken as 32 bits, code bit 7). A bit number
// past the device's width refuses the record: the part, row or area is
// left out and counted, and the rest is compiled.
#include <cstring>
#include <string>
#include <vector>

#include "compiler/analysis_datalogging.h"
#include "compiler/writedevice_to_scantable.h"
#include "config/config_file.h"
#include "kernel/endian.h"
#include "lamp_fixture.h"
#include "logtrig/log_setting_file.h"
#include "scan/data_input.h"
#include "scan/data_part.h"
#include "scan/input_data_doc.h"
#include "scan/keyboard_doc.h"
#include "scan/scan_common.h"
#include "scan/scan_data_logging.h"
#include "scan/scan_datapart_input.h"
#include "scan/scan_effect_condition.h"
#include "scan/scan_reverse_blink.h"
#include "scan/scan_switch.h"
#include "scan/scan_wrdev.h"
#include "scansupport/entry_service_fakes.h"
#include "scansupport/switch_service_fakes.h"
#include "store/machine_config.h"

namespace {

constexpr uint8_t M = TEST_BIT_TYPE;
constexpr uint8_t D = TEST_WORD_TYPE;
constexpr uint32_t kD100 = 100;

enum class User { lamp_show, lamp_reverse, switch_interlock, data_start, write_device_row, logging_trigger };

const char* user_name(User u) {
    switch (u) {
    case User::lamp_show: return "LampShow";
    case User::lamp_reverse: return "LampReverse";
    case User::switch_interlock: return "SwitchInterlock";
    case User::data_start: return "DataStart";
    case User::write_device_row: return "WriteDeviceRow";
    case User::logging_trigger: return "LoggingTrigger";
    }
    return "?";
}

// The entry a user's condition drives (data_start has no chain).
uint16_t governed_func(User u) {
    switch (u) {
    case User::lamp_show: return FUNC_LAMP_DRAWING;
    case User::lamp_reverse: return FUNC_REVERSE_CONTROL;
    case User::switch_interlock: return FUNC_SWITCH_TOUCH_ON;
    case User::write_device_row: return FUNC_WDEVICE_CONDITION1;
    case User::logging_trigger: return FUNC_LOG_SMP_TRIG;
    case User::data_start: return 0;
    }
    return 0;
}

sf::Condition d100_bit(uint8_t code, uint8_t bit) {
    sf::Condition c;
    c.code = code;
    c.dev = test_dev(D, kD100);
    c.bit = bit;
    return c;
}

// A lamp on M1 (on/off) with a show condition, or with the conditional
// reverse code 1 over the normal code 0.
sf::Bytes lamp_record(const sf::Condition& c, bool show) {
    sf::Part p(32, kForm);
    p.u16(0).u8(4).text("LAMP").u8(0).u8(0x01).dev(test_dev(M, 1)).u8(1);
    p.u8(show ? 0x80 : 0);
    if (show) p.condition(c);
    p.reverse_normal(0).reverse_condition(show ? 0 : 1, c);
    p.u8(0).u8(0);
    p.display_onoff(0, sf::Box{10, 50, 39, 19}, 16, 16);
    return p.end();
}

// A switch setting M2 on touch, with an interlock.
sf::Bytes switch_record(const sf::Condition& c) {
    sf::Part p(34, kForm);
    p.u16(0).u8(2).text("SW").u8(0);
    p.u8(0x00).dev(test_dev(M, 2));
    p.u8(1).condition(c);
    p.u8(1).u16(100).u16(20).u16(159).u16(49);
    p.u8(0).u8(0).u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0);
    p.display_not(0, sf::Box{100, 49, 59, 29}, 16);
    return p.end();
}

// A US16 data part on D200 whose entry starts by the condition (and by a
// touch), keyboard 0.
sf::Bytes data_record(const sf::Condition& c) {
    sf::Part p(33, kForm);
    p.u16(7).u8(1).text("S").u8(0).u8(5).u8(DATA_INPUT_ON | DATA_INPUT_TOUCH_START | DATA_INPUT_CONDITION_START);
    p.condition(c);
    p.u8(0).u8(0);
    p.font(1, 0x00);
    p.u8(0).u8(0x80).u8(DATA_TYPE_US16).u8(0);
    p.dev(test_dev(D, 200)).u8(0).rgb({255, 255, 255}).u8(0);
    p.reverse_normal(0).reverse_condition(0);
    p.u8(0).u8(0).u8(0).u8(0);
    p.u16(100).u16(50);
    return p.end();
}

// A data file: the 14-byte head in front of the body.
std::vector<uint8_t> data_file(uint8_t code, const sf::Bytes& body) {
    sf::Writer w(kForm);
    const uint32_t total = uint32_t(14 + body.size());
    w.u32(total - 4).u32(total - 8).u8(2).u8(code).u32(0).raw(body);
    return w.bytes();
}

// A write-device file of one global row "set M3" under the condition.
std::vector<uint8_t> wrdev_file(const sf::Condition& c) {
    sf::Writer w(kForm);
    w.fill(6).fill(2).u8(0).u16(1);
    w.u8(0).u8(1).text("R").u8(0).u8(0);
    w.u8(1).condition(c).u8(0);
    w.u8(0x00).dev(test_dev(M, 3));
    return data_file(0x0C, w.bytes());
}

// A data-logging setting file of one area sampling on the condition.
std::vector<uint8_t> logging_file(const sf::Condition& c) {
    logcfgtest::Area a;
    a.area = 3;
    a.trig = 2;
    sf::Writer cond(kForm);
    cond.condition(c);
    ConfigFile block;
    block.raw(cond.bytes()).dev(logcfgtest::file_dev(logcfgtest::REG, 500)).u8(0).u16(10);
    a.trig_block = block.bytes;
    return logcfgtest::setting_file({a});
}

class WordBitCondition : public LampTest {
protected:
    void SetUp() override {
        LampTest::SetUp();
        reset_entry_service_fakes();
        reset_switch_service_fakes();
        machine_config.security_config.setting = 0;
        machine_config.various_config.flags = 0;
        input_data_change_screen = FALSE;
        init_keyboard_doc();
        init_input_data_doc();
        std::memset(&logging_config, 0, sizeof logging_config);
        data_ctrl_config = {};
    }
    void TearDown() override {
        input_data_change_screen = FALSE;
        init_keyboard_doc();
        init_input_data_doc();
        std::memset(&logging_config, 0, sizeof logging_config);
        data_ctrl_config = {};
        AnalysisDataLogging(nullptr, nullptr, nullptr);
        LampTest::TearDown();
    }

    // Compiles the user with the condition; 0 on success.
    int compile_user(User u, const sf::Condition& c) {
        top = NexttableAddress;
        switch (u) {
        case User::lamp_show:
        case User::lamp_reverse:
        case User::switch_interlock:
        case User::data_start: {
            sf::ScreenFile f(1, kForm);
            sf::DirectoryRow r;
            r.code = 32;
            r.variants = {sf::Variant{0, sf::Bytes(16, 1), {}}};
            f.add_row(r);
            r.number = 1;
            f.add_row(r);
            if (u == User::switch_interlock) f.add_part(switch_record(c));
            else if (u == User::data_start) f.add_part(data_record(c));
            else f.add_part(lamp_record(c, u == User::lamp_show));
            top = get_screen_scantable();
            return compile(f);
        }
        case User::write_device_row:
            return WritedeviceToScantable(place_in_image(wrdev_file(c)), -1, 1, 1);
        case User::logging_trigger:
            return AnalysisDataLogging(place_in_image(logging_file(c)), nullptr, nullptr);
        }
        return -1;
    }

    // The compare entries whose governed entry has the user's function code.
    std::vector<uchar*> compares_of(User u) const {
        std::vector<uchar*> out;
        for (const ScanEntry& e : read_scan_entries(top)) {
            const bool compare = (e.func_code >= 0x43 && e.func_code <= 0x5F) || (e.func_code >= 0x60 && e.func_code <= 0x79);
            if (!compare || e.tbl_bytes != 27) continue;
            uchar* cmp = scan_at(e.offset);
            const uchar* governed = get_link_entry(cmp, offsetof(EFFECT_CONDITION_COMPARE, Address_Table));
            if (get_le16(governed + 4) == governed_func(u)) out.push_back(cmp);
        }
        return out;
    }
    bool has_target(User u) const {
        if (u == User::data_start) {
            for (const ScanEntry& e : read_scan_entries(top))
                if (e.func_code == FUNC_DATA_INPUTCONDITION_COM) return true;
            return false;
        }
        return !compares_of(u).empty();
    }

    // Whether the condition held after one device-change walk, as the
    // user's target shows it.
    bool held(User u) {
        if (u == User::data_start) {
            is_data_starting = 0;
            scanning(SCAN_CHANGE_DEVICE, 0);
            return is_data_starting != 0;
        }
        const std::vector<uchar*> cmps = compares_of(u);
        EXPECT_EQ(cmps.size(), 1u) << user_name(u);
        if (cmps.empty()) return false;
        uchar* cmp = cmps[0];
        uchar* governed = get_link_entry(cmp, offsetof(EFFECT_CONDITION_COMPARE, Address_Table));
        const uint8_t at = cmp[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)];
        const bool effect = get_le16(cmp + 4) < 0x60;
        // Neither outcome before the walk.
        if (effect) clear_scan_active(governed);
        else governed[at] = 0x55;
        scanning(SCAN_CHANGE_DEVICE, 0);
        if (effect) return (governed[SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE) != 0;
        EXPECT_NE(governed[at], 0x55) << user_name(u) << ": the compare did not run";
        return governed[at] == cmp[offsetof(EFFECT_CONDITION_COMPARE, Materialized_Inf)];
    }

    // The byte count D100 was registered with (-1 none).
    int d100_registered() const {
        for (const auto& r : compiler_services.registrations)
            if (same_device(r.dev, make_test_device(D, kD100))) return r.bytes;
        return -1;
    }

    uchar* top = nullptr;
};

constexpr User kUsers[] = {User::lamp_show,  User::lamp_reverse,     User::switch_interlock,
                           User::data_start, User::write_device_row, User::logging_trigger};

struct BitCase {
    uint8_t code;    // 0x00 ON, 0x01 OFF; 0x80, 0x81 with 32-bit values
    uint8_t bit;
    uint32_t d100;   // the (32-bit) value of D100
    bool holds;
};

constexpr BitCase kBitCases[] = {
    {0x00, 3, 0, false},          {0x00, 3, 8, true},           {0x00, 3, 7, false},
    {0x00, 3, 0xFFF7, false},     {0x01, 3, 0, true},           {0x01, 3, 8, false},
    {0x01, 3, 7, true},           {0x01, 3, 0xFFF7, true},      {0x80, 20, 0x00100000, true},
    {0x80, 20, 0x000FFFFF, false}, {0x80, 20, 0xFFEFFFFF, false}, {0x81, 20, 0xFFEFFFFF, true},
    {0x81, 20, 0x00100000, false},
};

TEST_F(WordBitCondition, EveryUserFollowsTheTestedBit) {
    for (const User u : kUsers) {
        for (const BitCase& c : kBitCases) {
            SCOPED_TRACE(std::string(user_name(u)) + " code " + std::to_string(c.code) + " bit " +
                         std::to_string(c.bit) + " D100 " + std::to_string(c.d100));
            SetUp();
            scan_fakes.cache.set(make_test_device(D, kD100), c.d100);
            ASSERT_EQ(compile_user(u, d100_bit(c.code, c.bit)), 0);
            // The word is read as a word (two words for 32-bit values).
            EXPECT_EQ(d100_registered(), (c.code & 0x80) != 0 ? 4 : 2);
            EXPECT_EQ(held(u), c.holds);
            TearDown();
        }
    }
}

TEST_F(WordBitCondition, ABitPastTheDevicesWidthLeavesTheUserOut) {
    struct Past {
        uint8_t code;
        uint8_t bit;
    };
    for (const User u : kUsers) {
        for (const Past p : {Past{0x00, 16}, Past{0x01, 31}, Past{0x80, 32}}) {
            SCOPED_TRACE(std::string(user_name(u)) + " code " + std::to_string(p.code) + " bit " +
                         std::to_string(p.bit));
            SetUp();
            const uint32_t left_out = get_analysis_left_out();
            ASSERT_EQ(compile_user(u, d100_bit(p.code, p.bit)), 0);
            EXPECT_FALSE(has_target(u));
            EXPECT_EQ(get_analysis_left_out(), left_out + 1);
            if (u == User::logging_trigger) {
                EXPECT_FALSE(logging_config[3].is_valid);
            }
            TearDown();
        }
        // The last bit of each width is taken.
        for (const Past p : {Past{0x00, 15}, Past{0x80, 31}}) {
            SetUp();
            ASSERT_EQ(compile_user(u, d100_bit(p.code, p.bit)), 0);
            EXPECT_TRUE(has_target(u)) << user_name(u);
            TearDown();
        }
    }
}

TEST_F(WordBitCondition, AWordChangeThatLeavesTheBitAloneFeedsNothing) {
    for (const User u : {User::lamp_show, User::write_device_row, User::logging_trigger}) {
        SCOPED_TRACE(user_name(u));
        SetUp();
        const PLC_DEVICE d100 = make_test_device(D, kD100);
        scan_fakes.cache.set(d100, 8);
        ASSERT_EQ(compile_user(u, d100_bit(0x00, 3)), 0);
        EXPECT_TRUE(held(u));
        uchar* cmp = compares_of(u)[0];
        uchar* governed = get_link_entry(cmp, offsetof(EFFECT_CONDITION_COMPARE, Address_Table));
        const uint8_t at = cmp[offsetof(EFFECT_CONDITION_COMPARE, Address_Write)];
        // The word changes, bit 3 stays on: the compare is not fed again.
        governed[at] = 0x55;
        scan_fakes.cache.clear_changes();
        scan_fakes.cache.set(d100, 9);
        scanning(SCAN_CHANGE_DEVICE, 0);
        EXPECT_EQ(governed[at], 0x55);
        // Bit 3 goes off: it is.
        scan_fakes.cache.clear_changes();
        scan_fakes.cache.set(d100, 1);
        scanning(SCAN_CHANGE_DEVICE, 0);
        EXPECT_EQ(governed[at], cmp[offsetof(EFFECT_CONDITION_COMPARE, Un_Materialized_Inf)]);
        TearDown();
    }
}

TEST_F(WordBitCondition, AStartedEntryPutsTheStartBitBackInItsWord) {
    scan_fakes.cache.set(make_test_device(D, kD100), 8);
    ASSERT_EQ(compile_user(User::data_start, d100_bit(0x00, 3)), 0);
    ASSERT_TRUE(held(User::data_start));
    // The write task and the escape task return bit 3 of D100 to 0.
    for (const ScanEntry& e : read_scan_entries(top)) {
        if (e.func_code != FUNC_DATA_COMTASK_ESC) continue;
        run_scanfunc(e.func_code, scan_at(e.offset));
    }
    ASSERT_EQ(scan_fakes.bit_writes.size(), 1u);
    const BitWrite& w = scan_fakes.bit_writes[0];
    EXPECT_TRUE(same_device(w.org, make_test_device(D, kD100)));
    EXPECT_EQ(w.word_idx, 0);
    EXPECT_EQ(w.bit_idx, 3);
    EXPECT_EQ(w.flag, 0);
    EXPECT_TRUE(scan_fakes.writes.empty());
}

}  // namespace
