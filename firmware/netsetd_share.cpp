// The network-setting protocol and its shared files, for panelapp's tool
// port and for netsetd alike. Nothing here reports through the panel's
// message line: netsetd has none, and the callers act on the results.
#include "firmware/netsetd_share.h"

#if PANEL_HAS_ETHERNET

#include "board/board_net.h"
#include "board/board_path.h"
#include "firmware/emmc_record.h"
#include "kernel/endian.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Takes datagrams of the network-setting protocol apart, applies them to the setting file and the
// interface, and builds the replies. NetSetAnalyzeRcvData checks a datagram, runs the matching Set
// procedure and yields a command with a result code; NetSetEditSndData turns that pair into reply
// bytes, or into silence. Processes share a text file locked with flock and a mapped record whose
// notice word carries the change bits. The role given to init_netsetd_share decides how payloads
// are read and how the file is written. That call comes first, then the mapping, because the
// notice functions do nothing while pShareData is null.
QV_NETSETD_SHARE_DATA* pShareData = nullptr;

namespace {
constexpr const char* ip_setting_file = "/dev/shm/ipsetting.dat";
constexpr const char* share_data_file = "/dev/shm/sharedata.dat";
// Length passed to both mmap and munmap, so the two must stay equal; the file itself holds only
// the record.
constexpr size_t share_map_bytes = 4096;
// Characters of a line that are converted; the rest of a longer line is
// skipped with it, so that it never reads as the next line.
constexpr size_t setting_line_chars = 16;
// Five address lines (DHCP flag, address, netmask, gateway, port) and six MAC lines of one hex
// byte each.
constexpr int setting_lines = 11;

constexpr const char* username_file = "/usr/local/bin/username.dat";
constexpr const char* route_file = "/proc/net/route";
constexpr const char* default_mac_user = "vosk";
constexpr const char* default_mac_password = "plinth";

NETSET_ROLE netset_role = NETSET_ROLE_PANELAPP;
std::string mac_user = default_mac_user;
std::string mac_password = default_mac_password;

// Both processes change bits of this word, so each access is atomic and no process overwrites a
// bit the other has just set. It dereferences pShareData, so callers test for null first.
std::atomic_ref<uint32_t> notice_word() { return std::atomic_ref<uint32_t>(pShareData->ipchg_flag); }

// Lines 1-5 of the setting file. An address that cannot be formatted
// is written as 0.0.0.0.
bool write_address_lines(FILE* fp, const IP_SETTING_DATA& d) {
    if (std::fprintf(fp, "%d\n", d.dhcp) <= 0) return false;
    for (uint32_t a : {d.ip, d.netmask, d.gateway}) {
        struct in_addr in {};
        // Addresses are held in host order, while inet_ntop wants network order: 0xC0A8010A is
        // written as 192.168.1.10.
        in.s_addr = htonl(a);
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &in, text, sizeof text) == nullptr) std::strcpy(text, "0.0.0.0");
        if (std::fprintf(fp, "%s\n", text) <= 0) return false;
    }
    return std::fprintf(fp, "%d\n", d.port1) > 0;
}

// Text that is no address gives 0, the same value as 0.0.0.0.
uint32_t host_order_address(const char* text) {
    struct in_addr a {};
    if (inet_aton(text, &a) == 0) return 0;
    return ntohl(a.s_addr);
}
}  // namespace

