// Writing the configuration back: a downloaded file rewritten without a
// change, a changed setting, a kept IPv6 Ethernet block and a failed store.
#include "config_store_fixture.h"

#include <sys/stat.h>

namespace {

constexpr FileDev kWordArea{0, 0, 1, 0x26, 100};
constexpr FileDev kInternalReg{0, 0, 0, 0xA6, 300};
constexpr FileDev kInternalRelay{0, 0, 0, 0xA2, 0x40};

#if PANEL_MODEL == MODEL_QV350
constexpr uint8_t kTypePlc = 6;
#else
constexpr uint8_t kTypePlc = 255;
#endif

struct DownloadedFile {
    std::vector<uint8_t> bytes;     // as downloaded
    std::vector<uint8_t> expected;  // as the panel rewrites it
    size_t com_block = 0;           // offset of the COM port block
};

// A file with every group of the head in use and every section the writer
// knows. `rows_52` builds section 14 with rows in the order 5, 2 (else 2, 5).
ConfigFile build_file(bool rows_52, uint16_t end_bytes, size_t* com_block) {
    ConfigFile f;
    f.start(0x0309, "LINE 7");
    f.u8(kTypePlc).u8(model::zef_code);
    if (!kOldForm) {
        f.raw({6, 0x11, 7, 0x22, 255, 0x33, 255, 0x44});
        f.u16(2);
        f.u16(0).name("ST1").u8(0).u8(0x5A).u16(0x0102).u8(3).u8(0).u32(0xC0A80164).u16(8501);
        f.u16(1).name("ST2").u8(1).u8(0x5B).u16(5).u8(4).u8(2);
        for (int i = 0; i < 16; ++i) f.u8(0xA0 + i);
        f.u16(9000);
    }
    f.raw({0x10, 0xAA, 0x11, 0xBB});
    f.dev(kWordArea);
    f.dev({0, 0, 1, 0x22, 200});
    *com_block = f.pos();
    f.raw({1, 2, 10, 0x81, 5, 3, 4, 2, 9});
    f.raw({3, 4, 7, 0x82, 6, 1, 2, 1, 8});
    if (!kOldForm) {
        f.u8(0).u8(0).u32(0xC0A8010A).u32(0xFFFFFF00).u32(0xC0A80101).u16(9094).u32(0x11223344);
        f.raw({3, 4, 2}).fill(8, 0x77);
    }
    f.u16(12).u8(3);
    f.u16(10).u16(1).u8(5).u16(2).u16(2).u8(6).u16(1);     // two paging groups
    f.u8(0x09).dev(kInternalReg).u8(5).u8(0);                // language device
    f.u8(2);                                                 // clock from the PLC in words
    for (int i = 0; i < 6; ++i) f.dev({0, 0, 0, 0xA6, uint32_t(10 + i)}).u8(uint8_t(i));
    f.u8(0);                                                 // no clock output
    f.u8(0x11).u24(0x000100).u16(0x0200);                    // hold boundaries
    f.u8(1).dev(kInternalReg).u8(4);                         // held PLC words
    f.u8(1).dev(kInternalRelay);                             // recipe control
    // The histories' record devices name their blocks in the history area
    // (word address = byte offset / 2), as the panel lays them out: the
    // alarm block of 16 + 100 x 10 bytes, then line blocks of
    // 16 + 50 x 2 x 2 and 16 + 20 x 1 x 4 bytes.
    f.u32(0xDEADBEEF).u8(0x81).dev(kInternalReg);            // alarm history
    f.name("ALM").dev(kInternalRelay).u16(16).u8(1).u8(2).dev({0, 0, 0, 0xAA, 0}).u16(100);
    f.u32(0x01020304).u8(0x03);                              // line history
    f.name("LN0").u8(0x42).u8(2).dev(kInternalReg).u8(0x01).u8(1).dev(kInternalRelay);
    f.dev({0, 0, 0, 0xAA, 1016 / 2}).u16(50);
    f.name("LN1").u8(0).u8(1).dev(kInternalReg).u8(0x10).u8(0).u16(30);
    f.dev({0, 0, 0, 0xAA, 1232 / 2}).u16(20);

    f.section(0, {0x00, 0x64});
    f.section(1, {14});                                      // the default LCD level
    if (kOldForm) f.section(2, {32});
    f.section(3, {1, 0});
    if (kOldForm) {
        f.section(4, cat({{1}, dev_bytes(kInternalRelay), {0, 8}}));
        f.section(5, std::vector<uint8_t>(25, 0));
    } else {
        f.section(5, {1, 0, 0xC0, 0xA8, 1, 10, 255, 255, 255, 0, 0xC0, 0xA8, 1, 1, 0x23, 0x86, 1, 8, 8, 8, 8, 8, 8,
                      4, 4});
    }
    f.section(6, {1});
    f.section(8, cat({{1, 1}, dev_bytes(kInternalReg), {0x23, 1, 0x00, 0x01, 0x05, 10, 2, 3}}));
    f.section(9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    f.section(11, cat({{1, 0, 4}, dev_bytes(kInternalReg), {1, 1}, dev_bytes(kInternalRelay), {0, 1},
                       dev_bytes(kInternalRelay)}));
    if (kOldForm) {
        f.section(12, {1});
        f.section(13, {16});
    }
    std::vector<uint8_t> row2 = cat({{2}, dev_bytes(kInternalReg), {0}});
    std::vector<uint8_t> row5 = cat({{5}, dev_bytes({0, 0, 0, 0xA6, 7}), {1}});
    f.section(14, rows_52 ? cat({{0x99, 0x99, 2}, row5, row2}) : cat({{0x99, 0x99, 2}, row2, row5}));
    f.section(15, {3});
    f.section(16, cat({{1}, dev_bytes(kInternalReg), {10, 20, 1, 0x00, 0x01, 0x02, 1, 0x00, 0x02, 0x03}}));
    f.section(17, {1, 0, 5, 7});
    f.section(18, {1, 2});                                   // length 2: kept
    f.section(19, {1});
    f.section(20, {0});
    f.section(21, {1});
    f.section(22, cat({{1}, dev_bytes(kInternalReg), dev_bytes(kInternalRelay)}));
    f.section(23, {9, 9, 9});                                // unknown: kept
    if (kOldForm) f.section(25, {1, 0xC0, 0xA8, 1, 20, 0x80, 0x01});
    f.section(26, {1, 2, 3});
    f.section(27, {0});
    f.section(28, {0, 0});
    f.section(29, {1});
    f.u8(255).u16(end_bytes);
    return f;
}

DownloadedFile downloaded_file() {
    DownloadedFile d;
    d.bytes = build_file(true, 0x0000, &d.com_block).finish();
    // The panel's rendering: section 14's rows in row-number order and the
    // end section's two bytes 0xFFFF; everything else as downloaded.
    d.expected = build_file(false, 0xFFFF, &d.com_block).finish();
    return d;
}

}  // namespace

TEST_F(StoredConfigTest, RewritingADownloadedFileKeepsItsBytes) {
    DownloadedFile d = downloaded_file();
    root.write_file(kConfigPath, d.bytes);
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    ASSERT_EQ(rewrite_machine_config(), OK);
    std::vector<uint8_t> stored = root.read_file(kConfigPath);
    ASSERT_EQ(stored.size(), d.expected.size());
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i], d.expected[i]) << "offset " << i;
    // The image holds the new file as well.
    const BYTE* image = get_machine_config_address();
    EXPECT_EQ(std::vector<uint8_t>(image, image + stored.size()), stored);
    EXPECT_FALSE(is_default_machine_config());

    // After a new start it decodes and rewrites to the same bytes again.
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    ASSERT_EQ(rewrite_machine_config(), OK);
    EXPECT_EQ(root.read_file(kConfigPath), d.expected);
}

