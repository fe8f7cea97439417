// The panel's memory as a slave on any bytes: the frame as a general-
// protocol request and as a Modbus RTU request on the PLC port, served on
// the real value cache of the panel's internal areas; every reply is sent
// (the driver slot is empty, so nothing is written) and the state cleared.
#include <cstdio>
#include <cstring>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "fuzz_common.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/timer_mng.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"
#include "plccom/plc_recv.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "sysscreens/sysmenu.h"
#include "toolcom/memcom.h"
#include "toolcom/toolcom.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The system's timer threads signal; the signals stay blocked here.
    fuzz_start_panel_memory();
    machine_info.run_mode = RUNMODE_REGULAR;
    machine_config.com_config.com_port.src_unit = 1;
    init_memcom();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > PLC_RECV_BUFF_SIZE) return 0;
    for (uint8_t kind : {uint8_t{6}, uint8_t{7}}) {
        std::memcpy(plc_recv_buff, data, size);
        plc_publish_received(static_cast<uint16_t>(size), kind);
        if (kind == 6) {
            process_qvmem_com(0);
        } else {
            process_modbus_rtu_com();
        }
        // No driver: the reply stays; drop it as a sent one would be.
        plc_rcv_processing = 0;
        clear_memcom_send();
        clear_plc_recv();
    }
    return 0;
}
