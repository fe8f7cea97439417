// One read exchange of the read road for each protocol family, with the
// shipped plug-in: the scheduler chooses the request and sends it through
// the plug-in's send slot onto the serial port, the port's framing step
// reads the answer from the port and takes it through the plug-in's receive
// slot, and receive handling checks it and stores the changed words.
//
// The port is a pseudo-terminal pair: the panel holds the terminal side as
// its PLC port descriptor, the benchmark the other side, which it drains of
// each request and on which it puts the PLC's answer (made by the family's
// PLC simulator for the request the plug-in sent, and checked against it).
// Each request reads as many words as the plug-in puts in one frame. The
// time reported is the panel's part of an exchange only (choosing and
// sending, framing, checking and storing), beside the time the telegrams
// take on a 115200 baud line (ten bits a character):
//   line_us    request and answer on the line
//   x_line_pct panel time over line time, percent
// Anything printed on the way (a failed write, a refused answer) fails the
// benchmark, as does an exchange that does not store its answer.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drivers/plc_driver.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "melqsim.h"
#include "omronsim.h"
#include "plccom/plc_com.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/port_frame.h"
#include "plccom/read_cycle.h"
#include "plccom/read_denbun.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "zb7sim.h"
#include "zbsim.h"

namespace {

constexpr int kMaxWords = 64;

// A protocol family: its plug-in, the word device read and the PLC that
// answers (words set to value(i), then the request handled).
struct Family {
    const char* plugin;
    uint8_t dev_type;
    uint32_t first;       // address of the first word as the device table holds it
    uint16_t unit;        // the PLC's station or unit number
    std::function<std::string(const std::string& request, int words, uint16_t salt)> answer;
};

uint16_t word_value(int i, uint16_t salt) { return static_cast<uint16_t>(salt * 0x1111 + i * 7 + 1); }

const Family zb = {"zb", 0x26, 100, 0, [](const std::string& req, int words, uint16_t salt) {
                       zbsim::Simulator sim{0};
                       for (int i = 0; i < words; ++i) sim.set_word(zbsim::DATA_D, 100 + i, word_value(i, salt));
                       return sim.handle(req);
                   }};
const Family zb7 = {"zb7", 0x2D, (0xFFu << 24) | 100, 1, [](const std::string& req, int words, uint16_t salt) {
                        zb7sim::Simulator sim{1};
                        for (int i = 0; i < words; ++i) sim.set_value("G", "DT", 100 + i, word_value(i, salt));
                        return sim.handle(req);
                    }};
const Family melq = {"melq", 0x37, 100, 3, [](const std::string& req, int words, uint16_t salt) {
                         melqsim::Simulator sim{3};
                         for (int i = 0; i < words; ++i) sim.set_word("D*", 100 + i, word_value(i, salt));
                         return sim.handle(req);
                     }};
const Family fins = {"omron", 0x2A, 100, 5, [](const std::string& req, int words, uint16_t salt) {
                         omronsim::Simulator sim{5};
                         for (int i = 0; i < words; ++i) sim.set_word(omronsim::DM, 100 + i, word_value(i, salt));
                         return sim.handle(req);
                     }};

// Standard output and error of the process go to a file while the road
// runs; what landed there is returned at the end.
class Capture {
public:
    Capture() {
        std::fflush(stdout);
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_out_ = dup(1);
        saved_err_ = dup(2);
        dup2(fileno(file_), 1);
        dup2(fileno(file_), 2);
    }
    std::string end() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_out_, 1);
        dup2(saved_err_, 2);
        close(saved_out_);
        close(saved_err_);
        std::string text;
        std::rewind(file_);
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text.append(buf, n);
        std::fclose(file_);
        return text;
    }

private:
    FILE* file_;
    int saved_out_, saved_err_;
};

struct Road {
    const Family& fam;
    void* handle = nullptr;
    const PLC_DRIVER* drv = nullptr;
    int words = 0;
    READ_DENBUN table[1]{};
    uint8_t values[2 * kMaxWords] = {};
    updflg_t flags[kMaxWords] = {};
    int master = -1, port = -1;
    std::string request;   // what the plug-in puts on the line
    std::string answers[2];
    PLC_PACKET pkt{};
    std::string failure;

    explicit Road(const Family& f) : fam(f) {}

    bool fail(const std::string& why) {
        failure = why;
        return false;
    }