TEST_F(StoredConfigTest, AChangedComSpeedShowsOnlyInTheComBlock) {
    DownloadedFile d = downloaded_file();
    root.write_file(kConfigPath, d.expected);
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    machine_config.com_config.com_port.speed.baudrate = 7;
    ASSERT_EQ(rewrite_machine_config(), OK);
    std::vector<uint8_t> want = d.expected;
    want[d.com_block + 2] = 7;
    EXPECT_EQ(root.read_file(kConfigPath), want);
}

TEST_F(StoredConfigTest, SectionsThePanelDoesNotHoldSurviveAndOnesItHoldsAreRefreshed) {
    ConfigFile f = head::minimal();
    f.section(18, {5});                         // length 1: the record's csrs
    f.section(27, {1, 0, 21, 0, 0, 0x01, 0x2C, 3, 1, 'a', 1, 'c'});
    f.section(30, {0});
    f.end();
    root.write_file(kConfigPath, f.finish());
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    EXPECT_EQ(machine_config.csrs_config.csrs, 5);
    machine_config.csrs_config.csrs = 6;
    ASSERT_EQ(rewrite_machine_config(), OK);
    std::vector<uint8_t> want = f.finish();
    want[head::minimal().pos() + 3] = 6;
    EXPECT_EQ(root.read_file(kConfigPath), want);
}