// Fails only when the file cannot be opened. A file with too few lines still gives 0, with the
// fields of the absent lines left at zero.
int read_netsetd_ip_setting_data(IP_SETTING_DATA* data) {
    std::memset(data, 0, sizeof *data);
    FILE* fp = std::fopen(board_path(ip_setting_file).c_str(), "r");
    if (fp == nullptr) return -1;
    // The lock is advisory: it holds off only those who also call flock, as the writers below do.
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
            // Only a leading '0' means a fixed address; any other line, even an empty one, turns
            // DHCP on.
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
            // Text without a number gives port 0, which is_valid_netset_ip_setting refuses.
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

// Maps the shared record, creating its file if needed, and fills it with the start values. On any
// failure pShareData keeps the value it had, so callers learn the outcome from IsMmapComplete.
void make_netsetd_share_data(const QV_NETSETD_SHARE_DATA* start) {
    std::string path = board_path(share_data_file);
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // O_EXCL makes this fail if another process created the file since the first open; nothing
        // is mapped then.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0606);
        if (fd < 0) return;
        uint8_t zero = 0;
        // Writing the last byte stretches the new file to the record's size, with zeros before it.
        // Touching a mapping of an empty file would raise SIGBUS.
        if (::pwrite(fd, &zero, 1, sizeof(QV_NETSETD_SHARE_DATA) - 1) != 1) {
            ::close(fd);
            return;
        }
    }
    void* map = ::mmap(nullptr, share_map_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return;
    // The old mapping is dropped only once the new one exists, so a failed mmap leaves pShareData
    // usable.
    if (pShareData != nullptr) ::munmap(pShareData, share_map_bytes);
    pShareData = static_cast<QV_NETSETD_SHARE_DATA*>(map);
    // A plain store, not an OR: notices still pending in an existing file are replaced by the
    // start value.
    notice_word().store(start->ipchg_flag);
    pShareData->version = start->version;
    pShareData->revision = start->revision;
    pShareData->type = start->type;
    pShareData->mode = start->mode;
    pShareData->state = start->state;
}

// Builds the whole file anew, MAC lines included, so the caller must pass a complete record.
// WriteIpSetting instead changes an existing file in place.
bool make_netsetd_ip_setting_data(const IP_SETTING_DATA* data) {
    std::string path = board_path(ip_setting_file);
    ::unlink(path.c_str());
    FILE* fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr) return false;
    flock(fileno(fp), LOCK_EX);
    bool ok = write_address_lines(fp, *data);
    for (int i = 0; ok && i < 6; ++i) ok = std::fprintf(fp, "%02X\n", data->mac_addr[i]) > 0;
    // Flushed before the lock goes, so the next holder does not read a file whose text is still in
    // the stdio buffer. The call stands left of "&& ok" so that it runs after an earlier failure
    // too.
    ok = std::fflush(fp) == 0 && ok;
    flock(fileno(fp), LOCK_UN);
    return std::fclose(fp) == 0 && ok;
}

// Reading takes the notice: a second call gives 0 until NotifyIpChange runs again.
int IsNotifyIpChange() {
    if (pShareData == nullptr) return 0;
    // One atomic step: a MAC notice the daemon raises meanwhile survives.
    // The unused upper bits go with the cleared bit.
    uint32_t old = notice_word().fetch_and(~NETSETD_IP_CHANGED & 0xFFu);
    return (old & NETSETD_IP_CHANGED) ? 1 : 0;
}

// Only looks at the bit, unlike IsNotifyIpChange; it stands until ClearNotifyMacChange. While it
// stands, the daemon leaves searches unanswered.
int IsNotifyMacChange() {
    if (pShareData == nullptr) return 0;
    return (notice_word().load() & NETSETD_MAC_CHANGED) ? 1 : 0;
}

void ClearNotifyMacChange() {
    if (pShareData == nullptr) return;
    notice_word().fetch_and(~NETSETD_MAC_CHANGED & 0xFFu);
}

// The OR leaves a pending MAC notice in place.
void NotifyIpChange() {
    if (pShareData != nullptr) notice_word().fetch_or(NETSETD_IP_CHANGED);
}

void NotifyMacChange() {
    if (pShareData != nullptr) notice_word().fetch_or(NETSETD_MAC_CHANGED);
}

