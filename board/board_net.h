// Host board: the Ethernet interface "eth0" and the pseudo-terminal links
// that stand in for character devices such as the USB tool port.
//
// On the board the panel asks the kernel about "eth0" with interface
// requests (SIOCGIFADDR, SIOCGIFNETMASK, SIOCGIFHWADDR, SIOCSIFHWADDR,
// SIOCGIFFLAGS, SIOCSIFFLAGS) on a socket. On the host the interface is the
// state file "/dev/eth0" below the board root, with this layout:
//   0  uint8[4]  IPv4 address, first octet first (0.0.0.0: none yet)
//   4  uint8[4]  netmask, first octet first
//   8  uint8[6]  MAC address
//  14  uint16    interface flags (IFF_UP, ...), little-endian
// board_net_ioctl answers those requests from the file when it exists. On a
// root without it the request fails (ENODEV) and never reaches the PC's own
// interface; the Ethernet models' panelapp refuses such a root at start.
// Only on the board (no root, or "--root /") do the requests go to the
// kernel.
//
// The TCP server of the tool port binds the address of "eth0" on the board;
// on the host board it binds 127.0.0.1 whatever address the stand-in holds
// (the PC tool link never listens on the PC's network), and
// "--tool-port N" moves the configured port so that
// several panels (tests) run side by side; "--tool-port 0" lets the system
// choose a free port. Once the server listens, the port it listens on is
// written as a decimal line into "/run/tool-port" below the root, where
// the programs that started the panel read it.
#pragma once

#include <net/if.h>
#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr size_t BOARD_NET_STATE_SIZE = 16;
constexpr std::string_view BOARD_NET_ETH0 = "/dev/eth0";

// Panel side: one interface request for "eth0" (ifr->ifr_name is not
// looked at on the host). 0, or -1 with errno set.
int board_net_ioctl(int sock, unsigned long request, struct ifreq* ifr);

// The address a server of the panel binds (the tool port's on "eth0",
// netsetd's on any address), given the board's: that address on the board,
// 127.0.0.1 on the host board, where no server listens on the PC's network.
struct in_addr board_listen_address(struct in_addr board_address);
// The TCP port the tool port's server binds: the override set by
// "--tool-port" when there is one, else `configured`.
uint16_t board_tool_tcp_port(uint16_t configured);
void board_set_tool_tcp_port(uint16_t port);
// Removes a host-only "--tool-port N" (or "--tool-port=N") from argv and
// sets the override; the new argc, or -1 when the value is missing or not
// a port number.
int take_board_tool_port_option(int argc, char** argv);
// The server of the tool port listens on `listening_socket`: the port the
// system chose for "--tool-port 0" becomes the override (a server started
// again in this process takes the same one), and on the host board the
// port is written into "/run/tool-port".
void board_note_tool_tcp_port(int listening_socket);
// Removes "/run/tool-port" left by an earlier run (host board).
void board_forget_tool_tcp_port();
// The server of the tool port could not bind `port` (errno `error`): on the
// host board a port another program holds is said with the way out, the
// host-only "--tool-port N" (0: a free port).
void board_note_tool_bind_failure(uint16_t port, int error);

// Where netsetd's "broadcast" answer goes, at `port` (network order): on
// the board 255.255.255.255 (the socket has SO_BROADCAST); on the host
// board (a root given) the loopback address, so that an answer reaches the
// asking test and never leaves the machine.
struct sockaddr_in board_broadcast_address(uint16_t port);
// netsetd's UDP port: 9090, or the host-only "--port N" taken from argv by
// take_board_netset_port_option (the new argc, or -1 for a bad value), so
// that tests run daemons side by side.
uint16_t board_netset_udp_port();
int take_board_netset_port_option(int argc, char** argv);
// Sets that port in-process (a test's LAN client talking to its own peer).
void board_set_netset_udp_port(uint16_t port);

// Host side: creates "/dev/eth0" with 127.0.0.1/255.0.0.0, a locally
// administered MAC address and the interface up.
bool board_net_create(bool replace);
// Sets the address and netmask (first octet first); 0.0.0.0 means that the
// interface has no address yet.
bool board_net_set_address(const uint8_t ip[4], const uint8_t mask[4]);
// The interface flags the panel last left.
bool board_net_get_flags(uint16_t* flags);

// Panel side, in place of the one write of an answer to the USB gadget
// device, which takes a whole transfer: on a pseudo-terminal, whose buffer
// is smaller, the bytes go out in pieces as the other end reads them
// (giving up after a second without progress). Returns the bytes written,
// or -1 with errno set when nothing could be written.
ssize_t board_usb_write(int fd, const void* data, size_t len);

// Host side: a pseudo-terminal in raw mode whose slave end appears at a
// panel path below the root (as a symbolic link). Returns the master end,
// which the caller holds and closes, or -1.
int board_pty_attach(std::string_view panel_path);
