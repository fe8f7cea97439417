// The "?" general protocol and the panel-memory commands as they arrive on
// the PC-tool port, on any bytes. Byte 0 sets the panel's state:
//   bits 0-1  the run mode: 0 regular, 1 transfer (run mode 200), 2 the
//             factory shipping settings, 3 the system menu
//   bit 2     the multi-panel link is on (the link token is a command)
// The rest is the byte stream of the tool port, framed byte by byte as the
// port's receive thread frames it; each complete "?" frame for this panel
// is published as the thread publishes it and served by the tool port's
// dispatcher (check_tool_com) as the main loop serves it, on the real value
// cache of the panel's internal areas. Frames of other kinds are dropped
// here: their own harnesses serve them (fuzz_toolcom the '~' frames,
// fuzz_slave the "?" frames of the PLC port). Whatever the bytes, an
// answer fits the send buffer and is a whole "?" frame: '?', its block
// check in two hexadecimal digits over what comes before it, CR.
//
// Seeds: requests as the memcom tests build them (make_seeds.py, the
// layout of memtest::frame in tests/memcom/memcom_fixture.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "fuzz_common.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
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
#include "toolcom/tool_com.h"
#include "toolcom/tool_frame.h"
#include "toolcom/toolcom.h"

namespace {
int hex(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The answer in the send buffer is one whole "?" frame.
void check_answer() {
    const uint32_t n = tool_send_len;
    if (n == 0) return;
    if (n > TOOL_BUFF_SIZE || n < uint32_t(MEM_MIN_LEN)) std::abort();
    const uint8_t* a = tool_send_buff;
    if (a[0] != '?' || a[n - 1] != '\r') std::abort();
    const int hi = hex(a[n - 3]);
    const int lo = hex(a[n - 2]);
    if (hi < 0 || lo < 0 || hi * 16 + lo != calc_bcc(a, int(n - 3))) std::abort();
}

constexpr RUN_MODE kModes[] = {RUNMODE_REGULAR, RUNMODE_TRANSFER, RUNMODE_SET_SHUKKA, RUNMODE_SYSMENU};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The system's timer threads signal; the signals stay blocked here.
    fuzz_start_panel_memory();
    machine_config.com_config.com_port.src_unit = 1;
    machine_config.com_config.tool_port.src_unit = 1;
    init_memcom();
    init_tool_frame();
    // The error box shows class 1 (the device write table full) for the
    // whole run: the class-4 error of each refused frame is then kept
    // pending, not drawn again, as on a panel whose box is held. Drawing
    // it for every refused frame would cost most of the run.
    alarming_error |= word_mask_pattern[ERR_CLASS_TABLE];
    put_table_error();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t state = data[0];
    machine_info.run_mode = kModes[state & 3];
    machine_config.network_config.link_type = (state & 4) ? 0x01 : 0x00;
    fuzz_frame_tool_bytes(data + 1, size - 1, [](RCV_STATUS st, uint8_t kind, uint32_t len) {
        if (st == RCV_END && kind == TOOL_KIND_GENERAL) {
            tool_send_len = 0;
            tool_publish_received(len, TOOL_PORT_USB, TOOL_KIND_GENERAL);
            check_tool_com();
            check_answer();
            // The dispatcher hands the port back after every "?" frame.
            if (tool_take_received() != TOOL_KIND_NONE) std::abort();
        }
        tool_release_frame();
    });
    tool_release_frame();
    clear_plc_recv();
    return 0;
}