// Never creates the file. If it is not there yet, pShareData stays null and the next call tries
// again; once mapped, a call costs nothing.
void MmapShareData() {
    if (pShareData != nullptr) return;
    int fd = ::open(board_path(share_data_file).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void* map = ::mmap(nullptr, share_map_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map != MAP_FAILED) pShareData = static_cast<QV_NETSETD_SHARE_DATA*>(map);
}

int IsMmapComplete() { return pShareData != nullptr ? 0 : -1; }

// Also resets the MAC credentials, so set_netset_mac_credentials has to come after this call.
void init_netsetd_share(NETSET_ROLE role) {
    if (pShareData != nullptr) ::munmap(pShareData, share_map_bytes);
    pShareData = nullptr;
    netset_role = role;
    mac_user = default_mac_user;
    mac_password = default_mac_password;
}

void set_netset_mac_credentials(const std::string& user, const std::string& password) {
    mac_user = user;
    mac_password = password;
}

// ---- unit name, gateway, interface ---------------------------------------------------------

int ReadUserName(char* buffer, size_t size) {
    // With no room for even the terminating NUL, the buffer must not be touched.
    if (size == 0) return -1;
    buffer[0] = '\0';
    FILE* fp = std::fopen(board_path(username_file).c_str(), "r");
    if (fp == nullptr) return -1;
    // fgets stores at most size - 1 characters, so a longer name is cut. An empty file gives
    // length 0, whereas a file that cannot be opened gives -1.
    if (std::fgets(buffer, static_cast<int>(size), fp) == nullptr) buffer[0] = '\0';
    std::fclose(fp);
    size_t n = std::strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') buffer[--n] = '\0';
    return static_cast<int>(n);
}

// Stores the bytes as they came, cut to NETSET_USERNAME_MAX, with a newline that ReadUserName
// strips again. A file that cannot be opened is passed over without a result.
void WriteUserName(std::span<const uint8_t> name) {
    size_t n = std::min(name.size(), NETSET_USERNAME_MAX);
    FILE* fp = std::fopen(board_path(username_file).c_str(), "w");
    if (fp == nullptr) return;
    std::fwrite(name.data(), 1, n, fp);
    std::fputc('\n', fp);
    std::fclose(fp);
}

// Takes the gateway from the kernel's route table; *gateway is written only when the result is 0.
int GetDefaultGw(uint32_t* gateway) {
    FILE* fp = std::fopen(board_path(route_file).c_str(), "r");
    if (fp == nullptr) return -1;
    char* line = nullptr;
    size_t cap = 0;
    int result = -1;
    while (getline(&line, &cap, fp) >= 0) {
        char* save = nullptr;
        const char* iface = strtok_r(line, " \t\n", &save);
        const char* dest = iface ? strtok_r(nullptr, " \t\n", &save) : nullptr;
        const char* gw = dest ? strtok_r(nullptr, " \t\n", &save) : nullptr;
        // A default route has destination 00000000. The table's heading line fails the same test,
        // and testing gw first keeps strcmp from a null dest or iface.
        if (gw == nullptr || std::strcmp(dest, "00000000") != 0 || std::strcmp(iface, "eth0") != 0) continue;
        uint32_t value = static_cast<uint32_t>(std::strtoul(gw, nullptr, 16));
        if (value != 0) {
            *gateway = value;
            result = 0;
        }
        // The first default route on eth0 decides; if its gateway is zero, the result stays -1.
        break;
    }
    std::free(line);
    std::fclose(fp);
    return result;
}

namespace {
// One interface request on "eth0"; false when the socket or request fails.
bool eth0_request(int sock, unsigned long request, ifreq* ifr) {
    std::strncpy(ifr->ifr_name, "eth0", IFNAMSIZ - 1);
    return board_net_ioctl(sock, request, ifr) == 0;
}

int datagram_socket() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }
}  // namespace

// On failure the caller's buffer is left as it was.
int GetMacAddress(uint8_t* mac) {
    int s = datagram_socket();
    if (s < 0) return -1;
    ifreq ifr{};
    bool ok = eth0_request(s, SIOCGIFHWADDR, &ifr);
    ::close(s);
    if (!ok) return -1;
    std::memcpy(mac, ifr.ifr_hwaddr.sa_data, 6);
    return 0;
}

// An own address that cannot be read also gives -1, so the request is then treated as meant for
// another unit.
int CheckMacAddress(const uint8_t* mac) {
    uint8_t own[6];
    if (GetMacAddress(own) != 0) return -1;
    return std::memcmp(own, mac, 6) == 0 ? 0 : -1;
}

