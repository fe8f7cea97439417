// Station table and the hand-over of the line between the serial station
// and Ethernet stations. The Ethernet side is played by a small thread that
// follows the port-thread side of the hand-over.
#include "port_fixture.h"

#include <cstring>

#if PANEL_HAS_ETHERNET

namespace {

// Runs hand-overs of the line through change_plc_com and check_plc_com, and checks the station
// table built by init_plc_info_table. A request is a station index stored with set_req_plc_index;
// the hand-over then moves the port states, the current index and plc_drv_idx, which are
// process-wide state. Tests that move the line to an Ethernet station need a live EtherSide,
// because the hand-over wakes the port thread through r_sem and waits for its answer on s_sem. The
// table has to be built and the drivers loaded before the first request, which SetUp does.
constexpr const char* DRV1 = "/qv/data/system/01-51-00000001";

// Port-thread side for port kind 2: woken with 1 it takes the requested
// station and runs; it stops when the state is no longer 2.
class EtherSide {
public:
    explicit EtherSide(bool answer = true) : answer_(answer), th_([this] { run(); }) {
        ether_plc_set_stand_in(true);  // the panel's own Ethernet thread stays out
        // Idle before the first request, as a started port thread is.
        while (!ready_) std::this_thread::yield();
    }
    // quit_ is set before the post, so a thread blocked in sem_wait wakes and sees it. A thread in
    // the running loop notices quit_ on its next poll instead, and leaves the port state at
    // RUNNING.
    ~EtherSide() {
        ether_plc_set_stand_in(false);
        quit_ = true;
        sem_post(&plc_info_table.r_sem[PLC_PORT_ETHER]);
        th_.join();
    }
    int starts() const { return starts_; }

private:
    // Each turn of the outer loop handles one wake-up. Except when silent or quitting, the thread
    // posts s_sem once after it starts and once after it stops, and writes the new state before
    // the post, so the waiting side reads a settled state.
    void run() {
        set_plc_port_state(PLC_PORT_ETHER, PLC_PORT_STOPPED);
        ready_ = true;
        while (!quit_) {
            sem_wait(&plc_info_table.r_sem[PLC_PORT_ETHER]);
            // A silent instance uses up the wake-up without posting s_sem, so the hand-over runs
            // into its time limit.
            if (quit_ || !answer_) continue;
            // A wake-up in a state other than START is answered as a stop: no station is current
            // afterwards.
            if (get_plc_port_state(PLC_PORT_ETHER) != PLC_PORT_START) {
                set_cur_plc_index(PLC_INFO_NONE);
                set_plc_port_state(PLC_PORT_ETHER, PLC_PORT_STOPPED);
                sem_post(&plc_info_table.s_sem);
                continue;
            }
            // The request is taken over only when no station is current. It is copied before it is
            // cleared, since clearing first would lose the index.
            if (get_cur_plc_index() == PLC_INFO_NONE) {
                set_cur_plc_index(get_req_plc_index());
                set_req_plc_index(PLC_INFO_NONE);
            }
            // Counted before the post, so a test that returns from change_plc_com already sees the
            // new value.
            ++starts_;
            set_plc_port_state(PLC_PORT_ETHER, PLC_PORT_RUNNING);
            sem_post(&plc_info_table.s_sem);
            // A stop is noticed by polling the state, not through r_sem.
            while (!quit_ && get_plc_port_state(PLC_PORT_ETHER) == PLC_PORT_RUNNING) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (quit_) break;
            // The current station is cleared before the answer, so that the next start takes the
            // new request at the check above.
            set_cur_plc_index(PLC_INFO_NONE);
            set_plc_port_state(PLC_PORT_ETHER, PLC_PORT_STOPPED);
            sem_post(&plc_info_table.s_sem);
        }
    }
    bool answer_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> ready_{false};
    std::atomic<int> starts_{0};
    // Declared last because members are initialised in this order: the thread may read the flags
    // as soon as it is created.
    std::thread th_;
};

class HandoverTest : public PortTest {
protected:
    void SetUp() override {
        PortTest::SetUp();
        // Slot 0 serial, slot 1 Ethernet with stations 3 and 7.
        machine_config.plc_model_config[0] = PLC_MODEL_CONFIG{99, 1};
        // The second value is the port kind: 1 for serial, 2 for Ethernet.
        machine_config.plc_model_config[1] = PLC_MODEL_CONFIG{99, 2};
        auto& cfg = machine_config.plc_station_config;
        cfg.info_cnt = 2;
        // The address is a plain number with the first part in the top byte: 0xC0A80A05 is
        // 192.168.10.5. The value before it selects the method, 0 for TCP here and 1 for UDP in
        // the next entry.
        cfg.plc_sta_info[0] = PLC_STA_INFO{3, 0, nullptr, 1, 12, 2, 0, {0xC0A80A05}, 5000};
        cfg.plc_sta_info[1] = PLC_STA_INFO{7, 0, nullptr, 1, 13, 2, 1, {0x0A000001}, 9600};
        ASSERT_EQ(init_plc_info_table(), OK);
        make_pty("/dev/ttymxc0");
        place(DRV0, test_plugin("fake"));
        place(DRV1, test_plugin("fake"));
        // Slot 0 is loaded first and so becomes the active one; the second load leaves that as it
        // is.
        setup_plc_drv(DRV0);
        setup_plc_drv(DRV1);
    }
    // Gives 0 when the hand-over succeeds and -1 when it fails.
    int request(uint8_t idx) {
        set_req_plc_index(idx);
        return change_plc_com();
    }
};

TEST_F(HandoverTest, TableTakesTheConfiguredStations) {
    // Rows are found by station index, not by position in the configuration: the first entry has
    // index 3 and lands in row 3.
    const PLC_INFO_DATA& s3 = plc_info_table.plc_info[3];
    EXPECT_EQ(s3.plc_num, 1);
    EXPECT_EQ(s3.dst_unit, 12);
    EXPECT_EQ(s3.src_unit, 2);
    EXPECT_EQ(s3.method, PLC_METHOD_TCP);
    EXPECT_EQ(s3.port_no, 5000);
    const uint8_t ip3[4] = {192, 168, 10, 5};
    EXPECT_EQ(std::memcmp(s3.ipaddr, ip3, 4), 0);
    EXPECT_EQ(s3.dst_sock.sin_family, AF_INET);
    EXPECT_EQ(std::memcmp(&s3.dst_sock.sin_addr, ip3, 4), 0);
    const uint8_t port3[2] = {0x13, 0x88};  // 5000 in network order
    EXPECT_EQ(std::memcmp(&s3.dst_sock.sin_port, port3, 2), 0);
    EXPECT_EQ(plc_info_table.plc_info[7].method, PLC_METHOD_UDP);
    const PLC_INFO_DATA& serial = plc_info_table.plc_info[PLC_INFO_SERIAL];
    EXPECT_EQ(serial.plc_num, 0);
    EXPECT_EQ(serial.dst_unit, 0);
    EXPECT_EQ(serial.src_unit, 1);  // the serial port's own unit
    // Index 0 is not configured, so its row shows the marks of an empty one: number 255 and
    // descriptor -1.
    EXPECT_EQ(plc_info_table.plc_info[0].plc_num, 255);
    EXPECT_EQ(plc_info_table.plc_info[0].fd, -1);
    const uint8_t kinds[4] = {1, 2, 0, 0};
    EXPECT_EQ(std::memcmp(plc_info_table.port, kinds, 4), 0);
}

// The lookups report a missing station differently: a null pointer, slot 255 or port kind 0. A
// request for such an index must fail before a port is opened.
TEST_F(HandoverTest, StationIndexOutOfRangeIsNoStation) {
    machine_config.plc_station_config.info_cnt = 1;
    machine_config.plc_station_config.plc_sta_info[0] = PLC_STA_INFO{65, 0, nullptr, 1, 5, 1, 0, {1}, 1};
    ASSERT_EQ(init_plc_info_table(), OK);
    EXPECT_EQ(get_plc_info(65), nullptr);
    EXPECT_EQ(get_plc_info_slot(200), 255);
    EXPECT_EQ(get_plc_info_port_kind(255), 0);
    for (uint8_t idx : {uint8_t{65}, uint8_t{200}, uint8_t{5}}) {  // 5: configured nowhere
        EXPECT_EQ(request(idx), -1) << int(idx);
    }
    EXPECT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_CLOSED);
}

