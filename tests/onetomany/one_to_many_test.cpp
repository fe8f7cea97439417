// One panel, three PLC stations over TCP: each station is a ZB PLC
// simulator on its own loopback address and ephemeral port. The panel's own
// send scheduler, receive handling, read cycle, station error states and
// Ethernet port run as on the board; the test plays the main loop (the
// receive side, then the scheduler) and moves the panel's millisecond clock
// by hand, so that every time-out and the retry interval are exact.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/model.h"

#if PANEL_HAS_ETHERNET
#include "board/board_devices.h"
#include "board/board_models.h"
#include "drivers/plc_driver.h"
#include "firmware/emmc_record.h"
#include "kernel/change_screen.h"
#include "kernel/hardware.h"
#include "kernel/machine_info.h"
#include "kernel/mmap.h"
#include "kernel/qv_error.h"
#include "kernel/timer_mng.h"
#include "plccom/device_value.h"
#include "plccom/device_work.h"
#include "plccom/index_refdev.h"
#include "plccom/link_ctrl.h"
#include "plccom/plc_com.h"
#include "plccom/plc_drv.h"
#include "plccom/plc_ether.h"
#include "plccom/plc_info_table.h"
#include "plccom/plc_recv.h"
#include "plccom/plc_send.h"
#include "plccom/read_cycle.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/station_error.h"
#include "plccom/write_device.h"
#include "plcutil/plcutil.h"
#include "store/machine_config.h"
#include "support/line_state.h"
#include "support/panel_memory.h"
#include "support/plc_ports.h"
#include "support/test_root.h"
#include "support/wait.h"
#include "zbsim.h"
#include "compiler/screendata_to_scantable.h"
#include "graphics/bitmap_core.h"
#include "graphics/canvas_area.h"
#include "kernel/endian.h"
#include "scan/scan_datapart_display.h"
#include "scan/scan_table.h"
#include "scan/scanning.h"
#include "scansupport/screen_file.h"

namespace {

constexpr const char* DRV1 = "/qv/data/system/01-51-00000001";  // driver slot 1
constexpr uint8_t SLOT = 1;
constexpr uint8_t D = 0x26;                                     // word device D
constexpr uint32_t ADDR = 100;                                  // D100 of every station
constexpr int STATIONS = 3;

// Settings of the Ethernet port and of one-to-many operation.
constexpr uint8_t RETRY_CNT = 1;              // sends per failure: RETRY_CNT + 1
constexpr uint8_t WAIT_SEC = 1;               // answer time-out 1000 ms
constexpr uint16_t INTERVAL_SEC = 5;          // retry interval 5000 ms
constexpr uint8_t SHORT_TIMEOUT = 3;          // 300 ms for stations being retried
constexpr TIMER_COUNT ANSWER_MS = WAIT_SEC * 1000;
constexpr TIMER_COUNT SHORT_MS = SHORT_TIMEOUT * 100;
constexpr TIMER_COUNT INTERVAL_MS = INTERVAL_SEC * 1000;

PLC_DEVICE station_device(int station) {
    PLC_DEVICE d{};
    d.model_index = SLOT;
    d.plc_index = static_cast<uint8_t>(station);
    d.dev_type = D;
    d.dev_addr_org = ADDR;
    return d;
}

class OneToMany : public RootTest {
protected:
    std::vector<std::unique_ptr<zbsim::Simulator>> sims;
    // Requests each simulator had seen when a phase began.
    std::array<size_t, STATIONS> mark_{};
    // Requests each simulator had seen when the test last waited on it.
    std::array<size_t, STATIONS> seen_{};
    // The station whose device is read by the basic-communication read
    // (-1 none).
    int basic_station_ = -1;

