// The SD-PLC reply readers on any bytes taken as a PLC's reply: the check,
// the status and change-type parsers and every block decoder, into buffers
// of the sizes their callers give them.
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_denbun.h"
#include "sdcard/sd_plc_request.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A reply never exceeds the receive buffer: the transport cuts it.
    if (size > SD_PLC_MSG_MAX) size = SD_PLC_MSG_MAX;
    // An exact-size copy, so that a read past the reply is caught.
    std::vector<uint8_t> reply(data, data + size);
    const auto len = static_cast<uint16_t>(size);
    const uint8_t* r = reply.data();
    CheckPLCResponse(r, len);
    PLC_STATUS st{};
    Set_PLC_Status(r, len, &st);
    Set_PLC_Change_Type(r, len, &st);
    std::vector<uint8_t> block(SD_PLC_BLOCK_MAX);
    for (CONDITION c : {PLC_DATA_FIRST, PLC_DATA_MIDDLE}) {
        for (PROG_AREA a : {PROG_AREA_NORM, PROG_AREA_1}) set_recvROMdata(r, len, block.data(), c, a);
        set_recvROMdataEX2(r, len, block.data(), c);
        set_recv_zor_config_data(r, len, block.data(), c);
        set_recvKPXdata(r, len, block.data(), c);
    }
    std::vector<char> text(SD_PLC_MSG_MAX + 1);
    PLC_REGISTER_CTRL_INFO info{};
    set_recv_register_data(r, len, text.data(), &info);
    set_recv_register_data(r, len, text.data(), &info);
    return 0;
}
