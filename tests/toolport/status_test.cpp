// Status and information commands in-process through the dispatcher:
// answers worked out byte by byte from their layouts for this model.
#include <string>

#include "config/config_file.h"
#include "drivers/plc_driver.h"
#include "firmware/emmc_image.h"
#include "firmware/firm_update.h"
#include "kernel/utils.h"
#include "logging/data_logging.h"
#include "plccom/plc_info_table.h"
#include "support/internal_areas.h"
#include "sysscreens/sysmenu.h"
#include "tool_file_fixture.h"
#include "toolcom/tool_port.h"

namespace {
using pctool::Bytes;

#if PANEL_MODEL == MODEL_QV310
constexpr uint8_t kZef = 58;
#elif PANEL_MODEL == MODEL_QV320
constexpr uint8_t kZef = 73;
#else
constexpr uint8_t kZef = 49;
#endif

Bytes text_bytes(const std::string& s, bool with_nul = false) {
    Bytes b(s.begin(), s.end());
    if (with_nul) b.push_back(0);
    return b;
}

class StatusTest : public ToolFileTest {
protected:
    void SetUp() override {
        ToolFileTest::SetUp();
        std::copy(std::begin(plc_driver_info), std::end(plc_driver_info), saved_drivers);
        saved_idx = plc_drv_idx;
        std::fill(std::begin(plc_driver_info), std::end(plc_driver_info), nullptr);
        plc_drv_idx = 0;
        set_ZEF_model();
    }
    void TearDown() override {
        std::copy(std::begin(saved_drivers), std::end(saved_drivers), plc_driver_info);
        plc_drv_idx = saved_idx;
        std::memset(&logging_config, 0, sizeof logging_config);
        ToolFileTest::TearDown();
    }
    // A project: the smallest configuration (Ethernet 192.168.1.10/24,
    // gateway 192.168.1.1, port 9094 on the models that have it).
    void store_project() {
        put_user("02-04-00000000", head::minimal().end().finish());
        restart_store();
        ASSERT_EQ(load_machine_config(), 0);
    }
    static PLC_DRIVER driver(uint8_t code, uint16_t version) {
        PLC_DRIVER d{};
        d.plc_model[0] = code;
        d.drv_ver = version;
        return d;
    }