    void SetUp() override {
        unload_all_drivers();
        clear_machine_config();
        // The panel's own memory map on the host board's devices.
        exit_mmap();
        ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), true));
        ASSERT_EQ(init_mmap(), OK);
        for (auto& t : timer_table) t = TIMER_TABLE{};
        app_timer_cnt.store(100000);
        power_on = 1;
        // The test thread is the main loop: it blocks what the panel's
        // threads block (a write to a closed connection must not end it).
        ASSERT_EQ(init_signal(), OK);

        machine_info = MACHINE_INFO{};
        machine_info.run_mode = RUNMODE_REGULAR;
        curr_screen = CURRENT_SCREEN{};
        curr_screen.screen_no = 1;
        machine_config.network_config.link_type = 0;
        machine_config.hold_device.plc.hold = 0;
        machine_config.com_config.ether_port.on_error = ON_ERROR_PARAM{RETRY_CNT, WAIT_SEC, 1};
        machine_config.com_1n_config = COM_1N_CONFIG{true, INTERVAL_SEC, SHORT_TIMEOUT};
        for (auto& m : machine_config.plc_model_config) m = PLC_MODEL_CONFIG{255, 0};
        machine_config.plc_model_config[SLOT] = PLC_MODEL_CONFIG{6, 2};  // ZB over Ethernet

        // The station table and the Ethernet port as at start-up.
        ASSERT_EQ(reset_station_table(), OK);
        plc_com_answer_wait_ms = 3000;
        qv_ethernet_ipv4.ip_address = ip(127, 0, 0, 254);

        // Line and scheduler state.
        clear_received_frame();
        reset_scheduler_state();
        is_chgscr_for_redraw = FALSE;
        init_qv_error();
        err_msg[0] = 0;
        init_plc_com_error();

        // Three stations, D100 of station s holds 0x0100 + s.
        for (int s = 0; s < STATIONS; ++s) {
            sims.push_back(std::make_unique<zbsim::Simulator>(1));
            zbsim::Simulator* sim = sims.back().get();
            sim->set_word(zbsim::DATA_D, ADDR, static_cast<uint16_t>(0x0100 + s));
            uint16_t port = 0;
            ASSERT_GE(sim->listen_tcp(&port, ip(127, 0, 0, 2 + s)), 0);
            add_station(static_cast<uint16_t>(s), PLC_METHOD_TCP, ip(127, 0, 0, 2 + s), port);
        }

        std::filesystem::path p = root.path(DRV1);
        std::filesystem::create_directories(p.parent_path());
        std::filesystem::create_symlink(std::string(PANEL_BUILD_DIR) + "/drivers/new/plcdrv_zb.so.1.0.0", p);
        ASSERT_EQ(setup_plc_drv(DRV1), OK);
        ASSERT_NE(get_active_plc_driver(), nullptr);

        init_device_work();
        init_read_device();
        init_read_denbun();
        init_plc_send();
        init_plc_recv();
        reset_forced_receive();

        for (int s = 0; s < STATIONS; ++s) {
            PLC_DEVICE d = station_device(s);
            // A basic-communication area is watched all the time: it gets
            // a section of its own and none in the screen's.
            const BOOL basic = s == basic_station_ ? TRUE : FALSE;
            if (basic) start_basic_device();
            ASSERT_EQ(set_plc_device_(&d, 2, 0, basic, FALSE, 255, FALSE, -1), OK) << s;
        }
        ASSERT_EQ(create_read_denbun(), OK);
        ASSERT_EQ(rdden_max, STATIONS);
    }

    void TearDown() override {
        ether_plc_shutdown();
        for (auto& s : sims) s->stop();
        clear_plc_recv();
        clear_plc_send();
        init_plc_com_error();
        unload_all_drivers();
        // A test that drew took its canvases from this memory map.
        unmap_panel_memory();
        init_device_work();
        init_read_device();
        init_read_denbun();
    }

    void advance(TIMER_COUNT ms) { app_timer_cnt.store(app_timer_cnt.load() + ms); }

    // One pass of the main loop's line service: the answer first, then the
    // next request.
    void pass() {
        check_ev_change_device();
        check_plc_send();
    }

    // The station the outstanding request addresses; -1 when none is out.
    int outstanding() const { return plc_sent != 0 ? get_send_plc_index() : -1; }

    // Waits for the answer to the outstanding request, then one pass. When
    // the request addresses `silent`, no answer is awaited: the clock moves
    // past `silent_ms` instead. False when an answer that should come did
    // not.
    bool step(int silent = -1, TIMER_COUNT silent_ms = ANSWER_MS) {
        const int st = outstanding();
        if (st >= 0 && st == silent) {
            // The clock moves only once the request is on the other side,
            // so that the simulator's log counts every request sent.
            if (!eventually([&] { return sims[st]->requests().size() > seen_[st]; })) return false;
            advance(silent_ms);
        } else if (st >= 0 && !eventually([] { return plc_take_received() != 0; })) {
            return false;
        }
        if (st >= 0) seen_[st] = sims[st]->requests().size();
        pass();
        return true;
    }

    // Lets the answer to the outstanding request arrive, moves the clock,
    // then one pass: an answer that is in takes precedence over the
    // time-out the clock would give it.
    bool answer_then_advance(TIMER_COUNT ms) {
        const int st = outstanding();
        if (st < 0 || !eventually([] { return plc_take_received() != 0; })) return false;
        seen_[st] = sims[st]->requests().size();
        advance(ms);
        pass();
        return true;
    }

    int station_fd(int station) { return get_plc_info_fd(get_plc_info(static_cast<unsigned>(station))); }

    COM_ERROR_STATUS state(int station) const { return get_com_error_status(SLOT, static_cast<uint16_t>(station)); }

    uint16_t cached(int station) {
        PLC_DEVICE d = station_device(station);
        uint16_t v = 0xFFFF;
        EXPECT_EQ(get_device_value(&d, &v, 2, 1, 0), OK) << station;
        return v;
    }

    // The station's parts take its values (not drawn in the error form).
    bool values_taken(int station) {
        PLC_DEVICE d = station_device(station);
        return is_changed_device_value_(&d, 2, FALSE, FALSE) != 0;
    }

    void set_d100(int station, uint16_t v) { sims[station]->set_word(zbsim::DATA_D, ADDR, v); }
    void silence(int station, int answers) {
        zbsim::Fault quiet;
        quiet.silence = true;
        for (int i = 0; i < answers; ++i) sims[station]->push_fault(quiet);
    }
    void mark() {
        for (int s = 0; s < STATIONS; ++s) mark_[s] = sims[s]->requests().size();
    }
    size_t asked_since_mark(int station) const { return sims[station]->requests().size() - mark_[station]; }
    // A request just sent may still be on its way to the simulator.
    bool asked_at_least(int station, size_t n) {
        return eventually([&] { return asked_since_mark(station) >= n; });
    }

    // Serves the line until every station has been read once: the first
    // request goes out on the first pass.
    // The cycle asks the stations in the order they were registered; after
    // the round the request to station 0 is out again.
    void first_round() {
        pass();
        for (int i = 0; i < STATIONS; ++i) {
            ASSERT_EQ(outstanding(), i);
            ASSERT_TRUE(step()) << i;
        }
        ASSERT_EQ(outstanding(), 0);
        for (int s = 0; s < STATIONS; ++s) ASSERT_EQ(cached(s), 0x0100 + s) << s;
    }

    // After the first round `station` stops answering until it fails and
    // waits for the retry interval.
    void fail_after_first_round(int station) {
        first_round();
        silence(station, RETRY_CNT + 1);
        ASSERT_TRUE(serve_until([&] { return state(station) == COM_ERROR_WAIT; }, station));
    }

    // Serves the line while station 1 refuses the connection, until `done`
    // holds or `limit` passes are made (counted in `passes`): the requests
    // to stations 0 and 2 are answered; while station 1's is out the main
    // loop runs every quarter of the answer time-out.
    void serve_past_refusal(const std::function<bool()>& done, int limit, int* passes) {
        for (; *passes < limit && !done(); ++*passes) {
            const int st = outstanding();
            if (st == 0 || st == 2) {
                ASSERT_TRUE(step());
                continue;
            }
            advance(ANSWER_MS / 4);
            pass();
        }
    }

    // Serves the line with `silent` not answering until `done` holds;
    // false when it does not within `limit` passes.
    bool serve_until(const std::function<bool()>& done, int silent = -1, TIMER_COUNT silent_ms = ANSWER_MS,
                     int limit = 20) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            if (!step(silent, silent_ms)) return false;
        }
        return done();
    }

    bool no_error_box() const { return !machine_info.plc_error && !err_showing && alarming_error == 0; }
};

