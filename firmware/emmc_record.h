// Raw eMMC records of the Ethernet models: the panel's own IP setting and
// its MAC address, each a short text of shell-style NAME="value" lines with
// an RFC 1071 checksum behind it, so that the system's start scripts can
// read them and they survive a firmware update and a data-partition format.
//
// The readers (emmc_etherset_get, emmc_macaddr_get, the checksum) are
// shared with netsetd, which reads the MAC record through its own
// image_read; the writers run only in panelapp's main thread.
#pragma once

#include "kernel/model.h"
#include "kernel/types.h"

#include <cstddef>
#include <cstdint>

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

// The IP record: five text lines, zero bytes up to byte 255, then the
// little-endian checksum of bytes 0-255.
typedef struct _EMMC_SET_IPV4 {
    char etherset[256];
    uint8_t sum[2];
} PACKED EMMC_SET_IPV4;
static_assert(sizeof(EMMC_SET_IPV4) == 258);

// The MAC record: one 29-character line, zero bytes up to byte 31, then the
// little-endian checksum of bytes 0-31.
typedef struct _EMMC_MAC_ADDR {
    char mac[32];
    uint8_t sum[2];
} PACKED EMMC_MAC_ADDR;
static_assert(sizeof(EMMC_MAC_ADDR) == 34);

// The panel's own IPv4 setting, kept in the eMMC IP record.
extern SET_IPV4 qv_ethernet_ipv4;
// Writes qv_ethernet_ipv4 into the eMMC IP record when the record is
// unreadable or differs; 0 or -1.
extern "C" STATUS Update_EMMC_IPAddress();
// Loads qv_ethernet_ipv4 from the eMMC IP record (its defaults when the
// record cannot be read, then -1).
STATUS Get_EMMC_IPAddress();

// Reads and checks the IP record; 0, or -1 (null pointer, unreadable,
// checksum or first line wrong, a line missing).
STATUS emmc_etherset_get(SET_IPV4* setting);
// Writes the IP record when it differs from the stored one, reads it back
// and sets the updated flag; 0 or -1.
STATUS emmc_etherset_set(const SET_IPV4* setting);
// Writes the eMMC MAC record when the address differs; 0 or -1.
extern "C" STATUS emmc_macaddr_set(const uint8_t* mac);
// Reads and checks the eMMC MAC record into mac (6 bytes); 0, or -1 with
// mac left unchanged.
STATUS emmc_macaddr_get(uint8_t* mac);

// The RFC 1071 Internet checksum of `count` bytes (little-endian words, an
// odd last byte adds its own value), as a number whose low byte is stored
// first.
uint16_t emmc_checksum(const void* bytes, size_t count);
// The position after the next line feed within the first 256 characters
// of `text`, or null.
const char* emmc_search_key(const char* text);

// An eMMC network or FTP record was written in this run: the restart then
// reboots the system so that its start scripts take the new setting.
int get_emmc_updated_flag();
void set_emmc_updated_flag(int flag);
#endif
