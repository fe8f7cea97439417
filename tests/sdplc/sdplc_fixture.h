// The SD-PLC requests against the ZB PLC simulator: the panel's PLC port
// with the shipped ZB driver on a pseudo-terminal, the SD-PLC work memory
// set up as an operation does, and the timer clock injected so that the
// reply time-outs can be measured without waiting them out.
#pragma once

#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/internal_areas.h"
#include "support/zb_ext_status.h"

#include "board/board_card.h"
#include "board/board_devices.h"
#include "board/board_models.h"
#include "kernel/mmap.h"
#include "kernel/timer_mng.h"
#include "kernel/machine_info.h"
#include "plccom/device_ref.h"
#include "plccom/device_work.h"
#include "plccom/read_denbun.h"
#include "plccom/read_device.h"
#include "plccom/write_device.h"
#include "plcport/port_fixture.h"
#include "sdcard/sd_drv.h"
#include "sdcard/sd_file.h"
#include "sdcard/sd_plc_com.h"
#include "sdcard/sd_plc_connect.h"
#include "sdcard/sd_plc_denbun.h"
#include "sdcard/sd_plc_genemem.h"
#include "sdcard/sd_plc_request.h"
#include "support/internal_device.h"
#include "sysscreens/sysmenu.h"
#include "zbsim.h"

namespace sdplc_test {

// The injected timer clock: the real monotonic clock plus a jump the test
// or the simulator adds, or (stepping) a clock that moves a fixed step at
// every reading and never with real time.
inline std::atomic<int64_t> clock_jump_ms{0};
inline std::atomic<int64_t> clock_step_ms{0};
inline std::atomic<int64_t> clock_steps{0};

inline int injected_clock(struct timespec* ts) {
    int64_t ms;
    if (clock_step_ms.load() != 0) {
        ms = 1000000 + clock_steps.fetch_add(1) * clock_step_ms.load();
    } else {
        timespec real{};
        clock_gettime(CLOCK_MONOTONIC, &real);
        ms = static_cast<int64_t>(real.tv_sec) * 1000 + real.tv_nsec / 1000000 + clock_jump_ms.load();
    }
    ts->tv_sec = static_cast<time_t>(ms / 1000);
    ts->tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    return 0;
}

// The tick thread's part for the software timers (the mode change pauses
// 100 ms on one): moves app_timer_cnt on with the timer clock while it lives.
class TickStandIn {
public:
    // The count is current before the first timer is started.
    TickStandIn()
        : first_((set_app_timer_cnt(), true)),
          thread_([this] {
              while (!stop_) {
                  set_app_timer_cnt();
                  sleep_to_next_ms();
              }
          }) {}
    ~TickStandIn() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    bool first_;
    std::thread thread_;
};

// The card stand-in below the test root, made afresh and mounted, with no
// SD error. Call it through ASSERT_NO_FATAL_FAILURE.
// The memory map set up afresh on this model's board devices, as on the
// panel: the SD-PLC work memory and the panel's device areas live in it.
// Call it through ASSERT_NO_FATAL_FAILURE, before SdPlcSim::SetUp.
inline void map_panel_memory() {
    exit_mmap();
    ASSERT_TRUE(board_create_devices(*board_model_of(PANEL_MODEL), false));
    ASSERT_EQ(init_mmap(), OK);
}

inline void mount_test_card() {
    init_sd_drv();
    init_sd_file();
    ASSERT_TRUE(board_card_create(true));
    ASSERT_TRUE(mount_sd_card());
    sd_exist_status = SD_STATUS_MOUNTED;
    set_sd_error_code(0);
}

// A panel-internal device of this type and address.
inline PLC_DEVICE internal_dev(uint8_t type, uint32_t addr) { return internal_device(type, addr); }

// The panel-internal areas registered in the device value cache as the
// start-up does (tests/support/internal_areas.h); forget_internal_areas
// undoes it.
using ::register_internal_areas;
using ::api_status_text;
inline void forget_internal_areas() { release_internal_areas(); }

// A general-memory management table laid out field by field from the
// format: little-endian, Head at 0, PlcType 2, Ver 4, DevSize 6, DevType
// 10, date at 64, blocks of 16 bytes from 80, checksum at 510.
struct HandTable {
    std::vector<uint8_t> t = std::vector<uint8_t>(512, 0);
    void le16(size_t o, uint16_t v) {
        t[o] = static_cast<uint8_t>(v);
        t[o + 1] = static_cast<uint8_t>(v >> 8);
    }
    void le32(size_t o, uint32_t v) {
        for (int i = 0; i < 4; ++i) t[o + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void head(uint16_t head, uint8_t plc_type, uint32_t dev_size, uint8_t dev_type) {
        le16(0, head);
        le16(2, plc_type);
        le16(4, 0x0100);
        le32(6, dev_size);
        le16(10, dev_type);
        t[64] = 7;
        t[65] = 1;
        t[66] = 1;
    }
    void block(int slot, const char* name, uint32_t start, uint32_t end) {
        const size_t o = 80 + 16 * static_cast<size_t>(slot);
        std::memcpy(&t[o], name, std::min<size_t>(std::strlen(name), 8));
        le32(o + 8, start);
        le32(o + 12, end);
    }
    // The checksum at 510: XOR of the little-endian words at 0-508.
    void seal() {
        uint16_t sum = 0;
        for (size_t o = 0; o < 510; o += 2) sum ^= static_cast<uint16_t>(t[o] | t[o + 1] << 8);
        le16(510, sum);
    }
};

}  // namespace sdplc_test

class SdPlcSim : public PortTest {
protected:
    zbsim::Simulator sim{1};

