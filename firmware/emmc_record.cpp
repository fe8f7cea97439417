// The IP and MAC record layouts, their checksum and their readers. netsetd
// links this file too (with its own image_read), so it reports nothing
// itself: the raw routine it reads through does.
#include "firmware/emmc_record.h"

#if PANEL_HAS_ETHERNET

#include "firmware/emmc_image.h"
#include "kernel/endian.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr size_t ether_text_bytes = sizeof(EMMC_SET_IPV4::etherset);
constexpr size_t mac_text_bytes = sizeof(EMMC_MAC_ADDR::mac);
constexpr char ether_key[] = "IPADDR0";
constexpr char ether_dhcp_line[] = "IPADDR0=\"dhcp\"\n";
constexpr char mac_key[] = "MACADDR0";

// Four dotted numbers, each taken as one byte, as a number whose most
// significant byte is the first.
uint32_t dotted(const int v[4]) {
    return (uint32_t(uint8_t(v[0])) << 24) | (uint32_t(uint8_t(v[1])) << 16) | (uint32_t(uint8_t(v[2])) << 8) |
           uint32_t(uint8_t(v[3]));
}

// One address line "<format>" at `line`, which must exist.
bool read_address_line(const char* line, const char* format, uint32_t* out) {
    int v[4];
    if (line == nullptr || std::sscanf(line, format, &v[0], &v[1], &v[2], &v[3]) != 4) return false;
    *out = dotted(v);
    return true;
}
}  // namespace

uint16_t emmc_checksum(const void* bytes, size_t count) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < count; i += 2) sum += get_le16(b + i);
    if (i < count) sum += b[i];
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFF);
}

const char* emmc_search_key(const char* text) {
    if (text == nullptr) return nullptr;
    for (size_t i = 0; i < ether_text_bytes && text[i] != '\0'; ++i)
        if (text[i] == '\n') return text + i + 1;
    return nullptr;
}

STATUS emmc_etherset_get(SET_IPV4* setting) {
    if (setting == nullptr) return NG;
    EMMC_SET_IPV4 rec{};
    if (image_read(EMMC_ETHER_RECORD_OFFSET, &rec, sizeof rec) != 0) return NG;
    if (get_le16(rec.sum) != emmc_checksum(rec.etherset, ether_text_bytes)) return NG;
    // The text need not end inside its 256 bytes: read it from a copy that does.
    char text[ether_text_bytes + 1] = {};
    std::memcpy(text, rec.etherset, ether_text_bytes);
    if (std::strncmp(text, ether_key, std::strlen(ether_key)) != 0) return NG;

    SET_IPV4 got{};
    got.use_DHCP = std::strncmp(text, ether_dhcp_line, std::strlen(ether_dhcp_line)) == 0 ? 1 : 0;
    uint32_t ip = 0, mask = 0, gateway = 0;
    const char* line = emmc_search_key(text);
    if (!read_address_line(line, "IPADDRS=\"%d.%d.%d.%d\"\n", &ip)) return NG;
    line = emmc_search_key(line);
    if (!read_address_line(line, "NETMASK0=\"%d.%d.%d.%d\"\n", &mask)) return NG;
    line = emmc_search_key(line);
    if (!read_address_line(line, "GATEWAY0=\"%d.%d.%d.%d\"\n", &gateway)) return NG;
    got.ip_address = ip;
    got.subnet_mask = mask;
    got.default_gateway = gateway;
    line = emmc_search_key(line);
    int port = 0;
    if (line == nullptr || std::sscanf(line, "PORT=%d\n", &port) != 1) return NG;
    got.port_no = static_cast<uint16_t>(port);
    *setting = got;
    return OK;
}

STATUS emmc_macaddr_get(uint8_t* mac) {
    if (mac == nullptr) return NG;
    EMMC_MAC_ADDR rec{};
    if (image_read(EMMC_MAC_RECORD_OFFSET, &rec, sizeof rec) != 0) return NG;
    if (get_le16(rec.sum) != emmc_checksum(rec.mac, mac_text_bytes)) return NG;
    char text[mac_text_bytes + 1] = {};
    std::memcpy(text, rec.mac, mac_text_bytes);
    if (std::strncmp(text, mac_key, std::strlen(mac_key)) != 0) return NG;
    unsigned v[6];
    if (std::sscanf(text, "MACADDR0=\"%2x:%2x:%2x:%2x:%2x:%2x\"", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return NG;
    for (int i = 0; i < 6; ++i) mac[i] = static_cast<uint8_t>(v[i]);
    return OK;
}

#endif