TEST_F(OneToMany, SilentStationWaitsWithoutErrorBoxWhileTheOthersAreRead) {
    first_round();
    const TIMER_COUNT t0 = app_timer_cnt.load();
    mark();
    // Station 1 stops answering: RETRY_CNT + 1 unanswered sends of the
    // normal time-out make it fail.
    silence(1, RETRY_CNT + 1);
    ASSERT_TRUE(serve_until([&] { return state(1) != COM_ERROR_NONE; }, 1));
    EXPECT_EQ(state(1), COM_ERROR_WAIT);
    EXPECT_EQ(asked_since_mark(1), RETRY_CNT + 1u);
    // Only the silent requests moved the clock: two normal time-outs.
    EXPECT_EQ(app_timer_cnt.load() - t0, (RETRY_CNT + 1u) * ANSWER_MS);
    EXPECT_TRUE(no_error_box());
    EXPECT_STREQ(err_msg, "") << "no code is shown for a station of a one-to-many line";
    EXPECT_EQ(state(0), COM_ERROR_NONE);
    EXPECT_EQ(state(2), COM_ERROR_NONE);
    EXPECT_FALSE(values_taken(1));
    EXPECT_TRUE(values_taken(0));

    // The others keep being read and follow their PLCs; the waiting
    // station's requests are finished without traffic.
    mark();
    set_d100(0, 0x0A0A);
    set_d100(1, 0x0B0B);
    set_d100(2, 0x0C0C);
    ASSERT_TRUE(serve_until([&] { return cached(0) == 0x0A0A && cached(2) == 0x0C0C; }, 1));
    for (int i = 0; i < 2 * STATIONS; ++i) ASSERT_TRUE(step(1));
    EXPECT_EQ(asked_since_mark(1), 0u);
    EXPECT_TRUE(asked_at_least(0, 2u));
    EXPECT_TRUE(asked_at_least(2, 2u));
    EXPECT_EQ(cached(1), 0x0101);  // the last value it gave
    EXPECT_EQ(state(1), COM_ERROR_WAIT);
    EXPECT_TRUE(no_error_box());
}

