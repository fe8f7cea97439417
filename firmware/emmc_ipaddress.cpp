// The panel's own Ethernet setting and MAC address in their eMMC records:
// the writers (write only what differs, read back, then mark the restart
// as a reboot) and the loading of qv_ethernet_ipv4. Main thread only.
#include "firmware/emmc_record.h"

#if PANEL_HAS_ETHERNET

#include "firmware/emmc_image.h"
#include "kernel/endian.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

// The setting a missing record gives: no DHCP, no address, the tool port 9094.
SET_IPV4 qv_ethernet_ipv4 = {0, 0, 0, 0, 9094};

namespace {
std::atomic<int> emmc_updated_flag{0};

// What a missing or damaged IP record stands for.
constexpr SET_IPV4 default_setting = {0, 0xC0A8010A, 0xFFFFFF00, 0xC0A80101, 9094};

// "a.b.c.d" of a number whose most significant byte is a.
struct Dotted {
    int a, b, c, d;
};
Dotted dotted(uint32_t v) { return {int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)}; }

bool same_setting(const SET_IPV4& x, const SET_IPV4& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

bool build_ether_record(const SET_IPV4& s, EMMC_SET_IPV4* rec) {
    std::memset(rec, 0, sizeof *rec);
    const Dotted ip = dotted(s.ip_address), mask = dotted(s.subnet_mask), gw = dotted(s.default_gateway);
    char first[32];
    if (s.use_DHCP)
        std::snprintf(first, sizeof first, "IPADDR0=\"dhcp\"\n");
    else
        std::snprintf(first, sizeof first, "IPADDR0=\"%d.%d.%d.%d\"\n", ip.a, ip.b, ip.c, ip.d);
    int n = std::snprintf(rec->etherset, sizeof rec->etherset,
                          "%sIPADDRS=\"%d.%d.%d.%d\"\nNETMASK0=\"%d.%d.%d.%d\"\nGATEWAY0=\"%d.%d.%d.%d\"\nPORT=%d\n",
                          first, ip.a, ip.b, ip.c, ip.d, mask.a, mask.b, mask.c, mask.d, gw.a, gw.b, gw.c, gw.d,
                          int(s.port_no));
    if (n < 0 || size_t(n) >= sizeof rec->etherset) return false;
    put_le16(rec->sum, emmc_checksum(rec->etherset, sizeof rec->etherset));
    return true;
}
}  // namespace

int get_emmc_updated_flag() { return emmc_updated_flag.load(); }
void set_emmc_updated_flag(int flag) { emmc_updated_flag.store(flag); }

STATUS emmc_etherset_set(const SET_IPV4* setting) {
    if (setting == nullptr) return NG;
    SET_IPV4 stored{};
    if (emmc_etherset_get(&stored) == OK && same_setting(stored, *setting)) return OK;
    EMMC_SET_IPV4 rec;
    if (!build_ether_record(*setting, &rec)) return NG;
    if (image_write(EMMC_ETHER_RECORD_OFFSET, &rec, sizeof rec) != 0) return NG;
    ::sync();
    SET_IPV4 back{};
    if (emmc_etherset_get(&back) != OK || !same_setting(back, *setting)) return NG;
    set_emmc_updated_flag(1);
    return OK;
}

STATUS emmc_macaddr_set(const uint8_t* mac) {
    if (mac == nullptr) return NG;
    uint8_t stored[6];
    if (emmc_macaddr_get(stored) == OK && std::memcmp(stored, mac, 6) == 0) return OK;
    EMMC_MAC_ADDR rec{};
    std::snprintf(rec.mac, sizeof rec.mac, "MACADDR0=\"%02X:%02X:%02X:%02X:%02X:%02X\"\n", mac[0], mac[1], mac[2],
                  mac[3], mac[4], mac[5]);
    put_le16(rec.sum, emmc_checksum(rec.mac, sizeof rec.mac));
    if (image_write(EMMC_MAC_RECORD_OFFSET, &rec, sizeof rec) != 0) return NG;
    ::sync();
    uint8_t back[6];
    if (emmc_macaddr_get(back) != OK || std::memcmp(back, mac, 6) != 0) return NG;
    set_emmc_updated_flag(1);
    return OK;
}

STATUS Get_EMMC_IPAddress() {
    SET_IPV4 s{};
    STATUS result = emmc_etherset_get(&s);
    qv_ethernet_ipv4 = result == OK ? s : default_setting;
    return result;
}

STATUS Update_EMMC_IPAddress() {
    SET_IPV4 s = qv_ethernet_ipv4;
    return emmc_etherset_set(&s);
}

#endif
