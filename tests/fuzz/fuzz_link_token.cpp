// The multi-panel link's token on any bytes: a '?' frame the link plug-in
// framed for this panel, handed to the general-protocol receiver (which
// checks it and passes a token to the token receiver), and the link words
// read from the token backup buffer as every heard token is.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "drivers/plc_driver.h"
#include "fuzz_common.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/model.h"
#include "plccom/device_ref.h"
#include "plccom/link_ctrl.h"
#include "plccom/link_token.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_root();
    std::freopen("/dev/null", "w", stdout);
    board_create_devices(*board_model_of(PANEL_MODEL), false);
    init_mmap();
    init_write_device();
    // The ZB link driver: it frames the link's messages for the panel.
    plc_driver_info[0] = fuzz_load_plugin("zb_link");
    plc_drv_idx = 0;
    NETWORK_CONFIG& n = machine_config.network_config;
    n.link_type = 0x01;
    n.token_timeout = 2;
    n.non_com_timeout = 3;
    n.non_com_timeout_wakeup = 5;
    n.link_ctrl.device = make_plc_device(0, 0x26, 1000, 0, 64);
    machine_info.run_mode = RUNMODE_REGULAR;
    plc_str_sending = 3;
    init_link_ctrl();
    set_noncom_time();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > PLC_RECV_BUFF_SIZE) return 0;
    // As the link plug-in leaves a frame: in the receive buffer, and a
    // heard token in the backup buffer.
    std::memcpy(plc_recv_buff, data, size);
    std::memset(token_backup_buff, 0, sizeof token_backup_buff);
    std::memcpy(token_backup_buff, data, std::min(size, sizeof token_backup_buff));
    plc_publish_received(static_cast<uint16_t>(size), PLC_RECEIVED_GENERAL);
    process_qvmem_com(0);
    // A reply the token routine left waiting goes out (or is dropped when
    // no port takes it), as the main loop's next step does.
    check_memcom_send();
    plc_rcv_processing = 0;
    clear_memcom_send();
    receive_token();
    clear_write_devtable();
    init_write_denbun();
    return 0;
}