namespace {
// Compares without stopping at the first difference, so that the time
// taken says nothing about how much of a guess was right.
bool same_secret(std::span<const uint8_t> given, const std::string& want) {
    // A length difference alone already decides the result. It is needed because missing
    // characters count as 0 below: "ab" plus a zero byte would otherwise equal "ab".
    uint8_t diff = given.size() == want.size() ? 0 : 1;
    for (size_t i = 0; i < given.size(); ++i)
        diff |= given[i] ^ static_cast<uint8_t>(i < want.size() ? want[i] : 0);
    return diff == 0;
}
}  // namespace

int CheckUserPwd(std::span<const uint8_t> name, std::span<const uint8_t> password, int type) {
    if (type == 0) return 0;
    // Both comparisons run before they are combined, so a wrong name does not skip the password's.
    bool user_ok = same_secret(name, mac_user);
    bool password_ok = same_secret(password, mac_password);
    return user_ok && password_ok ? 0 : -1;
}

// ---- the address rules -------------------------------------------------------------------------

bool is_valid_netset_ip_setting(const IP_SETTING_DATA& d) {
    // Leaves 1024 to 65534 without 9090, the port that requests of this protocol are sent to.
    if (d.port1 <= 1023 || d.port1 > 0xFFFE || d.port1 == 9090) return false;
    // Under DHCP only the port matters, since SetIpAddressProc stores the addresses as zeros.
    if (d.dhcp) return true;
    const uint8_t ip[4] = {uint8_t(d.ip >> 24), uint8_t(d.ip >> 16), uint8_t(d.ip >> 8), uint8_t(d.ip)};
    int sum = ip[0] + ip[1] + ip[2] + ip[3];
    if (ip[3] == 0 || ip[3] == 255 || sum == 0 || sum == 1020) return false;
    const uint8_t mask[4] = {uint8_t(d.netmask >> 24), uint8_t(d.netmask >> 16), uint8_t(d.netmask >> 8),
                             uint8_t(d.netmask)};
    constexpr uint8_t mask_octets[] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
    if (mask[0] < 0x80 || mask[3] == 0xFF) return false;
    for (int i = 0; i < 4; ++i) {
        bool after_full = i == 0 || mask[i - 1] == 0xFF;
        if (after_full) {
            if (std::find(std::begin(mask_octets), std::end(mask_octets), mask[i]) == std::end(mask_octets))
                return false;
        } else if (mask[i] != 0) {
            return false;
        }
    }
    return true;
}

// ---- setting file rewrites of netsetd ------------------------------------------------------------

namespace {
// The lines of an open setting file, each with its line end.
std::vector<std::string> read_lines(FILE* fp, size_t most) {
    std::vector<std::string> lines;
    char* line = nullptr;
    size_t cap = 0;
    ssize_t n;
    while (lines.size() < most && (n = getline(&line, &cap, fp)) >= 0) {
        std::string l(line, static_cast<size_t>(n));
        // A last line without a newline gets one, so that text appended behind it starts a line of
        // its own.
        if (l.empty() || l.back() != '\n') l += '\n';
        lines.push_back(std::move(l));
    }
    std::free(line);
    return lines;
}

// Opens the setting file for rewriting, locked; null when it cannot.
FILE* open_for_rewrite() {
    // "r+" neither creates nor empties the file: the old lines have to be read before they are
    // replaced. The lock taken next is held until one of the two closing functions below.
    FILE* fp = std::fopen(board_path(ip_setting_file).c_str(), "r+");
    if (fp != nullptr) flock(fileno(fp), LOCK_EX);
    return fp;
}

// Writes `text` at the start and ends the file after it; unlocks and closes.
bool rewrite_and_close(FILE* fp, const std::string& text) {
    // The seek returns to the start after reading, which C also requires between reading and
    // writing one stream. The flush comes before ftruncate so that the text is in the file when
    // its end is set; without the cut, a shorter text would leave the old file's tail behind it.
    bool ok = std::fseek(fp, 0, SEEK_SET) == 0 && std::fwrite(text.data(), 1, text.size(), fp) == text.size() &&
              std::fflush(fp) == 0 && ::ftruncate(fileno(fp), static_cast<off_t>(text.size())) == 0;
    flock(fileno(fp), LOCK_UN);
    return std::fclose(fp) == 0 && ok;
}

void unlock_and_close(FILE* fp) {
    flock(fileno(fp), LOCK_UN);
    std::fclose(fp);
}
}  // namespace

