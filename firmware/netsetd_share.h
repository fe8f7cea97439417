// The network-setting protocol and the files panelapp and the daemon
// netsetd share: the setting file "/dev/shm/ipsetting.dat" (text lines
// under an exclusive lock), the shared record "/dev/shm/sharedata.dat"
// whose notice bits tell panelapp that a new IP setting or MAC address
// waits in the setting file, and the unit-name file
// "/usr/local/bin/username.dat". Both programs link this module: panelapp
// answers packets of the USB tool port with it (netsetd_tool.cpp), netsetd
// those of UDP port 9090; init_netsetd_share says which one runs it.
//
// Packets are big-endian; IP_SETTING_DATA holds host-order numbers. One
// thread of each program uses the module (panelapp's main loop); the notice
// word is the only thing the two programs change together, atomically.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#if PANEL_HAS_ETHERNET

// The setting file in memory. Addresses are host-order numbers whose most
// significant byte is the first dotted octet.
typedef struct _IP_SETTING_DATA {
    uint8_t dhcp;       // 1 the address comes from DHCP
    uint32_t ip;
    uint32_t netmask;
    uint32_t gateway;
    uint16_t port1;     // TCP port of the PC-tool port
    uint8_t mac_addr[6];
} IP_SETTING_DATA;

// The shared record at the start of "/dev/shm/sharedata.dat", native byte
// order, mapped by both programs. Not packed: its natural layout is the
// 12-byte file layout, and the notice word must stay 4-byte aligned so
// that it can be changed atomically against the daemon.
typedef struct _QV_NETSETD_SHARE_DATA {
    uint32_t ipchg_flag; // bit 0 new IP setting, bit 1 new MAC address
    uint16_t version;
    uint16_t revision;
    uint8_t type;
    uint8_t mode;
    uint8_t state;
    uint8_t reserve;
} QV_NETSETD_SHARE_DATA;
static_assert(sizeof(QV_NETSETD_SHARE_DATA) == 12);
static_assert(offsetof(QV_NETSETD_SHARE_DATA, version) == 4);
static_assert(offsetof(QV_NETSETD_SHARE_DATA, type) == 8);

inline constexpr uint32_t NETSETD_IP_CHANGED = 0x01;
inline constexpr uint32_t NETSETD_MAC_CHANGED = 0x02;

// The mapped shared record; null while it is not mapped.
extern QV_NETSETD_SHARE_DATA* pShareData;

// Fills `data` from the setting file (fields stay 0 where the file ends
// early). 0, or -1 when the file cannot be opened.
int read_netsetd_ip_setting_data(IP_SETTING_DATA* data);
// Creates (or opens) and maps the shared record, then copies the start
// values into it. Any failure leaves it unmapped.
void make_netsetd_share_data(const QV_NETSETD_SHARE_DATA* start);
// 1 when a new IP setting was noticed (the bit is cleared), else 0; 0 while
// the record is not mapped.
extern "C" int IsNotifyIpChange();
// 1 while a new MAC address is noticed (the bit stays), else 0.
extern "C" int IsNotifyMacChange();
// Clears the MAC notice.
void ClearNotifyMacChange();
// Writes the setting file anew from `data`; false when it could not be
// created or a line could not be written.
bool make_netsetd_ip_setting_data(const IP_SETTING_DATA* data);
// Serves the network-setting packet waiting on the tool port (kind 8) and
// releases it; -1 for a packet that came from the TCP end.
int process_netsetd_com();