    void SetUp() override {
        PortTest::SetUp();
        sdplc_test::clock_jump_ms = 0;
        sdplc_test::clock_step_ms = 0;
        sdplc_test::clock_steps = 0;
        set_timer_clock(sdplc_test::injected_clock);
        std::string slave;
        ASSERT_GE(sim.open_pty(&slave), 0);
        std::filesystem::path node = root.path("/dev/ttymxc0");
        std::filesystem::create_directories(node.parent_path());
        std::filesystem::create_symlink(slave, node);
        place("/qv/data/system/01-51-00000000", shipped_plugin("zb"));
        ASSERT_EQ(setup_plc_drv("/qv/data/system/01-51-00000000"), OK);
        machine_config.com_config.com_port.speed = SIO_PARAM{SIO_SPEED_115200, 0x81};
        plc_speed = machine_config.com_config.com_port.speed;
        init_plc_com();
#if PANEL_HAS_ETHERNET
        set_req_plc_index(PLC_INFO_SERIAL);
        ASSERT_EQ(change_plc_com(), 0);
#else
        ASSERT_EQ(open_plc_com(), 0);
#endif
        // The serial PLC of driver slot 0 is the target.
        select_plc = SELECT_PLC_INFO{0, 0};
        ASSERT_EQ(init_sd_plc_common_modules(), OK);
        ASSERT_EQ(init_sd_plc_com_modules(), OK);
        *get_plc_status_info() = PLC_STATUS{};
        sd_plc_errorcode = 0;
    }
    void TearDown() override {
        sio0_shutdown();
        sim.stop();
        set_timer_clock(nullptr);
        select_plc = SELECT_PLC_INFO{255, 0};
        PortTest::TearDown();
    }

    // Every request that gets no answer moves the clock on by ms, so the
    // wait for it ends at once (on the injected clock it lasted ms).
    void silence_moves_clock(int64_t ms) {
        sim.on_silence([ms] { sdplc_test::clock_jump_ms += ms; });
    }
    // A PLC of this type and version (the header and frame sizes follow it).
    void plc_is(uint8_t type, uint16_t version = 0) {
        get_plc_status_info()->plc_type = type;
        get_plc_status_info()->version = version;
    }
    // The reply last received, as text.
    std::string last_reply() {
        return std::string(reinterpret_cast<const char*>(get_sd_plc_recv_buf()), get_sd_plc_recv_len());
    }
    bool reply_continues() {
        uint16_t n = get_sd_plc_recv_len();
        return n >= 2 && get_sd_plc_recv_buf()[n - 2] == '&';
    }
};
