// The IP and MAC records on the eMMC stand-in: their bytes against texts
// and checksums worked out here (the checksum by an independent RFC 1071
// in Python), write-if-different, read-back and damaged records.
#include "emmc/emmc_fixture.h"
#include "firmware/emmc_image.h"
#include "firmware/emmc_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

constexpr uint64_t IP_RECORD = 0x7D7A00;
constexpr uint64_t MAC_RECORD = 0x7D7E00;

uint32_t addr(int a, int b, int c, int d) { return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | uint32_t(d); }

// The two checksum bytes as the Python reference computes them.
std::vector<uint8_t> python_checksum(const std::vector<uint8_t>& bytes) {
    std::string hex;
    char two[3];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    // The host's Python, also in a cross build (never under the emulator).
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(PYTHON3_PATH, PYTHON3_PATH, "-S", RFC1071_SCRIPT, hex.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char chunk[64];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    unsigned v = 0;
    EXPECT_EQ(std::sscanf(text.c_str(), "%4X", &v), 1) << text;
    return {uint8_t(v >> 8), uint8_t(v)};
}

// A text padded with zero bytes to `size`.
std::vector<uint8_t> padded(const std::string& text, size_t size) {
    std::vector<uint8_t> b(text.begin(), text.end());
    b.resize(size, 0);
    return b;
}

class EmmcRecord : public EmmcTest {
protected:
    void SetUp() override {
        EmmcTest::SetUp();
        set_emmc_updated_flag(0);
    }
    void TearDown() override { set_emmc_updated_flag(0); }
};

TEST_F(EmmcRecord, ZeroBytesGiveTheAllOnesChecksum) {
    std::vector<uint8_t> zeros(256, 0);
    EXPECT_EQ(emmc_checksum(zeros.data(), zeros.size()), 0xFFFF);
    EXPECT_EQ(python_checksum(zeros), (std::vector<uint8_t>{0xFF, 0xFF}));
}

TEST_F(EmmcRecord, IpRecordBytesAreTheFiveLinesAndTheirChecksum) {
    struct Case {
        SET_IPV4 setting;
        std::string text;
    } cases[] = {
        {{0, addr(10, 0, 0, 5), addr(255, 0, 0, 0), addr(10, 0, 0, 1), 9094},
         "IPADDR0=\"10.0.0.5\"\nIPADDRS=\"10.0.0.5\"\nNETMASK0=\"255.0.0.0\"\nGATEWAY0=\"10.0.0.1\"\nPORT=9094\n"},
        {{1, addr(192, 168, 100, 200), addr(255, 255, 255, 0), addr(192, 168, 100, 1), 8000},
         "IPADDR0=\"dhcp\"\nIPADDRS=\"192.168.100.200\"\nNETMASK0=\"255.255.255.0\"\nGATEWAY0=\"192.168.100.1\"\n"
         "PORT=8000\n"},
    };
    EXPECT_EQ(cases[0].text.size(), 89u);  // followed by 167 zero bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        set_emmc_updated_flag(0);
        ASSERT_EQ(emmc_etherset_set(&c.setting), OK);
        EXPECT_EQ(get_emmc_updated_flag(), 1);
        std::vector<uint8_t> want = padded(c.text, 256);
        std::vector<uint8_t> sum = python_checksum(want);
        want.insert(want.end(), sum.begin(), sum.end());
        EXPECT_EQ(raw(IP_RECORD, 258), want);

        SET_IPV4 back{};
        ASSERT_EQ(emmc_etherset_get(&back), OK);
        EXPECT_EQ(back.use_DHCP, c.setting.use_DHCP);
        EXPECT_EQ(back.ip_address, c.setting.ip_address);  // the DHCP form still gives its IPADDRS line
        EXPECT_EQ(back.subnet_mask, c.setting.subnet_mask);
        EXPECT_EQ(back.default_gateway, c.setting.default_gateway);
        EXPECT_EQ(back.port_no, c.setting.port_no);
    }
}