TEST_F(OneToMany, WaitingStationIsRetriedAfterTheIntervalAndComesBackWhenItAnswers) {
    ASSERT_NO_FATAL_FAILURE(fail_after_first_round(1));
    const TIMER_COUNT failed_at = app_timer_cnt.load();
    // The failed receive dropped the station's connection.
    EXPECT_EQ(station_fd(1), -1);
    EXPECT_NE(station_fd(0), -1);
    set_d100(1, 0x1111);

    // Just before the interval ends nothing is tried.
    advance(INTERVAL_MS - 1);
    mark();
    for (int i = 0; i < 2 * STATIONS; ++i) ASSERT_TRUE(step(1));
    EXPECT_EQ(state(1), COM_ERROR_WAIT);
    EXPECT_EQ(asked_since_mark(1), 0u);
    EXPECT_FALSE(is_retrying_send());
    EXPECT_EQ(app_timer_cnt.load(), failed_at + INTERVAL_MS - 1);

    // The interval ends: a round starts, the station is tried again and
    // still does not answer; the short time-out applies, without retries.
    silence(1, 1);
    advance(1);
    ASSERT_TRUE(serve_until([&] { return state(1) == COM_ERROR_RETRY; }, 1));
    EXPECT_TRUE(is_retrying_send());
    EXPECT_FALSE(values_taken(1));
    ASSERT_TRUE(serve_until([&] { return outstanding() == 1; }, 1));
    ASSERT_TRUE(eventually([&] { return asked_since_mark(1) == 1u; }));
    advance(SHORT_MS - 1);
    pass();
    EXPECT_EQ(state(1), COM_ERROR_RETRY) << "timed out before the short time-out";
    advance(1);
    pass();
    EXPECT_EQ(state(1), COM_ERROR_WAIT);
    EXPECT_EQ(asked_since_mark(1), 1u);
    EXPECT_TRUE(no_error_box());

    // The round ends when the cycle comes round; only then is the next
    // interval started.
    ASSERT_TRUE(serve_until([] { return !is_retrying_send(); }, 1));
    const TIMER_COUNT round_end = app_timer_cnt.load();
    mark();
    advance(INTERVAL_MS - 1);
    for (int i = 0; i < 2 * STATIONS; ++i) ASSERT_TRUE(step(1));
    EXPECT_EQ(state(1), COM_ERROR_WAIT);
    EXPECT_EQ(asked_since_mark(1), 0u);

    // Next round: the station answers. It is resumed at once and normal
    // after the round, with its new value and one redraw of the screen. The
    // round starts after station 0's answer, so that it ends at station 0
    // and station 1 is asked early in it.
    ASSERT_TRUE(serve_until([&] { return outstanding() == 0; }, 1));
    advance(1);
    ASSERT_EQ(app_timer_cnt.load(), round_end + INTERVAL_MS);
    ASSERT_TRUE(serve_until([&] { return state(1) == COM_ERROR_RETRY; }));
    ASSERT_TRUE(serve_until([&] { return state(1) != COM_ERROR_RETRY; }));
    EXPECT_EQ(state(1), COM_ERROR_RESUME);
    EXPECT_EQ(asked_since_mark(1), 1u);
    EXPECT_NE(station_fd(1), -1);  // connected again for the retry
    EXPECT_EQ(cached(1), 0x1111);
    EXPECT_TRUE(is_retrying_send());
    is_chgscr_for_redraw = FALSE;
    ASSERT_TRUE(serve_until([&] { return state(1) == COM_ERROR_NONE; }));
    EXPECT_FALSE(is_retrying_send());
    EXPECT_TRUE(is_chgscr_for_redraw);
    EXPECT_TRUE(values_taken(1));

    // Back in the cycle with every other station.
    mark();
    set_d100(1, 0x2222);
    ASSERT_TRUE(serve_until([&] { return cached(1) == 0x2222; }));
    for (int i = 0; i < STATIONS; ++i) ASSERT_TRUE(step());
    for (int s = 0; s < STATIONS; ++s) EXPECT_TRUE(asked_at_least(s, 1u)) << s;
    EXPECT_TRUE(no_error_box());
}

