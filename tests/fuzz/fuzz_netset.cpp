// The network-setting protocol on any datagram: the first byte chooses the
// responder (even: panelapp's tool port, odd: netsetd), the rest is the
// packet, parsed and answered against a prepared setting file, shared
// record, unit name and "eth0" stand-in.
//
// Only a packet that set something (the set-IP and set-MAC commands) has
// the setting file and the "eth0" stand-in made again after it: remaking
// them for every input cost most of the time of a run.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "board/board_net.h"
#include "board/board_path.h"
#include "fuzz_common.h"
#include "kernel/model.h"

#if PANEL_HAS_ETHERNET
#include "firmware/emmc_record.h"
#include "firmware/netsetd_share.h"
#endif

#if PANEL_HAS_ETHERNET
namespace {
void restore_setting() {
    static const std::string setting = "0\n192.168.1.10\n255.255.255.0\n192.168.1.1\n9094\n02\n00\n00\n00\n00\n01\n";
    fuzz_write_file("/dev/shm/ipsetting.dat", reinterpret_cast<const uint8_t*>(setting.data()), setting.size());
    board_net_create(true);
}
}  // namespace
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_root();
    std::freopen("/dev/null", "w", stdout);
    board_create_devices(*board_model_of(PANEL_MODEL), false);
    make_board_dirs("/dev/shm");
    make_board_dirs("/usr/local/bin");
#if PANEL_HAS_ETHERNET
    restore_setting();
    const uint8_t mac[6] = {0x00, 0x12, 0xAB, 0xCD, 0xEF, 0x01};
    emmc_macaddr_set(mac);
    QV_NETSETD_SHARE_DATA start{0, 0x0102, 0, 92, 0, 0, 0};
    make_netsetd_share_data(&start);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if PANEL_HAS_ETHERNET
    if (size < 1 || size > NETSET_PACKET_MAX + 1) return 0;
    NETSET_ROLE role = (data[0] & 1) ? NETSET_ROLE_DAEMON : NETSET_ROLE_PANELAPP;
    if (role == NETSET_ROLE_DAEMON) init_netsetd_share(role);  // maps the record again itself
    uint8_t percd = 0;
    uint8_t code = NetSetAnalyzeRcvData(data + 1, &percd, size - 1);
    uint8_t reply[NETSET_PACKET_MAX];
    size_t n = NetSetEditSndData(code, percd, reply);
    if (n > NETSET_PACKET_MAX) __builtin_trap();
    if (code == NETSET_CMD_SET_IP || code == NETSET_CMD_SET_MAC) restore_setting();
    if (role == NETSET_ROLE_DAEMON) {
        init_netsetd_share(NETSET_ROLE_PANELAPP);
        QV_NETSETD_SHARE_DATA start{0, 0x0102, 0, 92, 0, 0, 0};
        make_netsetd_share_data(&start);
    } else if (pShareData != nullptr) {
        pShareData->ipchg_flag = 0;
    }
#else
    (void)data;
    (void)size;
#endif
    return 0;
}
