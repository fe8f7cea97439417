// One read exchange of the read road for each protocol family, with the
// shipped plug-in, through the panel's own serial port: the scheduler
// chooses the request and sends it through the plug-in's send slot onto the
// port; the port thread reads the answer (plc_packet_recv), lets the
// plug-in's receive slot frame it and publishes the frame; the main loop's
// receive handling checks it and stores the changed words.
//
// The port is the terminal side of a pseudo-terminal linked at the root's
// /dev/ttymxc0, which the panel opens and configures as on the board; the
// benchmark holds the other side, takes each request from it and puts the
// PLC's answer on it (made by the family's PLC simulator for the request
// the plug-in sent, and checked against it). Each request reads as many
// words as the plug-in puts in one frame. Reported per exchange:
//   panel_us    CPU time of the panel: the main loop's send and receive
//               handling plus every other thread of the process (the port
//               thread) over the whole exchange; also the time reported
//   port_us     the port thread's part of it
//   line_us     request and answer on a 115200 baud line (ten bits a
//               character)
//   x_line_pct  panel_us over line_us, percent
// A default run on the 8-core build machine under a load of about 35:
// x_line_pct 1.34 (zb), 0.64 (zb7), 0.98 (melq), 1.47 (omron).
// Anything printed on the way (a failed write, a refused answer), a
// receive error, a request other than the one expected or an exchange that
// does not store its answer fails the benchmark.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "board/board_devices.h"
#include "board/board_models.h"
#include "drivers/plc_driver.h"
#include "kernel/clock.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/main_wake.h"
#include "kernel/mmap.h"
#include "kernel/panel_main.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "melqsim.h"
#include "omronsim.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_ether.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/plc_serial.h"
#include "plccom/read_denbun.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "support/line_state.h"
#include "support/panel_memory.h"
#include "support/plc_ports.h"
#include "support/test_root.h"
#include "zb7sim.h"
#include "zbsim.h"

namespace {

constexpr int kMaxWords = 64;
constexpr const char* kDriverFile = "/qv/data/system/01-51-00000000";

// A protocol family: its plug-in, the word device read and the PLC that
// answers (words set to value(i), then the request handled).
struct Family {
    const char* plugin;
    uint8_t dev_type;
    uint32_t first;  // address of the first word as the device table holds it
    uint16_t unit;   // the PLC's station or unit number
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

double cpu_seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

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
    TestRoot root;
    int words = 0;
    READ_DENBUN table[1]{};
    uint8_t values[2 * kMaxWords] = {};
    updflg_t flags[kMaxWords] = {};
    int master = -1;
    std::string request;  // what the plug-in puts on the line
    std::string answers[2];
    std::string failure;

    explicit Road(const Family& f) : fam(f) {}

    bool fail(const std::string& why) {
        failure = why;
        return false;
    }

    // The root's first serial port: a pseudo-terminal whose other end the
    // benchmark holds.
    bool make_port() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        termios t{};
        tcgetattr(master, &t);
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
        const std::filesystem::path node = root.path("/dev/ttymxc0");
        std::error_code ec;
        std::filesystem::remove(node, ec);
        std::filesystem::create_symlink(ptsname(master), node, ec);
        return !ec;
    }

    bool open() {
        unload_all_drivers();
        clear_machine_config();
        if (!board_create_devices(*board_model_of(PANEL_MODEL), true) || init_mmap() != OK)
            return fail("no host board");
        if (!make_port()) return fail("no pseudo-terminal");
        const std::filesystem::path drv = root.path(kDriverFile);
        std::error_code ec;
        std::filesystem::create_directories(drv.parent_path(), ec);
        std::filesystem::create_symlink(std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_" + fam.plugin + ".so.1.0.0",
                                        drv, ec);
        if (ec || setup_plc_drv(kDriverFile) != OK || plc_driver_info[0] == nullptr)
            return fail(std::string("the plug-in did not load: ") + fam.plugin);
        // As the start-up does: the loaded plug-in initialises itself.
        call_init_plc_driver(0);

        machine_info = MACHINE_INFO{};
        machine_info.run_mode = RUNMODE_REGULAR;
        power_on = 1;
        machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_115200, 0x81};
        machine_config.com_config.com_port.on_error = ON_ERROR{2, 1, 1};
        machine_config.com_config.com_port.dst_unit = static_cast<uint8_t>(fam.unit);
        machine_config.com_config.rs485.wait_msec = 0;
        for (auto& m : machine_config.plc_model_config) m = PLC_MODEL_CONFIG{255, 0};
        machine_config.plc_model_config[0] = PLC_MODEL_CONFIG{static_cast<uint8_t>(get_plc_drv_model_idx(0)), 1};
        // The port settings the plug-ins read, as the start-up copies them.
        plc_com_config.basic_info = machine_config.basic_config;
        plc_com_config.com_port = machine_config.com_config.com_port;
        plc_com_config.tool_port = machine_config.com_config.tool_port;
        com_config = &plc_com_config;
        if (reset_station_table() != OK) return fail("no station table");
        sio0_port = 0;
        detach_plc_com();
        plc_speed = machine_config.com_config.com_port.speed;
        clear_received_frame();
        reset_scheduler_state();
        std::memset(err_code_table, 0, sizeof err_code_table);
        std::memset(err_msg, 0, sizeof err_msg);
        alarming_error = 0;
        for (auto& t : timer_table) t = TIMER_TABLE{};
        // The panel's clock stands still: no answer times out.
        app_timer_cnt.store(100000);