TEST_F(OneToMany, IntervalEndingDuringARoundStartsTheNextRoundWhenThatRoundEnds) {
    ASSERT_NO_FATAL_FAILURE(fail_after_first_round(1));
    const TIMER_COUNT failed_at = app_timer_cnt.load();

    // The interval ends just as station 2 has answered: the round starts
    // there and ends when station 2 has been read again.
    ASSERT_TRUE(serve_until([&] { return outstanding() == 2; }, 1));
    silence(0, RETRY_CNT + 1);
    silence(1, 1);
    ASSERT_TRUE(answer_then_advance(failed_at + INTERVAL_MS - app_timer_cnt.load()));
    ASSERT_TRUE(is_retrying_send());
    EXPECT_EQ(state(1), COM_ERROR_RETRY);

    // Station 0 fails inside the round: its own interval starts then.
    ASSERT_EQ(outstanding(), 0);
    ASSERT_TRUE(serve_until([&] { return state(0) == COM_ERROR_WAIT; }, 0));
    EXPECT_EQ(state(1), COM_ERROR_RETRY);

    // Station 1's retry goes unanswered while that interval runs out: the
    // round is still running, so no new round takes station 0 yet.
    ASSERT_EQ(outstanding(), 1);
    ASSERT_TRUE(step(1, INTERVAL_MS));
    EXPECT_EQ(state(1), COM_ERROR_WAIT);
    EXPECT_EQ(state(0), COM_ERROR_WAIT);
    EXPECT_TRUE(is_retrying_send());

    // Station 2's answer ends the round; the next round follows in the same
    // pass, without the clock moving, and takes both failed stations.
    ASSERT_EQ(outstanding(), 2);
    const TIMER_COUNT now = app_timer_cnt.load();
    ASSERT_TRUE(step());
    EXPECT_EQ(app_timer_cnt.load(), now);
    EXPECT_TRUE(is_retrying_send());
    EXPECT_EQ(state(0), COM_ERROR_RETRY);
    EXPECT_EQ(state(1), COM_ERROR_RETRY);

    // Both answer now and are back after that round.
    ASSERT_TRUE(serve_until([&] { return state(0) == COM_ERROR_NONE && state(1) == COM_ERROR_NONE; }));
    EXPECT_TRUE(no_error_box());
}