// Replaces the first five lines and carries over the MAC lines found in the file; data->mac_addr
// is not used.
bool WriteIpSetting(const IP_SETTING_DATA* data) {
    FILE* fp = open_for_rewrite();
    if (fp == nullptr) return false;
    std::vector<std::string> lines = read_lines(fp, setting_lines);
    if (lines.size() < 6) {
        unlock_and_close(fp);
        return false;
    }
    char* head = nullptr;
    size_t head_len = 0;
    // A memory stream lets write_address_lines serve here too, so both writers share one format.
    // The text and its length are final only after fclose, and the buffer must be freed.
    FILE* mem = open_memstream(&head, &head_len);
    bool ok = mem != nullptr && write_address_lines(mem, *data);
    if (mem != nullptr) std::fclose(mem);
    std::string text = ok ? std::string(head, head_len) : std::string();
    std::free(head);
    if (!ok) {
        unlock_and_close(fp);
        return false;
    }
    for (size_t i = 5; i < lines.size(); ++i) text += lines[i];
    return rewrite_and_close(fp, text);
}

// Keeps the five address lines and replaces the rest. The notice goes out only after the file is
// written and unlocked, so whoever reacts to it finds the new address.
bool WriteMacAddress(const uint8_t* mac) {
    FILE* fp = open_for_rewrite();
    if (fp == nullptr) return false;
    std::vector<std::string> lines = read_lines(fp, 6);
    if (lines.size() < 6) {
        unlock_and_close(fp);
        return false;
    }
    std::string text;
    for (size_t i = 0; i < 5; ++i) text += lines[i];
    for (int i = 0; i < 6; ++i) {
        // Two digits, the newline and the NUL: 0x0A becomes "0A\n".
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X\n", mac[i]);
        text += hex;
    }
    if (!rewrite_and_close(fp, text)) return false;
    NotifyMacChange();
    return true;
}

// ---- requests and answers ------------------------------------------------------------------------

namespace {
// A request's fields, every length checked against the datagram.
struct NETSET_FIELDS {
    // The pointer and the spans refer into the datagram itself, so they are valid only as long as
    // its buffer.
    const uint8_t* target_mac = nullptr;
    std::span<const uint8_t> name;
    std::span<const uint8_t> password;
    std::span<const uint8_t> payload;
};

// Mark, command and one more byte come first, then the MAC address in bytes 3 to 8, then the
// name's length in byte 9.
constexpr size_t target_mac_offset = 3;
constexpr size_t name_length_offset = 9;
constexpr size_t ip_payload_addresses = 12;

bool split_fields(std::span<const uint8_t> p, NETSET_FIELDS* f) {
    if (p.size() <= name_length_offset) return false;
    f->target_mac = p.data() + target_mac_offset;
    size_t at = name_length_offset;
    size_t l1 = p[at++];
    // The extra 1 keeps room for the password's length byte. In a 20-byte datagram 10 bytes follow
    // byte 9, so a name of 9 passes and one of 10 is refused.
    if (l1 + 1 > p.size() - at) return false;  // the name and the password length
    f->name = p.subspan(at, l1);
    at += l1;
    size_t l2 = p[at++];
    if (l2 > p.size() - at) return false;
    f->password = p.subspan(at, l2);
    // May be empty; each command checks the payload size it needs.
    f->payload = p.subspan(at + l2);
    return true;
}

// Bytes a Set-IP payload needs: the DHCP byte, the addresses (netsetd
// always reads them; panelapp only without DHCP) and the port.
size_t set_ip_payload_bytes(std::span<const uint8_t> payload) {
    // Gives 15 bytes with addresses and 3 without. An empty payload is always too short, so
    // callers may read payload[0] after the check.
    bool addresses = netset_role == NETSET_ROLE_DAEMON || (!payload.empty() && payload[0] == 0);
    return 1 + (addresses ? ip_payload_addresses : 0) + 2;
}
}  // namespace

