// One read exchange of the read road with the ZANTOCOL plug-in: the
// scheduler chooses and sends the request, the port's framing step takes
// the answer through the plug-in's receive slot, and receive handling
// checks it and stores the changed words. The answers come from the ZB PLC
// simulator (no line: the telegram's time on a 115200 baud line, ten bits a
// character, is reported beside the processing time as its floor).
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "drivers/plc_driver.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/read_cycle.h"
#include "plccom/read_denbun.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "zbsim.h"

namespace {

constexpr int WORDS = 26;

struct Road {
    void* handle = nullptr;
    const PLC_DRIVER* drv = nullptr;
    READ_DENBUN table[1]{};
    uint8_t values[2 * WORDS] = {};
    updflg_t flags[WORDS] = {};
    std::string answers[2];
    std::string request;
    PLC_PACKET pkt{};

    bool open() {
        const std::string path = std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_zb.so.1.0.0";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return false;
        drv = static_cast<const PLC_DRIVER*>(dlsym(handle, "plc_driver_info"));
        if (drv == nullptr) return false;
        plc_driver_info[0] = drv;
        plc_drv_idx = 0;
        is_zb7_mode = plc_drv_query(drv, DRV_QUERY_EXTENDED_ADDR) != 0;
        is_device_table_new = plc_drv_query(drv, DRV_QUERY_NEW_TABLES) != 0;

        machine_info.run_mode = RUNMODE_REGULAR;
        power_on = 1;
        machine_config.com_config.com_port.on_error = ON_ERROR{2, 1, 1};
        machine_config.plc_model_config[0] = PLC_MODEL_CONFIG{6, 1};
        plc_info_table.cur_plc_index = PLC_INFO_SERIAL;
        plc_info_table.plc_info[PLC_INFO_SERIAL].plc_num = 0;

        // One request of 26 words, D100-D125, with its own value window.
        READ_DENBUN& d = table[0];
        d.dev_tbl.dev_type = 0x26;
        d.dev_tbl.dev_size = 2;
        d.dev_tbl.dev_len = 2 * WORDS;
        d.dev_tbl.total_len = 2 * WORDS;
        d.dev_tbl.bgn_addr = 100;
        d.dev_tbl.end_addr = 100 + WORDS - 1;
        d.dev_tbl.bgn_ptr = values;
        d.dev_tbl.end_ptr = values + sizeof values - 1;
        d.dev_tbl.bgn_chg = flags;
        d.dev_tbl.end_chg = flags + WORDS - 1;
        make_read_denbun_text(&d);
        if (d.req_msg.len <= 0) return false;
        request.assign(reinterpret_cast<const char*>(d.req_msg.msg), d.req_msg.len);
        dentbl_global = dentbl_local = table;
        dentbl_index = dentbl_basic = dentbl_end = table + 1;
        rdden_max = 1;
        clear_denbun_table();
        rdden_max = 1;
        dentbl_next = table;

        // Two answers that differ in every word, so that each store changes.
        zbsim::Simulator sim{0};
        for (int k = 0; k < 2; ++k) {
            for (int i = 0; i < WORDS; ++i)
                sim.set_word(zbsim::DATA_D, 100 + i, static_cast<uint16_t>(k * 0x1111 + i));
            answers[k] = sim.handle(request);  // the request text ends with its CR
            if (answers[k].empty()) return false;
        }
        pkt.recv_buf = plc_recv_buff;
        pkt.recv_buf_size = sizeof plc_recv_buff;
        pkt.send_buf = plc_send_buff;
        pkt.send_buf_size = sizeof plc_send_buff;
        pkt.plc_info_index = PLC_INFO_SERIAL;
        init_plc_send();
        init_plc_recv();
        return true;
    }
    ~Road() {
        plc_driver_info[0] = nullptr;
        if (handle != nullptr) dlclose(handle);
    }

    // The port's framing step: the answer's bytes through the receive slot.
    void frame(const std::string& a) {
        pkt.recv_cnt = 0;
        pkt.mode = 0;
        pkt.received = 0;
        std::memcpy(plc_recv_buff, a.data(), a.size());
        pkt.recv_cnt = static_cast<uint32_t>(a.size());
        auto recv = plc_drv_slot<PLC_RECV_FUNC>(drv, DRV_PLC_DRV_RECV);
        if (recv(-1, &pkt) == RCV_END && pkt.received != 0)
            plc_publish_received(static_cast<uint16_t>(pkt.recv_len), pkt.received);
    }
};

void BM_ReadExchange(benchmark::State& state) {
    Road road;
    if (!road.open()) {
        state.SkipWithError("the ZB plug-in or its answers are not available");
        return;
    }
    int k = 0;
    long changes = 0;
    for (auto _ : state) {
        check_plc_send();
        road.frame(road.answers[k]);
        changes += check_ev_change_device() != 0;
        k ^= 1;
    }
    if (changes != state.iterations()) state.SkipWithError("an exchange did not store its answer");
    const double chars = static_cast<double>(road.request.size() + road.answers[0].size());
    state.counters["line_us_115200"] = chars * 10.0 / 115200.0 * 1e6;
    state.counters["telegram_chars"] = chars;
}
BENCHMARK(BM_ReadExchange);

}  // namespace