TEST_F(OneToMany, StationRefusingTheConnectionFailsAndIsSkippedLikeASilentOne) {
    first_round();
    const uint16_t port = ntohs(get_plc_info(1)->dst_sock.sin_port);
    sims[1]->stop();  // nobody listens on station 1's port any more
    mark();
    int passes = 0;
    ASSERT_NO_FATAL_FAILURE(serve_past_refusal([&] { return state(1) == COM_ERROR_WAIT; }, 200, &passes));
    ASSERT_EQ(state(1), COM_ERROR_WAIT) << "station 1 was never given up after " << passes << " passes";
    EXPECT_TRUE(no_error_box());
    EXPECT_EQ(station_fd(1), -1);

    // The others are read again; station 1 is skipped.
    mark();
    set_d100(0, 0x5A5A);
    set_d100(2, 0x5C5C);
    ASSERT_TRUE(serve_until([&] { return cached(0) == 0x5A5A && cached(2) == 0x5C5C; }, 1));
    EXPECT_EQ(state(1), COM_ERROR_WAIT);

    // It listens again: the next round connects and reads it.
    set_d100(1, 0x5B5B);
    uint16_t again = port;
    ASSERT_GE(sims[1]->listen_tcp(&again, ip(127, 0, 0, 3)), 0);
    ASSERT_EQ(again, port);
    advance(INTERVAL_MS);
    ASSERT_TRUE(serve_until([&] { return state(1) == COM_ERROR_NONE; }));
    EXPECT_EQ(cached(1), 0x5B5B);
    EXPECT_NE(station_fd(1), -1);
    EXPECT_TRUE(no_error_box());
}

// The port thread closes a dead connection on its own, at any moment
// around the main loop's send: the telegram must not go to the closed (and
// perhaps reused) descriptor, and the answer time-out must run even when the
// thread gave up the station before the timer was started. Repeated, as the
// two threads meet at different points each time.
TEST_F(OneToMany, PeerClosingAKeptConnectionNeitherStallsTheLineNorMisdirectsTheTelegram) {
    first_round();
    const uint16_t port = ntohs(get_plc_info(1)->dst_sock.sin_port);
    // What the driver prints on a failed write; handed back (and shown on
    // stderr) however the test ends.
    struct Capture {
        bool taken = false;
        std::string out;
        Capture() { testing::internal::CaptureStdout(); }
        const std::string& take() {
            if (!taken) out = testing::internal::GetCapturedStdout();
            taken = true;
            return out;
        }
        ~Capture() { std::fputs(take().c_str(), stderr); }
    } printed;
    for (int round = 0; round < 10; ++round) {
        // Station 1's kept connection is closed by its peer while another
        // station has the line; the station itself is reachable again.
        ASSERT_TRUE(serve_until([&] { return outstanding() == 2; })) << round;
        ASSERT_NE(station_fd(1), -1) << round;
        sims[1]->stop();
        uint16_t again = port;
        ASSERT_GE(sims[1]->listen_tcp(&again, ip(127, 0, 0, 3)), 0);
        const auto want = static_cast<uint16_t>(0x6000 + round);
        set_d100(1, want);
        // The request sent on the dead connection is lost (the port thread
        // drops it); after the time-out the request goes out on a new one.
        // A loaded machine (a sanitizer build among others) may let the
        // port thread miss the main loop's bounded wait for its stop, which
        // costs a few more turns: the bound is on turns, not on time.
        for (int i = 0; i < 40 && cached(1) != want; ++i) {
            if (outstanding() != 1) {
                ASSERT_TRUE(step()) << round;
                continue;
            }
            if (!eventually([&] { return plc_take_received() != 0 || station_fd(1) == -1; })) FAIL() << round;
            if (plc_take_received() == 0) advance(ANSWER_MS);
            pass();
        }
        ASSERT_EQ(cached(1), want) << round;
    }
    EXPECT_EQ(printed.take().find("Bad file descriptor"), std::string::npos);
    EXPECT_EQ(state(1), COM_ERROR_NONE);
}

// Station 1's device belongs to the basic-communication read, which comes
// last in the cycle.
class OneToManyBasic : public OneToMany {
protected:
    OneToManyBasic() { basic_station_ = 1; }
};