int SetIpAddressProc(std::span<const uint8_t> payload) {
    IP_SETTING_DATA d{};
    // Starting from the stored setting keeps the MAC address, which the request does not carry.
    if (read_netsetd_ip_setting_data(&d) != 0) return -1;
    if (netset_role == NETSET_ROLE_DAEMON) MmapShareData();
    if (pShareData == nullptr) return -1;
    if (payload.size() < set_ip_payload_bytes(payload)) return -1;
    size_t at = 1;
    if (payload[0] != 0) {
        d.dhcp = 1;
        d.ip = d.netmask = d.gateway = 0;
        // The daemon finds the port at offset 13 either way; panelapp finds it at offset 1 under
        // DHCP.
        if (netset_role == NETSET_ROLE_DAEMON) at += ip_payload_addresses;
    } else {
        d.dhcp = 0;
        // The bytes C0 A8 01 0A give 0xC0A8010A, the host order used by the setting file code.
        d.ip = get_be32(payload.data() + 1);
        d.netmask = get_be32(payload.data() + 5);
        d.gateway = get_be32(payload.data() + 9);
        at += ip_payload_addresses;
    }
    d.port1 = get_be16(payload.data() + at);
    // A setting the panel could not come up with is refused before panelapp
    // is told to restart with it.
    if (!is_valid_netset_ip_setting(d)) return -1;
    bool written = netset_role == NETSET_ROLE_DAEMON ? WriteIpSetting(&d) : make_netsetd_ip_setting_data(&d);
    if (!written) return -1;
    // Raised only after the write, so the reader of the notice finds the new setting.
    NotifyIpChange();
    return 0;
}

namespace {
bool set_eth0_mac(const uint8_t* mac) {
    int s = datagram_socket();
    if (s < 0) return false;
    ifreq ifr{};
    ifr.ifr_hwaddr.sa_family = 1;  // ARPHRD_ETHER
    std::memcpy(ifr.ifr_hwaddr.sa_data, mac, 6);
    bool set = eth0_request(s, SIOCSIFHWADDR, &ifr);
    ::close(s);
    return set;
}
}  // namespace

int SetMacAddressProc(std::span<const uint8_t> payload) {
    IP_SETTING_DATA d{};
    // The values are not used; the read makes sure the setting file can be opened before the
    // interface is changed.
    if (read_netsetd_ip_setting_data(&d) != 0) return -1;
    MmapShareData();
    if (pShareData == nullptr || payload.size() < 6) return -1;
    uint8_t old[6];
    // The old address is fetched first because it is needed to undo the change if the file cannot
    // be written.
    if (GetMacAddress(old) != 0 || !set_eth0_mac(payload.data())) return -1;
    if (WriteMacAddress(payload.data())) return 0;
    // panelapp cannot be told: the interface keeps the address its record has.
    set_eth0_mac(old);
    return -1;
}

// Returns the command, or 0 for a datagram that gets no reply; *percd holds the result.
// NetSetEditSndData takes both.
uint8_t NetSetAnalyzeRcvData(const uint8_t* packet, uint8_t* percd, size_t len) {
    *percd = NETSET_DONE;
    if (packet == nullptr || len <= 2 || packet[0] != NETSET_MARK) return 0;
    const uint8_t command = packet[1];
    if (command == NETSET_CMD_SEARCH) return command;
    // Setting the MAC address is the daemon's job alone; panelapp stays silent on it, as on
    // unknown commands.
    bool served = command == NETSET_CMD_SET_IP || (command == NETSET_CMD_SET_MAC && netset_role == NETSET_ROLE_DAEMON);
    if (!served) {
        *percd = NETSET_NOT_MINE;
        return command;
    }
    NETSET_FIELDS f;
    if (!split_fields(std::span<const uint8_t>(packet, len), &f)) return 0;
    if (command == NETSET_CMD_SET_IP) {
        // Checked before the name is stored, so a request that is too short changes nothing.
        if (f.payload.size() < set_ip_payload_bytes(f.payload)) return 0;
        if (CheckMacAddress(f.target_mac) != 0) {
            *percd = NETSET_NOT_MINE;
            return command;
        }
        CheckUserPwd(f.name, f.password, 0);
        WriteUserName(f.name);
        if (SetIpAddressProc(f.payload) != 0) *percd = NETSET_FAILED;
        return command;
    }
    if (f.payload.size() < 6) return 0;
    // The address is compared first: requests are broadcast, and a unit that is not meant must
    // stay silent rather than answer with a refusal.
    if (CheckMacAddress(f.target_mac) != 0) {
        *percd = NETSET_NOT_MINE;
    } else if (CheckUserPwd(f.name, f.password, 1) != 0) {
        *percd = NETSET_REFUSED;
    } else if (SetMacAddressProc(f.payload) != 0) {
        *percd = NETSET_FAILED;
    }
    return command;
}

