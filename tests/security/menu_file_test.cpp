// The system-menu file: screens and fonts registered from a file made here,
// and the binding texts of system screens and switches.
#include "security/security_fixture.h"

#include <cstring>

#include "plccom/device_ref.h"
#include "scansupport/menu_file.h"
#include "scan/scan_func.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "store/true_type.h"
#include "sysscreens/sysmenu.h"

namespace {

constexpr bool kMenuOnQV350 = PANEL_MODEL == MODEL_QV350;

using screenfile::menu_record;

class MenuFileTest : public SecurityTest {
protected:
    void SetUp() override {
        SecurityTest::SetUp();
        start();
        init_screen_addr();
        std::fill(std::begin(menu_font), std::end(menu_font), nullptr);
    }
    // Writes the records back to back as the horizontal menu file, reads it.
    std::vector<size_t> install(const std::vector<std::vector<uint8_t>>& records) {
        std::vector<size_t> offsets;
        size_t at = 0;
        for (const auto& r : records) {
            offsets.push_back(at);
            at += r.size();
        }
        root.write_file("/qv/menu/horizontal.menu", screenfile::menu_file(records));
        EXPECT_EQ(init_menu(), OK);
        return offsets;
    }
    static uint32_t number_at(const BYTE* rec) { return rec == nullptr ? 0xFFFFFFFF : get_header_file_number(rec); }
};

TEST_F(MenuFileTest, ScreensAreRegisteredUnderTheirMappedNumbers) {
    install({menu_record(0x00, 0x0000), menu_record(0x00, 0x00FF), menu_record(0x00, 0xE500),
             menu_record(0x00, 0xF0FF), menu_record(0x00, 0x0210), menu_record(0x00, 0xE513)});
    const std::pair<uint16_t, uint16_t> mapped[] = {
        {0xE000, 0x0000}, {0xE0FF, 0x00FF}, {0xE500, 0xE500}, {0xF8FF, 0xF0FF}, {0xE210, 0x0210}, {0xE513, 0xE513}};
    for (auto [registered, stored] : mapped) {
        EXPECT_EQ(number_at(get_screen_address(registered)), stored) << std::hex << registered;
    }
    EXPECT_EQ(get_screen_address(0x0000), nullptr);
}

TEST_F(MenuFileTest, NumberMappingRules) {
    EXPECT_EQ(map_menu_screen_number(0xE512), 0xE512);
    EXPECT_EQ(map_menu_screen_number(0xF7FF), 0xFFFF);
    EXPECT_EQ(map_menu_screen_number(0x0FFF), 0xEFFF);
    EXPECT_EQ(map_menu_screen_number(0xE514), 0xC514);
}

TEST_F(MenuFileTest, FontsTakeTheirPositionInFileOrder) {
    install({menu_record(0x40, 7), menu_record(0x40, 3), menu_record(0x00, 0x0001), menu_record(0x33, 0x0002)});
    EXPECT_EQ(number_at(menu_font[0]), 7u);
    EXPECT_EQ(number_at(menu_font[1]), 3u);
    EXPECT_EQ(menu_font[2], nullptr);
    curr_screen.real_screen_no = 0xE001;
    EXPECT_EQ(get_true_type_address(0), menu_font[0]);
    EXPECT_EQ(get_true_type_address(255), menu_font[0]);
    EXPECT_EQ(get_true_type_address(1), menu_font[1]);
    // A record of another code is skipped, not registered.
    EXPECT_EQ(get_screen_address(0xE002), nullptr);
}

TEST_F(MenuFileTest, LaterRecordOfTheSameNumberReplacesTheEarlier) {
    install({menu_record(0x00, 0x0005, 10), menu_record(0x00, 0x0005, 30)});
    const BYTE* rec = get_screen_address(0xE005);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(get_header_valid_length(rec), 44u);
}

TEST_F(MenuFileTest, StepThatDoesNotPassTheHeaderEndsTheWalk) {
    std::vector<uint8_t> bad = menu_record(0x00, 0x0003);
    bad[4] = bad[5] = bad[6] = 0;
    bad[7] = 5;  // step 13: inside its own header
    install({menu_record(0x00, 0x0001), bad, menu_record(0x00, 0x0004)});
    EXPECT_NE(get_screen_address(0xE001), nullptr);
    EXPECT_EQ(get_screen_address(0xE003), nullptr);
    EXPECT_EQ(get_screen_address(0xE004), nullptr);
}

// A cut file: the last record states more bytes than the file still
// holds; it is not registered (its readers would go past the buffer), the
// whole records before it are.
TEST_F(MenuFileTest, RecordReachingPastTheFileEndIsNotRegistered) {
    for (uint8_t code : {uint8_t{0x00}, uint8_t{0x40}}) {
        SCOPED_TRACE(int(code));
        std::fill(std::begin(menu_font), std::end(menu_font), nullptr);
        init_screen_addr();
        std::vector<uint8_t> cut = menu_record(code, 0x0007, 40);
        cut.resize(cut.size() - 10);
        root.write_file("/qv/menu/horizontal.menu",
                        screenfile::menu_file({menu_record(0x00, 0x0006), menu_record(0x40, 2), cut}));
        EXPECT_EQ(init_menu(), OK);
        EXPECT_NE(get_screen_address(0xE006), nullptr);
        EXPECT_EQ(number_at(menu_font[0]), 2u);
        EXPECT_EQ(get_screen_address(0xE007), nullptr);
        EXPECT_EQ(menu_font[1], nullptr);
    }
}

// A second read of a changed file: a screen only the first file had is no
// longer registered (its record went with the first file's buffer).
TEST_F(MenuFileTest, ScreenOfAnEarlierFileGoesWithIt) {
    install({menu_record(0x00, 0x0011), menu_record(0x00, 0x0012)});
    ASSERT_NE(get_screen_address(0xE012), nullptr);
    install({menu_record(0x00, 0x0011, 30)});
    EXPECT_EQ(get_screen_address(0xE012), nullptr);
    const BYTE* rec = get_screen_address(0xE011);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(get_header_valid_length(rec), 44u);
}

// Without a menu file no menu screen exists, except the two transfer
// screens the PC tool's transfer mode needs: empty screens of their own
// numbers.
TEST_F(MenuFileTest, MissingFileFailsAndRegistersOnlyTheTransferScreens) {
    EXPECT_EQ(init_menu(), NG);
    EXPECT_EQ(get_screen_address(0xE000), nullptr);
    EXPECT_EQ(get_screen_address(0xE103), nullptr);
    EXPECT_EQ(number_at(get_screen_address(0xE100)), 0xE100u);
    EXPECT_EQ(number_at(get_screen_address(0xE101)), 0xE101u);
}

// A binding text as the screen record holds it: a length byte's worth of
// bytes, the first skipped, NULs dropped.
std::vector<uchar> binding(const std::string& text) {
    std::vector<uchar> b{0x7F};
    for (char c : text) {
        b.push_back(uchar(c));
        b.push_back(0);
    }
    return b;
}

struct BindingCase {
    std::string text;
    uint16_t code;
    uint8_t type;
    uint32_t addr;
    uint8_t bytes;
};

class Binding : public ::testing::TestWithParam<BindingCase> {};

TEST_P(Binding, TextBecomesCodeDeviceAndByteCount) {
    const BindingCase& c = GetParam();
    std::vector<uchar> b = binding(c.text);
    uint16_t code = 0xFFFF;
    REFERENCE_DEVICE dev;
    std::memset(&dev, 0xAA, sizeof dev);
    EXPECT_EQ(get_func_param(int(b.size()), b.data(), &code, &dev), 0);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(dev.device.dev_type, c.type);
    EXPECT_EQ(get_dev_addr(&dev.device), c.addr);
    EXPECT_EQ(dev.Byte_Device, c.bytes);
    if (c.type == 0) {
        REFERENCE_DEVICE zero{};
        EXPECT_EQ(std::memcmp(&dev, &zero, sizeof dev), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Binding,
                         ::testing::Values(BindingCase{"ESCM1101 AF,30", 0x1101, 0xAF, 30, 2},
                                           BindingCase{"LCDS1124", 0x1124, 0, 0, 0},
                                           BindingCase{"VERS1001 AF,150:20", 0x1001, 0xAF, 150, 20},
                                           BindingCase{"MODE1001 8E,94", 0x1001, 0x8E, 94, 1},
                                           BindingCase{"LONG1001 AF,80:272", 0x1001, 0xAF, 80, 16},
                                           BindingCase{"DWRD1107 EF,72", 0x1107, 0xEF, 72, 4},
                                           BindingCase{"BYTE1107 CE,5", 0x1107, 0xCE, 5, 1}));

TEST(BindingDispatch, CodeWithoutAHandlerReachesTheDummyMessage) {
    std::vector<uchar> b = binding("PLCS101D");
    uint16_t code = 0;
    REFERENCE_DEVICE dev{};
    get_func_param(int(b.size()), b.data(), &code, &dev);
    ASSERT_EQ(code, 0x101D);
    uchar entry[32] = {};
    entry[SCAN_FUNC_CODE_OFFSET] = uchar(code);
    entry[SCAN_FUNC_CODE_OFFSET + 1] = uchar(code >> 8);
    testing::internal::CaptureStdout();
    run_scanfunc(code, entry);
    const std::string err = testing::internal::GetCapturedStdout();
    EXPECT_EQ(err.find("Dummy function called.FunCode = 101d") != std::string::npos, kMenuOnQV350) << err;
}

TEST(VersionText, FiveCharactersFromAVersion) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x1100, "1.10 "}, {0x1234, "1.234"}, {0x2100, "2.10 "}, {0xA0F0, "A.0F "}};
    for (auto [ver, text] : cases) {
        char out[6] = {};
        ver_to_str(ver, out);
        EXPECT_STREQ(out, text) << std::hex << ver;
    }
}

}  // namespace
