// Raw eMMC records: the IP and MAC records.
#pragma once

#include "kernel/types.h"

// An IPv4 setting, as the eMMC IP record keeps it.
#include "kernel/model.h"

#if PANEL_HAS_ETHERNET
// An IPv4 setting: addresses are numbers whose most significant byte is the
// first dotted octet (held least significant byte first).
typedef struct _SET_IPV4 {
    uint8_t use_DHCP;
    uint32_t ip_address;
    uint32_t subnet_mask;
    uint32_t default_gateway;
    uint16_t port_no;
} PACKED SET_IPV4;
static_assert(sizeof(SET_IPV4) == 15);

// The panel's own IPv4 setting, kept in the eMMC IP record.
extern SET_IPV4 qv_ethernet_ipv4;
// Writes qv_ethernet_ipv4 into the eMMC IP record when it differs; 0 or -1.
STATUS Update_EMMC_IPAddress();
// Loads qv_ethernet_ipv4 from the eMMC IP record (its defaults when the
// record cannot be read, then nonzero).
STATUS Get_EMMC_IPAddress();
// Writes the eMMC MAC record when the address differs; 0 or -1.
STATUS emmc_macaddr_set(const uint8_t* mac);
// Reads and checks the eMMC MAC record into mac (6 bytes); 0, or -1 with
// mac left unchanged.
STATUS emmc_macaddr_get(uint8_t* mac);
#endif
