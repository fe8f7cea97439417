// Ethernet PLC port internals: the station sockets, the framing step of
// the port thread and the host's way to end the thread.
#pragma once

#include "kernel/model.h"
#include "plccom/plc_port.h"

#if PANEL_HAS_ETHERNET
// Socket of the station the Ethernet thread serves now; -1 none.
extern int ether_plc_fd;

// Opens the station's socket when it has none: a TCP connection, or a UDP
// socket bound to an ephemeral local port. 0 (the socket, or none for an
// unreachable peer or the panel's own address, in the station's fd), or -1
// when a socket could not be created or made non-blocking.
int ether_plc_connect(int index);
// Connects to the station's address within 500 ms: 0 with the socket (or
// -1 when the station is the panel itself or did not accept) in *fd; -1
// when the socket could not be created or made non-blocking.
int ether_plc_connect_tcpipv4(int index, int* fd);
// A UDP socket bound to any local address and port: 0 with the socket (or
// -1 when the bind failed) in *fd; -1 as above.
int ether_plc_bind_udpipv4(int index, int* fd);
// One framing step for station pkt->plc_info_index: reads what fits behind
// pkt->recv_cnt (a UDP station: one datagram, ignored unless it comes from
// the station's own address and port) and lets the active driver decide.
RCV_STATUS ether_packet_recv(int fd, PLC_PACKET* pkt);

// Ends the thread, closes every station's socket and sets the port back to
// closed, as before the first use (the end of the process, and tests).
void ether_plc_shutdown();
// Host only (tests): while set, ether_plc_init starts no thread because the
// test plays the port thread's side of the hand-over itself.
void ether_plc_set_stand_in(bool on);
#endif
