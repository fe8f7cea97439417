// Files the decoder refuses: truncated, inconsistent or beyond the record's
// tables. A refused file leaves the record and the decoder's globals alone
// and never makes the decoder read past the file.
#include <gtest/gtest.h>

#include <cstring>

#include "config_fixture.h"

namespace {

struct RefuseCase {
    const char* name;
    std::vector<uint8_t> file;      // header already finished
    size_t readable = 0;            // 0: the file's size
};

std::vector<uint8_t> with_end(ConfigFile f) {
    f.end();
    return f.finish();
}

// A file that states `stated` bytes and holds only those.
std::vector<uint8_t> cut(const ConfigFile& f, size_t stated) {
    std::vector<uint8_t> b = f.finish_as(stated);
    b.resize(stated);
    return b;
}

class RefuseTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        std::memset(&machine_config, 0x5C, sizeof(machine_config));
        std::memset(&mc_index_refdev, 0x3A, sizeof(mc_index_refdev));
        is_version_NG = 5;
        ZEF_model = 0x42;
        rs485_wait_msec = 1234;
        saved_ = machine_config;
        saved_index_ = mc_index_refdev;
    }
    void expect_untouched() {
        EXPECT_EQ(std::memcmp(&saved_, &machine_config, sizeof(saved_)), 0);
        EXPECT_EQ(std::memcmp(&saved_index_, &mc_index_refdev, sizeof(saved_index_)), 0);
        EXPECT_EQ(is_version_NG, 5);
        EXPECT_EQ(ZEF_model, 0x42);
        EXPECT_EQ(rs485_wait_msec, 1234);
    }
    void expect_refused(const std::vector<uint8_t>& b, size_t readable = 0) {
        EXPECT_EQ(decode_readable(b, readable ? readable : b.size()), -1);
        expect_untouched();
    }

    MACHINE_CONFIG saved_;
    INDEX_REFDEV saved_index_;
};

}  // namespace

