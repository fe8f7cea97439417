#include "firmware/netsetd_share.h"

#include "kernel/model.h"
#include "support/test_root.h"

#include <gtest/gtest.h>

#if PANEL_HAS_ETHERNET

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class NetsetdShare : public RootTest {
protected:
    void TearDown() override {
        if (daemon_map != nullptr) munmap(daemon_map, 4096);
        if (pShareData != nullptr) munmap(pShareData, 4096);
        pShareData = nullptr;
    }
    // The daemon's own mapping of the shared record, as netsetd opens it.
    QV_NETSETD_SHARE_DATA* map_as_daemon() {
        int fd = open(root.path("/dev/shm/sharedata.dat").c_str(), O_RDWR);
        if (fd < 0) return nullptr;
        void* m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        daemon_map = m == MAP_FAILED ? nullptr : static_cast<QV_NETSETD_SHARE_DATA*>(m);
        return daemon_map;
    }
    void make_record() {
        std::filesystem::create_directories(root.path("/dev/shm"));
        QV_NETSETD_SHARE_DATA start{0, 0x0123, 0, 92, 0, 0, 0};
        make_netsetd_share_data(&start);
    }
    QV_NETSETD_SHARE_DATA* daemon_map = nullptr;
};

TEST_F(NetsetdShare, RecordIsCreatedTwelveBytesLongWithItsStartValues) {
    make_record();
    ASSERT_NE(pShareData, nullptr);
    struct stat st {};
    ASSERT_EQ(stat(root.path("/dev/shm/sharedata.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 12);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0606u & ~mask); // created 0606, less the process's umask
    std::vector<uint8_t> bytes = root.read_file("/dev/shm/sharedata.dat");
    ASSERT_EQ(bytes.size(), 12u);
    // Native (little-endian) order: flag word, version, revision, type.
    const std::vector<uint8_t> want = {0, 0, 0, 0, 0x23, 0x01, 0, 0, 92, 0, 0, 0};
    EXPECT_EQ(bytes, want);
}

TEST_F(NetsetdShare, NoticesFromTheDaemon) {
    EXPECT_EQ(IsNotifyIpChange(), 0); // not mapped yet
    EXPECT_EQ(IsNotifyMacChange(), 0);
    make_record();
    QV_NETSETD_SHARE_DATA* d = map_as_daemon();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(IsNotifyIpChange(), 0);

    d->ipchg_flag |= 0x01;
    EXPECT_EQ(IsNotifyIpChange(), 1);
    EXPECT_EQ(IsNotifyIpChange(), 0); // taken: the bit is cleared
    EXPECT_EQ(d->ipchg_flag, 0u);

    d->ipchg_flag |= 0x03;
    EXPECT_EQ(IsNotifyMacChange(), 1);
    EXPECT_EQ(IsNotifyIpChange(), 1);
    EXPECT_EQ(IsNotifyMacChange(), 1); // only cleared on request
    ClearNotifyMacChange();
    EXPECT_EQ(IsNotifyMacChange(), 0);
    EXPECT_EQ(d->ipchg_flag, 0u);
}

TEST_F(NetsetdShare, SettingFileLines) {
    root.write_text("/dev/shm/ipsetting.dat",
                    "0\n192.168.1.10\n255.255.255.0\n192.168.1.1\n9094\n00\n1A\nC1\n0f\n00\nFF\n");
    IP_SETTING_DATA d{};
    ASSERT_EQ(read_netsetd_ip_setting_data(&d), 0);
    EXPECT_EQ(d.dhcp, 0);
    EXPECT_EQ(d.ip, 0xC0A8010Au);
    EXPECT_EQ(d.netmask, 0xFFFFFF00u);
    EXPECT_EQ(d.gateway, 0xC0A80101u);
    EXPECT_EQ(d.port1, 9094);
    const uint8_t mac[6] = {0x00, 0x1A, 0xC1, 0x0F, 0x00, 0xFF};
    EXPECT_EQ(std::memcmp(d.mac_addr, mac, 6), 0);
}

TEST_F(NetsetdShare, ShortOrOddSettingFiles) {
    IP_SETTING_DATA d{};
    EXPECT_EQ(read_netsetd_ip_setting_data(&d), -1); // no file

    // Ends early: the rest stays 0; a line that is no address gives 0; any
    // first character but '0' means DHCP.
    root.write_text("/dev/shm/ipsetting.dat", "1\n10.0.0.x\n255.255.255.255\n");
    std::memset(&d, 0xAA, sizeof d);
    ASSERT_EQ(read_netsetd_ip_setting_data(&d), 0);
    EXPECT_EQ(d.dhcp, 1);
    EXPECT_EQ(d.ip, 0u);
    EXPECT_EQ(d.netmask, 0xFFFFFFFFu);
    EXPECT_EQ(d.gateway, 0u);
    EXPECT_EQ(d.port1, 0);
    EXPECT_EQ(d.mac_addr[5], 0);

    // An empty first line counts as DHCP; an overlong line is cut but does
    // not spill into the next one.
    root.write_text("/dev/shm/ipsetting.dat", "\n172.16.0.1         trailing garbage\n255.255.0.0\n172.16.0.254\n80\n");
    ASSERT_EQ(read_netsetd_ip_setting_data(&d), 0);
    EXPECT_EQ(d.dhcp, 1);
    EXPECT_EQ(d.ip, 0xAC100001u);
    EXPECT_EQ(d.netmask, 0xFFFF0000u);
    EXPECT_EQ(d.gateway, 0xAC1000FEu);
    EXPECT_EQ(d.port1, 80);
}

} // namespace

#endif