TEST_F(OneToManyBasic, BasicReadOfASilentStationKeepsTheRetryCountAndTheErrorBox) {
    pass();
    for (int expect : {0, 2, 1}) {
        ASSERT_EQ(outstanding(), expect);
        ASSERT_TRUE(step());
    }
    for (int s = 0; s < STATIONS; ++s) ASSERT_EQ(cached(s), 0x0100 + s) << s;
    // Silence is set while the request before station 1's is out.
    ASSERT_TRUE(serve_until([&] { return outstanding() == 2; }));
    mark();
    silence(1, RETRY_CNT + 1);
    ASSERT_TRUE(step());
    ASSERT_TRUE(is_sending_basic_denbun());
    for (int i = 0; i < RETRY_CNT + 1; ++i) {
        ASSERT_EQ(outstanding(), 1) << i;
        EXPECT_FALSE(machine_info.plc_error) << i;
        // The normal answer time-out, not the short one.
        advance(SHORT_MS);
        pass();
        ASSERT_EQ(outstanding(), 1) << i;
        ASSERT_TRUE(step(1, ANSWER_MS - SHORT_MS));
    }
    EXPECT_TRUE(machine_info.plc_error);
    EXPECT_STREQ(err_msg, "**00FF");
    EXPECT_TRUE(err_showing);
    EXPECT_EQ(state(1), COM_ERROR_NONE);
    EXPECT_FALSE(is_retrying_send());

    // Asked again at once; its answer clears the error.
    EXPECT_EQ(outstanding(), 1);
    ASSERT_TRUE(eventually([&] { return asked_since_mark(1) == RETRY_CNT + 2u; }));
    set_d100(1, 0x4444);
    ASSERT_TRUE(serve_until([&] { return cached(1) == 0x4444; }));
    EXPECT_FALSE(machine_info.plc_error);
    EXPECT_EQ(state(1), COM_ERROR_NONE);
}

TEST_F(OneToMany, WithoutRetryIntervalAFailedStationStaysWaiting) {
    machine_config.com_1n_config.interval_retry = 0;
    ASSERT_NO_FATAL_FAILURE(fail_after_first_round(1));
    mark();
    advance(3600u * 1000u);
    for (int i = 0; i < 3 * STATIONS; ++i) ASSERT_TRUE(step(1));
    EXPECT_EQ(state(1), COM_ERROR_WAIT);
    EXPECT_FALSE(is_retrying_send());
    EXPECT_EQ(asked_since_mark(1), 0u);
    EXPECT_TRUE(asked_at_least(0, 3u));
    EXPECT_TRUE(asked_at_least(2, 3u));
    EXPECT_TRUE(no_error_box());
}

TEST_F(OneToMany, WithoutOneToManyHandlingSilenceShowsTheTimeOutCode) {
    machine_config.com_1n_config.is_ignore_error_unit = false;
    first_round();
    mark();
    silence(1, RETRY_CNT + 1);
    // The line stays with the silent station: its request goes out again
    // after each time-out, and after RETRY_CNT + 1 of them the error shows.
    ASSERT_TRUE(serve_until([&] { return outstanding() == 1; }));
    for (int i = 0; i < RETRY_CNT + 1; ++i) {
        ASSERT_EQ(outstanding(), 1) << i;
        EXPECT_FALSE(machine_info.plc_error) << i;
        ASSERT_TRUE(step(1));
    }
    EXPECT_TRUE(machine_info.plc_error);
    EXPECT_EQ(outstanding(), 1);  // asked again at once
    ASSERT_TRUE(eventually([&] { return asked_since_mark(1) == RETRY_CNT + 2u; }));
    EXPECT_STREQ(err_msg, "**00FF");
    EXPECT_TRUE(err_showing);
    EXPECT_EQ(state(1), COM_ERROR_NONE);  // no station state without one-to-many handling
    EXPECT_TRUE(values_taken(1));

    // Once it answers again the error goes and the cycle moves on.
    set_d100(1, 0x3333);
    ASSERT_TRUE(serve_until([&] { return cached(1) == 0x3333; }));
    EXPECT_FALSE(machine_info.plc_error);
    ASSERT_TRUE(serve_until([&] { return asked_since_mark(2) >= 1; }));
}

