// The setting file and the shared notice record of the network-setting
// daemon, as far as panelapp reads them.
#include "firmware/netsetd_share.h"

#if PANEL_HAS_ETHERNET

#include "board/board_path.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

QV_NETSETD_SHARE_DATA* pShareData = nullptr;

namespace {
constexpr const char* ip_setting_file = "/dev/shm/ipsetting.dat";
constexpr const char* share_data_file = "/dev/shm/sharedata.dat";
constexpr size_t share_map_bytes = 4096;
// Characters of a line that are converted; the rest of a longer line is
// skipped with it, so that it never reads as the next line.
constexpr size_t setting_line_chars = 16;
constexpr int setting_lines = 11;

std::atomic_ref<uint32_t> notice_word() { return std::atomic_ref<uint32_t>(pShareData->ipchg_flag); }

uint32_t host_order_address(const char* text) {
    struct in_addr a {};
    if (inet_aton(text, &a) == 0) return 0;
    return ntohl(a.s_addr);
}
}  // namespace

int read_netsetd_ip_setting_data(IP_SETTING_DATA* data) {
    std::memset(data, 0, sizeof *data);
    FILE* fp = std::fopen(board_path(ip_setting_file).c_str(), "r");
    if (fp == nullptr) return -1;
    flock(fileno(fp), LOCK_EX);

    char* line = nullptr;
    size_t cap = 0;
    for (int n = 1; n <= setting_lines; ++n) {
        ssize_t len = getline(&line, &cap, fp);
        if (len < 0) break;
        if (static_cast<size_t>(len) > setting_line_chars) line[setting_line_chars] = '\0';
        if (char* nl = std::strchr(line, '\n')) *nl = '\0';
        switch (n) {
        case 1:
            data->dhcp = line[0] == '0' ? 0 : 1;
            break;
        case 2:
            data->ip = host_order_address(line);
            break;
        case 3:
            data->netmask = host_order_address(line);
            break;
        case 4:
            data->gateway = host_order_address(line);
            break;
        case 5:
            data->port1 = static_cast<uint16_t>(std::atoi(line));
            break;
        default:
            data->mac_addr[n - 6] = static_cast<uint8_t>(std::strtol(line, nullptr, 16));
            break;
        }
    }
    std::free(line);
    flock(fileno(fp), LOCK_UN);
    std::fclose(fp);
    return 0;
}

void make_netsetd_share_data(const QV_NETSETD_SHARE_DATA* start) {
    std::string path = board_path(share_data_file);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0606);
        if (fd < 0) return;
        uint8_t zero = 0;
        if (::pwrite(fd, &zero, 1, sizeof(QV_NETSETD_SHARE_DATA) - 1) != 1) {
            ::close(fd);
            return;
        }
    }
    void* map = ::mmap(nullptr, share_map_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return;
    if (pShareData != nullptr) ::munmap(pShareData, share_map_bytes);
    pShareData = static_cast<QV_NETSETD_SHARE_DATA*>(map);
    notice_word().store(start->ipchg_flag);
    pShareData->version = start->version;
    pShareData->revision = start->revision;
    pShareData->type = start->type;
    pShareData->mode = start->mode;
    pShareData->state = start->state;
}

int IsNotifyIpChange() {
    if (pShareData == nullptr) return 0;
    // One atomic step: a MAC notice the daemon raises meanwhile survives.
    // The unused upper bits go with the cleared bit.
    uint32_t old = notice_word().fetch_and(~NETSETD_IP_CHANGED & 0xFFu);
    return (old & NETSETD_IP_CHANGED) ? 1 : 0;
}

int IsNotifyMacChange() {
    if (pShareData == nullptr) return 0;
    return (notice_word().load() & NETSETD_MAC_CHANGED) ? 1 : 0;
}

void ClearNotifyMacChange() {
    if (pShareData == nullptr) return;
    notice_word().fetch_and(~NETSETD_MAC_CHANGED & 0xFFu);
}

#endif