    const PLC_DRIVER* saved_drivers[PLC_DRV_SLOTS] = {};
    int saved_idx = 0;
};

TEST_F(StatusTest, StatusAnswersByteExact) {
    store_project();
    const PLC_DRIVER zb = driver(8, 0x0123);  // the ZB driver: model 6
    plc_driver_info[0] = &zb;
    const uint16_t firm = get_firm_version();
    const uint8_t hi = uint8_t(firm >> 8), lo = uint8_t(firm);
#if PANEL_MODEL == MODEL_QV350
    machine_config.basic_config.plc_model = 6;
#else
    // Drivers only in slots 0 and 2.
    const PLC_DRIVER melq = driver(42, 0x0456);
    plc_driver_info[2] = &melq;
    machine_config.plc_model_config[0] = {6, 1};
    machine_config.plc_model_config[1] = {0xFF, 0};
    machine_config.plc_model_config[2] = {42, 2};
    machine_config.plc_model_config[3] = {58, 2};
#endif
    // Model, firmware high, slot-0 model, 1, 0, mismatch, firmware, no
    // project, slot-0 driver version, firmware low, 0.
    const Bytes head = {kZef, hi, 6, 0x01, 0x00, 0, hi, lo, 0, 0x01, 0x23, lo};
    Bytes want18 = head;
    want18.push_back(0x00);
    pctool::Answer a = serve(pctool::request(18, 0x0A0B));
    EXPECT_EQ(a.data, want18);
    EXPECT_EQ(a.raw.size(), 22u);  // length 17
    EXPECT_EQ(a.raw[3], 17);
    EXPECT_EQ(a.block, 0x0A0B);
    EXPECT_TRUE(a.bcc_ok);
    if (PANEL_HAS_ETHERNET) {
        Bytes want26 = head;
        for (uint8_t b : {0xFF, 0x00, 0x00, 42, 0x04, 0x56, 58, 0x00, 0x00}) want26.push_back(b);
        pctool::Answer b = serve(pctool::request(26, 7));
        EXPECT_EQ(b.data, want26);
        EXPECT_EQ(b.raw.size(), 30u);  // length 25
        EXPECT_EQ(b.block, 7);
    }
}

TEST_F(StatusTest, StatusProjectAndDriverFlags) {
    const PLC_DRIVER zb = driver(8, 1);
    const PLC_DRIVER melq = driver(42, 2);
    // No project stored: byte 10 0xFF, byte 16 1.
    plc_driver_info[0] = &zb;
    pctool::Answer none = serve(pctool::request(18, 1));
    EXPECT_EQ(none.data.at(2), 0xFF);
    EXPECT_EQ(none.data.at(8), 1);

    store_project();
#if PANEL_MODEL == MODEL_QV350
    machine_config.basic_config.plc_model = 6;
#else
    machine_config.plc_model_config[0] = {6, 1};
#endif
    EXPECT_EQ(serve(pctool::request(18, 1)).data.at(5), 0);  // the ZB driver runs model 6
    plc_driver_info[0] = &melq;
    EXPECT_EQ(serve(pctool::request(18, 1)).data.at(5), 1);
    plc_driver_info[0] = nullptr;
    EXPECT_EQ(serve(pctool::request(18, 1)).data.at(5), 1);  // no driver: 255
#if PANEL_MODEL != MODEL_QV350
    // The link models 24-26 of the current station expect the ZB driver.
    plc_driver_info[0] = &zb;
    machine_config.plc_model_config[0] = {25, 1};
    const uint8_t cur = plc_info_table.cur_plc_index, slot = plc_info_table.plc_info[64].plc_num;
    plc_info_table.cur_plc_index = 64;
    plc_info_table.plc_info[64].plc_num = 0;
    EXPECT_EQ(serve(pctool::request(18, 1)).data.at(5), 0);
    EXPECT_EQ(serve(pctool::request(18, 1)).data.at(2), 25);
    plc_info_table.cur_plc_index = cur;
    plc_info_table.plc_info[64].plc_num = slot;
#endif
}

TEST_F(StatusTest, PanelInformationItems) {
    struct Case {
        uint8_t zef;
        const char* text;
    } cases[] = {
        {kZef, PANEL_MODEL == MODEL_QV350 ? "QV32 Color" : "QV32 Color (Extended)"},
        {uint8_t(PANEL_MODEL == MODEL_QV350 ? 57 : 1), PANEL_MODEL == MODEL_QV350 ? "QV32 Color (Extended)" : "QV32 Color"},
        {110, "QV32 Color (Extended)"},
        {uint8_t(kZef + 128), "QV32 Color"},  // the portrait code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.zef));
        ZEF_model = c.zef;
        Bytes want = {1, 0, uint8_t(std::strlen(c.text))};
        for (const char* p = c.text; *p != 0; ++p) want.push_back(uint8_t(*p));
        pctool::Answer a = serve(pctool::request(33, 0x0201, {0}));
        EXPECT_EQ(a.data, want);
        EXPECT_EQ(a.block, 0x0201);
    }
    // Item 1: whether an SD card is present (none here).
    EXPECT_EQ(serve(pctool::request(33, 1, {1})).data, (Bytes{1, 0, 1, 0}));
    EXPECT_EQ(serve(pctool::request(33, 1, {5})).data, (Bytes{0}));
}

TEST_F(StatusTest, RecordCountsOfHistoriesAndLoggingAreas) {
    pctool::Answer none = serve(pctool::request(34, 1));
    EXPECT_EQ(none.data, (Bytes{0}));
    EXPECT_EQ(none.raw.size(), 10u);

    static const char line_name[] = "Temp";
    machine_config.alarm_history.setting = 0x02;  // group 1, without a name
    machine_config.alarm_history.group[1].size = 0;
    machine_config.line_history.setting = 0x01;
    machine_config.line_history.group[0].name = line_name;
    machine_config.line_history.group[0].size = 4;
    logging_config[3].is_valid = TRUE;
    logging_config[3].save.file_byte = 4;
    std::memcpy(logging_config[3].save.file_name, "LOG3", 4);
    // Each entry: its length (kind name with its 0, title, four 0 bytes),
    // the kind name, the title, four 0 bytes, the count.
    Bytes want = {1, 0, 3};
    auto entry = [&](const char* kind, const char* title) {
        Bytes k = text_bytes(kind, true), t = text_bytes(title);
        const size_t len = k.size() + t.size() + 4;
        want.push_back(uint8_t(len >> 8));
        want.push_back(uint8_t(len));
        want.insert(want.end(), k.begin(), k.end());
        want.insert(want.end(), t.begin(), t.end());
        for (int i = 0; i < 6; ++i) want.push_back(0);
    };
    entry("Alarm History", "group1");
    entry("Line Graph sampling", "Temp");
    entry("Data Logging", "LOG3");
    pctool::Answer a = serve(pctool::request(34, 1));
    EXPECT_EQ(a.data, want);
    EXPECT_EQ(a.data[3], 0);
    EXPECT_EQ(a.data[4], 24);  // "Alarm History" + 0, "group1", four 0 bytes
    machine_config.alarm_history.setting = 0;
    machine_config.line_history.setting = 0;
}

TEST_F(StatusTest, PasswordWithAndWithoutItsFile) {
    EXPECT_EQ(serve(pctool::request(39, 1)).data, (Bytes{0}));
    auto pw = data_file(1, 0x00, 0xEE00, 80);
    pw[58] = 0x5A;
    const Bytes stored = {'8', '7', '6', '5', '4', '3', '2', '1'};
    std::copy(stored.begin(), stored.end(), pw.begin() + 59);
    put_system("01-00-0000EE00", pw);
    restart_store();
    Bytes want = {1, 0x5A};
    want.insert(want.end(), stored.begin(), stored.end());
    pctool::Answer a = serve(pctool::request(39, 4));
    EXPECT_EQ(a.data, want);
    EXPECT_EQ(a.block, 4);
}

TEST_F(StatusTest, EthernetInformationTakesTheMacIntoMemory) {
    store_project();
#if !PANEL_HAS_ETHERNET
    machine_config.net_config.ip_addr = 0xC0A8010A;
    machine_config.net_config.sub_mask = 0xFFFFFF00;
    machine_config.net_config.def_gw = 0xC0A80101;
    machine_config.net_config.port_no = 9094;
#endif
    const std::vector<uint8_t> on_disk = root.read_file("/qv/data/user/02-04-00000000");
    pctool::Answer a = serve(pctool::request(112, 9, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01, 0x02}));
    EXPECT_EQ(a.block, 1);
    EXPECT_EQ(a.raw.size(), 23u);  // length 18
    EXPECT_EQ(a.data, (Bytes{192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1, 0x23, 0x86}));
#if PANEL_HAS_ETHERNET
    const uint8_t* mac = machine_config.com_config.ether_port.mac_addr;
#else
    const uint8_t* mac = machine_config.net_config.mac_addr;
#endif
    EXPECT_EQ(Bytes(mac, mac + 6), (Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(ether_ver, 0x0102);
    // Only in memory: the stored configuration is as it was.
    EXPECT_EQ(root.read_file("/qv/data/user/02-04-00000000"), on_disk);
    // A request without the MAC address and version is refused.
    EXPECT_EQ(serve(pctool::request(112, 1, {0x00, 0x11})).code, TOOL_RES_UNKNOWN);
}

// The version command 112 brings shows on the system menu that is on the
// screen: words 150-159 hold "0.102" (ver_to_str of 0x0102) padded with
// NULs, where the menu's entry showed 20 "*" (no version yet). QV350 has no
// Ethernet port: 20 blanks before and after.
TEST_F(StatusTest, EthernetVersionReachesTheShownSystemMenu) {
    store_project();
    ASSERT_NO_FATAL_FAILURE(register_internal_areas());
    ether_ver = 0;
    curr_screen.screen_no = 0xE000;
    init_sysmenu_dev();
    auto shown = [] {
        std::string t(20, '?');
        get_dev_sysmenu(0xAF, 150, 20, 5, t.data());
        return t;
    };
    std::string after = "0.102";
    after.resize(20, '\0');
    EXPECT_EQ(shown(), PANEL_HAS_ETHERNET ? std::string(20, '*') : std::string(20, ' '));
    ASSERT_EQ(serve(pctool::request(112, 9, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x01, 0x02})).code, TOOL_RES_OK);
    EXPECT_EQ(shown(), PANEL_HAS_ETHERNET ? after : std::string(20, ' '));
    release_internal_areas();
}
}  // namespace

