// panelapp's responder of the network-setting protocol on the USB end of
// the tool port (frames of kind 8). It serves searches and new IP settings;
// a new MAC address is netsetd's alone. Main loop only.
#include "firmware/netsetd_share.h"

#if PANEL_HAS_ETHERNET

#include "kernel/message.h"
#include "plcutil/plcutil.h"
#include "toolcom/tool_frame.h"
#include "toolcom/tool_port.h"

#include <algorithm>

int process_netsetd_com() {
    const uint8_t port = tool_input_port;
    if (port != TOOL_PORT_USB) {
        // A packet on the TCP end is dropped and noted; the main loop goes
        // on (a wait for a touch here would stop the panel's screens and
        // PLC communication for a stray packet).
        put_message("invalid port (wrecv_port=%d)", 0);
        tool_release_frame();
        return -1;
    }
    const uint8_t command = tool_recv_len > 1 ? tool_recv_buff[1] : 0;
    if (command == NETSET_CMD_SEARCH || command == NETSET_CMD_SET_IP) {
        uint8_t percd = NETSET_DONE;
        size_t len = std::min<size_t>(tool_recv_len, TOOL_BUFF_SIZE);
        uint8_t code = NetSetAnalyzeRcvData(tool_recv_buff, &percd, len);
        size_t answer = NetSetEditSndData(code, percd, tool_send_buff);
        if (answer != 0) {
            tool_send_len = static_cast<uint32_t>(answer);
            usb_send();
        }
    }
    tool_release_frame();
    return 0;
}

#endif