// Writes 33 bytes plus the name and returns that length, or 0 when no record can be given. The
// field order must match what searching clients decode.
size_t SetUnitResponse(uint8_t* record) {
    IP_SETTING_DATA d{};
    if (read_netsetd_ip_setting_data(&d) != 0) return 0;
    if (netset_role == NETSET_ROLE_DAEMON) MmapShareData();
    if (pShareData == nullptr) return 0;
    uint8_t mac[6] = {};
    if (netset_role == NETSET_ROLE_DAEMON) {
        // The daemon announces the address from the eMMC record and gives no answer without it;
        // panelapp announces the interface's address, or zeros if it cannot be read.
        if (emmc_macaddr_get(mac) != OK) return 0;
    } else if (GetMacAddress(mac) != 0) {
        std::memset(mac, 0, sizeof mac);
    }
    int s = datagram_socket();
    if (s < 0) return 0;
    uint8_t* r = record;
    *r++ = d.dhcp;
    for (unsigned long request : {static_cast<unsigned long>(SIOCGIFADDR), static_cast<unsigned long>(SIOCGIFNETMASK)}) {
        ifreq ifr{};
        if (eth0_request(s, request, &ifr)) {
            sockaddr_in in{};
            std::memcpy(&in, &ifr.ifr_addr, sizeof in);
            std::memcpy(r, &in.sin_addr.s_addr, 4);  // network order: first octet first
        } else {
            std::memset(r, 0, 4);
        }
        r += 4;
    }
    ::close(s);
    uint32_t gw = 0;
    put_be32(r, GetDefaultGw(&gw) == 0 ? ntohl(gw) : 0);
    r += 4;
    std::memcpy(r, mac, 6);
    r += 6;
    put_be16(r, pShareData->version);
    r += 2;
    put_be16(r, d.port1);
    r += 2;
    *r++ = pShareData->mode;
    *r++ = pShareData->type;
    *r++ = 0;
    *r++ = pShareData->state;
    *r++ = 0;
    char name[NETSET_USERNAME_READ];
    int n = ReadUserName(name, sizeof name);
    // A missing name file is announced as a name of length 0.
    if (n < 0) n = 0;
    *r++ = static_cast<uint8_t>(n);
    std::memcpy(r, name, static_cast<size_t>(n));
    r += n;
    *r++ = 0;
    *r++ = 0;
    put_be16(r, pShareData->revision);
    r += 2;
    return static_cast<size_t>(r - record);
}

size_t NetSetEditSndData(uint8_t code, uint8_t err, uint8_t* reply) {
    // No reply length means nothing is sent.
    if (code == 0 || err == NETSET_NOT_MINE) return 0;
    if (code == NETSET_CMD_SEARCH && netset_role == NETSET_ROLE_DAEMON) {
        // A new MAC address waits for panelapp: the unit is not announced
        // with an address that is about to change.
        MmapShareData();
        if (pShareData != nullptr && (notice_word().load() & NETSETD_MAC_CHANGED)) return 0;
    }
    reply[0] = NETSET_MARK;
    reply[1] = static_cast<uint8_t>(code | NETSET_REPLY_BIT);
    // The result code goes out negated in one byte: 0 stays 0, and 0xFF becomes 1.
    reply[2] = static_cast<uint8_t>(-err);
    if (code != NETSET_CMD_SEARCH) return 3;
    size_t n = SetUnitResponse(reply + NETSET_UNIT_RECORD_OFFSET);
    // Without a unit record the search goes unanswered, rather than being answered by a bare
    // header.
    return n == 0 ? 0 : NETSET_UNIT_RECORD_OFFSET + n;
}

#endif