TEST_F(HandoverTest, NothingRequestedChangesNothing) {
    set_req_plc_index(PLC_INFO_NONE);
    EXPECT_EQ(change_plc_com(), 0);
    EXPECT_EQ(plc_fd, -1);
    EXPECT_EQ(get_cur_plc_index(), PLC_INFO_NONE);
}

TEST_F(HandoverTest, SerialStationStartsAndTheCurrentStationIsKept) {
    plc_speed = SIO_PARAM{SIO_SPEED_9600, 0x81};
    ASSERT_EQ(request(PLC_INFO_SERIAL), 0);
    EXPECT_EQ(get_cur_plc_index(), PLC_INFO_SERIAL);
    // A served request is cleared, so a later change_plc_com does not repeat it.
    EXPECT_EQ(get_req_plc_index(), PLC_INFO_NONE);
    EXPECT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_RUNNING);
    EXPECT_NE(plc_info_table.plc_info[PLC_INFO_SERIAL].fd, -1);
    EXPECT_EQ(plc_drv_idx, 0);
    // Again: the station owns the line, nothing is touched.
    EXPECT_EQ(request(PLC_INFO_SERIAL), 0);
    EXPECT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_RUNNING);
}

TEST_F(HandoverTest, LineMovesBetweenSerialAndEthernetStations) {
    // Being local, it is joined before the fixture is torn down.
    EtherSide ether;
    plc_speed = SIO_PARAM{SIO_SPEED_9600, 0x81};
    ASSERT_EQ(request(PLC_INFO_SERIAL), 0);
    ASSERT_EQ(request(3), 0);
    EXPECT_EQ(get_cur_plc_index(), 3);
    // The serial port is stopped but not closed, so it can still notice incoming bytes.
    EXPECT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_STOPPED);
    EXPECT_EQ(get_plc_port_state(PLC_PORT_ETHER), PLC_PORT_RUNNING);
    EXPECT_EQ(plc_drv_idx, 1);
    // Between two Ethernet stations the same thread stops and starts again.
    ASSERT_EQ(request(7), 0);
    EXPECT_EQ(get_cur_plc_index(), 7);
    // One start for station 3 and one for station 7.
    EXPECT_EQ(ether.starts(), 2);
    ASSERT_EQ(request(PLC_INFO_SERIAL), 0);
    EXPECT_EQ(get_cur_plc_index(), PLC_INFO_SERIAL);
    EXPECT_EQ(get_plc_port_state(PLC_PORT_ETHER), PLC_PORT_STOPPED);
    EXPECT_EQ(plc_drv_idx, 0);
}