TEST_F(RefuseTest, InconsistentFilesAreRefused) {
    std::vector<RefuseCase> cases;
    {
        ConfigFile f;
        f.bytes.assign(14, 0);
        cases.push_back({"header only", f.finish()});
    }
    cases.push_back({"readable part shorter than the header", head::minimal().finish(), 10});
    {
        ConfigFile f = head::minimal();
        f.end();
        cases.push_back({"header states more than is readable", f.finish_as(f.pos() + 10)});
    }
    {
        ConfigFile f;
        f.start(0x0309, "A long title");
        cases.push_back({"file ends inside the title", cut(f, 28)});
    }
    {
        ConfigFile f;
        f.start();
        head::plc(f);
        f.raw({0, 0, 0, 0});
        f.dev({0, 0, 0, 0x26, 0});
        cases.push_back({"file ends inside a device reference", cut(f, f.pos() - 3)});
    }
    {
        ConfigFile f;
        f.start();
        head::plc(f);
        head::ports(f);
        head::ether(f);
        f.u16(1).u8(0).u16(5 * 1025);
        f.fill(5 * 1025, 0);
        cases.push_back({"1025 paging groups", with_end(f)});
    }
    {
        ConfigFile f;
        f.start();
        head::plc(f);
        head::ports(f);
        head::ether(f);
        f.u16(1).u8(0).u16(0).u8(0).u8(0).u8(0).u8(1).u8(0).u8(0).u8(0).u8(0);
        f.u32(0).u8(0x01).u8(200).fill(200, 'x');
        cases.push_back({"alarm group name of 200 bytes", with_end(f)});
    }
    {
        ConfigFile f = head::minimal();
        f.section(15, {1});
        cases.push_back({"no end section", f.finish()});
    }
    {
        ConfigFile f = head::minimal();
        f.section_len(40, 100, {1, 2, 3});
        cases.push_back({"section length past the end", f.finish()});
    }
    {
        ConfigFile f = head::minimal();
        f.u8(40).u8(0);
        cases.push_back({"file ends inside a section length", f.finish()});
    }
    {
        ConfigFile f = head::minimal();
        f.section(0, {1});
        cases.push_back({"file ends inside a section body", f.finish()});
    }
    {
        ConfigFile f = head::minimal();
        std::vector<uint8_t> image(sizeof(NETWORK_CONFIG) + 1, 0);
        image[0] = 1;
        f.section(9, image);
        cases.push_back({"link image longer than the record", with_end(f)});
    }
    {
        ConfigFile f = head::minimal();
        f.section(14, {0, 0, 65});
        cases.push_back({"65 index devices", with_end(f)});
    }
    {
        ConfigFile f = head::minimal();
        f.section(14, cat({{0, 0, 1, 64}, dev_bytes({0, 0, 0, 0x26, 0}), {0}}));
        cases.push_back({"index device number 64", with_end(f)});
    }
    {
        ConfigFile f = head::minimal();
        f.section(1, {9});
        f.end();
        std::vector<uint8_t> b = f.finish();
        // The valid length stops before the end section.
        size_t valid = b.size() - 3;
        b[4] = uint8_t((valid - 8) >> 24);
        b[5] = uint8_t((valid - 8) >> 16);
        b[6] = uint8_t((valid - 8) >> 8);
        b[7] = uint8_t(valid - 8);
        cases.push_back({"end section behind the valid length", b});
    }
#if PANEL_HAS_ETHERNET
    {
        ConfigFile f;
        f.start();
        head::plc(f, 255);
        f.raw({6, 0, 255, 0, 255, 0, 255, 0}).u16(65);
        cases.push_back({"65 stations", with_end(f)});
    }
    {
        ConfigFile f;
        f.start();
        head::plc(f, 255);
        f.raw({6, 0, 255, 0, 255, 0, 255, 0}).u16(1).u16(0).u8(128).fill(128, 'n');
        cases.push_back({"station name of 128 bytes", with_end(f)});
    }
    {
        ConfigFile f = head::minimal();
        f.section(27, cat({{1, 0, 21, 0, 0, 0, 60, 0, 65}, std::vector<uint8_t>(65, 'u'), {0}}));
        cases.push_back({"FTP user name of 65 bytes", with_end(f)});
    }
    {
        ConfigFile f = head::minimal();
        f.section(30, cat({{1, 0, 21, 0, 0, 0, 60, 1}, std::vector<uint8_t>(16, 0), {1, 'u', 65}}));
        f.fill(65, 'p');
        cases.push_back({"enciphered FTP password of 65 bytes", with_end(f)});
    }
    {
        ConfigFile f = head::minimal();
        f.section_len(10, 4, {1, 0x01, 0x02, 5});
        f.raw({'#', 'A', 'B', 'C', 'D'});
        cases.push_back({"1:N list runs past its section", with_end(f)});
    }
#endif
    for (const RefuseCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        expect_refused(c.file, c.readable);
    }
}