#if PANEL_HAS_ETHERNET
TEST_F(StoredConfigTest, AnEthernetBlockOfAnotherMethodIsKept) {
    for (uint8_t method : {1, 2}) {
        ConfigFile f;
        f.start();
        head::plc(f);
        head::ports(f);
        size_t block = f.pos();
        f.u8(method);
        size_t address_bytes = method == 1 ? 40 : 59;
        for (size_t i = 0; i < address_bytes; ++i) f.u8(uint8_t(0x30 + i));
        f.raw({3, 4, 2}).fill(8, 0x55);
        head::rest(f);
        f.end();
        std::vector<uint8_t> file = f.finish();
        root.write_file(kConfigPath, file);
        restart();
        ASSERT_EQ(load_machine_config(), 0) << int(method);
        machine_config.com_config.ether_port.on_error.retry_cnt = 9;
        ASSERT_EQ(rewrite_machine_config(), OK);
        std::vector<uint8_t> want = file;
        want[block + 1 + address_bytes] = 9;
        EXPECT_EQ(root.read_file(kConfigPath), want) << int(method);
    }
}
#endif

TEST_F(StoredConfigTest, AFailedStoreKeepsTheStoredFile) {
    DownloadedFile d = downloaded_file();
    root.write_file(kConfigPath, d.expected);
    restart();
    ASSERT_EQ(load_machine_config(), 0);
    const BYTE* image = get_machine_config_address();
    std::vector<uint8_t> image_before(image, image + d.expected.size());
    // The new file cannot be created: its temporary name is taken by a
    // folder.
    ASSERT_EQ(::mkdir(root.path(std::string(kConfigPath) + "-PART").c_str(), 0700), 0);
    machine_config.com_config.com_port.speed.baudrate = 7;
    EXPECT_EQ(rewrite_machine_config(), NG);
    EXPECT_EQ(root.read_file(kConfigPath), d.expected);
    EXPECT_TRUE(is_exist_machine_config());
    image = get_machine_config_address();
    EXPECT_EQ(std::vector<uint8_t>(image, image + d.expected.size()), image_before);
}

TEST_F(StoredConfigTest, WriterRefusesAWorkBufferTooSmall) {
    ASSERT_EQ(load_machine_config(), 0);
    std::vector<uint8_t> work(60, 0xFF);
    uint32_t length = 0;
    EXPECT_EQ(MachineconfToFROM_(work.data(), uint32_t(work.size()), &length), -1);
    std::vector<uint8_t> big(200, 0xFF);
    EXPECT_EQ(MachineconfToFROM_(big.data(), uint32_t(big.size()), &length), 0);
    EXPECT_GT(length, 60u);
}