        // The port as the panel opens it: its thread reads the line.
        init_plc_com();
        set_req_plc_index(PLC_INFO_SERIAL);
        if (change_plc_com() != 0 || shared_load(plc_fd) < 0) return fail("the serial port did not open");
        words = get_plc_max_dev_per_frame();
        if (words > kMaxWords) return fail("too many words per frame");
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

        // The first request as it reaches the line, and the PLC's two
        // answers to it, which differ in every word.
        check_plc_send();
        request = drain();
        if (request.empty()) return fail("nothing was sent");
        for (uint16_t k = 0; k < 2; ++k) {
            answers[k] = fam.answer(request, words, k);
            if (answers[k].empty()) return fail("the PLC simulator refused the request");
        }
        if (!put_answer(0) || !wait_frame() || check_ev_change_device() == 0)
            return fail("the first answer was not stored");
        return true;
    }

    ~Road() {
        sio0_shutdown();
        ether_plc_shutdown();
        clear_plc_recv();
        clear_plc_send();
        if (master >= 0) ::close(master);
        unload_all_drivers();
        unmap_panel_memory();
        init_read_denbun();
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

    bool put_answer(int k) {
        const std::string& a = answers[k];
        return write(master, a.data(), a.size()) == static_cast<ssize_t>(a.size());
    }

    // Waits as the main loop naps: until the port thread has published a
    // frame and woken it (at most a second).
    bool wait_frame() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (;;) {
            const uint32_t seq = main_wake_seq.load(std::memory_order_seq_cst);
            if (plc_take_received() == PLC_RECEIVED_ANSWER) return true;
            if (shared_load(plc_recv_error) != 0 || std::chrono::steady_clock::now() > end) return false;
            nap_until_woken(seq, clock_deadline(1));
        }
    }
};

void read_exchange(benchmark::State& state, const Family& fam) {
    Capture capture;
    std::string failure;
    double line_s = 0, panel_s = 0, port_s = 0;
    long exchanges = 0;
    {
        Road road(fam);
        if (road.open()) {
            line_s = double(road.request.size() + road.answers[0].size()) * 10.0 / 115200.0;
            int k = 1;
            for (auto _ : state) {
                const double proc0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
                const double main0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
                check_plc_send();
                const double main1 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
                if (road.drain() != road.request) {
                    failure = "the plug-in sent another request";
                    break;
                }
                if (!road.put_answer(k) || !road.wait_frame()) {
                    failure = shared_load(plc_recv_error) != 0 ? "a receive error" : "no frame was published";
                    break;
                }
                const double main2 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
                const bool stored = check_ev_change_device() != 0;
                const double main3 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
                const double proc3 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
                if (!stored) {
                    failure = "an answer was not stored";
                    break;
                }
                // Every thread but the main one is the panel's (the port
                // thread); of the main thread only the panel's calls count.
                const double others = (proc3 - proc0) - (main3 - main0);
                const double took = (main1 - main0) + (main3 - main2) + others;
                state.SetIterationTime(took);
                panel_s += took;
                port_s += others;
                ++exchanges;
                k ^= 1;
            }
            if (failure.empty() && (shared_load(plc_recv_error) != 0 || err_msg[0] != '\0' || alarming_error != 0))
                failure = std::string("the panel shows an error: ") + err_msg;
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
    const double n = exchanges > 0 ? double(exchanges) : 1;
    state.counters["panel_us"] = 1e6 * panel_s / n;
    state.counters["port_us"] = 1e6 * port_s / n;
    state.counters["line_us"] = line_s * 1e6;
    state.counters["x_line_pct"] = 100.0 * panel_s / n / line_s;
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