    bool open() {
        const std::string path = std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_" + fam.plugin + ".so.1.0.0";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return fail(std::string("no plug-in: ") + dlerror());
        drv = static_cast<const PLC_DRIVER*>(dlsym(handle, "plc_driver_info"));
        if (drv == nullptr) return fail("no plc_driver_info");
        plc_driver_info[0] = drv;
        plc_drv_idx = 0;
        is_zb7_mode = plc_drv_query(drv, DRV_QUERY_EXTENDED_ADDR) != 0;
        is_device_table_new = plc_drv_query(drv, DRV_QUERY_NEW_TABLES) != 0;
        words = get_plc_max_dev_per_frame();
        if (words > kMaxWords) return fail("too many words per frame");

        machine_info.run_mode = RUNMODE_REGULAR;
        power_on = 1;
        machine_config.com_config.com_port.on_error = ON_ERROR{2, 1, 1};
        machine_config.com_config.com_port.dst_unit = static_cast<uint8_t>(fam.unit);
        machine_config.com_config.rs485.wait_msec = 0;
        plc_com_config.com_port.dst_unit = static_cast<uint8_t>(fam.unit);
        com_config = &plc_com_config;
        for (auto& m : machine_config.plc_model_config) m = PLC_MODEL_CONFIG{255, 0};
        machine_config.plc_model_config[0] = PLC_MODEL_CONFIG{get_plc_drv_model_idx(0), 1};
        plc_info_table.cur_plc_index = PLC_INFO_SERIAL;
        plc_info_table.req_plc_index = 255;
        plc_info_table.plc_info[PLC_INFO_SERIAL].plc_num = 0;
        plc_info_table.plc_info[PLC_INFO_SERIAL].status = 0;
        plc_info_table.plc_info[PLC_INFO_SERIAL].dst_unit = fam.unit;
        plc_info_table.port[0] = PLC_PORT_SERIAL;
        set_plc_port_state(PLC_PORT_SERIAL, PLC_PORT_RUNNING);
        auto init = plc_drv_slot<PLC_INIT_FUNC>(drv, DRV_INIT_PLC_DRIVER);
        if (init != nullptr) init();

        // The port: the terminal side of a pseudo-terminal pair, raw.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return fail("no pseudo-terminal");
        port = ::open(ptsname(master), O_RDWR | O_NOCTTY);
        if (port < 0) return fail("no terminal side");
        termios t{};
        tcgetattr(port, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, B115200);
        tcsetattr(port, TCSANOW, &t);
        plc_fd = port;

        // One request of a frame's worth of words with its own value window.
        READ_DENBUN& d = table[0];
        d.dev_tbl.dev_type = fam.dev_type;
        d.dev_tbl.dev_size = 2;
        d.dev_tbl.dev_len = static_cast<uint16_t>(2 * words);
        d.dev_tbl.total_len = static_cast<uint16_t>(2 * words);
        d.dev_tbl.dst_unit = fam.unit;
        d.dev_tbl.bgn_addr = fam.first;
        d.dev_tbl.end_addr = fam.first + static_cast<uint32_t>(words) - 1;
        d.dev_tbl.bgn_ptr = values;
        d.dev_tbl.end_ptr = values + 2 * words - 1;
        d.dev_tbl.bgn_chg = flags;
        d.dev_tbl.end_chg = flags + words - 1;
        d.dev_tbl.plc_index = PLC_INFO_SERIAL;
        make_read_denbun_text(&d);
        if (d.req_msg.len <= 0) return fail("no request text");
        dentbl_global = dentbl_local = table;
        dentbl_index = dentbl_basic = dentbl_end = table + 1;
        rdden_max = 1;
        clear_denbun_table();
        rdden_max = 1;
        dentbl_next = table;
        init_plc_send();
        init_plc_recv();
        pkt.send_buf = plc_send_buff;
        pkt.send_buf_size = sizeof plc_send_buff;
        pkt.plc_info_index = PLC_INFO_SERIAL;
        select_port_recv_buffer(&pkt);

        // The first request as it reaches the line, and the PLC's two
        // answers to it, which differ in every word.
        check_plc_send();
        request = drain();
        if (request.empty()) return fail("nothing was sent");
        for (uint16_t k = 0; k < 2; ++k) {
            answers[k] = fam.answer(request, words, k);
            if (answers[k].empty()) return fail("the PLC simulator refused the request");
        }
        put_answer(0);
        if (!frame() || check_ev_change_device() == 0) return fail("the first answer was not stored");
        return true;
    }