TEST_F(HandoverTest, BytesForAnIdleStationBringTheLineToIt) {
    EtherSide ether;
    plc_speed = SIO_PARAM{SIO_SPEED_9600, 0x81};
    ASSERT_EQ(request(PLC_INFO_SERIAL), 0);
    ASSERT_EQ(request(3), 0);
    // The serial port is idle now; a PLC talks on it.
    ASSERT_EQ(write(master, "hi", 2), 2);
    // The mark is set by the serial port's own thread, so the test has to wait for it.
    ASSERT_TRUE(eventually([] { return get_plc_info_status(&plc_info_table.plc_info[PLC_INFO_SERIAL]) == 1; }));
    // No index is requested here: check_plc_com finds the marked station itself, and the hand-over
    // clears the mark.
    EXPECT_EQ(check_plc_com(), 0);
    EXPECT_EQ(get_cur_plc_index(), PLC_INFO_SERIAL);
    EXPECT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_RUNNING);
    EXPECT_EQ(get_plc_info_status(&plc_info_table.plc_info[PLC_INFO_SERIAL]), 0);
    // Several marked stations: the lowest index wins.
    set_plc_info_status(&plc_info_table.plc_info[7], 1);
    set_plc_info_status(&plc_info_table.plc_info[3], 1);
    EXPECT_EQ(check_plc_com(), 0);
    EXPECT_EQ(get_cur_plc_index(), 3);
}

TEST_F(HandoverTest, PortThatDoesNotAnswerFailsInTimeAndIsOpenedAgainLater) {
    plc_com_answer_wait_ms = 50;
    {
        // The inner scope ends this thread before the next EtherSide starts; otherwise both would
        // wait on the same r_sem.
        EtherSide silent(false);
        EXPECT_EQ(request(3), -1);
        EXPECT_EQ(get_plc_port_state(PLC_PORT_ETHER), PLC_PORT_CLOSED);
    }
    plc_com_answer_wait_ms = 2000;
    EtherSide ether;
    EXPECT_EQ(request(3), 0);
    EXPECT_EQ(get_cur_plc_index(), 3);
}

TEST_F(HandoverTest, EndedSerialThreadIsStartedAgainOnTheNextUse) {
    plc_speed = SIO_PARAM{SIO_SPEED_9600, 0x81};
    ASSERT_EQ(request(PLC_INFO_SERIAL), 0);
    sio0_shutdown();  // the thread ends and the port closes
    EXPECT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_CLOSED);
    // The port is CLOSED now, so the same request has to open it and start a thread instead of
    // leaving things alone.
    ASSERT_EQ(request(PLC_INFO_SERIAL), 0);
    EXPECT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_RUNNING);
    ASSERT_EQ(write(master, "a\n", 2), 2);
    EXPECT_TRUE(eventually([] { return plc_take_received() == 1; }));
}

TEST_F(HandoverTest, SerialPortLeftClosedMakesTheHandOverFail) {
    plc_com_answer_wait_ms = 50;
    sio0_port = 3;
    plc_speed = SIO_PARAM{SIO_SPEED_9600, 0x81};
    EXPECT_EQ(request(PLC_INFO_SERIAL), -1);
    // The port number is put back, so the speed code alone causes this second failure.
    plc_speed = SIO_PARAM{9, 0x81};  // and an invalid speed code
    sio0_port = 0;
    EXPECT_EQ(request(PLC_INFO_SERIAL), -1);
    EXPECT_EQ(plc_fd, -1);
}

TEST_F(HandoverTest, StationWithoutDriverFailsTheHandOver) {
    unload_all_drivers();
    plc_speed = SIO_PARAM{SIO_SPEED_9600, 0x81};
    EXPECT_EQ(request(PLC_INFO_SERIAL), -1);
    // The port is started before the driver is looked up, and the failure does not stop it again.
    EXPECT_EQ(get_plc_port_state(PLC_PORT_SERIAL), PLC_PORT_RUNNING);  // the port itself started
}

}  // namespace

#endif