namespace {

// A file that touches every head group and many sections.
ConfigFile rich_file() {
    ConfigFile f;
    f.start(0x0309, "rich");
    if (kOldForm) {
        head::plc(f);
    } else {
        head::plc(f, 255);
        f.raw({6, 0, 10, 0, 255, 0, 255, 0}).u16(2);
        f.u16(0).name("ST0").u8(0).u8(0).u16(1).u8(2).u8(0).u32(0xC0A80102).u16(8000);
        f.u16(1).name("ST1").u8(1).u8(0).u16(1).u8(2).u8(2).fill(16, 0xAB).u16(8001);
    }
    head::ports(f);
    head::ether(f);
    f.u16(5).u8(1).u16(10).fill(10, 1);
    f.u8(0x08).dev({0, 0, 0, 0xA6, 3}).u8(10).u8(0);
    f.u8(2);
    for (int i = 0; i < 6; i++) {
        f.dev({1, 0, 1, 0x26, uint32_t(i)}).u8(0);
    }
    f.u8(0);
    f.u8(0x11).u24(2048).u16(256);
    f.u8(1).dev({1, 0, 1, 0x26, 40}).u8(4);
    f.u8(1).dev({1, 0, 1, 0x26, 50});
    f.u32(0).u8(0x83).dev({1, 0, 1, 0x26, 60});
    for (int g = 0; g < 2; g++) {
        f.name("AL").dev({1, 0, 1, 0x02, 0}).u16(16).u8(0).u8(0).dev({0, 0, 0, 0xAA, 0}).u16(10);
    }
    f.u32(0).u8(0x01).name("LN").u8(0).u8(2).dev({1, 0, 1, 0x26, 0}).u8(1).u8(0).u16(5);
    f.dev({0, 0, 0, 0xAA, 0}).u16(20);
    f.section(0, {0, 10});
    f.section(8, cat({{1, 1}, dev_bytes({1, 0, 1, 0x26, 7}), {0x11, 1, 0, 1, 2, 1, 1, 1}}));
    f.section(9, {2});
    f.section(11, cat({{1, 0, 4}, dev_bytes({0, 0, 0, 0xA6, 1}), {1, 0, 0, 0}}));
    f.section(14, cat({{0, 0, 1, 0}, dev_bytes({0, 0, 0, 0xA6, 9}), {1}}));
    f.section(16, cat({{1}, dev_bytes({1, 0, 1, 0x26, 90}), {1, 1, 1, 0, 0, 3, 1, 0, 0, 4}}));
    f.section(17, {1, 0, 3, 4});
    f.section(22, cat({{1}, dev_bytes({1, 0, 1, 0x26, 1}), dev_bytes({1, 0, 1, 0x26, 2})}));
    f.section(26, {1, 1, 1});
    f.section(40, {1, 2, 3, 4});
    if (kOldForm) {
        f.section(4, cat({{1}, dev_bytes({0, 1, 0, 0x02, 0}), {0, 8}}));
        f.section(7, std::vector<uint8_t>(10, 1));
    } else {
        f.section(10, {1, 1, 1, 2, '#', 'P'});
        f.section(27, {1, 0, 21, 0, 0, 1, 0x2C, 1, 2, 'b', 'c', 1, 'd'});
        f.section(30, cat({{1, 0, 21, 0, 0, 1, 0x2C, 1}, std::vector<uint8_t>(16, 0), {1, 'u', 1, 'p'}}));
    }
    f.end();
    return f;
}

}  // namespace

TEST_F(RefuseTest, EveryTruncationIsRefused) {
    ConfigFile f = rich_file();
    std::vector<uint8_t> whole = f.finish();
    ASSERT_EQ(decode(whole), 0);
    EXPECT_EQ(machine_config.auto_paging.group_cnt, 2);
    EXPECT_EQ(mc_index_refdev.data[0].no, 0);

    // The end code is the third byte from the end; every file that stops
    // before it is incomplete, whether its header says so or not.
    for (size_t n = 14; n < whole.size() - 2; n++) {
        SCOPED_TRACE(n);
        SetUp();
        expect_refused(cut(f, n));
        SetUp();
        expect_refused(whole, n);
        if (HasFailure()) {
            break;
        }
    }
}

TEST_F(RefuseTest, EndCodeWithoutItsTwoBytesStillEnds) {
    ConfigFile f = head::minimal();
    f.section(15, {0x21});
    f.u8(255);
    ASSERT_EQ(decode(f.finish()), 0);
    EXPECT_EQ(machine_config.font_config.font, 0x21);
}

TEST_F(RefuseTest, NoFileIsRefused) {
    EXPECT_EQ(Analysis_mainpart_(nullptr, 100), -1);
    expect_untouched();
}

TEST_F(RefuseTest, RefusalIsReportedOnTheMessageLine) {
    ConfigFile f = head::minimal();
    f.section(14, {0, 0, 65});
    f.end();
    testing::internal::CaptureStdout();
    expect_refused(f.finish());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("config refused: 65 index devices"), std::string::npos) << out;

    ConfigFile ok = head::minimal();
    ok.end();
    testing::internal::CaptureStdout();
    EXPECT_EQ(decode(ok.finish()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