    ~Road() {
        plc_fd = -1;
        if (port >= 0) ::close(port);
        if (master >= 0) ::close(master);
        plc_driver_info[0] = nullptr;
        if (handle != nullptr) dlclose(handle);
    }

    // Everything the panel put on the line since the last drain.
    std::string drain() {
        std::string got;
        char buf[512];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, got.empty() ? 1000 : 0) <= 0) return got;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return got;
            got.append(buf, static_cast<size_t>(n));
        }
    }

    void put_answer(int k) {
        const std::string& a = answers[k];
        [[maybe_unused]] ssize_t n = write(master, a.data(), a.size());
    }

    bool answer_waiting() {
        pollfd p{port, POLLIN, 0};
        return poll(&p, 1, 1000) > 0;
    }

    // The port's framing step: what has arrived, through the receive slot,
    // until the plug-in ends the frame; then the frame goes to the main loop.
    bool frame() {
        pkt.recv_cnt = 0;
        pkt.mode = 0;
        pkt.received = 0;
        auto recv = plc_drv_slot<PLC_RECV_FUNC>(drv, DRV_PLC_DRV_RECV);
        for (;;) {
            pollfd p{port, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) return false;
            const ssize_t n = read(port, pkt.recv_buf + pkt.recv_cnt, pkt.recv_buf_size - pkt.recv_cnt);
            if (n <= 0) return false;
            pkt.recv_cnt += static_cast<uint32_t>(n);
            const RCV_STATUS st = recv(port, &pkt);
            if (st == RCV_ADD) continue;
            if (st != RCV_END || pkt.received == 0) return false;
            publish_port_frame(&pkt);
            return true;
        }
    }
};

void read_exchange(benchmark::State& state, const Family& fam) {
    Capture capture;
    std::string failure;
    double line_s = 0, panel_s = 0;
    long exchanges = 0;
    {
        Road road(fam);
        if (road.open()) {
            line_s = double(road.request.size() + road.answers[0].size()) * 10.0 / 115200.0;
            int k = 1;
            for (auto _ : state) {
                const auto t0 = std::chrono::steady_clock::now();
                check_plc_send();
                const auto t1 = std::chrono::steady_clock::now();
                if (road.drain() != road.request) {
                    failure = "the plug-in sent another request";
                    break;
                }
                road.put_answer(k);
                // The line's own delay (the terminal passing the answer on)
                // is the PLC's side of the exchange.
                if (!road.answer_waiting()) {
                    failure = "no answer arrived";
                    break;
                }
                const auto t2 = std::chrono::steady_clock::now();
                const bool framed = road.frame();
                const bool stored = framed && check_ev_change_device() != 0;
                const auto t3 = std::chrono::steady_clock::now();
                if (!stored) {
                    failure = framed ? "an answer was not stored" : "an answer was not framed";
                    break;
                }
                const double took = std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count();
                state.SetIterationTime(took);
                panel_s += took;
                ++exchanges;
                k ^= 1;
            }
        } else {
            failure = road.failure;
        }
    }
    const std::string printed = capture.end();
    if (!printed.empty()) failure += (failure.empty() ? "" : "; ") + ("the road printed: " + printed.substr(0, 200));
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    state.counters["line_us"] = line_s * 1e6;
    state.counters["x_line_pct"] = exchanges > 0 ? 100.0 * panel_s / double(exchanges) / line_s : 0;
}

void BM_ReadExchangeZB(benchmark::State& s) { read_exchange(s, zb); }
void BM_ReadExchangeZB7(benchmark::State& s) { read_exchange(s, zb7); }
void BM_ReadExchangeMC(benchmark::State& s) { read_exchange(s, melq); }
void BM_ReadExchangeFINS(benchmark::State& s) { read_exchange(s, fins); }
BENCHMARK(BM_ReadExchangeZB)->UseManualTime();
BENCHMARK(BM_ReadExchangeZB7)->UseManualTime();
BENCHMARK(BM_ReadExchangeMC)->UseManualTime();
BENCHMARK(BM_ReadExchangeFINS)->UseManualTime();

}  // namespace