// ---- protocol ------------------------------------------------------------------------------
inline constexpr uint8_t NETSET_MARK = 0x88;
inline constexpr uint8_t NETSET_CMD_SEARCH = '@';
inline constexpr uint8_t NETSET_CMD_SET_IP = 'A';
inline constexpr uint8_t NETSET_CMD_SET_MAC = 'B';  // netsetd only
inline constexpr uint8_t NETSET_REPLY_BIT = 0x80;
inline constexpr uint8_t NETSET_STATUS_OK = 0;
inline constexpr uint8_t NETSET_STATUS_SET_FAILED = 1;
inline constexpr uint8_t NETSET_STATUS_AUTH_FAILED = 2;
// Results of parsing a request (the answer's status is the result negated).
inline constexpr uint8_t NETSET_DONE = 0;
inline constexpr uint8_t NETSET_FAILED = 0xFF;
inline constexpr uint8_t NETSET_REFUSED = 0xFE;
inline constexpr uint8_t NETSET_NOT_MINE = 157;  // no answer
// Bytes of a datagram netsetd takes and of its answer buffer.
inline constexpr size_t NETSET_PACKET_MAX = 256;
// Offset of the unit record in a search answer; the record is 33 bytes
// plus the unit name.
inline constexpr size_t NETSET_UNIT_RECORD_OFFSET = 3;
inline constexpr size_t NETSET_UNIT_RECORD_FIXED = 33;
// The longest unit name written, and the most a reader takes.
inline constexpr size_t NETSET_USERNAME_MAX = 64;
inline constexpr size_t NETSET_USERNAME_READ = 66;

enum NETSET_ROLE {
    NETSET_ROLE_PANELAPP,  // the USB tool port's responder
    NETSET_ROLE_DAEMON,    // netsetd
};
// Chooses the responder's rules, forgets the shared record's mapping and
// puts back the Set-MAC name and password defaults.
void init_netsetd_share(NETSET_ROLE role);
// The name and password Set-MAC requests must carry (netsetd's setting;
// never logged or shown).
void set_netset_mac_credentials(const std::string& user, const std::string& password);

// Parses one request of `len` bytes. Returns its command byte, or 0 for
// something that is no request (too short, wrong mark, a length past the
// end); `percd` says what was done: NETSET_DONE, NETSET_FAILED,
// NETSET_REFUSED or NETSET_NOT_MINE.
uint8_t NetSetAnalyzeRcvData(const uint8_t* packet, uint8_t* percd, size_t len);
// Builds the answer to command `code` with result `err` into `reply`
// (NETSET_PACKET_MAX bytes); its length, 0 for no answer.
size_t NetSetEditSndData(uint8_t code, uint8_t err, uint8_t* reply);
// The unit record of a search answer (written from the record's first
// byte); its length, 0 when none can be made.
size_t SetUnitResponse(uint8_t* record);
// Applies a Set-IP payload: checks the setting, writes the setting file and
// raises the IP notice. 0, or -1 (file missing, record not mapped, setting
// refused, file not rewritten).
int SetIpAddressProc(std::span<const uint8_t> payload);
// netsetd: sets the MAC address of "eth0" and hands it to panelapp. 0 or -1.
int SetMacAddressProc(std::span<const uint8_t> payload);

// A new IP setting passes the system menu's address, mask and port rules
// (only the port's with DHCP).
bool is_valid_netset_ip_setting(const IP_SETTING_DATA& setting);

// The MAC address of "eth0"; 0 or -1.
int GetMacAddress(uint8_t* mac);
// 0 when the 6 bytes equal the MAC address of "eth0", else -1.
int CheckMacAddress(const uint8_t* mac);
// Type 0 accepts everything; type 1 (Set-MAC) only the configured pair.
// 0 accepted, -1 refused.
int CheckUserPwd(std::span<const uint8_t> name, std::span<const uint8_t> password, int type);
// The unit name without its line end: its length, 0 when empty, -1 when
// the file cannot be opened.
int ReadUserName(char* buffer, size_t size);
// Writes the unit name file anew (at most 64 characters and "\n").
void WriteUserName(std::span<const uint8_t> name);
// The default gateway of "eth0" in the routing table's byte order; 0, or -1
// when there is none.
int GetDefaultGw(uint32_t* gateway);
// Sets the IP notice (bit 0) / the MAC notice (bit 1).
void NotifyIpChange();
void NotifyMacChange();
// netsetd: maps the shared record once panelapp has made it.
void MmapShareData();
// 0 when the shared record is mapped, else -1.
int IsMmapComplete();
// netsetd: rewrites lines 1-5 (lines 6-11 stay) / the MAC lines 6-11 of
// the setting file; false when it cannot be opened or has fewer than 6
// lines.
bool WriteIpSetting(const IP_SETTING_DATA* data);
bool WriteMacAddress(const uint8_t* mac);

#endif

