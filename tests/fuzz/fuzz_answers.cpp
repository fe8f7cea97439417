// The answer side of every driver plug-in: a request goes out (so that the
// check knows what its answer must hold), the fuzzer's bytes arrive on the
// line in pieces, and a frame the receive slot completes goes through the
// check, error and value slots on a buffer of exactly its size.
//
// Input: byte 0 picks the plug-in, byte 1 the request, byte 2 the size of
// the pieces; the rest is what the line carries.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "plccom/device_table.h"
#include "plcutil/plcutil.h"

namespace {

int devnull = -1;
uint8_t recv_buf[PLC_RECV_BUFF_4K_SIZE];
uint8_t send_buf[PLC_SEND_BUFF_SIZE];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_root();
    devnull = open("/dev/null", O_WRONLY);
    plc_str_sending = 1;
    fuzz_plugins();
    // The size messages of the value slot would flood the output.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::vector<FUZZ_PLUGIN>& plugins = fuzz_plugins();
    FUZZ_PLUGIN& p = plugins[data[0] % plugins.size()];
    if (p.drv == nullptr) return 0;
    const std::string& req = p.requests[data[1] % p.requests.size()];
    const size_t piece = 1 + data[2] % 48;
    data += 3;
    size -= 3;

    PLC_PACKET pkt{};
    pkt.recv_buf = recv_buf;
    pkt.recv_buf_size = p.drv->use_4k_buf ? PLC_RECV_BUFF_4K_SIZE : PLC_RECV_BUFF_SIZE;
    pkt.send_buf = send_buf;
    pkt.send_buf_size = sizeof send_buf;
    pkt.plc_info_index = PLC_INFO_SERIAL;
    std::memcpy(send_buf, req.data(), req.size());
    pkt.send_len = static_cast<uint32_t>(req.size());
    plc_drv_slot<PLC_SEND_FUNC>(p.drv, DRV_PLC_DRV_SEND)(devnull, &pkt);

    auto recv = plc_drv_slot<PLC_RECV_FUNC>(p.drv, DRV_PLC_DRV_RECV);
    size_t fed = 0;
    while (fed < size) {
        // What the port does before each read and after each result.
        const size_t n = std::min(piece, size - fed);
        if (pkt.recv_cnt + n > pkt.recv_buf_size) break;
        std::memcpy(recv_buf + pkt.recv_cnt, data + fed, n);
        pkt.recv_cnt += static_cast<uint32_t>(n);
        fed += n;
        pkt.recv_len = 0;
        pkt.received = 0;
        pkt.plc_receive_start = 0;
        const RCV_STATUS st = recv(devnull, &pkt);
        if (st == RCV_ADD) continue;
        if (st == RCV_END && pkt.received == PLC_RECEIVED_ANSWER && pkt.recv_len <= pkt.recv_cnt &&
            pkt.recv_len <= RES_DENBUN_MAX) {
            // The main loop's copy (it takes no longer frame): exactly the
            // frame's characters.
            std::vector<uint8_t> frame(recv_buf, recv_buf + pkt.recv_len);
            uint8_t* f = frame.empty() ? nullptr : frame.data();
            const int len = static_cast<int>(frame.size());
            auto valid = plc_drv_slot<PLC_IS_VALID_FUNC>(p.drv, DRV_IS_VALID_PLC_MESSAGE);
            auto is_error = plc_drv_slot<PLC_IS_ERROR_FUNC>(p.drv, DRV_IS_ERROR_RESPONSE);
            auto errcode = plc_drv_slot<PLC_RES_ERRCODE_FUNC>(p.drv, DRV_GET_RESPONSE_ERRCODE);
            auto diff = plc_drv_slot<PLC_DIFF_VALUE_FUNC>(p.drv, DRV_DIFF_PLC_RESPONSE_VALUE);
            auto value = plc_drv_slot<PLC_GET_VALUE_FUNC>(p.drv, DRV_GET_PLC_RESPONSE_VALUE);
            if (f != nullptr && valid != nullptr && valid(f, len)) {
                if (is_error != nullptr && is_error(f) && errcode != nullptr) errcode(f);
                DENBUN_MSG rq{0, nullptr};
                DENBUN_MSG res{static_cast<int16_t>(len), f};
                for (uint8_t dev_size : {0, 2, 4}) {
                    for (int idx : {0, 1, 25}) {
                        uint8_t v[4];
                        if (diff != nullptr) diff(&rq, &res, &res, 0x26, dev_size, idx);
                        if (value != nullptr) value(&rq, &res, 0x26, dev_size, idx, v);
                    }
                }
            }
        }
        pkt.recv_cnt = 0;
        pkt.mode = 0;
    }
    return 0;
}
