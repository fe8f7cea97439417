// The files panelapp and the network-setting daemon share: the setting file
// "/dev/shm/ipsetting.dat" (text lines under an exclusive lock) and the
// shared record "/dev/shm/sharedata.dat" whose notice bits tell panelapp
// that a new IP setting or MAC address waits in the setting file.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <cstddef>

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
int IsNotifyIpChange();
// 1 while a new MAC address is noticed (the bit stays), else 0.
int IsNotifyMacChange();
// Clears the MAC notice.
void ClearNotifyMacChange();
// Writes the setting file for the daemon from `data`.
void make_netsetd_ip_setting_data(const IP_SETTING_DATA* data);
// Serves the network-setting packet waiting on the tool port (kind 8) and
// releases it.
int process_netsetd_com();

#endif