// A refused connection is a failure like silence: without one-to-many
// handling the operator sees the time-out code, although the port has
// already given the station up when the error is raised.
TEST_F(OneToMany, WithoutOneToManyHandlingARefusedConnectionShowsTheTimeOutCode) {
    machine_config.com_1n_config.is_ignore_error_unit = false;
    first_round();
    sims[1]->stop();
    mark();
    int passes = 0;
    ASSERT_NO_FATAL_FAILURE(serve_past_refusal([] { return machine_info.plc_error != 0; }, 400, &passes));
    ASSERT_TRUE(machine_info.plc_error) << "no error after " << passes << " passes";
    EXPECT_TRUE(err_showing);
    EXPECT_STREQ(err_msg, "**00FF");
}

// With one station waiting and the configuration ignoring stations in
// error, a screen compiled now comes up without the parts that read that
// station; the other station's part is built and follows its PLC.
std::vector<uint8_t> two_station_screen() {
    namespace sf = screenfile;
    sf::ScreenFile f(1, sf::DevForm::eight);
    for (uint8_t station : {0, 1}) {
        sf::Part p(33, sf::DevForm::eight);
        p.u16(2).u8(0).u8(0).u8(5).u8(0x00).u8(0).u8(0);  // no name, 5 digits, display only
        p.font(1, 0x00).u8(0).u8(0x80).u8(0x01).u8(0);     // no point, suppressed, US16, no scaling
        p.dev({SLOT, 0, station, D, ADDR}).u8(0).rgb({255, 255, 255}).u8(0);
        p.reverse_normal(0).reverse_condition(0).u8(0).u8(0).u8(0).u8(0);
        p.u16(100).u16(uint16_t(40 + 40 * station));
        f.add_part(p.end());
    }
    return f.bytes();
}

TEST_F(OneToMany, ScreenComesUpWithoutTheWaitingStationsParts) {
    fail_after_first_round(1);
    ASSERT_EQ(state(1), COM_ERROR_WAIT);

    init_canvas_areas_from_mmap();
    init_scanning();
    init_global_scantable();
    std::vector<uint8_t> screen = two_station_screen();
    ASSERT_EQ(set_bmp_data_area(screen.data(), screen.size()), OK);
    ASSERT_EQ(ScreendataToScantable(screen.data()), 0);
    std::vector<uchar*> watchers;
    for (uchar* e = get_screen_scantable(); int16_t(get_le16(e)) != SCAN_EOT; e += get_le16(e))
        if (get_le16(e + SCAN_FUNC_CODE_OFFSET) == 0x13) watchers.push_back(e);
    ASSERT_EQ(watchers.size(), 1u);
    PLC_DEVICE watched;
    std::memcpy(&watched, watchers[0] + offsetof(DATA_REFERENCE_DEVICE, Reference_Device), sizeof watched);
    EXPECT_EQ(watched.plc_index, 0);

    // Station 0's part takes its PLC's new value.
    set_d100(0, 0x0A0A);
    EXPECT_TRUE(serve_until([&] { return cached(0) == 0x0A0A; }, 1));
    uchar* draw = get_link_entry(watchers[0], offsetof(DATA_REFERENCE_DEVICE, Address_Table));
    clear_scan_active(draw);
    ASSERT_EQ(check_datapart_value(watchers[0]), OK);
    EXPECT_NE(draw[SCAN_TBL_ATTR_OFFSET] & SCAN_ACTIVE, 0);
    EXPECT_EQ(get_le16(draw + watchers[0][offsetof(DATA_REFERENCE_DEVICE, Address_Write)]), 0x0A0A);

    // Without "ignore stations in error" both parts are built.
    machine_config.com_1n_config.is_ignore_error_unit = false;
    clear_screen_scantable();
    ASSERT_EQ(ScreendataToScantable(screen.data()), 0);
    int built = 0;
    for (uchar* e = get_screen_scantable(); int16_t(get_le16(e)) != SCAN_EOT; e += get_le16(e))
        built += get_le16(e + SCAN_FUNC_CODE_OFFSET) == 0x13 ? 1 : 0;
    EXPECT_EQ(built, 2);

    clear_bmp_data_area(screen.data());
    NexttableAddress = nullptr;
    init_scanning();
}

}  // namespace

#endif