TEST_F(EmmcRecord, MacRecordIsUpperCaseHexAndReadsBack) {
    const uint8_t mac[6] = {0x00, 0x12, 0xAB, 0xCD, 0xEF, 0x01};
    ASSERT_EQ(emmc_macaddr_set(mac), OK);
    EXPECT_EQ(get_emmc_updated_flag(), 1);
    std::string line = "MACADDR0=\"00:12:AB:CD:EF:01\"\n";
    ASSERT_EQ(line.size(), 29u);
    std::vector<uint8_t> want = padded(line, 32);
    std::vector<uint8_t> sum = python_checksum(want);
    want.insert(want.end(), sum.begin(), sum.end());
    EXPECT_EQ(raw(MAC_RECORD, 34), want);
    uint8_t back[6] = {};
    ASSERT_EQ(emmc_macaddr_get(back), OK);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(mac, mac + 6));
}

TEST_F(EmmcRecord, WritingTheStoredSettingAgainWritesNothing) {
    const SET_IPV4 s = {0, addr(10, 0, 0, 5), addr(255, 0, 0, 0), addr(10, 0, 0, 1), 9094};
    const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x07};
    ASSERT_EQ(emmc_etherset_set(&s), OK);
    ASSERT_EQ(emmc_macaddr_set(mac), OK);
    set_emmc_updated_flag(0);
    qv_ethernet_ipv4 = s;
    EXPECT_EQ(Update_EMMC_IPAddress(), OK);
    EXPECT_EQ(emmc_macaddr_set(mac), OK);
    EXPECT_EQ(get_emmc_updated_flag(), 0);  // the next restart only ends the process
}

TEST_F(EmmcRecord, DamagedOrMissingRecordsReadAsMissing) {
    // The stand-in leaves the factory with a MAC record the panel reads.
    uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(emmc_macaddr_get(mac), OK);
    EXPECT_EQ(std::vector<uint8_t>(mac, mac + 6), (std::vector<uint8_t>{0x02, 0x51, 0x56, 0xC1, 0x00, 0x01}));
    put_raw(MAC_RECORD, std::vector<uint8_t>(34, 0));
    mac[0] = 1;
    EXPECT_EQ(emmc_macaddr_get(mac), NG);  // all zero: the checksum is wrong
    EXPECT_EQ(mac[0], 1);                  // left unchanged
    EXPECT_EQ(emmc_etherset_get(nullptr), NG);

    const SET_IPV4 s = {0, addr(10, 0, 0, 5), addr(255, 0, 0, 0), addr(10, 0, 0, 1), 9094};
    ASSERT_EQ(emmc_etherset_set(&s), OK);
    const uint8_t good[6] = {0x00, 0x12, 0xAB, 0xCD, 0xEF, 0x01};
    ASSERT_EQ(emmc_macaddr_set(good), OK);
    put_raw(IP_RECORD + 20, {'J'});  // one byte of "IPADDRS" changed
    put_raw(MAC_RECORD + 12, {'9'});
    SET_IPV4 back{};
    EXPECT_EQ(emmc_etherset_get(&back), NG);
    EXPECT_EQ(emmc_macaddr_get(mac), NG);

    // The configuration loader then runs with the defaults.
    qv_ethernet_ipv4 = s;
    EXPECT_EQ(Get_EMMC_IPAddress(), NG);
    EXPECT_EQ(qv_ethernet_ipv4.use_DHCP, 0);
    EXPECT_EQ(qv_ethernet_ipv4.ip_address, addr(192, 168, 1, 10));
    EXPECT_EQ(qv_ethernet_ipv4.subnet_mask, addr(255, 255, 255, 0));
    EXPECT_EQ(qv_ethernet_ipv4.default_gateway, addr(192, 168, 1, 1));
    EXPECT_EQ(qv_ethernet_ipv4.port_no, 9094);

    // A damaged record is unreadable, so the same setting is written again.
    qv_ethernet_ipv4 = s;
    EXPECT_EQ(Update_EMMC_IPAddress(), OK);
    EXPECT_EQ(Get_EMMC_IPAddress(), OK);
    EXPECT_EQ(qv_ethernet_ipv4.ip_address, addr(10, 0, 0, 5));
}

}  // namespace