namespace {

// Command 144: six big-endian words behind block number 1 — firmware and
// hardware versions, then the version texts of the boot loader, kernel,
// root file system and application ("0x" and hex digits); a text that is
// missing or unreadable counts 0.
TEST_F(StatusTest, VersionsAnswerCarriesTheVersionTextsOfTheRoot) {
    root.write_text("/proc/boot_version", "0x0102\n");
    root.write_text("/proc/kernel_version", "0x2A03");
    root.write_text("/version", "0xBEEF\n");
    const uint16_t firm = get_firm_version(), hw = get_hw_version();
    pctool::Answer a = serve(pctool::request(144, 7));
    EXPECT_EQ(a.cmd, 144);
    EXPECT_EQ(a.block, 1);
    EXPECT_EQ(a.data, (Bytes{uint8_t(firm >> 8), uint8_t(firm), uint8_t(hw >> 8), uint8_t(hw), 0x01, 0x02, 0x2A, 0x03,
                             0xBE, 0xEF, 0x00, 0x00}));
    root.write_text("/qv/version", "1.2");
    root.write_text("/version", "0x0010");
    a = serve(pctool::request(144, 1));
    EXPECT_EQ(Bytes(a.data.begin() + 8, a.data.end()), (Bytes{0x00, 0x10, 0x00, 0x00}));
}

}  // namespace
