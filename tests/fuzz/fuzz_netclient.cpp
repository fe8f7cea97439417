// The LAN client's answers: a search or an IP-set request is out and the
// LAN sends any datagrams, each taken as the client's worker takes it
// (check, status, the unit of a search answer listed). After every
// datagram the list must hold: at most the units the screen can number,
// no MAC address twice, a closed ring walked the same forwards and
// backwards. Then an IP-set request is built for every listed unit, as the
// LAN screens build one for the unit the operator picks, into a buffer of
// exactly the packet's room.
//
// Input: byte 0 bit 0 picks the request out (search or IP-set); then
// datagrams, each a length byte and that many bytes.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_common.h"
#include "kernel/model.h"

#if PANEL_HAS_ETHERNET
#include "firmware/netset_client.h"
#include "firmware/netsetd_share.h"
#endif

namespace {
#if PANEL_HAS_ETHERNET
constexpr size_t PACKET_ROOM = 256;

void check_list() {
    const int n = get_netset_client_unit_num();
    if (n < 0 || n > NETSET_UNIT_MAX) __builtin_trap();
    if (n == 0) return;
    NETSET_UNIT_NODE* head = get_netset_client_unit(0);
    if (head == nullptr) __builtin_trap();
    std::vector<std::array<uint8_t, 6>> macs;
    NETSET_UNIT_NODE* node = head;
    for (int i = 0; i < n; ++i) {
        if (node == nullptr || node->next->prev != node || node->name_size > NETSET_NAME_MAX ||
            std::strlen(node->unit_name) > NETSET_NAME_MAX)
            __builtin_trap();
        std::array<uint8_t, 6> m;
        std::memcpy(m.data(), node->mac_addr, 6);
        macs.push_back(m);
        node = node->next;
    }
    if (node != head) __builtin_trap();
    std::sort(macs.begin(), macs.end());
    if (std::adjacent_find(macs.begin(), macs.end()) != macs.end()) __builtin_trap();
    // The walk by position (backwards past the middle) meets the same nodes.
    if (get_netset_client_unit(n - 1) != head->prev || get_netset_client_unit(n / 2 + 1 < n ? n / 2 + 1 : 0) == nullptr)
        __builtin_trap();
}
#endif
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if PANEL_HAS_ETHERNET
    if (size < 1) return 0;
    const uint8_t command = (data[0] & 1) != 0 ? NETSET_CMD_SET_IP : NETSET_CMD_SEARCH;
    size_t at = 1;
    while (at < size) {
        const size_t stated = data[at++];
        const size_t n = std::min(stated, size - at);
        // A datagram of exactly its length: a read past it is an error.
        std::unique_ptr<uint8_t[]> datagram(new uint8_t[n == 0 ? 1 : n]);
        std::memcpy(datagram.get(), data + at, n);
        at += n;
        check_netset_client_answer(command, datagram.get(), n);
        check_list();
    }
    for (int i = 0; i < get_netset_client_unit_num(); ++i) {
        init_netset_client_send_info(i);
        std::vector<uint8_t> packet(PACKET_ROOM);
        if (make_netset_ipset_packet(*get_netset_client_send_info(), packet.data()) > PACKET_ROOM) __builtin_trap();
    }
    release_netset_client_unit_list();
    if (get_netset_client_unit_num() != 0) __builtin_trap();
#else
    (void)data;
    (void)size;
#endif
    return 0;
}
